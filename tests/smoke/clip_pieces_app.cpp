// Pieces for the icon clipboard's session across files: "make FOLDER"
// writes A.q5p (a calculation "Add" using the variable score and a display
// "Banner" on the root's flowline), B.q5p (its own variable score and a
// calculation "Start") and C.q5p (a score and a calculation "Begin", for
// a second running copy); "where FOLDER" prints where A's two icons and a
// point of B's flowline below its icon lie in the map's client area;
// "show FOLDER NAME" prints the root's flowline titles, their icon types,
// the start flag's place on it (0: not placed) and, for every
// calculation, the variables it uses with whether they are the file's
// own.
#include <cstdio>
#include <string>

#include "engine/exeval.h"
#include "expr/ev_sfunc.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "fileops/save.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/backref.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

constexpr int16_t kTagCalc = 1001;

IconId root() {
  return nd_make_id(1, 1);
}

std::string title_of(IconId i) {
  char t[ND_TITLE_MAX] = {};
  title_get(i, t, sizeof t);
  return t;
}

IconId add(int16_t type, const char* title, const char* expression) {
  const IconId i = nd_create_icon(1, type, title, 0);
  nd_link_at(i, root(), ND_LIST_MAIN, nd_child_list_count(root(), ND_LIST_MAIN) + 1);
  if (expression &&
      (ex_store_icon_expr(i, kTagCalc, expression, 1) != 0 || !bk_refresh_icon_refs(i, nullptr)))
    return 0;
  return i;
}

int make_piece(const char* path, const char* first, const char* expression, bool banner) {
  if (open_new_piece(path) != 0) return 1;
  if (ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr) <= 0) return 1;
  if (!add(ND_CALC, first, expression)) return 1;
  if (banner && !add(ND_DISPLAY, "Banner", nullptr)) return 1;
  const int16_t placement[4] = {10, 10, 400, 320};
  nd_put_block(root(), MAP_TAG_PLACEMENT, placement, sizeof placement);
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

int make() {
  if (make_piece("M:\\A.q5p", "Add", "score := score + 1", true)) return 1;
  if (make_piece("M:\\B.q5p", "Start", "score := 0", false)) return 1;
  return make_piece("M:\\C.q5p", "Begin", "score := 5", false);
}

bool open_in_window(const char* path) {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "ClipPiecesMain";
  win::RegisterClassA(&wc);
  win::HWND main = win::CreateWindowA("ClipPiecesMain", "where", win::WS_OVERLAPPEDWINDOW, 0, 0, 700, 520,
                                      win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return false;
  wnd_set_main_window(main);
  if (wl_init() != 1 || !map_sel_start() || !map_init()) return false;
  return open_path(path) == 1 && map_window_of(root());
}

void print_centre(const char* what, IconId icon) {
  win::RECT r{};
  map_symbol_rect(icon, &r);
  std::printf("%s %ld %ld\n", what, static_cast<long>((r.left + r.right) / 2),
              static_cast<long>((r.top + r.bottom) / 2));
}

int where() {
  if (!open_in_window("M:\\A.q5p")) return 1;
  const IconId add_icon = nd_first_child_in(root(), ND_LIST_MAIN);
  print_centre("add", add_icon);
  print_centre("banner", nd_next_sibling(add_icon));
  cl_close_current_piece(0);
  if (open_path("M:\\B.q5p") != 1) return 1;
  win::RECT r{};
  map_symbol_rect(nd_first_child_in(root(), ND_LIST_MAIN), &r);
  std::printf("below %ld %ld\n", static_cast<long>((r.left + r.right) / 2), static_cast<long>(r.bottom + 40));
  return 0;
}

int print_variable(RefRecord* r, void*) {
  if (r->kind != REF_VARIABLE) return 1;
  char name[UT_NAME_MAX + 8] = {};
  ut_stored_name(nd_make_id(1, 0), r->sub, name, sizeof name);
  std::printf(" %s", name[0] ? name : "?");
  return 1;
}

int show(const std::string& name) {
  // The flags are read with the piece, as the map windows have it.
  mark_install_file_hooks();
  if (open_path(("M:\\" + name).c_str()) != 1) return 1;
  std::printf("flowline");
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i))
    std::printf(" %s", title_of(i).c_str());
  std::printf("\ntypes");
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i))
    std::printf(" %d", nd_icon_type(i));
  std::printf("\n");
  IconId flag_map = 0;
  const int flag = mark_get_place(MARK_START, &flag_map, nullptr);
  std::printf("start flag %d%s\n", flag, flag && flag_map != root() ? " (not on the root's flowline)" : "");
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
    if (nd_icon_type(i) != ND_CALC) continue;
    std::printf("uses %s:", title_of(i).c_str());
    ref_walk_icon_refs(i, print_variable, nullptr);
    std::printf("\n");
  }
  int variables = 0;
  ut_for_each_name(
      nd_make_id(1, 0), [](uint32_t, int, const char*, void* u) { return ++*static_cast<int*>(u), 1; },
      &variables);
  std::printf("variables %d\n", variables);
  cl_close_current_piece(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: clip_pieces_app make|where|show FOLDER [NAME]\n");
    return 2;
  }
  const std::string mode = argv[1];
  win::test::map_drive('M', argv[2]);
  mem_set_budget();
  // The store asks the file operations which piece is current, as in the
  // program.
  if (rm_startup() != 1 || nd_files_init() != 1 || fileops_install_hooks() != 1) return 1;
  list_tables_init();
  sysfunc_table_init();
  sysvar_table_init();
  OpenEngineHooks& h = open_engine_hooks();
  h.restore = [](const char*, int) { return 0; };
  h.start = [](const char*) { return 0; };
  h.reset = [] {};
  h.finish = [] { return 0; };
  if (mode == "make") return make();
  if (mode == "where") return where();
  if (mode == "show" && argc > 3) return show(argv[3]);
  return 2;
}
