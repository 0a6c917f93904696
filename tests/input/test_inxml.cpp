// The XML tokenizer, detection and the event driver with its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "core/biogeo.h"
#include "core/headless.h"
#include "input/inxml.h"

namespace {

class XMLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stream = CreateInStream();
    name = g_string_new(nullptr);
    value = g_string_new(nullptr);
    HeadlessClearErrors();
  }
  void TearDown() override {
    DestroyInStream(stream);
    g_string_free(name, TRUE);
    g_string_free(value, TRUE);
  }
  void Load(const char* text) {
    SetInStreamToString(stream, text);
    SkipSpaces(stream);
  }
  InStream* stream = nullptr;
  GString* name = nullptr;
  GString* value = nullptr;
  guint16 flags = 0;
};

TEST_F(XMLTest, TagKinds) {
  struct Case {
    const char* text;
    guint16 flags;
    const char* name;
    gchar ch;  // where the stream stands afterwards
  } cases[] = {
      {"<Tree>x", XML_OPEN, "tree", 'x'},
      {"<tree>\n  x", XML_OPEN, "tree", 'x'},
      {"</TREE>x", XML_CLOSE, "tree", 'x'},
      {"</tree  >x", XML_CLOSE, "tree", 'x'},
      {"<Node id=\"5\"/>", XML_OPEN | XML_PARAMS, "node", 'i'},
      {"<node   >", XML_OPEN | XML_PARAMS, "node", '>'},
      {"<br/> x", XML_EMPTY, "br", 'x'},
      {"<!-- a <b> -- c -->x", XML_COMMENT, "", 'x'},
      {"<!DOCTYPE nef>x<!-- -->y", XML_COMMENT, "", 'y'},
      {"<![CDATA[ <a> ]] ]]>x", XML_COMMENT, "", 'x'},
      {"<?xml-stylesheet a?>", XML_OPEN | XML_PARAMS, "?xml-stylesheet", 'a'},
      {"<tree", 0, "tree", 0},
      {"<!-- never closed", 0, "", 0},
      {"<br/", 0, "br", 0},
      {"x<a>", 0, "", 'x'},
  };
  for (const Case& c : cases) {
    Load(c.text);
    ReadToken(stream, name, &flags);
    EXPECT_EQ(c.flags, flags) << c.text;
    EXPECT_STREQ(c.name, name->str) << c.text;
    EXPECT_EQ(c.ch, stream->ch) << c.text;
  }
}

TEST_F(XMLTest, LongNamesFoldOnlyASCIICapitals) {
  // Every length and ending around the eight-byte steps, the bytes next to
  // 'A' and 'Z', and UTF-8, which stays as it is.
  const std::string sample = "@AZ[`az{Gen\xC3\x89ro_Spec9ies-X.Y:";
  for (size_t length = 1; length <= sample.size(); ++length) {
    std::string tag = sample.substr(0, length);
    std::string folded = tag;
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    for (const char* ending : {">", "/>", " a=\"1\">", "\n>"}) {
      std::string text = "<" + tag + ending + "</" + tag + ">";
      Load(text.c_str());
      ReadToken(stream, name, &flags);
      EXPECT_EQ(folded, name->str) << text;
      EXPECT_NE(0, flags) << text;
    }
    std::string attribute = "<a " + tag + "=\"v\">";
    Load(attribute.c_str());
    ReadToken(stream, name, &flags);
    ReadXMLTokenParam(stream, name, value, &flags);
    EXPECT_EQ(folded, name->str) << attribute;
    EXPECT_EQ(XML_TAG_END, flags) << attribute;
  }
}

TEST_F(XMLTest, Attributes) {
  Load("<Node ID=\"5\" Name=\"A b\nC\">t");
  ReadToken(stream, name, &flags);
  ASSERT_EQ(XML_OPEN | XML_PARAMS, flags);
  ReadXMLTokenParam(stream, name, value, &flags);
  EXPECT_EQ(XML_PARAMS, flags);
  EXPECT_STREQ("id", name->str);
  EXPECT_STREQ("5", value->str);
  ReadXMLTokenParam(stream, name, value, &flags);
  EXPECT_EQ(XML_TAG_END, flags);
  EXPECT_STREQ("name", name->str);
  EXPECT_STREQ("A b\nC", value->str);
  EXPECT_EQ('t', stream->ch);
  EXPECT_EQ(2, stream->line);  // the value's line feed is counted
  Load("<a v=\"x &amp; &#60;y&gt; R&D\">");
  ReadToken(stream, name, &flags);
  ReadXMLTokenParam(stream, name, value, &flags);
  EXPECT_STREQ("x & <y> RandD", value->str);

  struct Case {
    const char* text;
    std::vector<guint16> flags;  // one per ReadXMLTokenParam call
  } cases[] = {
      {"<Node id=\"5\"/>", {0, XML_EMPTY_END}},
      {"<Node id=\"5\" />", {XML_PARAMS, XML_EMPTY_END}},
      {"<Node id=\"5\"   >", {XML_PARAMS, XML_TAG_END}},
      {"<Node id='5'>", {0}},
      {"<Node id = \"5\">", {0}},
      {"<Node id=\"5", {0}},
      {"<Node id=\"5\"/x", {0, 0}},
  };
  for (const Case& c : cases) {
    Load(c.text);
    ReadToken(stream, name, &flags);
    for (guint16 expected : c.flags) {
      ReadXMLTokenParam(stream, name, value, &flags);
      EXPECT_EQ(expected, flags) << c.text;
    }
  }
}

TEST_F(XMLTest, SkippingTheRestOfAStartTag) {
  struct Case {
    const char* text;
    guint16 result;
  } cases[] = {
      {"<a x=\"1\" y=\"2\">", XML_TAG_END},
      {"<a x=\"1\"/>", XML_EMPTY_END},
      {"<a x=\"1\" />", XML_EMPTY_END},
      {"<a x=\"1\"", 0},
  };
  for (const Case& c : cases) {
    Load(c.text);
    ReadToken(stream, name, &flags);
    EXPECT_EQ(c.result, SkipParams(stream)) << c.text;
  }
}

TEST_F(XMLTest, ElementText) {
  struct Case {
    const char* text;
    guint16 flags;
    const char* content;
    gint16 status;
  } cases[] = {
      // The five entities and character references are decoded; a lone '&'
      // or one that names nothing reads as "and", as files written before
      // entities were decoded need.
      {"<a>a &amp; b &lt;&gt;&quot;&apos;</a>", XML_TEXT, "a & b <>\"'", 1},
      {"<a>&#233;&#xE9;&#x1F600;&#38;amp;</a>", XML_TEXT, "\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80&amp;", 1},
      {"<a>R&D &nbsp; &amp &#0; &#xD800; &#; &#x110000;</a>", XML_TEXT,
       "RandD andnbsp; andamp and#0; and#xD800; and#; and#x110000;", 1},
      {"<a>Keeps Case\r\n  and blanks \n</a>", XML_TEXT, "Keeps Case\n  and blanks \n", 1},
      {"<a><b>", XML_NO_TEXT, "", 1},
      {"<a>!bang</a>", XML_TEXT, "bang", 1},
      {"<a>![x]y]]<b>", XML_CDATA, "", 1},
      {"<a>cut short", XML_TEXT, "cut short", 0},
  };
  for (const Case& c : cases) {
    Load(c.text);
    ReadToken(stream, name, &flags);
    ReadXMLContent(stream, value, &flags);
    EXPECT_EQ(c.flags, flags) << c.text;
    EXPECT_STREQ(c.content, value->str) << c.text;
    EXPECT_EQ(c.status, stream->status) << c.text;
    if (c.status) {
      EXPECT_EQ('<', stream->ch) << c.text;
      // Line feeds in text are counted, as an editor counts them.
      EXPECT_EQ(1 + std::count(c.text, c.text + strlen(c.text), '\n'), stream->line) << c.text;
    }
  }
}

TEST_F(XMLTest, Detection) {
  struct Case {
    std::string text;
    int isXML;
    gchar ch;  // where the stream stands afterwards
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<Anything/>", 1, '<'},
      {"<?xml version=\"1.0\"", 0, '<'},
      {"  <document>", 1, '<'},
      {"<Document>", 1, '<'},
      {"<other>", 0, '<'},
      {"</nef>", 0, '<'},
      {"plain text", 0, 'p'},
      {"", 0, 0},
      // Every root a reader knows, without a declaration.
      {"<Nef>", 1, '<'},
      {"<phyloxml xmlns=\"http://www.phyloxml.org\">", 1, '<'},
      {"<kml>", 1, '<'},
      {"<NefResults>", 1, '<'},
      {"<gbifResponse>", 1, '<'},
      {"<!-- written by hand -->\n<nef>", 1, '<'},
      // A byte-order mark, with or without a declaration.
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><x/>", 1, '<'},
      {"\xEF\xBB\xBF\n<nef>", 1, '<'},
      {"\xEF\xBB\xBF<other>", 0, '<'},
  };
  for (const Case& c : cases) {
    SetInStreamToString(stream, c.text.c_str());
    SkipSpaces(stream);
    EXPECT_EQ(c.isXML, IsXMLFile(stream)) << c.text;
    EXPECT_EQ(c.ch, stream->ch) << c.text;
  }

  // Detection leaves the stream where the driver can read the root.
  SetInStreamToString(stream, "\xEF\xBB\xBF\n<Nef>");
  ASSERT_EQ(1, IsXMLFile(stream));
  EXPECT_EQ(2, stream->line);
  ReadToken(stream, name, &flags);
  EXPECT_EQ(XML_OPEN, flags);
  EXPECT_STREQ("nef", name->str);
}

// A reader in miniature: the first start tag becomes the root, the others are
// recorded with their parent; elements named "text" have their text read.
struct Recorder {
  XMLParser parser{};
  InStream* in = nullptr;
  GString* token = nullptr;
  std::vector<std::string> events;
  bool useOnError = false;
  bool failOnEnd = false;
  int errorCalls = 0;
};
Recorder* rec;

gint16 RecordOpen() {
  XMLParser* p = &rec->parser;
  const gchar* parent = GetPrevToken(p);
  std::string event = std::string("<") + p->token->str + (parent ? std::string(" in ") + parent : "");
  rec->events.push_back(event);
  if (!p->rootTag) p->rootTag = g_strdup(p->token->str);
  if (strcmp(p->token->str, "text") == 0) {
    if (p->tokenFlags & XML_PARAMS && SkipParams(p->in) == XML_EMPTY_END) {
      RemoveFromTokenList(p);
      return 1;
    }
    ReadXMLContent(p->in, p->token, &p->tokenFlags);
    rec->events.push_back(std::string("text:") + p->token->str);
    return p->in->status;
  }
  if (strcmp(p->token->str, "skip") == 0) return IgnoreOpenTag(p);
  if (strcmp(p->token->str, "push") == 0) {
    // As a reader that reads a child itself and leaves its name open.
    PushToken(p, "b", 1);
    return 1;
  }
  if (p->tokenFlags & XML_PARAMS && SkipParams(p->in) == XML_EMPTY_END) RemoveFromTokenList(p);
  return 1;
}

gint16 RecordEnd() {
  rec->events.push_back(std::string("</") + rec->parser.token->str);
  return rec->failOnEnd ? 0 : 1;
}

gint16 RecordError() {
  ++rec->errorCalls;
  OnError();
  return -1;
}

class DriverTest : public XMLTest {
 protected:
  void SetUp() override {
    XMLTest::SetUp();
    recorder.in = stream;
    recorder.token = g_string_new(nullptr);
    rec = &recorder;
  }
  void TearDown() override {
    g_string_free(recorder.token, TRUE);
    rec = nullptr;
    XMLTest::TearDown();
  }
  int Read(const char* text, bool withCallbacks = true) {
    SetInStreamToString(stream, text);
    SkipSpaces(stream);
    IsXMLFile(stream);  // as every reader does: it steps over a declaration
    XMLParser& p = recorder.parser;
    p.in = stream;
    p.token = recorder.token;
    p.onOpen = withCallbacks ? RecordOpen : nullptr;
    p.onEnd = withCallbacks ? RecordEnd : nullptr;
    p.onError = recorder.useOnError ? RecordError : nullptr;
    int result = ReadXMLFile(&p);
    EXPECT_EQ(nullptr, p.rootTag);
    EXPECT_EQ(nullptr, p.tokenStack);
    return result;
  }
  std::string Errors() {
    std::string all;
    for (guint i = 0; i < HeadlessErrors()->len; ++i)
      all += static_cast<const char*>(g_ptr_array_index(HeadlessErrors(), i));
    return all;
  }
  Recorder recorder;
};

TEST_F(DriverTest, DeliversElementsUntilTheRootEnds) {
  EXPECT_EQ(1, Read("<?xml version=\"1.0\"?>\n<Root a=\"1\">\n"
                    "  <!-- note --><![CDATA[ <x> ]]>\n"
                    "  <Skip b=\"2\">ignored<Inner/><inner>x</inner></skip>\n"
                    "  <br/><TEXT>A &amp; B</text><text />\n"
                    "</root><after>"));
  std::vector<std::string> expected = {
      "<root",         "<skip in root",    "<inner in skip", "</inner",      "</skip",
      "<text in root", "text:A & B", "</text",         "<text in root"};
  EXPECT_EQ(expected, recorder.events);
  EXPECT_EQ("", Errors());
}

TEST_F(DriverTest, MixedContentIsSkipped) {
  EXPECT_EQ(1, Read("<r>\n<skip>one<br/>two\nthree<b>x</b>four</skip>\n<p>five</p></r>"));
  EXPECT_EQ(1, Read("<r><text>one</text>two<text>three</text>\n</r>"));
  EXPECT_EQ("", Errors());
  // Skipped text does not hide a nesting fault, nor a text cut short.
  EXPECT_EQ(0, Read("<r><skip>one<br/>two\n</z>"));
  EXPECT_EQ(0, Read("<r><skip>one<br/>two"));
  EXPECT_EQ(
      "\nReading '</z>', expecting token: </skip>\nFile string, line 2\n"
      "\nUnexpected file format\nFile string, line 1\n",
      Errors());
}

TEST_F(DriverTest, SlotsOfClosedNamesFitTheNamesThatFollow) {
  // A name a reader pushed, then a longer one in its slot, then one longer
  // than any slot kept.
  const std::string longest(60, 'n');
  const std::string text = "<r><push></b><a_much_longer_element_name>x</a_much_longer_element_name><" + longest +
                           ">y</" + longest + "><c/></push></r>";
  EXPECT_EQ(1, Read(text.c_str()));
  EXPECT_EQ("", Errors());
}

TEST_F(DriverTest, Messages) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"</a>", "\nUnexpected '</a>' token\nFile string, line 1\n"},
      {"<a><b>\n</a>", "\nReading '</a>', expecting token: </b>\nFile string, line 2\n"},
      {"<a>\n<b></b>\n", "\nUnexpected file format\nFile string, line 3\n"},
      {"<a><b>text", "\nUnexpected file format\nFile string, line 1\n"},
      {"<a><skip>text", "\nUnexpected file format\nFile string, line 1\n"},
      {"<a><b>\nmore text\n", "\nUnexpected file format\nFile string, line 3\n"},
      // Every line feed counts: between tags, inside tags, texts and comments.
      {"<a\n>\n<b x=\"1\"\n y=\"2\">\n</c>",
       "\nReading '</c>', expecting token: </b>\nFile string, line 5\n"},
      {"<a><b>one\ntwo\n<!-- x\ny -->\n</c>", "\nReading '</c>', expecting token: </b>\nFile string, line 5\n"},
      {"<a></%s%d%n>", "\nReading '</%s%d%n>', expecting token: </a>\nFile string, line 1\n"},
  };
  for (const Case& c : cases) {
    HeadlessClearErrors();
    recorder.events.clear();
    EXPECT_EQ(0, Read(c.text)) << c.text;
    EXPECT_EQ(c.message, Errors()) << c.text;
  }
}

TEST_F(DriverTest, ErrorCallbackDecidesTheResult) {
  recorder.useOnError = true;
  EXPECT_EQ(-1, Read("<a></b>"));
  EXPECT_EQ(1, recorder.errorCalls);
  EXPECT_EQ("\nReading '</b>', expecting token: </a>\nFile string, line 1\n", Errors());

  // A failing end callback stops the read without a message of the driver.
  HeadlessClearErrors();
  recorder.failOnEnd = true;
  EXPECT_EQ(-1, Read("<a><b></b></a>"));
  EXPECT_EQ(2, recorder.errorCalls);
  EXPECT_EQ("", Errors());

  recorder.useOnError = false;
  HeadlessClearErrors();
  EXPECT_EQ(0, Read("<a><b></b></a>"));
  EXPECT_EQ(0u, HeadlessErrors()->len);
}

TEST_F(DriverTest, WithoutCallbacksEveryElementIsTransparent) {
  // No root is declared, so the read runs to the end of the text.
  EXPECT_EQ(0, Read("<a x=\"1\">t<b/><c y=\"2\"/>u</a>", false));
  EXPECT_EQ("\nUnexpected file format\nFile string, line 1\n", Errors());
}

TEST_F(DriverTest, TokenStackNamesTheParent) {
  XMLParser p{};
  EXPECT_EQ(nullptr, GetPrevToken(&p));
  PushToken(&p, "outer", 5);
  EXPECT_EQ(nullptr, GetPrevToken(&p));
  PushToken(&p, "inner", 5);
  EXPECT_STREQ("outer", GetPrevToken(&p));
  RemoveFromTokenList(&p);
  EXPECT_STREQ("outer", static_cast<const char*>(p.tokenStack->data));
  RemoveFromTokenList(&p);
  EXPECT_EQ(nullptr, p.tokenStack);
  RemoveFromTokenList(&p);
  CleanTokenStack(nullptr);
}

}  // namespace
