"""Summary of every tree of a Newick or Nexus file as Biopython (and DendroPy,
where it reads the file) read it, for the reader's peer test to compare with.

One line per tree: the sorted terminal names ("_" as " ", blanks squeezed),
the number of internal nodes once one-child nodes are collapsed, then the age
of each internal node that has one, keyed by the sorted names below it. Ages
follow the rule the program documents: heights above the terminals, from
annotated "height"/"age" values where present, else from branch lengths when
the tree is ultrametric (relative 1e-6) or its annotations are about time,
scaled by the power of ten that gives the root four significant digits.
"""
import io
import math
import re
import sys

from Bio import Phylo


def clean(name):
    return " ".join((name or "").replace("_", " ").split())


def annotated(comment):
    if not comment:
        return None, False
    value, of_time = None, False
    for text in re.findall(r"\[?&([^\]]*)\]?", comment):
        depth, item, items = 0, "", []
        for ch in text:
            depth += ch == "{"
            depth -= ch == "}"
            if ch == "," and depth <= 0:
                items.append(item)
                item = ""
            else:
                item += ch
        items.append(item)
        for it in items:
            key, _, val = it.partition("=")
            key = key.strip().lower()
            if key.startswith("height") or key.startswith("age"):
                of_time = True
            if key in ("height", "age"):
                try:
                    value = float(val)
                except ValueError:
                    pass
    return value, of_time


def collapse(clade):
    length = clade.branch_length or 0.0
    has = clade.branch_length is not None
    while len(clade.clades) == 1:
        clade = clade.clades[0]
        length += clade.branch_length or 0.0
        has = has and clade.branch_length is not None
    return clade, length, has


def summary(tree):
    root, _, _ = collapse(tree)
    nodes = []  # (clade, parent index, length, has length)
    stack = [(root, -1, 0.0, True)]
    while stack:
        clade, parent, length, has = stack.pop()
        nodes.append((clade, parent, length, has))
        here = len(nodes) - 1
        for child in reversed(clade.clades):
            c, l, h = collapse(child)
            stack.append((c, here, l, h))
    dist = [0.0] * len(nodes)
    all_lengths = True
    of_time = False
    for i, (clade, parent, length, has) in enumerate(nodes):
        _, t = annotated(clade.comment)
        of_time = of_time or t
        if parent >= 0:
            all_lengths = all_lengths and has
            dist[i] = dist[parent] + length
    tips = [i for i, n in enumerate(nodes) if not n[0].clades]
    height = max(dist[i] for i in tips)
    ultra = all_lengths and len(nodes) > 1 and height > 0 and all(
        abs(dist[i] - height) <= 1e-6 * height for i in tips)
    derived = all_lengths and len(nodes) > 1 and height > 0 and (ultra or of_time)
    heights = []
    for i, (clade, _, _, _) in enumerate(nodes):
        a, _ = annotated(clade.comment)
        heights.append(a if a is not None else (height - dist[i] if derived else None))
    below = [[] for _ in nodes]
    for i in reversed(range(len(nodes))):
        if not nodes[i][0].clades:
            below[i].append(clean(nodes[i][0].name))
        if nodes[i][1] >= 0:
            below[nodes[i][1]].extend(below[i])
    ages = {}
    known = [h for h in heights if h is not None]
    top = heights[0] if heights[0] is not None else (max(known) if known else None)
    if top is not None and top > 0:
        scale = 10.0 ** (3 - math.floor(math.log10(top)))
        for i, h in enumerate(heights):
            if h is not None and nodes[i][0].clades:
                ages["|".join(sorted(below[i]))] = max(0, int(math.floor(h * scale + 0.5)))
    inner = sum(1 for n in nodes if n[0].clades)
    parts = ["|".join(sorted(below[0])), str(inner)]
    parts += ["%s=%d" % (k, ages[k]) for k in sorted(ages)]
    return "\t".join(parts)


class Node:
    def __init__(self, name, length, comment, clades):
        self.name, self.branch_length, self.comment, self.clades = name, length, comment, clades


def unquote(name):
    if name and len(name) > 1 and name[0] == name[-1] == "'":
        return name[1:-1].replace("''", "'")
    return name


def from_bio(clade):
    length = clade.branch_length
    if isinstance(length, str):
        raise ValueError("branch length read as text")
    return Node(unquote(clade.name), length, clade.comment, [from_bio(c) for c in clade.clades])


def from_dendropy(node):
    parts = ["%s=%s" % (a.name, a.value) for a in node.annotations]
    label = node.taxon.label if node.taxon else node.label
    return Node(label, node.edge.length, ("[&" + ",".join(parts) + "]") if parts else None,
                [from_dendropy(c) for c in node.child_node_iter()])


def read(text, kind):
    """Biopython's trees, or DendroPy's where Biopython fails or misreads."""
    try:
        return [from_bio(t.root) for t in Phylo.parse(io.StringIO(text), kind)]
    except Exception:  # noqa: BLE001
        import dendropy
        trees = dendropy.TreeList.get(data=text, schema=kind, preserve_underscores=True,
                                      suppress_internal_node_taxa=True, extract_comment_metadata=True)
        return [from_dendropy(t.seed_node) for t in trees]


def terminals(node):
    return [node] if not node.clades else [t for c in node.clades for t in terminals(c)]


def main():
    path = sys.argv[1]
    raw = open(path, "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        text = raw.decode("latin-1")
    kind = "nexus" if text.lstrip().upper().startswith("#NEXUS") or re.search(
        r"begin\s+trees\s*;", text, re.I) else "newick"
    if kind == "nexus" and not text.lstrip().upper().startswith("#NEXUS"):
        text = "#NEXUS\n" + text
    trees = read(text, kind)
    # Where DendroPy reads the file too, both must agree on the names.
    try:
        import dendropy
        other = dendropy.TreeList.get(data=text, schema=kind, preserve_underscores=True,
                                      suppress_internal_node_taxa=True)
        dtrees = [from_dendropy(t.seed_node) for t in other]
    except Exception:  # noqa: BLE001 - DendroPy rejects some of these files on purpose
        dtrees = []
    for bt, dt in zip(trees, dtrees):
        if sorted(clean(t.name) for t in terminals(bt)) != sorted(clean(t.name) for t in terminals(dt)):
            print("DendroPy and Biopython differ on", path, file=sys.stderr)
            sys.exit(2)
    for tree in trees:
        print(summary(tree))


main()
