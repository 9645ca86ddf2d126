// Pieces for the icon clipboard's session across files: "make FOLDER"
// writes A.q5p (a calculation "Add" using the variable score and a display
// "Banner" on the root's flowline), B.q5p (its own variable score and a
// calculation "Start") and C.q5p (a score and a calculation "Begin", for
// a second running copy); "where FOLDER" prints where A's two icons and a
// point of B's flowline below its icon lie in the map's client area;
// "show FOLDER NAME" prints the root's flowline titles, their icon types,
// the start flag's place on it (0: not placed) and, for every
// calculation, the variables it uses with whether they are the file's
// own; "titles FOLDER NAME OUT [TITLE...]" writes the piece's map as the
// headless backend draws it to OUT, the icons of those titles selected, and
// prints where its flowline's titles and symbols and the paste hand stand.
// For the session of Cut and Undo: "make-cut FOLDER" writes D.q5p (a
// display "Target", an interaction "Ask" with the responses "yes" and
// "no", and a calculation "Jump" naming Target by its title);
// "where-cut FOLDER" prints where Target, Ask and Jump lie; "dump FOLDER NAME"
// prints the piece's tree and every icon's references by their targets'
// titles; "clipboard" prints what another running copy put on the
// clipboard: whether it offers icons, the tree of its block, and its
// description picture played back as bands of inked rows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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
#include "shell/clip.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/title.h"
#include "store/utils.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"
#include "win/gdi_metafile.h"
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

// The map of a piece as the headless backend draws it, written to OUT,
// with the icons of the given titles selected (as a paste leaves its own)
// and the paste hand where the piece keeps it, and where each title and
// symbol of its root's flowline and the hand stand in the map's client
// area.
int titles(const std::string& name, const std::string& out, const std::vector<std::string>& selected) {
  if (!open_in_window(("M:\\" + name).c_str())) return 1;
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i))
    if (std::find(selected.begin(), selected.end(), title_of(i)) != selected.end()) map_select_icon(i);
  win::HWND map = map_window_of(root());
  // Drawn only when shown.
  win::ShowWindow(wnd_main_window(), win::SW_SHOW);
  win::ShowWindow(map, win::SW_SHOW);
  map_activate(map, true);
  win::InvalidateRect(map, nullptr, true);
  win::MSG m{};
  while (win::PeekMessageA(&m, win::HWND{}, 0, 0, win::PM_REMOVE)) {
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
  win::test::save_window_png(map, out.c_str());
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i)) {
    win::RECT r{};
    map_title_rect(i, &r);
    std::printf("title %s %ld %ld %ld %ld\n", title_of(i).c_str(), static_cast<long>(r.left),
                static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
    map_symbol_rect(i, &r);
    std::printf("symbol %s %ld %ld %ld %ld\n", title_of(i).c_str(), static_cast<long>(r.left),
                static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom));
  }
  win::RECT hand{};
  if (mark_window(MARK_PASTE) == map && mark_rect(MARK_PASTE, &hand))
    std::printf("hand - %ld %ld %ld %ld\n", static_cast<long>(hand.left), static_cast<long>(hand.top),
                static_cast<long>(hand.right), static_cast<long>(hand.bottom));
  cl_close_current_piece(0);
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

IconId add_under(IconId parent, int16_t type, const char* title) {
  const IconId i = nd_create_icon(1, type, title, 0);
  nd_link_at(i, parent, ND_LIST_MAIN, nd_child_list_count(parent, ND_LIST_MAIN) + 1);
  return i;
}

int make_cut() {
  if (open_new_piece("M:\\D.q5p") != 0) return 1;
  if (ut_create_variable(nd_make_id(1, 0), "score", nullptr, nullptr) <= 0) return 1;
  if (!add(ND_DISPLAY, "Target", nullptr)) return 1;
  const IconId ask = add(ND_INTERACTION, "Ask", nullptr);
  for (const char* title : {"yes", "no"}) {
    const IconId r = add_under(ask, ND_MAP, title);
    if (ans_reset_response_attrs(r, 0) != 0 || ans_set_type(r, ANS_BUTTON_RESPONSE) != 0) return 1;
  }
  if (!add(ND_CALC, "Jump", "score := IconID@\"Target\"")) return 1;
  const int16_t placement[4] = {10, 10, 400, 320};
  nd_put_block(root(), MAP_TAG_PLACEMENT, placement, sizeof placement);
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

int where_cut() {
  if (!open_in_window("M:\\D.q5p")) return 1;
  const IconId target = nd_first_child_in(root(), ND_LIST_MAIN);
  print_centre("target", target);
  print_centre("ask", nd_next_sibling(target));
  print_centre("jump", nd_next_sibling(nd_next_sibling(target)));
  return 0;
}

// A tree as titles with icon types: children in (), entry and exit panes
// in <> and {}.
std::string tree(IconId icon, int depth = 0) {
  std::string out;
  const char* open[] = {"", "", "(", "<", "{"};
  const char* close[] = {"", "", ")", ">", "}"};
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT && depth < 50; ++list) {
    IconId c = nd_first_child_in(icon, list);
    if (!c) continue;
    out += open[list];
    for (bool first = true; c; c = nd_next_sibling(c), first = false) {
      if (!first) out += " ";
      out += title_of(c) + "/" + std::to_string(nd_icon_type(c)) + tree(c, depth + 1);
    }
    out += close[list];
  }
  return out;
}

int print_ref(RefRecord* r, void*) {
  const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
  std::string target = slot < 0 ? "pending" : slot == 0 ? "none" : "?";
  if (slot > 0) {
    const IconId t = nd_make_id(nd_id_file(r->target), static_cast<uint16_t>(slot));
    target = nd_is_valid_icon(t) ? title_of(t) : "gone";
  }
  std::printf(" %d:%s", r->kind, target.c_str());
  if (r->kind == REF_VARIABLE) {
    char name[UT_NAME_MAX + 8] = {};
    ut_stored_name(nd_make_id(1, 0), r->sub, name, sizeof name);
    if (name[0])
      std::printf("/%s", name);
    else
      std::printf("/#%d", r->sub);
  }
  return 1;
}

int dump(const std::string& name) {
  if (open_path(("M:\\" + name).c_str()) != 1) return 1;
  std::printf("tree %s\n", tree(root()).c_str());
  for (uint32_t n = ND_FIRST_AUTHOR_ICON; n < nd_slot_count(1); ++n) {
    const IconId i = nd_make_id(1, n);
    if (!nd_is_valid_icon(i) || !nd_parent(i)) continue;
    std::printf("refs %s:", title_of(i).c_str());
    ref_walk_icon_refs(i, print_ref, nullptr);
    RefRecord key;
    ref_key_init(&key, REF_NAMED_ICON, i);
    std::printf(" | named by %d\n", bk_count_referrers(&key));
  }
  cl_close_current_piece(0);
  return 0;
}

// The clipboard as another running copy sees it.
int clipboard() {
  const win::UINT format = win::RegisterClipboardFormatA(CB_FORMAT_NAME);
  std::printf("icons %s\n", format && win::IsClipboardFormatAvailable(format) ? "yes" : "no");
  if (!win::OpenClipboard(win::HWND())) return 1;
  if (const win::HGLOBAL data = win::clipboard_block(win::GetClipboardData(format))) {
    const uint32_t length = static_cast<uint32_t>(win::GlobalSize(data));
    const win::HGLOBAL bytes = mem_dup(data);
    MemoryFile* file = nullptr;
    if (bytes && cb_open_block_file(bytes, length, RM_SIG_CLIPBOARD, &file) == 0) {
      std::printf("block %s\n", tree(nd_make_id(CB_FILE, 1)).c_str());
      cb_close_block_file(file);
    }
    if (bytes) mem_free(bytes);
  }
  const win::HGLOBAL block = win::clipboard_block(win::GetClipboardData(win::CF_METAFILEPICT));
  const auto* pict = block ? static_cast<const win::METAFILEPICT*>(win::GlobalLock(block)) : nullptr;
  if (pict) {
    std::printf("picture %ld %ld\n", static_cast<long>(pict->xExt), static_cast<long>(pict->yExt));
    win::HDC dc = win::CreateCompatibleDC(win::HDC());
    win::HBITMAP canvas = win::CreateBitmap(CB_PICTURE_WIDTH, CB_PICTURE_HEIGHT, 1, 32, nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, canvas);
    win::PatBlt(dc, 0, 0, CB_PICTURE_WIDTH, CB_PICTURE_HEIGHT, win::WHITENESS);
    win::PlayMetaFile(dc, pict->hMF);
    // Bands of rows holding ink: the picture's lines of text.
    std::printf("bands");
    bool in_band = false;
    int from = 0;
    for (int y = 0; y <= CB_PICTURE_HEIGHT; ++y) {
      bool ink = false;
      for (int x = 0; y < CB_PICTURE_HEIGHT && x < CB_PICTURE_WIDTH && !ink; ++x)
        ink = win::GetPixel(dc, x, y) != win::RGB(255, 255, 255);
      if (ink && !in_band) from = y;
      if (!ink && in_band) std::printf(" %d-%d", from, y - 1);
      in_band = ink;
    }
    std::printf("\n");
    win::SelectObject(dc, old);
    win::DeleteObject(canvas);
    win::DeleteDC(dc);
    win::GlobalUnlock(block);
  }
  win::CloseClipboard();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 && !(argc == 2 && std::string(argv[1]) == "clipboard")) {
    std::fprintf(stderr,
                 "usage: clip_pieces_app make|where|show|make-cut|where-cut|dump FOLDER [NAME]\n"
                 "       clip_pieces_app clipboard\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (argc > 2) win::test::map_drive('M', argv[2]);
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
  h.finish = [](int) { return 0; };
  if (mode == "clipboard") return clipboard();
  if (mode == "make-cut") return make_cut();
  if (mode == "where-cut") return where_cut();
  if (mode == "dump" && argc > 3) return dump(argv[3]);
  if (mode == "make") return make();
  if (mode == "where") return where();
  if (mode == "show" && argc > 3) return show(argv[3]);
  if (mode == "titles" && argc > 4)
    return titles(argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
  return 2;
}
