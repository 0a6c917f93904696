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
