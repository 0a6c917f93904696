// Small trees for the core tests, built the way the data reader builds them:
// CreateNode in reading order, ids in reading order, numTerms/height/depth
// filled as nodes open and close, terminals linked into spp, the tree into
// trees, then PrepareTree.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/biogeo.h"
#include "core/headless.h"

// Builds a tree from a nested text such as "((a,b),c)"; names are terminals.
// The tree belongs to the store (freed by DestroyBioGeo).
Tree* BuildTree(const char* shape);
// The GNode named name (terminal names only), or NULL.
GNode* NodeNamed(Tree* tree, const char* name);
Node* NodeOf(GNode* gnode);
// The topology as a nested text of terminal names, children in current order.
std::string Shape(Tree* tree);
// Terminal names of geoRefs in list order, e.g. "aab".
std::string GeoOrder();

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
