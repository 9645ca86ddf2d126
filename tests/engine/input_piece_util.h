// The learner-input piece in a presentation window of its own: an
// interaction with a text-entry field of five characters that F5 submits,
// a default button, a toggle button, a hot spot with a key shortcut and a
// mark, a keypress response, and a perpetual keypress response that pastes
// the clipboard's text into the field; keys and clicks reach it as window
// messages. Used by the end-to-end test and the smoke program.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "display/button.h"
#include "display_test_util.h"
#include "engine/exbutton.h"
#include "engine/exentry.h"
#include "engine/exmark.h"
#include "engine/exvalues.h"
#include "engine/exwmsg.h"
#include "frame/wnd_w.h"
#include "input_test_util.h"
#include "store/ndhooks.h"
#include "text/tstyle.h"
#include "win/clipboard.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace input_piece {

using engine_test::InputTest;

constexpr int kButtonNumber = 6;

struct InputPieceTest : InputTest {
  win::HWND main = nullptr;  // the program's main window, the presentation window its child
  win::HWND window = nullptr;
  IconId quiz = 0, paris = 0, ok = 0, toggle = 0, spot = 0, again = 0, paste = 0, done = 0;
  bool clipboard_used = false;

  static void SetUpTestSuite() {
    win::WNDCLASSA wc{};
    wc.style = win::CS_DBLCLKS;
    wc.lpfnWndProc = ex_window_proc;
    wc.lpszClassName = "Q5InputPieceStage";
    win::RegisterClassA(&wc);
    win::WNDCLASSA frame{};
    frame.lpfnWndProc = win::DefWindowProcA;
    frame.lpszClassName = "Q5InputPieceMain";
    win::RegisterClassA(&frame);
  }

  IconId button(const char* title, NdRect area, bool make_default) {
    const IconId r = response(quiz, ANS_BUTTON_RESPONSE, title);
    nd_set_response_rect(r, &area);
    nd_set_attr(r, ANS_BUTTON, kButtonNumber);
    nd_set_attr(r, RO_SHOWN_INACTIVE, 1);
    nd_set_attr(r, RO_MAKE_DEFAULT, make_default);
    return r;
  }

  void SetUp() override {
    // Keys reach the engine while its window is the top child of the active
    // main window, which covers the screen wherever the engine places its
    // window. The windows outlive the fixture's count of memory blocks:
    // what the window layer keeps for them is not the piece's.
    main = win::CreateWindowExA(0, "Q5InputPieceMain", "Quillon 5 input piece", win::WS_POPUP, 0, 0, 1024,
                                768, nullptr, nullptr, nullptr, nullptr);
    win::ShowWindow(main, win::SW_SHOW);
    window = win::CreateWindowExA(0, "Q5InputPieceStage", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 320, 240,
                                  main, nullptr, nullptr, nullptr);
    InputTest::SetUp();
    ASSERT_EQ(btn_startup(), 1);
    ASSERT_EQ(txtstyle_init(), 1);
    ASSERT_EQ(ts_open_table(1), 0);
    scr_detach_window();
    wnd_set_main_window(main);
    win::SetActiveWindow(main);
    win::SetFocus(window);
    scr_attach_window(window);
    scr_read_client_rect(window);
    win::test::set_tick(50000);
    for (const char* v : {"finished", "toggled", "hinted", "answer", "pasted"}) declare(v);
    add(root(), ND_CALC, "init", "toggled := 0\rhinted := 0");

    quiz = add(root(), ND_INTERACTION, "quiz");
    const int16_t field[4] = {20, 20, 200, 40};
    nd_put_block(quiz, EX_ENTRY_RECT_TAG, field, sizeof field);
    EXPECT_EQ(ex_store_icon_expr(quiz, EX_ENTRY_LIMIT_EXPR, "5", 0), 0);
    set_keys(quiz, "F5");
    paris = response(quiz, ANS_TEXT_ENTRY, "paris", 1);
    add(paris, ND_CALC, "right", "answer := \"typed\"");
    ok = button("OK", {20, 180, 100, 204}, true);
    nd_set_attr(ok, RO_BRANCH, 1);
    add(ok, ND_CALC, "ok", "answer := \"button\"");
    toggle = button("Sound", {120, 180, 200, 204}, false);
    add(toggle, ND_CALC, "toggled", "toggled := toggled + 1");
    spot = response(quiz, ANS_HOT_SPOT, "hint");
    const NdRect area{220, 60, 300, 100};
    nd_set_response_rect(spot, &area);
    nd_set_attr(spot, RO_MARK_ON_MATCH, 1);
    nd_set_attr(spot, RO_IN_AREA, 0);
    nd_set_attr(spot, RO_DOUBLE_CLICK, 0);
    set_keys(spot, "F7");
    add(spot, ND_CALC, "hinted", "hinted := hinted + 1");
    again = response(quiz, ANS_KEYPRESS, "F6");
    add(again, ND_CALC, "again", "hinted := hinted + 10");
    // Perpetual, so that the interaction goes on waiting for Enter after the
    // paste; the paste finds the field through the interaction whose
    // response is running.
    paste = response(quiz, ANS_KEYPRESS, "F8", 0, true);
    add(paste, ND_CALC, "paste", "pasted := TextPaste()");
    done = add(root(), ND_CALC, "done", "finished := 1");

    ButtonRecord* record = btn_lock_record(btn_make_id(1, kButtonNumber + 1));
    if (record) {
      record->flags |= BTN_TOGGLE;
      btn_unlock_record(btn_make_id(1, kButtonNumber + 1), record, true);
      nd_set_attr(toggle, ANS_BUTTON, kButtonNumber + 1);
    }
  }
  void TearDown() override {
    if (clipboard_used && win::OpenClipboard(window)) {  // its block is the fixture's
      win::EmptyClipboard();
      win::CloseClipboard();
    }
    ex_erase_all();
    ex_stop();
    scr_detach_window();
    wnd_set_main_window(nullptr);
    scr_attach_window(stage);
    ts_close_table(1);
    txtstyle_shutdown();
    btn_shutdown();
    nd_file_hooks().buttons_new = nullptr;
    nd_file_hooks().buttons_load = nullptr;
    InputTest::TearDown();
    if (main) win::DestroyWindow(main);
  }

  // Idle passes as the message loop runs them, the window's messages
  // delivered between them, 16 ms of the clock each.
  void idle(int n = 20) {
    for (int i = 0; i < n; ++i) {
      win::test::pump_messages();
      ex_idle_pass(TASK_ALL_KINDS);
      win::test::advance_tick(16);
    }
    win::test::pump_messages();
  }
  win::POINT screen(int x, int y) const {
    win::POINT p{x, y};
    win::ClientToScreen(window, &p);
    return p;
  }
  void click(int x, int y) {
    const win::POINT p = screen(x, y);
    win::test::mouse_move(p.x, p.y);
    win::test::mouse_button(0, true, p.x, p.y);
    idle(2);
    win::test::mouse_button(0, false, p.x, p.y);
    idle();
  }
  void keys(const char* text) {
    win::test::type_text(text);
    idle();
  }
  void key(unsigned vk) {
    win::test::key_press(vk);
    idle();
  }
  // Text on the clipboard, as another program leaves it there.
  void put_clipboard(const char* text) {
    ASSERT_TRUE(win::OpenClipboard(window));
    win::EmptyClipboard();
    const size_t n = std::strlen(text) + 1;
    win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, n);
    std::memcpy(win::GlobalLock(block), text, n);
    win::GlobalUnlock(block);
    win::SetClipboardData(win::CF_TEXT, block);
    win::CloseClipboard();
    clipboard_used = true;
  }
  // The object with the keyboard focus, by its icon.
  static uint32_t focus_icon() {
    uint32_t icon = 0;
    int16_t number = 0;
    ex_get_focus_object(&icon, &number);
    return icon;
  }
  engine_test::Pixels pixels() {
    ex_flush_pending_update();
    return engine_test::stage_pixels(window);
  }
  std::string entry_text() const {
    std::string s;
    ex_get_entry_text(quiz, &s);
    return s;
  }
  std::string field_text() const {
    char out[64];
    ex_entry_text(quiz, out, sizeof out);
    return out;
  }
};

}  // namespace input_piece
