// Text helpers shared by readers, writers and windows, and the save step with
// which every writer ends. The writers themselves live beside this file.
#include <cstdio>
#include <cstring>

#include "core/biogeo.h"
#include "output/out.h"

// ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return.
static inline bool IsBlank(gchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void CheckRealStr(gchar* text) {
  g_return_if_fail(text != nullptr);
  for (gchar* p = text; *p && *p != '.'; ++p) {
    if (*p == ',') {
      *p = '.';
      return;
    }
  }
}

gchar* CheckExtention(gchar* name, const gchar* extension) {
  g_return_val_if_fail(name != nullptr && extension != nullptr, name);
  const gchar* dot = strchr(name, '.');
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

static void ReportSaveError(gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  OnError();
}

gboolean SaveText(const gchar* path, GString* text) {
  g_return_val_if_fail(path != nullptr && text != nullptr, FALSE);
  FILE* file = fopen(path, "w");
  if (!file) {
    ReportSaveError(g_strdup_printf("\nUnable to open %s\n", path));
    g_string_free(text, TRUE);
    return FALSE;
  }
  gsize written = text->len ? fwrite(text->str, 1, text->len, file) : 0;
  // A full disk often shows only when the buffered rest is flushed on close.
  gboolean whole = written == text->len;
  if (fclose(file) != 0) whole = FALSE;
  if (!whole) ReportSaveError(g_strdup_printf("\nUnable to save whole data\nFile%s\n", path));
  g_string_free(text, TRUE);
  return whole;
}

void WriteOutLog(const gchar* path, const gchar* text) {
  g_return_if_fail(path != nullptr);
  SaveText(path, g_string_new(text ? text : ""));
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
      for (const gchar* p = text; *p; ++p) g_string_append_c(out, IsBlank(*p) ? '_' : *p);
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
