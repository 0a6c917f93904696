// Tree builder shared by the test programs.
#include "support/tree_builder.h"

#include <cctype>
#include <cstring>

namespace {

// Turns a nested text into a tree in the store by recursive descent: p moves along the text while
// each node is created, its children parsed, and their counts folded into it. BuildTree then
// appends the tree and prepares it; Shape goes the opposite way.
struct Builder {
  Tree* tree;
  const char* p;
  const TerminalHook& onTerminal;
  int nextId = 0;

  GNode* Parse(GNode* parent) {
    GNode* gnode = CreateNode(tree, parent, parent ? g_node_last_child(parent) : nullptr, nextId++);
    // Nodes are appended in the order their ids are given, so index and id agree, which NodeAt
    // relies on.
    g_ptr_array_add(tree->nodes, gnode);
    Node* node = NodeOf(gnode);
    node->depth = parent ? NodeOf(parent)->depth + 1 : 0;
    if (*p == '(') {
      p++;
      for (;;) {
        GNode* child = Parse(gnode);
        node->numTerms += NodeOf(child)->numTerms;
        // Terminals have height 1, so in ((A,B),C) the pair gets 2 and the root 3.
        node->height = MAX(node->height, NodeOf(child)->height + 1);
        if (*p == ',') {
          p++;
          continue;
        }
        EXPECT_EQ(*p, ')');
        p++;
        return gnode;
      }
    }
    const char* start = p;
    while (isalnum(static_cast<unsigned char>(*p)) || *p == '_') p++;
    node->name = g_strndup(start, p - start);
    node->numTerms = 1;
    node->height = 1;
    Term* term = CreateTerminal(gnode);
    term->name = AddSynonim(term, node->name);
    node->term = term;
    term->link = InsertListElement(lastSpp, term);
    CommitTerms(term->link, term->link, 1);
    // The hook sees a terminal already linked into spp, but its parents' counts are still
    // incomplete.
    if (onTerminal) onTerminal(gnode);
    return gnode;
  }
};

void AppendShape(GNode* gnode, std::string& out) {
  if (!gnode->children) {
    out += NodeOf(gnode)->name;
    return;
  }
  out += '(';
  for (GNode* c = gnode->children; c; c = c->next) {
    if (c != gnode->children) out += ',';
    AppendShape(c, out);
  }
  out += ')';
}

}  // namespace

Tree* BuildTree(const char* shape, const TerminalHook& onTerminal) {
  Tree* tree = CreateTree(FALSE, numTrees);
  Builder b{tree, shape, onTerminal};
  tree->root = b.Parse(nullptr);
  // Text left after the root's closing parenthesis fails the test.
  EXPECT_EQ(*b.p, '\0') << "unparsed tail in " << shape;
  AppendTree(tree);
  PrepareTree(tree);
  return tree;
}

GNode* NodeNamed(Tree* tree, const char* name) {
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* g = NodeAt(tree, static_cast<int>(i));
    if (NodeOf(g)->name && strcmp(NodeOf(g)->name, name) == 0) return g;
  }
  ADD_FAILURE() << "no node " << name;
  return nullptr;
}

std::string Shape(Tree* tree) {
  std::string out;
  AppendShape(tree->root, out);
  return out;
}
