// Walking and editing GLib lists and n-ary trees. The store keeps its own
// "last" companions, so these helpers only relink the elements they are given.
#include "core/link.h"

#include <cstring>

// Without after, the element is a list of its own and no existing head learns of it, so a caller
// adding to an empty list must store the result as its head, as CopyActRec does.
GList* InsertListElement(GList* after, gpointer data) {
  GList* element = g_list_alloc();
  element->data = data;
  if (after) {
    element->prev = after;
    element->next = after->next;
    // The old successor is reached through after->next, so its back link is set before that
    // pointer is overwritten.
    if (after->next) after->next->prev = element;
    after->next = element;
  }
  return element;
}

// Only the joint is linked and element->next stays as it is, so elements already hanging behind
// element come along.
void PutAtListEnd(GList* list, GList* element) {
  g_return_if_fail(list && element);
  GList* last = g_list_last(list);
  last->next = element;
  element->prev = last;
}

void DestroyList(GList* list, gsize dataSize) {
  if (!list) return;
  // Elements before list survive: destroying from B in A, B, C leaves A as a complete list, where
  // an uncut A would point at freed memory.
  if (list->prev) list->prev->next = nullptr;
  list->prev = nullptr;
  for (GList* l = list; l; l = l->next)
    if (l->data) g_slice_free1(dataSize, l->data);
  g_list_free(list);
}

void DestroyLinkElement(GList* element, gsize dataSize) {
  if (!element) return;
  if (element->data) g_slice_free1(dataSize, element->data);
  DestroyLink(element);
}

// The new head is not reported, so a caller removing the head must move its own pointer first, as
// FilterRecList does.
void DestroyLink(GList* element) {
  if (!element) return;
  if (element->prev) element->prev->next = element->next;
  if (element->next) element->next->prev = element->prev;
  element->prev = element->next = nullptr;
  g_list_free_1(element);
}

GList* CutListRun(GList* first, GList* last) {
  g_return_val_if_fail(first && last, first);
  // With A, B, C, D and the run B..C, A is joined to D here and D back to A below; the run's outer
  // pointers may be cleared only after both joins have read them.
  if (first->prev) first->prev->next = last->next;
  if (last->next) last->next->prev = first->prev;
  first->prev = last->next = nullptr;
  return first;
}

void AddChildren(GNode* gnode, GNode* parent, GNode* prevSibling) {
  g_return_if_fail(gnode);
  if (parent) g_node_insert_after(parent, prevSibling, gnode);
}

// Leftmost terminal of the subtree of gnode.
static GNode* FirstTerm(GNode* gnode) {
  while (gnode->children) gnode = gnode->children;
  return gnode;
}

// With root R, children A and B, and a1 under A, the walk from a1 climbs to A and returns B; from
// B it climbs to R and returns R. A loop over the tree therefore has to stop at the root itself.
GNode* GetNextNode(GNode* gnode) {
  if (!gnode) return nullptr;
  if (gnode->children) return gnode->children;
  // Past the last node the walk wraps to the root.
  for (GNode* n = gnode;; n = n->parent) {
    if (n->next) return n->next;
    if (!n->parent) return n;
  }
}

GNode* GetNextTerm(GNode* gnode) {
  if (!gnode) return nullptr;
  if (gnode->children) return FirstTerm(gnode);
  for (GNode* n = gnode; n; n = n->parent)
    if (n->next) return FirstTerm(n->next);
  return nullptr;
}

GNode* GetNextInSubtree(GNode* gnode, GNode* top) {
  if (!gnode) return nullptr;
  if (gnode->children) return gnode->children;
  return GetNextPastSubtree(gnode, top);
}

// Testing for top before looking at next keeps the walk from leaving through a sibling of top;
// starting at top itself gives NULL at once.
GNode* GetNextPastSubtree(GNode* gnode, GNode* top) {
  for (GNode* n = gnode; n && n != top; n = n->parent)
    if (n->next) return n->next;
  return nullptr;
}

GNode* GetPrevNode(GNode* gnode) {
  if (!gnode) return nullptr;
  if (gnode->prev) return gnode->prev;
  if (gnode->parent) return gnode->parent;
  GNode* n = gnode;
  while (n->children) n = g_node_last_child(n);
  return n;
}

gboolean IsDesc(GNode* gnode, GNode* ancestor) {
  if (!gnode || !ancestor) return FALSE;
  for (GNode* n = gnode; n; n = n->parent)
    if (n == ancestor) return TRUE;
  return FALSE;
}

// The order is strcmp's byte order, so capitals sort before small letters. The first larger name
// ends the search: B given to A, C goes in before C, and with no larger name l is NULL and the
// insert appends.
GList* NameOnList(const gchar* name, GList* list) {
  g_return_val_if_fail(name, list);
  GList* l = list;
  for (; l; l = l->next) {
    int c = strcmp(static_cast<GString*>(l->data)->str, name);
    if (c == 0) return list;
    if (c > 0) break;
  }
  return g_list_insert_before(list, l, g_string_new(name));
}
