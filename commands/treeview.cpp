// The tree view's removal edits with their undo and redo, and its save
// formats; the window that calls them is treeview/tview.cpp.
#include "commands/treeview.h"

#include <initializer_list>

#include "analysis/search.h"
#include "input/in.h"

static inline Node* NodeOf(GNode* gnode) { return static_cast<Node*>(gnode->data); }

// The stored reconstruction set on the tree's nodes, or NULL.
static GPtrArray* ShownStoredRec(const Tree* tree) {
  if (!tree || !tree->actRec || !tree->root) return nullptr;
  GPtrArray* shown = static_cast<GPtrArray*>(tree->actRec->data);
  if (!shown || shown->len == 0 || NodeOf(tree->root)->rec != RecEntry(shown, 0)) return nullptr;
  return shown;
}

// Kept states may outlive their tree (closing the data frees it first), so
// their entries forget their nodes before they go: DestroySingleRec then
// looks at no node.
static void DestroyState(GPtrArray* state) {
  for (guint i = 0; i < state->len; i++) RecEntry(state, i)->node = nullptr;
  DestroySingleRec(state);
}

static void DestroyStates(GList* states) {
  for (GList* l = states; l; l = l->next) DestroyState(static_cast<GPtrArray*>(l->data));
  g_list_free(states);
}

void ClearRemovalEdits(RemovalEdits& edits) {
  DestroyStates(edits.undo);
  DestroyStates(edits.redo);
  edits = RemovalEdits{nullptr, nullptr, nullptr, nullptr};
}

gboolean EditNodeRemoval(RemovalEdits& edits, GNode* gnode) {
  g_return_val_if_fail(gnode != nullptr, FALSE);
  Tree* tree = NodeOf(gnode)->tree;
  GPtrArray* shown = ShownStoredRec(tree);
  if (!shown) return FALSE;
  // Steps of another reconstruction cannot be applied to this one.
  if (edits.reconstruction != shown || edits.tree != tree) ClearRemovalEdits(edits);
  GPtrArray* before = CreateRecArrayCopy(shown);
  if (!ChangeNode(gnode)) {
    DestroyState(before);
    return FALSE;
  }
  SetTreeBestScore(tree);
  edits.tree = tree;
  edits.reconstruction = shown;
  edits.undo = g_list_prepend(edits.undo, before);
  DestroyStates(edits.redo);
  edits.redo = nullptr;
  return TRUE;
}

// Moves the newest state of from into the shown reconstruction, whose
// present state goes on top of to.
static gboolean Step(RemovalEdits& edits, GList*& from, GList*& to) {
  if (!from) return FALSE;
  GPtrArray* shown = g_list_find(trees, edits.tree) ? ShownStoredRec(edits.tree) : nullptr;
  if (!shown || shown != edits.reconstruction) {
    ClearRemovalEdits(edits);
    return FALSE;
  }
  GPtrArray* state = static_cast<GPtrArray*>(from->data);
  from = g_list_delete_link(from, from);
  to = g_list_prepend(to, CreateRecArrayCopy(shown));
  CopyRecArray(shown, state);
  DestroyState(state);
  SetTreeBestScore(edits.tree);
  return TRUE;
}

gboolean UndoRemovalEdit(RemovalEdits& edits) { return Step(edits, edits.undo, edits.redo); }

gboolean RedoRemovalEdit(RemovalEdits& edits) { return Step(edits, edits.redo, edits.undo); }

gboolean CanUndoRemovalEdit(const RemovalEdits& edits) { return edits.undo != nullptr; }

gboolean CanRedoRemovalEdit(const RemovalEdits& edits) { return edits.redo != nullptr; }

const char* const kTreeSaveFormats[5] = {"clado-tree", "phyloxml-tree", "tnt", "nexus", "nexus-tree"};

int GetTreeGraphicFormats(const Tree* tree, const char* names[3]) {
  g_return_val_if_fail(tree != nullptr, 0);
  ExportChoice choice = DefaultExportChoice();
  choice.tree = const_cast<Tree*>(tree);
  int count = 0;
  for (const char* name : {"svg-reconstruction", "svg-bremer", "svg"}) {
    const ExportFormat* format = FindExportFormat(name);
    // The picture keeps the tree's node pixels, so only what the tree holds decides.
    if (format && !CheckExport(format, choice)) names[count++] = name;
  }
  return count;
}

gboolean SaveShownTree(const gchar* formatName, const gchar* path, Tree* tree, int width, int height) {
  g_return_val_if_fail(formatName != nullptr && path != nullptr && tree != nullptr, FALSE);
  const ExportFormat* format = FindExportFormat(formatName);
  g_return_val_if_fail(format != nullptr, FALSE);
  ExportChoice choice = DefaultExportChoice();
  choice.tree = tree;
  // The picture is of the pixels now shown; the tree's stored size is its own
  // and stays as it was.
  const int storedWidth = tree->viewWidth, storedHeight = tree->viewHeight;
  tree->viewWidth = width;
  tree->viewHeight = height;
  gboolean done = RunExportCommand(format, path, choice);
  tree->viewWidth = storedWidth;
  tree->viewHeight = storedHeight;
  return done;
}

gboolean TakeNodeFill(GNode* gnode, const gchar* text, int shown) {
  g_return_val_if_fail(gnode != nullptr && text != nullptr, FALSE);
  int value = 0;
  SetCommandLine(text);
  if (!GetCmdNumber(&value) || value == shown) return FALSE;
  PutFillValue(gnode, value);
  return TRUE;
}

int TakeNodeData(GNode* gnode, const gchar* name, const gchar* age) {
  g_return_val_if_fail(gnode != nullptr && name != nullptr && age != nullptr, 0);
  Node* node = NodeOf(gnode);
  g_free(node->name);
  node->name = g_strdup(name);
  if (node->term) node->term->name = AddSynonim(node->term, name);
  int changed = NODE_DATA_RENAMED;
  int value = 0;
  SetCommandLine(age);
  if (GetCmdNumber(&value) && value >= 0 && SetNodeAge(gnode, value, 0)) changed |= NODE_DATA_AGED;
  return changed;
}

gboolean TakeTreeName(Tree* tree, const gchar* text) {
  g_return_val_if_fail(tree != nullptr && text != nullptr, FALSE);
  if (!*text) return FALSE;
  g_free(tree->name);
  tree->name = g_strdup(text);
  return TRUE;
}
