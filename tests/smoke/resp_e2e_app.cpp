// The fixture of the Response dialog's end-to-end run: "make FOLDER"
// writes fixture.q5p (an interaction "Ask" on the root's flowline with a
// hot spot response "Spot" and a text entry response "yes", the map's
// place stored); "where FOLDER" prints where the hot spot's symbol and a
// point of its branch lie in the map window's client area ("spot X Y",
// "branch X Y"); "show FOLDER" prints what the
// piece keeps of the hot spot ("spot TYPE L T R B COMPUTED X-TAG") and of
// the text entry ("entry TYPE BRANCH ACTIVE-IF").
#include <cstdio>
#include <string>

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
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

IconId root() {
  return nd_make_id(1, 1);
}
IconId interaction() {
  return nd_first_child_in(root(), ND_LIST_MAIN);
}
IconId spot() {
  return nd_first_child_in(interaction(), ND_LIST_MAIN);
}

IconId response(const char* title, int16_t type) {
  const IconId r = nd_create_icon(1, ND_MAP, title, 0);
  nd_link_at(r, interaction(), ND_LIST_MAIN, nd_child_list_count(interaction(), ND_LIST_MAIN) + 1);
  ans_reset_response_attrs(r, 0);
  ans_set_type(r, type);
  return r;
}

int make() {
  if (open_new_piece("M:\\fixture.q5p") != 0) return 1;
  const IconId ask = nd_create_icon(1, ND_INTERACTION, "Ask", 0);
  nd_link_at(ask, root(), ND_LIST_MAIN, 1);
  const IconId s = response("Spot", ANS_HOT_SPOT);
  const NdRect area{40, 40, 140, 100};
  nd_set_response_rect(s, &area);
  response("yes", ANS_TEXT_ENTRY);
  const int16_t placement[4] = {10, 10, 400, 320};
  nd_put_block(root(), MAP_TAG_PLACEMENT, placement, sizeof placement);
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

int where() {
  win::WNDCLASSA wc{};
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "RespE2EMain";
  win::RegisterClassA(&wc);
  win::HWND main = win::CreateWindowA("RespE2EMain", "where", win::WS_OVERLAPPEDWINDOW, 0, 0, 700, 520,
                                      win::HWND{}, win::HMENU{}, win::HINSTANCE{}, nullptr);
  if (!main) return 1;
  wnd_set_main_window(main);
  if (wl_init() != 1 || !map_sel_start() || !map_init()) return 1;
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  if (!map_window_of(root())) return 1;
  win::RECT r{};
  map_symbol_rect(spot(), &r);
  std::printf("spot %ld %ld\n", static_cast<long>((r.left + r.right) / 2),
              static_cast<long>((r.top + r.bottom) / 2));
  // The hot spot's branch, whose double click opens its properties.
  const win::HWND map = map_window_of(root());
  for (int y = r.top - 40; y < r.bottom + 40; ++y)
    for (int x = r.left - 10; x < r.right + 10; ++x) {
      MapHit hit{};
      map_hit_test(map, x, y, &hit);
      if (hit.region == MAP_HIT_BRANCH && hit.icon == spot()) {
        std::printf("branch %d %d\n", x, y);
        return 0;
      }
    }
  return 1;
}

int show() {
  if (open_path("M:\\fixture.q5p") != 1) return 1;
  const IconId s = spot();
  NdRect a{};
  nd_get_response_rect(s, &a);
  std::printf("spot %d %d %d %d %d %d %d\n", nd_icon_subtype(s), a.left, a.top, a.right, a.bottom,
              nd_response_area_computed(s), nd_get_len(s, 1040) > 0 ? 1 : 0);
  const IconId e = nd_next_sibling(s);
  std::printf("entry %d %d %d\n", nd_icon_subtype(e), nd_get_attr(e, ANS_BRANCHING),
              nd_get_len(e, 1008) > 0 ? 1 : 0);
  cl_close_current_piece(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: resp_e2e_app make|where|show FOLDER\n");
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
  h.finish = [] { return 0; };
  if (mode == "make") return make();
  if (mode == "where") return where();
  if (mode == "show") return show();
  return 2;
}
