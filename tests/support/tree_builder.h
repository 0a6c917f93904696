// Small trees for the tests, built the way the data reader builds them:
// CreateNode in reading order, ids in reading order (root 0), numTerms/height/
// depth filled as nodes open and close, terminals linked into spp, the tree
// into trees, then PrepareTree.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/biogeo.h"
#include "core/headless.h"

// Called on every terminal as it is read, before the tree is laid out.
using TerminalHook = std::function<void(GNode*)>;

// Builds a tree from a nested text such as "((a,b),c)"; names are terminals.
// An empty onTerminal leaves the terminals as CreateNode makes them (unknown
// age). The tree belongs to the store (freed by DestroyBioGeo).
Tree* BuildTree(const char* shape, const TerminalHook& onTerminal);
inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }
// The GNode named name (terminal names only); NULL, and a test failure, when
// there is none.
GNode* NodeNamed(Tree* tree, const char* name);
// The GNode with the given id (reading order, root 0).
inline GNode* NodeAt(Tree* tree, int id) { return static_cast<GNode*>(g_ptr_array_index(tree->nodes, id)); }
// The topology as a nested text of terminal names, children in current order.
std::string Shape(Tree* tree);

// Empties the store after every test, whatever it added.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessClearErrors();
    g_string_truncate(outLog, 0);
  }
  void TearDown() override {
    DestroyBioGeo();
    EndBitFields();
    g_string_truncate(outLog, 0);
  }
};
