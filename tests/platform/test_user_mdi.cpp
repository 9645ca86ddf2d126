// Multiple-document windows: documents created, activated, listed in the
// window menu, arranged and closed through the client, the frame's and the
// document's default procedures and the system keys.
#include <string>
#include <vector>

#include "test_user_util.h"
#include "win/dialogs.h"
#include "win/user_mdi.h"
#include "win/user_testing.h"

using namespace win;

namespace {

// The list outlives a test because it is static, so SetUp empties it. doc_proc fills it and the
// tests read it.
std::vector<std::pair<HWND, HWND>>& activations() {  // (deactivated, activated) seen by the documents
  static std::vector<std::pair<HWND, HWND>> log;
  return log;
}

LRESULT doc_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_MDIACTIVATE goes to the document that loses the activation as well as to the one that gains
  // it. Only the gaining one, named by lParam, records the pair, so one switch gives one entry.
  if (msg == WM_MDIACTIVATE && HWND(static_cast<uint32_t>(lp)) == w)
    activations().push_back({HWND(static_cast<uint32_t>(wp)), HWND(static_cast<uint32_t>(lp))});
  return DefMDIChildProcA(w, msg, wp, lp);
}

// Shared with frame_proc, which needs the client for the default frame handling.
HWND g_client;

LRESULT frame_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefFrameProcA(w, g_client, msg, wp, lp);
}

class MdiTest : public user_test::UserTest {
 protected:
  HMENU bar, window_menu;
  HWND frame;

  void SetUp() override {
    UserTest::SetUp();
    activations().clear();
    WNDCLASSA doc{};
    doc.lpfnWndProc = doc_proc;
    doc.lpszClassName = "TESTDOC";
    ASSERT_TRUE(RegisterClassA(&doc));
    WNDCLASSA fr{};
    fr.lpfnWndProc = frame_proc;
    fr.lpszClassName = "TESTFRAME";
    ASSERT_TRUE(RegisterClassA(&fr));
    bar = CreateMenu();
    window_menu = CreatePopupMenu();
    AppendMenuA(window_menu, MF_STRING, 3001, "&Cascade");
    AppendMenuA(bar, MF_POPUP, static_cast<UINT_PTR>(window_menu.v), "&Windows");
    // The frame's procedure runs while the frame is still being created, before there is a client.
    // Clearing the handle here keeps it from passing on the client of the previous test.
    g_client = HWND();
    frame = CreateWindowExA(0, "TESTFRAME", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 500, 400,
                            HWND(), bar, HINSTANCE(), nullptr);
    ASSERT_TRUE(frame);
    RECT r;
    GetClientRect(frame, &r);
    // Names the menu that lists the documents and the id of the first one. The documents count up
    // from 1, and their menu entries use the same ids as commands.
    CLIENTCREATESTRUCT ccs{window_menu, 1};
    g_client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               r.right, r.bottom, frame, HMENU(), HINSTANCE(), &ccs);
    ASSERT_TRUE(g_client);
  }

  // Documents are created by a message to the client, which answers with the new window's handle;
  // calling it again makes the new document the active one.
  HWND create(const char* title) {
    MDICREATESTRUCTA cs{"TESTDOC",     title, HANDLE(), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, 0,     0};
    return HWND(
        static_cast<uint32_t>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs))));
  }
  // A plain loop without TranslateMDISysAccel, so the system keys do nothing here and the tests
  // call that function themselves.
  static void pump() {
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  HWND active() { return HWND(static_cast<uint32_t>(SendMessageA(g_client, WM_MDIGETACTIVE, 0, 0))); }
  std::vector<std::string> menu_texts() {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(window_menu); ++i) {
      // Starts empty, so the separator shows up as an empty string in the list.
      char text[100] = "";
      GetMenuStringA(window_menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      std::string t = text;
      // The check mark of the active document is shown as a trailing " *".
      if (GetMenuState(window_menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) t += " *";
      out.push_back(t);
    }
    return out;
  }
};

TEST_F(MdiTest, DocumentsAreListedActivatedAndClosed) {
  HWND a = create("A.qgm");
  HWND b = create("B.qgm");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GetParent(a), g_client);
  EXPECT_EQ(GetDlgCtrlID(a), 1);
  EXPECT_EQ(GetDlgCtrlID(b), 2);
  EXPECT_EQ(active(), b) << "a new document is active";
  EXPECT_EQ(menu_texts(), (std::vector<std::string>{"&Cascade", "", "&1 A.qgm", "&2 B.qgm *"}));
  ASSERT_EQ(activations().size(), 2u);
  // Entry 0 is A becoming active with nothing before it; entry 1 is the switch from A to B.
  EXPECT_EQ(activations()[1], std::make_pair(a, b));

  // The window menu's entry goes through the frame's default procedure.
  SendMessageA(frame, WM_COMMAND, 1, 0);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(menu_texts().back(), "&2 B.qgm");
  SetWindowTextA(b, "Renamed");
  EXPECT_EQ(menu_texts()[3], "&2 Renamed");

  // Closing A shifts the rest down: B goes from id 2 to 1, and its menu entry is numbered anew.
  SendMessageA(a, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(active(), b) << "the remaining document becomes active";
  EXPECT_EQ(GetDlgCtrlID(b), 1) << "ids stay in order";
  EXPECT_EQ(menu_texts(), (std::vector<std::string>{"&Cascade", "", "&1 Renamed *"}));
  SendMessageA(g_client, WM_MDIDESTROY, static_cast<WPARAM>(b.v), 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(active());
  // With the last document gone, the separator goes as well as the entries.
  EXPECT_EQ(menu_texts(), std::vector<std::string>{"&Cascade"});
}

TEST_F(MdiTest, ArrangingAndTheSystemKeys) {
  // C is created last, so it is the active one until WM_MDINEXT below.
  HWND a = create("A"), b = create("B"), c = create("C");
  RECT client;
  GetClientRect(g_client, &client);
  // Three documents tiled this way lie one above the other, with the full width and a third of the
  // height each; A is on top, then B, then C.
  SendMessageA(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
  RECT ra, rb, rc;
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  GetWindowRect(c, &rc);
  EXPECT_EQ(ra.right - ra.left, client.right) << "one column of three";
  EXPECT_EQ(rb.top - ra.top, client.bottom / 3);
  EXPECT_EQ(rc.top - rb.top, client.bottom / 3);
  SendMessageA(g_client, WM_MDICASCADE, 0, 0);
  GetWindowRect(a, &ra);
  GetWindowRect(b, &rb);
  EXPECT_GT(rb.left, ra.left);
  EXPECT_GT(rb.top, ra.top);

  EXPECT_EQ(active(), c);
  // With no window named, the step starts from the active document, C, and wraps round to A.
  SendMessageA(g_client, WM_MDINEXT, 0, 0);
  EXPECT_EQ(active(), a) << "the next after the last is the first";
  test::key_event(VK_CONTROL, true);
  // The key state follows the messages taken from the queue, so Ctrl counts as held only after
  // pumping.
  pump();
  // Built by hand and never queued; the function looks at the message and the state of Ctrl.
  MSG m{g_client, WM_KEYDOWN, VK_F4, 0, 0, {}};
  EXPECT_TRUE(TranslateMDISysAccel(g_client, &m));
  EXPECT_FALSE(IsWindow(a)) << "Ctrl+F4 closes the active document";
  // The same message is used again with another key. B and C are left, so Ctrl+F6 has to move to
  // the other one.
  m.wParam = VK_F6;
  const HWND before = active();
  EXPECT_TRUE(TranslateMDISysAccel(g_client, &m));
  EXPECT_NE(active(), before);
  test::key_event(VK_CONTROL, false);
  // Ctrl must be seen to go up before the last call, which expects F4 alone to be ignored.
  pump();
  m.wParam = VK_F4;
  EXPECT_FALSE(TranslateMDISysAccel(g_client, &m)) << "without Ctrl";
  EXPECT_TRUE(IsWindow(b) && IsWindow(c));
}

}  // namespace
