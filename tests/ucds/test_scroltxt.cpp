// The scrolling edit window library through its exports: ScrollEdit's
// arguments, terminators and windows, the modal dialog ended by typed keys,
// and the requests a host sends to a modeless window, also after the window
// died with its owner.
#include <cstring>
#include <string>
#include <vector>

#include "ucds_test_util.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/kernel_testing.h"
#include "win/resource.h"
#include "win/user_hooks.h"
#include "win/user_testing.h"

using namespace ucds_test;

namespace {

using ScrollEditFn = uint32_t (*)(const UcdHostBlock*, const char*, const char*, const char*, const char*,
                                  const char*, const char*, uint16_t);
using ProcFn = int32_t (*)(UcdObjectCall*, int32_t);
using TerminatorsFn = int (*)(const char*, uint32_t*);
using NumbersFn = bool (*)(const char*, int, int32_t*);

// A host window: it records the variables set and the display objects
// asked for (answering each with a new id).
struct Host {
  // Owned copies of one UCD_HM_NEW_OBJECT request. Strings and data are copied while the message
  // is handled, so a test can replay them later without relying on the sender's memory.
  struct Object {
    std::string library, procedure, name;
    int32_t left, top, right, bottom;
    uint32_t kind;
    std::vector<uint8_t> data;
  };
  // Static because the window procedure is a lambda without captures and can reach no Host
  // instance. Every Host therefore shares these two lists.
  static std::vector<std::pair<std::string, std::string>>& sets() {
    static std::vector<std::pair<std::string, std::string>> s;
    return s;
  }
  static std::vector<Object>& objects() {
    static std::vector<Object> o;
    return o;
  }
  win::HWND window;
  UcdHostBlock block{20, 0, 1, 0, 0};
  Host() {
    // The static initialiser runs once per process, since registering the same class name a second
    // time would fail. Later hosts reuse the class and the stored result.
    static bool registered = [] {
      win::WNDCLASSA wc{};
      wc.lpfnWndProc = [](win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        if (msg == UCD_HM_SET_VARIABLE) {
          auto* r = reinterpret_cast<const UcdVarRequest*>(lp);
          // A null name is recorded as "", and a value that is not in string form as "?", so an
          // unexpected form shows up in a comparison instead of being read as text.
          sets().push_back({r->name ? r->name : "", r->value.form == UCD_FORM_STRING ? r->value.text : "?"});
          return 0;
        }
        if (msg == UCD_HM_NEW_OBJECT) {
          auto* r = reinterpret_cast<const UcdObjectRequest*>(lp);
          const auto* d = static_cast<const uint8_t*>(r->data);
          objects().push_back({r->library, r->procedure, r->name, r->left, r->top, r->right, r->bottom,
                               r->kind, std::vector<uint8_t>(d, d + r->data_length)});
          // The new list size serves as the id, so ids count from 1: the first object gets 1, the
          // second 2. The object parameter of ScrollTxt::request counts the same way.
          return static_cast<win::LRESULT>(objects().size());
        }
        return win::DefWindowProcA(w, msg, wp, lp);
      };
      wc.lpszClassName = "ScrolltxtHost";
      return win::RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    window = win::CreateWindowExA(0, "ScrolltxtHost", "", win::WS_POPUP | win::WS_VISIBLE, 50, 40, 600, 500,
                                  win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    block.window = window.v;
    // A new host starts with empty lists. As the lists are shared, creating a second host also
    // wipes what the first one recorded.
    sets().clear();
    objects().clear();
  }
  ~Host() { win::DestroyWindow(window); }
  // Sets are kept in order of arrival, so the last match is the current value. "<unset>" keeps a
  // variable that was never set apart from one set to an empty text.
  std::string last(const char* name) const {
    std::string v = "<unset>";
    for (auto& s : sets())
      if (s.first == name) v = s.second;
    return v;
  }
};

// Loads the library and plays the host for each test. Members initialise in the order declared, so
// the block count is taken once the library is loaded and the host window exists; moving it up
// would change what TearDown compares against.
struct ScrollTxt : ::testing::Test {
  win::HMODULE lib = load("scroltxt.u32");
  ScrollEditFn edit = lib ? entry<ScrollEditFn>(lib, "ScrollEdit") : nullptr;
  ProcFn proc = lib ? entry<ProcFn>(lib, "QNVScrollEditProc") : nullptr;
  Host host;
  size_t blocks = win::test::live_block_count();
  // A fatal failure here keeps the test body from running, so no test calls through a null entry.
  void SetUp() override { ASSERT_TRUE(edit && proc); }
  // Every record and name copy is freed once its window goes, or when the
  // library is unloaded.
  void TearDown() override {
    // The hooks capture locals of the test body by reference, and those are gone by now, so no
    // hook may stay installed.
    win::test::set_idle_hook(nullptr);
    // A test that unloads the library itself must reset lib, or it would be freed a second time
    // here.
    if (lib) win::FreeLibrary(lib);
    EXPECT_EQ(win::test::live_block_count(), blocks) << "memory blocks left behind";
  }
  // Opens a modeless window; its record's handle is what the host keeps.
  win::HWND open(const char* type, const char* title, const char* location, const char* terminators = "",
                 const char* var = "") {
    // ScrollEdit returns 0 for a modeless window whether or not it was opened, so success is
    // judged by exactly one new object. A null window comes back otherwise. The lookup uses the
    // full title, so titles passed here must stay within the 31 characters that are kept.
    const size_t before = Host::objects().size();
    EXPECT_EQ(edit(&host.block, type, title, location, terminators, var, "", 0), 0u);
    if (Host::objects().size() != before + 1) return win::HWND();
    return win::FindWindowA("edit", title);
  }
  // A request to the newest object, as the host sends it.
  int32_t request(int32_t code, uint32_t value = 0, const UcdProperty* property = nullptr,
                  size_t object = 0) {
    // 0 picks the newest object, 1 the first, 2 the second. With no object recorded the index
    // wraps round and at() throws instead of reading past the list.
    Host::Object& o = Host::objects().at(object ? object - 1 : Host::objects().size() - 1);
    UcdObjectCall call{};
    call.size = sizeof call;
    call.window = host.window.v;
    call.value = value;
    call.argument = reinterpret_cast<uintptr_t>(property);
    // The bytes are those the library attached when it offered the window. They stay the same
    // after the window is gone, which is how the tests send requests for a dead record.
    call.data = o.data.data();
    call.data_length = static_cast<uint32_t>(o.data.size());
    call.name = o.name.c_str();
    call.version = 1;
    return proc(&call, code);
  }
  std::string get(const char* name) {
    UcdProperty p{name, nullptr};
    const int32_t h = request(11, 0, &p);
    // A zero answer becomes "<null>", so a property without an answer differs from one whose text
    // is empty.
    return h ? block_text(static_cast<uint32_t>(h)) : "<null>";
  }
  void set(const char* name, const char* value) {
    UcdProperty p{name, value};
    // The answer is 0 even for a refused value or an unknown name, so a test has to read the
    // property or ScrollEdit_Error to learn what happened.
    EXPECT_EQ(request(10, 0, &p), 0);
  }
};

std::string text_of(win::HWND w) {
  // Longer window texts are cut to 511 characters and the terminating zero.
  char s[512] = "";
  win::GetWindowTextA(w, s, sizeof s);
  return s;
}

// Makes the movable block that request 4 takes its text from. The tests pass the handle on and
// never free it themselves.
uint32_t text_block(const char* s) {
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, std::strlen(s) + 1);
  std::strcpy(static_cast<char*>(win::GlobalLock(h)), s);
  win::GlobalUnlock(h);
  return h.v;
}

}  // namespace

TEST_F(ScrollTxt, DeclaresScrollEditAndLoadsItsTexts) {
  const win::HRSRC list = win::FindResourceA(lib, win::MAKEINTRESOURCE(1), "DLL_HEADER");
  ASSERT_TRUE(list);
  // The names lie one after another, each ended by a zero byte, and an empty name ends the list.
  // The second check below therefore proves that ScrollEdit is the only entry.
  const char* names = static_cast<const char*>(win::LockResource(win::LoadResource(lib, list)));
  EXPECT_STREQ(names, "ScrollEdit");
  EXPECT_STREQ(names + std::strlen(names) + 1, "");
  const win::HRSRC fn = win::FindResourceA(lib, "ScrollEdit", "DLL_HEADER");
  ASSERT_TRUE(fn);
  const char* p = static_cast<const char*>(win::LockResource(win::LoadResource(lib, fn)));
  std::vector<std::string> fields;
  // Each step skips one string and its zero byte, so an empty first field advances p by just one
  // byte.
  for (int i = 0; i < 4; ++i, p += std::strlen(p) + 1) fields.push_back(p);
  EXPECT_EQ(fields[0], "");
  EXPECT_EQ(fields[1], "S");
  // The letters line up with the parameters of ScrollEditFn: the host block, six strings and the
  // 16-bit size, eight in all.
  EXPECT_EQ(fields[2], "ASSSSSSW");
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning and leaves the rest of the text free.
  EXPECT_EQ(fields[3].rfind(
                "text := ScrollEdit(type, title, location, terminators, changedVar, fontName, fontSize)", 0),
            0u);
  EXPECT_TRUE(win::FindResourceA(lib, win::MAKEINTRESOURCE(999), win::RT_DIALOG));
}

TEST_F(ScrollTxt, ArgumentsGiveResultErrorAndWindowStyle) {
  struct Case {
    const char* type;
    const char* location;
    const char* terminators;
    const char* error;  // ScrollEdit_Error afterwards, or "<unset>"
    bool window;
    bool read_only;
  };
  // A single item of 256 digits is over the 255 characters allowed and is skipped, which leaves
  // the list without a terminator. The string must outlive the table, which keeps only its
  // pointer.
  const std::string too_long = std::string(256, '1');
  // Only the modal types M and m need a terminator; an empty type does without. Left must be less
  // than right and top less than bottom. The frame adds 1 on each side, so a right edge of 32767
  // becomes 32768 and a left edge of -32768 becomes -32769, both outside 16 bits.
  const Case cases[] = {
      {"X", "10,10,200,100", "13", "Invalid window attributes.", false, false},
      {"MM", "10,10,200,100", "13", "Invalid window attributes.", false, false},
      {"M", "10,10,200,100", "", "No valid terminators specified.", false, false},
      {"m", "10,10,200,100", ",,", "No valid terminators specified.", false, false},
      {"M", "10,10,200,100", too_long.c_str(), "No valid terminators specified.", false, false},
      {"M", "10,10,200", "13", "Invalid window rectangle.", false, false},
      {"", "10,10,200", "", "Invalid window rectangle.", false, false},
      {"", "10,10,200,100,5", "", "Invalid window rectangle.", false, false},
      {"", "200,10,200,100", "", "Invalid window rectangle.", false, false},
      {"r", "10,100,200,100", "", "Invalid window rectangle.", false, false},
      {"", "10,x,200,100", "", "Invalid window rectangle.", false, false},
      // Beyond the host's 16-bit coordinates (after the frame is added).
      {"", "10,10,32767,100", "", "Invalid window rectangle.", false, false},
      {"", "-32768,10,200,100", "", "Invalid window rectangle.", false, false},
      {"", "10,10,99999999999,100", "", "Invalid window rectangle.", false, false},
      {"", " 10, +10 ,200, 100", "", "<unset>", true, false},
      {"R", "10,10,200,100", "", "<unset>", true, true},
      {"r", "10,10,200,100", "13", "<unset>", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.location + " / " + c.terminators);
    // Otherwise last() would still find the error of an earlier row, and a row expecting "<unset>"
    // would fail.
    Host::sets().clear();
    // A title of its own for each row keeps the lookup below from finding another row's window.
    const std::string title = "w" + std::to_string(n++);
    const size_t objects = Host::objects().size();
    // The result is 0 for refused arguments and for an opened modeless window alike. The error
    // variable, the object count and the window tell the two apart.
    EXPECT_EQ(edit(&host.block, c.type, title.c_str(), c.location, c.terminators, "", "", 0), 0u);
    EXPECT_EQ(host.last("ScrollEdit_Error"), c.error);
    EXPECT_EQ(Host::objects().size(), objects + (c.window ? 1 : 0));
    const win::HWND w = win::FindWindowA("edit", title.c_str());
    EXPECT_EQ(static_cast<bool>(w), c.window);
    if (!w) continue;
    const win::DWORD style = static_cast<win::DWORD>(win::GetWindowLongA(w, win::GWL_STYLE));
    const win::DWORD want =
        win::WS_POPUP | win::WS_BORDER | win::WS_VSCROLL | win::ES_MULTILINE | win::ES_AUTOVSCROLL;
    EXPECT_EQ(style & want, want);
    EXPECT_EQ((style & win::ES_READONLY) != 0, c.read_only);
    // The window is created hidden; it appears when the host sends a show request.
    EXPECT_FALSE(win::IsWindowVisible(w));
    EXPECT_EQ(win::GetWindow(w, win::GW_OWNER), host.window);
    // Closes this row's window, which belongs to the newest object.
    request(1);
    EXPECT_FALSE(win::IsWindow(w));
  }
}

TEST_F(ScrollTxt, TerminatorListsAndNumbers) {
  const auto terminators = entry<TerminatorsFn>(lib, "scroltxt_parse_terminators");
  const auto numbers = entry<NumbersFn>(lib, "scroltxt_parse_numbers");
  ASSERT_TRUE(terminators && numbers);
  struct Case {
    std::string list;
    std::vector<int> codes;
  } cases[] = {
      {"13,27", {13, 27}},
      {"13, 27", {13, 27}},  // a leading blank is a leading 0
      {"13 ", {130}},        // a trailing one another digit
      {"+9", {9}},
      {"-1", {255}},
      {"1A", {11}},   // letters count by their low four bits
      {"300", {44}},  // the code's low eight bits
      {"", {}},
      {",,-,+", {}},
      {std::string(255, '0') + "7", {}},  // an item over 255 characters is skipped
      {std::string(254, '0') + "7,8", {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.substr(0, 20));
    // Left uninitialised on purpose of the check: all 16 words are read below, so the parser has
    // to write every one, even for an empty list.
    uint32_t set[16];
    EXPECT_EQ(terminators(c.list.c_str(), set), static_cast<int>(c.codes.size()));
    std::vector<int> got;
    // Each word carries 16 codes in its low half. Code 130 is word 8, bit 2, since 8 * 16 + 2 =
    // 130.
    for (int code = 0; code < 256; ++code)
      if (set[code / 16] & (1u << (code % 16))) got.push_back(code);
    EXPECT_EQ(got, c.codes);
    for (uint32_t word : set) EXPECT_EQ(word >> 16, 0u);
  }
  int32_t v[4];
  // The text must hold exactly as many numbers as asked for; blanks around an item and a sign are
  // accepted.
  EXPECT_TRUE(numbers("-5, +6", 2, v));
  EXPECT_EQ(v[0], -5);
  EXPECT_EQ(v[1], 6);
  // Refused are too few or too many items, an empty item, a blank inside a number, a letter, and
  // 2147483648, which is one more than a signed 32-bit number holds.
  for (const char* bad : {"", "1", "1,2,3", "1,", ",1", "1 2,3", "2147483648,1", "a,1"})
    EXPECT_FALSE(numbers(bad, 2, v)) << bad;
}

TEST_F(ScrollTxt, ModelessWindowIsOfferedToTheHost) {
  const win::HWND w = open("", "Notes", "100,100,300,400");
  ASSERT_TRUE(w);
  const Host::Object& o = Host::objects().back();
  EXPECT_EQ(o.procedure, "QNVScrollEditProc");
  EXPECT_NE(o.library.find("scroltxt.u32"), std::string::npos) << o.library;
  EXPECT_EQ(o.name, "Notes");
  EXPECT_EQ(o.kind, 0u);
  ASSERT_EQ(o.data.size(), 4u);
  uint32_t record = 0;
  // The attached data is a plain byte vector, so the handle is copied out instead of being read
  // through a cast pointer.
  std::memcpy(&record, o.data.data(), 4);
  EXPECT_NE(record, 0u);
  EXPECT_EQ(win::GetPropA(w, "scrolleditinfo").v, record);
  // The frame adds 1 on each side; the host's rectangle is in its client
  // coordinates (the host's client area starts at 50, 40).
  win::RECT r{};
  win::GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 99);
  EXPECT_EQ(r.top, 99);
  EXPECT_EQ(r.right, 301);
  EXPECT_EQ(r.bottom, 401);
  win::POINT origin{0, 0};
  win::ClientToScreen(host.window, &origin);
  // With the client area at 50, 40 the offered rectangle is 49, 59, 251, 361: the framed screen
  // rectangle moved by the origin.
  EXPECT_EQ(o.left, 99 - origin.x);
  EXPECT_EQ(o.top, 99 - origin.y);
  EXPECT_EQ(o.right, 301 - origin.x);
  EXPECT_EQ(o.bottom, 401 - origin.y);
  // Titles are cut to 31 characters.
  const std::string long_title(40, 't');
  EXPECT_EQ(edit(&host.block, "", long_title.c_str(), "1,1,50,50", "", "", "", 0), 0u);
  ASSERT_EQ(Host::objects().size(), 2u);
  EXPECT_EQ(Host::objects().back().name, long_title.substr(0, 31));
  // The window's own title is cut as well, not just the name given to the host.
  EXPECT_TRUE(win::FindWindowA("edit", long_title.substr(0, 31).c_str()));
  request(1);
  // The request before closed the newest object; this one names object 1, the "Notes" window.
  request(1, 0, nullptr, 1);
}

TEST_F(ScrollTxt, RequestsOnALiveWindow) {
  const win::HWND w = open("", "Live", "100,100,300,400");
  ASSERT_TRUE(w);
  EXPECT_EQ(request(0), 0);
  EXPECT_TRUE(win::IsWindowVisible(w));
  EXPECT_EQ(request(9), 0);
  EXPECT_FALSE(win::IsWindowVisible(w));
  // Makes the host window active first, so the check after request 8 can show that activation did
  // not move.
  win::SetActiveWindow(host.window);
  EXPECT_EQ(request(8), 0);
  EXPECT_TRUE(win::IsWindowVisible(w));
  EXPECT_EQ(win::GetActiveWindow(), host.window);  // shown without activation
  EXPECT_EQ(request(2), 0);
  // These codes change nothing the host could see in the answer; each gives 0 on a live window
  // too.
  for (int code : {5, 6, 7, 12, 13, 99}) EXPECT_EQ(request(code), 0) << code;
  // Text in with lone CRs is shown on separate lines and comes back so.
  EXPECT_EQ(request(4, text_block("one\rtwo\r\nthree")), 0);
  // Each lone CR becomes CR LF, while the existing CR LF pair is not doubled. Reading the text
  // back turns both into a single CR.
  EXPECT_EQ(text_of(w), "one\r\ntwo\r\nthree");
  EXPECT_EQ(block_text(static_cast<uint32_t>(request(3))), "one\rtwo\rthree");
  EXPECT_TRUE(win::IsWindow(w));
  EXPECT_EQ(request(1), 0);
  EXPECT_FALSE(win::IsWindow(w));
  // The record is gone: every later request answers null.
  for (int code : {0, 1, 3, 4, 8, 11}) EXPECT_EQ(request(code), 0) << code;
  // Without attached data nothing is done.
  UcdObjectCall bare{};
  bare.size = sizeof bare;
  EXPECT_EQ(proc(&bare, 3), 0);
}

TEST_F(ScrollTxt, Properties) {
  const win::HWND w = open("", "Props", "100,100,300,400");
  ASSERT_TRUE(w);
  // This is the location as the caller gave it, not the window's outer corner, which the frame
  // puts at 99,99.
  EXPECT_EQ(get("Location"), "100,100");  // where it was opened
  set("location", "120, 80");
  EXPECT_EQ(get("LOC"), "120,80");
  win::RECT r{};
  win::GetWindowRect(w, &r);
  // The inner width is 300 - 100 = 200, and the frame adds 1 on each side.
  EXPECT_EQ(r.right - r.left, 202);  // the size stays
  Host::sets().clear();
  set("Loc", "1,2,3");
  EXPECT_EQ(host.last("ScrollEdit_Error"), "Invalid window attributes.");
  // A refused location leaves the window where it was.
  EXPECT_EQ(get("Location"), "120,80");

  EXPECT_EQ(get("Visible"), "false");
  set("visible", "TRUE");
  EXPECT_EQ(get("visible"), "true");
  EXPECT_TRUE(win::IsWindowVisible(w));
  set("Visible", "yes");
  // "TRUE" counts in any case, but "yes" does not count as true and hides the window that was
  // visible.
  EXPECT_EQ(get("Visible"), "false");

  set("Text", "a\rb");
  EXPECT_EQ(text_of(w), "a\r\nb");
  EXPECT_EQ(get("text"), "a\rb");
  set("Select", "");
  EXPECT_EQ(win::GetFocus(), w);
  set("Colour", "red");
  // Setting an unknown property is ignored without an error, and reading it gives a null answer.
  EXPECT_EQ(get("Colour"), "<null>");
  request(1);
}

TEST_F(ScrollTxt, RequestsAfterTheOwnerWasDestroyedAnswerNull) {
  // On the heap so that it can be destroyed in mid-test while the fixture's own host lives on. Its
  // constructor has just emptied the shared lists.
  Host* owner = new Host;
  const size_t before = Host::objects().size();
  ASSERT_EQ(edit(&owner->block, "", "Orphan", "10,10,100,100", "", "v", "", 0), 0u);
  ASSERT_EQ(Host::objects().size(), before + 1);
  const win::HWND w = win::FindWindowA("edit", "Orphan");
  ASSERT_TRUE(w);
  // A copy, so the record's bytes remain usable whatever later happens to the shared list.
  const Host::Object o = Host::objects().back();
  delete owner;  // its owned edit window goes with it
  EXPECT_FALSE(win::IsWindow(w));
  UcdProperty p{"Text", "x"};
  for (int code = 0; code <= 12; ++code) {
    UcdObjectCall call{};
    call.size = sizeof call;
    // The owner's window no longer exists, so the calls name the fixture's host window.
    call.window = host.window.v;
    // Only request 4 carries a text block. It is handed over even though no window is left to show
    // it.
    call.value = code == 4 ? text_block("lost") : 0;
    call.argument = reinterpret_cast<uintptr_t>(&p);
    call.data = const_cast<uint8_t*>(o.data.data());
    call.data_length = 4;
    EXPECT_EQ(proc(&call, code), 0) << code;
  }
}

TEST_F(ScrollTxt, ReadOnlyWindowSwallowsAllTyping) {
  const win::HWND w = open("R", "Shown", "100,100,300,400", "13", "key");
  ASSERT_TRUE(w);
  set("Text", "fixed");
  request(0);
  win::SetFocus(w);
  // The line feed types Enter, whose code 13 is in the terminator list. A read-only window still
  // reports nothing, as the unset variable shows.
  win::test::type_text("ab\n");
  win::test::pump_messages();
  EXPECT_EQ(text_of(w), "fixed");
  EXPECT_EQ(host.last("key"), "<unset>");
  request(1);
}

TEST_F(ScrollTxt, ModelessTerminatorIsPostedNotInserted) {
  const win::HWND w = open("", "Typed", "100,100,300,400", "9,13", "key");
  ASSERT_TRUE(w);
  request(0);
  win::SetFocus(w);
  win::test::type_text("a\tb");
  // Typed input waits in the queue, so neither the text nor the variable may be checked before the
  // messages are pumped.
  win::test::pump_messages();
  EXPECT_EQ(text_of(w), "ab");
  // The variable receives the character code as decimal text: Tab is 9. The window stays open, so
  // a second terminator can follow.
  EXPECT_EQ(host.last("key"), "9");
  win::test::type_text("\n");
  win::test::pump_messages();
  EXPECT_EQ(text_of(w), "ab");
  EXPECT_EQ(host.last("key"), "13");
  request(1);
}

TEST_F(ScrollTxt, ModalWindowEndsOnlyOnATerminator) {
  int rounds = 0;
  bool open_after_escape = false;
  win::HWND dialog;
  // ScrollEdit does not return while the modal dialog is open, so the keys must be fed from a hook
  // that runs inside its message loop. Round 0 tries everything that must not end the dialog,
  // round 1 ends it.
  win::test::set_idle_hook([&](win::WPARAM*) {
    const win::HWND edit = win::GetFocus();
    if (rounds == 0) {
      dialog = win::GetParent(edit);
      win::test::type_text("one");
      // Enter with Ctrl held puts a line break into the text, although 13 is a terminator here.
      win::test::key_event(win::VK_CONTROL, true);
      win::test::key_press(win::VK_RETURN);
      win::test::key_event(win::VK_CONTROL, false);
      win::test::type_text("two\t");  // Tab stays in the edit
      win::test::key_press(win::VK_ESCAPE);
      // Closing the dialog and both standard button commands must be ignored like Escape.
      win::PostMessageA(dialog, win::WM_CLOSE, 0, 0);
      win::PostMessageA(dialog, win::WM_COMMAND, win::IDOK, 0);
      win::PostMessageA(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
    } else if (rounds == 1) {
      // By the second idle round the input of round 0 has been handled, so a dialog that is still
      // visible has withstood it.
      open_after_escape = win::IsWindow(dialog) && win::IsWindowVisible(dialog);
      win::test::type_text("\n");
    }
    return ++rounds < 20;
  });
  const uint32_t result = edit(&host.block, "M", "", "100,100,300,400", "13", "key", "", 0);
  win::test::set_idle_hook(nullptr);
  EXPECT_TRUE(open_after_escape);
  // Tells a dialog ended by Enter from one that was still waiting when the rounds ran out.
  EXPECT_LT(rounds, 20);
  ASSERT_NE(result, 0u);
  // The line break comes back as a single CR, the Tab was kept, and the Enter that ended the
  // dialog is not part of the text.
  EXPECT_EQ(block_text(result), "one\rtwo\t");
  EXPECT_EQ(host.last("key"), "13");
  EXPECT_EQ(host.last("ScrollEdit_Error"), "<unset>");
  EXPECT_FALSE(win::IsWindow(dialog));
  // A modal window is not offered to the host as a display object.
  EXPECT_TRUE(Host::objects().empty());
}

TEST_F(ScrollTxt, ModalDialogFitsTheLocationWithItsFrame) {
  win::RECT outer{}, inner{};
  int rounds = 0;
  win::test::set_idle_hook([&](win::WPARAM*) {
    if (rounds == 0) {
      const win::HWND edit = win::GetFocus();
      win::GetWindowRect(win::GetParent(edit), &outer);
      win::GetWindowRect(edit, &inner);
      // 122 is the code of "z", so this one key ends the dialog. It is not inserted, hence the
      // empty result.
      win::test::type_text("z");
    }
    return ++rounds < 20;
  });
  const uint32_t result = edit(&host.block, "m", "", "100,100,300,400", "122", "", "", 0);
  win::test::set_idle_hook(nullptr);
  EXPECT_EQ(block_text(result), "");
  // The dialog's frame adds 8 on each side: 100 - 8 = 92, 300 + 8 = 308 and 400 + 8 = 408.
  EXPECT_EQ(outer.left, 92);
  EXPECT_EQ(outer.top, 92);
  EXPECT_EQ(outer.right, 308);
  EXPECT_EQ(outer.bottom, 408);
  EXPECT_GT(inner.right - inner.left, 150);
}

TEST_F(ScrollTxt, UnloadingEndsLiveWindows) {
  const win::HWND w = open("", "Left", "100,100,300,400");
  ASSERT_TRUE(w);
  win::FreeLibrary(lib);
  // Keeps TearDown from freeing the library again. The entries held by the fixture must not be
  // called from here on.
  lib = win::HMODULE();
  EXPECT_FALSE(win::IsWindow(w));
}
