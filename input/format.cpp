// Which reader a data file goes to, told by its content and not by its name,
// in this one place. The readers are parser.cpp (XML) and newick.cpp.
#include "input/format.h"

#include <cstring>

#include "core/biogeo.h"
#include "input/inxml.h"

// Past blanks and (nested) bracket comments; NULL when a comment is open at the end.
static const gchar* SkipBlanksAndComments(const gchar* p) {
  for (;;) {
    while (IsInBlank(*p)) p++;
    if (*p != '[') return p;
    int depth = 0;
    for (; *p; p++) {
      if (*p == '[') depth++;
      if (*p == ']' && --depth == 0) break;
    }
    if (!*p) return nullptr;
    p++;
  }
}

// "BEGIN TREES;" anywhere, in any case, with any blanks.
static bool FindTreesBlock(const gchar* text) {
  for (const gchar* p = text; *p; p++) {
    if (g_ascii_tolower(*p) != 'b' || g_ascii_strncasecmp(p, "begin", 5) != 0) continue;
    if (p > text && !IsInBlank(p[-1]) && p[-1] != ';' && p[-1] != ']') continue;
    const gchar* q = p + 5;
    if (!IsInBlank(*q)) continue;
    while (IsInBlank(*q)) q++;
    if (g_ascii_strncasecmp(q, "trees", 5) != 0) continue;
    q += 5;
    while (IsInBlank(*q)) q++;
    if (*q == ';') return true;
  }
  return false;
}

DataFormat DetectDataFormat(InStream* in) {
  g_return_val_if_fail(in != nullptr, DATA_UNKNOWN);
  if (IsXMLFile(in)) return DATA_XML;
  if (!in->data) return DATA_UNKNOWN;
  if (!ConvertInStreamToUTF8(in)) return DATA_UNREAD;
  const gchar* p = SkipBlanksAndComments(in->data + in->pos);
  if (!p) return FindTreesBlock(in->data + in->pos) ? DATA_NEXUS : DATA_UNKNOWN;
  if (g_ascii_strncasecmp(p, "#nexus", 6) == 0) return DATA_NEXUS;
  if (*p == '(') return DATA_NEWICK;
  // A label right before the first '(', as in "80((A,B),C);".
  const gchar* q = p;
  while (*q && !IsInBlank(*q) && !strchr("()[]':;,", *q)) q++;
  if (q > p) {
    q = SkipBlanksAndComments(q);
    if (q && *q == '(') return DATA_NEWICK;
  }
  return FindTreesBlock(in->data + in->pos) ? DATA_NEXUS : DATA_UNKNOWN;
}

void ShowUnknownDataFormat(const gchar* path) {
  g_free(errorMessage);
  errorMessage = g_strdup_printf(
      "\nFile %s format is unknown\nNEF reads data files in its own XML format, phyloXML, KML, Newick and "
      "Nexus\n",
      path);
  OnError();
}
