// The runtime smoke test's fixture: "make FOLDER" writes FOLDER/fixture.q5p,
// a piece whose display icon shows FOLDER/quads.png through a linked media
// item scaled to three times its size and whose sound icon then plays the
// linked FOLDER/tone.wav and whose movie icon plays the test driver's
// movie FOLDER/walk.tmv, and packages it into
// FOLDER/fixture.q5r with external media taken in, as the Package command
// does.
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/pigapi.h"
#include "engine/exeval.h"
#include "engine/exmovie.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pkgrt.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/mem32_w.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medsound.h"
#include "shell/about.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

// A display media item linked to the file by its plain name.
std::vector<uint8_t> linked_element(IconId owner, const char* name) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, owner);
  MediaData* m = med_data_new(MED_LINKED);
  int16_t tag = 0;
  if (!m || !nd_find_free_tag(owner, &tag) || med_data_bind_icon(m, owner, tag) != 0 ||
      med_link_set_location_text(m, (std::string("\"") + name + "\"").c_str()) != 0)
    return {};
  med_elem_set_media(&e, m, 0);
  e.mode = MED_SCALED;
  e.alignment = 0;
  std::vector<uint8_t> b(med_elem_stored_size(&e, MED_LOCATION_REFERENCE));
  const int stored = med_elem_store(&e, b.data(), MED_LOCATION_REFERENCE);
  med_elem_destroy(&e);
  return stored == 0 ? b : std::vector<uint8_t>{};
}

int make() {
  if (open_new_piece("M:\\fixture.q5p") != 0) return 1;
  const IconId shown = nd_create_icon(1, ND_DISPLAY, "Pictures", 0);
  nd_link_at(shown, nd_make_id(1, 1), ND_LIST_MAIN, 1);
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  if (pig_open_writer(1, &c, 64, 64) != 0) return 1;
  const win::RECT scaled{160, 40, 232, 88};
  const std::vector<uint8_t> b = linked_element(shown, "quads.png");
  if (b.empty() || pig_record_media(&c, &scaled, 1, &scaled, b.data(), static_cast<uint32_t>(b.size())) != 0)
    return 1;
  win::HGLOBAL picture = pig_close(&c).picture;
  const RecordId id = nd_new_graphics_record(shown);
  if (!picture || !id || rm_put_record(id, 52, picture, mem_get_size(picture)) != 0) return 1;
  rm_release_record(id, 0);
  // Then a sound linked to FOLDER/tone.wav.
  const IconId tone = nd_create_icon(1, ND_SOUND, "Tone", 0);
  nd_link_at(tone, nd_make_id(1, 1), ND_LIST_MAIN, 2);
  if (ex_store_icon_expr(tone, MED_SOUND_TAG_LOCATION, "\"M:\\\\tone.wav\"", 0) != 0) return 1;
  // Then the test driver's movie walk.tmv, found beside the piece: ten
  // frames at ten a second, each in a grey of its own, the last one kept.
  const IconId movie = nd_create_icon(1, ND_MOVIE, "Walk", 0);
  nd_link_at(movie, nd_make_id(1, 1), ND_LIST_MAIN, 3);
  const uint8_t driver[16] = {0x00, 0x20, 10, 0, 0, 0, 10, 0, 40, 0, 30, 0, 0, 0, 0, 0};
  if (nd_put_block(movie, MOV_TAG_DRIVER, driver, sizeof driver) != 0 ||
      ex_store_icon_expr(movie, MOV_TAG_LOCATION, "\"walk.tmv\"", 0) != 0)
    return 1;
  if (const int saved = save_file(1, 0, 0, 1, 0, 1)) {
    std::fprintf(stderr, "saving failed: %d\n", saved);
    return 1;
  }
  FilePath* out = nullptr;
  if (fsp_new_from_text("M:\\fixture.q5r", &out) != 0) return 1;
  PackagingRequest request;
  request.destination = out;
  request.source = 1;
  request.options = PKG_MEDIA_INTERNAL;
  const int packaged = pkg_package_without_runtime(request);
  fsp_free(out);
  cl_close_current_piece(0);
  if (packaged != 1) std::fprintf(stderr, "packaging answered %d\n", packaged);
  for (const auto& box : win::test::message_boxes()) std::fprintf(stderr, "box %s\n", box.text.c_str());
  return packaged == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "make") != 0) {
    std::fprintf(stderr, "usage: runtime_piece_app make FOLDER\n");
    return 2;
  }
  // Made inside the authoring program, whose start-up brings up the media
  // the packaging job reads.
  win::test::map_drive('M', argv[2]);
  win::test::set_message_box_dialogs(false);
  int made = 1;
  bool done = false;
  win::test::set_idle_hook([&](win::WPARAM* code) {
    if (win::HWND splash = about_window()) {
      win::PostMessageA(splash, win::WM_KEYDOWN, win::VK_SPACE, 0);
      return true;
    }
    if (done) {
      *code = 3;
      return false;
    }
    done = true;
    cl_close_current_piece(0);
    // The job's pause on the full progress window passes at once.
    win::test::set_tick(0x10000);
    made = make();
    win::test::use_real_clock();
    win::PostMessageA(g_main_window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    return true;
  });
  program_main(win::GetModuleHandleA(nullptr), nullptr, "", win::SW_SHOWNORMAL);
  return made;
}
