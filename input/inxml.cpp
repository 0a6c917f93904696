// The non-validating XML tokenizer and its event driver, on the stream of in.cpp.
// The readers that install callbacks live in parser.cpp, feed.cpp, results.cpp
// and mapdraw.cpp, with what they share in xmlread.cpp.
#include "input/inxml.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/biogeo.h"

// Byte classes for tag and attribute names. A stream always has a zero byte
// after its text, and zero stops both classes.
enum : guint8 {
  XML_STOP_TAG = 1,   // ends a tag name: blank, '>', '/'
  XML_STOP_ATTR = 2,  // ends an attribute name: blank, '='
};

struct XMLCharTable {
  guint8 cls[256];
  gchar lower[256];  // capitals folded, every other byte as it is
  constexpr XMLCharTable() : cls(), lower() {
    const char blanks[] = " \t\n\v\f\r";
    for (const char* c = blanks; *c; ++c) cls[static_cast<guchar>(*c)] = XML_STOP_TAG | XML_STOP_ATTR;
    cls[0] = XML_STOP_TAG | XML_STOP_ATTR;
    cls[static_cast<guchar>('>')] = XML_STOP_TAG;
    cls[static_cast<guchar>('/')] = XML_STOP_TAG;
    cls[static_cast<guchar>('=')] = XML_STOP_ATTR;
    for (int c = 0; c < 256; ++c)
      lower[c] = static_cast<gchar>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
};
static constexpr XMLCharTable xmlChars;

static inline guint8 XMLCharClass(gchar c) { return xmlChars.cls[static_cast<guchar>(c)]; }

// Every line feed the cursor passes is counted, those of element text,
// attribute values and comments too, so that messages give the line an
// editor shows.
static inline void CountLinesTo(InStream* stream, const gchar* at) {
  const gchar* p = stream->data + stream->pos;
  // Most texts are a name or a number: a plain loop, memchr for the rest.
  if (at - p < 32) {
    for (; p < at; ++p)
      if (*p == '\n') ++stream->line;
    return;
  }
  while (p < at) {
    const void* feed = memchr(p, '\n', static_cast<size_t>(at - p));
    if (!feed) break;
    ++stream->line;
    p = static_cast<const gchar*>(feed) + 1;
  }
}

// SkipSpacesFrom at a byte further on, counting the line feeds passed.
static inline void MoveTo(InStream* stream, const gchar* at) {
  CountLinesTo(stream, at);
  SkipSpacesFrom(stream, at);
}

static inline void EndXMLStream(InStream* stream, const gchar* at) {
  CountLinesTo(stream, at);
  stream->pos = at - stream->data;
  stream->status = 0;
  stream->ch = 0;
}

// Puts the cursor on a byte without skipping blanks; a zero byte ends the stream.
static inline void StandOn(InStream* stream, const gchar* at) {
  if (*at == 0) {
    EndXMLStream(stream, at);
    return;
  }
  CountLinesTo(stream, at);
  stream->pos = at - stream->data;
  stream->ch = *at;
}

#if defined(__SSE2__)
// Sixteen bytes at a time where the processor has SSE2, for the tag names
// that make up most of a data file.
static inline __m128i Load16(const gchar* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
static inline __m128i Bytes16(char c) { return _mm_set1_epi8(c); }

// One bit per byte: the blanks, space and tab to carriage return.
static inline int Blanks16(__m128i v) {
  __m128i control = _mm_sub_epi8(v, Bytes16('\t'));
  __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(control, Bytes16('\r' - '\t')), control);
  return _mm_movemask_epi8(_mm_or_si128(inRange, _mm_cmpeq_epi8(v, Bytes16(' '))));
}

// One bit per byte that ends a tag name: a blank, the zero byte, '>' or '/'.
static inline int TagEnds16(__m128i v) {
  __m128i close = _mm_or_si128(_mm_cmpeq_epi8(v, Bytes16('>')), _mm_cmpeq_epi8(v, Bytes16('/')));
  return _mm_movemask_epi8(_mm_or_si128(close, _mm_cmpeq_epi8(v, _mm_setzero_si128()))) | Blanks16(v);
}

// Capitals folded; bytes from 0x80 on are negative and stay.
static inline __m128i Fold16(__m128i v) {
  __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(v, Bytes16('A' - 1)), _mm_cmplt_epi8(v, Bytes16('Z' + 1)));
  return _mm_or_si128(v, _mm_and_si128(capital, Bytes16(0x20)));
}

// The first n bytes set, the others clear (n from 0 to 16).
static const guint8 prefixBytes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
static inline __m128i Prefix16(int n) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefixBytes + 16 - n));
}
#endif

static void AppendDecoded(GString* buffer, const gchar* start, const gchar* end);

// Empties a work string without a call; it is done before every token.
static inline void Empty(GString* buffer) {
  if (!buffer) return;
  buffer->len = 0;
  buffer->str[0] = 0;
}

// Copies a name up to a byte of the stop class into the emptied buffer (none:
// only skips it), folding capitals on the way; returns the stop byte's address.
template <guint8 stop>
static inline const gchar* CopyName(GString* buffer, const gchar* p) {
  const gchar* start = p;
  while (!(XMLCharClass(*p) & stop)) ++p;
  if (buffer) {
    g_string_set_size(buffer, p - start);
    for (gsize i = 0; i < buffer->len; ++i) buffer->str[i] = xmlChars.lower[static_cast<guchar>(start[i])];
  }
  return p;
}

// Roots of the dialects the readers know; a file opening with one of them is
// XML even without a declaration.
static const gchar* const knownRoots[] = {"nef", "phyloxml", "kml", "document", "nefresults",
                                          "gbifresponse"};

int IsXMLFile(InStream* stream) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (!stream->status) return 0;
  if (static_cast<guchar>(stream->data[0]) == 0xEF) {
    stream->pos = MIN(static_cast<gsize>(3), stream->size);
    stream->ch = stream->data[stream->pos];
    SkipSpaces(stream);
  }
  if (stream->ch != '<') return 0;
  // Rewinding goes back to here, after any byte-order mark, so that the
  // driver starts on the root's '<'.
  const gsize startPos = stream->pos;
  const gint32 startLine = stream->line;
  auto rewind = [&]() {
    stream->pos = startPos;
    stream->line = startLine;
    stream->status = 1;
    stream->ch = stream->data[startPos];
  };
  const gchar* p = stream->data + stream->pos;
  if (p[1] == '?') {
    const gchar* end = strchrnul(p, '>');
    if (*end == 0) {
      rewind();
      return 0;
    }
    MoveTo(stream, end + 1);
    return 1;
  }
  GString* name = g_string_sized_new(32);
  guint16 flags = 0;
  do ReadToken(stream, name, &flags);
  while (flags == XML_COMMENT && stream->ch == '<');
  int isXML = 0;
  if (flags & XML_OPEN)
    for (const gchar* root : knownRoots)
      if (strcmp(name->str, root) == 0) isXML = 1;
  g_string_free(name, TRUE);
  rewind();
  return isXML;
}

guint16 SkipParams(InStream* stream) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (!stream->status) return 0;
  const gchar* p = stream->data + stream->pos;
  const gchar* end = strchrnul(p, '>');
  if (*end == 0) {
    EndXMLStream(stream, end);
    return 0;
  }
  guint16 kind = (end > stream->data && end[-1] == '/') ? XML_EMPTY_END : XML_TAG_END;
  MoveTo(stream, end + 1);
  return kind;
}

// A tag name shorter than 16 bytes as the driver's fast path read it: folded,
// with zeros from its end on (length -1 when it was read otherwise).
struct ShortName {
#if defined(__SSE2__)
  __m128i folded = _mm_setzero_si128();
#endif
  int length = -1;
};

// ReadToken without its checks, inline for the driver, which reads every tag.
G_ALWAYS_INLINE static inline guint16 ReadTag(InStream* stream, GString* name, ShortName* vector) {
  Empty(name);
  if (!stream->status || stream->ch != '<') return 0;
  const gchar* p = stream->data + stream->pos + 1;
  if (*p == '!') {
    ++p;
    const gchar* end = strstr(p, *p == '[' ? "]]>" : "-->");
    if (!end) {
      EndXMLStream(stream, p + strlen(p));
      return 0;
    }
    MoveTo(stream, end + 3);
    return XML_COMMENT;
  }
  const gboolean closing = *p == '/';
  if (closing) ++p;
  const gchar* q = nullptr;
#if defined(__SSE2__)
  if (vector && p + 16 <= stream->data + stream->size && name && name->allocated_len >= 16) {
    __m128i v = Load16(p);
    int ends = TagEnds16(v);
    if (ends) {
      int n = __builtin_ctz(static_cast<unsigned>(ends));
      __m128i folded = _mm_and_si128(Fold16(v), Prefix16(n));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(name->str), folded);
      name->len = n;
      vector->folded = folded;
      vector->length = n;
      q = p + n;
    }
  }
#endif
  if (!q) q = CopyName<XML_STOP_TAG>(name, p);
  if (*q == '>') {
    SkipSpacesFrom(stream, q + 1);  // a name holds no line feed
    return closing ? XML_CLOSE : XML_OPEN;
  }
  if (*q == 0) {
    EndXMLStream(stream, q);
    return 0;
  }
  if (*q == '/') {
    stream->pos = q - stream->data;
    return SkipParams(stream) ? XML_EMPTY : 0;
  }
  if (closing) {
    stream->pos = q - stream->data;
    return SkipParams(stream) ? XML_CLOSE : 0;
  }
  SkipSpacesFrom(stream, q);
  return stream->status ? XML_OPEN | XML_PARAMS : 0;
}

int ReadToken(InStream* stream, GString* name, guint16* flags) {
  g_return_val_if_fail(stream != nullptr, 0);
  guint16 kind = ReadTag(stream, name, nullptr);
  if (flags) *flags = kind;
  return stream->status;
}

int ReadXMLTokenParam(InStream* stream, GString* name, GString* value, guint16* flags) {
  g_return_val_if_fail(stream != nullptr, 0);
  Empty(name);
  Empty(value);
  guint16 kind = 0;
  if (stream->status) {
    const gchar* p = stream->data + stream->pos;
    if (*p == '/') {
      if (p[1] == '>') {
        SkipSpacesFrom(stream, p + 2);
        kind = XML_EMPTY_END;
      } else {
        StandOn(stream, p + 1);
      }
    } else if (*p == '>') {
      // A blank before the '>' leaves the cursor here after the last value.
      SkipSpacesFrom(stream, p + 1);
      kind = XML_TAG_END;
    } else {
      const gchar* q = CopyName<XML_STOP_ATTR>(name, p);
      if (*q == 0) {
        EndXMLStream(stream, q);
      } else if (q[1] != '"') {
        StandOn(stream, q + 1);
      } else {
        const gchar* start = q + 2;
        const gchar* end = strchrnul(start, '"');
        if (value) AppendDecoded(value, start, end);
        if (*end == 0) {
          EndXMLStream(stream, end);
        } else if (IsInBlank(end[1])) {
          MoveTo(stream, end + 1);
          if (stream->status) kind = XML_PARAMS;
        } else if (end[1] == '>') {
          MoveTo(stream, end + 2);
          kind = XML_TAG_END;
        } else {
          StandOn(stream, end + 1);
        }
      }
    }
  }
  if (flags) *flags = kind;
  return stream->status;
}

// The character an entity at p (on its '&') stands for, appended to buffer:
// the five predefined ones and character references, decimal or hex, of
// characters XML allows. Returns the byte after the ';', or NULL when p starts
// no such entity (the caller then keeps the old reading of '&' as "and", which
// files written before entities were decoded rely on).
static const gchar* AppendEntity(GString* buffer, const gchar* p) {
  static const struct {
    const char* name;
    gsize length;
    char ch;
  } named[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
  if (p[1] != '#') {
    for (const auto& entity : named)
      if (strncmp(p, entity.name, entity.length) == 0) {
        g_string_append_c(buffer, entity.ch);
        return p + entity.length;
      }
    return nullptr;
  }
  const gboolean hex = p[2] == 'x';
  const gchar* q = p + (hex ? 3 : 2);
  guint32 code = 0;
  int digits = 0;
  for (; digits < 8 && (hex ? g_ascii_isxdigit(*q) : g_ascii_isdigit(*q)); ++q, ++digits)
    code = code * (hex ? 16 : 10) + static_cast<guint32>(hex ? g_ascii_xdigit_value(*q) : *q - '0');
  if (digits == 0 || *q != ';') return nullptr;
  const gboolean allowed = code == '\t' || code == '\n' || code == '\r' || (code >= 0x20 && code < 0xD800) ||
                           (code >= 0xE000 && code <= 0x10FFFF && code != 0xFFFE && code != 0xFFFF);
  if (!allowed) return nullptr;
  g_string_append_unichar(buffer, code);
  return q + 1;
}

// Appends the bytes from start to end with their entities decoded.
static void AppendDecoded(GString* buffer, const gchar* start, const gchar* end) {
  while (start < end) {
    const gchar* amp = static_cast<const gchar*>(memchr(start, '&', static_cast<size_t>(end - start)));
    if (!amp) {
      g_string_append_len(buffer, start, end - start);
      return;
    }
    g_string_append_len(buffer, start, amp - start);
    // An entity holds no quote, so it never runs past the value's end.
    if (const gchar* after = AppendEntity(buffer, amp)) {
      start = after;
    } else {
      g_string_append_len(buffer, "and", 3);
      start = amp + 1;
    }
  }
}

// The first byte from p that is '<', '\r', '&' or the zero byte.
static inline const gchar* TextEnd(const gchar* p) {
  while (*p && *p != '<' && *p != '\r' && *p != '&') ++p;
  return p;
}

int ReadXMLContent(InStream* stream, GString* buffer, guint16* flags) {
  g_return_val_if_fail(stream != nullptr, 0);
  Empty(buffer);
  guint16 kind = 0;
  if (stream->status) {
    const gchar* p = stream->data + stream->pos;
    if (*p == '<') {
      kind = XML_NO_TEXT;
    } else {
      const gboolean bang = *p == '!';
      if (bang) ++p;
      if (bang && *p == '[') {
        const gchar* end = strstr(p, "]]<");
        if (end)
          StandOn(stream, end + 2);
        else
          EndXMLStream(stream, p + strlen(p));
        kind = XML_CDATA;
      } else {
        if (buffer) {
          for (;;) {
            const gchar* run = p;
            p = TextEnd(p);
            g_string_append_len(buffer, run, p - run);
            if (*p == '&') {
              if (const gchar* after = AppendEntity(buffer, p)) {
                p = after;
                continue;
              }
              g_string_append_len(buffer, "and", 3);
            } else if (*p != '\r') {
              break;
            }
            ++p;
          }
        } else {
          p = strchrnul(p, '<');
        }
        StandOn(stream, p);
        kind = XML_TEXT;
      }
    }
  }
  if (flags) *flags = kind;
  return stream->status;
}

void CleanTokenStack(GList* stack) { g_list_free_full(stack, g_free); }

const gchar* GetPrevToken(XMLParser* parser) {
  g_return_val_if_fail(parser != nullptr, nullptr);
  if (!parser->tokenStack || !parser->tokenStack->next) return nullptr;
  return static_cast<const gchar*>(parser->tokenStack->next->data);
}

gint16 IgnoreOpenTag(XMLParser* parser) {
  g_return_val_if_fail(parser != nullptr && parser->in != nullptr, 0);
  InStream* in = parser->in;
  if (parser->tokenFlags & XML_PARAMS) {
    guint16 end = SkipParams(in);
    if (end == XML_EMPTY_END) {
      RemoveFromTokenList(parser);
      return 1;
    }
    if (!end) return 0;
  }
  ReadXMLContent(in, nullptr, &parser->tokenFlags);
  return in->status ? 1 : 0;
}

// Every name slot on a token stack has room for at least this many bytes, so
// the driver can compare sixteen at once.
constexpr gsize kTokenRoom = 48;

// A slot for a name of length bytes: a spare one when it fits, else a new one
// of at least kTokenRoom bytes, so that any slot fits any shorter name.
static inline GList* TakeSlot(XMLParser* parser, gsize length) {
  GList* link = parser->spareTokens;
  if (link && length < kTokenRoom) {
    parser->spareTokens = link->next;
    return link;
  }
  link = g_list_alloc();
  link->data = g_malloc(MAX(length + 1, kTokenRoom));
  return link;
}

static inline void LinkOnTop(XMLParser* parser, GList* link) {
  link->prev = nullptr;
  link->next = parser->tokenStack;
  if (link->next) link->next->prev = link;
  parser->tokenStack = link;
}

static inline GList* UnlinkTop(XMLParser* parser) {
  GList* top = parser->tokenStack;
  parser->tokenStack = top->next;
  if (top->next) top->next->prev = nullptr;
  top->next = top->prev = nullptr;
  return top;
}

void PushToken(XMLParser* parser, const gchar* name, gsize length) {
  g_return_if_fail(parser != nullptr && name != nullptr);
  GList* link = TakeSlot(parser, length);
  memcpy(link->data, name, length);
  static_cast<gchar*>(link->data)[length] = 0;
  LinkOnTop(parser, link);
}

void RemoveFromTokenList(XMLParser* parser) {
  g_return_if_fail(parser != nullptr);
  if (!parser->tokenStack) return;
  GList* top = UnlinkTop(parser);
  g_free(top->data);
  g_list_free_1(top);
}

// The driver's push: a name its fast path read comes as one store.
G_ALWAYS_INLINE static inline void PushName(XMLParser* parser, const GString* token, const ShortName& name) {
#if defined(__SSE2__)
  if (name.length >= 0) {
    GList* link = TakeSlot(parser, token->len);
    _mm_storeu_si128(static_cast<__m128i*>(link->data), name.folded);
    LinkOnTop(parser, link);
    return;
  }
#endif
  (void)name;
  PushToken(parser, token->str, token->len);
}

// The driver's pop after an end tag: the slot is kept for the next element,
// so a long file costs no allocation per element.
static inline void PopName(XMLParser* parser) {
  GList* top = UnlinkTop(parser);
  top->next = parser->spareTokens;
  parser->spareTokens = top;
}

// Whether the end tag just read closes the open element named open.
G_ALWAYS_INLINE static inline bool Closes(const GString* token, const ShortName& name, const gchar* open) {
#if defined(__SSE2__)
  // Every slot has kTokenRoom bytes, so sixteen can be loaded.
  if (name.length >= 0) {
    // Both are zero from the name's end on: compare up to that zero.
    unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(name.folded, Load16(open))));
    unsigned wanted = (2u << name.length) - 1;
    return (same & wanted) == wanted;
  }
#endif
  (void)name;
  return strcmp(token->str, open) == 0;
}

static gchar* UnexpectedFormat(InStream* in) {
  return g_strdup_printf("\nUnexpected file format\nFile %s, line %ld\n", in->name,
                         static_cast<long>(in->line));
}

// Stores the message; the error callback shows it, or OnError does.
static int FailRead(XMLParser* parser, gchar* message) {
  g_free(errorMessage);
  errorMessage = message;
  if (parser->onError) return parser->onError();
  OnError();
  return 0;
}

// A callback said stop. When it stopped only because the text ran out and
// left no message of its own, the file is cut short: say so.
static int CallbackFailed(XMLParser* parser) {
  if (!errorMessage && !parser->in->status) return FailRead(parser, UnexpectedFormat(parser->in));
  return parser->onError ? parser->onError() : 0;
}

int ReadXMLFile(XMLParser* parser) {
  g_return_val_if_fail(parser != nullptr && parser->in != nullptr && parser->token != nullptr, 0);
  InStream* in = parser->in;
  GString* token = parser->token;
  int result = 0;
  for (;;) {
    // Text after a child element (mixed content) is no use to any reader.
    if (in->status && in->ch != '<') StandOn(in, strchrnul(in->data + in->pos, '<'));
    ShortName name;
    const guint16 kind = ReadTag(in, token, &name);
    parser->tokenFlags = kind;
    if (kind == 0) {
      result = FailRead(parser, UnexpectedFormat(in));
      break;
    }
    if (kind == XML_CLOSE) {
      if (!parser->tokenStack) {
        result = FailRead(parser, g_strdup_printf("\nUnexpected '</%s>' token\nFile %s, line %ld\n",
                                                  token->str, in->name, static_cast<long>(in->line)));
        break;
      }
      const gchar* open = static_cast<const gchar*>(parser->tokenStack->data);
      if (!Closes(token, name, open)) {
        result = FailRead(parser,
                          g_strdup_printf("\nReading '</%s>', expecting token: </%s>\nFile %s, line %ld\n",
                                          token->str, open, in->name, static_cast<long>(in->line)));
        break;
      }
      const gchar* root = parser->rootTag;
      if (root && root[0] == token->str[0] && strcmp(token->str, root) == 0) {
        result = 1;
        break;
      }
      if (parser->onEnd && !parser->onEnd()) {
        result = CallbackFailed(parser);
        break;
      }
      // The end callback may have changed the stack.
      if (parser->tokenStack) PopName(parser);
    } else if (kind & XML_OPEN) {
      PushName(parser, token, name);
      gint16 goOn = parser->onOpen ? parser->onOpen() : IgnoreOpenTag(parser);
      if (!goOn) {
        result = CallbackFailed(parser);
        break;
      }
    }
  }
  g_free(parser->rootTag);
  parser->rootTag = nullptr;
  CleanTokenStack(parser->tokenStack);
  parser->tokenStack = nullptr;
  CleanTokenStack(parser->spareTokens);
  parser->spareTokens = nullptr;
  return result;
}
