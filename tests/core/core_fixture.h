// Small trees for the core tests: the shared builder with the terminals left
// undated, so the tests see CreateNode's unknown ages.
#pragma once

#include <string>

#include "support/tree_builder.h"

// Builds a tree from a nested text such as "((a,b),c)"; terminal ages unknown.
inline Tree* BuildTree(const char* shape) { return BuildTree(shape, TerminalHook()); }
// Terminal names of geoRefs in list order, e.g. "aab".
std::string GeoOrder();
