// Newick and Nexus trees: one pass over the text in memory into a light
// record of each tree, which becomes the store's tree when it closes, so a
// failed read leaves only whole trees behind. The format is told by
// format.cpp; the XML data reader is parser.cpp.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/biogeo.h"
#include "input/parser.h"
#include "input/format.h"
#include "input/xmlread.h"

namespace {

// A node as read, before one-child nodes are collapsed.
struct ReadNode {
  int parent;
  int firstChild = -1, lastChild = -1, next = -1;
  int numChildren = 0;
  std::string label;
  double length = 0.0;
  bool hasLength = false;
  double height = NAN;  // annotated height or age
};

struct Scan {
  const gchar* p;
  long line;
  const gchar* name;  // the file, for messages
};

// What a TRANSLATE table and a TAXA block give the labels of terminals.
struct Labels {
  GHashTable* translate = nullptr;  // owned keys and values
  GPtrArray* taxa = nullptr;        // owned strings, in TAXLABELS order
};

}  // namespace

static double ageScale = 0.0;
static GString* report = nullptr;
static Progress* progBar = nullptr;
static InStream* stream = nullptr;
static int collapsed = 0;
static int treesRead = 0;
static int treesWithoutAges = 0;

void SetTreeAgeScale(double scale) { ageScale = scale > 0.0 && std::isfinite(scale) ? scale : 0.0; }

double GetTreeAgeScale() { return ageScale; }

const gchar* GetTreeReadReport() { return report && report->len ? report->str : nullptr; }

void ClearTreeReadReport() {
  if (report) g_string_truncate(report, 0);
}

static inline bool IsBlank(gchar c) { return IsInBlank(c); }

// Characters that end an unquoted Newick label.
static inline bool EndsLabel(gchar c) { return c == 0 || IsBlank(c) || strchr("()[]':;,", c) != nullptr; }

static gint16 Expecting(const Scan& s, const char* what) {
  gchar found[16];
  if (*s.p == 0)
    g_strlcpy(found, "end of file", sizeof found);
  else
    g_snprintf(found, sizeof found, "'%c'", *s.p);
  g_free(errorMessage);
  errorMessage =
      g_strdup_printf("\nUnexpected %s in a tree\nExpecting %s\nFile: %s, line: %ld\n", found, what, s.name, s.line);
  return 0;
}

static void SkipBlanks(Scan& s) {
  while (IsBlank(*s.p)) {
    if (*s.p == '\n') s.line++;
    s.p++;
  }
}

// Past a comment at '[' (comments nest); its text, without the brackets,
// into text when given. FALSE when the text ends inside it.
static bool SkipComment(Scan& s, std::string* text) {
  const long start = s.line;
  const gchar* from = ++s.p;
  int depth = 1;
  for (; *s.p; s.p++) {
    if (*s.p == '\n') s.line++;
    if (*s.p == '[') depth++;
    if (*s.p == ']' && --depth == 0) break;
  }
  if (!*s.p) {
    s.line = start;
    return false;
  }
  if (text) text->assign(from, s.p - from);
  s.p++;
  return true;
}

// A value of a "[&key=value,...]" annotation: BEAST, TreeAnnotator and
// RevBayes give a node's time as "height" or "age". keysOfTime is set by any
// key about time (such as "age_95%_HPD"), which marks a tree as dated.
static void ReadAnnotation(const std::string& text, double* height, bool* keysOfTime) {
  if (text.empty() || text[0] != '&') return;
  gsize i = 1;
  while (i < text.size()) {
    gsize keyStart = i;
    while (i < text.size() && text[i] != '=' && text[i] != ',') i++;
    std::string key = text.substr(keyStart, i - keyStart);
    gchar* folded = g_ascii_strdown(key.c_str(), -1);
    const bool ofTime = g_str_has_prefix(folded, "height") || g_str_has_prefix(folded, "age");
    const bool value = strcmp(folded, "height") == 0 || strcmp(folded, "age") == 0;
    g_free(folded);
    if (ofTime) *keysOfTime = true;
    std::string val;
    if (i < text.size() && text[i] == '=') {
      i++;
      gsize valStart = i;
      int braces = 0;
      for (; i < text.size(); i++) {
        if (text[i] == '{') braces++;
        if (text[i] == '}') braces--;
        if (text[i] == ',' && braces <= 0) break;
      }
      val = text.substr(valStart, i - valStart);
    }
    if (value && !val.empty()) {
      gchar* end = nullptr;
      double v = g_ascii_strtod(val.c_str(), &end);
      if (end && end != val.c_str() && std::isfinite(v)) *height = v;
    }
    i++;
  }
}

// Blanks and comments; annotations go to node (when not NULL).
static bool SkipFiller(Scan& s, ReadNode* node, bool* keysOfTime) {
  std::string text;
  for (;;) {
    SkipBlanks(s);
    if (*s.p != '[') return true;
    if (!SkipComment(s, node ? &text : nullptr)) return Expecting(s, "']' to close the comment");
    if (node) ReadAnnotation(text, &node->height, keysOfTime);
  }
}

// A label, quoted ('...' with '' for a quote, or "...") or plain. Blanks
// inside quotes become single blanks: a line break in a quoted name is the
// editor's, not the taxon's.
static bool ReadLabel(Scan& s, std::string& label) {
  label.clear();
  if (*s.p == '\'' || *s.p == '"') {
    const gchar quote = *s.p;
    const long start = s.line;
    s.p++;
    for (;; s.p++) {
      if (*s.p == 0) {
        s.line = start;
        return Expecting(s, "a closing quote");
      }
      if (*s.p == quote) {
        if (s.p[1] != quote) break;
        s.p++;
      }
      if (*s.p == '\n') s.line++;
      if (IsBlank(*s.p)) {
        if (!label.empty() && label.back() != ' ') label += ' ';
      } else {
        label += *s.p;
      }
    }
    s.p++;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    if (!label.empty() && label[0] == ' ') label.erase(0, 1);
    return true;
  }
  const gchar* from = s.p;
  while (!EndsLabel(*s.p)) s.p++;
  label.assign(from, s.p - from);
  return true;
}

// What follows a node: its label, comments and branch length, in the orders
// programs write them ("A[&..]:1.2[&..]", ")99:0.3").
static bool ReadNodeEnd(Scan& s, ReadNode& node, bool* keysOfTime, bool labelRead) {
  if (!SkipFiller(s, &node, keysOfTime)) return false;
  const bool startsLabel = !EndsLabel(*s.p) || *s.p == '\'' || *s.p == '"';
  if (!labelRead && startsLabel && !ReadLabel(s, node.label)) return false;
  const gchar* gap = s.p;
  if (!SkipFiller(s, &node, keysOfTime)) return false;
  // Words split by blanks in an unquoted label: taken as one name, and as one
  // word where only a line break splits them (a long line wrapped).
  while (!EndsLabel(*s.p) || *s.p == '\'' || *s.p == '"') {
    std::string more;
    const bool wrapped = strspn(gap, "\r\n") == static_cast<gsize>(s.p - gap);
    if (!ReadLabel(s, more)) return false;
    if (!node.label.empty() && !more.empty() && !wrapped) node.label += ' ';
    node.label += more;
    gap = s.p;
    if (!SkipFiller(s, &node, keysOfTime)) return false;
  }
  if (*s.p == ':') {
    s.p++;
    if (!SkipFiller(s, &node, keysOfTime)) return false;
    gchar* end = nullptr;
    double value = g_ascii_strtod(s.p, &end);
    // Decimal forms only: strtod would also take hexadecimal and "inf".
    const bool decimal = end > s.p && strspn(s.p, "0123456789+-.eE") == static_cast<gsize>(end - s.p);
    if (!decimal || !std::isfinite(value) || !EndsLabel(*end)) return Expecting(s, "a branch length after ':'");
    s.p = end;
    node.length = value;
    node.hasLength = true;
    if (!SkipFiller(s, &node, keysOfTime)) return false;
  }
  return true;
}

static void ShowProgress(const Scan& s) {
  stream->pos = static_cast<gsize>(s.p - stream->data);
  UpdateReadProgress(progBar, stream);
}

static int AddReadNode(std::vector<ReadNode>& nodes, int parent) {
  nodes.emplace_back();
  const int index = static_cast<int>(nodes.size()) - 1;
  nodes[index].parent = parent;
  if (parent >= 0) {
    ReadNode& up = nodes[parent];
    if (up.lastChild >= 0)
      nodes[up.lastChild].next = index;
    else
      up.firstChild = index;
    up.lastChild = index;
    up.numChildren++;
  }
  return index;
}

// One tree in parenthesis form, up to (not past) its ';' or the end of text.
static bool ReadTreeText(Scan& s, std::vector<ReadNode>& nodes, bool* keysOfTime) {
  nodes.clear();
  if (!SkipFiller(s, nullptr, keysOfTime)) return false;
  // A label before the first '(' (some files give the root's support so) is the root's.
  std::string rootLabel;
  if (*s.p != '(' && !EndsLabel(*s.p)) {
    if (!ReadLabel(s, rootLabel)) return false;
    if (!SkipFiller(s, nullptr, keysOfTime)) return false;
    if (*s.p != '(') {
      const int only = AddReadNode(nodes, -1);
      nodes[only].label = rootLabel;
      return ReadNodeEnd(s, nodes[only], keysOfTime, true);
    }
  }
  if (*s.p != '(') return Expecting(s, "'(' to start a tree");
  int current = -1;  // the innermost open node
  guint steps = 0;
  for (;;) {
    // At the start of a child (or of the tree).
    if (*s.p == '(') {
      s.p++;
      current = AddReadNode(nodes, current);
      if (!SkipFiller(s, nullptr, keysOfTime)) return false;
      continue;
    }
    if (*s.p == ')' && nodes[current].numChildren == 0) return Expecting(s, "a label or '('");
    const int leaf = AddReadNode(nodes, current);
    if (!ReadNodeEnd(s, nodes[leaf], keysOfTime, false)) return false;
    // Close every node this child ends.
    for (;;) {
      if (++steps % 4096 == 0) ShowProgress(s);
      if (*s.p == ',') {
        s.p++;
        if (!SkipFiller(s, nullptr, keysOfTime)) return false;
        break;
      }
      if (*s.p != ')') return Expecting(s, "',' or ')'");
      s.p++;
      const int closed = current;
      if (!ReadNodeEnd(s, nodes[closed], keysOfTime, false)) return false;
      current = nodes[closed].parent;
      if (current < 0) {
        if (nodes[closed].label.empty()) nodes[closed].label = rootLabel;
        return true;
      }
    }
  }
}

// Past a node and every node with one child below it: the node that stands
// for the chain, with the chain's length added up.
static int Collapse(const std::vector<ReadNode>& nodes, int index, double* length, bool* hasLength) {
  while (nodes[index].numChildren == 1) {
    collapsed++;
    index = nodes[index].firstChild;
    *length += nodes[index].length;
    *hasLength = *hasLength && nodes[index].hasLength;
  }
  return index;
}

static const gchar* TerminalLabel(const std::string& label, const Labels& labels) {
  if (labels.translate) {
    const gchar* found = static_cast<const gchar*>(g_hash_table_lookup(labels.translate, label.c_str()));
    if (found) return found;
  }
  if (labels.taxa && !label.empty() && strspn(label.c_str(), "0123456789") == label.size()) {
    const long number = strtol(label.c_str(), nullptr, 10);
    if (number >= 1 && number <= static_cast<long>(labels.taxa->len))
      return static_cast<const gchar*>(labels.taxa->pdata[number - 1]);
  }
  return label.c_str();
}

// 1/scale written as a person would ("0.001", "20").
static std::string UnitText(double scale) {
  double unit = 1.0 / scale;
  gchar buffer[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(buffer, sizeof buffer, "%.12g", unit);
  if (strchr(buffer, 'e')) {
    int decimals = static_cast<int>(std::ceil(-std::log10(unit))) + 6;
    g_ascii_formatd(buffer, sizeof buffer, ("%." + std::to_string(CLAMP(decimals, 0, 30)) + "f").c_str(), unit);
    gchar* last = buffer + strlen(buffer) - 1;
    while (last > buffer && *last == '0') *last-- = 0;
    if (*last == '.') *last = 0;
  }
  return buffer;
}

// Ages from the heights the nodes got (annotated, or from the branch lengths
// of an ultrametric or dated tree), as whole numbers at the scale chosen.
static void GiveAges(Tree* tree, const std::vector<double>& heights, bool fromAnnotations) {
  double rootHeight = heights[0];
  if (std::isnan(rootHeight))
    for (double h : heights)
      if (!std::isnan(h) && (std::isnan(rootHeight) || h > rootHeight)) rootHeight = h;
  if (std::isnan(rootHeight) || rootHeight <= 0.0) {
    treesWithoutAges++;
    return;
  }
  double scale = ageScale;
  if (scale <= 0.0) scale = std::pow(10.0, 3.0 - std::floor(std::log10(rootHeight)));
  std::vector<int> ages(heights.size(), kUnknownAge);
  for (gsize i = 0; i < heights.size(); i++) {
    if (std::isnan(heights[i])) continue;
    const double age = std::round(heights[i] * scale);
    if (age >= kUnknownAge) {
      g_string_append_printf(report,
                             "\nTree %ld (%s) got no ages: its oldest node would be %.0f at 1 age unit = %s "
                             "branch-length units, and ages stop below %ld",
                             static_cast<long>(tree->id), tree->name, age, UnitText(scale).c_str(),
                             static_cast<long>(kUnknownAge));
      treesWithoutAges++;
      return;
    }
    ages[i] = age < 0.0 ? 0 : static_cast<int>(age);
  }
  // Pre-order: every node is set after its ancestors, so no age is refused,
  // and only the first call (the oldest so far) walks the whole tree.
  gboolean first = TRUE;
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    if (ages[i] == kUnknownAge) continue;
    SetNodeAge(gnode, ages[i], first ? 1 : 0);
    first = FALSE;
  }
  g_string_append_printf(report, "\nAges of tree %ld (%s) %s: 1 age unit = %s %s", static_cast<long>(tree->id),
                         tree->name, fromAnnotations ? "from its annotated heights" : "from its branch lengths",
                         UnitText(scale).c_str(), fromAnnotations ? "units of the annotation" : "branch-length units");
}

// Makes the store's tree of what was read and adds it, with its terminals.
static void CommitReadTree(const std::vector<ReadNode>& nodes, const gchar* name, const Labels& labels,
                           bool keysOfTime) {
  Tree* tree = CreateTree(FALSE, numTrees);
  if (name) {
    g_free(tree->name);
    tree->name = g_strdup(name);
  }
  tree->madeUpIds = TRUE;
  int nodeId = g_random_int_range(1000000, 9999999);
  GList* firstTerm = nullptr;
  GList* lastTerm = lastSpp;
  int numTerms = 0;
  // Each entry: the read node, the store's parent, the chain's length.
  struct Pending {
    int index;
    GNode* parent;
    double length;
    bool hasLength;
  };
  std::vector<Pending> stack;
  std::vector<double> lengths, annotated;
  std::vector<bool> hasLengths;
  lengths.reserve(nodes.size());
  {
    double length = 0.0;
    bool has = true;
    int root = Collapse(nodes, 0, &length, &has);
    stack.push_back({root, nullptr, 0.0, true});
  }
  while (!stack.empty()) {
    Pending at = stack.back();
    stack.pop_back();
    const ReadNode& read = nodes[at.index];
    GNode* lastChild = at.parent ? g_node_last_child(at.parent) : nullptr;
    GNode* gnode = CreateNode(tree, at.parent, lastChild, nodeId++);
    Node* node = static_cast<Node*>(gnode->data);
    g_ptr_array_add(tree->nodes, gnode);
    lengths.push_back(at.length);
    hasLengths.push_back(at.hasLength);
    annotated.push_back(read.height);
    if (!tree->root)
      tree->root = gnode;
    else
      node->depth = static_cast<Node*>(at.parent->data)->depth + 1;
    if (read.numChildren == 0) {
      const gchar* label = TerminalLabel(read.label, labels);
      Term* term = CreateTerminal(gnode);
      GList* link = InsertListElement(lastTerm, term);
      term->link = link;
      if (!firstTerm) firstTerm = link;
      lastTerm = link;
      node->term = term;
      if (*label) {
        node->name = g_strdup(label);
        term->name = AddSynonim(term, label);
      }
      numTerms++;
    } else {
      if (!read.label.empty()) node->name = g_strdup(read.label.c_str());
      // Children pushed last first, so they come off in reading order.
      std::vector<Pending> children;
      for (int c = read.firstChild; c >= 0; c = nodes[c].next) {
        double length = nodes[c].length;
        bool has = nodes[c].hasLength;
        int child = Collapse(nodes, c, &length, &has);
        children.push_back({child, gnode, length, has});
      }
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
  }
  // Children before parents: counts, heights and distances.
  const guint count = tree->nodes->len;
  for (guint i = count; i-- > 0;) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    Node* node = static_cast<Node*>(gnode->data);
    if (!gnode->children) {
      node->height = 1;
      node->numTerms = 1;
    }
    if (gnode->parent) {
      Node* up = static_cast<Node*>(gnode->parent->data);
      up->numTerms += node->numTerms;
      if (up->height < node->height + 1) up->height = node->height + 1;
    }
  }
  // Heights above the terminals: annotated, else from the branch lengths
  // when the tree is ultrametric or says it is dated.
  std::vector<double> distance(count, 0.0);
  bool allLengths = true;
  double treeHeight = 0.0;
  GHashTable* place = g_hash_table_new(g_direct_hash, g_direct_equal);
  for (guint i = 0; i < count; i++) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    g_hash_table_insert(place, gnode, GUINT_TO_POINTER(i));
    if (!gnode->parent) continue;
    const guint up = GPOINTER_TO_UINT(g_hash_table_lookup(place, gnode->parent));
    if (!hasLengths[i]) allLengths = false;
    distance[i] = distance[up] + lengths[i];
    if (!gnode->children && distance[i] > treeHeight) treeHeight = distance[i];
  }
  g_hash_table_destroy(place);
  bool ultrametric = allLengths && count > 1 && treeHeight > 0.0;
  for (guint i = 0; i < count && ultrametric; i++) {
    GNode* gnode = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    if (!gnode->children && std::fabs(distance[i] - treeHeight) > 1e-6 * treeHeight) ultrametric = false;
  }
  const bool derived = allLengths && count > 1 && treeHeight > 0.0 && (ultrametric || keysOfTime);
  bool anyAnnotated = false;
  std::vector<double> heights(count, NAN);
  for (guint i = 0; i < count; i++) {
    if (!std::isnan(annotated[i])) {
      heights[i] = annotated[i];
      anyAnnotated = true;
    } else if (derived) {
      heights[i] = treeHeight - distance[i];
    }
  }
  for (guint i = 0; i < count; i++) {
    Node* node = static_cast<Node*>(static_cast<GNode*>(g_ptr_array_index(tree->nodes, i))->data);
    if (node->gnode->children == nullptr) node->age = 0;
  }
  if (anyAnnotated || derived)
    GiveAges(tree, heights, anyAnnotated);
  else
    treesWithoutAges++;
  PrepareTree(tree);
  AppendTree(tree);
  CommitTerms(firstTerm, lastTerm, numTerms);
  treesRead++;
}

static void StartTreeRead(InStream* in, Progress* progress) {
  if (!report) report = g_string_new(nullptr);
  g_string_truncate(report, 0);
  stream = in;
  progBar = progress;
  collapsed = treesRead = treesWithoutAges = 0;
}

static void EndTreeRead() {
  GString* head = g_string_new(nullptr);
  if (treesRead == 0)
    g_string_append(head, "\nNo tree in the file");
  else
    g_string_append_printf(head, "\n%ld trees read", static_cast<long>(treesRead));
  if (collapsed)
    g_string_append_printf(head, "\n%ld nodes with one child collapsed into their child", static_cast<long>(collapsed));
  if (treesWithoutAges)
    g_string_append_printf(head, "\n%ld trees without ages (no branch lengths, not ultrametric, or not dated)",
                           static_cast<long>(treesWithoutAges));
  g_string_prepend(report, head->str);
  g_string_free(head, TRUE);
}

// Shows the message composed and ends the read: trees read before it stay.
static int Fail() {
  OnError();
  EndTreeRead();
  return 0;
}

int ReadNewickText(InStream* in, Progress* progress) {
  StartTreeRead(in, progress);
  Scan s{in->data + in->pos, static_cast<long>(in->line), in->name};
  std::vector<ReadNode> nodes;
  Labels none;
  for (;;) {
    if (!SkipFiller(s, nullptr, nullptr)) return Fail();
    if (!*s.p) break;
    ShowProgress(s);
    bool keysOfTime = false;
    if (!ReadTreeText(s, nodes, &keysOfTime)) return Fail();
    gchar* name = g_strdup_printf("Newick tree %ld", static_cast<long>(treesRead + 1));
    CommitReadTree(nodes, name, none, keysOfTime);
    g_free(name);
    if (!SkipFiller(s, nullptr, nullptr)) return Fail();
    if (*s.p == ';')
      s.p++;
    else if (*s.p)
      return Expecting(s, "';' after a tree"), Fail();
  }
  EndTreeRead();
  return 1;
}

// --- Nexus ---

// A Nexus word: quoted, or a run up to a blank or one of ;=,()[]
static bool ReadWord(Scan& s, std::string& word) {
  if (!SkipFiller(s, nullptr, nullptr)) return false;
  if (*s.p == '\'' || *s.p == '"') return ReadLabel(s, word);
  const gchar* from = s.p;
  while (*s.p && !IsBlank(*s.p) && !strchr(";=,()[]'\"", *s.p)) s.p++;
  word.assign(from, s.p - from);
  return true;
}

static bool WordIs(const std::string& word, const char* name) { return g_ascii_strcasecmp(word.c_str(), name) == 0; }

// Past the ';' that ends a command, minding quotes and comments; FALSE at
// the end of text.
static bool SkipCommand(Scan& s) {
  for (;;) {
    if (!SkipFiller(s, nullptr, nullptr)) return false;
    if (!*s.p) return false;
    if (*s.p == ';') {
      s.p++;
      return true;
    }
    if (*s.p == '\'' || *s.p == '"') {
      std::string quoted;
      if (!ReadLabel(s, quoted)) return false;
    } else {
      s.p++;
    }
  }
}

static void ClearLabels(Labels& labels) {
  if (labels.translate) g_hash_table_destroy(labels.translate);
  if (labels.taxa) g_ptr_array_free(labels.taxa, TRUE);
  labels.translate = nullptr;
  labels.taxa = nullptr;
}

// "TAXLABELS a b 'c d';"
static bool ReadTaxLabels(Scan& s, Labels& labels) {
  if (labels.taxa) g_ptr_array_free(labels.taxa, TRUE);
  labels.taxa = g_ptr_array_new_with_free_func(g_free);
  std::string word;
  for (;;) {
    if (!SkipFiller(s, nullptr, nullptr)) return false;
    if (*s.p == ';') {
      s.p++;
      return true;
    }
    if (!*s.p) return Expecting(s, "';' after the taxon labels");
    if (!ReadWord(s, word)) return false;
    if (word.empty()) s.p++;
    else g_ptr_array_add(labels.taxa, g_strdup(word.c_str()));
  }
}

// "TRANSLATE 1 name, 2 'other name';"
static bool ReadTranslate(Scan& s, Labels& labels) {
  if (labels.translate) g_hash_table_destroy(labels.translate);
  labels.translate = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  std::string key, value;
  for (;;) {
    if (!ReadWord(s, key)) return false;
    if (key.empty()) {
      if (*s.p == ';') {
        s.p++;
        return true;
      }
      if (*s.p == ',') {
        s.p++;
        continue;
      }
      return Expecting(s, "a key of the translate table");
    }
    if (!ReadWord(s, value)) return false;
    if (value.empty()) return Expecting(s, "a label after the translate key");
    g_hash_table_insert(labels.translate, g_strdup(key.c_str()), g_strdup(value.c_str()));
    if (!SkipFiller(s, nullptr, nullptr)) return false;
    if (*s.p == ',') s.p++;
  }
}

// "TREE [*] name = [&R] (...);"
static bool ReadTreeCommand(Scan& s, const Labels& labels, std::vector<ReadNode>& nodes) {
  std::string name;
  if (!SkipFiller(s, nullptr, nullptr)) return false;
  if (*s.p == '*') s.p++;
  if (!ReadWord(s, name)) return false;
  if (!SkipFiller(s, nullptr, nullptr)) return false;
  if (*s.p != '=') return Expecting(s, "'=' after the tree's name");
  s.p++;
  bool keysOfTime = false;
  ShowProgress(s);
  if (!ReadTreeText(s, nodes, &keysOfTime)) return false;
  if (!SkipFiller(s, nullptr, nullptr)) return false;
  if (*s.p != ';') return Expecting(s, "';' after the tree");
  s.p++;
  gchar* fallback = g_strdup_printf("Nexus tree %ld", static_cast<long>(treesRead + 1));
  CommitReadTree(nodes, name.empty() ? fallback : name.c_str(), labels, keysOfTime);
  g_free(fallback);
  return true;
}

// Skips a block other than TAXA and TREES up to its END; the text ending
// inside it ends the file (trees blocks before it were read).
static void SkipBlock(Scan& s) {
  std::string word;
  for (;;) {
    if (!ReadWord(s, word)) {
      s.p += strlen(s.p);
      return;
    }
    if (!*s.p && word.empty()) return;
    if (word.empty()) {
      s.p++;
      continue;
    }
    if (WordIs(word, "end") || WordIs(word, "endblock")) {
      SkipCommand(s);
      return;
    }
  }
}

int ReadNexusText(InStream* in, Progress* progress) {
  StartTreeRead(in, progress);
  Scan s{in->data + in->pos, static_cast<long>(in->line), in->name};
  std::vector<ReadNode> nodes;
  Labels labels;
  std::string word;
  enum { OUTSIDE, TAXA, TREES } block = OUTSIDE;
  int result = 1;
  while (result) {
    if (!ReadWord(s, word)) {
      result = 0;
      break;
    }
    if (word.empty()) {
      if (!*s.p) break;
      s.p++;  // a stray ';' or bracket
      continue;
    }
    if (WordIs(word, "#nexus")) continue;
    if (WordIs(word, "begin")) {
      std::string kind;
      if (!ReadWord(s, kind)) {
        result = 0;
        break;
      }
      SkipCommand(s);
      if (WordIs(kind, "taxa")) {
        block = TAXA;
      } else if (WordIs(kind, "trees")) {
        block = TREES;
        // A translate table belongs to its trees block.
        if (labels.translate) g_hash_table_destroy(labels.translate);
        labels.translate = nullptr;
      } else {
        // DATA and CHARACTERS blocks may list the taxa too.
        block = OUTSIDE;
        SkipBlock(s);
      }
      continue;
    }
    if (WordIs(word, "end") || WordIs(word, "endblock")) {
      block = OUTSIDE;
      SkipCommand(s);
      continue;
    }
    if (block == TAXA && WordIs(word, "taxlabels")) {
      if (!ReadTaxLabels(s, labels)) result = 0;
      continue;
    }
    if (block == TREES && WordIs(word, "translate")) {
      if (!ReadTranslate(s, labels)) result = 0;
      continue;
    }
    if (block == TREES && (WordIs(word, "tree") || WordIs(word, "utree"))) {
      if (!ReadTreeCommand(s, labels, nodes)) result = 0;
      continue;
    }
    if (!SkipCommand(s)) break;
  }
  ClearLabels(labels);
  if (!result) return Fail();
  EndTreeRead();
  return 1;
}
