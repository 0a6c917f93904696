// The pieces the XML readers of this folder share (see xmlread.h); the
// readers themselves are parser.cpp, feed.cpp, results.cpp and mapdraw.cpp.
#include "input/xmlread.h"

#include <cstring>

#include "core/biogeo.h"
#include "core/memory.h"

// Elements, record texts and error messages pass through these helpers while a file is read. Texts
// wait in PendingFields, which owns them, until GivePendingFields moves them to a GeoRef or
// FreePendingFields drops them. SkipTagParams and SkipElement pop the parser's token stack
// themselves when they use up an element's end, so the caller must not pop it again. Failures are
// told through the shared errorMessage; some functions show it at once with OnError, others only
// compose it and return 0, which leaves showing it to whoever started the read.
gchar** PendingFieldOfTag(PendingFields* fields, const gchar* tag) {
  switch (tag[0]) {
    case 'c':
      if (strcmp(tag, "collection") == 0) return &fields->collecName;
      if (strcmp(tag, "catalogcode") == 0) return &fields->catalogName;
      if (strcmp(tag, "collectiondate") == 0) return &fields->sampleName;
      if (strcmp(tag, "collector") == 0) return &fields->collectorName;
      return nullptr;
    case 'u':
      return strcmp(tag, "url") == 0 ? &fields->urlName : nullptr;
    case 'r':
      return strcmp(tag, "reference") == 0 ? &fields->referenceName : nullptr;
    case 'i':
      return strcmp(tag, "identifiedby") == 0 ? &fields->identifierName : nullptr;
    default:
      return nullptr;
  }
}

// The collection is dealt with first because the early return below does not test it. Cleared
// pointers make a second call harmless.
void FreePendingFields(PendingFields* fields, gboolean keepCollection) {
  if (!keepCollection) {
    g_free(fields->collecName);
    fields->collecName = nullptr;
  }
  // Most records have no fields: every record element starts with this.
  if (!fields->catalogName && !fields->urlName && !fields->referenceName && !fields->identifierName &&
      !fields->sampleName && !fields->collectorName)
    return;
  g_free(fields->catalogName);
  g_free(fields->urlName);
  g_free(fields->referenceName);
  g_free(fields->identifierName);
  g_free(fields->sampleName);
  g_free(fields->collectorName);
  fields->catalogName = fields->urlName = fields->referenceName = nullptr;
  fields->identifierName = fields->sampleName = fields->collectorName = nullptr;
}

// Whatever geo's text fields held before is overwritten without being freed, so geo should not own
// texts yet.
void GivePendingFields(PendingFields* fields, GeoRef* geo, gboolean copyCollection) {
  // g_strdup returns NULL for NULL, so a record outside a collection gets none either way. Without
  // the copy, the next record of the same collection would find the name gone.
  geo->collection = copyCollection ? g_strdup(fields->collecName) : fields->collecName;
  if (!copyCollection) fields->collecName = nullptr;
  geo->catalogCode = fields->catalogName;
  geo->url = fields->urlName;
  geo->reference = fields->referenceName;
  geo->identifiedBy = fields->identifierName;
  geo->collectionDate = fields->sampleName;
  geo->collector = fields->collectorName;
  fields->catalogName = fields->urlName = fields->referenceName = nullptr;
  fields->identifierName = fields->sampleName = fields->collectorName = nullptr;
}

gboolean UpdateReadProgress(Progress* progress, const InStream* in) {
  progress->done = static_cast<gint32>(in->pos);
  UpdateOnCalculus();
  // A tag can cost a few hundred bytes of store (an unclosed element that
  // becomes a node), so every so many calls the read asks for room for as
  // many more at a generous rate. Readers whose elements cost more
  // (results) ask on their own as well.
  static guint calls = 0;
  constexpr guint kEveryCalls = 1 << 16;
  if (G_LIKELY(++calls < kEveryCalls)) return TRUE;
  calls = 0;
  // The request covers 65536 calls at 4096 bytes each, 256 MiB. The counter is not reset when a
  // new read begins, so the first check of a read can come earlier than that.
  if (MemoryLeftFor(guint64(kEveryCalls) * 4096)) return TRUE;
  return NotEnoughMemory(in);
}

// The message is built while in still holds its name and line, so call this before the stream is
// reset.
gint16 NotEnoughMemory(const InStream* in) {
  g_free(errorMessage);
  errorMessage = g_strdup_printf("\nNot enough memory to read all of file %s\nStopped at line %ld\n", in->name,
                                 static_cast<long>(in->line));
  return 0;
}

long TagLine(const InStream* in) {
  long line = in->line;
  // With in->line at 12 and two line feeds among the blanks just passed, the walk back gives 10.
  // It stops at the first non-blank character or at the start of the data.
  for (gsize p = in->pos; p > 0 && IsInBlank(in->data[p - 1]); p--)
    if (in->data[p - 1] == '\n') line--;
  return line;
}

// The format must suit the branch: two %s and a %ld with a tag, one %s and a %ld without. Neither
// tag nor format may point into the old errorMessage, which is freed first.
gint16 ComposeError(const InStream* in, const gchar* format, const gchar* tag, long line) {
  g_free(errorMessage);
  if (tag)
    errorMessage = g_strdup_printf(format, tag, in->name, line);
  else
    errorMessage = g_strdup_printf(format, in->name, line);
  return 0;
}

void ComposeFormatError(const InStream* in) {
  // A message already there is nearer to the cause, so it is kept.
  if (!errorMessage)
    errorMessage = g_strdup_printf("\nUnexpected file format\nFile %s, line %ld\n", in->name,
                                   static_cast<long>(in->line));
}

gint16 ShowFormatError(const InStream* in) {
  ComposeFormatError(in);
  OnError();
  return 0;
}

void ShowBadText(const InStream* in, const gchar* tag, const gchar* text) {
  g_free(errorMessage);
  errorMessage = g_strdup_printf("\nBad '<%s>' token: %s\nFile %s, line %ld\n", tag, text, in->name,
                                 static_cast<long>(in->line));
  OnError();
}

int SkipTagParams(XMLParser* parser) {
  if (!(parser->tokenFlags & XML_PARAMS)) return 1;
  guint16 end = SkipParams(parser->in);
  if (!end) return 0;
  if (end == XML_EMPTY_END) {
    // An element such as <a x="1"/> has no closing tag to come. Left on the stack, its name would
    // be compared with the parent's closing tag and fail the nesting check.
    RemoveFromTokenList(parser);
    return 2;
  }
  return 1;
}

guint16 ReadElementText(XMLParser* parser, gboolean* ended) {
  guint16 flags = 0;
  int status = ReadXMLContent(parser->in, parser->token, &flags);
  // This replaces the flags of the element's opening tag, XML_PARAMS among them, so SkipTagParams
  // has to run before the text is read.
  parser->tokenFlags = flags;
  *ended = status == 0;
  return flags;
}

gint16 SkipElement(XMLParser* parser) {
  InStream* in = parser->in;
  // The element to skip must be on top of the stack. Its list node is remembered, not its name, so
  // in <a><a></a></a> the inner closing tag does not end the skip.
  GList* const skipped = parser->tokenStack;
  GString* token = parser->token;
  for (;;) {
    ReadXMLContent(in, nullptr, &parser->tokenFlags);
    guint16 kind = 0;
    ReadToken(in, token, &kind);
    if (kind == 0) {
      ComposeFormatError(in);
      return 0;
    }
    if (kind & XML_OPEN) {
      if (kind & XML_PARAMS) {
        guint16 end = SkipParams(in);
        if (!end) {
          ComposeFormatError(in);
          return 0;
        }
        // An empty inner element was never pushed, so there is nothing to pop.
        if (end == XML_EMPTY_END) continue;
      }
      PushToken(parser, token->str, token->len);
    } else if (kind == XML_CLOSE) {
      const gchar* open = static_cast<const gchar*>(parser->tokenStack->data);
      if (strcmp(token->str, open) != 0) {
        g_free(errorMessage);
        errorMessage = g_strdup_printf("\nReading '</%s>', expecting token: </%s>\nFile %s, line %ld\n",
                                       token->str, open, in->name, static_cast<long>(in->line));
        return 0;
      }
      // Tested before the pop: afterwards the head is a different node and the end of the skipped
      // element would be missed.
      gboolean done = parser->tokenStack == skipped;
      RemoveFromTokenList(parser);
      if (done) return 1;
    }
  }
}

int LoadXMLFile(InStream* in, const gchar* path) {
  if (!SetInStreamToFile(in, path)) return 0;
  if (IsXMLFile(in)) return 1;
  g_free(errorMessage);
  errorMessage = g_strdup_printf("\nFile %s format is unknown\n", path);
  OnError();
  ResetInStream(in);
  return 0;
}

// Both in and token are borrowed and must outlive the read. The token stack and flags are left as
// they are.
void StartParser(XMLParser* parser, InStream* in, GString* token, XMLCallback onOpen, XMLCallback onEnd,
                 XMLCallback onError) {
  parser->onOpen = onOpen;
  parser->onEnd = onEnd;
  parser->onError = onError;
  parser->token = token;
  parser->in = in;
}

// Only the links are dropped; the stream and the work string stay with their owner.
void ClearParser(XMLParser* parser) {
  parser->onOpen = parser->onEnd = parser->onError = nullptr;
  parser->token = nullptr;
  parser->in = nullptr;
}
