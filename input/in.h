// The input stream: a whole text in memory with a cursor, and its token
// readers; the command-line reader that parses numbers typed into entries.
#pragma once

#include <glib.h>

struct InStream {
  gchar* data;
  gchar* name;  // the file path, or "string"
  gsize pos;
  gint32 line;
  gsize size;
  gint16 status;  // 1 while there is more to read
  gchar ch;       // current character, 0 at the end
};

// Bit 0: ReadString and ReadStringUntil fold capitals.
extern guint16 readingMode;

// New empty stream; free with DestroyInStream.
InStream* CreateInStream();
void DestroyInStream(InStream* stream);
void ResetInStream(InStream* stream);
// Loads the whole file; reports "\nUnable to open file %s\n" and returns 0 on failure.
int SetInStreamToFile(InStream* stream, const gchar* path);
int SetInStreamToString(InStream* stream, const gchar* text);

void SkipSpaces(InStream* stream);
int ReadChar(InStream* stream, gchar* character);
int ReadString(InStream* stream, GString* buffer);
int PeekString(InStream* stream, GString* buffer);
int ReadStringUntil(InStream* stream, GString* buffer, gchar separator);
int ReadBoundComment(InStream* stream, GString* buffer, gchar opening, gchar closing);
int ReadInt(InStream* stream, int* value);
int ReadReal(InStream* stream, double* value);

// Command-line reader over the module's own cmdLine stream.
void SetCommandLine(const gchar* text);
int GetCmdNumber(int* value);
int GetCmdReal(double* value);
// The shared string stream and work string (created on first use); borrowed.
InStream* GetCmdLineStream();
GString* GetTempParserString();
