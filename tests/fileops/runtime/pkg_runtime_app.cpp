// The runtime test's helper: "make FOLDER" runs the authoring program, which
// makes the library tools.q5l (one display icon) and quiz.q5p (an empty
// display icon, an icon linked to the library's, a calculation writing
// ran.txt into FOLDER, then Quit), saves
// them, packages the library on its own into tools.q5e and the piece, which
// lists it under that name, into quiz.q5r without a runtime and into
// KIOSK.EXE with the runtime RUNQ5W32.EXE found beside the piece. It prints
// "packaged L N M", the answers of the three jobs.
#include <cstdio>
#include <string>

#include "display/pigapi.h"
#include "engine/exeval.h"
#include "expr/evparse.h"
#include "fileops/cllibs.h"
#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "fileops/pkgrt.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "frame/mem32_w.h"
#include "shell/about.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/dialogs_testing.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

std::string win_path(const std::string& folder, const std::string& name) {
  std::string p = "C:" + folder + "/" + name;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// Escapes a path for a string literal of a calculation.
std::string quoted(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// A picture of one rectangle.
win::HGLOBAL rectangle_picture() {
  PigContext c{};
  PigDrawState emitted{}, pending{};
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  if (pig_open_writer(20, &c, 64, 64) != 0) return nullptr;
  const win::RECT r{10, 10, 60, 40};
  pig_record_rect(&c, &r);
  return pig_close(&c).picture;
}

// tools.q5l: a library of one display icon drawing a rectangle.
bool make_library(const std::string& folder) {
  CurrentPieceRecord record;
  if (fsp_new_from_text(win_path(folder, "tools.q5l").c_str(), &record.path) != 0) return false;
  record.file = 20;
  if (open_create_record_file(&record, 1) != 0) return false;
  const IconId picture = nd_create_icon(20, ND_DISPLAY, "Picture", 0);
  nd_link_at(picture, nd_make_id(20, CLIB_ROOT_ICON), ND_LIST_MAIN, 1);
  const RecordId g = nd_new_graphics_record(picture);
  win::HGLOBAL drawn = rectangle_picture();
  if (!g || !drawn || rm_put_record(g, 52, drawn, mem_get_size(drawn)) != 0) return false;
  rm_release_record(g, 0);
  const bool saved = nd_file_save(20, 0) == 0;
  cl_close_file_record(&record);
  return saved;
}

// Opens tools.q5l for the piece and adds an icon linked to its display icon;
// the library's open-files entry, 0 when it fails.
int link_library(const std::string& folder, IconId root, int at) {
  const int entry = cl_new_entry(0, 0, nullptr);
  FilePath* p = nullptr;
  if (fsp_new_from_text(win_path(folder, "tools.q5l").c_str(), &p) != 0) return 0;
  cl_set_entry_path(entry, p, 1);
  const int opened = clib_open_library(1, p, entry, 0, 0);
  fsp_free(p);
  if (opened != 0) return 0;
  const IconId library_root = nd_make_id(cl_open_file_id(entry), CLIB_ROOT_ICON);
  const IconId picture = nd_first_child_in(library_root, ND_LIST_MAIN);
  if (!picture) return 0;
  const IconId icon = nd_create_icon(1, ND_DISPLAY, "Picture", 0);
  nd_link_at(icon, root, ND_LIST_MAIN, at);
  LibraryLink l;
  l.flags = CLIB_LINK_RESOLVED;
  l.library = static_cast<uint16_t>(entry);
  l.icon = nd_id_number(picture);
  l.type = static_cast<uint16_t>(nd_icon_type(picture));
  const int n = clib_add_link(1, l, "Picture");
  if (n <= 0) return 0;
  nd_set_library_link(icon, static_cast<uint16_t>(n));
  return entry;
}

int package(const std::string& destination, int16_t source, uint16_t runtime, int library_entry = 0) {
  FilePath* dest = nullptr;
  if (fsp_new_from_text(destination.c_str(), &dest) != 0) return -1;
  PackagingRequest r;
  r.destination = dest;
  r.source = source;
  r.runtime = runtime;
  // The library goes separately, under the name the packaged piece lists.
  if (library_entry) r.libraries.push_back({library_entry, 0, "tools.q5e"});
  const int answer = runtime ? pkg_package_with_runtime(r) : pkg_package_without_runtime(r);
  fsp_free(dest);
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "make") {
    std::fprintf(stderr, "usage: pkg_runtime_app make FOLDER\n");
    return 2;
  }
  const std::string folder = argv[2];
  win::test::set_message_box_dialogs(false);
  int library = -1, plain = -1, with_runtime = -1;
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
    if (!make_library(folder) || open_new_piece(win_path(folder, "quiz.q5p").c_str()) != 0) return true;
    const IconId root = nd_make_id(1, 1);
    ev_set_calc_context(1);
    for (const std::string& calc :
         {"WriteExtFile(\"" + quoted(win_path(folder, "ran.txt")) + "\", \"answer \" ^ (6 * 7))",
          std::string("Quit(0)")}) {
      const IconId icon = nd_create_icon(1, ND_CALC, "Step", 0);
      nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
      ex_store_attached_calc(icon, calc.c_str());
    }
    ev_set_calc_context(0);
    // The linked icon comes first: the piece gets past it only when its
    // library opens. Before it, a display icon with nothing in it, which in
    // the runtime is passed by, not opened for editing.
    const int entry = link_library(folder, root, 1);
    nd_link_at(nd_create_icon(1, ND_DISPLAY, "Nothing yet", 0), root, ND_LIST_MAIN, 1);
    if (!entry) return true;
    save_file(1, 0, 0, 1, 0, 1);
    // The job's pause on the full progress window passes at once.
    win::test::set_tick(0x10000 + 0x1a2b);
    library =
        package(win_path(folder, "tools.q5e"), static_cast<int16_t>(cl_open_file_id(entry)), PKG_NO_RUNTIME);
    plain = package(win_path(folder, "quiz.q5r"), 1, PKG_NO_RUNTIME, entry);
    with_runtime = package(win_path(folder, "KIOSK.EXE"), 1, PKG_RUNTIME_32, entry);
    win::test::use_real_clock();
    for (const auto& box : win::test::message_boxes()) std::printf("box %s\n", box.text.c_str());
    cl_close_current_piece(0);
    win::PostMessageA(g_main_window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    return true;
  });
  program_main(win::GetModuleHandleA(nullptr), nullptr, "", win::SW_SHOWNORMAL);
  std::printf("packaged %d %d %d\n", library, plain, with_runtime);
  return library == 1 && plain == 1 && with_runtime == 1 ? 0 : 1;
}
