// A properties dialog over a real piece: template 197 (the header items and
// a page of fields) opened on a display icon, its handler passing every
// event through the properties layers with a test item table, and the
// events it was sent kept in order.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dialogs/dlgitm.h"
#include "dialogs/dlgprop.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "expr/expr_piece_util.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "win/controls.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace props_test {

constexpr int kDialog = 197;
constexpr IconAttrKey kErase = 0x2030001;       // a display's erase-previous bit
constexpr IconAttrKey kMovable = 0x20306C0;     // two bits: 0 fixed, 1 movable, ...
constexpr IconAttrKey kTransition = 0x4020001;  // a byte of the display's area
constexpr int16_t kExprTag = 1700;
constexpr int16_t kStringTag = 4000;  // outside the code tags (1000 to 2999)
enum Item : int { kCheck = 20, kFixed = 21, kMoving = 22, kExpr = 23, kList = 24, kString = 25 };

struct Seen {
  int event;
  int item;
  int notify;
};

struct PropsTest : expr_test::ExprPieceTest {
  // The dialog's table as it starts in every test; tests may patch it.
  std::vector<DialogItemEntry> table;
  static PropsTest* current;
  std::vector<Seen> seen;
  // Answers in place of the layers for some events: true when answered.
  std::function<bool(int, DialogEvent*, int32_t*)> override_event;
  win::HWND main{};
  IconId root = 0, icon = 0;

  static int32_t handler(int event, DialogEvent* r) {
    PropsTest* t = current;
    t->seen.push_back({event, r->item, r->notify});
    if (event == DLGE_ITEM_TABLE) {
      r->data = t->table.data();
      return 1;
    }
    int32_t answer = 0;
    if (t->override_event && t->override_event(event, r, &answer)) return answer;
    return dlgprop_header_event(event, r, dlg_get_item_table(r->window));
  }

  void SetUp() override {
    ut_has_v4_shell();
    ExprPieceTest::SetUp();
    current = this;
    win::test::reset_user();
    win::test::set_screen(1024, 768);
    win::test::clear_message_boxes();
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "PropsMain";
    win::RegisterClassA(&wc);
    main = win::CreateWindowExA(0, "PropsMain", "main", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 900,
                                700, win::HWND(), win::HMENU(), win::HINSTANCE(), nullptr);
    wnd_set_main_window(main);
    ASSERT_EQ(wl_init(), 1);
    ASSERT_EQ(dlg_init(), 1);
    dlg_set_handler(kDialog, handler);
    root = nd_make_id(1, 1);
    icon = nd_create_icon(1, ND_DISPLAY, "Shapes", 0);
    nd_link_at(icon, root, ND_LIST_MAIN, 1);
    table = {
        {DIK_CHECK, kCheck, static_cast<int32_t>(kErase), 0, 1},
        {DIK_RADIO, kFixed, static_cast<int32_t>(kMovable), 0, 2},
        {DIK_RADIO, kMoving, static_cast<int32_t>(kMovable), 1, 2},
        {DIK_EXPRESSION, kExpr, kExprTag, kMoving, 5},
        {DIK_LIST, kList, static_cast<int32_t>(kTransition), 0, 6},
        {DIK_STRING, kString, kStringTag, 0, 12},
        {DIK_TITLE, 4, 0, 0, 13},
        {DIK_END, 0, 0, 0, 0},
    };
    prn_lines_clear();
  }
  void TearDown() override {
    // Closed as the system closes them, so their snapshots go.
    while (win::HWND w = wl_first_window_of_kind(kDialog)) dlg_close_modeless(w, win::IDCANCEL, 0);
    dlg_set_handler(kDialog, nullptr);
    wnd_set_main_window(win::HWND());
    win::DestroyWindow(main);
    dlg_shutdown();
    wl_shutdown();
    win::test::reset_user();
    current = nullptr;
    ExprPieceTest::TearDown();
  }

  win::HWND open(IconId on = 0) {
    seen.clear();
    const win::POINT at{100, 80};
    return dlg_open_modeless(kDialog, static_cast<int32_t>(on ? on : icon), &at, 0);
  }
  // The events among those the layers and the framework act on, in order.
  std::vector<int> steps() const {
    static const std::set<int> kept = {2, 3, 4, 5, 9, 22, 27, 28, 54, 60, 64, 67};
    std::vector<int> codes;
    for (const Seen& s : seen)
      if (kept.count(s.event)) codes.push_back(s.event);
    return codes;
  }
  static void click(win::HWND w, int item) {
    win::SendMessageA(win::GetDlgItem(w, item), win::BM_CLICK, 0, 0);
  }
  static void type(win::HWND w, int item, const char* text) { dlg_set_item_text(w, item, text); }
  std::vector<uint8_t> data_bytes(IconId of = 0) const {
    uint32_t n = 0;
    const uint8_t* p = nd_data_ptr(of ? of : icon, &n);
    return std::vector<uint8_t>(p, p + n);
  }
  std::vector<uint8_t> header_bytes(IconId of = 0) const {
    const uint8_t* p = nd_header_ptr(of ? of : icon);
    return std::vector<uint8_t>(p, p + nd_header_entry_size(of ? of : icon));
  }
  std::string text_of(win::HWND w, int item) const {
    char s[1024] = "";
    dlg_get_item_text(w, item, s, sizeof s);
    return s;
  }
};

inline PropsTest* PropsTest::current = nullptr;

}  // namespace props_test
