// Walking and editing GLib lists and n-ary trees.
#pragma once

#include <glib.h>

// New one-element list holding data, linked behind after when given.
GList* InsertListElement(GList* after, gpointer data);
// Links element behind the last element of list.
void PutAtListEnd(GList* list, GList* element);
// Frees data of every element from list on as dataSize-byte slices, then the elements.
void DestroyList(GList* list, gsize dataSize);
// Unlinks and frees one element with its dataSize-byte data.
void DestroyLinkElement(GList* element, gsize dataSize);
// Unlinks and frees one element, not its data.
void DestroyLink(GList* element);
// Unlinks the run first..last from the elements around it, which close up;
// returns first, now the head of a list of its own.
GList* CutListRun(GList* first, GList* last);
// Makes gnode a child of parent behind prevSibling (first when NULL).
void AddChildren(GNode* gnode, GNode* parent, GNode* prevSibling);
// Pre-order successor; wraps to the root after the last node.
GNode* GetNextNode(GNode* gnode);
// Next terminal in pre-order; NULL after the last.
GNode* GetNextTerm(GNode* gnode);
// Pre-order successor inside the subtree of top; NULL after its last node.
// Walks without recursion, so trees of any depth are safe.
GNode* GetNextInSubtree(GNode* gnode, GNode* top);
// As GetNextInSubtree, passing over the descendants of gnode.
GNode* GetNextPastSubtree(GNode* gnode, GNode* top);
// Previous sibling, else the parent; from the root, its last descendant by last children.
GNode* GetPrevNode(GNode* gnode);
// TRUE when ancestor is gnode or one of its ancestors.
gboolean IsDesc(GNode* gnode, GNode* ancestor);
// Sorted unique list of GString*; returns the possibly new head.
GList* NameOnList(const gchar* name, GList* list);
