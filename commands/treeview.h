// The tree view's edits without its window: stepping a node's removal in the
// stored reconstruction shown, with undo and redo back to the reconstruction
// as it was shown, and the tree view's save formats. The window is
// treeview/tview.cpp; the engine's step is ChangeNode (analysis/search.h).
#pragma once

#include <glib.h>

#include "commands/export.h"
#include "core/biogeo.h"

// The removal edits made on one stored reconstruction. Each step keeps a
// copy of the reconstruction before it; copies are owned by the record.
struct RemovalEdits {
  Tree* tree;                 // borrowed; NULL while there is nothing to undo or redo
  GPtrArray* reconstruction;  // the stored reconstruction edited, borrowed
  GList* undo;                // GPtrArray* states before each step, newest first
  GList* redo;                // GPtrArray* states undone, newest first
};

// --- treeview.cpp ---
// Steps gnode to its next removal state in the stored reconstruction its tree
// shows (ChangeNode) and sets the tree's best score, keeping the state before
// for undo; a new edit drops what could be redone. FALSE, with nothing
// changed, when the tree shows no stored reconstruction or the node cannot change.
gboolean EditNodeRemoval(RemovalEdits& edits, GNode* gnode);
// Puts the reconstruction back as it was before the last step (or after the
// last undone one) and sets the tree's best score. FALSE, with nothing
// changed, when there is no such step or the tree shows another reconstruction
// now (the steps are then dropped).
gboolean UndoRemovalEdit(RemovalEdits& edits);
gboolean RedoRemovalEdit(RemovalEdits& edits);
// TRUE when UndoRemovalEdit or RedoRemovalEdit has a step to take.
gboolean CanUndoRemovalEdit(const RemovalEdits& edits);
gboolean CanRedoRemovalEdit(const RemovalEdits& edits);
// Frees every kept state; the record is empty afterwards. Call it whenever
// the reconstruction shown may have changed or been freed.
void ClearRemovalEdits(RemovalEdits& edits);

// The formats of the tree view's "Save _tree...", in the order of its filters.
extern const char* const kTreeSaveFormats[5];
// The picture formats "Save tree _graphic..." offers for tree, in the order of
// its filters: with the reconstruction when the tree has its OR
// reconstruction, with Bremer values when the consensus is also the one set,
// and always the bare tree. Fills names (borrowed texts), returns how many.
int GetTreeGraphicFormats(const Tree* tree, const char* names[3]);
// Writes tree in the named format of the export table (commands/export.h)
// at path, with the format's extension when the name has none. Pictures use
// the node pixels the tree has, laid out width x height. FALSE when the
// format cannot be written for the tree, or the save failed (reported).
gboolean SaveShownTree(const gchar* formatName, const gchar* path, Tree* tree, int width, int height);

// What the node data dialog's answers changed (TakeNodeData).
constexpr int NODE_DATA_RENAMED = 1;
constexpr int NODE_DATA_AGED = 2;

// "Set fill" of a node: the first whole number typed, when there is one and
// it differs from shown (what the dialog showed), goes to PutFillValue for
// gnode. TRUE when it did.
gboolean TakeNodeFill(GNode* gnode, const gchar* text, int shown);
// The node data dialog's answers: the node takes a copy of name (a terminal's
// taxon takes it as a synonym, which becomes the taxon's name); the first
// whole number of age, when there is one, is not negative and SetNodeAge
// takes it, becomes the node's age. Returns NODE_DATA_* flags.
int TakeNodeData(GNode* gnode, const gchar* name, const gchar* age);
// A typed tree name: the tree takes a copy unless it is empty. TRUE when renamed.
gboolean TakeTreeName(Tree* tree, const gchar* text);
