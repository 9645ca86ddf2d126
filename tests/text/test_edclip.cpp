// The text clipboard: the forms a copy puts on the clipboard, the form a
// paste takes (the program's own only while the display editor is in
// charge), long plain text cut with message 105, blocks without a NUL, and
// the input method binding that fails once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "frame/clp.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "layout_test_util.h"
#include "text/edcaret.h"
#include "text/edclip.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/rtfread.h"
#include "toolbox/pending.h"
#include "win/clipboard.h"
#include "win/dialogs_testing.h"
#include "win/shell.h"
#include "win/user_testing.h"

namespace {

using namespace win;

bool g_in_charge = false;

class ClipboardTest : public layout_test::LayoutTest {
 protected:
  void SetUp() override {
    // A clipboard of this process's own: other tests run beside this one.
    static const std::string folder = test::use_private_runtime_folder();
    folder_ = folder;
    LayoutTest::SetUp();
    main_ = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND(), HMENU(),
                            HINSTANCE(), nullptr);
    ASSERT_TRUE(main_);
    wnd_set_main_window(main_);
    test::set_message_box_dialogs(false);
    test::clear_message_boxes();
    g_in_charge = false;
    tb_editor_hooks().current = [] { return g_in_charge ? 1 : 0; };
  }
  void TearDown() override {
    tb_editor_hooks() = {};
    if (OpenClipboard(main_)) {
      EmptyClipboard();
      CloseClipboard();
    }
    wnd_set_main_window(HWND());
    DestroyWindow(main_);
    LayoutTest::TearDown();
  }

  std::string text_of(TextHandle h) {
    std::string s(static_cast<size_t>(ed_text_length(h)) + 1, '\0');
    s.resize(static_cast<size_t>(ed_copy_text_into(h, 0, ed_text_length(h), s.data())));
    return s;
  }
  // The clipboard's bytes under a format, as many as its block holds.
  std::string clip(UINT format) {
    std::string out;
    if (!OpenClipboard(main_)) return out;
    HANDLE h = GetClipboardData(format);
    if (h) {
      HGLOBAL b(h.v);
      out.assign(static_cast<const char*>(GlobalLock(b)), GlobalSize(b));
      GlobalUnlock(b);
    }
    CloseClipboard();
    return out;
  }
  // Puts the bytes (exactly these, no NUL added) under the formats.
  void put(std::initializer_list<std::pair<UINT, std::string>> forms) {
    ASSERT_TRUE(OpenClipboard(main_));
    EmptyClipboard();
    for (const auto& [format, bytes] : forms) {
      HGLOBAL b = mem_new_copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
      SetClipboardData(format, HANDLE(b.v));
    }
    CloseClipboard();
  }
  static UINT own() { return clp_register_format(ED_CLIP_FORMAT_NAME); }
  std::string nul(const std::string& s) { return s + std::string(1, '\0'); }

  HWND main_{};
  std::string folder_;
};

TEST_F(ClipboardTest, CopyPutsPlainTextWithLineFeedsAndTheStoredRecord) {
  set("a\rb\r\nc");
  ed_set_selection(ed_, HDC(), 0, ed_text_length(ed_));
  ed_copy(ed_);
  EXPECT_EQ(clip(CF_TEXT), nul("a\r\nb\r\nc"));
  const std::string record = clip(own());
  ASSERT_FALSE(record.empty());
  uint32_t size = 0;
  HGLOBAL expected = ed_pack_range(ed_, 0, ed_text_length(ed_), 1, &size);
  ASSERT_TRUE(expected);
  EXPECT_EQ(record.substr(0, size), std::string(static_cast<const char*>(GlobalLock(expected)), size));
  GlobalUnlock(expected);
  GlobalFree(expected);

  // An empty selection copies nothing: the clipboard keeps what it had.
  ed_set_selection(ed_, HDC(), 1, 1);
  ed_copy(ed_);
  EXPECT_EQ(clip(CF_TEXT), nul("a\r\nb\r\nc"));
}

TEST_F(ClipboardTest, PasteTakesTheOwnFormOnlyWhileTheEditorIsInCharge) {
  // A styled "Bold" from another text object, beside a different plain text.
  TextHandle source = ed_;
  set("Bold");
  ed_set_selection(source, HDC(), 0, 4);
  ed_copy(source);
  const std::string record = clip(own());
  ASSERT_FALSE(record.empty());
  put({{CF_TEXT, nul("plain")}, {own(), record}});

  make(200);
  ed_set_selection(ed_, HDC(), 0, 0);
  ed_paste(ed_);
  EXPECT_EQ(text_of(ed_), "plain") << "a running piece's field takes plain text";

  g_in_charge = true;
  make(200);
  ed_paste(ed_);
  EXPECT_EQ(text_of(ed_), "Bold");

  // A damaged record falls through to plain text.
  put({{CF_TEXT, nul("plain")}, {own(), "not a record"}});
  make(200);
  ed_paste(ed_);
  EXPECT_EQ(text_of(ed_), "plain");
}

TEST_F(ClipboardTest, CopyAndPasteCarryRichText) {
  ASSERT_EQ(rtf_load_words(), 1);
  set("Bold plain");
  ed_set_selection(ed_, HDC(), 0, 4);
  ed_set_selection_style_bits(ed_, TS_STYLE_BITS, TS_BOLD);
  ed_set_selection(ed_, HDC(), 0, ed_text_length(ed_));
  ed_copy(ed_);
  const UINT rtf = clp_register_format(ED_RTF_FORMAT_NAME);
  const std::string rich = clip(rtf);
  ASSERT_EQ(rich.rfind("{\\rtf1\\ansi ", 0), 0u) << rich;
  // Rich text alone (as another program puts it) is pasted with its runs.
  put({{CF_TEXT, nul("other")}, {rtf, rich}});
  g_in_charge = true;
  make(200);
  ed_paste(ed_);
  EXPECT_EQ(text_of(ed_), "Bold plain");
  EdCharInfo info{};
  ed_set_selection(ed_, HDC(), 1, 2);
  ed_get_selection_style(ed_, &info, nullptr, nullptr);
  EXPECT_EQ(info.style_bits, TS_BOLD);
  ed_set_selection(ed_, HDC(), 6, 7);
  ed_get_selection_style(ed_, &info, nullptr, nullptr);
  EXPECT_EQ(info.style_bits, 0);
  rtf_free_words();
}

TEST_F(ClipboardTest, PlainTextIsCutToTheLimitWithMessage105) {
  struct Case {
    int before, pasted, after;
    bool message;
  } cases[] = {
      {0, 40000, 32766, true},  {30000, 5000, 32766, true},
      {0, 32767, 32766, true},  // one byte more than a text object holds
      {0, 32766, 32766, false}, {0, 100, 100, false},
  };
  for (const Case& c : cases) {
    test::clear_message_boxes();
    make(200);
    if (c.before) set(std::string(static_cast<size_t>(c.before), 'x'));
    ed_set_selection(ed_, HDC(), c.before, c.before);
    put({{CF_TEXT, nul(std::string(static_cast<size_t>(c.pasted), 'y'))}});
    ed_paste(ed_);
    EXPECT_EQ(ed_text_length(ed_), c.after) << c.before << "+" << c.pasted;
    ASSERT_EQ(test::message_boxes().size(), c.message ? 1u : 0u) << c.before << "+" << c.pasted;
    if (c.message) {
      EXPECT_NE(test::message_boxes()[0].text.find("Clipboard data too large"), std::string::npos);
    }
  }
}

// CR LF comes back as CR; a block from another program that holds no NUL
// is read no further than its size; an empty clipboard still deletes the
// selection.
TEST_F(ClipboardTest, PasteReadsWithinTheBlockAndReplacesTheSelection) {
  set("keep THIS");
  ed_set_selection(ed_, HDC(), 5, 9);
  put({{CF_TEXT, "one\r\ntwo"}});  // no NUL
  ed_paste(ed_);
  EXPECT_EQ(text_of(ed_), "keep one\rtwo");

  ed_set_selection(ed_, HDC(), 0, 5);
  put({});
  ed_paste(ed_);
  EXPECT_EQ(text_of(ed_), "one\rtwo");
}

TEST_F(ClipboardTest, AClipboardThatCannotBeOpenedLeavesTheSelection) {
  set("keep");
  ed_set_selection(ed_, HDC(), 0, 4);
  HWND other = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, HWND(), HMENU(),
                               HINSTANCE(), nullptr);
  ASSERT_TRUE(OpenClipboard(other));
  ed_paste(ed_);
  ed_copy(ed_);
  CloseClipboard();
  DestroyWindow(other);
  EXPECT_EQ(text_of(ed_), "keep");
}

// Each run as the second copy describes it: its start and its style's face,
// size and character attributes.
std::string describe_runs(TextHandle t) {
  std::string out;
  for (int i = 0; i < ed_run_count(t); ++i) {
    TextRun run{};
    ed_get_run(t, i, &run);
    char face[64] = {};
    ts_style_font_name(run.style, 1, face, sizeof face);
    char part[128];
    std::snprintf(part, sizeof part, "%s%d:%s:%d:%u", i ? "," : "", run.start, face,
                  ts_style_size(run.style, 1),
                  static_cast<unsigned>(ts_style_bits(run.style, 1) & TS_STYLE_BITS));
    out += part;
  }
  return out;
}

TEST_F(ClipboardTest, StyledTextCopiedHereIsPastedWithItsStylesInASecondRunningCopy) {
  const int bold = style(14, TS_BOLD);
  const int italic = style(12, TS_ITALIC);
  set("plain bold and italic");
  // Styled as an author styles text: a style on each selection.
  ed_set_selection(ed_, HDC(), 6, 10);
  ed_set_selection_style(ed_, bold);
  ed_set_selection(ed_, HDC(), 11, 21);
  ed_set_selection_style(ed_, italic);
  ed_set_selection(ed_, HDC(), 0, ed_text_length(ed_));
  ed_copy(ed_);
  const std::string expected = "pasted|plain bold and italic|" + describe_runs(ed_);
  // Plain, bold, the plain space, italic: the styles as this copy resolves them.
  ASSERT_EQ(ed_run_count(ed_), 4);
  ASSERT_NE(expected.find(",6:"), std::string::npos);
  ASSERT_NE(expected.find(":14:1,"), std::string::npos);
  ASSERT_NE(expected.find(",11:Courier New:12:2"), std::string::npos);
  const std::string line = std::string("\"") + Q5_TEXT_PEER + "\" \"" + folder_ + "\"";
  ASSERT_GT(WinExec(line.c_str(), SW_HIDE), 31u);
  // The second copy names its window after what it pasted.
  HWND peer{};
  for (int i = 0; i < 500 && !peer; ++i) {
    test::pump_messages();
    peer = FindWindowA("Q5TextPeer", expected.c_str());
    if (!peer) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (HWND any = FindWindowA("Q5TextPeer", nullptr)) PostMessageA(any, WM_CLOSE, 0, 0);
  EXPECT_TRUE(peer) << "no second copy showed " << expected;
}

TEST(InputMethods, AMissingLibraryIsRememberedAndNotRetried) {
  ed_unbind_input_methods();
  EXPECT_EQ(ed_bind_input_methods(), 0);
  EXPECT_EQ(ed_bind_input_methods(), 0);
  ed_switch_input_method(1);  // editing goes on without it
  ed_unbind_input_methods();
}

}  // namespace
