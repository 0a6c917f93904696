// The input stream: a whole text in memory with a cursor, and its token
// readers; the command-line reader that parses numbers typed into entries.
#pragma once

#include <glib.h>

struct InStream {
  gchar* data;  // owned (g_free), followed by a zero byte that is not text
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
// Reads the whole file into memory (a copy: later changes to the file do not
// reach the reader). On failure reports "\nUnable to open file %s\n", with a
// second line when the file opened but memory ran out or reading failed, and
// returns 0.
int SetInStreamToFile(InStream* stream, const gchar* path);
// Reads a private copy of text, named "string"; returns 1.
int SetInStreamToString(InStream* stream, const gchar* text);
// Makes a loaded text UTF-8 for the plain-text readers: drops a UTF-8
// byte-order mark, and takes a text that is not valid UTF-8 as Windows-1252
// (a superset of Latin-1), converting it. Rewinds to the start. 0 (with the
// stream's message) when there is no memory for the converted text.
int ConvertInStreamToUTF8(InStream* stream);

// Skips blanks, counting line feeds; ends the stream at its end or a zero byte.
void SkipSpaces(InStream* stream);

// A blank as every reader counts it: space, tab to carriage return.
inline bool IsInBlank(gchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// SkipSpaces from the byte at (inside the text) rather than from the cursor:
// every token reader ends with it, so it is inline. Text is always followed by
// a zero byte, which is no blank, so the scan needs no bound.
inline void SkipSpacesFrom(InStream* stream, const gchar* at) {
  if (!stream->status) return;
  gint32 line = stream->line;
  for (; IsInBlank(*at); ++at)
    if (*at == '\n') ++line;
  stream->line = line;
  stream->pos = static_cast<gsize>(at - stream->data);
  if (*at == 0 || stream->pos >= stream->size) {
    stream->status = 0;
    stream->ch = 0;
  } else {
    stream->ch = *at;
  }
}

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
// A real number: 2 none here, else the stream status after it. The value is
// correctly rounded; beyond the range of a double it is infinite.
int ReadReal(InStream* stream, double* value);
// The value of the decimal [-]integer.fraction e exponent from its digit runs
// (either may be empty), correctly rounded, as ReadReal gives it.
double ComposeReal(gboolean negative, const gchar* integer, gsize integerDigits, const gchar* fraction,
                   gsize fractionDigits, long exponent);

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
