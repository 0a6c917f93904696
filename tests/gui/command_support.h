// Shared by the GUI tests of the Search, Edit, results and export commands:
// data and grid set up through the menus, widgets found by their labels, and
// a fixture that leaves the windows as start-up left them.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

// Activates a main window menu item found by its mnemonic label.
void ActivateItem(const char* label);

// The entry packed right after the label with that text, below root; or NULL.
GtkWidget* LabelledEntry(GtkWidget* root, const char* label);
// The check or radio button with that mnemonic label, below root; or NULL.
GtkWidget* LabelledToggle(GtkWidget* root, const char* label);
// The stock button (GTK_STOCK_...) below root; or NULL.
GtkWidget* StockButton(GtkWidget* root, const char* stock);
// The n-th (from 0) widget of that type below root, depth first; or NULL.
GtkWidget* NthOfType(GtkWidget* root, GType type, int n);

std::string EntryText(GtkWidget* entry);
void SetEntryText(GtkWidget* root, const char* label, const char* text);
void SetToggle(GtkWidget* root, const char* label, gboolean active);
bool Sensitive(GtkWidget* widget);
bool Active(GtkWidget* toggle);

// A folder of its own for each test, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  std::string Path(const std::string& name) const { return path + "/" + name; }
  std::string Contents(const std::string& name) const;

 private:
  std::string path;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Closes the data, unchecks the Edit switches and resets the page.
  void TearDown() override;
  // These two return once their progress window has closed, as a user sees
  // it close: a task started before its tick would show in that window.
  // Opens a data file through "_Open..." and its chooser.
  static void OpenData(const std::string& path);
  // "_Create grid" answered Yes; the grid must exist afterwards.
  static void CreateGridYes();
  // The log's text added since the last call (or since the test began).
  std::string NewLog();

  size_t logMark = 0;
};
