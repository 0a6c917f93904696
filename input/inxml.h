// The non-validating XML tokenizer and event driver.
#pragma once

#include <glib.h>

#include "input/in.h"

constexpr guint16 XML_OPEN = 1;
constexpr guint16 XML_CLOSE = 2;
constexpr guint16 XML_COMMENT = 4;
constexpr guint16 XML_TEXT = 8;
constexpr guint16 XML_CDATA = 16;
constexpr guint16 XML_NO_TEXT = 32;
constexpr guint16 XML_EMPTY = 64;
constexpr guint16 XML_PARAMS = 256;
constexpr guint16 XML_TAG_END = 512;
constexpr guint16 XML_EMPTY_END = 1024;

typedef gint16 (*XMLCallback)();

struct XMLParser {
  XMLCallback onOpen;
  XMLCallback onEnd;
  XMLCallback onError;
  GString* token;
  InStream* in;
  gchar* rootTag;
  GList* tokenStack;  // names of the open elements, innermost first: PushToken and
                      // RemoveFromTokenList only, so that every slot is the parser's
  guint16 tokenFlags;
  GList* spareTokens;  // slots of closed elements, reused within one ReadXMLFile
};

// 1 when the text is taken as XML (leaves the stream after a declaration).
int IsXMLFile(InStream* stream);
// Reads the next tag into name; its kind goes to flags. Returns the stream status.
int ReadToken(InStream* stream, GString* name, guint16* flags);
// Reads one attribute of the open start tag.
int ReadXMLTokenParam(InStream* stream, GString* name, GString* value, guint16* flags);
// Reads (or, with no buffer, skips) the text of the element just opened.
int ReadXMLContent(InStream* stream, GString* buffer, guint16* flags);
// Skips the rest of a start tag: XML_EMPTY_END, XML_TAG_END or 0 at the end of text.
guint16 SkipParams(InStream* stream);
// Drives the callbacks over the whole text; 1 on success.
int ReadXMLFile(XMLParser* parser);
// Default start tag: skips attributes and own text; children are still read.
gint16 IgnoreOpenTag(XMLParser* parser);
// Borrowed name of the parent of the element just opened, or NULL.
const gchar* GetPrevToken(XMLParser* parser);
// Pushes a copy of the name (length bytes) as the innermost open element.
void PushToken(XMLParser* parser, const gchar* name, gsize length);
// Pops the innermost open element (for empty elements) and frees its slot.
void RemoveFromTokenList(XMLParser* parser);
// Frees a whole element stack (tokenStack or spareTokens).
void CleanTokenStack(GList* stack);
