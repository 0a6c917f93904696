// Text helpers and the save step every writer ends with.
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/biogeo.h"
#include "core/headless.h"
#include "output/out.h"
#include "support/file_limit.h"

namespace {

// Only the first separator counts: "1,5,2" becomes "1.5,2", while "1.5,2" already has its point
// and keeps the comma.
TEST(TextHelpers, CheckRealStrTurnsOnlyADecimalComma) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"3,25", "3.25"},     {"3.25", "3.25"},   {"1.5,2", "1.5,2"},
      {"1,5,2", "1.5,2"},   {"", ""},           {"-0,000001", "-0.000001"},
  };
  for (const Case& c : cases) {
    // The text is changed in place, so the function gets a writable copy and not the literal.
    gchar* text = g_strdup(c.in);
    CheckRealStr(text);
    EXPECT_STREQ(c.out, text) << c.in;
    g_free(text);
  }
}

// A final dot with nothing or only a blank behind it is no extension, so "out." gets a second dot
// and becomes "out..xml". A name that starts with its only dot, such as ".hidden", counts as
// having one.
TEST(TextHelpers, CheckExtentionAddsOneWhenTheNameHasNone) {
  struct Case {
    const char* name;
    const char* result;
  } cases[] = {
      {"out", "out.xml"},
      {"out.txt", "out.txt"},
      {"out.", "out..xml"},
      {"out. ", "out. .xml"},
      {"out..", "out...xml"},
      // Only the file's own name counts, not the folders above it.
      {"/home/a.b/out", "/home/a.b/out.xml"},
      {"./out", "./out.xml"},
      {"my.dir/out", "my.dir/out.xml"},
      {"my.dir/out.txt", "my.dir/out.txt"},
      {"my.dir/", "my.dir/.xml"},
      {".hidden", ".hidden"},
      {"", ".xml"},
  };
  for (const Case& c : cases) {
    // The copy is handed over to CheckExtention; from here on only the pointer it returns is used
    // and freed.
    gchar* name = CheckExtention(g_strdup(c.name), "xml");
    EXPECT_STREQ(c.result, name) << c.name;
    g_free(name);
  }
}

// Tabs and vertical tabs end the date as a space does, and a text that starts with a blank gives
// an empty string rather than null.
TEST(TextHelpers, DateStringStopsAtTheFirstBlank) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"2009-05-12 about noon", "2009-05-12"},
               {"12/5/1999\tvisit", "12/5/1999"},
               {"1999", "1999"},
               {"1999\v", "1999"},
               {" lead", ""}};
  for (const Case& c : cases) {
    GString* date = DateString(c.in);
    EXPECT_STREQ(c.out, date->str) << c.in;
    g_string_free(date, TRUE);
  }
}

// Gives each test a temporary folder of its own and an empty error list. The path names a file in
// that folder which does not exist until a test writes it.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorded errors belong to the whole process, so those of an earlier test are dropped
    // before this one compares the list.
    HeadlessClearErrors();
    dir = g_dir_make_tmp("nef-save-XXXXXX", nullptr);
    path = std::string(dir) + "/saved.txt";
  }
  void TearDown() override {
    // g_rmdir removes only an empty folder, so the saved file goes first. A test that leaves other
    // entries in the folder has to remove them itself.
    g_remove(path.c_str());
    g_rmdir(dir);
    g_free(dir);
  }
  // The marker keeps a missing file apart from an empty one, which gives "". Building the string
  // with its length also keeps any zero bytes.
  std::string Contents(const std::string& file) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &text, &length, nullptr)) return "<missing>";
    std::string s(text, length);
    g_free(text);
    return s;
  }
  // The messages are joined without a separator; they bring their own line feeds, which is why the
  // expected texts start with one. An empty result means nothing was reported.
  std::string Errors() {
    std::string all;
    for (guint i = 0; i < HeadlessErrors()->len; ++i)
      all += static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), i));
    return all;
  }
  gchar* dir = nullptr;
  std::string path;
};

TEST_F(SaveTest, WritesTheWholeTextAndReplacesAnOldFile) {
  g_file_set_contents(path.c_str(), "an older and longer text", -1, nullptr);
  // The new text is shorter than the old, so a leftover tail would show, and its percent sign
  // would be damaged if the text were used as a print format.
  EXPECT_TRUE(SaveText(path.c_str(), g_string_new("<Nef>\n\t100%\n</Nef>\n")));
  EXPECT_EQ("<Nef>\n\t100%\n</Nef>\n", Contents(path));
  // An empty text is a valid save: it leaves an empty file, not a missing one.
  EXPECT_TRUE(SaveText(path.c_str(), g_string_new("")));
  EXPECT_EQ("", Contents(path));
  EXPECT_EQ("", Errors());
}

TEST_F(SaveTest, MissingFolderIsReportedAndNothingIsWritten) {
  // The "%s" in the folder name must come out unchanged in the message, which shows that the path
  // is not taken for a format.
  std::string missing = std::string(dir) + "/no %s folder/out.xml";
  EXPECT_FALSE(SaveText(missing.c_str(), g_string_new("data")));
  EXPECT_EQ("\nUnable to open " + missing + "\n" + g_strerror(ENOENT) + "\n", Errors());
  EXPECT_EQ("<missing>", Contents(missing));
}

// A device cannot be replaced by a rename: it is written in place, and its
// failures are reported as a file's.
TEST_F(SaveTest, DevicesAreWrittenInPlace) {
  EXPECT_TRUE(SaveText("/dev/null", g_string_new("gone")));
  // Replacing the device through a rename would leave a regular file under its name, so its type
  // is checked as well as its existence.
  EXPECT_TRUE(g_file_test("/dev/null", G_FILE_TEST_EXISTS) && !g_file_test("/dev/null", G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ("", Errors());
  if (!g_file_test("/dev/full", G_FILE_TEST_EXISTS)) GTEST_SKIP() << "no /dev/full";
  // Every write to /dev/full fails with ENOSPC. A text this short can wait in a stdio buffer,
  // where the failure shows only at the flush or close.
  EXPECT_FALSE(SaveText("/dev/full", g_string_new("a little text")));
  EXPECT_EQ(std::string("\nUnable to save whole data\nFile /dev/full\n") + g_strerror(ENOSPC) + "\n", Errors());
}

// The folder is read in no fixed order, so the names are sorted for comparison. Each is copied at
// once, as GLib owns the returned text, and a folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const char* folder) {
  std::vector<std::string> names;
  GDir* d = g_dir_open(folder, 0, nullptr);
  while (const gchar* name = d ? g_dir_read_name(d) : nullptr) names.push_back(name);
  if (d) g_dir_close(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails half way (here the process may not grow a file past
// 4 KB) leaves the old file as it was and no temporary beside it.
TEST_F(SaveTest, AFailedWriteKeepsTheOldFileWhole) {
  const std::string old = "<Nef>\n<Tree>old data</Tree>\n</Nef>\n";
  g_file_set_contents(path.c_str(), old.c_str(), -1, nullptr);
  {
    // The limit holds only inside these braces, after the old file is written. The 10000 bytes
    // pass 4096, so the save fails with EFBIG.
    FileSizeLimit limit(4096);
    EXPECT_FALSE(SaveText(path.c_str(), g_string_new(std::string(10000, 'x').c_str())));
  }
  EXPECT_EQ("\nUnable to save whole data\nFile " + path + "\n" + g_strerror(EFBIG) + "\n", Errors());
  EXPECT_EQ(old, Contents(path));
  // The one entry left shows that no temporary file was forgotten.
  EXPECT_EQ(std::vector<std::string>{"saved.txt"}, FolderEntries(dir));
}

// A save through a link replaces the file it points to and keeps the link;
// the replaced file keeps its mode.
TEST_F(SaveTest, ALinkAndTheModeOfTheOldFileStay) {
  const std::string link = std::string(dir) + "/link.txt";
  g_file_set_contents(path.c_str(), "old", -1, nullptr);
  g_chmod(path.c_str(), 0640);
  // The link's target is relative, so it resolves from the link's own folder and not from the
  // working directory.
  ASSERT_EQ(0, symlink("saved.txt", link.c_str()));
  EXPECT_TRUE(SaveText(link.c_str(), g_string_new("new")));
  EXPECT_TRUE(g_file_test(link.c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ("new", Contents(path));
  GStatBuf st;
  ASSERT_EQ(0, g_stat(path.c_str(), &st));
  // The mask drops the file type bits of st_mode and leaves the permission bits to compare.
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ((std::vector<std::string>{"link.txt", "saved.txt"}), FolderEntries(dir));
  // The folder must be empty but for saved.txt when TearDown removes it.
  g_remove(link.c_str());
}

// A disk that fills up: a small memory file system mounted for the test (as
// root only; skipped elsewhere, where the test above holds the property).
class FullDiskTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    // A skip here keeps the test body from running, but TearDown still runs; the mounted flag
    // tells it whether there is anything to unmount.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (mount("tmpfs", dir, "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs: " << g_strerror(errno);
    mounted = true;
  }
  void TearDown() override {
    // The unmount comes first because a folder cannot be removed while something is mounted on it.
    // It also discards the filler and the saved file with the memory file system.
    if (mounted) umount2(dir, MNT_DETACH);
    SaveTest::TearDown();
  }
  // Fills the disk to its last byte.
  void Fill() {
    std::string filler = std::string(dir) + "/filler";
    FILE* f = fopen(filler.c_str(), "w");
    ASSERT_NE(nullptr, f);
    // Without a buffer each byte reaches the file system at once, so the loop ends at the first
    // byte that finds no room.
    setvbuf(f, nullptr, _IONBF, 0);
    while (fputc('f', f) != EOF) {
    }
    fclose(f);
  }
  bool mounted = false;
};

TEST_F(FullDiskTest, AFullDiskKeepsTheOldFileWhole) {
  // With 4 KB pages the old 18000 bytes and the new 20000 take five pages each. Both copies fit
  // into 64 KB together, so the later save succeeds once the filler is gone.
  const std::string old(18000, 'o');
  ASSERT_TRUE(g_file_set_contents(path.c_str(), old.c_str(), -1, nullptr));
  Fill();
  EXPECT_FALSE(SaveText(path.c_str(), g_string_new(std::string(20000, 'n').c_str())));
  EXPECT_EQ("\nUnable to save whole data\nFile " + path + "\n" + g_strerror(ENOSPC) + "\n", Errors());
  EXPECT_EQ(old, Contents(path));
  EXPECT_EQ((std::vector<std::string>{"filler", "saved.txt"}), FolderEntries(dir));
  // With room again the same save goes through.
  g_remove((std::string(dir) + "/filler").c_str());
  // The failed save's message is dropped so that the last check sees only the errors of the second
  // save.
  HeadlessClearErrors();
  EXPECT_TRUE(SaveText(path.c_str(), g_string_new(std::string(20000, 'n').c_str())));
  EXPECT_EQ(std::string(20000, 'n'), Contents(path));
  EXPECT_EQ("", Errors());
}

// The log text stays the caller's, usable after the call and for a second one. A failure is seen
// here only through the recorded error.
TEST_F(SaveTest, WriteOutLogKeepsTheCallersText) {
  const char* log = "Tree 1: 3 nodes\n";
  WriteOutLog(path.c_str(), log);
  EXPECT_EQ(log, Contents(path));
  EXPECT_STREQ("Tree 1: 3 nodes\n", log);
  std::string missing = std::string(dir) + "/none/log.txt";
  WriteOutLog(missing.c_str(), log);
  EXPECT_EQ("\nUnable to open " + missing + "\n" + g_strerror(ENOENT) + "\n", Errors());
}

}  // namespace

namespace {

// Each form changes just what would end or break its context. NEXUS words of letters, digits and
// underscores stay bare; others are put in quotes with inner quotes doubled, and an empty name
// becomes ''. TNT forms have no escape, so offending characters turn into underscores.
TEST(TextHelpers, AppendQuotedWritesDataTextsAsEachFormatNeeds) {
  struct Case {
    QuoteForm form;
    const char* in;
    const char* out;
  } cases[] = {
      {QUOTE_NATIVE, "Lizards & kin <2024>", "Lizards &amp; kin &lt;2024&gt;"},
      {QUOTE_NATIVE, "&&<>\"plain", "&amp;&amp;&lt;&gt;&quot;plain"},
      {QUOTE_XML, "Lizards & kin <2024>", "Lizards &amp; kin &lt;2024&gt;"},
      {QUOTE_XML, "plain \"quoted\" 'too'", "plain &quot;quoted&quot; 'too'"},
      {QUOTE_XML_COMMENT, "a--b---c -", "a- -b- - -c -"},
      {QUOTE_NEXUS, "Anolis_alpha", "Anolis_alpha"},
      {QUOTE_NEXUS, "node_12", "node_12"},
      {QUOTE_NEXUS, "unnamed tree 0", "'unnamed tree 0'"},
      {QUOTE_NEXUS, "O'Brien's anole", "'O''Brien''s anole'"},
      {QUOTE_NEXUS, "A,B", "'A,B'"},
      {QUOTE_NEXUS, "Anolis (morphology)", "'Anolis (morphology)'"},
      {QUOTE_NEXUS, "x-1", "'x-1'"},
      {QUOTE_NEXUS, "", "''"},
      {QUOTE_TNT, "unnamed tree\t0 x", "unnamed_tree_0_x"},
      {QUOTE_TNT, "a;b[c]d'e\"f", "a_b_c_d_e_f"},
      {QUOTE_NEXUS_COMMENT, "tree [a] ]b[ c", "tree (a) )b( c"},
      {QUOTE_TNT_TITLE, "O'Brien's tree", "O_Brien_s tree"},
      {QUOTE_CDATA, "a]]>b ]] > ]]]>]>", "a]]]]><![CDATA[>b ]] > ]]]]]><![CDATA[>]>"},
      {QUOTE_CDATA, "]]>", "]]]]><![CDATA[>"},
      {QUOTE_TAB_FIELD, "a\tb\nc\r\nd e", "a b c  d e"},
  };
  // Two cases need splitting. In an XML comment two hyphens may not meet, so "---" becomes "- -
  // -". In CDATA a "]]>" would end the section, so it is closed after "]]" and a new one opened
  // before ">".
  for (const Case& c : cases) {
    GString* out = g_string_new("");
    AppendQuoted(out, c.in, c.form);
    EXPECT_STREQ(c.out, out->str) << c.in;
    g_string_free(out, TRUE);
  }
}

TEST(TextHelpers, AppendRealWritesADecimalPoint) {
  GString* out = g_string_new("");
  AppendReal(out, "%.6f", -169.5);
  // The blank goes in between the two calls, so the result also shows that AppendReal adds to the
  // string and does not replace it. 2/3 rounds to 0.667 with three decimals.
  g_string_append_c(out, ' ');
  AppendReal(out, "%.3f", 2.0 / 3.0);
  EXPECT_STREQ("-169.500000 0.667", out->str);
  g_string_free(out, TRUE);
}

}  // namespace
