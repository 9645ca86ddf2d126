// The message queue: sent and posted messages, PeekMessage and its filters,
// the retrieval order, timers on the driven clock, the idle hook and the
// termination request.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_user_util.h"

using namespace win;
using namespace user_test;

namespace {

class QueueTest : public UserTest {
 protected:
  // A shown window with nothing left to paint.
  HWND quiet_window() {
    HWND w = top("q", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ValidateRect(w, nullptr);
    log().clear();
    return w;
  }
};

}  // namespace

TEST_F(QueueTest, SentMessagesRunAtOncePostedOnesWhenDispatched) {
  HWND w = quiet_window();
  hook() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m == WM_USER) {
      *r = static_cast<LRESULT>(wp * 2) + SendMessageA(h, WM_USER + 1, 0, 0);  // nests
      return true;
    }
    if (m == WM_USER + 1) {
      *r = 1;
      return true;
    }
    return false;
  };
  EXPECT_EQ(SendMessageA(w, WM_USER, 20, 0), 41);
  EXPECT_EQ(messages(w), (std::vector<UINT>{WM_USER, WM_USER + 1}));

  log().clear();
  EXPECT_TRUE(PostMessageA(w, WM_USER + 5, 1, 2));
  EXPECT_TRUE(messages(w).empty());
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.message, WM_USER + 5u);
  EXPECT_EQ(m.wParam, 1u);
  DispatchMessageA(&m);
  EXPECT_EQ(messages(w), std::vector<UINT>{WM_USER + 5});

  EXPECT_FALSE(PostMessageA(HWND(0x12345u), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(QueueTest, PeekFiltersByWindowAndRangeAndCanLeaveMessages) {
  HWND a = quiet_window();
  HWND ac = child(a, 1, 0, 0, 10, 10);
  HWND b = top("b");
  ValidateRect(ac, nullptr);
  PostMessageA(b, WM_USER + 1, 0, 0);
  PostMessageA(ac, WM_USER + 2, 0, 0);
  PostMessageA(a, WM_USER + 3, 0, 0);
  PostThreadMessageA(0, WM_USER + 4, 0, 0);

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);  // still there

  // The window filter takes the window's children's messages too.
  ASSERT_TRUE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2u);
  ASSERT_TRUE(PeekMessageA(&m, HWND(), WM_USER + 3, WM_USER + 4, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3u);
  ASSERT_TRUE(PeekMessageA(&m, HWND(0xFFFFFFFFu), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.message, WM_USER + 4u);
  EXPECT_FALSE(m.hwnd);
  EXPECT_FALSE(PeekMessageA(&m, a, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE | PM_NOYIELD));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageA(&m, HWND(0x4242u), 0, 0), -1);
}

TEST_F(QueueTest, RetrievalOrderIsPostedInputQuitPaintTimer) {
  HWND w = quiet_window();
  SetTimer(w, 1, 10, nullptr);
  test::advance_tick(20);
  InvalidateRect(w, nullptr, FALSE);
  PostQuitMessage(3);
  test::key_event('A', true);
  PostMessageA(w, WM_USER, 0, 0);

  std::vector<UINT> order;
  MSG m;
  while (order.size() < 6 && PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
    } else {
      DispatchMessageA(&m);  // WM_PAINT stays until painted
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
  EXPECT_EQ(GetMessageTime(), static_cast<LONG>(m.time));
}

TEST_F(QueueTest, PaintIsGeneratedUntilTheWindowIsValidated) {
  HWND w = quiet_window();
  InvalidateRect(w, nullptr, TRUE);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  DispatchMessageA(&m);  // the default procedure paints and validates
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));

  // A procedure that ignores WM_PAINT is not sent it for ever.
  hook() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return msg == WM_PAINT;
  };
  InvalidateRect(w, nullptr, FALSE);
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, TimersFireByTheClockOnceEachAndStopWhenKilled) {
  HWND w = quiet_window();
  EXPECT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  MSG m;
  test::advance_tick(50);
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  test::advance_tick(60);
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.hwnd, w);
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));

  // Ten intervals late: still one WM_TIMER.
  test::advance_tick(1000);
  int count = 0;
  while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) count += m.message == WM_TIMER;
  EXPECT_EQ(count, 1);
  // Peeking without removal does not use it up.
  test::advance_tick(100);
  EXPECT_TRUE(PeekMessageA(&m, HWND(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageA(&m, HWND(), WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  test::advance_tick(1000);
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
}

namespace {
std::vector<UINT_PTR> g_fired;
void timer_proc(HWND, UINT msg, UINT_PTR id, DWORD) {
  if (msg == WM_TIMER) g_fired.push_back(id);
}
}  // namespace

TEST_F(QueueTest, TimerProceduresAreCalledByDispatch) {
  g_fired.clear();
  UINT_PTR a = SetTimer(HWND(), 0, 30, timer_proc);
  UINT_PTR b = SetTimer(HWND(), 0, 30, timer_proc);
  ASSERT_NE(a, 0u);
  EXPECT_NE(a, b);
  test::advance_tick(40);
  EXPECT_EQ(test::pump_messages(), 2);
  EXPECT_EQ(g_fired, (std::vector<UINT_PTR>{a, b}));
  KillTimer(HWND(), a);
  KillTimer(HWND(), b);
}

TEST_F(QueueTest, GetMessageWaitsThroughTheIdleHookAndEndsWhenItSaysSo) {
  HWND w = quiet_window();
  SetTimer(w, 1, 250, nullptr);
  int calls = 0;
  test::set_idle_hook([&](WPARAM*) {
    ++calls;
    test::advance_tick(100);
    return true;
  });
  MSG m;
  ASSERT_EQ(GetMessageA(&m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(calls, 3);

  KillTimer(w, 1);
  test::set_idle_hook([&](WPARAM* code) {
    *code = 9;
    return false;
  });
  EXPECT_EQ(GetMessageA(&m, HWND(), 0, 0), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 9u);

  // The hook can feed input, which is then taken in order.
  test::set_idle_hook([&](WPARAM*) {
    test::key_press('B');
    return true;
  });
  ASSERT_EQ(GetMessageA(&m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(m.hwnd, w);
  test::set_idle_hook(nullptr);
}

TEST_F(QueueTest, WaitingWithTimersSleepsUntilTheEarliestIsDue) {
  HWND w = quiet_window();
  SetTimer(w, 1, 900, nullptr);
  SetTimer(w, 2, 250, nullptr);
  DWORD start = GetTickCount();
  MSG m;
  ASSERT_EQ(GetMessageA(&m, HWND(), 0, 0), 1);  // no hook: the driven clock is slept forward
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_EQ(GetTickCount() - start, 250u);
}

TEST_F(QueueTest, QuitEndsGetMessageWithItsCode) {
  quiet_window();
  PostQuitMessage(5);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, HWND(), 0, 0), 0);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, TerminationSignalClosesEveryTopLevelWindow) {
  HWND a = quiet_window();
  HWND b = top("b");
  std::raise(SIGTERM);
  test::pump_messages();
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(records(WM_CLOSE).size(), 2u);
  // With no window left, a further request ends the loop.
  std::raise(SIGINT);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(QueueTest, RegisteredMessagesAndQueueStatus) {
  UINT a = RegisterWindowMessageA("Q5Broadcast");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageA("q5broadcast"), a);
  EXPECT_NE(RegisterWindowMessageA("Other"), a);

  HWND w = quiet_window();
  GetQueueStatus(QS_ALLINPUT);
  PostMessageA(w, WM_USER, 0, 0);
  DWORD s = GetQueueStatus(QS_ALLINPUT);
  EXPECT_TRUE(HIWORD(s) & QS_POSTMESSAGE);
  EXPECT_TRUE(LOWORD(s) & QS_POSTMESSAGE);
  s = GetQueueStatus(QS_ALLINPUT);
  EXPECT_TRUE(HIWORD(s) & QS_POSTMESSAGE);
  EXPECT_FALSE(LOWORD(s) & QS_POSTMESSAGE);
  EXPECT_FALSE(GetInputState());
  test::key_press('C');
  EXPECT_TRUE(GetInputState());
}

// The message wait without handles: what arrives since the last look wakes
// it; otherwise, on the driven clock, it moves the clock by the time-out
// and returns at once, as Sleep does.
TEST_F(QueueTest, MessageWaitWakesOnNewMessagesAndMovesTheDrivenClock) {
  HWND w = quiet_window();
  test::set_tick(1000);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 250, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount(), 1250u);
  PostMessageA(w, WM_USER + 1, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 250, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount(), 1250u) << "a new message ends the wait at once";
  // Left in the queue, the same message is no news to the next wait.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(GetTickCount(), 1350u);
  // Only the kinds of the wake mask wake it.
  test::key_event('K', true);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), WAIT_OBJECT_0)
      << "still news to a wait for input";
  EXPECT_EQ(GetTickCount(), 1400u);
  HANDLE h{};
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 10, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  test::use_real_clock();
}

// A replay file named in the environment plays only in a program that asked
// for the headless backend itself: a test's forced headless backend waits
// for its own input as before.
TEST_F(QueueTest, AReplayFileDoesNotDriveATestsHeadlessBackend) {
  const std::string path = ::testing::TempDir() + "q5replay" +
                           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("key space\n", f);
    std::fclose(f);
  }
  ::setenv("Q5W_REPLAY", path.c_str(), 1);
  HWND w = quiet_window();
  SetTimer(w, 1, 50, nullptr);
  MSG m;
  ASSERT_EQ(GetMessageA(&m, HWND(), 0, 0), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER)) << "no replayed key, no quit";
  EXPECT_FALSE(PeekMessageA(&m, HWND(), WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
  ::unsetenv("Q5W_REPLAY");
  std::remove(path.c_str());
}
