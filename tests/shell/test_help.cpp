// Help: the topic map read from "help.map", the context remapping, the
// page written into the per-user help folder and opened by the desktop's
// opener, the escaping of topics, and the filter of F1, Shift+F1 and
// context-help mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/wnd_w.h"
#include "map_test_util.h"
#include "shell/help.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "test_folder.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

// Hands the whole text over in one call, so the line rules are tested apart from the reading by
// blocks.
HelpMap parse(const std::string& text) {
  HelpMap map;
  hh_parse_map_lines(text.data(), text.size(), &map);
  return map;
}

// A missing id becomes "(none)", which lets the tests compare found and missing topics alike as
// strings.
std::string topic_of(const HelpMap& map, uint32_t id) {
  const HelpTopic* t = hh_find_topic(map, id);
  return t ? t->topic : "(none)";
}

struct Source {
  const std::string* text;
  size_t at = 0;
  size_t most = 700;  // the reader asks for blocks; this source gives less at a time too
};
size_t read_source(void* user, char* buffer, size_t size) {
  auto* s = static_cast<Source*>(user);
  // The smallest of three limits: the room in the buffer, the source's own limit, and what is left
  // of the text. At the end the last one is 0, and a return of 0 tells the reader that nothing
  // more comes.
  const size_t n = std::min({size, s->most, s->text->size() - s->at});
  std::memcpy(buffer, s->text->data() + s->at, n);
  s->at += n;
  return n;
}

HelpMap read_all(const std::string& text, size_t most = 700) {
  HelpMap map;
  Source s{&text, 0, most};
  hh_read_map(read_source, &s, &map);
  return map;
}

// Ids are hexadecimal, with or without a leading x: x1d9b is 4096 + 3328 + 144 + 11 = 7579. A
// topic ends at a blank, a bar or the line's end, so the words after variables.htm and the text
// after contents.htm are dropped.
TEST(HelpMap, LinesCommentsIdsAndDuplicates) {
  const HelpMap map = parse(
      "| a comment line 1 topic.htm\n"
      "x1d9b\tvariables.htm more words here\r\n"
      "1d9b  other.htm\n"  // the same id: the first topic stays
      "1\tcontents.htm|trailing\n"
      "\n"
      "2A tabs_and_blanks.htm\n"
      "7\n");  // no topic: nothing
  EXPECT_EQ(topic_of(map, 7579), "variables.htm");
  EXPECT_EQ(topic_of(map, 1), "contents.htm");
  EXPECT_EQ(topic_of(map, 0x2a), "tabs_and_blanks.htm");
  EXPECT_EQ(topic_of(map, 7), "(none)");
  // Seven lines leave three entries, 1, 0x2a and 7579: the comment, the repeated id, the empty
  // line and the id without a topic add none.
  EXPECT_EQ(map.size(), 3u);
  // Strictly rising ids show both the order and that no id is in the map twice.
  for (size_t i = 1; i < map.size(); ++i) EXPECT_LT(map[i - 1].id, map[i].id) << "kept sorted";
}

// A line that does not fit a block is dropped whole, and reading goes on at the line after it. The
// ids that follow show that neither the tail of the long line nor the block borders upset the
// later entries.
TEST(HelpMap, ReadByBlocksSkipsALineLongerThanABlock) {
  std::string text = "1 first.htm\n";
  text += "2 " + std::string(5000, 'a') + ".htm\n";  // longer than a block
  // The counter is written in decimal digits but read as hexadecimal, so the line for 399 is found
  // under 0x399, which is 921.
  for (int i = 3; i < 400; ++i) text += std::to_string(i) + " page" + std::to_string(i) + ".htm\n";
  // The reader must also take the text left over when the source ends without a line break.
  text += "fff last.htm";  // no line break at the end
  // With 7 bytes at a time every line is spread over several reads; with 100000 the source never
  // gives less than was asked for until the text runs out.
  for (size_t most : {size_t{7}, size_t{700}, size_t{100000}}) {
    const HelpMap map = read_all(text, most);
    EXPECT_EQ(topic_of(map, 1), "first.htm") << most;
    EXPECT_EQ(topic_of(map, 2), "(none)") << most;
    EXPECT_EQ(topic_of(map, 0x399), "page399.htm") << most;  // well past the long line
    EXPECT_EQ(topic_of(map, 0xfff), "last.htm") << most;
  }
}

// The result of a remapping is not looked up again: 5163 gives 7149, although 7149 asked for by
// itself gives 10001. Ids without an entry, such as 12345, come back unchanged.
TEST(HelpContexts, RemappingIsAppliedOnce) {
  struct Case {
    int asked, shown;
  };
  const Case cases[] = {
      {5141, 7579},  // Shift+F1 in the Variables window
      {4200, 4000},  {4201, 4001}, {4203, 4007},   {4305, 4009},
      {4312, 4004},  {6006, 1},     // the system menu's Close in context-help mode
      {13013, 0},    {5163, 7149},  // not remapped again to 10001
      {7149, 10001}, {7475, 7471}, {12345, 12345}, {1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(hh_remap_context(c.asked), c.shown) << c.asked;
}

// The distance from command to context differs by range: 121 and 734 gain 7000, 5001 gains 8000,
// while 600, 650 and 700 gain 6983 (600 + 6983 = 7583). Commands may also share a context, as 121
// and 126 do.
TEST(HelpContexts, MenuCommands) {
  const std::pair<int, int> cases[] = {{121, 7121}, {126, 7121}, {300, 7271},   {500, 7490}, {600, 7583},
                                       {650, 7633}, {700, 7683}, {5001, 13001}, {103, 7103}, {734, 7734}};
  for (auto [command, context] : cases) EXPECT_EQ(hh_menu_context(command), context) << command;
}

// Backslashes become slashes, and slashes are kept as separators while quotes, angle brackets,
// blanks, # and ? are percent-encoded. Bytes above 127 are taken as Windows-1252 and written as
// UTF-8: e9 becomes C3 A9, and 80, the euro sign, becomes E2 82 AC. Topics that climb with "..",
// start at a root, or name a drive or a scheme are refused, as is an empty one.
TEST(HelpPage, TopicsAreEncodedAndConfinedToTheTopicFolder) {
  struct Case {
    std::string topic;
    bool ok;
    std::string url;
  };
  const Case cases[] = {
      {"page.htm", true, "html/page.htm"},
      {"sub\\Page One.htm", true, "html/sub/Page%20One.htm"},
      {"quote\"s'.htm", true, "html/quote%22s%27.htm"},
      {"</script><b>.htm", true, "html/%3C/script%3E%3Cb%3E.htm"},
      {"caf\xe9\x80.htm", true, "html/caf%C3%A9%E2%82%AC.htm"},
      {"a#b?c.htm", true, "html/a%23b%3Fc.htm"},
      {"..\\..\\secret.htm", false, ""},
      {"a/../../b.htm", false, ""},
      {"/etc/passwd", false, ""},
      {"\\\\server\\x.htm", false, ""},
      {"C:\\x.htm", false, ""},
      {"javascript:alert(1)", false, ""},
      {"http://example.org/", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // The marker makes a call that reports success without writing the address fail the comparison
    // below.
    std::string url = "(untouched)";
    EXPECT_EQ(hh_topic_url(c.topic, &url), c.ok) << c.topic;
    if (c.ok) {
      EXPECT_EQ(url, c.url) << c.topic;
    }
  }
}

// An HTML parser ends a script at "</script" even inside a quoted string, so the slash after "<"
// gets a backslash. A slash elsewhere stays as it is, which the second case shows.
TEST(HelpPage, ScriptStringEscapesWhatEndsIt) {
  EXPECT_EQ(hh_script_string("a\"b'c\\d</script>e\nf"), "a\\\"b\\'c\\\\d<\\/script>e\\nf");
  EXPECT_EQ(hh_script_string("plain/url.htm"), "plain/url.htm");
}

// The help pages in a folder standing for the program's, the Windows folder
// in another, and a recording opener in place of the desktop's.
struct HelpShowTest : ::testing::Test {
  fs::path root, program, windows, record;
  // Turns a host path into the Windows form that the help code is given: /tmp/a becomes C:\tmp\a.
  std::string win(const fs::path& p) {
    std::string s = "C:" + p.string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  void SetUp() override {
    root = fs::temp_directory_path() / ("q5-help" + test_folder_suffix());
    // The opener appends to its record, so a folder left by an earlier run would add old lines to
    // this one.
    fs::remove_all(root);
    program = root / "program" / "Help";
    windows = root / "windows";
    record = root / "opened.txt";
    fs::create_directories(windows);
    write(program / "contexthelp.htm", "<html>frames</html>\n");
    // The ids are hexadecimal: fa0 is 4000 and 1d9b is 7579. The quotes in one topic test the
    // encoding on the way into the page, and the topic of id 10 points out of the folder in order
    // to be refused.
    write(program / "help.map",
          "| topics\n1 contents.htm\nfa0 icons\\display.htm\n1d9b variables\"list\"'x.htm\n"
          "10 ..\\..\\outside.htm\n");
    write(program / "html" / "contents.htm", "contents\n");
    const fs::path opener = root / "opener.sh";
    // Writes each argument on a line of its own, so the record holds one line for each address
    // opened.
    write(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    win::test::set_desktop_opener(opener.string().c_str());
    win::test::set_windows_folder(windows.string().c_str());
    win::test::clear_message_boxes();
    hh_forget_for_test();
    // hh_init is left to the tests, because one of them removes a page before the help code first
    // looks for it.
    hh_set_source_folder_for_test(win(program).c_str());
    dlgtrace_lines_clear();
  }
  void TearDown() override {
    // The openers a test started run on their own and write their record
    // into the folder: the folder goes once they have ended.
    EXPECT_TRUE(win::test::wait_for_started_programs(30000)) << "an opener still runs";
    hh_forget_for_test();
    hh_set_source_folder_for_test(nullptr);
    win::test::set_desktop_opener(nullptr);
    win::test::set_windows_folder(nullptr);
    fs::remove_all(root);
  }
  // The opener runs on its own: wait (bounded) for its record.
  std::vector<std::string> opened(size_t lines) {
    // The record is read from its start on each pass, for at most 500 waits of 10 ms, about 5
    // seconds. When time runs out the lines found so far are returned, and the caller's own check
    // on them fails instead of the test hanging.
    std::vector<std::string> out;
    for (int i = 0; i < 500; ++i) {
      out.clear();
      std::ifstream in(record);
      for (std::string l; std::getline(in, l);) out.push_back(l);
      if (out.size() >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }
  // A page that was never written reads as an empty string, just like an empty one.
  std::string page() {
    std::ifstream in(windows / "Help" / "contextID.htm", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(HelpShowTest, ContextPageGoesIntoTheUserFolderAndTheFramePageOpens) {
  hh_init();
  ASSERT_EQ(hh_available(), 1);
  hh_show_context(5141);  // remapped to 7579, the variables page
  EXPECT_EQ(hh_last_shown_context(), 7579);
  const std::vector<std::string> urls = opened(1);
  ASSERT_EQ(urls.size(), 1u);
  const fs::path user = windows / "Help";
  // The address opened is that of the frame page and does not name the topic; the topic is found
  // in contextID.htm, which is why that file is a real one and not a link.
  EXPECT_EQ(urls[0], "file://" + (user / "contexthelp.htm").string());
  // The other entries are links to the program's; nothing new beside the program.
  EXPECT_TRUE(fs::is_symlink(user / "contexthelp.htm"));
  EXPECT_TRUE(fs::is_symlink(user / "html"));
  EXPECT_FALSE(fs::is_symlink(user / "contextID.htm"));
  EXPECT_FALSE(fs::exists(program / "contextID.htm"));
  const std::string p = page();
  // The double quotes of the topic arrive as %22, so they cannot end the quoted string in the page
  // that holds the address.
  EXPECT_NE(p.find("\"html/variables%22list%22%27x.htm\""), std::string::npos) << p;
  // A link removed is made again at the next request.
  fs::remove(user / "html");
  hh_show_context(1);
  EXPECT_TRUE(fs::is_symlink(user / "html"));
  EXPECT_NE(page().find("\"html/contents.htm\""), std::string::npos);
  EXPECT_TRUE(win::test::message_boxes().empty());
}

TEST_F(HelpShowTest, UnknownOrOutsideTopicShowsNoPage) {
  hh_init();
  hh_show_context(12345);  // not in the map
  hh_show_context(0x10);   // a topic outside the topic folder
  // The two requests fail at different steps, the first at the lookup in the map and the second
  // when its topic is turned into an address. Neither may count as shown, so the value is still
  // -1.
  EXPECT_EQ(hh_last_shown_context(), -1);
  EXPECT_EQ(page(), "") << "the page stays empty";
  EXPECT_TRUE(opened(0).empty());
}

TEST_F(HelpShowTest, TraceOnlyWritesTheContextAndShowsNothing) {
  hh_init();
  hh_set_trace(1, 0);
  hh_show_context(4200);
  // The context is remapped before it is traced: 4200 was asked for, and the line gives 4000 in
  // decimal and hexadecimal.
  EXPECT_EQ(dlgtrace_lines(), std::vector<std::string>{"help_context(4000 : xfa0)"});
  EXPECT_EQ(hh_last_shown_context(), -1);
  // With the second argument 1 the request is shown as well as traced.
  hh_set_trace(1, 1);
  hh_show_context(4200);
  EXPECT_EQ(hh_last_shown_context(), 4000);
  EXPECT_NE(page().find("\"html/icons/display.htm\""), std::string::npos);
}

TEST_F(HelpShowTest, WithoutHelpPagesTheContentsSayWhichFileIsMissing) {
  // The page has to go before hh_init, which settles whether help is available.
  fs::remove(program / "contexthelp.htm");
  hh_init();
  EXPECT_EQ(hh_available(), 0);
  hh_show_contents();
  ASSERT_EQ(win::test::message_boxes().size(), 1u);
  EXPECT_NE(win::test::message_boxes()[0].text.find("contexthelp.htm"), std::string::npos);
  // A request for the contents reports the missing file, but a context request stays silent, so
  // the count of boxes remains 1.
  hh_show_context(1);  // context requests do nothing
  EXPECT_EQ(win::test::message_boxes().size(), 1u);
}

TEST_F(HelpShowTest, FilterOfF1ShiftF1AndTheModesMessages) {
  hh_init();
  ASSERT_EQ(wl_init(), 1);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "Q5HelpTestWindow";
  win::RegisterClassA(&wc);
  win::HWND vars = win::CreateWindowExA(0, "Q5HelpTestWindow", "", win::WS_OVERLAPPED | win::WS_VISIBLE, 0, 0,
                                        100, 100, nullptr, nullptr, nullptr, nullptr);
  win::HWND edit = win::CreateWindowExA(0, "Q5HelpTestWindow", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 50,
                                        20, vars, nullptr, nullptr, nullptr);
  // Only the parent is registered, as kind 141. The child that gets the focus is unknown to the
  // list, so the filter has to climb from it to find a kind.
  wl_register_window(vars, 141, 0);
  win::SetFocus(edit);
  win::LRESULT answer = -1;
  // F1 in a dialog: the contents.
  EXPECT_EQ(hh_filter_message(win::HWND{}, WM_Q5_HELP, 0, 0, &answer), 1);
  EXPECT_EQ(hh_last_shown_context(), 1);
  // Shift+F1: the focused window's kind, found on its parent.
  win::test::key_event(win::VK_SHIFT, true);
  win::test::pump_messages();
  EXPECT_EQ(hh_filter_message(win::HWND{}, WM_Q5_HELP, 0, 0, &answer), 1);
  win::test::key_event(win::VK_SHIFT, false);
  win::test::pump_messages();
  // This is the context asked for, 5000 + 141, before any remapping; hh_last_shown_context gives
  // the one after it.
  EXPECT_EQ(hh_last_help_context(), 5141);
  // Outside the mode nothing else is taken.
  EXPECT_EQ(hh_filter_message(vars, win::WM_SYSCOMMAND, win::SC_CLOSE, 0, &answer), 0);
  hh_toggle_help_mode();
  ASSERT_EQ(hh_help_mode(), 1);
  EXPECT_EQ(hh_filter_message(vars, win::WM_SETCURSOR, 0, 0, &answer), 1);
  EXPECT_EQ(hh_filter_message(vars, win::WM_MOUSEACTIVATE, 0, win::HTCLIENT, &answer), 1);
  // This answer keeps the click from activating the window, so pointing at something for help does
  // not change which window is active.
  EXPECT_EQ(answer, win::MA_NOACTIVATE);
  EXPECT_EQ(hh_filter_message(vars, win::WM_SYSCOMMAND, win::SC_CLOSE, 0, &answer), 1);
  EXPECT_EQ(hh_last_help_context(), 6006);
  // 6006 is remapped to 1, so the contents page is what is shown.
  EXPECT_EQ(hh_last_shown_context(), 1);
  EXPECT_EQ(hh_help_mode(), 0) << "a system command ends the mode";
  hh_toggle_help_mode();
  EXPECT_EQ(hh_filter_message(vars, win::WM_COMMAND, 300, 0, &answer), 1);
  EXPECT_EQ(hh_last_help_context(), 7271);
  EXPECT_EQ(hh_help_mode(), 0);
  // A click in a window of a kind without parts: 5000 + kind; Escape ends the mode.
  hh_toggle_help_mode();
  win::MSG click{};
  // The click goes to the unregistered child, so the kind is again found on its parent. The last
  // context was 7271, which means that 5141 can only come from this click.
  click.hwnd = edit;
  click.message = win::WM_LBUTTONDOWN;
  EXPECT_EQ(hh_filter_pointer(&click), 1);
  EXPECT_EQ(hh_last_help_context(), 5141);
  win::MSG escape{};
  escape.hwnd = edit;
  escape.message = win::WM_KEYDOWN;
  escape.wParam = win::VK_ESCAPE;
  EXPECT_EQ(hh_filter_pointer(&escape), 1);
  EXPECT_EQ(hh_help_mode(), 0);
  wl_unregister_window(vars);
  win::DestroyWindow(vars);
  wl_shutdown();
}

}  // namespace

namespace {

// Help Pointer over a real map window: a click on an icon's symbol asks for
// 4199 + the icon's type, on its title 4299 + type.
struct HelpPointerMapTest : map_test::MapPiece {
  win::HWND main_;
  fs::path pages;
  void SetUp() override {
    MapPiece::SetUp();
    win::test::set_screen(1024, 768);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "HelpMapMain";
    win::RegisterClassA(&wc);
    main_ = win::CreateWindowExA(0, "HelpMapMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                 1000, 700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main_);
    ASSERT_EQ(map_init(), 1);
    pages = fs::temp_directory_path() / ("q5-help-map" + test_folder_suffix());
    fs::create_directories(pages);
    // No help.map is written, since the tests here check the context asked for and not a page
    // shown.
    std::ofstream(pages / "contexthelp.htm") << "frames\n";
    // A program that succeeds and does nothing, as no test here reads what was opened.
    win::test::set_desktop_opener("/bin/true");
    hh_forget_for_test();
    hh_set_source_folder_for_test(("C:" + pages.string()).c_str());
  }
  void TearDown() override {
    hh_forget_for_test();
    hh_set_source_folder_for_test(nullptr);
    win::test::set_desktop_opener(nullptr);
    map_reset_for_close();
    map_shutdown();
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main_);
    fs::remove_all(pages);
    MapPiece::TearDown();
  }
  // Needs the mode to be off on entry, because the toggle would otherwise switch it off. The
  // button release at the end leaves it off again, so calls can follow one another.
  int click(win::HWND w, win::POINT p) {
    hh_toggle_help_mode();
    EXPECT_EQ(hh_help_mode(), 1);
    win::MSG m{};
    m.hwnd = w;
    m.message = win::WM_LBUTTONDOWN;
    // A mouse message packs the position with y in the high 16 bits and x in the low 16: the point
    // (30, 10) becomes 10 * 65536 + 30 = 655390.
    m.lParam =
        static_cast<win::LPARAM>((static_cast<uint32_t>(p.y) << 16) | (static_cast<uint32_t>(p.x) & 0xFFFF));
    EXPECT_EQ(hh_filter_pointer(&m), 1);
    hh_filter_message(w, win::WM_LBUTTONUP, 0, 0, &answer);
    return hh_last_help_context();
  }
  win::LRESULT answer = 0;
};

TEST_F(HelpPointerMapTest, SymbolAndTitleOfAnIconGiveTheirContexts) {
  const IconId display = add(map, 1, "Show");
  // A second icon of type 2 shows that the type enters the sum: its symbol gives 4199 + 2 = 4201
  // and its title 4299 + 2 = 4301.
  const IconId motion = add(map, 2, "Move");
  win::HWND w = map_open_window(map, win::HWND());
  ASSERT_TRUE(w);
  win::test::pump_messages();
  auto centre = [](const win::RECT& r) { return win::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  win::RECT r;
  map_symbol_rect(display, &r);
  EXPECT_EQ(click(w, centre(r)), 4200);
  EXPECT_EQ(hh_remap_context(4200), 4000);
  map_symbol_rect(motion, &r);
  EXPECT_EQ(click(w, centre(r)), 4201);
  map_title_rect(motion, &r);
  // The click falls just inside the left edge of the title, not at its centre as with the symbols.
  EXPECT_EQ(click(w, win::POINT{r.left + 2, (r.top + r.bottom) / 2}), 4301);
  EXPECT_EQ(hh_help_mode(), 0) << "the button release after the topic ends the mode";
}

}  // namespace
