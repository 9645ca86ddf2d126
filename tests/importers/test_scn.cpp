// The bridge movie driver through xmo_entry and its script functions, over
// a stand-in player library in the folder "Scenaro" beside it: every
// message by the instance's state, to its code and the player calls it
// makes; loading all or nothing; a play to its end; the script texts.
#include <cstring>

#include "host/xmomovie.h"
#include "imm_test_util.h"
#include "importers/scn/scnbridge.h"
#include "media/xmodrv.h"
#include "win/resource.h"

namespace {

using namespace immtest;

using VindleTellProc = uint16_t (*)(int32_t, const char*);
using VindleResultProc = uint32_t (*)(int32_t);
using VindleErrorProc = uint32_t (*)(uint16_t);
using VindleShowErrorsProc = void (*)(uint16_t);

// The states build on each other: reach passes through Opened, Loaded and Staged in turn. Events
// and Playing each branch off Staged, and PlayingEvents has both. The table test prints the state
// as a number, so Staged shows as 3.
enum class At { None, Opened, Loaded, Staged, Playing, Events, PlayingEvents };

// Each test must call lay_out or hold_player first, since entry stays null until then. The three
// fake_ pointers are set by hold_player alone, so trace() can't be used after a bare lay_out.
struct ScnTest : ::testing::Test {
  TempFolder folder{"scn"};
  win::HMODULE bridge{}, fake{};
  XmoEntryProc entry = nullptr;
  // Passed by address with each send, so the driver itself fills it on a good open and clears it
  // on message 6. Tests read it to see whether an instance exists.
  void* cell = nullptr;  // the host record's instance pointer
  void (*fake_set)(const char*, intptr_t) = nullptr;
  const char* (*fake_trace)() = nullptr;
  void (*fake_clear)() = nullptr;

  // The program folder: the bridge, and the player library (whole,
  // partial or none) in "Scenaro".
  void lay_out(const char* player) {
    // Copying into the temporary folder lets a test decide what lies beside the bridge. The copy
    // fails when the target exists, so a second call in one test needs an emptied folder.
    fs::copy_file(fs::path(Q5_PROGRAM_DIR) / "Q6SCN32.xmo", folder.dir / "Q6SCN32.xmo");
    if (player) {
      fs::create_directories(folder.dir / "Scenaro");
      fs::copy_file(player, folder.dir / "Scenaro" / "scnp32.dll");
    }
    bridge = win::LoadLibraryA(win_path(folder.dir / "Q6SCN32.xmo").c_str());
    ASSERT_TRUE(bridge);
    entry = reinterpret_cast<XmoEntryProc>(win::GetProcAddress(bridge, "xmo_entry"));
    ASSERT_TRUE(entry);
  }
  // Holds the whole player library to set its answers and read its trace.
  void hold_player() {
    lay_out(Q5_SCN_FAKE);
    // This loads the same file the bridge binds to, so answers set here reach the bridge's calls.
    // The extra handle also keeps the library loaded after the movie closes, when the trace is
    // still to be read.
    fake = win::LoadLibraryA(win_path(folder.dir / "Scenaro" / "scnp32.dll").c_str());
    ASSERT_TRUE(fake);
    reinterpret_cast<void (*)()>(win::GetProcAddress(fake, "fake_reset"))();
    fake_set = reinterpret_cast<void (*)(const char*, intptr_t)>(win::GetProcAddress(fake, "fake_set"));
    fake_trace = reinterpret_cast<const char* (*)()>(win::GetProcAddress(fake, "fake_trace"));
    fake_clear = reinterpret_cast<void (*)()>(win::GetProcAddress(fake, "fake_clear_trace"));
  }
  void TearDown() override {
    // The instance is closed first because message 6 runs code in the bridge, which must still be
    // loaded, and calls the player. A test that has already closed its movie leaves cell null and
    // skips this.
    if (cell) send(6);
    if (fake) win::FreeLibrary(fake);
    if (bridge) win::FreeLibrary(bridge);
  }
  // The caller names the function type and nothing checks it against the export. A missing export
  // gives null.
  template <typename F>
  F bind(const char* name) {
    return reinterpret_cast<F>(win::GetProcAddress(bridge, name));
  }
  int16_t send(int16_t message, intptr_t parameter = 0) { return entry(&cell, message, parameter); }
  // Takes messages whose parameter is a record or an array; plain numbers go to the overload
  // above. Only the address is passed, so the record must live at least through the call.
  template <typename T>
  int16_t send(int16_t message, T* record) {
    return entry(&cell, message, reinterpret_cast<intptr_t>(record));
  }
  std::string trace() const { return fake_trace(); }

  int16_t open(uint32_t icon = 5) {
    // The values are distinct so that the trace shows where each one goes: 77 comes back in
    // PLYOpen(77,0), and 9 and the icon in PLYSetCallBack(9,5). The icon is also the key by which
    // the script functions find the movie.
    XmoOpenRecord r{0, 77, icon, 9, {1, 0}};
    return send(4, &r);
  }
  // Must start with no instance, since an open on a filled cell answers 2. Events are switched on
  // before the play starts, so PlayingEvents plays with them from its first step.
  void reach(At at) {
    if (at == At::None) return;
    ASSERT_EQ(open(), 0);
    if (at == At::Opened) return;
    const char* names[2] = {"C:\\movies\\intro.scn", "intro.scn"};
    ASSERT_EQ(send(10, names), 0);
    if (at == At::Loaded) return;
    // The final 1 is what stages the movie. The table's no_stage record has 0 there and leads to
    // PLYSetStage(0).
    XmoStageRecord stage{{0, 0, 0, 0}, 1};
    ASSERT_EQ(send(22, &stage), 0);
    if (at == At::Events || at == At::PlayingEvents) {
      ASSERT_EQ(send(9, 1), 0);
    }
    if (at == At::Playing || at == At::PlayingEvents) {
      // The first number is the target frame counted from 0, while the player's counter starts at
      // 1: target 4 is reached at counter 5.
      const int32_t range[2] = {4, 1};
      ASSERT_EQ(send(16, range), 0);
    }
  }
};

TEST_F(ScnTest, DescribesItselfWithoutAnInstance) {
  hold_player();
  XmoDriverInfo info{};
  ASSERT_EQ(entry(nullptr, 1, reinterpret_cast<intptr_t>(&info)), 0);
  EXPECT_EQ(info.version, 3);
  EXPECT_EQ(info.reserved, 0);
  EXPECT_EQ(info.kinds, 2);
  EXPECT_STREQ(info.name, "SCN60 Driver");
  // A null record is refused with 1, even for a message that needs no instance.
  EXPECT_EQ(entry(nullptr, 1, 0), 1);
  XmoKindInfo kind{};
  kind.number = 1;
  ASSERT_EQ(entry(nullptr, 2, reinterpret_cast<intptr_t>(&kind)), 0);
  EXPECT_STREQ(kind.name, "SCN60 Player");
  EXPECT_EQ(kind.flags, 4u);
  EXPECT_EQ(kind.number, 1);
  // The two filters alternate, the plain one first.
  const char* filters[] = {"Scenaro|*.scn|", "Scenaro (protected)|*.snx|", "Scenaro|*.scn|"};
  // The driver remembers which filter it gave last, so the third request gets the first one again.
  // An extra message 3 before this loop would shift the order.
  for (const char* f : filters) {
    XmoKindFilter filter{};
    // Filled with a nonzero byte so that the zero found afterwards must have been written by the
    // driver.
    std::memset(filter.reserved, 'x', 4);
    ASSERT_EQ(entry(nullptr, 3, reinterpret_cast<intptr_t>(&filter)), 0);
    EXPECT_STREQ(filter.filter, f);
    EXPECT_EQ(filter.reserved[0], 0);
  }
  XmoCapabilities caps{};
  ASSERT_EQ(entry(nullptr, 11, reinterpret_cast<intptr_t>(&caps)), 0);
  EXPECT_EQ(caps.words[0], 3);
  EXPECT_EQ(caps.words[1], 3);
  const int32_t expected[10] = {0, 1, 1, 0, 0, 1, 1, 1, 0, 0};
  EXPECT_EQ(std::memcmp(caps.values, expected, sizeof expected), 0);
  // An empty trace shows that describing the driver makes no player call.
  EXPECT_STREQ(fake_trace(), "");
}

TEST_F(ScnTest, OpenBindsThePlayerAndSetsItUp) {
  hold_player();
  ASSERT_EQ(open(5), 0);
  ASSERT_NE(cell, nullptr);
  // The whole string is compared, so the order of the set-up calls counts as well as their
  // arguments.
  EXPECT_EQ(trace(),
            "PLYOpen(77,0);PLYSetProp(81,1);PLYSetProp(80,0);PLYSetProp(100,1);PLYSetCallBack(9,5);"
            "PLYVindleShowErrors(1);PLYSetProp(96,1)");
  EXPECT_EQ(open(5), 2);  // the record already has a movie
  fake_clear();
  const char* names[1] = {"C:\\m\\a.scn"};
  EXPECT_EQ(send(10, names), 0);
  EXPECT_EQ(trace(), "PLYLoadFile(C:\\m\\a.scn,1028)");
  XmoMovieInfo info{};
  info.flags = 0x77;
  ASSERT_EQ(send(7, &info), 0);
  EXPECT_EQ(info.left, 0);
  EXPECT_EQ(info.top, 0);
  EXPECT_EQ(info.right, 320);
  EXPECT_EQ(info.bottom, 240);
  EXPECT_EQ(info.frames, 42);
  EXPECT_DOUBLE_EQ(info.tempo, 15.0);
  EXPECT_EQ(info.flags, 0x77);  // not the driver's to write
  fake_set("config", 5);
  EXPECT_EQ(send(7, &info), 1);
  fake_clear();
  EXPECT_EQ(send(6), 0);
  EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(trace(), "PLYClose(0)");
}

TEST_F(ScnTest, PlayerOrMovieThatCannotOpen) {
  hold_player();
  // A player that answers 0 to the open must leave no instance behind; the later open on the same
  // cell depends on that.
  fake_set("open", 0);
  EXPECT_EQ(open(), 2);
  EXPECT_EQ(cell, nullptr);
  fake_set("open", 0x5C0);
  // A failed load differs from a failed open: the instance stays, so message 7 answers 3 for "not
  // loaded" and not 1 for "no instance".
  fake_set("load", 0);
  ASSERT_EQ(open(), 0);
  const char* names[1] = {"C:\\m\\gone.scn"};
  EXPECT_EQ(send(10, names), 2);
  XmoMovieInfo info{};
  EXPECT_EQ(send(7, &info), 3);  // still not loaded
  // Message 5 closes the player but keeps the instance. The next load therefore answers 3, and
  // cell stays set for TearDown to close.
  EXPECT_EQ(send(5), 0);
  EXPECT_EQ(send(10, names), 3);  // unloaded: no player to load into
}

TEST_F(ScnTest, WithoutTheWholePlayerNothingStaysLoaded) {
  // The cast gives both list entries one type; a bare nullptr beside a string would not deduce.
  // This test uses lay_out and not hold_player, because a handle of its own would keep the player
  // loaded and spoil the module check below.
  for (const char* player : {static_cast<const char*>(nullptr), Q5_SCN_FAKE_PARTIAL}) {
    SCOPED_TRACE(player ? "partial" : "none");
    fs::remove_all(folder.dir);
    fs::create_directories(folder.dir);
    lay_out(player);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(cell, nullptr);
    // With the partial library this shows that the failed open also released what it had loaded.
    EXPECT_FALSE(win::GetModuleHandleA("scnp32.dll"));
    win::FreeLibrary(bridge);
    // Cleared so that TearDown does not free the same handle again.
    bridge = {};
  }
}

TEST_F(ScnTest, SameFileIsOneLoadedCopy) {
  hold_player();
  // The user-code loader and the driver scan name the file differently.
  const std::string other = win_path(folder.dir) + "\\.\\q6scn32.XMO";
  win::HMODULE again = win::LoadLibraryA(other.c_str());
  EXPECT_EQ(again, bridge);
  ASSERT_EQ(open(12), 0);
  auto tell = reinterpret_cast<VindleTellProc>(win::GetProcAddress(again, "VindleTell"));
  // Code 3 and not SCN_NO_MOVIE proves that the second handle sees the movie opened through the
  // first, so both share one set of module data.
  EXPECT_EQ(tell(12, "x"), 3);  // the movie the driver opened, not yet staged
  win::FreeLibrary(again);
}

// One message sent in a given state. The parameter is a number or an address cast to one, and the
// trace is the exact list of player calls, empty when none may be made.
struct Row {
  At at;
  int16_t message;
  intptr_t parameter;
  int16_t code;
  const char* trace;
};

TEST_F(ScnTest, MessagesByState) {
  // The expected PLYSetTempo(12) shows that the fraction is dropped; rounding would give 13.
  static double tempo = 12.7;
  static int32_t out = 0;
  static const char* load_names[1] = {"C:\\b.scn"};
  static XmoStageRecord no_stage{{0, 0, 0, 0}, 0};
  static XmoPassedMessage passed{0x200, 1, 2};
  static int32_t play_to[2] = {4, 1};
  static struct {
    uint32_t dc;
    int32_t rect[4];
  } paint{3, {11, 0, 50, 40}};
  auto p = [](const void* x) { return reinterpret_cast<intptr_t>(x); };
  // Frames: message 17 with 6 goes to frame 7, from 0-based to 1-based, and message 18 with 2 adds
  // to the counter, 1 + 2 = 3. Keys: the low word is the key, with 'a' raised to 65 for key down
  // but a character passed as it is. In the high word 1 becomes bit 24 and 8 becomes bit 29, so
  // 0x90025 gives 0x21000000, or 553648128. Key up also sets bits 30 and 31, so 0x10025 gives
  // 0xC1000000, or 3238002688.
  const Row rows[] = {
      {At::None, 5, 0, 1, ""},
      {At::None, 6, 0, 1, ""},
      {At::None, 7, 0, 1, ""},
      {At::None, 10, p(load_names), 1, ""},
      {At::None, 12, 0, 1, ""},
      {At::None, 20, 0, 1, ""},
      {At::None, 37, 'a', 1, ""},
      {At::None, 43, p(&passed), 1, ""},
      {At::Opened, 5, 0, 0, "PLYClose(0)"},
      {At::Opened, 9, 1, 3, ""},
      {At::Opened, 12, 0, 3, ""},
      {At::Opened, 20, 0, 1, ""},
      {At::Opened, 37, 'a', 3, ""},
      {At::Opened, 43, p(&passed), 3, ""},
      {At::Loaded, 8, 0, 1, ""},
      {At::Loaded, 9, 1, 0, "PLYSetProp(86,1)"},
      {At::Loaded, 12, 0, 0, ""},
      {At::Loaded, 13, 2, 0, "PLYEnableSound(1)"},
      {At::Loaded, 13, 4, 0, "PLYEnableSound(0)"},
      {At::Loaded, 15, p(&tempo), 0, "PLYSetTempo(12)"},
      {At::Loaded, 16, 0, 1, ""},
      {At::Loaded, 16, p(play_to), 0,
       "PLYFrameCtr();PLYGoToFrame(0,131072);PLYStartAnimating(1358954496);PLYSpecialCase(1)"},
      {At::Loaded, 17, 6, 3, ""},
      {At::Loaded, 18, 2, 3, ""},
      {At::Loaded, 19, 0, 3, ""},
      {At::Loaded, 20, 0, 3, ""},
      {At::Loaded, 21, p(&out), 0, "PLYGetProp(26)"},
      {At::Loaded, 22, p(&no_stage), 0, "PLYSetStage(0);PLYActivatePlayer(0)"},
      {At::Loaded, 23, p(&paint), 3, ""},
      {At::Loaded, 24, 0, 1, ""},
      {At::Loaded, 25, 1, 0, "PLYAllowPalette(1)"},
      {At::Loaded, 26, 0, 1, ""},
      {At::Loaded, 27, 0, 3, ""},
      {At::Loaded, 37, 'a', 0, ""},
      {At::Loaded, 41, 0, 1, ""},
      {At::Loaded, 42, 0, 1, ""},
      {At::Loaded, 43, p(&passed), 0, ""},
      {At::Loaded, 44, 0, 1, ""},
      {At::Staged, 17, 6, 0, "PLYGoToFrame(7,0)"},
      {At::Staged, 18, 2, 0, "PLYFrameCtr();PLYGoToFrame(3,0)"},
      {At::Staged, 19, 0, 0, "PLYStopAnimating(0);PLYSpecialCase(0)"},
      {At::Staged, 23, p(&paint), 0, "PLYUpdate(11)"},
      {At::Staged, 27, 0, 0, ""},
      {At::Events, 36, 0, 0, ""},  // loaded, not playing
      {At::Playing, 23, p(&paint), 0, "PLYGoToFrame(1,268566528);PLYUpdate(11);PLYGoToFrame(0,268566528)"},
      {At::Playing, 30, 0, 0, ""},  // events off
      {At::Playing, 37, 'a', 0, ""},
      {At::Playing, 43, p(&passed), 0, ""},
      {At::PlayingEvents, 27, 0, 1, "PLYEventRelease()"},
      {At::PlayingEvents, 36, 0, 1, "PLYEventRelease()"},
      {At::PlayingEvents, 37, 0x10025, 0, "PLYKeyMsg(256,37,16777216)"},
      {At::PlayingEvents, 37, 0x90025, 0, "PLYKeyMsg(256,37,553648128)"},
      {At::PlayingEvents, 37, 'a', 0, "PLYKeyMsg(256,65,0)"},
      {At::PlayingEvents, 38, 1, 0, "PLYKeyFocus(1)"},
      {At::PlayingEvents, 38, 0x10000, 0, "PLYKeyFocus(0)"},
      {At::PlayingEvents, 39, 0x10025, 0, "PLYKeyMsg(257,37,3238002688)"},
      {At::PlayingEvents, 40, 'x', 0, "PLYKeyMsg(258,120,0)"},
      {At::PlayingEvents, 43, p(&passed), 0, "PLYPassMessage(512,1,2)"},
  };
  hold_player();
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "state " << static_cast<int>(r.at) << " message " << r.message);
    reach(r.at);
    // Drops the calls made on the way to the state, so the trace holds those of the one message.
    fake_clear();
    EXPECT_EQ(send(r.message, r.parameter), r.code);
    EXPECT_EQ(trace(), r.trace);
    // Message 5 leaves its instance in place, so closing goes by cell and not by state. An
    // instance left open would make the next row's open answer 2.
    if (cell) {
      ASSERT_EQ(send(6), 0);
    }
    // Puts the player's answers back, so no row depends on the ones before it.
    reinterpret_cast<void (*)()>(win::GetProcAddress(fake, "fake_reset"))();
  }
}

TEST_F(ScnTest, FrameCounterOutputs) {
  hold_player();
  reach(At::Loaded);
  int32_t frame = 0;
  fake_set("prop26", 24);
  ASSERT_EQ(send(14, &frame), 0);
  EXPECT_EQ(frame, 0);  // the counter is 1-based
  ASSERT_EQ(send(21, &frame), 0);
  EXPECT_EQ(frame, 24);
  // Far beyond what an integer tempo can hold, so it is refused, where 12.7 was merely cut to 12.
  double bad = 1e300;
  EXPECT_EQ(send(15, &bad), 1);
}

TEST_F(ScnTest, PlayRunsToItsTargetThenStops) {
  hold_player();
  reach(At::Staged);
  int32_t range[2] = {4, 1};
  ASSERT_EQ(send(16, range), 0);  // play to frame 4 (counter 5)
  fake_clear();
  std::vector<int16_t> codes;
  // The limit of 20 turns a play that never ends into a failed comparison instead of a hang.
  for (int i = 0; i < 20; ++i) {
    codes.push_back(send(20));
    if (codes.back() == 1) break;
  }
  // Five steps bring the counter to 5, each answering 0. The sixth finds it at the target before
  // animating, stops the player and answers 1.
  EXPECT_EQ(codes, (std::vector<int16_t>{0, 0, 0, 0, 0, 1}));
  const std::string t = trace();
  // The first step reaches the play-start frame and ends the special case.
  EXPECT_TRUE(t.starts_with("PLYFrameCtr();PLYAnimStopped();PLYAnimate();PLYFrameCtr();PLYSpecialCase(0);"))
      << t;
  EXPECT_TRUE(t.ends_with("PLYFrameCtr();PLYGetProp(85);PLYStopAnimating(0);PLYSpecialCase(0)")) << t;
  // Stopped, the target is cleared: a further step stops again.
  fake_clear();
  EXPECT_EQ(send(20), 1);  // counter 5 is past the cleared target
  // A held last frame keeps playing.
  ASSERT_EQ(send(16, range), 0);
  fake_set("prop85", 1);
  // Steps until the player's own counter stands at the target, 5, with at most 10 tries. The step
  // after the loop is then the one that meets the held last frame.
  for (int i = 0; i < 10 && reinterpret_cast<int32_t (*)()>(win::GetProcAddress(fake, "fake_frame"))() < 5;
       ++i)
    ASSERT_EQ(send(20), 0);
  fake_clear();
  EXPECT_EQ(send(20), 0);
  EXPECT_EQ(trace(), "PLYFrameCtr();PLYGetProp(85);PLYSetProp(84,1)");
  // The player stopping by itself ends the play.
  range[0] = 40;
  // Target 40 lies far ahead of the counter, so the 1 expected below can come only from the
  // player's report that it stopped.
  ASSERT_EQ(send(16, range), 0);
  fake_set("stopped", 1);
  EXPECT_EQ(send(20), 1);
}

// Takes over the block behind the handle: the text is copied while locked, then the block is
// freed, so a handle can be read once. GlobalFree answers null on success. A zero handle fails the
// test even where the expected text is empty.
std::string take_text(uint32_t handle) {
  win::HGLOBAL h(handle);
  EXPECT_TRUE(h);
  if (!h) return {};
  std::string s = static_cast<const char*>(win::GlobalLock(h));
  win::GlobalUnlock(h);
  EXPECT_FALSE(win::GlobalFree(h));
  return s;
}

TEST_F(ScnTest, ScriptFunctions) {
  hold_player();
  auto tell = bind<VindleTellProc>("VindleTell");
  auto result = bind<VindleResultProc>("VindleResult");
  auto error = bind<VindleErrorProc>("VindleError");
  auto show = bind<VindleShowErrorsProc>("VindleShowErrors");
  ASSERT_TRUE(tell && result && error && show);
  // No movie for the icon: an answer of its own with a text of its own.
  EXPECT_EQ(tell(5, "go"), SCN_NO_MOVIE);
  EXPECT_EQ(take_text(error(SCN_NO_MOVIE)), "No Scenaro movie is open for this icon.");
  EXPECT_EQ(take_text(result(5)), "");
  EXPECT_EQ(take_text(error(7)), "");
  // Errors off before any movie: the next movie opens with them off.
  show(0);
  ASSERT_EQ(open(5), 0);
  EXPECT_NE(trace().find("PLYVindleShowErrors(0)"), std::string::npos);
  // The movie is found by its icon but has no stage, so the answer is 3 and no longer
  // SCN_NO_MOVIE.
  EXPECT_EQ(tell(5, "go"), 3);  // no stage yet
  const char* names[1] = {"C:\\m\\a.scn"};
  ASSERT_EQ(send(10, names), 0);
  XmoStageRecord stage{{0, 0, 0, 0}, 1};
  ASSERT_EQ(send(22, &stage), 0);
  fake_clear();
  // The player's script code comes back unchanged as VindleTell's answer. The call for icon 6
  // finds no movie and so leaves no entry in the trace checked below.
  fake_set("script", 7);
  EXPECT_EQ(tell(5, "go to frame 3"), 7);
  EXPECT_EQ(tell(6, "x"), SCN_NO_MOVIE);
  EXPECT_EQ(take_text(result(5)), "result 1");
  EXPECT_EQ(take_text(error(7)), "error 7");
  EXPECT_EQ(trace(),
            "PLYSendVindleScript(go to frame 3);PLYGetVindleReturnString();PLYGetVindleErrorString(7)");
  fake_clear();
  // With a movie open the switch reaches the player at once, where the earlier show(0) was only
  // kept for the next open.
  show(1);
  EXPECT_EQ(trace(), "PLYVindleShowErrors(1)");
}

TEST_F(ScnTest, UserCodeDescriptions) {
  hold_player();
  // Reads a resource, found by name or else by number, as zero-ended strings laid end to end. Two
  // zeros in a row give an empty entry, which is kept. The data must end in a zero, as each string
  // is read up to one. A missing resource gives an empty list.
  auto strings = [&](const char* name, win::WORD id = 0) {
    win::HRSRC r = name ? win::FindResourceA(bridge, name, "DLL_HEADER")
                        : win::FindResourceA(bridge, win::MAKEINTRESOURCE(id), "DLL_HEADER");
    std::vector<std::string> out;
    if (!r) return out;
    const char* p = static_cast<const char*>(win::LockResource(win::LoadResource(bridge, r)));
    const char* end = p + win::SizeofResource(bridge, r);
    while (p < end) {
      out.emplace_back(p);
      p += out.back().size() + 1;
    }
    return out;
  };
  EXPECT_EQ(strings(nullptr, 1),
            (std::vector<std::string>{"VindleTell", "VindleResult", "VindleError", "VindleShowErrors", ""}));
  // After an empty first entry come the return type, the parameter types and the help text. The
  // letters must agree with the function types above: W for the 16-bit answer, L for the 32-bit
  // icon, S for the string.
  EXPECT_EQ(strings("VINDLETELL"),
            (std::vector<std::string>{"", "W", "LS",
                                      "errorcode := VindleTell(IconID@\"Icon Title\", Script)\r\n\r\n"
                                      "This function passes a Vindle script to the opened Scenaro movie for "
                                      "evaluation.\r\nIt requires the movies icon id.\r\n\r\n"
                                      "It returns the Vindle error code.\r\n"}));
  const auto result = strings("VINDLERESULT");
  // Stops here on a wrong count, since the lines below index up to entry 3.
  ASSERT_EQ(result.size(), 4u);
  EXPECT_EQ(result[1] + result[2], "SL");
  const auto error = strings("VINDLEERROR");
  ASSERT_EQ(error.size(), 4u);
  EXPECT_EQ(error[1] + error[2], "SW");
  EXPECT_EQ(error[3].substr(error[3].size() - 4), "\r\n\r\n");
  const auto show = strings("VINDLESHOWERRORS");
  ASSERT_EQ(show.size(), 4u);
  // V stands for no answer and W for the 16-bit switch, matching VindleShowErrorsProc.
  EXPECT_EQ(show[1] + show[2], "VW");
  EXPECT_EQ(show[3].substr(0, 32), "VindleShowErrors( showerrors )\r\n");
}

}  // namespace
