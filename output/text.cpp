// Text helpers shared by readers, writers and windows. The save step with
// which every writer ends is in save.cpp; the writers live beside them.
#include <cstdio>
#include <cstring>

#include "core/biogeo.h"
#include "output/out.h"

// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
static inline bool IsBlank(gchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

gchar* CheckExtention(gchar* name, const gchar* extension) {
  g_return_val_if_fail(name != nullptr && extension != nullptr, name);
  // Only the file's own name counts: "./out" and "my.dir/out" have none.
  const gchar* file = strrchr(name, '/');
  const gchar* dot = strchr(file ? file + 1 : name, '.');
  if (dot)
    for (const gchar* p = dot + 1; *p; ++p)
      if (*p != '.' && !IsBlank(*p)) return name;
  gchar* full = g_strdup_printf("%s.%s", name, extension);
  g_free(name);
  return full;
}

GString* DateString(const gchar* text) {
  g_return_val_if_fail(text != nullptr, nullptr);
  const gchar* end = text;
  while (*end && !IsBlank(*end)) ++end;
  return g_string_new_len(text, end - text);
}

// Nexus punctuation, after the standard: any of these, a blank or a quote
// splits an unquoted token. Underscores stay bare: they are the format's own
// stand-in for blanks, and the labels made for unnamed terminals use them.
static bool NeedsNexusQuotes(const gchar* text) {
  if (!*text) return true;
  for (const gchar* p = text; *p; ++p)
    if (IsBlank(*p) || strchr("()[]{}/\\,;:=*'\"`+-<>", *p)) return true;
  return false;
}

void AppendQuoted(GString* out, const gchar* text, QuoteForm form) {
  g_return_if_fail(out != nullptr);
  if (!text) return;
  switch (form) {
    case QUOTE_NATIVE:
    case QUOTE_XML:
      // The readers decode these entities; files written before wrote '&'
      // as "and", which reads as it did.
      for (;;) {
        const gchar* special = strpbrk(text, "&<>\"");
        if (!special) {
          g_string_append(out, text);
          break;
        }
        g_string_append_len(out, text, special - text);
        g_string_append(out, *special == '&' ? "&amp;" : *special == '<' ? "&lt;" : *special == '>' ? "&gt;" : "&quot;");
        text = special + 1;
      }
      break;
    case QUOTE_XML_COMMENT:
      // "--" may not appear inside a comment.
      for (const gchar* p = text; *p; ++p) {
        g_string_append_c(out, *p);
        if (*p == '-' && p[1] == '-') g_string_append_c(out, ' ');
      }
      break;
    case QUOTE_NEXUS:
      if (!NeedsNexusQuotes(text)) {
        g_string_append(out, text);
        break;
      }
      g_string_append_c(out, '\'');
      for (const gchar* p = text; *p; ++p) {
        if (*p == '\'') g_string_append_c(out, '\'');
        g_string_append_c(out, *p);
      }
      g_string_append_c(out, '\'');
      break;
    case QUOTE_TNT:
      // TNT has no quoted names: a blank ends one, ";" ends the data block,
      // "[" opens a comment and a quote a title, so each becomes "_".
      for (const gchar* p = text; *p; ++p)
        g_string_append_c(out, IsBlank(*p) || strchr(";[]'\"", *p) ? '_' : *p);
      break;
    case QUOTE_NEXUS_COMMENT:
      // Comments nest, so a lone "[" would swallow the rest of the file.
      for (const gchar* p = text; *p; ++p) g_string_append_c(out, *p == '[' ? '(' : *p == ']' ? ')' : *p);
      break;
    case QUOTE_TNT_TITLE:
      for (const gchar* p = text; *p; ++p) g_string_append_c(out, *p == '\'' ? '_' : *p);
      break;
    case QUOTE_CDATA:
      // The section ends after "]]" and a new one starts before ">": a
      // reader joins them into the text as stored.
      for (const gchar* p = text; *p; ++p) {
        if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
          g_string_append(out, "]]]]><![CDATA[>");
          p += 2;
        } else {
          g_string_append_c(out, *p);
        }
      }
      break;
    case QUOTE_TAB_FIELD:
      for (const gchar* p = text; *p; ++p)
        g_string_append_c(out, *p == '\t' || *p == '\n' || *p == '\r' ? ' ' : *p);
      break;
  }
}

void AppendReal(GString* out, const gchar* format, double value) {
  g_return_if_fail(out != nullptr && format != nullptr);
  gchar number[G_ASCII_DTOSTR_BUF_SIZE + 32];
  g_snprintf(number, sizeof number, format, value);
  CheckRealStr(number);
  g_string_append(out, number);
}
