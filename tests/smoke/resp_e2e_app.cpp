// The fixture of the Response dialog's end-to-end run: "make FOLDER"
// writes fixture.q5p (a display "Picture" of two squares, then an
// interaction "Ask" with a hot spot response "Spot", the text entry
// responses "yes" and "answer" and a target area "Drop", then a decision
// "Choose" with three paths, the map's place stored); "where FOLDER"
// prints where a point of each response's branch and the decision's
// symbol lie in the map window's client area ("branch X Y", "entry X Y",
// "answer X Y", "drop X Y", "decision X Y"); "items FOLDER" where the text
// entry page's Pattern field and Capitalization box lie from the caption's
// corner; "show FOLDER" prints what the piece keeps of the hot spot ("spot
// TYPE L T R B COMPUTED X-TAG"), of the text entry ("entry TYPE BRANCH
// PERPETUAL ACTIVE-IF"), of the answer ("answer IGNORE-CAPITALS PATTERN"),
// of the target area ("drop ICON OBJECT MOVABLE L T", the target and
// whether its display is movable), the display's number ("picture N") and
// the decision ("decision REPEAT BRANCH"). "pixels FOLDER" plays the dialog
// steps of the run headless, as the author plays them under the window
// system, and keeps the dialogs' client areas as response.png and
// decision.png in FOLDER, printing where each lies from its caption's
// top-left corner ("response DX DY", "decision DX DY"). "judge FOLDER" runs
// the saved piece with a learner's entries and prints the responses
// matched.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/dlgans.h"
#include "dialogs/dlgdecis.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "display/pigapi.h"
#include "display/pigfmt.h"
#include "display/screen_w.h"
#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/exwind.h"
#include "engine/xv.h"
#include "expr/ev_sfunc.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "frame/mem32_w.h"
#include "frame/symdict.h"
#include "frame/task.h"
#include "frame/wnd_w.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wind_a.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

IconId root() {
  return nd_make_id(1, 1);
}
IconId picture() {
  return nd_first_child_in(root(), ND_LIST_MAIN);
}
IconId interaction() {
  return nd_next_sibling(picture());
}
IconId spot() {
  return nd_first_child_in(interaction(), ND_LIST_MAIN);
}
IconId entry() {
  return nd_next_sibling(spot());
}
IconId answer() {
  return nd_next_sibling(entry());
}
IconId drop() {
  return nd_next_sibling(answer());
}
IconId decision() {
  return nd_next_sibling(interaction());
}

IconId response(const char* title, int16_t type) {
  const IconId r = nd_create_icon(1, ND_MAP, title, 0);
  nd_link_at(r, interaction(), ND_LIST_MAIN, nd_child_list_count(interaction(), ND_LIST_MAIN) + 1);
  ans_reset_response_attrs(r, 0);
  ans_set_type(r, type);
  return r;
}

// Two filled squares, the display's objects 1 and 2, right of where the
// dialogs open over the presentation window.
bool store_picture(IconId icon) {
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  PigContext c{};
  c.emitted = &emitted;
  c.pending = &pending;
  if (pig_open_writer(1, &c, 64, 64) != 0) return false;
  pig_set_mode(&c, 4);
  pig_set_fill_on(&c);
  pig_set_fill_color(&c, 0xFF0000);
  pig_set_line_off(&c);
  for (const win::RECT& r : {win::RECT{420, 150, 460, 190}, win::RECT{480, 150, 520, 190}})
    if (pig_record_rect(&c, &r) != 0) return false;
  win::HGLOBAL h = pig_close(&c).picture;
  const RecordId id = h ? nd_new_graphics_record(icon) : 0;
  if (!id || rm_put_record(id, 52, h, mem_get_size(h)) != 0) return false;
  rm_release_record(id, 0);
  return true;
}

int make() {
  if (open_new_piece("M:\\fixture.q5p") != 0) return 1;
  const IconId shown = nd_create_icon(1, ND_DISPLAY, "Picture", 0);
  nd_link_at(shown, root(), ND_LIST_MAIN, 1);
  if (!store_picture(shown)) return 1;
  const IconId ask = nd_create_icon(1, ND_INTERACTION, "Ask", 0);
  nd_link_at(ask, root(), ND_LIST_MAIN, 2);
  const IconId s = response("Spot", ANS_HOT_SPOT);
  const NdRect area{40, 40, 140, 100};
  nd_set_response_rect(s, &area);
  response("yes", ANS_TEXT_ENTRY);
  // The author's pattern is typed in the run; capitalization counts until
  // the author says otherwise.
  nd_set_attr(response("answer", ANS_TEXT_ENTRY), DLGANS_IGNORE_CASE, 0);
  const NdRect drop_area{40, 120, 100, 170};
  nd_set_response_rect(response("Drop", ANS_TARGET_AREA), &drop_area);
  const IconId choose = nd_create_icon(1, ND_DECISION, "Choose", 0);
  nd_link_at(choose, root(), ND_LIST_MAIN, 3);
  for (const char* title : {"One", "Two", "Three"}) {
    const IconId path = nd_create_icon(1, ND_MAP, title, 0);
    nd_link_at(path, choose, ND_LIST_MAIN, nd_child_list_count(choose, ND_LIST_MAIN) + 1);
    ans_reset_response_attrs(path, 0);
  }
  const int16_t placement[4] = {10, 10, 400, 320};
  nd_put_block(root(), MAP_TAG_PLACEMENT, placement, sizeof placement);
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

// The main window and the root's map window as the program has them.
bool start_map() {
  win::test::set_screen(1024, 768);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "RespE2EMain";
  win::RegisterClassA(&wc);
  win::HWND main = win::CreateWindowA("RespE2EMain", "where", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0,
                                      0, 1024, 749, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return false;
  wnd_set_main_window(main);
  if (wl_init() != 1 || !map_sel_start() || !map_init()) return false;
  if (open_path("M:\\fixture.q5p") != 1) return false;
  return map_window_of(root()) != win::HWND{};
}

// A point of a response's branch, whose double click opens its properties.
bool branch_point(IconId response, int* px, int* py) {
  win::RECT r{};
  map_symbol_rect(response, &r);
  const win::HWND map = map_window_of(root());
  for (int y = r.top - 40; y < r.bottom + 40; ++y)
    for (int x = r.left - 10; x < r.right + 10; ++x) {
      MapHit hit{};
      map_hit_test(map, x, y, &hit);
      if (hit.region == MAP_HIT_BRANCH && hit.icon == response) {
        *px = x;
        *py = y;
        return true;
      }
    }
  return false;
}

int where() {
  if (!start_map()) return 1;
  int x = 0, y = 0;
  if (!branch_point(spot(), &x, &y)) return 1;
  std::printf("branch %d %d\n", x, y);
  if (!branch_point(entry(), &x, &y)) return 1;
  std::printf("entry %d %d\n", x, y);
  if (!branch_point(answer(), &x, &y)) return 1;
  std::printf("answer %d %d\n", x, y);
  if (!branch_point(drop(), &x, &y)) return 1;
  std::printf("drop %d %d\n", x, y);
  win::RECT r{};
  map_symbol_rect(decision(), &r);
  std::printf("decision %ld %ld\n", static_cast<long>((r.left + r.right) / 2),
              static_cast<long>((r.top + r.bottom) / 2));
  return 0;
}

// The top-left corner of a dialog's caption on the screen as the run finds
// it in a screenshot: the first row with a long run of the active caption's
// navy, and its first navy pixel.
bool caption_corner(win::HWND dialog, win::POINT* corner) {
  const win::HWND top = win::GetAncestor(dialog, win::GA_ROOT);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (!win::test::window_pixels(top, &px, &w, &h)) return false;
  win::POINT origin{0, 0};
  win::ClientToScreen(top, &origin);
  win::RECT r{};
  win::GetWindowRect(dialog, &r);
  for (int y = std::max(0, static_cast<int>(r.top - origin.y)); y < h; ++y) {
    int navy = 0, first = -1;
    for (int x = 0; x < w; ++x)
      if (px[static_cast<size_t>(y) * w + x] == 0x000080) {
        ++navy;
        if (first < 0) first = x;
      }
    if (navy > 300) {
      *corner = {first + origin.x, y + origin.y};
      return true;
    }
  }
  return false;
}

// Runs the queue as the program's loop does, the dialog's keys (Tab
// between its items) going through the dialog first.
void pump(win::HWND dialog) {
  win::MSG m{};
  while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
    if (win::IsDialogMessageA(dialog, &m)) continue;
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

// Clicks at a point given from the caption's corner.
void click_at(win::POINT corner, int dx, int dy) {
  win::test::mouse_click(corner.x + dx, corner.y + dy);
  win::test::pump_messages();
}

// Keeps a dialog's client area and prints where it lies from the corner.
bool keep(win::HWND dialog, win::POINT corner, const std::string& folder, const char* name) {
  win::POINT client{0, 0};
  win::ClientToScreen(dialog, &client);
  std::printf("%s %ld %ld\n", name, static_cast<long>(client.x - corner.x),
              static_cast<long>(client.y - corner.y));
  return win::test::save_window_png(dialog, (folder + "/" + name + ".png").c_str());
}

int pixels(const std::string& folder) {
  if (!start_map() || dlg_init() != 1) return 1;
  map_open_icon(entry(), 0, 1, 0, 0);
  win::test::pump_messages();
  win::HWND dialog = wl_first_window_of_kind(DLGANS_DIALOG);
  win::POINT corner{};
  if (!dialog || !caption_corner(dialog, &corner)) return 1;
  // The type list dropped and "Time Limit" chosen in it, the Response
  // tab, a condition typed into Active If, then Tab past Erase to the
  // Branch list and Up from "Exit Interaction" to "Continue".
  click_at(corner, 274, 59);
  click_at(corner, 145, 172);
  click_at(corner, 186, 86);
  click_at(corner, 256, 136);
  win::test::type_text("2 > 1");
  for (win::UINT key : {win::VK_TAB, win::VK_TAB, win::VK_UP}) {
    win::test::key_press(key, key == win::VK_UP);
    pump(dialog);
  }
  win::test::pump_messages();
  if (!keep(dialog, corner, folder, "response")) return 1;
  click_at(corner, 409, 34);  // OK
  map_open_icon(decision(), 0, 0, 0, 0);
  win::test::pump_messages();
  dialog = wl_first_window_of_kind(DLGDECIS_DIALOG);
  if (!dialog || !caption_corner(dialog, &corner)) return 1;
  // "Fixed Number of Times" in the Repeat list, "To Calculated Path" in
  // the Branch list: each shows its field.
  click_at(corner, 346, 109);
  click_at(corner, 218, 127);
  click_at(corner, 346, 160);
  click_at(corner, 208, 214);
  if (!keep(dialog, corner, folder, "decision")) return 1;
  click_at(corner, 409, 62);  // Cancel
  return 0;
}

// Where the text entry page's Pattern field and Capitalization check box
// lie from the caption's corner ("pattern DX DY", "capitals DX DY"), the
// page shown as its tab shows it.
int items() {
  if (!start_map() || dlg_init() != 1) return 1;
  map_open_icon(answer(), 0, 1, 0, 0);
  win::test::pump_messages();
  const win::HWND dialog = wl_first_window_of_kind(DLGANS_DIALOG);
  win::POINT corner{};
  if (!dialog || !caption_corner(dialog, &corner)) return 1;
  dlg_show_page(dialog, 1, dlg_current_page(dialog));
  win::test::pump_messages();
  for (const auto& [name, item] :
       {std::pair{"pattern", DAI_PATTERN}, std::pair{"capitals", DAI_IGNORE_CASE}}) {
    const win::HWND control = win::GetDlgItem(dialog, item);
    if (!control || !win::IsWindowVisible(control)) return 1;
    win::RECT r{};
    win::GetWindowRect(control, &r);
    // The check box is clicked on its box, the field anywhere in it.
    const long x = item == DAI_IGNORE_CASE ? r.left + 6 : (r.left + r.right) / 2;
    std::printf("%s %ld %ld\n", name, x - corner.x, static_cast<long>((r.top + r.bottom) / 2 - corner.y));
  }
  return 0;
}

// Runs the saved piece by idle steps as the presentation does, with the
// learner's entries typed into the interaction's field and Enter pressed
// after each; prints each entry ("typed TEXT") and the responses the
// engine's judging matched it with ("match NUMBER").
int judge() {
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  if (sd_init() != 0 || list_tables_init() != 1 || sysfunc_table_init() != 1 || sysvar_table_init() != 1 ||
      task_init() != 1 || exk_key_queue_init() != 1)
    return 1;
  win::test::set_screen(1024, 768);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "RespE2EStage";
  win::RegisterClassA(&wc);
  const win::HWND stage = win::CreateWindowExA(0, "RespE2EStage", "", win::WS_OVERLAPPED, 0, 0, 640, 480,
                                               win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  scr_attach_window(stage);
  ex_install_hooks();
  ex_set_running_file(1);
  // The run stays a run: the interaction's empty display would open its
  // editor and pause the presentation.
  wind_set_open_fake([](int, uint32_t, const win::POINT*, win::HWND) { return win::HWND{}; });
  std::vector<std::string> seen;
  ex_set_trace(
      [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
      &seen);
  if (ex_start_records("M:\\piece.rec") != 0) return 1;
  const auto waiting = [] {
    return ex_kernel_state() == EXK_WAIT && ex_current_icon() == interaction() && exk_key_count() == 0;
  };
  const auto settle = [&] {
    for (int i = 0; i < 400 && !ex_kernel_ended() && !waiting(); ++i) {
      ex_tick();
      if (!ex_kernel_busy()) ex_flush_pending_update();
    }
  };
  const auto stroke = [](int kind, uint32_t value) {
    ExKeyEvent e;
    e.kind = kind;
    e.flags = static_cast<int32_t>(value);
    const int32_t character = static_cast<int32_t>(value);
    std::memcpy(e.data + 4, &character, 4);
    exk_post_key_event(&e);
  };
  settle();
  if (!waiting()) return 1;
  // The tries counted: the pattern's first alternative answers only the
  // second; capitals count for nothing; the comment is no word of it.
  for (const char* typed : {"blue", "BLUE", "Red", "colours", "green"}) {
    std::printf("typed %s\n", typed);
    seen.clear();
    for (const char* c = typed; *c; ++c) {
      stroke(1, static_cast<uint8_t>(*c));
      stroke(2, static_cast<uint8_t>(*c));
      stroke(0, static_cast<uint8_t>(*c));
    }
    stroke(1, 13);
    stroke(2, 13);
    stroke(0, 13);
    settle();
    for (const std::string& line : seen)
      if (line.rfind("match ", 0) == 0) std::printf("%s\n", line.c_str());
    if (!waiting()) return 1;
  }
  ex_stop();
  ex_set_trace(nullptr, nullptr);
  return 0;
}

int show() {
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  const IconId s = spot();
  NdRect a{};
  nd_get_response_rect(s, &a);
  std::printf("spot %d %d %d %d %d %d %d\n", nd_icon_subtype(s), a.left, a.top, a.right, a.bottom,
              nd_response_area_computed(s), nd_get_len(s, 1040) > 0 ? 1 : 0);
  const IconId e = entry();
  std::printf("entry %d %d %d %d\n", nd_icon_subtype(e), nd_get_attr(e, ANS_BRANCHING),
              nd_get_attr(e, ANS_PERPETUAL), nd_get_len(e, 1008) > 0 ? 1 : 0);
  char title[ND_TITLE_MAX + 1] = "";
  title_get(answer(), title, sizeof title);
  std::printf("answer %d %s\n", nd_get_attr(answer(), DLGANS_IGNORE_CASE), title);
  uint8_t target[6] = {};
  const uint16_t n = nd_get_block(drop(), DLGANS_TARGET_TAG, target, sizeof target);
  NdRect at{};
  nd_get_response_rect(drop(), &at);
  std::printf("drop %u %u %d %d %d\n", n >= 4 ? static_cast<unsigned>(target[0] | target[1] << 8) : 0u,
              n >= 4 ? static_cast<unsigned>(target[2] | target[3] << 8) : 0u,
              nd_get_attr(picture(), DLGANS_MOVABLE), at.left, at.top);
  std::printf("picture %u\n", nd_id_number(picture()));
  const IconId d = decision();
  std::printf("decision %d %d\n", nd_get_attr(d, static_cast<IconAttrKey>(DLGDECIS_REPEAT_KEY)),
              nd_get_attr(d, static_cast<IconAttrKey>(DLGDECIS_BRANCH_KEY)));
  cl_close_current_piece(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: resp_e2e_app make|where|show|pixels FOLDER\n");
    return 2;
  }
  const std::string mode = argv[1];
  win::test::map_drive('M', argv[2]);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  OpenEngineHooks& h = open_engine_hooks();
  h.restore = [](const char*, int) { return 0; };
  h.start = [](const char*) { return 0; };
  h.reset = [] {};
  h.finish = [](int) { return 0; };
  if (mode == "make") return make();
  if (mode == "where") return where();
  if (mode == "show") return show();
  if (mode == "pixels") return pixels(argv[2]);
  if (mode == "items") return items();
  if (mode == "judge") return judge();
  return 2;
}
