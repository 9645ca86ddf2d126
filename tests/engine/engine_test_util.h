// An engine test fixture: a piece built through the icon store, the
// expression language's tables, a stand-in presentation window, the timed
// task list and key queue, and a trace of the run collected line by line.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/screen_w.h"
#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/extrig.h"
#include "engine/xv.h"
#include "expr/evparse.h"
#include "expr/expr_piece_util.h"
#include "frame/mem32_w.h"
#include "frame/task.h"
#include "shell/wind_a.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "win/user.h"

namespace engine_test {

// Compiles an expression into the icon's tag with its trigger data, as the
// property dialogs store watched expressions.
inline void watch(IconId icon, int16_t tag, const char* text) {
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  ASSERT_EQ(ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length), 0) << text;
  ASSERT_EQ(nd_put_hand(icon, tag, code, static_cast<uint16_t>(mem_get_size(code))), 0);
  win::HGLOBAL refs = nullptr;
  int16_t size = 0;
  ASSERT_EQ(ex_collect_expr_refs(code, icon, &refs, &size), 0);
  mem_free(code);
  if (refs) {
    ASSERT_EQ(nd_put_hand(icon, static_cast<int16_t>(tag + 2000), refs, static_cast<uint16_t>(size)), 0);
    mem_free(refs);
  }
}

struct EngineTest : expr_test::ExprPieceTest {
  win::HWND stage = nullptr;
  std::vector<std::string> trace;

  void SetUp() override {
    ExprPieceTest::SetUp();
    ASSERT_EQ(task_init(), 1);
    ASSERT_EQ(exk_key_queue_init(), 1);
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = win::DefWindowProcA;
    wc.lpszClassName = "Q5EngineTestStage";
    win::RegisterClassA(&wc);
    stage = win::CreateWindowExA(0, "Q5EngineTestStage", "", win::WS_OVERLAPPED, 0, 0, 320, 240, nullptr,
                                 nullptr, nullptr, nullptr);
    scr_attach_window(stage);
    ex_install_hooks();
    ex_set_running_file(1);
    // The authoring windows the running piece asks for (the editor of an
    // empty icon it reaches) are not opened: these tests follow the engine.
    wind_set_open_fake([](int, uint32_t, const win::POINT*, win::HWND) { return win::HWND{}; });
    ex_set_trace([](const char* line, void* user) { static_cast<EngineTest*>(user)->trace.push_back(line); },
                 this);
  }
  void TearDown() override {
    wind_set_open_fake(nullptr);
    ex_stop();
    ex_set_trace(nullptr, nullptr);
    task_free_all();
    exk_key_queue_free();
    scr_reset_for_test();
    if (stage) win::DestroyWindow(stage);
    ExprPieceTest::TearDown();
  }

  static IconId root() { return nd_make_id(1, 1); }
  // A new icon at the end of the parent's flowline, with a calculation.
  static IconId add(IconId parent, int16_t type, const char* title, const char* calc = nullptr) {
    const IconId id = nd_create_icon(1, type, title, 0);
    EXPECT_NE(id, 0u);
    nd_link_at(id, parent, ND_LIST_MAIN, 10000);
    if (calc) {
      EXPECT_EQ(ex_store_attached_calc(id, calc), 0) << calc;
    }
    return id;
  }
  static std::string records_path() { return win_path("piece.rec"); }
  // Starts the engine afresh on the records file and resumes it.
  void start() {
    ASSERT_EQ(ex_start_records(records_path().c_str()), 0);
    trace.clear();
  }
  // Idle steps, as the message loop would run them, up to a limit.
  int steps(int n) {
    int done = 0;
    for (; done < n; ++done) {
      if (ex_tick()) break;
    }
    return done;
  }
  void run_to_end(int limit = 10000) {
    for (int i = 0; i < limit && !ex_kernel_ended(); ++i) ex_tick();
  }
  static std::string value(const char* name) {
    const int number = ut_find_user_variable(nd_make_id(1, 0), name);
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(expr_test::kContext, number, 0, &v);
    const std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
  static std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream in(std::string(Q5_ENGINE_TEST_DATA) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
  }
};

}  // namespace engine_test
