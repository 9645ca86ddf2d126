// A course of five pages run by idle steps with the learner's mouse: the
// framework's entry pane holds perpetual hot spots whose navigate icons go
// to the next, previous, first and last pages, back, to a computed page
// and call a page of a second framework that returns through its exit
// navigation; a hot spot that matches when the cursor enters it shows the
// hand. After each click: the pages and navigation actions traced, the
// page history, CallStackText during the call, the page's pixels and the
// cursor; saved and resumed inside the called page, the return still
// comes back to the calling point.
#include <gtest/gtest.h>

#include <map>

#include "display/curs.h"
#include "display_test_util.h"
#include "engine/excurs.h"
#include "engine/exdata.h"
#include "engine/exhylk.h"
#include "engine/exkey.h"
#include "engine/exobj.h"
#include "engine/exqueue.h"
#include "engine/exresp.h"
#include "engine/exvar.h"
#include "engine/exwind.h"
#include "engine/exwmsg.h"
#include "expr/sysvar.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "text/hyper.h"

namespace {

using engine_test::EngineTest;
using engine_test::Picture;
using Names = std::vector<std::string>;

// COLORREF fills of the pages and the pixels they show.
constexpr win::COLORREF kFill[6] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x808080};
uint32_t pixel_of(win::COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

struct NavigationE2e : EngineTest {
  std::map<uint32_t, std::string> names;
  IconId frame = 0, pages[5] = {}, other = 0, called = 0;
  std::map<std::string, win::POINT> buttons;

  void SetUp() override {
    EngineTest::SetUp();
    win::ShowWindow(stage, win::SW_SHOW);
    scr_read_client_rect(stage);
    declare("entered");
    names[1] = "root";
    frame = named(root(), ND_FRAMEWORK, "F");
    const IconId menu = named(frame, ND_INTERACTION, "menu", ND_LIST_ENTRY);
    const struct {
      const char* title;
      int16_t kind;
    } links[] = {{"next", HYPER_NEXT},    {"previous", HYPER_PREVIOUS}, {"first", HYPER_FIRST},
                 {"last", HYPER_LAST},    {"back", HYPER_GO_BACK},      {"computed", HYPER_CALCULATE},
                 {"call", HYPER_ANYWHERE}};
    IconId navigates[7] = {};
    for (int i = 0; i < 7; ++i) {
      const int left = 10 + 40 * i;
      navigates[i] = spot(menu, links[i].title, {left, 200, left + 30, 230}, links[i].kind);
      buttons[links[i].title] = win::POINT{left + 15, 215};
    }
    // The hot spot matched by the cursor entering it.
    const IconId glow = add_spot(menu, "glow", {250, 20, 300, 60});
    nd_set_attr(glow, RO_IN_AREA, 1);
    nd_set_attr(glow, ANS_CURSOR, CURS_HAND);
    named(glow, ND_CALC, "glowing", "entered := entered + 1");
    for (int i = 0; i < 5; ++i) {
      const std::string title = "Page " + std::to_string(i + 1);
      pages[i] = named(frame, ND_MAP, title.c_str());
      const IconId d = named(pages[i], ND_DISPLAY, (title + " display").c_str());
      Picture().rect({100, 60, 140, 100}, kFill[i]).store(d);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u", nd_id_number(pages[3]));
    EXPECT_EQ(ex_store_icon_expr(navigates[5], HYPER_CALCULATE_RECORD, text, 0), 0);
    // A second framework whose page returns through its exit navigation.
    other = named(root(), ND_FRAMEWORK, "G");
    called = named(other, ND_MAP, "Glossary");
    Picture().rect({100, 60, 140, 100}, kFill[5]).store(named(called, ND_DISPLAY, "Glossary display"));
    const IconId gmenu = named(called, ND_INTERACTION, "glossary menu");
    spot(gmenu, "return", {10, 160, 40, 190}, HYPER_EXIT);
    buttons["return"] = win::POINT{25, 175};
    HyperLink call;
    hyper_link_from_icon(navigates[6], &call);
    call.target = called;
    call.call_and_return = 1;
    hyper_link_to_icon(navigates[6], &call);
  }
  void TearDown() override {
    ex_erase_all();
    EngineTest::TearDown();
  }
  IconId named(IconId parent, int16_t type, const char* title, int list = ND_LIST_MAIN) {
    const IconId id = nd_create_icon(1, type, title, 0);
    nd_link_at(id, parent, list, 10000);
    names[nd_id_number(id)] = title;
    return id;
  }
  IconId named(IconId parent, int16_t type, const char* title, const char* calc) {
    const IconId id = named(parent, type, title);
    EXPECT_EQ(ex_store_attached_calc(id, calc), 0) << calc;
    return id;
  }
  IconId add_spot(IconId menu, const char* title, NdRect area) {
    const IconId r = named(menu, ND_MAP, title);
    ans_set_type(r, ANS_HOT_SPOT);
    nd_set_attr(r, RO_PERPETUAL, 1);
    nd_set_attr(r, RO_BRANCH, 3);  // return to where the flow was
    nd_set_attr(r, RO_IN_AREA, 0);
    nd_set_response_rect(r, &area);
    return r;
  }
  // A perpetual hot spot whose map holds a navigate icon; answers the icon.
  IconId spot(IconId menu, const char* title, NdRect area, int16_t kind) {
    const IconId r = add_spot(menu, title, area);
    const IconId n = named(r, ND_NAVIGATE, (std::string("go ") + title).c_str());
    HyperLink link;
    link.type = kind;
    hyper_link_to_icon(n, &link);
    return n;
  }
  void idle(int n = 300) {
    for (int i = 0; i < n && !ex_kernel_ended(); ++i) {
      ex_idle_pass(TASK_ALL_KINDS);
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
    ex_flush_pending_update();
  }
  // The mouse moves there (the system's pointer too) and the window routes
  // the move.
  void move(int x, int y) {
    win::POINT screen{x, y};
    win::ClientToScreen(stage, &screen);
    win::SetCursorPos(screen.x, screen.y);
    ex_route_mouse(win::WM_MOUSEMOVE, x, y);
  }
  void click(const char* button) {
    const win::POINT p = buttons.at(button);
    trace.clear();
    move(p.x, p.y);
    ex_route_mouse(win::WM_LBUTTONDOWN, p.x, p.y);
    ex_route_mouse(win::WM_LBUTTONUP, p.x, p.y);
    idle();
  }
  Names traced(const std::string& kind) const {
    Names out;
    for (const std::string& line : trace) {
      if (line.rfind(kind + " ", 0) != 0) continue;
      const uint32_t n = static_cast<uint32_t>(std::stoul(line.substr(kind.size() + 1)));
      const auto it = names.find(n);
      out.push_back(it != names.end() ? it->second : std::to_string(n));
    }
    return out;
  }
  std::string title(IconId icon) const {
    const auto it = names.find(nd_id_number(icon));
    return it != names.end() ? it->second : std::to_string(nd_id_number(icon));
  }
  Names history() const {
    Names out;
    for (int n = ex_history_count(); n >= 1; --n) out.push_back(title(ex_history_page(n)));
    return out;
  }
  uint32_t shown() { return engine_test::stage_pixels(stage).at(120, 80); }
  static std::string sysvar_text(const char* name) {
    ExprValue v;
    ev_init_value(&v);
    ex_get_variable(expr_test::kContext, sysvar_lookup(name), 0, &v);
    const std::string s = text_of(v);
    ev_free_value(&v);
    return s;
  }
};

TEST_F(NavigationE2e, ACourseOfFivePages) {
  start();
  idle();
  EXPECT_EQ(traced("page"), (Names{"Page 1"}));
  EXPECT_EQ(shown(), pixel_of(kFill[0]));
  struct Step {
    const char* button;
    const char* page;
    int fill;
    Names history;
  };
  const Step steps[] = {
      {"next", "Page 2", 1, {"Page 1", "Page 2"}},
      {"previous", "Page 1", 0, {"Page 1", "Page 2", "Page 1"}},
      {"previous", "Page 5", 4, {"Page 1", "Page 2", "Page 1", "Page 5"}},
      {"next", "Page 1", 0, {"Page 1", "Page 2", "Page 1", "Page 5", "Page 1"}},
      {"last", "Page 5", 4, {"Page 1", "Page 2", "Page 1", "Page 5", "Page 1", "Page 5"}},
      {"back", "Page 1", 0, {"Page 1", "Page 2", "Page 1", "Page 5", "Page 1", "Page 5"}},
      {"computed", "Page 4", 3, {"Page 1", "Page 2", "Page 1", "Page 5", "Page 1", "Page 5", "Page 4"}},
      {"first",
       "Page 1",
       0,
       {"Page 1", "Page 2", "Page 1", "Page 5", "Page 1", "Page 5", "Page 4", "Page 1"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button);
    click(s.button);
    EXPECT_EQ(traced("navigate"), (Names{s.page}));
    EXPECT_EQ(title(ex_framework_current_page(frame)), s.page);
    EXPECT_EQ(history(), s.history);
    EXPECT_EQ(shown(), pixel_of(kFill[s.fill]));
  }
  // The hot spot matched by the cursor: the hand over it, the arrow beside.
  move(270, 40);
  idle();
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_HAND));
  EXPECT_EQ(value("entered"), "1");
  move(280, 50);
  idle();
  EXPECT_EQ(value("entered"), "1") << "moving within it matches once";
  move(200, 150);
  idle();
  EXPECT_EQ(win::GetCursor(), curs_handle(0, CURS_ARROW));
}

TEST_F(NavigationE2e, CallAndReturnSurvivesSaveAndResume) {
  start();
  idle();
  click("next");
  ASSERT_EQ(title(ex_framework_current_page(frame)), "Page 2");
  EXPECT_EQ(sysvar_text("CallStackText"), "");
  click("call");
  EXPECT_EQ(traced("call"), (Names{"call", "Glossary"})) << "the Return response, then the page";
  EXPECT_EQ(shown(), pixel_of(kFill[5]));
  EXPECT_EQ(sysvar_text("CallStackText"),
            "Map \"Glossary\" called from Navigate \"go call\"\rMap \"call\" called from Map \"Page 2\"\r");
  EXPECT_EQ(history(), (Names{"Page 1", "Page 2", "Glossary"}));
  ASSERT_EQ(ex_save_state(1), 0);
  ex_stop();
  ASSERT_EQ(ex_resume_records(records_path().c_str(), 1), 0);
  ex_set_running(1);
  idle();
  EXPECT_EQ(ex_frame_count(), 2);
  click("return");
  EXPECT_EQ(ex_frame_count(), 0);
  EXPECT_EQ(sysvar_text("CallStackText"), "");
  EXPECT_EQ(title(ex_framework_current_page(frame)), "Page 2") << "back at the calling point";
  // The flow goes on after the navigate icon that called.
  EXPECT_EQ(ex_kernel_state(), EXK_STOPPED);
}

}  // namespace
