// Every writer, and the text helpers that readers, writers and windows share.
#pragma once

#include <glib.h>

// Turns the first decimal comma (before any point) into a point, in place.
void CheckRealStr(gchar* text);
// Returns name, or a new "%s.%s" after freeing name when it has no extension.
gchar* CheckExtention(gchar* name, const gchar* extension);
// New GString with the text up to its first blank; caller frees with g_string_free.
GString* DateString(const gchar* text);
// Writes text to path by the save step; the text stays the caller's.
void WriteOutLog(const gchar* path, const gchar* text);
// The save step of every writer: writes text to path, reports failures, frees text.
// Returns TRUE when the whole text was written.
gboolean SaveText(const gchar* path, GString* text);

// --- Native data (native.cpp) ---
// Appends a text to a file of the native format as the reader will give it
// back: '&' as "and", '<' and '>' as '_' (the reader decodes no entity, and a
// raw '<' would end the text); other bytes as stored.
void AppendNativeText(GString* buffer, const gchar* text);
// Writes every tree with its names, ages, synonyms and records; TRUE when the whole file was saved.
gboolean WriteXMLFile(const gchar* path);
// Writes only the nodes that lead to terminals with records; TRUE when saved.
gboolean WriteXMLWithData(const gchar* path);
// Appends the with-data form of gnode's subtree to text.
void WriteNodeWithData(GNode* gnode, GString* text);

// --- Results (results.cpp) ---
// Writes every tree's stored reconstructions as removal lists, with the seed
// and settings that made them; TRUE when the whole file was saved.
gboolean WriteNFRFile(const gchar* path);
// This run's seed and settings as the lines of a provenance element; caller frees with g_free.
gchar* CreateRunProvenance();
// Starts noting where stored reconstructions come from: earlier notes go
// unless keepEarlier and some reconstruction is stored (call before a search
// or a results read changes the buffers).
void BeginProvenance(gboolean keepEarlier);
// Notes one source (provenance element lines) for the next results file.
void AddProvenance(const gchar* block);
// BeginProvenance, then this run's seed and settings noted: called as a
// search (keeping earlier results or not) or a refinement starts.
void NoteRunProvenance(gboolean keepEarlier);
