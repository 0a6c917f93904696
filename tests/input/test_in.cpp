// The input stream: loading, token readers, line counting and the command-line reader.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <string>
#include <vector>

#include "core/biogeo.h"
#include "core/headless.h"
#include "input/in.h"
#include "support/memory_limit.h"

namespace {

// Checks the input stream through its public calls: text goes in from a file or a string, a reader
// takes a piece of it, and the test compares the return code, the buffer and the stream's ch, line
// and status. The fixture gives each of its tests a new stream, one buffer and a temporary folder.
// It also resets two things that outlive a stream, the global readingMode and the list of headless
// errors. Tests that could kill or starve the process run in a child and answer by exit code. The
// CommandLine tests at the end need no fixture, as their calls share a stream of their own.
class InStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stream = CreateInStream();
    buffer = g_string_new(nullptr);
    readingMode = 0;
    // The error list is shared by the whole program, so it is emptied here; otherwise the exact
    // counts checked below would include messages from earlier tests.
    HeadlessClearErrors();
    // GLib replaces the X's to make a new folder name and returns an allocated string, which
    // TearDown must release with g_free.
    dir = g_dir_make_tmp("nef-in-XXXXXX", nullptr);
  }
  void TearDown() override {
    DestroyInStream(stream);
    g_string_free(buffer, TRUE);
    readingMode = 0;
    // The files must go before the folder, because g_rmdir removes only an empty one. A file a
    // test creates without WriteFile is not in this list and would keep the folder on disk.
    for (const std::string& f : files) g_remove(f.c_str());
    g_rmdir(dir);
    g_free(dir);
  }
  // Writes bytes (zero bytes included) to a file of the test's folder.
  std::string WriteFile(const std::string& bytes) {
    // The count of files so far makes the name unique: f0, then f1, and so on. This holds only
    // while every written path is added to the list below.
    std::string path = std::string(dir) + "/f" + std::to_string(files.size());
    g_file_set_contents(path.c_str(), bytes.data(), bytes.size(), nullptr);
    files.push_back(path);
    return path;
  }
  // ASSERT_EQ in a helper returns from the helper only, so after a failed load the calling test
  // still goes on, with the failure recorded.
  void Load(const char* text) { ASSERT_EQ(1, SetInStreamToString(stream, text)); }

  InStream* stream = nullptr;
  // Receives the text of each string reader; a reader replaces the previous content, and leaves it
  // empty when there is nothing to read.
  GString* buffer = nullptr;
  gchar* dir = nullptr;
  // Paths made by WriteFile, kept both to number the next file and to delete them all in TearDown.
  std::vector<std::string> files;
};

TEST_F(InStreamTest, FileLoadingSkipsLeadingBlanksAndEndsOnEmptyText) {
  struct Case {
    std::string bytes;
    gint16 status;
    gchar ch;
    gint32 line;
  } cases[] = {
      {"", 0, 0, 1},
      {" \t\r\n \n", 0, 0, 3},
      {"\n\n  x y", 1, 'x', 3},
      {std::string("\0abc", 4), 0, 0, 1},  // a zero byte ends the text
  };
  for (const Case& c : cases) {
    std::string path = WriteFile(c.bytes);
    EXPECT_EQ(1, SetInStreamToFile(stream, path.c_str()));
    EXPECT_EQ(c.status, stream->status);
    EXPECT_EQ(c.ch, stream->ch);
    EXPECT_EQ(c.line, stream->line);
    EXPECT_STREQ(path.c_str(), stream->name);
    // The size is that of the whole file, even when a zero byte ends the text sooner: the last
    // case has 4 bytes and no readable character.
    EXPECT_EQ(c.bytes.size(), stream->size);
  }
  EXPECT_EQ(0u, HeadlessErrors()->len);
}

// Whatever its size against the system's pages, a file's text ends on its
// last byte and not after it.
TEST_F(InStreamTest, FilesOfAnySizeEndOnTheirLastByte) {
  const gsize page = 4096;
  for (gsize size : {page - 1, page, page + 1, 2 * page, 4 * page}) {
    std::string bytes(size - 4, ' ');
    bytes += "\nabc";
    std::string path = WriteFile(bytes);
    ASSERT_EQ(1, SetInStreamToFile(stream, path.c_str())) << size;
    EXPECT_EQ(size, stream->size);
    EXPECT_EQ(2, stream->line);
    EXPECT_EQ(0, ReadString(stream, buffer)) << size;
    EXPECT_STREQ("abc", buffer->str);
    EXPECT_EQ(0, stream->ch);
  }
}

TEST_F(InStreamTest, MissingFileIsReportedAndLeavesNoText) {
  // The %s in the name must come out unchanged in the message; it would not if the path were ever
  // used as a format string.
  std::string path = std::string(dir) + "/no such %s file";
  EXPECT_EQ(0, SetInStreamToFile(stream, path.c_str()));
  EXPECT_EQ(0, stream->status);
  EXPECT_EQ(nullptr, stream->data);
  ASSERT_EQ(1u, HeadlessErrors()->len);
  EXPECT_EQ("\nUnable to open file " + path + "\n",
            static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), 0)));
}

TEST_F(InStreamTest, AFolderIsReportedWithTheReason) {
  EXPECT_EQ(0, SetInStreamToFile(stream, dir));
  EXPECT_EQ(nullptr, stream->data);
  ASSERT_EQ(1u, HeadlessErrors()->len);
  // The reason is taken from g_strerror and not spelled out, so the comparison holds in any
  // language the system reports errors in.
  EXPECT_EQ(std::string("\nUnable to open file ") + dir + "\n" + g_strerror(EISDIR) + "\n",
            static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), 0)));
}

// Another program shortens the file while it is read: the reader works on its
// own copy, so it reads on to the end of what it loaded and does not die.
TEST_F(InStreamTest, AFileShortenedWhileReadIsReadToTheEnd) {
  std::string text;
  gint32 lines = 0;
  // Each line is 12 bytes and holds one word for ReadString, since angle brackets and the slash do
  // not end a word. The loop stops at 1707 lines, or 20484 bytes; the closing tag makes it 20490,
  // ten bytes past five pages.
  for (; text.size() < 5 * 4096; lines++) text += "<a>word</a>\n";
  text += "<end/>";  // not a multiple of the page size
  std::string path = WriteFile(text);
  // Only the exit code comes back from the child: 0 for a complete read, 1 for wrong text or
  // counts, 2 if the file could not be shortened. A death by signal also fails the test. The last
  // word has no line feed after it, so words and the line number both end at lines + 1.
  EXPECT_EXIT(
      {
        SetInStreamToFile(stream, path.c_str());
        if (truncate(path.c_str(), 0) != 0) _exit(2);
        gint32 words = 0;
        for (; stream->status; words++) ReadString(stream, buffer);
        const bool whole = words == lines + 1 && stream->line == lines + 1 && strcmp(buffer->str, "<end/>") == 0;
        _exit(whole ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A file bigger than the memory left is reported, naming the file, instead of
// ending the program. The child process that reads it gets a small address
// space: its own limit, or under AddressSanitizer a ceiling on one allocation.
TEST_F(InStreamTest, AFileTooBigForTheMemoryLeftIsReported) {
  // This is 1073741824 bytes, the number spelled out in the expected message below; change both
  // together.
  const gint64 size = G_GINT64_CONSTANT(1) << 30;
  std::string path = WriteFile("<Nef>");
  ASSERT_EQ(0, truncate(path.c_str(), size));  // sparse: no disk is used
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves a huge address range of its own, so an address space limit is no use
  // there. Instead one allocation is capped at 64 MB, far below the file's 1 GB, and must return
  // null and not abort. Options already set are kept in front.
  const char* asan = g_getenv("ASAN_OPTIONS");
  std::string options = std::string(asan ? asan : "") + ":allocator_may_return_null=1:max_allocation_size_mb=64";
  g_setenv("ASAN_OPTIONS", options.c_str(), TRUE);
  // A fresh process, so that it starts with these options.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  // Without AddressSanitizer the limit is the child's present size plus 256 MB. The first number
  // in statm is that size in pages, so it is multiplied by the page size. A fixed limit could
  // already be below what the program uses. The child then wants exactly one error, no text and a
  // return of 0.
  EXPECT_EXIT(
      {
#if !defined(__SANITIZE_ADDRESS__)
        struct rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        gchar* status = nullptr;
        g_file_get_contents("/proc/self/statm", &status, nullptr, nullptr);
        const rlim_t pages = status ? g_ascii_strtoull(status, nullptr, 10) : 0;
        g_free(status);
        limit.rlim_cur = pages * sysconf(_SC_PAGESIZE) + (256 << 20);
        setrlimit(RLIMIT_AS, &limit);
#endif
        const int loaded = SetInStreamToFile(stream, path.c_str());
        const std::string wanted = "\nUnable to open file " + path +
                                   "\nNot enough memory to read its 1073741824 bytes\n";
        const bool reported = HeadlessErrors()->len == 1 &&
                              wanted == static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), 0));
        _exit(loaded == 0 && reported && stream->status == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Input of no known size (a device, a pipe) is read while memory is left
// for it, then refused with the same message; /dev/zero once ran until the
// system killed the program.
TEST_F(InStreamTest, EndlessInputIsRefusedWhenMemoryRunsOut) {
  // The number of bytes reached before memory runs out is not fixed, so only the start of the
  // message is compared; rfind with position 0 matches nowhere else. With no error, or more than
  // one, the message stays empty and the comparison fails.
  EXPECT_EXIT(
      {
        LimitAddressSpace(guint64(640) << 20);
        const int loaded = SetInStreamToFile(stream, "/dev/zero");
        const std::string message = HeadlessErrors()->len == 1
                                        ? static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), 0))
                                        : "";
        const bool reported = message.rfind("\nUnable to open file /dev/zero\nNot enough memory to read its ", 0) == 0;
        _exit(loaded == 0 && reported && stream->status == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(InStreamTest, ZeroByteInsideAFileEndsTheStreamThere) {
  // The length 8 is needed because a std::string built from a plain literal would stop at the zero
  // byte and the file would hold only ab.
  std::string path = WriteFile(std::string("ab\0cd ef", 8));
  ASSERT_EQ(1, SetInStreamToFile(stream, path.c_str()));
  EXPECT_EQ(0, ReadString(stream, buffer));
  EXPECT_STREQ("ab", buffer->str);
  EXPECT_EQ(0, stream->ch);
  EXPECT_EQ(0, ReadString(stream, buffer));
  EXPECT_STREQ("", buffer->str);
}

TEST_F(InStreamTest, ReadersStopOnTheLastByteOfAFile) {
  // After a field that ends the text the stream has not ended yet, and
  // every reader must still stay inside the text.
  std::string path = WriteFile("a\t");
  ASSERT_EQ(1, SetInStreamToFile(stream, path.c_str()));
  // The tab is consumed as the field's end, so the result is 4 although no character follows it.
  // ch is then 0 while the stream does not yet count as ended.
  EXPECT_EQ(4, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_EQ(0, stream->ch);
  gchar c = 'x';
  EXPECT_EQ(0, ReadChar(stream, &c));
  EXPECT_EQ(0, c);
  EXPECT_EQ(0, ReadChar(stream, &c));

  // Loaded again because the ReadChar calls above ran the stream to its end. ReadInt must meet the
  // state just after the field: it returns 2, no number here, and not the 0 it gives on an ended
  // stream.
  SetInStreamToFile(stream, path.c_str());
  ReadStringUntil(stream, buffer, '\t');
  int n = 5;
  EXPECT_EQ(2, ReadInt(stream, &n));
  EXPECT_EQ(0, ReadString(stream, buffer));
  EXPECT_EQ(0, stream->status);
}

TEST_F(InStreamTest, PlainTextIsMadeUTF8FromWindows1252) {
  // In C++ a hex escape swallows every hex digit that follows it. A new case with a letter from a
  // to f, or a digit, right after an escaped byte needs the literal split in two.
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-8 stays", "Gal\xc3\xa1pagos \xe2\x82\xac", "Gal\xc3\xa1pagos \xe2\x82\xac"},
      {"byte-order mark dropped", "\xef\xbb\xbf a", " a"},
      {"Latin-1", "Gal\xe1pagos Ni\xf1o \xff", "Gal\xc3\xa1pagos Ni\xc3\xb1o \xc3\xbf"},
      {"Windows-1252 quotes, euro, dash", "\x93x\x94 \x80\x96", "\xe2\x80\x9cx\xe2\x80\x9d \xe2\x82\xac\xe2\x80\x93"},
      {"bytes Windows-1252 leaves undefined", "\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      // One invalid byte makes the whole text Windows-1252.
      {"mixed", "\xc3\xa1\n\xe1", "\xc3\x83\xc2\xa1\n\xc3\xa1"},
      {"cut UTF-8 sequence at the end", "ab\xc3", "ab\xc3\x83"},
      {"a zero byte ends the text", std::string("\xe1 a\0\xff", 5), "\xc3\xa1 a"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, SetInStreamToFile(stream, WriteFile(c.bytes).c_str()));
    ReadString(stream, buffer);  // the cursor anywhere: conversion rewinds
    ASSERT_EQ(1, ConvertInStreamToUTF8(stream));
    // After conversion the size covers the new text alone: the Latin-1 letter followed by a blank
    // and an a gives 4 bytes, and what stood behind the zero byte is gone. The two zero bytes
    // checked next lie beyond that size.
    EXPECT_EQ(std::string(stream->data, stream->size), c.text);
    EXPECT_EQ(stream->data[stream->size], 0);
    EXPECT_EQ(stream->data[stream->size + 1], 0);
    EXPECT_EQ(1, stream->line);
    EXPECT_EQ(c.text.empty() ? 0 : 1, stream->status);
    // Conversion leaves the cursor on the first character that is not blank, as loading a file
    // does. After the byte-order mark is dropped the text starts with a blank, yet ch is a.
    const size_t first = c.text.find_first_not_of(" \n");
    EXPECT_EQ(first == std::string::npos ? 0 : c.text[first], stream->ch);
  }
  EXPECT_EQ(HeadlessErrors()->len, 0u);
}

TEST_F(InStreamTest, StringStreamStartsOnItsFirstByteWithoutSkipping) {
  // Unlike a file, a string keeps its leading blanks, so a caller that does not want them must
  // skip them itself.
  Load("  ab");
  EXPECT_STREQ("string", stream->name);
  EXPECT_EQ(' ', stream->ch);
  EXPECT_EQ(1, stream->line);
  EXPECT_EQ(5u, stream->size);  // the terminating zero is readable
  ResetInStream(stream);
  EXPECT_EQ(nullptr, stream->data);
  EXPECT_EQ(0, stream->status);
}

TEST_F(InStreamTest, WordsStopAtSeparatorsAndBlanks) {
  Load("abc,def");
  // The result 1 means text remains after the word. The comma ends the word but is not consumed,
  // so ReadChar returns it and moves on to d.
  EXPECT_EQ(1, ReadString(stream, buffer));
  EXPECT_STREQ("abc", buffer->str);
  EXPECT_EQ(',', stream->ch);
  gchar c = 0;
  EXPECT_EQ(1, ReadChar(stream, &c));
  EXPECT_EQ(',', c);
  EXPECT_EQ('d', stream->ch);

  Load("one;two=three:(four)five \n six");
  // The empty word comes from the colon directly followed by a bracket: ReadString on a separator
  // reads nothing and does not move, so a loop must step over it.
  const char* words[] = {"one", "two", "three", "", "four", "five", "six"};
  for (const char* w : words) {
    ReadString(stream, buffer);
    EXPECT_STREQ(w, buffer->str);
    // ReadChar with no target just skips one character. The test for a letter or digit matters
    // after five, where the blanks are already skipped and ch is the s of six.
    if (stream->status && !g_ascii_isalnum(stream->ch)) ReadChar(stream, nullptr);
  }
  EXPECT_EQ(0, stream->status);
  EXPECT_EQ(2, stream->line);
}

TEST_F(InStreamTest, FoldingFollowsReadingMode) {
  struct Case {
    guint16 mode;
    const char* word;
  } cases[] = {{1, "abc"}, {0, "Abc"}};
  for (const Case& c : cases) {
    readingMode = c.mode;
    Load("Abc");
    EXPECT_EQ(0, ReadString(stream, buffer));
    EXPECT_STREQ(c.word, buffer->str);
  }
}

TEST_F(InStreamTest, PeekStringRestoresTheCursor) {
  Load("word\n\nnext");
  EXPECT_EQ(1, PeekString(stream, buffer));
  EXPECT_STREQ("word", buffer->str);
  EXPECT_EQ(0u, stream->pos);
  EXPECT_EQ(1, stream->line);
  EXPECT_EQ('w', stream->ch);
  EXPECT_EQ(1, ReadString(stream, buffer));
  EXPECT_EQ(3, stream->line);
  // The result 0 tells that the word reaches the end of the text, but status must return to 1 or
  // the word could not be read afterwards.
  EXPECT_EQ(0, PeekString(stream, buffer));  // the last word ends the text
  EXPECT_STREQ("next", buffer->str);
  EXPECT_EQ(1, stream->status);
  EXPECT_EQ('n', stream->ch);
}

TEST_F(InStreamTest, FieldsOfATabTable) {
  // Results of ReadStringUntil: 4 when the delimiter ended the field, 8 for a line feed, 0 when
  // the text ended with it, 2 when the stream had ended before. A tab inside quotes does not end
  // the field; it becomes a blank and the quotes stay.
  Load("a\t\"x\ty\"\tb\nlast");
  EXPECT_EQ(4, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_STREQ("a", buffer->str);
  EXPECT_EQ(4, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_STREQ("\"x y\"", buffer->str);
  EXPECT_EQ(8, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_STREQ("b", buffer->str);
  EXPECT_EQ(2, stream->line);
  EXPECT_EQ('l', stream->ch);
  EXPECT_EQ(0, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_STREQ("last", buffer->str);
  EXPECT_EQ(0, stream->status);
  EXPECT_EQ(2, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_STREQ("", buffer->str);
}

TEST_F(InStreamTest, FieldTextIsCleaned) {
  // An ampersand becomes the word and, angle brackets become underscores, a carriage return before
  // the line feed is dropped and a vertical tab turns into a blank. Folding to lower case comes on
  // top in mode 1.
  struct Case {
    guint16 mode;
    const char* text;
    const char* field;
    int result;
  } cases[] = {
      {0, "R&D <1>\t", "RandD _1_", 4},
      {1, "R&D <1>\t", "randd _1_", 4},
      {0, "dos\r\n", "dos", 8},
      {0, "\t", "", 4},
      {0, "\"a\nb\"\t", "\"a", 8},  // a line feed ends a field even inside quotes
      {0, "v\x0bw\t", "v w", 4},
  };
  for (const Case& c : cases) {
    readingMode = c.mode;
    Load(c.text);
    EXPECT_EQ(c.result, ReadStringUntil(stream, buffer, '\t')) << c.text;
    EXPECT_STREQ(c.field, buffer->str) << c.text;
  }
}

TEST_F(InStreamTest, BracketedText) {
  // Blanks after the opening bracket are dropped, but the one before the closing bracket stays in
  // the text. Blanks behind the closing bracket are skipped, so ch is r.
  Load("[  Genus Species\nvar ]  rest");
  EXPECT_EQ(1, ReadBoundComment(stream, buffer, '[', ']'));
  EXPECT_STREQ("Genus Species\nvar ", buffer->str);
  EXPECT_EQ('r', stream->ch);
  EXPECT_EQ(1, stream->line);  // the line feed inside is not counted

  // Result 2 means the current character is not the opening bracket, and nothing is consumed, so
  // the caller can try another reader. An opening bracket without its partner instead uses up the
  // rest of the text and gives 0.
  EXPECT_EQ(2, ReadBoundComment(stream, buffer, '[', ']'));
  EXPECT_EQ('r', stream->ch);

  Load("[unclosed");
  EXPECT_EQ(0, ReadBoundComment(stream, buffer, '[', ']'));
  EXPECT_EQ(0, stream->status);
  EXPECT_EQ(2, ReadBoundComment(stream, buffer, '[', ']'));
}

TEST_F(InStreamTest, Integers) {
  // ReadInt gives 1 for a number, even one that ends the text, and 2 for none, leaving the value
  // alone. A minus sign without a digit directly behind it is still consumed, so ch is then the
  // blank; a plus sign is not accepted and stays.
  struct Case {
    const char* text;
    int result;
    int value;  // 99 means untouched
    gchar ch;
  } cases[] = {
      {"42 x", 1, 42, 'x'},
      {"-17", 1, -17, 0},
      {"-", 2, 99, 0},
      {"- 5", 2, 99, ' '},
      {"+5", 2, 99, '+'},
      {"x", 2, 99, 'x'},
      {"007,", 1, 7, ','},
      {"2147483647", 1, G_MAXINT32, 0},
      {"-2147483648", 1, G_MININT32, 0},
      // Too large: saturated, and every digit is still consumed.
      {"2147483648 y", 1, G_MAXINT32, 'y'},
      {"99999999999999999999999999 y", 1, G_MAXINT32, 'y'},
      {"-2147483649", 1, G_MININT32, 0},
      {"-99999999999999999999999999", 1, G_MININT32, 0},
  };
  for (const Case& c : cases) {
    Load(c.text);
    int value = 99;
    EXPECT_EQ(c.result, ReadInt(stream, &value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
    EXPECT_EQ(c.ch, stream->ch) << c.text;
  }
  int value = 99;
  // This relies on the last case of the table having run to the end of its text; a new last case
  // with text after the number would change the result.
  EXPECT_EQ(0, ReadInt(stream, &value));  // already ended
  EXPECT_EQ(99, value);
}

TEST_F(InStreamTest, RealNumbers) {
  // Here 0 means the number ended the text and 1 that more follows, unlike ReadInt. Only a small e
  // starts an exponent, so 2.5E2 stops at the E. Blanks are allowed before the point, and an e
  // without digits is consumed and ignored.
  struct Case {
    const char* text;
    int result;
    double value;  // 99 means untouched
    gchar ch;
  } cases[] = {
      {"-0.5", 0, -0.5, 0},
      {"2.5e2", 0, 250.0, 0},
      {"4e-1 z", 1, 0.4, 'z'},
      {"2.5E2", 1, 2.5, 'E'},
      {"x", 2, 99, 'x'},
      {"-", 2, 99, 0},
      {".5", 0, 0.5, 0},
      {"12", 0, 12.0, 0},
      {"-3.25 ", 0, -3.25, 0},
      {"-0 .25", 0, -0.25, 0},
      {"7.", 0, 7.0, 0},
      {"3e", 0, 3.0, 0},
      {"12345678901.5", 0, 12345678901.5, 0},
      {"1e-99999999999", 0, 0.0, 0},
  };
  for (const Case& c : cases) {
    Load(c.text);
    double value = 99;
    EXPECT_EQ(c.result, ReadReal(stream, &value)) << c.text;
    EXPECT_DOUBLE_EQ(c.value, value) << c.text;
    EXPECT_EQ(c.ch, stream->ch) << c.text;
  }
  Load("0.1234567890123456789012345678901234567890");
  double value = 0;
  ReadReal(stream, &value);
  EXPECT_DOUBLE_EQ(0.123456789012345678, value);
  // Four hundred digits would overflow any whole number that collected them, and 10 to the power
  // 400 exceeds a double, so the value must not depend on either.
  std::string longFraction = "0." + std::string(400, '3');
  Load(longFraction.c_str());
  ReadReal(stream, &value);
  EXPECT_NEAR(1.0 / 3.0, value, 1e-12);
}

// Values past the range of a double: 0e400 is zero (not 0 x inf), a huge
// mantissa over a huge negative power is its quotient, and overflow is
// infinite, never NaN.
TEST_F(InStreamTest, RealsBeyondTheRangeOfADoubleAreZeroOrInfiniteNeverNaN) {
  // This is 1e500 times 1e-400, which is 1e100. The mantissa alone is past the largest double,
  // about 1.8e308, so working out the two parts separately would give infinity times zero.
  const std::string longMantissa = "1" + std::string(500, '0') + "e-400";
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"0e400", 0.0},
      {"0.0e99999", 0.0},
      {longMantissa, 1e100},
      {"1e400", HUGE_VAL},
      {"-1e400", -HUGE_VAL},
      {"1e-400", 0.0},
      {"4.9e-324", 4.9e-324},
  };
  for (const Case& c : cases) {
    Load(c.text.c_str());
    double value = 99;
    ReadReal(stream, &value);
    EXPECT_FALSE(std::isnan(value)) << c.text;
    EXPECT_EQ(c.value, value) << c.text;
  }
}

// Every decimal reads as strtod reads it, to the last bit: coordinates read
// and written again must not drift ("2.97" once became 2.9699999999999998).
TEST_F(InStreamTest, RealsAreCorrectlyRounded) {
  // The fixed seed gives the same texts in each run, so a failure can be repeated. Upper bounds of
  // g_rand_int_range are exclusive: whole parts run from 0 to 180, fractions have 1 to 17 digits,
  // exponents go from -20 to 19.
  GRand* rand = g_rand_new_with_seed(20261231);
  std::vector<std::string> texts = {"2.97", "-178.983044", "0.1", "89.999999999999999", "123456789.123456789"};
  for (int i = 0; i < 200000; i++) {
    const int integer = g_rand_int_range(rand, 0, 181);
    const int digits = g_rand_int_range(rand, 1, 18);
    std::string text = (g_rand_boolean(rand) ? "-" : "") + std::to_string(integer) + ".";
    for (int d = 0; d < digits; d++) text += static_cast<char>('0' + g_rand_int_range(rand, 0, 10));
    if (i % 7 == 0) text += "e" + std::to_string(g_rand_int_range(rand, -20, 20));
    texts.push_back(text);
  }
  g_rand_free(rand);
  int wrong = 0;
  for (const std::string& text : texts) {
    Load(text.c_str());
    double value = 0;
    ReadReal(stream, &value);
    const double expected = g_ascii_strtod(text.c_str(), nullptr);
    // Comparing bytes also tells -0.0 from 0.0, which == does not. The counter grows on mismatches
    // only, and just the first four are printed; the total is checked after the loop.
    if (memcmp(&value, &expected, sizeof value) != 0 && ++wrong < 5) ADD_FAILURE() << text << ": " << value;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(InStreamTest, LineFeedsCountOnlyAsBlanksAndFieldEnds) {
  // The count goes 1, then 2 after a, 3 after b, 4 after the closing bracket and 5 when the field
  // d ends.
  Load("a\nb\n[x\ny]\nc\td\ne");
  SkipSpaces(stream);
  ReadString(stream, buffer);  // a, then one line feed
  ReadString(stream, buffer);  // b, then one
  ReadBoundComment(stream, buffer, '[', ']');  // the inner one is not counted; the next is
  EXPECT_EQ(4, stream->line);
  EXPECT_EQ(4, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_EQ(8, ReadStringUntil(stream, buffer, '\t'));
  EXPECT_EQ(5, stream->line);
}

TEST(CommandLine, NumbersTypedIntoEntries) {
  int n = 99;
  SetCommandLine("");
  EXPECT_EQ(0, GetCmdNumber(&n));

  SetCommandLine(" 7 8");
  EXPECT_EQ(1, GetCmdNumber(&n));
  EXPECT_EQ(7, n);
  // Each call goes on where the last one stopped, so one command line can fill several entries.
  // When nothing is left the result is 0 and the number keeps its old value.
  EXPECT_EQ(1, GetCmdNumber(&n));
  EXPECT_EQ(8, n);
  EXPECT_EQ(0, GetCmdNumber(&n));
  EXPECT_EQ(8, n);

  // A comma is not skipped between numbers: the second call finds it in front of the 8 and reports
  // no number.
  SetCommandLine("7,8");
  EXPECT_EQ(1, GetCmdNumber(&n));
  EXPECT_EQ(0, GetCmdNumber(&n));

  // A '-' alone is no number: the old value must stay and the caller must know.
  n = 99;
  SetCommandLine(" -");
  EXPECT_EQ(0, GetCmdNumber(&n));
  EXPECT_EQ(99, n);
  SetCommandLine("abc");
  EXPECT_EQ(0, GetCmdNumber(&n));

  double d = 99;
  // The comma is no decimal point either, so the value is 2 and the rest is left unread.
  SetCommandLine("2,5");
  EXPECT_EQ(1, GetCmdReal(&d));
  EXPECT_DOUBLE_EQ(2.0, d);
  SetCommandLine("  -1.5 3e2");
  EXPECT_EQ(1, GetCmdReal(&d));
  EXPECT_DOUBLE_EQ(-1.5, d);
  // The result is 1 although 3e2 ends the text, where ReadReal itself would return 0. Callers here
  // need to know only whether a number was stored.
  EXPECT_EQ(1, GetCmdReal(&d));
  EXPECT_DOUBLE_EQ(300.0, d);
  EXPECT_EQ(0, GetCmdReal(&d));
  SetCommandLine("-x");
  d = 99;
  EXPECT_EQ(0, GetCmdReal(&d));
  EXPECT_DOUBLE_EQ(99, d);
}

TEST(CommandLine, ReadersMayPassTheWorkStringItself) {
  GString* work = GetTempParserString();
  g_string_assign(work, "12 -4");
  // The text passed in is the content of the shared work string. Both numbers must still come out
  // right, so the command line may not depend on that string staying unchanged during the reads.
  SetCommandLine(work->str);
  int n = 0;
  EXPECT_EQ(1, GetCmdNumber(&n));
  EXPECT_EQ(12, n);
  EXPECT_EQ(1, GetCmdNumber(&n));
  EXPECT_EQ(-4, n);
  EXPECT_STREQ("string", GetCmdLineStream()->name);
}

}  // namespace
