// Fixtures of the screen tests: a window attached to the presentation
// screen and painted through its update, beside the demonstration scene.
#pragma once

#include <gtest/gtest.h>

#include "demo_scene.h"

namespace screen_test {

inline win::LRESULT screen_window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == win::WM_PAINT) {
    scr_update();
    win::ValidateRect(w, nullptr);
    return 0;
  }
  if (msg == win::WM_ERASEBKGND) return 1;
  return win::DefWindowProcA(w, msg, wp, lp);
}

// A top-level window attached to the screen, painted through the update.
class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::reset_user();
    scr_reset_for_test();
    dobj_reset_for_test();
    probe_log().clear();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = screen_window_proc;
    wc.lpszClassName = "ScreenTestWindow";
    win::RegisterClassA(&wc);
    window_ = win::CreateWindowExA(0, "ScreenTestWindow", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 200, 150,
                                   win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    ASSERT_TRUE(window_);
    scr_attach_window(window_);
  }
  void TearDown() override {
    DisplayList* list = scr_list();
    dobj_broadcast(list, 0, DM_REMOVE, nullptr);
    scr_reset_for_test();
    dobj_reset_for_test();
    win::DestroyWindow(window_);
    win::test::reset_user();
  }
  DisplayObject* find(uint32_t id) { return dml_find(scr_list(), id); }
  // Sends a message to an object of the screen list by id.
  int32_t send(uint32_t id, int32_t code, DisplayMessageArgs* a = nullptr) {
    dml_lock(scr_list());
    DisplayObject* o = find(id);
    int32_t r = o ? dobj_send(o, code, a) : 0;
    dml_unlock(scr_list());
    return r;
  }
  void move(uint32_t id, int dx, int dy) { move_object(id, dx, dy); }
  win::HWND window_;
};

}  // namespace screen_test
