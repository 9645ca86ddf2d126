// The display editing smoke test's piece: "make FOLDER" writes fixture.q5p
// (one display icon of three boxes on the root's flowline, its map
// window's place stored; "make-text FOLDER" adds a text below the boxes, "make-line FOLDER" a magenta line
// 3 pixels wide from (40, 180) to (300, 180)); "where FOLDER" prints where the
// display icon's symbol lies in the map window's client area ("icon X Y"); "show FOLDER" prints the boxes the
// display record holds ("box L T R B", one a line); "settings FOLDER" prints the style bits and size of the
// current text attributes the piece's toolbox settings record keeps ("text BITS SIZE").
// The authoring road's session: "road-where FOLDER" builds in memory what the
// author makes there (a display and an interaction on the root's flowline,
// a map icon as the interaction's button response) and prints where the
// display's symbol and a point of the response's branch lie in the root map
// window's client area ("display X Y", "branch X Y"); "road-show FOLDER
// FILE" prints what the saved piece keeps: the root flowline's icon types
// ("types T..."), the response's type, branch and title ("response TYPE
// BRANCH TITLE"), and the display's objects ("text L T R B BITS WORDS",
// "rect L T R B", any other "object KIND L T R B").
#include <cstdio>
#include <cstring>
#include <string>

#include "display/objpig.h"
#include "display/objrect.h"
#include "display/pigapi.h"
#include "display/pigobjs.h"
#include "fileops/cldisp.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/save.h"
#include "frame/mem32_w.h"
#include "frame/wnd_w.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/pending.h"
#include "shell/wlist.h"
#include "store/ans.h"
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/title.h"
#include "text/ed.h"
#include "text/edcaret.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/tstyle.h"
#include "toolbox/tbattrib.h"
#include "toolbox/textobj.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

IconId root() {
  return nd_make_id(1, 1);
}

IconId the_display() {
  return nd_first_child_in(root(), ND_LIST_MAIN);
}

win::HGLOBAL boxes(bool with_text, bool with_line) {
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  pig_open_writer(1, &c, 4096, 65536);
  pig_set_mode(&c, 4);
  const win::RECT box[3] = {{40, 40, 100, 100}, {140, 40, 200, 100}, {240, 40, 300, 100}};
  const win::COLORREF fill[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (int i = 0; i < 3; ++i) {
    pig_set_fill_on(&c);
    pig_set_fill_color(&c, fill[i]);
    pig_set_line_off(&c);
    pig_record_rect(&c, &box[i]);
  }
  if (with_line) {
    pig_set_line_on(&c);
    pig_set_line_color(&c, 0xFF00FF);
    pig_set_pen_size(&c, 3, 3);
    pig_record_line(&c, 40, 180, 300, 180);
  }
  if (with_text) {
    // Black words in the piece's default style, drawn opaquely.
    const win::RECT frame{40, 110, 300, 130};
    const win::RECT layout{frame.left, frame.top, frame.right, ED_OPEN_HEIGHT};
    TextHandle text = ed_create(&layout, &layout, 1, win::HWND{});
    ed_insert_text(text, "Hello from the fixture", 22);
    uint32_t size = 0;
    win::HGLOBAL packed = ed_pack_range(text, 0, ED_MAX_TEXT, 0, &size);
    ed_destroy(text);
    if (!packed) return nullptr;
    pig_record_text(&c, &frame, mem_lock(packed), size);
    mem_unlock(packed);
    mem_free(packed);
  }
  return pig_close(&c).picture;
}

int make(bool with_text, bool with_line) {
  if (open_new_piece("M:\\fixture.q5p") != 0) return 1;
  const IconId icon = nd_create_icon(1, ND_DISPLAY, "Shapes", 0);
  nd_link_at(icon, root(), ND_LIST_MAIN, 1);
  win::HGLOBAL h = boxes(with_text, with_line);
  const RecordId id = nd_new_graphics_record(icon);
  if (!h || !id || rm_put_record(id, 52, h, mem_get_size(h)) != 0) return 1;
  rm_release_record(id, 0);
  const int16_t placement[4] = {10, 10, 400, 320};
  nd_put_block(root(), MAP_TAG_PLACEMENT, placement, sizeof placement);
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

int show() {
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  const IconId icon = the_display();
  const RecordId record = icon ? cl_display_record(icon) : 0;
  win::HGLOBAL picture = record ? rm_get_record(record) : win::HGLOBAL{};
  if (picture) {
    DisplayList list{};
    dml_init(&list);
    dml_create(&list);
    pig_to_display_objects(picture, rm_id_slot(record), &list, icon, nullptr, 0);
    rm_release_record(record, 0);
    if (dml_lock(&list)) {
      for (DisplayObject* o = dml_first(&list); o; o = dml_next(o))
        std::printf("box %d %d %d %d\n", o->bounds.left, o->bounds.top, o->bounds.right, o->bounds.bottom);
      dml_unlock(&list);
    }
  }
  cl_close_current_piece(0);
  return 0;
}

int settings() {
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  const uint16_t number = tb_settings_record(1, 0);
  uint8_t block[96] = {};
  if (!number || fg_get_block(rm_make_id(1, number), TB_SETTINGS_ATTRS_TAG, block, sizeof block) != 96) {
    std::printf("no settings\n");
  } else {
    TextAttrs t;
    std::memcpy(&t, block + sizeof(ShapeStyle), sizeof t);
    std::printf("text %d %d\n", t.style_bits, t.size);
  }
  cl_close_current_piece(0);
  return 0;
}

int where() {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "TbEditMain";
  win::RegisterClassA(&wc);
  win::HWND main = win::CreateWindowA("TbEditMain", "where", win::WS_OVERLAPPEDWINDOW, 0, 0, 700, 520,
                                      win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  wnd_set_main_window(main);
  if (wl_init() != 1 || !map_sel_start() || !map_init()) return 1;
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  if (!map_window_of(root())) return 1;
  win::RECT r{};
  map_symbol_rect(the_display(), &r);
  std::printf("icon %ld %ld\n", static_cast<long>((r.left + r.right) / 2),
              static_cast<long>((r.top + r.bottom) / 2));
  return 0;
}

IconId road_interaction() {
  return nd_next_sibling(the_display());
}
IconId road_response() {
  const IconId ask = road_interaction();
  return ask ? nd_first_child_in(ask, ND_LIST_MAIN) : 0;
}

// The main window and the root's map window as the program has them on
// its screen, the map in the untitled piece's place.
bool road_map() {
  win::test::set_screen(1024, 768);
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "TbRoadMain";
  win::RegisterClassA(&wc);
  win::HWND main = win::CreateWindowA("TbRoadMain", "where", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0,
                                      1024, 749, win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return false;
  wnd_set_main_window(main);
  return wl_init() == 1 && map_sel_start() && map_init();
}

int road_where() {
  if (!road_map() || !open_new_piece_command(win::HWND{}, 0)) return 1;
  const IconId shown = nd_create_icon(1, ND_DISPLAY, "Untitled", 0);
  nd_link_at(shown, root(), ND_LIST_MAIN, 1);
  const IconId ask = nd_create_icon(1, ND_INTERACTION, "Untitled", 0);
  nd_link_at(ask, root(), ND_LIST_MAIN, 2);
  const IconId r = nd_create_icon(1, ND_MAP, "Untitled", 0);
  nd_link_at(r, ask, ND_LIST_MAIN, 1);
  ans_reset_response_attrs(r, 0);
  ans_set_type(r, ANS_BUTTON_RESPONSE);
  const win::HWND map = map_window_of(root());
  if (!map) return 1;
  map_list_add(map, ask);
  map_refresh_all_windows();
  win::RECT s{};
  map_symbol_rect(shown, &s);
  std::printf("display %ld %ld\n", static_cast<long>((s.left + s.right) / 2),
              static_cast<long>((s.top + s.bottom) / 2));
  map_symbol_rect(r, &s);
  // The branch's middle row, where the interaction's line meets the
  // response's column above its symbol.
  int first = -1, last = -1, at_x = 0;
  for (int y = s.top - 40; y < s.top; ++y)
    for (int x = s.left; x < s.right; ++x) {
      MapHit hit{};
      map_hit_test(map, x, y, &hit);
      if (hit.region == MAP_HIT_BRANCH && hit.icon == r) {
        if (first < 0) first = y, at_x = (s.left + s.right) / 2;
        last = y;
      }
    }
  if (first < 0) return 1;
  std::printf("branch %d %d\n", at_x, (first + last) / 2);
  return 0;
}

int road_show(const char* file) {
  // The file's text styles give the texts' runs their looks.
  if (txtstyle_init() != 1) return 1;
  char path[300];
  std::snprintf(path, sizeof path, "M:\\%s", file);
  if (open_path(path) != 1) return 1;
  std::printf("types");
  for (IconId i = nd_first_child_in(root(), ND_LIST_MAIN); i; i = nd_next_sibling(i))
    std::printf(" %d", nd_icon_type(i));
  std::printf("\n");
  if (const IconId r = road_response()) {
    char title[ND_TITLE_MAX + 1] = "";
    title_get(r, title, sizeof title);
    std::printf("response %d %d %s\n", nd_icon_subtype(r), nd_get_attr(r, ANS_BRANCHING), title);
  }
  const IconId icon = the_display();
  const RecordId record = icon ? cl_display_record(icon) : 0;
  win::HGLOBAL picture = record ? rm_get_record(record) : win::HGLOBAL{};
  if (picture) {
    DisplayList list{};
    dml_init(&list);
    dml_create(&list);
    pig_to_display_objects(picture, rm_id_slot(record), &list, icon, nullptr, 0);
    rm_release_record(record, 0);
    if (dml_lock(&list)) {
      for (DisplayObject* o = dml_first(&list); o; o = dml_next(o)) {
        const int kind = pig_conv_kind(o->message);
        const win::RECT b = obj_rect_get(o->bounds);
        if (kind == PIG_KIND_TEXT && txo_text(o)) {
          const TextHandle text = txo_text(o);
          const int n = ed_text_length(text);
          std::string words(static_cast<size_t>(n) + 1, '\0');
          ed_copy_text_into(text, 0, n, words.data());
          words.resize(static_cast<size_t>(n));
          ed_set_selection(text, win::HDC{}, 0, n);
          EdCharInfo chars{};
          ParagraphMetrics para{};
          EdObjectInfo info{};
          ed_get_selection_style(text, &chars, &para, &info);
          if (para.tabs) win::GlobalFree(para.tabs);
          std::printf("text %ld %ld %ld %ld %d %s\n", static_cast<long>(b.left), static_cast<long>(b.top),
                      static_cast<long>(b.right), static_cast<long>(b.bottom), chars.style_bits,
                      words.c_str());
        } else {
          std::printf("%s %ld %ld %ld %ld\n", kind == PIG_KIND_RECT ? "rect" : "object",
                      static_cast<long>(b.left), static_cast<long>(b.top), static_cast<long>(b.right),
                      static_cast<long>(b.bottom));
        }
      }
      dml_unlock(&list);
    }
  }
  cl_close_current_piece(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: tb_edit_app make|make-text|make-line|where|show|settings|road-where|road-show "
                 "FOLDER [FILE]\n");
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
  if (mode == "make" || mode == "make-text" || mode == "make-line")
    return make(mode == "make-text", mode == "make-line");
  if (mode == "show") return show();
  if (mode == "where") return where();
  if (mode == "settings") return settings();
  if (mode == "road-where") return road_where();
  if (mode == "road-show" && argc > 3) return road_show(argv[3]);
  return 2;
}
