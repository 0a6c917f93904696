// The input stream and its token readers, and the command-line reader that
// parses typed numbers. The XML tokenizer on top of it lives in inxml.cpp.
#include "input/in.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#ifdef G_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/biogeo.h"
#include "core/memory.h"

// The bytes that end a ReadString word: blanks, the separators and the zero
// byte that follows every text, so the scan needs no bound check.
struct WordStops {
  bool stop[256];
  constexpr WordStops() : stop() {
    for (const char* c = " \t\n\v\f\r,;=:()"; *c; ++c) stop[static_cast<guchar>(*c)] = true;
    stop[0] = true;
  }
};
static constexpr WordStops wordStops;

static inline void EndInStream(InStream* stream) {
  stream->status = 0;
  stream->ch = 0;
}

static void AppendFolded(GString* buffer, const gchar* text, gsize length) {
  gsize start = buffer->len;
  g_string_set_size(buffer, start + length);
  gchar* out = buffer->str + start;
  for (gsize i = 0; i < length; ++i) {
    gchar c = text[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<gchar>(c + ('a' - 'A')) : c;
  }
}

guint16 readingMode;

static InStream* cmdLine;
static GString* tempParserString;

InStream* CreateInStream() { return g_slice_new0(InStream); }

void DestroyInStream(InStream* stream) {
  if (!stream) return;
  g_free(stream->data);
  g_free(stream->name);
  g_slice_free(InStream, stream);
}

void ResetInStream(InStream* stream) {
  if (!stream) return;
  g_free(stream->data);
  g_free(stream->name);
  memset(stream, 0, sizeof(InStream));
}

// Why a file could not be loaded: not opened, no memory for its text, or a
// failed read. The first gives the plain message every reader shows.
enum LoadFailure { LOAD_OK, LOAD_UNOPENED, LOAD_NO_MEMORY, LOAD_UNREAD };

// A large text is copied into fresh pages: where the system offers huge pages
// on request, a tenth of the time of reading a big file goes with them.
static void AskForHugePages(gchar* buffer, gsize size) {
#if defined(MADV_HUGEPAGE)
  constexpr gsize kHuge = 2 << 20;
  if (!buffer || size < 2 * kHuge) return;
  const guintptr page = static_cast<guintptr>(sysconf(_SC_PAGESIZE));
  const guintptr start = (reinterpret_cast<guintptr>(buffer) + page - 1) & ~(page - 1);
  const guintptr end = (reinterpret_cast<guintptr>(buffer) + size) & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)buffer;
  (void)size;
#endif
}

// Reads the whole file into a new buffer with two zero bytes after the text
// (the scanners stop on them). The text is a copy, so whatever happens to the
// file while it is parsed cannot reach the reader; a file that shrinks or grows
// while it is read gives what was there. The buffer comes from g_try_malloc:
// a file too big for the memory left is a failure to report, not an abort.
static LoadFailure LoadText(const gchar* path, gchar** text, gsize* length, guint64* wanted,
                            int* errorCode) {
  FILE* file = g_fopen(path, "rb");
  if (!file) {
    *errorCode = errno;
    return LOAD_UNOPENED;
  }
  GStatBuf info;
  gsize room = 64 * 1024;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    *wanted = static_cast<guint64>(info.st_size);
    if (*wanted > G_MAXSIZE - 3) {
      fclose(file);
      return LOAD_NO_MEMORY;
    }
    // One byte more than the size, so that the end is seen without a regrowth.
    room = static_cast<gsize>(*wanted) + 3;
  }
  // Memory the system would have to find by killing something is no memory.
  if (!MemoryLeftFor(room)) {
    fclose(file);
    if (*wanted == 0) *wanted = room;
    return LOAD_NO_MEMORY;
  }
  gchar* buffer = static_cast<gchar*>(g_try_malloc(room));
  AskForHugePages(buffer, room);
  gsize used = 0;
  while (buffer) {
    used += fread(buffer + used, 1, room - 2 - used, file);
    if (used < room - 2) break;
    // The file grew, or its size was not known (a pipe, a device): more
    // room, while there is memory for it. /dev/zero ends here.
    gchar* grown = room <= G_MAXSIZE / 2 && MemoryLeftFor(2 * room) ? static_cast<gchar*>(g_try_realloc(buffer, room * 2))
                                                                : nullptr;
    if (!grown) {
      g_free(buffer);
      *wanted = room <= G_MAXSIZE / 2 ? room * 2 : G_MAXSIZE;
    }
    buffer = grown;
    room *= 2;
  }
  if (!buffer) {
    fclose(file);
    return LOAD_NO_MEMORY;
  }
  const gboolean failed = ferror(file);
  *errorCode = errno;
  fclose(file);
  if (failed) {
    g_free(buffer);
    return LOAD_UNREAD;
  }
  buffer[used] = 0;
  buffer[used + 1] = 0;
  *text = buffer;
  *length = used;
  return LOAD_OK;
}

int SetInStreamToFile(InStream* stream, const gchar* path) {
  g_return_val_if_fail(stream != nullptr && path != nullptr, 0);
  ResetInStream(stream);
  stream->name = g_strdup(path);
  StartMemoryWatch();
  gchar* contents = nullptr;
  gsize length = 0;
  guint64 wanted = 0;
  int code = 0;
  const LoadFailure failure = LoadText(path, &contents, &length, &wanted, &code);
  if (failure != LOAD_OK) {
    g_free(errorMessage);
    if (failure == LOAD_NO_MEMORY)
      errorMessage = g_strdup_printf(
          "\nUnable to open file %s\nNot enough memory to read its %" G_GUINT64_FORMAT " bytes\n", path,
          wanted);
    else if (failure == LOAD_UNREAD)
      errorMessage = g_strdup_printf("\nUnable to open file %s\n%s\n", path, g_strerror(code));
    else
      errorMessage = g_strdup_printf("\nUnable to open file %s\n", path);
    OnError();
    return 0;
  }
  stream->data = contents;
  stream->size = length;
  stream->line = 1;
  stream->status = 1;
  stream->ch = contents[0];
  SkipSpaces(stream);
  return 1;
}

int SetInStreamToString(InStream* stream, const gchar* text) {
  g_return_val_if_fail(stream != nullptr && text != nullptr, 0);
  ResetInStream(stream);
  stream->name = g_strdup("string");
  gsize length = strlen(text);
  // The terminating zero is readable, and one more stays as the sentinel.
  stream->data = static_cast<gchar*>(g_malloc(length + 2));
  memcpy(stream->data, text, length);
  stream->data[length] = 0;
  stream->data[length + 1] = 0;
  stream->size = length + 1;
  stream->line = 1;
  stream->status = 1;
  stream->ch = stream->data[0];
  return stream->status;
}

// Windows-1252 bytes 0x80 to 0x9F; the five it leaves undefined stay the C1
// controls of Latin-1, so that no byte is lost.
static const gunichar kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

static inline gunichar Windows1252(guchar c) {
  return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
}

int ConvertInStreamToUTF8(InStream* stream) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (!stream->data) return 1;
  // Readers stop at the first zero byte: what follows it is never text.
  gsize length = strnlen(stream->data, stream->size);
  if (length >= 3 && memcmp(stream->data, "\xEF\xBB\xBF", 3) == 0) {
    length -= 3;
    memmove(stream->data, stream->data + 3, length);
    memset(stream->data + length, 0, 2);
  }
  if (!g_utf8_validate(stream->data, static_cast<gssize>(length), nullptr)) {
    const guchar* text = reinterpret_cast<const guchar*>(stream->data);
    gsize wanted = 0;
    for (gsize i = 0; i < length; ++i) wanted += g_unichar_to_utf8(Windows1252(text[i]), nullptr);
    gchar* converted = static_cast<gchar*>(g_try_malloc(wanted + 2));
    if (!converted) {
      g_free(errorMessage);
      errorMessage = g_strdup_printf("\nUnable to open file %s\nNot enough memory to read its %" G_GSIZE_FORMAT
                                     " bytes\n",
                                     stream->name, wanted);
      OnError();
      return 0;
    }
    gchar* out = converted;
    for (gsize i = 0; i < length; ++i) out += g_unichar_to_utf8(Windows1252(text[i]), out);
    out[0] = out[1] = 0;
    g_free(stream->data);
    stream->data = converted;
    length = wanted;
  }
  stream->size = length;
  stream->pos = 0;
  stream->line = 1;
  stream->status = 1;
  stream->ch = stream->data[0];
  SkipSpaces(stream);
  return 1;
}

static inline bool IsDigit(gchar c) { return static_cast<guchar>(c - '0') < 10; }

void SkipSpaces(InStream* stream) {
  if (!stream) return;
  SkipSpacesFrom(stream, stream->data + stream->pos);
}

int ReadChar(InStream* stream, gchar* character) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (character) *character = stream->ch;
  if (!stream->status) return 0;
  // A zero byte, the one after the text included, is the end: never step past it.
  if (stream->data[stream->pos] == 0) {
    EndInStream(stream);
    return 0;
  }
  SkipSpacesFrom(stream, stream->data + stream->pos + 1);
  return stream->status;
}

int ReadString(InStream* stream, GString* buffer) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (buffer) g_string_truncate(buffer, 0);
  if (!stream->status) return 0;
  const gchar* p = stream->data + stream->pos;
  const gchar* q = p;
  while (!wordStops.stop[static_cast<guchar>(*q)]) ++q;
  if (buffer) {
    if (readingMode & 1)
      AppendFolded(buffer, p, q - p);
    else
      g_string_append_len(buffer, p, q - p);
  }
  stream->pos = q - stream->data;
  SkipSpaces(stream);
  return stream->status;
}

int PeekString(InStream* stream, GString* buffer) {
  g_return_val_if_fail(stream != nullptr, 0);
  gsize pos = stream->pos;
  gint32 line = stream->line;
  gint16 status = stream->status;
  gchar ch = stream->ch;
  int result = ReadString(stream, buffer);
  stream->pos = pos;
  stream->line = line;
  stream->status = status;
  stream->ch = ch;
  return result;
}

int ReadStringUntil(InStream* stream, GString* buffer, gchar separator) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (buffer) g_string_truncate(buffer, 0);
  if (!stream->status) return 2;
  const gboolean fold = (readingMode & 1) != 0;
  gboolean quoted = FALSE;
  for (const gchar* p = stream->data + stream->pos;; ++p) {
    gchar c = *p;
    if (c == 0) {
      stream->pos = p - stream->data;
      EndInStream(stream);
      return 0;
    }
    if (c == '\n') {
      stream->pos = p + 1 - stream->data;
      stream->ch = stream->data[stream->pos];
      ++stream->line;
      return 8;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (c == separator && !quoted) {
      stream->pos = p + 1 - stream->data;
      stream->ch = stream->data[stream->pos];
      return 4;
    } else if (c == '\r') {
      continue;
    } else if (fold && g_ascii_isupper(c)) {
      c = g_ascii_tolower(c);
    } else if (IsInBlank(c)) {
      c = ' ';
    } else if (c == '<' || c == '>') {
      c = '_';
    }
    if (!buffer) continue;
    if (c == '&')
      g_string_append_len(buffer, "and", 3);
    else
      g_string_append_c(buffer, c);
  }
}

int ReadBoundComment(InStream* stream, GString* buffer, gchar opening, gchar closing) {
  g_return_val_if_fail(stream != nullptr && opening != 0, 0);
  if (buffer) g_string_truncate(buffer, 0);
  if (!stream->status || stream->ch != opening) return 2;
  ++stream->pos;
  SkipSpaces(stream);
  if (!stream->status) return 0;
  const gchar* p = stream->data + stream->pos;
  const gchar* q = strchrnul(p, closing);
  if (buffer) g_string_append_len(buffer, p, q - p);
  stream->pos = q - stream->data;
  if (*q == 0) {
    EndInStream(stream);
    return 0;
  }
  ++stream->pos;
  SkipSpaces(stream);
  return 1;
}

// Reads an optional '-' and ASCII digits at the cursor. The magnitude is kept
// just above the 32-bit range once it gets there, so callers can saturate
// while every digit is still consumed. Returns whether a digit was found.
static gboolean ScanInteger(InStream* stream, gboolean* negative, gint64* magnitude) {
  *negative = FALSE;
  *magnitude = 0;
  if (stream->ch == '-') {
    *negative = TRUE;
    ++stream->pos;
    stream->ch = stream->data[stream->pos];
  }
  const gchar* p = stream->data + stream->pos;
  if (!IsDigit(*p)) return FALSE;
  const gint64 cap = static_cast<gint64>(G_MAXINT32) + 1;
  gint64 value = 0;
  for (; IsDigit(*p); ++p)
    if (value <= cap) value = value * 10 + (*p - '0');
  *magnitude = value > cap ? cap : value;
  SkipSpacesFrom(stream, p);
  return TRUE;
}

int ReadInt(InStream* stream, int* value) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (!stream->status) return 0;
  gboolean negative;
  gint64 magnitude;
  if (!ScanInteger(stream, &negative, &magnitude)) return 2;
  gint64 result = negative ? -magnitude : magnitude;
  if (result > G_MAXINT32) result = G_MAXINT32;
  if (value) *value = static_cast<int>(result);
  return 1;
}

double ComposeReal(gboolean negative, const gchar* integer, gsize integerDigits, const gchar* fraction,
                   gsize fractionDigits, long exponent) {
  // Leading zeros carry nothing; dropping them keeps most numbers in the
  // stack buffer.
  while (integerDigits > 0 && *integer == '0') {
    ++integer;
    --integerDigits;
  }
  // Up to 15 digits over an exact power of ten: one multiplication or
  // division rounds correctly, which is most numbers of a data file.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (integerDigits + fractionDigits <= 15 && exponent >= -22 - 15 && exponent <= 22 + 15) {
    guint64 mantissa = 0;
    for (gsize i = 0; i < integerDigits; ++i) mantissa = mantissa * 10 + static_cast<guint64>(integer[i] - '0');
    for (gsize i = 0; i < fractionDigits; ++i) mantissa = mantissa * 10 + static_cast<guint64>(fraction[i] - '0');
    const long scale = exponent - static_cast<long>(fractionDigits);
    if (scale >= -22 && scale <= 22) {
      double result = static_cast<double>(mantissa);
      result = scale >= 0 ? result * kPowers[scale] : result / kPowers[-scale];
      return negative ? -result : result;
    }
  }
  // Far beyond any double even with a mantissa of a million digits.
  if (exponent > 100000000L) exponent = 100000000L;
  if (exponent < -100000000L) exponent = -100000000L;
  constexpr gsize kStack = 96;
  char stackText[kStack];
  const gsize wanted = integerDigits + fractionDigits + 16;
  char* text = wanted <= kStack ? stackText : static_cast<char*>(g_try_malloc(wanted));
  if (!text) return 0.0;
  char* out = text;
  if (negative) *out++ = '-';
  if (integerDigits == 0) *out++ = '0';
  memcpy(out, integer, integerDigits);
  out += integerDigits;
  if (fractionDigits > 0) {
    *out++ = '.';
    memcpy(out, fraction, fractionDigits);
    out += fractionDigits;
  }
  if (exponent != 0) out += g_snprintf(out, 14, "e%ld", exponent);
  *out = 0;
  double result = 0.0;
  const auto scanned = std::from_chars(text, out, result);
  // Beyond the range of a double from_chars leaves the value alone; strtod
  // gives what is wanted then: infinity, or zero and the subnormals.
  if (scanned.ec != std::errc()) result = g_ascii_strtod(text, nullptr);
  if (text != stackText) g_free(text);
  return result;
}

int ReadReal(InStream* stream, double* value) {
  g_return_val_if_fail(stream != nullptr, 0);
  if (!stream->status) return 0;
  gboolean negative = FALSE;
  if (stream->ch == '-') {
    negative = TRUE;
    ++stream->pos;
    stream->ch = stream->data[stream->pos];
  }
  const gchar* p = stream->data + stream->pos;
  const gchar* integer = p;
  gboolean haveInteger = IsDigit(*p);
  if (haveInteger) {
    while (IsDigit(*p)) ++p;
    SkipSpacesFrom(stream, p);
  }
  const gsize integerDigits = static_cast<gsize>(p - integer);
  gboolean haveFraction = FALSE;
  const gchar* fraction = p;
  gsize fractionDigits = 0;
  gchar stop = stream->ch;
  if (stream->ch == '.') {
    haveFraction = TRUE;
    fraction = p = stream->data + stream->pos + 1;
    while (IsDigit(*p)) ++p;
    fractionDigits = static_cast<gsize>(p - fraction);
    stop = *p;
    SkipSpacesFrom(stream, p);
  }
  gboolean haveExponent = FALSE;
  long exponent = 0;
  if (stop == 'e') {
    haveExponent = TRUE;
    ReadChar(stream, nullptr);
    int power;
    if (ReadInt(stream, &power) == 1) exponent = power;
  }
  if (!haveInteger && !haveFraction && !haveExponent) return 2;
  if (value) *value = ComposeReal(negative, integer, integerDigits, fraction, fractionDigits, exponent);
  return stream->status;
}

InStream* GetCmdLineStream() {
  if (!cmdLine) cmdLine = CreateInStream();
  return cmdLine;
}

GString* GetTempParserString() {
  if (!tempParserString) tempParserString = g_string_sized_new(256);
  return tempParserString;
}

void SetCommandLine(const gchar* text) {
  g_return_if_fail(text != nullptr);
  GString* copy = GetTempParserString();
  // Readers pass the work string itself; g_string_assign leaves that alone.
  g_string_assign(copy, text);
  SetInStreamToString(GetCmdLineStream(), copy->str);
}

// Blanks, then a digit or '-' must come. A '-' without digits is no number:
// the caller's value stays and 0 is returned.
static gboolean CmdNumberAhead() {
  if (!cmdLine || cmdLine->ch == 0) return FALSE;
  SkipSpaces(cmdLine);
  return g_ascii_isdigit(cmdLine->ch) || cmdLine->ch == '-';
}

int GetCmdNumber(int* value) {
  if (!CmdNumberAhead()) return 0;
  return ReadInt(cmdLine, value) == 1 ? 1 : 0;
}

int GetCmdReal(double* value) {
  if (!CmdNumberAhead()) return 0;
  return ReadReal(cmdLine, value) == 2 ? 0 : 1;
}
