// The resource compiler's dialog templates: the byte layouts of DIALOG and
// DIALOGEX, and the errors of bad sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/rc/rc.h"

namespace {

// Compiles dialog source text to template bytes and checks them field by field, then checks the
// errors that bad text raises. The text goes through tokenize and parse_dialogs, whose callback
// hands over a finished resource, and the data of the last one is kept. The layout tests read it
// with u16, u32 and wide, which use at(), so a template that is too short throws instead of being
// read past its end. They carry one offset through the parts of varying length, so a check holds
// only if the steps before it moved that offset rightly.
std::vector<unsigned char> compile(const std::string& text) {
  std::vector<unsigned char> data;
  q5rc::parse_dialogs(q5rc::tokenize(text), [&](q5rc::Resource r) {
    EXPECT_EQ(r.key.type, q5rc::kTypeDialog);
    data = r.data;
  });
  return data;
}

// Low byte first: the bytes 0x34 0x12 give 0x1234.
uint32_t u16(const std::vector<unsigned char>& d, size_t at) {
  return d.at(at) | (d.at(at + 1) << 8);
}
uint32_t u32(const std::vector<unsigned char>& d, size_t at) {
  return u16(d, at) | (u16(d, at + 2) << 16);
}
// Leaves `at` just past the ending zero, so reading "Hi" moves it by 6 bytes. Units are cut to a
// char, which is enough for the ASCII texts of these tests.
std::string wide(const std::vector<unsigned char>& d, size_t& at) {
  std::string s;
  for (uint32_t c; (c = u16(d, at)) != 0; at += 2) s += static_cast<char>(c);
  at += 2;
  return s;
}

TEST(DialogCompiler, ClassicTemplateLayout) {
  auto d = compile(
      "dialog 5 1, 2, 30, 40\n"
      "  style WS_POPUP | DS_MODALFRAME\n"
      "  caption \"Hi\"\n"
      "  font 8, \"Helv\"\n"
      "begin\n"
      "  DEFPUSHBUTTON \"OK\", 1, 3, 4, 5, 6\n"
      "  LTEXT \"Ab\", -1, 0, 0, 9, 9, NOT WS_GROUP | SS_NOPREFIX\n"
      "end\n");
  ASSERT_GE(d.size(), 18u);
  // style: the given bits, the caption's and DS_SETFONT
  EXPECT_EQ(u32(d, 0), 0x80000000u | 0x80u | 0x00C00000u | 0x40u);
  EXPECT_EQ(u32(d, 4), 0u);
  EXPECT_EQ(u16(d, 8), 2u);  // items
  EXPECT_EQ(u16(d, 10), 1u);
  EXPECT_EQ(u16(d, 12), 2u);
  EXPECT_EQ(u16(d, 14), 30u);
  EXPECT_EQ(u16(d, 16), 40u);
  // The fixed header takes 4 + 4 + 2 + 4 * 2 = 18 bytes; what follows varies in length.
  size_t at = 18;
  EXPECT_EQ(u16(d, at), 0u);      // no menu
  EXPECT_EQ(u16(d, at + 2), 0u);  // the dialog class
  at += 4;
  EXPECT_EQ(wide(d, at), "Hi");
  EXPECT_EQ(u16(d, at), 8u);
  at += 2;
  EXPECT_EQ(wide(d, at), "Helv");
  // Items start on multiples of 4. Here 22 + 6 for "Hi" + 2 + 10 for "Helv" is 40, which stays 40.
  at = (at + 3) & ~size_t{3};
  // The default push button: WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON
  EXPECT_EQ(u32(d, at), 0x50010001u);
  EXPECT_EQ(u16(d, at + 8), 3u);
  EXPECT_EQ(u16(d, at + 16), 1u);  // id
  // 0xFFFF says that a class number follows instead of a class name.
  EXPECT_EQ(u16(d, at + 18), 0xFFFFu);
  EXPECT_EQ(u16(d, at + 20), 0x80u);  // button
  at += 22;
  EXPECT_EQ(wide(d, at), "OK");
  EXPECT_EQ(u16(d, at), 0u);  // no creation data
  // Steps over the empty data count and rounds up: 68 + 2 = 70 becomes 72.
  at = (at + 2 + 3) & ~size_t{3};
  // The text without WS_GROUP, with SS_NOPREFIX; id -1 as 0xFFFF.
  EXPECT_EQ(u32(d, at), 0x50000080u);
  EXPECT_EQ(u16(d, at + 16), 0xFFFFu);
  EXPECT_EQ(u16(d, at + 20), 0x82u);
}

TEST(DialogCompiler, ExtendedTemplateLayout) {
  auto d = compile(
      "dialogex \"NAMED\" 0, 0, 10, 10, 99\n"
      "  style DS_SETFONT | WS_POPUP\n"
      "  exstyle WS_EX_TOOLWINDOW\n"
      "  menu 7\n"
      "  class \"MyDlg\"\n"
      "  font 9, \"Arial\", 700, 1, 2\n"
      "  CONTROL \"x\", 70000, \"custbutt\", WS_TABSTOP, 1, 2, 3, 4, WS_EX_CLIENTEDGE, 55 data 1 2 3\n"
      "end\n");
  // The pair 1 and 0xFFFF tells an extended template from a classic one, which has its style here.
  EXPECT_EQ(u16(d, 0), 1u);
  EXPECT_EQ(u16(d, 2), 0xFFFFu);
  EXPECT_EQ(u32(d, 4), 99u);           // help id
  EXPECT_EQ(u32(d, 8), 0x80u);         // extended style
  EXPECT_EQ(u32(d, 12), 0x80000040u);  // style
  EXPECT_EQ(u16(d, 16), 1u);
  // The extended header takes 2 + 2 + 4 + 4 + 4 + 2 + 8 = 26 bytes.
  size_t at = 26;
  EXPECT_EQ(u16(d, at), 0xFFFFu);
  EXPECT_EQ(u16(d, at + 2), 7u);  // menu 7
  at += 4;
  EXPECT_EQ(wide(d, at), "MyDlg");
  EXPECT_EQ(u16(d, at), 0u);  // no caption
  at += 2;
  EXPECT_EQ(u16(d, at), 9u);
  EXPECT_EQ(u16(d, at + 2), 700u);
  EXPECT_EQ(d.at(at + 4), 1u);
  EXPECT_EQ(d.at(at + 5), 2u);
  at += 6;
  EXPECT_EQ(wide(d, at), "Arial");
  at = (at + 3) & ~size_t{3};
  EXPECT_EQ(u32(d, at), 55u);         // help id
  EXPECT_EQ(u32(d, at + 4), 0x200u);  // extended style
  // The source names only WS_TABSTOP; the compiler adds WS_CHILD and WS_VISIBLE.
  EXPECT_EQ(u32(d, at + 8), 0x50010000u);
  // 70000 does not fit in 16 bits, so a shortened id would show up here.
  EXPECT_EQ(u32(d, at + 20), 70000u);  // 32-bit id
  at += 24;
  EXPECT_EQ(wide(d, at), "custbutt");
  EXPECT_EQ(wide(d, at), "x");
  EXPECT_EQ(u16(d, at), 3u);
  EXPECT_EQ(d.at(at + 2), 1u);
  EXPECT_EQ(d.at(at + 4), 3u);
  // Two bytes of count and three of data end the template, with no padding after the last item.
  EXPECT_EQ(d.size(), at + 5);
}

TEST(DialogCompiler, BadSourcesNameTheLine) {
  // Lines count from 1. A missing font or 'end' is reported at the line where the dialog starts.
  struct Case {
    const char* text;
    int line;
    const char* words;
  } cases[] = {
      {"dialog 1 0, 0, 10\nend\n", 1, "','"},
      {"dialog 1 0, 0, 10, 10\n  PUSHBUTTON \"a\" 1, 0, 0, 1, 1\nend\n", 2, "','"},
      {"dialog 1 0, 0, 10, 10\n  LTEXT \"a\", 1, 0, 0, 1, 1, WS_BOGUS\nend\n", 2, "not a style name"},
      {"dialog 1 0, 0, 10, 10\n  WIDGET \"a\", 1, 0, 0, 1, 1\nend\n", 2, "not a control statement"},
      {"dialog 1 0, 0, 10, 10\n  LTEXT \"a\", 1, 0, 0, 1, 1\n  caption \"late\"\nend\n", 3,
       "before the controls"},
      {"dialog 1 0, 0, 10, 10\n  font 8, \"Helv\", 400, 0, 0\nend\n", 2, "dialogex"},
      {"dialog 1 0, 0, 10, 10\n  style DS_SETFONT\nend\n", 1, "font"},
      {"dialog 1 0, 0, 10, 10\n", 1, "no 'end'"},
      {"dialog 1 0, 0, 10, 10\n  CONTROL \"a\", 1, widget, 0, 0, 0, 1, 1\nend\n", 2, "quote"},
  };
  for (const Case& c : cases) {
    try {
      compile(c.text);
      // Does not stop the test, so the cases after an accepted source still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const q5rc::SourceError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << c.text << " gave " << e.what();
    }
  }
}

}  // namespace
