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
  GList* tokenStack;  // owned names, innermost first
  guint16 tokenFlags;
};

int IsXMLFile(InStream* stream);
int ReadToken(InStream* stream, GString* name, guint16* flags);
int ReadXMLTokenParam(InStream* stream, GString* name, GString* value, guint16* flags);
int ReadXMLContent(InStream* stream, GString* buffer, guint16* flags);
guint16 SkipParams(InStream* stream);
int ReadXMLFile(XMLParser* parser);
gint16 IgnoreOpenTag(XMLParser* parser);
// Borrowed name of the parent of the element just opened, or NULL.
const gchar* GetPrevToken(XMLParser* parser);
void RemoveFromTokenList(XMLParser* parser);
void CleanTokenStack(GList* stack);
