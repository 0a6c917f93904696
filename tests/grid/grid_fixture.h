// Small trees with records for the grid and cost tests, built through the
// store's own calls in reading order (ids in reading order, root 0), the way
// the data reader builds them. Header-only: the grid and analysis test
// programs both use it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "analysis/search.h"
#include "core/biogeo.h"
#include "core/headless.h"
#include "grid/grid.h"

namespace gridfix {

inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// Builds a tree from a nested text such as "((a,b),c)"; names are terminals.
// The tree belongs to the store (freed by DestroyBioGeo).
inline Tree* BuildTree(const char* shape) {
  struct Builder {
    Tree* tree;
    const char* p;
    int nextId;
    GNode* Parse(GNode* parent) {
      GNode* gnode = CreateNode(tree, parent, parent ? g_node_last_child(parent) : nullptr, nextId++);
      g_ptr_array_add(tree->nodes, gnode);
      Node* node = NodeOf(gnode);
      node->depth = parent ? NodeOf(parent)->depth + 1 : 0;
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
          return gnode;
        }
      }
      const char* start = p;
      while (isalnum(static_cast<unsigned char>(*p)) || *p == '_') p++;
      node->name = g_strndup(start, p - start);
      node->numTerms = 1;
      node->height = 1;
      node->age = 0;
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
  Tree* tree = CreateTree(FALSE, numTrees);
  Builder b{tree, shape, 0};
  tree->root = b.Parse(nullptr);
  EXPECT_EQ(*b.p, '\0') << "unparsed tail in " << shape;
  tree->link = InsertListElement(lastTree, tree);
  lastTree = tree->link;
  if (!trees) trees = lastTree;
  numTrees++;
  PrepareTree(tree);
  return tree;
}

inline GNode* NodeNamed(Tree* tree, const char* name) {
  for (guint i = 0; i < tree->nodes->len; i++) {
    GNode* g = static_cast<GNode*>(g_ptr_array_index(tree->nodes, i));
    if (NodeOf(g)->name && strcmp(NodeOf(g)->name, name) == 0) return g;
  }
  ADD_FAILURE() << "no node " << name;
  return nullptr;
}

// The node with the given id (reading order, root 0).
inline GNode* NodeAt(Tree* tree, int id) {
  return static_cast<GNode*>(g_ptr_array_index(tree->nodes, id));
}

inline GeoRef* AddRecord(Tree* tree, const char* name, double lon, double lat) {
  return AddGeoRef(lon, lat, NodeNamed(tree, name));
}

inline Recons* EntryOf(GNode* gnode) { return NodeOf(gnode)->rec; }
inline double RootCost(Tree* tree) { return EntryOf(tree->root)->cost; }

// Empties the store and the grid after every test, whatever it added, and
// puts the grid and cost settings back to their start values.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessClearErrors();
    g_string_truncate(outLog, 0);
    actualGridSize = 1.0;
    actualFill = 0;
    gridMode = GRID_VON_NEUMANN;
  }
  void TearDown() override {
    DestroyGrid();
    DestroyBioGeo();
    EndBitFields();
    g_string_truncate(outLog, 0);
    actualGridSize = 2.0;
    actualFill = 1;
    gridMode = GRID_VON_NEUMANN;
    EXPECT_EQ(HeadlessErrors()->len, 0u);
  }
};

}  // namespace gridfix
