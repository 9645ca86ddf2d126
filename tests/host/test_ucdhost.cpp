// A piece run headless that calls a test library: host messages back into
// the running piece (variables, calculations, library-driven objects drawn
// on the presentation window), and the records' checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../engine/display_test_util.h"
#include "../engine/engine_test_util.h"
#include "display/color_w.h"
#include "display/screen_w.h"
#include "engine/exerase.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "engine/pending.h"
#include "host/ucdesc.h"
#include "host/ucdload.h"
#include "host/ucdobj.h"
#include "host/ucdtypes.h"
#include "win/user_testing.h"

namespace {

// Puts the drive in front and turns the slashes: "/tmp/lib.u32" becomes "C:\tmp\lib.u32".
std::string windows_path(const std::string& host) {
  std::string s = "C:" + host;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}
// Requests keep only the c_str() pointer, so the string lives at namespace scope and outlasts each
// request built from it.
const std::string kLibrary = windows_path(Q5_UCD_TESTLIB);
constexpr uint32_t kRedPx = 0xFF0000;

// Runs pieces in a real stage window. Tests either let a calculation call the library, which sends
// messages back to the window, or send the same host messages themselves with send().
struct UcdHostTest : engine_test::EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    ucode_reset();
    // Host messages are answered behind ex_window_proc, so the stage needs this procedure before a
    // library or a test sends one.
    win::SetWindowLongPtrA(stage, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(ex_window_proc));
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    win::test::clear_message_boxes();
  }
  void TearDown() override {
    // Objects hold on to their library, so they are erased before the libraries are unloaded, and
    // both happen while the engine still stands.
    ex_erase_all();
    ucd_unload_all();
    EngineTest::TearDown();
  }
  // Splits the signature as the records want it: "LASL" is result L and arguments "ASL". The
  // library path makes the call go to the test library under the given entry name.
  static int define(const char* name, const char* signature, const char* entry) {
    const int n = ucd_new_function(1, name);
    EXPECT_GT(n, 0);
    EXPECT_EQ(ucd_set_signature(1, n, signature[0], signature + 1), 0);
    EXPECT_EQ(ucd_set_entry_name(1, n, entry), 0);
    EXPECT_EQ(ucd_set_library_path(1, n, kLibrary.c_str()), 0);
    return n;
  }
  // SendMessageA returns after the window procedure has finished, so answers are in the record by
  // then. The host writes into some records in spite of the const here, so pass objects that
  // aren't const themselves.
  win::LRESULT send(win::UINT message, win::WPARAM wp, const void* record) {
    return win::SendMessageA(stage, message, wp, reinterpret_cast<win::LPARAM>(record));
  }
  // Describes a box 40 wide and 20 high. Name and data stay null, and size is a parameter so that
  // a test can claim another record layout.
  UcdObjectRequest box_request(uint32_t size = sizeof(UcdObjectRequest)) {
    UcdObjectRequest r{};
    r.size = size;
    r.library = kLibrary.c_str();
    r.procedure = "box_proc";
    r.left = 20;
    r.top = 30;
    r.right = 60;
    r.bottom = 50;
    return r;
  }
  // Reads a variable as text. The answer is a global memory block that belongs to the caller,
  // hence the copy before GlobalFree; a refused request gives "error".
  static std::string variable(const char* name) {
    UcdVarRequest r{};
    r.name = name;
    r.value.form = UCD_FORM_STRING;
    if (win::SendMessageA(scr_window(), UCD_HM_GET_VARIABLE, 0, reinterpret_cast<win::LPARAM>(&r)) != 0)
      return "error";
    const win::HGLOBAL h(r.value.handle);
    std::string s = static_cast<const char*>(win::GlobalLock(h));
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return s;
  }
};

// The piece calls the library from a calculation: it sets a variable that
// the piece does not have, evaluates a calculation through the host, and
// makes an object that draws a red box; closing unloads the library.
TEST_F(UcdHostTest, APieceCallsALibraryThatReachesBackIntoIt) {
  define("SetVar", "LASL", "set_variable");
  define("Evaluate", "SAS", "evaluate");
  define("MakeBox", "LALLLL", "make_box");
  define("HostWindow", "UA", "host_window");
  ASSERT_GT(declare("Window"), 0);
  ASSERT_GT(declare("Sum"), 0);
  ASSERT_GT(declare("Box"), 0);
  add(root(), ND_CALC, "Calls",
      "SetVar(\"FromLib\", 42)\r"
      "Sum := Evaluate(\"3 * 14\")\r"
      "Window := HostWindow()\r"
      "Box := MakeBox(20, 30, 60, 50)");
  start();
  run_to_end();
  EXPECT_EQ(variable("FromLib"), "42");
  EXPECT_EQ(value("Sum"), "42");
  EXPECT_EQ(value("Window"), std::to_string(static_cast<int32_t>(stage.v)));
  const int box = std::stoi(value("Box"));
  EXPECT_GT(box, 0);
  // The number the piece received is the object's id, and the lookup by name ignores case: the
  // piece's test library names it, and "box" and "Box" both find it.
  EXPECT_EQ(ucd_find_object("box"), static_cast<uint32_t>(box));

  // Drawing waits for the pending update, so without this flush neither the draw count nor the
  // pixels below could be relied on.
  ex_flush_pending_update();
  using Requests = int32_t (*)(int32_t);
  // GetModuleHandleA finds a library that is already loaded and adds no reference, so asking here
  // doesn't keep it in memory.
  const auto requests = reinterpret_cast<Requests>(
      win::GetProcAddress(win::GetModuleHandleA(kLibrary.c_str()), "box_requests"));
  ASSERT_TRUE(requests);
  EXPECT_EQ(requests(UCD_REQ_CREATED), 1);
  EXPECT_GE(requests(UCD_REQ_DRAW), 1);
  const engine_test::Pixels p = engine_test::stage_pixels(stage);
  ASSERT_GT(p.w, 60);
  // Right and bottom lie outside the box: with 20, 30, 60, 50 the last red pixel is (59, 49), and
  // (60, 50) is not red.
  EXPECT_EQ(p.at(20, 30), kRedPx);
  EXPECT_EQ(p.at(59, 49), kRedPx);
  EXPECT_NE(p.at(60, 50), kRedPx);
  EXPECT_NE(p.at(19, 30), kRedPx);
  EXPECT_TRUE(win::test::message_boxes().empty());

  // Its procedure answers requests sent through the host.
  UcdObjectMessage m{static_cast<uint32_t>(box), 0, 0};
  // 77 is the answer of the library's procedure to a click, handed back unchanged by the host.
  EXPECT_EQ(send(UCD_HM_OBJECT_MESSAGE, UCD_REQ_CLICK, &m), 77);
}

// Calculations that a library runs through the host may call user code
// again, up to a limit.
TEST_F(UcdHostTest, CalculationsRunByLibrariesNestAtMostSixteenDeep) {
  define("Nest", "LAL", "nest");
  ASSERT_GT(declare("Shallow"), 0);
  ASSERT_GT(declare("Deep"), 0);
  // Nest(16) stays within the limit and returns its depth. Nest(40) goes past it, and the error
  // comes back through the levels as a negative number, which keeps it apart from a depth.
  add(root(), ND_CALC, "Nesting", "Shallow := Nest(16)\rDeep := Nest(40)");
  start();
  run_to_end();
  EXPECT_EQ(value("Shallow"), "16");
  EXPECT_EQ(value("Deep"), std::to_string(-UCD_ERR_TOO_DEEP));
}

// The object's procedure hears of hits, clicks and its removal; removal
// frees its library.
TEST_F(UcdHostTest, ObjectsAnswerHitsAndClicksAndGoWithTheirIcon) {
  define("MakeBox", "LALLLL", "make_box");
  ASSERT_GT(declare("Box"), 0);
  const IconId calc = add(root(), ND_CALC, "Calls", "Box := MakeBox(20, 30, 60, 50)");
  start();
  run_to_end();
  const uint32_t box = ucd_find_object("Box");
  ASSERT_NE(box, 0u);
  const win::HMODULE lib = win::GetModuleHandleA(kLibrary.c_str());
  ASSERT_TRUE(lib);
  using Requests = int32_t (*)(int32_t);
  const auto requests = reinterpret_cast<Requests>(win::GetProcAddress(lib, "box_requests"));
  // The box is a member of the drawing group of the calculation that made it. Finding it takes the
  // group first and then its locked member list; both are released in reverse order below.
  DisplayObject* group = ex_drawing_group(calc, 2, 0);
  ASSERT_TRUE(group);
  DisplayList* members = dml_group_list(group);
  ASSERT_TRUE(dml_lock(members));
  DisplayObject* o = dml_find(members, box);
  ASSERT_TRUE(o);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.x = 30;
  a.y = 40;
  // The point (30, 40) lies within 20 to 60 across and 30 to 50 down, so the procedure is asked
  // once and the hit is reported as -1.
  EXPECT_EQ(dobj_send(o, DM_HIT, &a), -1);
  EXPECT_EQ(requests(UCD_REQ_HIT), 1);
  a.x = 70;
  EXPECT_EQ(dobj_send(o, DM_HIT, &a), 0);  // outside: the procedure is not asked
  EXPECT_EQ(requests(UCD_REQ_HIT), 1);
  // x is still 70, outside the box, yet the click arrives: the rectangle is tested for DM_HIT and
  // not for DM_ACTIVATE.
  EXPECT_EQ(dobj_send(o, DM_ACTIVATE, &a), 77);
  // A close request names the object by its name.
  UcdNamedMessage other{"Other", nullptr, nullptr, 0};
  a.pointer = &other;
  EXPECT_EQ(dobj_send(o, DM_CALL, &a), 0);
  EXPECT_EQ(requests(UCD_REQ_CLOSE), 0);
  // Both locks are given back before the erase, which removes the object; o must not be used after
  // that.
  dml_unlock(members);
  ex_unlock_objects();

  ex_erase_all();
  EXPECT_EQ(ucd_find_object("Box"), 0u);
  // This drops the loader's own hold. The module can vanish only if the erased object has given up
  // its hold as well.
  ucd_unload_all();
  EXPECT_FALSE(win::GetModuleHandleA(kLibrary.c_str())) << "the object let its library go";
}

namespace {
// Carries the saved text out of state_callback, a plain function that can't capture anything from
// the test.
std::string g_saved_state;
// The block tells the direction: a handle means save, null means the object wants its state back.
// Saving copies the text because the block won't last; restoring hands over a new block of 11
// bytes, the terminator included.
win::HGLOBAL state_callback(win::HGLOBAL block, int, void*) {
  if (block) {  // saving: the object frees its block afterwards
    g_saved_state = static_cast<const char*>(win::GlobalLock(block));
    win::GlobalUnlock(block);
    return win::HGLOBAL{};
  }
  const char text[] = "restored 1";
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, sizeof text);
  std::memcpy(win::GlobalLock(h), text, sizeof text);
  win::GlobalUnlock(h);
  return h;
}
}  // namespace

// A named object takes properties by its name and keeps its state through
// its procedure; an invalidated rectangle is drawn again; the calculation's
// drawing group takes the erasable value the library gives.
TEST_F(UcdHostTest, NamedObjectsTakePropertiesKeepStateAndRedrawWhatTheyInvalidate) {
  define("MakeBox", "LALLLL", "make_box");
  ASSERT_GT(declare("Box"), 0);
  const IconId calc = add(root(), ND_CALC, "Calls", "Box := MakeBox(20, 30, 60, 50)");
  start();
  run_to_end();
  const uint32_t box = ucd_find_object("Box");
  ASSERT_NE(box, 0u);
  const win::HMODULE lib = win::GetModuleHandleA(kLibrary.c_str());
  ASSERT_TRUE(lib);
  using Requests = int32_t (*)(int32_t);
  using Restored = const char* (*)();
  const auto requests = reinterpret_cast<Requests>(win::GetProcAddress(lib, "box_requests"));
  const auto restored = reinterpret_cast<Restored>(win::GetProcAddress(lib, "box_restored"));
  ASSERT_TRUE(requests && restored);
  // Draws still waiting from the start are done first, so the higher count below can come only
  // from the invalidated rectangle, which lies inside the box.
  ex_flush_pending_update();
  const int draws = requests(UCD_REQ_DRAW);
  UcdInvalidateRequest invalidate{box, 0, 25, 35, 40, 45};
  EXPECT_EQ(send(UCD_HM_INVALIDATE, 0, &invalidate), 0);
  ex_flush_pending_update();
  EXPECT_GT(requests(UCD_REQ_DRAW), draws);

  // The value goes in the first parameter and the icon in the second, as a bare number without its
  // file.
  EXPECT_EQ(send(UCD_HM_SET_ERASABLE, 5, reinterpret_cast<const void*>(uintptr_t{nd_id_number(calc)})), 0);
  DisplayObject* group = ex_drawing_group(calc, 2, 0);
  ASSERT_TRUE(group);
  const int32_t erasable = ex_object_tail(group)->erasable;  // a packed field, read by value
  EXPECT_EQ(erasable, 5);
  DisplayList* members = dml_group_list(group);
  ASSERT_TRUE(dml_lock(members));
  DisplayObject* o = dml_find(members, box);
  ASSERT_TRUE(o);

  DisplayMessageArgs a;
  dobj_clear_args(&a);
  // The name is matched without case, so "BOX" reaches the object. The answer is 1 when the
  // message was for it and 0 when the name belongs to another.
  UcdNamedMessage set{"BOX", "colour", "red", 0};
  a.pointer = &set;
  EXPECT_EQ(dobj_send(o, DM_SET_PROPERTY, &a), 1);
  UcdNamedMessage elsewhere{"Other", "colour", "blue", 0};
  a.pointer = &elsewhere;
  EXPECT_EQ(dobj_send(o, DM_SET_PROPERTY, &a), 0);  // another object's name: not for it
  // The last field starts at 0 and receives a global memory handle, which the asker must free.
  UcdNamedMessage get{"box", "colour", nullptr, 0};
  a.pointer = &get;
  EXPECT_EQ(dobj_send(o, DM_GET_PROPERTY, &a), 1);
  ASSERT_NE(get.answer, 0u);
  const win::HGLOBAL text(get.answer);
  EXPECT_STREQ(static_cast<const char*>(win::GlobalLock(text)), "colour=red");
  win::GlobalUnlock(text);
  win::GlobalFree(text);

  g_saved_state.clear();
  dobj_clear_args(&a);
  a.state = state_callback;
  dobj_send(o, DM_SAVE_STATE, &a);
  // The library writes its draw count into the state, and nothing is drawn between saving and this
  // check, so the two numbers agree.
  EXPECT_EQ(g_saved_state, "state " + std::to_string(requests(UCD_REQ_DRAW)));
  dobj_send(o, DM_RESTORE_STATE, &a);
  EXPECT_STREQ(restored(), "restored 1");
  dml_unlock(members);
  ex_unlock_objects();
}

// Palettes a library installs: its handle as it is, or its colours.
TEST_F(UcdHostTest, PalettesFromALibrary) {
  // A palette description is a 4-byte header, version and count, followed by 4 bytes for each
  // colour: 4 + 4 * 2 = 12 here.
  std::vector<uint8_t> log(4 + 4 * 2);
  const uint16_t version = 0x300, count = 2;
  std::memcpy(log.data(), &version, 2);
  std::memcpy(log.data() + 2, &count, 2);
  const uint8_t colours[] = {10, 20, 30, 0, 40, 50, 60, 0};
  std::memcpy(log.data() + 4, colours, sizeof colours);
  const auto* lp = reinterpret_cast<const win::LOGPALETTE*>(log.data());
  const win::HPALETTE as_is = win::CreatePalette(lp);
  ASSERT_TRUE(as_is);
  // Flag value 2 is bit 1: the handle itself becomes the current palette, and no copy is made.
  EXPECT_EQ(send(UCD_HM_SET_PALETTE, as_is.v, reinterpret_cast<const void*>(uintptr_t{2})), 1);
  EXPECT_EQ(color_current_palette(), as_is);
  // Without bit 1 its colours make a new palette and the handle is taken.
  const win::HPALETTE given = win::CreatePalette(lp);
  EXPECT_EQ(send(UCD_HM_SET_PALETTE, given.v, nullptr), 1);
  EXPECT_NE(color_current_palette(), given);
  // An object type of 0 means the handle is no longer valid: the host deleted it after copying the
  // colours, so the sender must not use or delete it.
  EXPECT_EQ(win::GetObjectType(given), 0u);
  EXPECT_EQ(send(UCD_HM_FILE_PALETTE, 0, nullptr), 0);
  EXPECT_NE(color_current_palette(), as_is);
}

// The flags' palette option reaches the colour layer: bit 0 drops the
// static colours, bit 2 keeps them, no bit keeps the current choice.
TEST_F(UcdHostTest, ALibrarysPaletteFlagsChooseWhetherStaticColoursStay) {
  std::vector<uint8_t> log(4 + 4);
  const uint16_t version = 0x300, count = 1;
  std::memcpy(log.data(), &version, 2);
  std::memcpy(log.data() + 2, &count, 2);
  const auto* lp = reinterpret_cast<const win::LOGPALETTE*>(log.data());
  // Each call needs a palette of its own, since without bit 1 the host takes the handle. The
  // choice is read as 4 bytes at offset 2 of the saved colour state, so at least 6 bytes are
  // needed; -1 means it couldn't be read.
  auto preserve_after = [&](uintptr_t flags) {
    EXPECT_EQ(send(UCD_HM_SET_PALETTE, win::CreatePalette(lp).v, reinterpret_cast<const void*>(flags)), 1);
    uint32_t size = 0;
    const win::HGLOBAL state = color_save_state(&size);
    int32_t preserve = -1;
    if (state && size >= 6) std::memcpy(&preserve, static_cast<uint8_t*>(win::GlobalLock(state)) + 2, 4);
    if (state) {
      win::GlobalUnlock(state);
      win::GlobalFree(state);
    }
    return preserve;
  };
  EXPECT_EQ(preserve_after(1), 0);
  // The order of these calls matters: flags 0 give 0 after bit 0 and 1 after bit 2, so they repeat
  // whatever the previous call chose.
  EXPECT_EQ(preserve_after(0), 0);  // the current choice stays
  EXPECT_EQ(preserve_after(4), 1);
  EXPECT_EQ(preserve_after(0), 1);
  // The choice was 1 just before, so the 0 shows that bit 0 took effect with bit 2 also set.
  EXPECT_EQ(preserve_after(1 | 4), 0);  // bit 0 wins
}

TEST_F(UcdHostTest, ObjectRequestsAreCheckedFieldByField) {
  // Both sizes of this build; any other is refused.
  UcdObjectRequest full = box_request();
  full.name = "Five5";
  EXPECT_GT(send(UCD_HM_NEW_OBJECT, 0, &full), 0);
  EXPECT_NE(ucd_find_object("FIVE5"), 0u);
  UcdObjectRequest nameless = box_request(UCD_OBJECT_REQUEST_NO_NAME);
  // The shorter record ends before the name, so the host must not read this field even though it
  // is filled in.
  nameless.name = "ignored";
  EXPECT_GT(send(UCD_HM_NEW_OBJECT, 0, &nameless), 0);
  EXPECT_EQ(ucd_find_object("ignored"), 0u);
  UcdObjectRequest old_size = box_request(44);
  EXPECT_EQ(send(UCD_HM_NEW_OBJECT, 0, &old_size), -2);

  // A long name is cut to 255 characters.
  const std::string long_name(300, 'n');
  UcdObjectRequest named = box_request();
  named.name = long_name.c_str();
  EXPECT_GT(send(UCD_HM_NEW_OBJECT, 0, &named), 0);
  EXPECT_NE(ucd_find_object(long_name.substr(0, 255).c_str()), 0u);
  // The cut is made when the object is created and not in the lookup, so the full 300 characters
  // find nothing.
  EXPECT_EQ(ucd_find_object(long_name.c_str()), 0u);

  // One byte more than the limit is allocated, so the oversized request still points at real
  // memory. Exactly UCD_PRIVATE_MAX bytes are accepted.
  std::vector<uint8_t> data(UCD_PRIVATE_MAX + 1, 7);
  UcdObjectRequest with_data = box_request();
  with_data.data = data.data();
  with_data.data_length = UCD_PRIVATE_MAX;
  EXPECT_GT(send(UCD_HM_NEW_OBJECT, 0, &with_data), 0);
  with_data.data_length = UCD_PRIVATE_MAX + 1;
  EXPECT_EQ(send(UCD_HM_NEW_OBJECT, 0, &with_data), -3);

  UcdObjectRequest no_library = box_request();
  no_library.library = nullptr;
  // A missing library answers 0, while a procedure that is null or not found in the library
  // answers -1.
  EXPECT_EQ(send(UCD_HM_NEW_OBJECT, 0, &no_library), 0);
  UcdObjectRequest no_procedure = box_request();
  no_procedure.procedure = nullptr;
  EXPECT_EQ(send(UCD_HM_NEW_OBJECT, 0, &no_procedure), -1);
  UcdObjectRequest unknown = box_request();
  unknown.procedure = "no_such_proc";
  EXPECT_EQ(send(UCD_HM_NEW_OBJECT, 0, &unknown), -1);
}

TEST_F(UcdHostTest, CalculationsAndVariablesThroughTheHost) {
  UcdExprRequest bad{};
  bad.text = "3 +* 4";
  bad.result.form = UCD_FORM_INTEGER;
  EXPECT_NE(send(UCD_HM_EXECUTE, 0, &bad), 0);
  EXPECT_EQ(bad.code, 0u);
  EXPECT_EQ(bad.result.integer, 0);  // nothing evaluated

  UcdExprRequest no_code{};
  no_code.result.form = UCD_FORM_INTEGER;
  EXPECT_EQ(send(UCD_HM_EVALUATE, 0, &no_code), 20);

  // One record serves both steps: compiling stores a code handle in it and evaluating runs that
  // code. UCD_FORM_ANY is replaced by the form the result really has, here an integer. The sender
  // frees the code afterwards.
  UcdExprRequest good{};
  good.text = "6 * 7";
  good.result.form = UCD_FORM_ANY;
  EXPECT_EQ(send(UCD_HM_COMPILE, 0, &good), 0);
  ASSERT_NE(good.code, 0u);
  EXPECT_EQ(send(UCD_HM_EVALUATE, 0, &good), 0);
  EXPECT_EQ(good.result.form, UCD_FORM_INTEGER);
  EXPECT_EQ(good.result.integer, 42);
  win::GlobalFree(win::HGLOBAL(good.code));

  UcdVarRequest set{};
  set.name = "Made";
  set.value.form = UCD_FORM_REAL;
  set.value.real = 2.5;
  // The refusal leaves the record usable: the same one succeeds once the create flag is set.
  EXPECT_EQ(send(UCD_HM_SET_VARIABLE, 0, &set), 22);  // no such variable
  set.flags = UCD_VAR_CREATE;
  EXPECT_EQ(send(UCD_HM_SET_VARIABLE, 0, &set), 0);
  // The variable was set as a real and is read back as a string, so the host converts 2.5 to "2.5"
  // on the way.
  EXPECT_EQ(variable("Made"), "2.5");
  UcdVarRequest bad_icon{};
  bad_icon.name = "Made";
  bad_icon.icon = nd_make_id(1, 999);
  // The variable exists by now, so 23 is about the icon, which the piece doesn't have.
  EXPECT_EQ(send(UCD_HM_GET_VARIABLE, 0, &bad_icon), 23);

  EXPECT_EQ(send(UCD_HM_GET_PALETTE, 0, nullptr), static_cast<win::LRESULT>(color_current_palette().v));
  EXPECT_EQ(send(UCD_HM_SET_ERASABLE, 1, reinterpret_cast<const void*>(uintptr_t{999})), -1);  // no such icon

  // The starting 5 shows whether answer was written: a message past the last host message returns
  // false and leaves it alone, while a handled one sets it to 0.
  win::LRESULT answer = 5;
  EXPECT_FALSE(ucd_host_message(stage, UCD_HM_STOP_SOUND + 1, 0, 0, &answer));
  EXPECT_EQ(answer, 5);
  EXPECT_TRUE(ucd_host_message(stage, UCD_HM_STOP_SOUND, 0, 0, &answer));
  EXPECT_EQ(answer, 0);
}

}  // namespace
