// The modal input dialogs that give one command its values, and the progress
// windows that long tasks show. A constructor builds and fills a dialog and
// returns its record; the caller runs it, reads the widgets on accept, applies
// the values with its own checks and calls the destructor.
#pragma once

#include <gtk/gtk.h>

#include "core/progress.h"

struct GeoRef;

// Records of the input dialogs: widget handles, owned by the dialog; the record
// is the caller's between the constructor and the destructor.
struct GridDialogData {
  GtkWidget* dialog;
  GtkWidget* sizeEntry;
  GtkWidget* fillEntry;
  GtkWidget* mooreRadio;
  GtkWidget* vonNeumannRadio;
};

struct EntryDialogData {
  GtkWidget* dialog;
  GtkWidget* entry;
};

struct CentreDialogData {
  GtkWidget* dialog;
  GtkWidget* latEntry;
  GtkWidget* lonEntry;
};

struct MapLimitsDialogData {
  GtkWidget* dialog;
  GtkWidget* northEntry;
  GtkWidget* southEntry;
  GtkWidget* eastEntry;
  GtkWidget* westEntry;
};

struct SearchDialogData {
  GtkWidget* dialog;
  GtkWidget* itersEntry;
  GtkWidget* holdEntry;
  GtkWidget* pageCheck;
  GtkWidget* flipCheck;
  GtkWidget* orCheck;
  GtkWidget* noSectorRadio;
  GtkWidget* startSectorRadio;
  GtkWidget* fullSectorRadio;
  GtkWidget* sectorEntry;
  GtkWidget* noAnnealRadio;
  GtkWidget* blindRadio;
  GtkWidget* gibbsRadio;
  GtkWidget* nixonRadio;
  GtkWidget* generationsEntry;
  GtkWidget* acceptEntry;
  GtkWidget* keepActualCheck;
  GtkWidget* keepAllCheck;
};

struct RefineDialogData {
  GtkWidget* dialog;
  GtkWidget* simpleRadio;
  GtkWidget* fuseRadio;
  GtkWidget* maxHoldEntry;
  GtkWidget* pageCheck;
  GtkWidget* flipCheck;
  GtkWidget* orCheck;
};

struct NodeDataDialogData {
  GtkWidget* dialog;
  GtkWidget* nameEntry;
  GtkWidget* ageEntry;
};

// The record browser's widgets and the record it shows; freed when its window goes.
struct GeoBrowserData {
  GtkWidget* window;
  GtkWidget* termEntry;
  GtkWidget* nameEntry;
  GtkWidget* latEntry;
  GtkWidget* lonEntry;
  GtkWidget* collectionEntry;
  GtkWidget* catalogueEntry;
  GtkWidget* urlEntry;
  GtkWidget* referenceEntry;
  GtkWidget* identifiedEntry;
  GtkWidget* dateEntry;
  GtkWidget* collectorEntry;
  GtkWidget* nextButton;
  GtkWidget* prevButton;
  GtkWidget* applyButton;
  GtkWidget* deleteButton;
  GeoRef* geo;
};

// What a dialog's field accepts: a whole number or any number from min to
// max (both included), and the line that says so when the typed text is not
// one ("Iterations: a whole number of 1 or more").
struct FieldRule {
  GtkWidget* entry;
  gboolean whole;
  double min, max;
  const gchar* rule;
  GtkWidget* when;  // a toggle the field only counts under, or NULL
};

// --- dialogs.cpp ---
// Runs a dialog until it is answered with anything but OK, or with OK while
// every field follows its rule; a field that does not is marked, its rule
// shown under it and the focus put on it, and the dialog stays open. The
// last response.
gint RunCheckedDialog(GtkWidget* dialog, const FieldRule* rules, int count);
// TRUE when text is a number of the rule's kind within its range.
gboolean FollowsRule(const gchar* text, const FieldRule& rule);
// "Grid settings" over mainWindow with the size, the fill and gridMode's
// radio; read-only when editable is FALSE. Free with DestroyGridDialog.
GridDialogData* GridDialog(double gridSize, int maxFill, gboolean editable);
void DestroyGridDialog(GridDialogData* data);
// One-entry dialogs showing a whole number, a real or a text. Free with DestroyEntryDialog.
EntryDialogData* CounterEntryDialog(GtkWidget* parent, int value, const gchar* title,
                                    const gchar* label);
EntryDialogData* RealEntryDialog(GtkWidget* parent, double value, const gchar* title,
                                 const gchar* label);
EntryDialogData* TextEntryDialog(GtkWidget* parent, const gchar* text, const gchar* title,
                                 const gchar* label);
void DestroyEntryDialog(EntryDialogData* data);
// "Centre map" over mapWindow, both entries at 0.0000. Free with DestroyCentreDialog.
CentreDialogData* CentreDialog();
void DestroyCentreDialog(CentreDialogData* data);
// "Set map limits" over mapWindow. Free with DestroyMapLimitsDialog.
MapLimitsDialogData* MapLimitsDialog(double north, double south, double east, double west);
void DestroyMapLimitsDialog(MapLimitsDialogData* data);
// "Search" over mainWindow, filled from params. Free with DestroySearchDialog.
SearchDialogData* SearchDialog();
void DestroySearchDialog(SearchDialogData* data);
// "Refine" over mainWindow, filled from params. Free with DestroyRefineDialog.
RefineDialogData* RefineDialog();
void DestroyRefineDialog(RefineDialogData* data);
// "Node" over treeViewWindow with a node's name and age. Free with DestroyNodeDataDialog.
NodeDataDialogData* NodeDataDialog(GNode* gnode, gboolean editable);
void DestroyNodeDataDialog(NodeDataDialogData* data);

// --- browser.cpp ---
// Opens the modal "Record browser" on geo and returns at once with its
// record (borrowed: it lives until Apply, Delete or Close destroys the
// window). Only an editable browser lets its entries, Apply and Delete act.
GeoBrowserData* GeoRefBrowser(GeoRef* geo, gboolean editable);
// Fills every entry from data->geo and sets the two step buttons.
void PutGeo(GeoBrowserData* data);

// --- progress.cpp ---
// Progress windows are modal and closed by their own 100 ms timer: add the
// update function with g_timeout_add(100, ...) and its record; the record
// belongs to the timer from then on. A window closes at the tick after its
// task cleared progress->running (the activity window: after its alive went 0),
// or at its next tick once a newer window follows the same record: a task
// started within a tick of the last one does not revive the last one's window.
// Beyond a few seconds, the search, refine and parsing windows also show the
// time left, estimated from the share done; the search and refine windows
// show the best cost found so far for the tree in progress.
struct SearchProgressData {
  GtkWidget* window;
  GtkWidget* treeBar;
  GtkWidget* subBar;  // iterations, or refinements in pulses
  GtkWidget* stopButton;
  guint16 alive;
  Progress* progress;
  GtkWidget* timeLabel;
  gint64 started;  // monotonic microseconds
  GtkWidget* bestLabel;  // the best cost of the tree in progress
  GtkWidget* storedLabel;  // the reconstructions it stored so far
  guint task;  // which window of its record this is (the newest follows it)
};

struct ParsingProgressData {
  GtkWidget* window;
  GtkWidget* bar;
  guint16 alive;
  Progress* progress;
  GtkWidget* timeLabel;
  gint64 started;
  guint task;
};

struct ActivityProgressData {
  GtkWidget* window;
  GtkWidget* bar;
  guint16 alive;  // the command clears it when its work is done
  Progress* progress;  // set when the window offers Stop; NULL otherwise
};

// "Searching..." with bars for trees and iterations and a Stop button.
SearchProgressData* SearchProgress(Progress* progress, gboolean stopEnabled);
gboolean UpdateSearchProgress(gpointer data);
// "Refining..." with a bar for trees, a pulsing bar and a Stop button.
SearchProgressData* RefineProgress(Progress* progress, gboolean stopEnabled);
gboolean UpdateRefineProgress(gpointer data);
// "Parsing file..." with the share of the file read.
ParsingProgressData* ParsingProgress(Progress* progress);
gboolean UpdateParsingProgress(gpointer data);
// A pulsing bar under the given title; with a progress, also a Stop button
// that clears its running flag.
ActivityProgressData* ActivityProgress(const gchar* title, Progress* stoppable = nullptr);
gboolean UpdateActivityProgress(gpointer data);
// Destroy a window and free its record at once, without waiting for the timer.
void DestroyParsingProgressDialog(ParsingProgressData* data);
void DestroyActivityProgressDialog(ActivityProgressData* data);
// "delete_event" of the progress windows: refuses the close while *alive is 1.
gboolean CanWindowClose(GtkWidget* window, GdkEvent* event, gpointer alive);
// "clicked" of Stop: asks the task to stop at its next check.
void OnStopSearch(GtkWidget* button, gpointer progress);
// "About 2 min left" from the time spent and the share done (0 to 1); NULL
// while the task is young or the share too small to tell. Caller frees with g_free.
gchar* TimeLeftText(gint64 elapsedUs, double share);
