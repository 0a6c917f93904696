// Shared by the export tests: the fixture data read into the store, a
// temporary folder for the files written, and the real clients that check them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "grid/grid_fixture.h"
#include "input/parser.h"

namespace exportfix {

// The text of a file, or "" when it cannot be read.
std::string Contents(const std::string& path);
// Runs a shell command; its exit status, with standard output and error in out.
int RunCommand(const std::string& command, std::string& out);
// A file of tests/data.
inline std::string DataPath(const char* name) { return std::string(NEF_TEST_DATA) + "/" + name; }
// Runs a script given as text with Debian's python3 (where the clients are
// installed) and the arguments; status as Run.
int RunPython(const std::string& script, const std::string& args, std::string& out);
// Trees in order with their names and each node's name and age in pre-order,
// and, with records, each terminal's record positions: what a file that is
// read back must give again.
constexpr int DESCRIBE_RECORDS = 1, DESCRIBE_AGES = 2, DESCRIBE_TREE_NAMES = 4;
std::string DescribeStore(int what);
// Features of every layer ogrinfo finds in a file; -1 when it fails.
int CountFeatures(const std::string& path);
// A hand-made reconstruction state for one node.
void SetFlags(GNode* gnode, guint16 flags, Node* partialChild = nullptr);

// Reads tests/data/output/lizards.xml (or another data file) and lays the
// 1-degree grid with fill 0; files go to a fresh folder removed afterwards.
class ExportTest : public gridfix::GridTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Reads a data file of tests/data into the store; TRUE when read.
  bool Read(const char* name);
  // Read and CreateGrid.
  bool ReadWithGrid(const char* name);
  std::string Path(const char* file) const { return dir + "/" + file; }
  // The file written, with the folder's path turned into "OUT", compared
  // with tests/data/output/golden/<golden>. With NEF_WRITE_GOLDEN set, a
  // missing golden file is written instead.
  void ExpectGolden(const char* file, const char* golden);
  // ((a,b),(c,d)) on a grid: richness 4 in square (0,0), 1 in (0,1) and
  // (1,1); square (1,0) lies inside the grid without a cell. The grid has a
  // row and a column to spare.
  void RichnessGrid() {
    Tree* tree = gridfix::BuildTree("((a,b),(c,d))");
    gridfix::AddInSquare(tree, "a", 0, 0);
    gridfix::AddInSquare(tree, "a", 0, 1);
    gridfix::AddInSquare(tree, "b", 0, 0);
    gridfix::AddInSquare(tree, "c", 0, 0);
    gridfix::AddInSquare(tree, "c", 1, 1);
    gridfix::AddInSquare(tree, "d", 0, 0);
    CreateGrid();
  }
  // The tree at position i of trees.
  static Tree* TreeAt(int i) { return static_cast<Tree*>(g_list_nth_data(trees, i)); }
  std::string dir;
};

}  // namespace exportfix
