// Inside the main window's module only: its widgets, its progress record, its
// handlers and the sensitivity steps its commands share. Other windows use
// gui/mainwin.h.
#pragma once

#include <gtk/gtk.h>

#include "commands/grid.h"
#include "core/progress.h"
#include "gui/dialogs.h"
#include "gui/widgets/widgets.h"

struct MainData {
  GtkWidget* gridMenu;
  GtkWidget* searchMenu;
  GtkWidget* editMenu;
  GtkWidget *openItem, *feedItem, *saveAsItem, *openResItem, *saveResItem, *closeItem;
  GtkWidget *setFillItem, *createGridItem, *reDoGridItem, *destroyGridItem, *gridTableItem;
  GtkWidget *filterItem, *cleanItem, *refineItem, *consensusItem, *cleanConsensusItem;
  GtkWidget* hotMouseItem;
  GtkWidget* geoBrowserItem;
  GtkWidget* recEditItem;
  GtkWidget *distCostEntry, *overlapEntry, *partialCostEntry, *maxTimeEntry, *timeLagEntry,
      *lagCostEntry;
  GtkWidget *partialCheck, *fracCostCheck, *useTimeCheck, *fracTimeCheck;
  GtkWidget* searchButton;
  GtkWidget *prevTreeButton, *nextTreeButton;
  GtkWidget *prevNodeButton, *nextNodeButton;
  GtkWidget *nextRecButton, *prevRecButton, *copyButton;
  GtkWidget *orRadio, *bufferRadio, *consensusRadio;
  GtkWidget *treeEntry, *treesEntry;
  GtkWidget *costEntry, *pairsEntry, *removalEntry, *recsEntry;
  GtkWidget* nodeEntry;
  GtkTextBuffer* logBuffer;
  GtkWidget* logView;
};

// --- mainwin.cpp ---
extern MainData mainData;
// Shared by every long task the main window starts; it must outlive the
// progress window's last tick, so it is never on a handler's stack.
extern Progress progress;
// Replaces the log with the banner.
void ShowBanner();
// Says again why each greyed File item is off: an item already off when its
// reason changes gets no state change of its own.
void ExplainGreyedItems();
// Sets a check menu item or toggle button, raising its handlers as a click would.
void SetChecked(GtkWidget* widget, gboolean active);
// Rewrites a whole number entry.
void SetWholeEntry(GtkWidget* entry, long value);
// Sets the active tree's "_OR reconstruction" radio; its "toggled" refreshes the windows.
void ShowOrReconstruction();
// The Yes/No question box over mainWindow; TRUE on Yes (or an accept answer).
gboolean AskUser(const gchar* question);
// Opens an activity window under its timer; a stoppable one has a Stop
// button that clears progress.running. EndActivity lets the timer close it.
ActivityProgressData* BeginActivity(const gchar* title, gboolean stoppable);
void EndActivity(ActivityProgressData* window);

// --- mainwin_data.cpp ---
void OnMenuOpen(GtkMenuItem*, gpointer);
void OnMenuClose(GtkMenuItem*, gpointer);
void OnMenuQuit(GtkMenuItem*, gpointer);
void OnMenuSaveLog(GtkMenuItem*, gpointer);
void OnMenuClearLog(GtkMenuItem*, gpointer);

// --- mainwin_grid.cpp ---
void OnMenuSetGrid(GtkMenuItem*, gpointer);
void OnMenuSetFill(GtkMenuItem*, gpointer);
void OnMenuCreateGrid(GtkMenuItem*, gpointer);
void OnMenuReDoGrid(GtkMenuItem*, gpointer);
void OnMenuDestroyGrid(GtkMenuItem*, gpointer);

// --- mainwin_search.cpp ---
// Stop closes the progress window at its next tick, but the engine stops
// only after its unit of work, which on big trees takes seconds: until the
// run returns no window may take input (a "_Close" then would free the
// trees under the search). Exposes still come through, so windows repaint.
class InputBlock {
 public:
  InputBlock();
  ~InputBlock();
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 private:
  GtkWidget* guard;
};
// Makes one of the reconstruction radios active; when it already is, runs
// what its "toggled" would: CheckRadioRec and the refresh of every window.
void ShowReconstructionRadio(GtkWidget* radio);
void OnMenuPageHeuristic(GtkMenuItem*, gpointer);
void OnButtonSearch(GtkButton*, gpointer);
void OnMenuRefine(GtkMenuItem*, gpointer);
void OnMenuConsensus(GtkMenuItem*, gpointer);
void OnMenuCleanConsensus(GtkMenuItem*, gpointer);
void OnMenuClean(GtkMenuItem*, gpointer);
void OnMenuFilter(GtkMenuItem*, gpointer);

// --- mainwin_edit.cpp ---
void OnMenuHotCheck(GtkMenuItem*, gpointer);
void OnMenuRecEditCheck(GtkMenuItem*, gpointer);
void OnMenuGeoBrowser(GtkMenuItem*, gpointer);

// --- mainwin_results.cpp ---
void OnMenuOpenRes(GtkMenuItem*, gpointer);
void OnMenuSaveRes(GtkMenuItem*, gpointer);

// --- mainwin_export.cpp ---
void OnMenuFeed(GtkMenuItem*, gpointer);
void OnMenuSaveAs(GtkMenuItem*, gpointer);
void OnMenuGridTable(GtkMenuItem*, gpointer);
// A file chooser's filter: its name and one glob pattern.
struct ChooserFilter {
  const gchar* name;
  const gchar* pattern;
};
// Runs a modal chooser over mainWindow with the filters (the first selected),
// prepared for kind (PrepareChooser); a save chooser confirms overwriting. The chosen
// name (caller frees with g_free), or NULL; *selected, when given, gets the
// index of the filter selected (-1 for none). The chooser is gone on return.
gchar* RunFileChooser(const gchar* title, GtkFileChooserAction action, ChooserKind kind,
                      const ChooserFilter* filters, int count, const gchar* proposedName, int* selected);

// --- help.cpp ---
void OnMenuAbout(GtkMenuItem*, gpointer);
void OnMenuKeys(GtkMenuItem*, gpointer);
// Every menu accelerator of the three windows: columns window, item path, key label.
GtkListStore* KeysList();

// --- mainwin_params.cpp ---
void OnButtonApply(GtkButton*, gpointer);
void OnButtonCancel(GtkButton*, gpointer);
void OnUseTime(GtkToggleButton*, gpointer);
// Writes params into the page's entries, in the forms of start-up.
void ShowParamTexts();
// The page's entries and checks as the command layer's page (texts owned:
// ClearParamPage), and its texts back into the entries.
void ReadParamPage(ParamPage& page);
void WriteParamPage(const ParamPage& page);
