// The display editing smoke test's piece: "make FOLDER" writes fixture.q5p
// (one display icon of three boxes on the root's flowline, its map
// window's place stored; "make-text FOLDER" adds a text below the boxes, "make-line FOLDER" a magenta line
// 3 pixels wide from (40, 180) to (300, 180)); "where FOLDER" prints where the
// display icon's symbol lies in the map window's client area ("icon X Y"); "show FOLDER" prints the boxes the
// display record holds ("box L T R B", one a line); "settings FOLDER" prints the style bits and size of the
// current text attributes the piece's toolbox settings record keeps ("text BITS SIZE").
#include <cstdio>
#include <cstring>
#include <string>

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
#include "store/fgroup.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "text/ed.h"
#include "text/edpack.h"
#include "toolbox/tbattrib.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tb_edit_app make|make-text|make-line|where|show|settings FOLDER\n");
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
  return 2;
}
