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
// Frees the text, the name and the record; NULL is fine.
void DestroyInStream(InStream* stream);
// Frees the text and the name and zeroes the fields; the record stays usable.
void ResetInStream(InStream* stream);
// Loads the whole file; reports "\nUnable to open file %s\n" and returns 0 on failure.
int SetInStreamToFile(InStream* stream, const gchar* path);
// Reads a private copy of text, named "string"; returns 1.
int SetInStreamToString(InStream* stream, const gchar* text);

// Skips blanks, counting line feeds; ends the stream at its end or a zero byte.
void SkipSpaces(InStream* stream);
// Current character, then moves past it and skips blanks.
int ReadChar(InStream* stream, gchar* character);
// A word up to a blank or one of , ; = : ( )
int ReadString(InStream* stream, GString* buffer);
// As ReadString, without moving.
int PeekString(InStream* stream, GString* buffer);
// One field of a delimited line: 4 at the separator, 8 at a line feed, 0 at the end, 2 ended.
int ReadStringUntil(InStream* stream, GString* buffer, gchar separator);
// Text between opening and closing: 1 read, 0 text ended, 2 not here.
int ReadBoundComment(InStream* stream, GString* buffer, gchar opening, gchar closing);
// An integer (saturating at the int range): 1 read, 2 none here, 0 ended.
int ReadInt(InStream* stream, int* value);
// A real number: 2 none here, else the stream status after it.
int ReadReal(InStream* stream, double* value);

// Command-line reader over the module's own cmdLine stream.
// Loads a typed text into the command-line reader.
void SetCommandLine(const gchar* text);
// Next whole number of the typed text; 0 when there is none.
int GetCmdNumber(int* value);
// Next real number of the typed text; 0 when there is none.
int GetCmdReal(double* value);
// The shared string stream and work string (created on first use); borrowed.
InStream* GetCmdLineStream();
GString* GetTempParserString();
