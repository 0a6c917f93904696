// Walking and editing GLib lists and n-ary trees.
#pragma once

#include <glib.h>

GList* InsertListElement(GList* after, gpointer data);
void PutAtListEnd(GList* list, GList* element);
// Frees data of every element from list on as dataSize-byte slices, then the elements.
void DestroyList(GList* list, gsize dataSize);
void DestroyLinkElement(GList* element, gsize dataSize);
void DestroyLink(GList* element);
void AddChildren(GNode* gnode, GNode* parent, GNode* prevSibling);
GNode* GetNextNode(GNode* gnode);
GNode* GetNextTerm(GNode* gnode);
GNode* GetPrevNode(GNode* gnode);
gboolean IsDesc(GNode* gnode, GNode* ancestor);
// Sorted unique list of GString*; returns the possibly new head.
GList* NameOnList(const gchar* name, GList* list);
