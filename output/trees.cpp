// Tree exports for phylogenetic software: cladogram XML (read back as data),
// phyloXML, Nexus trees blocks and TNT. Topology, names and ages only, except
// the phyloXML form that carries each terminal's records.
#include "core/biogeo.h"
#include "output/out.h"

// Turns trees into nested XML, Nexus or TNT text by walking the node links without recursion, so
// very deep trees do not exhaust the stack. The XML writers share WriteNested, which takes care of
// the nesting while a callback writes what belongs to one node; file-level functions add the
// declaration and root element around one tree or all of them. WriteNewickFile has its own walk,
// because brackets, separators and branch lengths depend on the format. The finished text goes to
// SaveText, which also frees it.
static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// Ages worth writing: known and above the present.
static bool HasAge(const Node* node) { return node->age > 0 && node->age != kUnknownAge; }

// An estimate to save reallocations; the string grows if it is too small, so no limit depends on
// it.
static GString* CreateTreeText(gsize terms) { return g_string_sized_new(85 * (terms + 1) + 256); }

// Serves the size estimate alone. Trees without a root are skipped, as there is no node to read a
// count from.
static gsize CountTerms() {
  gsize terms = 0;
  for (GList* l = trees; l; l = l->next) {
    Tree* tree = static_cast<Tree*>(l->data);
    if (tree->root) terms += NodeOf(tree->root)->numTerms;
  }
  return terms;
}

// Pre-order walk that writes each node's opening through open and closes it
// with close once its children are written.
template <typename Open>
static void WriteNested(Tree* tree, GString* text, Open open, const char* close) {
  // For ((A,B),C) the order is: open root, open inner, open and close A, open and close B, close
  // inner, open and close C, close root. A tree without a root writes nothing.
  GNode* gnode = tree->root;
  while (gnode) {
    UpdateOnCalculus();
    open(NodeOf(gnode));
    if (gnode->children) {
      gnode = gnode->children;
      // Goes back to open the first child; the parent's closing has to wait until the climb below
      // returns to it.
      continue;
    }
    // Closes the node and then each ancestor whose last child has just been closed, stopping at
    // the first one with a next sibling. Past the root the parent is null, which ends both loops.
    while (gnode) {
      g_string_append(text, close);
      if (gnode->next) {
        gnode = gnode->next;
        break;
      }
      gnode = gnode->parent;
    }
  }
}

// A null value leaves out the whole element, not just its content, while an empty string gives an
// empty element.
static void AppendElement(GString* text, const char* open, const gchar* value, const char* close) {
  if (!value) return;
  g_string_append(text, open);
  AppendQuoted(text, value, QUOTE_XML);
  g_string_append(text, close);
}

// Writes the tree element alone, so the caller must supply the declaration and the enclosing root.
void WriteCladoXMLTree(Tree* tree, GString* text) {
  g_return_if_fail(tree != nullptr && text != nullptr);
  g_string_append(text, "\n<tree>");
  AppendElement(text, "\n\t<name>", tree->name, "</name>");
  WriteNested(
      tree, text,
      [text](Node* node) {
        g_string_append_printf(text, "\n\t<node id=\"%d\">", node->id);
        AppendElement(text, "\n\t\t<name>", node->name, "</name>");
        if (HasAge(node)) g_string_append_printf(text, "\n\t\t<age>%d</age>", node->age);
      },
      "\n\t</node>");
  g_string_append(text, "\n</tree>");
}

static void AppendDistribution(GString* text, const Term* term) {
  // Tested before the opening tag, so a terminal without records gets no empty distribution.
  if (!term || !term->firstGeo) return;
  g_string_append(text, "\n\t\t<distribution>");
  for (GList* l = term->firstGeo; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    // The list runs on into the records of other terminals; without this break they would be
    // credited to this one.
    if (geo->termLink != term->link) break;
    g_string_append(text, "\n\t\t\t<point geodetic_datum=\"WGS84\">\n\t\t\t\t<lat>");
    AppendReal(text, "%.6f", geo->lat);
    g_string_append(text, "</lat>\n\t\t\t\t<long>");
    AppendReal(text, "%.6f", geo->lon);
    g_string_append(text, "</long>\n\t\t\t</point>");
  }
  g_string_append(text, "\n\t\t</distribution>");
}

static void AppendPhyloXMLTree(Tree* tree, GString* text, bool records) {
  g_string_append(text, "\n<phylogeny rooted=\"true\">");
  AppendElement(text, "\n\t<name>", tree->name, "</name>");
  WriteNested(
      tree, text,
      [text, records](Node* node) {
        g_string_append(text, "\n\t<clade>");
        AppendElement(text, "\n\t\t<name>", node->name, "</name>");
        // The schema puts distribution before date.
        if (records && !node->gnode->children) AppendDistribution(text, node->term);
        if (HasAge(node))
          g_string_append_printf(text, "\n\t\t<date>\n\t\t\t<minimum>%d</minimum>\n\t\t</date>", node->age);
      },
      "\n\t</clade>");
  g_string_append(text, "\n</phylogeny>");
}

void WritePhyloXMLTree(Tree* tree, GString* text) {
  g_return_if_fail(tree != nullptr && text != nullptr);
  AppendPhyloXMLTree(tree, text, false);
}

static const char kXMLDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Without its namespace, phyloXML readers find no tree in the file.
static const char kPhyloXMLRoot[] = "\n\n<phyloxml xmlns=\"http://www.phyloxml.org\">";

// Wraps a single tree in the same frame as WriteCladoFile, so both files have one structure and a
// change to the frame belongs in both.
gboolean WriteCladoTree(const gchar* path, Tree* tree) {
  g_return_val_if_fail(path != nullptr && tree != nullptr, FALSE);
  GString* text = CreateTreeText(tree->root ? NodeOf(tree->root)->numTerms : 0);
  g_string_append(text, kXMLDeclaration);
  g_string_append(text, "\n\n<Nef>");
  WriteCladoXMLTree(tree, text);
  g_string_append(text, "\n\n</Nef>\n");
  return SaveText(path, text);
}

gboolean WriteCladoFile(const gchar* path) {
  g_return_val_if_fail(path != nullptr, FALSE);
  GString* text = CreateTreeText(CountTerms());
  g_string_append(text, kXMLDeclaration);
  g_string_append(text, "\n\n<Nef>");
  for (GList* l = trees; l; l = l->next) WriteCladoXMLTree(static_cast<Tree*>(l->data), text);
  g_string_append(text, "\n\n</Nef>\n");
  return SaveText(path, text);
}

gboolean WritePhyTree(const gchar* path, Tree* tree) {
  g_return_val_if_fail(path != nullptr && tree != nullptr, FALSE);
  GString* text = CreateTreeText(tree->root ? NodeOf(tree->root)->numTerms : 0);
  g_string_append(text, kXMLDeclaration);
  g_string_append(text, kPhyloXMLRoot);
  WritePhyloXMLTree(tree, text);
  g_string_append(text, "\n\n</phyloxml>\n");
  return SaveText(path, text);
}

static gboolean WriteAllPhyloXML(const gchar* path, bool records) {
  g_return_val_if_fail(path != nullptr, FALSE);
  // A record is reckoned as two terminals, about 170 bytes, to hold its point element.
  GString* text = CreateTreeText(CountTerms() + (records ? 2 * numGeoRefs : 0));
  g_string_append(text, kXMLDeclaration);
  g_string_append(text, kPhyloXMLRoot);
  for (GList* l = trees; l; l = l->next) AppendPhyloXMLTree(static_cast<Tree*>(l->data), text, records);
  g_string_append(text, "\n\n</phyloxml>\n");
  return SaveText(path, text);
}

gboolean WritePhyFile(const gchar* path) { return WriteAllPhyloXML(path, false); }

gboolean WritePhyFileWithRecords(const gchar* path) { return WriteAllPhyloXML(path, true); }

// A terminal's own label: its name, or one made from its id.
static void AppendLabel(GString* text, const Node* node, QuoteForm form) {
  if (node->name)
    AppendQuoted(text, node->name, form);
  else
    g_string_append_printf(text, "node_%d", node->id);
}

// Nexus branch lengths: only for trees dated beyond the present, and only
// where both ends of the branch have a known age.
static bool HasDatedTerminal(Tree* tree) {
  // One terminal with an age above 0 is enough. If all are at 0 or unknown, the tree is written
  // without lengths even when inner nodes are dated.
  for (guint i = 0; i < tree->nodes->len; i++) {
    Node* node = NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)));
    if (!node->gnode->children && HasAge(node)) return true;
  }
  return false;
}

// The root has no branch and gets no length. An age of 0 counts as known here, unlike in HasAge: a
// parent at 12 and a child at 0 give :12.
static void AppendBranchLength(GString* text, GNode* gnode) {
  Node* node = NodeOf(gnode);
  if (!gnode->parent) return;
  Node* parent = NodeOf(gnode->parent);
  if (node->age == kUnknownAge || parent->age == kUnknownAge) return;
  g_string_append_printf(text, ":%d", parent->age - node->age);
}

gboolean WriteNewickFile(const gchar* path, Tree* tree, int mode) {
  g_return_val_if_fail(path != nullptr, FALSE);
  // Comes before anything is allocated, so there is nothing to free, and no file is created.
  if (!tree || !tree->root) return FALSE;
  // Bits, not a list of choices: 1 is Nexus, 2 is TNT, and 4 puts names in the tree itself in
  // place of numbers, so 5 is Nexus with names and no translate table.
  const bool nexus = mode & 1, tnt = mode & 2, namesInTree = mode & 4;
  GString* text = CreateTreeText(NodeOf(tree->root)->numTerms);
  GPtrArray* terms = g_ptr_array_sized_new(tree->nodes->len);
  // Each terminal's number is the place of the first terminal with its id; a
  // table, as a search per terminal takes hours on trees of 10^5 terminals.
  GHashTable* termNumbers = g_hash_table_new(g_direct_hash, g_direct_equal);
  for (guint i = 0; i < tree->nodes->len; i++) {
    Node* node = NodeOf(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i)));
    if (node->gnode->children) continue;
    // The first terminal with an id keeps its number: ids 7, 9, 7 give 7 the number 0 and 9 the
    // number 1. The repeated one is still added to terms, so it has a row of its own in the name
    // table.
    if (!g_hash_table_contains(termNumbers, GINT_TO_POINTER(node->id)))
      g_hash_table_insert(termNumbers, GINT_TO_POINTER(node->id), GUINT_TO_POINTER(terms->len));
    g_ptr_array_add(terms, node);
  }
  if (nexus) {
    g_string_append(text, "#NEXUS\n");
    if (tree->name) {
      g_string_append(text, "\n[ ");
      AppendQuoted(text, tree->name, QUOTE_NEXUS_COMMENT);
      g_string_append(text, " ]");
    }
    g_string_append(text, "\nbegin trees;");
    if (!namesInTree) g_string_append(text, "\ntranslate");
  }
  if (tnt) {
    g_string_append(text, "xread");
    if (tree->name) {
      g_string_append(text, "\n' ");
      AppendQuoted(text, tree->name, QUOTE_TNT_TITLE);
      g_string_append(text, " '");
    }
    g_string_append_printf(text, "1 %d", NodeOf(tree->root)->numTerms);
  }
  if (!namesInTree) {
    for (guint i = 0; i < terms->len; i++) {
      UpdateOnCalculus();
      Node* node = static_cast<Node*>(g_ptr_array_index(terms, i));
      if (tnt) {
        g_string_append_c(text, '\n');
        AppendLabel(text, node, QUOTE_TNT);
        // The header declares one character, and this is its unknown state; the matrix is there to
        // give the names.
        g_string_append(text, "          ?");
      } else {
        // Nexus numbers start at 1, and the tree below adds the same 1 to the stored number; the
        // two must change together. TNT rows carry no number, as their order counts from 0.
        g_string_append_printf(text, "\n\t%d\t", static_cast<int>(i + 1));
        AppendLabel(text, node, QUOTE_NEXUS);
        // The last entry has no comma, as the semicolon below ends the table.
        if (i + 1 < terms->len) g_string_append_c(text, ',');
      }
    }
    g_string_append_c(text, ';');
  }
  if (nexus) {
    g_string_append(text, "\n\n\ttree ");
    if (tree->name)
      AppendQuoted(text, tree->name, QUOTE_NEXUS);
    else
      g_string_append(text, "unnamedtree");
    g_string_append(text, " = ");
  }
  if (tnt) g_string_append(text, "\n\ntread\n");
  const bool lengths = nexus && HasDatedTerminal(tree);
  GNode* gnode = tree->root;
  while (gnode) {
    UpdateOnCalculus();
    Node* node = NodeOf(gnode);
    if (gnode->children) {
      g_string_append_c(text, '(');
      gnode = gnode->children;
      continue;
    }
    // The number 0 and a failed lookup are the same null pointer, so this relies on tree->nodes
    // holding every terminal the walk meets.
    const int number =
        static_cast<int>(GPOINTER_TO_UINT(g_hash_table_lookup(termNumbers, GINT_TO_POINTER(node->id))));
    if (namesInTree)
      AppendLabel(text, node, QUOTE_NEXUS);
    else if (tnt)
      g_string_append_printf(text, " %d", number);
    else
      g_string_append_printf(text, "%d", number + 1);
    // Close the terminal and every ancestor whose last child it ends.
    while (gnode) {
      if (gnode->children) g_string_append_c(text, ')');
      // Follows the bracket, so the length belongs to the group just closed. With the root at 50,
      // the inner node at 20, A at 0, B at 5 and C at 10 the result is ((1:20,2:15):30,3:40).
      if (lengths) AppendBranchLength(text, gnode);
      if (gnode->next) {
        if (nexus) g_string_append_c(text, ',');
        gnode = gnode->next;
        break;
      }
      gnode = gnode->parent;
    }
  }
  g_string_append(text, ";\n");
  g_string_append(text, nexus ? "end;\n" : "p/;\n");
  g_hash_table_destroy(termNumbers);
  // Frees the array alone; the nodes in it belong to the tree.
  g_ptr_array_free(terms, TRUE);
  return SaveText(path, text);
}
