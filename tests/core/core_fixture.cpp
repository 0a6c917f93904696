// Tree builder shared by the core tests.
#include "core_fixture.h"

#include <cctype>
#include <cstring>

namespace {

struct Builder {
  Tree* tree;
  const char* p;
  int nextId = 0;

  GNode* Open(GNode* parent) {
    GNode* gnode = CreateNode(tree, parent, parent ? g_node_last_child(parent) : nullptr, nextId++);
    g_ptr_array_add(tree->nodes, gnode);
    Node* node = NodeOf(gnode);
    node->depth = parent ? NodeOf(parent)->depth + 1 : 0;
    return gnode;
  }

  GNode* Parse(GNode* parent) {
    GNode* gnode = Open(parent);
    Node* node = NodeOf(gnode);
    if (*p == '(') {
      p++;
      for (;;) {
        GNode* child = Parse(gnode);
        node->numTerms += NodeOf(child)->numTerms;
        node->height = MAX(node->height, NodeOf(child)->height + 1);
        if (*p == ',') {
          p++;
          continue;
        }
        EXPECT_EQ(*p, ')');
        p++;
        break;
      }
      return gnode;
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
    lastSpp = term->link;
    if (!spp) spp = lastSpp;
    numSpp++;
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

Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

Tree* BuildTree(const char* shape) {
  Tree* tree = CreateTree(FALSE, numTrees);
  Builder b{tree, shape};
  tree->root = b.Parse(nullptr);
  EXPECT_EQ(*b.p, '\0') << "unparsed tail in " << shape;
  tree->link = InsertListElement(lastTree, tree);
  lastTree = tree->link;
  if (!trees) trees = lastTree;
  numTrees++;
  PrepareTree(tree);
  return tree;
}

GNode* NodeNamed(Tree* tree, const char* name) {
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* g = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    if (NodeOf(g)->name && strcmp(NodeOf(g)->name, name) == 0) return g;
  }
  return nullptr;
}

std::string Shape(Tree* tree) {
  std::string out;
  AppendShape(tree->root, out);
  return out;
}

std::string GeoOrder() {
  std::string out;
  for (GList* l = geoRefs; l; l = l->next) {
    GeoRef* geo = static_cast<GeoRef*>(l->data);
    out += static_cast<Term*>(geo->termLink->data)->name;
  }
  return out;
}
