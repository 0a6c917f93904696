// Helpers shared by the data file reader tests: reading files and texts into
// the store, the error texts shown, and walks over what was read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/biogeo.h"
#include "core/headless.h"
#include "input/parser.h"

#include "support/fixture_text.h"

namespace readertest {

// A text written to a file of its own, removed at the end of the scope.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& text);
  ~TempFile();
};

Tree* TreeAt(int index);
Node* NodeOf(GNode* gnode);
// The terminal whose name (not synonym) is name, or NULL.
Term* TermNamed(const char* name);
std::vector<std::string> Synonyms(const Term* term);
std::vector<GeoRef*> Records(const Term* term);
// Checks the store's lists against its counts and its companions.
void ExpectStoreConsistent();

// Empties the store and the error record around every test.
class ReaderTest : public ::testing::Test {
 protected:
  Progress progress{};
  void SetUp() override;
  void TearDown() override;
  int Read(const std::string& path) { return ReadFile(path.c_str(), &progress); }
};

// A reader test run in a scratch folder of its own, where feeds write their
// side files; the folder and all in it are removed after the test.
class ScratchFolderTest : public ReaderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  gchar* folder = nullptr;
  gchar* home = nullptr;
};

}  // namespace readertest
