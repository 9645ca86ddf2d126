// The runtime test's helper: "make FOLDER" runs the authoring program, which
// makes quiz.q5p (a calculation writing ran.txt into FOLDER, then Quit),
// saves it and packages it into quiz.q5r without a runtime and into
// KIOSK.EXE with the runtime RUNQ5W32.EXE found beside the piece. It prints
// "packaged N M", the answers of the two jobs.
#include <cstdio>
#include <string>

#include "engine/exeval.h"
#include "expr/evparse.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pkgrt.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/main2_w.h"
#include "frame/main_w.h"
#include "shell/about.h"
#include "store/ndgroup.h"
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

int package(const std::string& destination, uint16_t runtime) {
  FilePath* dest = nullptr;
  if (fsp_new_from_text(destination.c_str(), &dest) != 0) return -1;
  PackagingRequest r;
  r.destination = dest;
  r.source = 1;
  r.runtime = runtime;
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
  int plain = -1, with_runtime = -1;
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
    if (open_new_piece(win_path(folder, "quiz.q5p").c_str()) != 0) return true;
    std::string out;
    for (char c : win_path(folder, "ran.txt")) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const IconId root = nd_make_id(1, 1);
    ev_set_calc_context(1);
    for (const std::string& calc :
         {"WriteExtFile(\"" + out + "\", \"answer \" ^ (6 * 7))", std::string("Quit(0)")}) {
      const IconId icon = nd_create_icon(1, ND_CALC, "Step", 0);
      nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
      ex_store_attached_calc(icon, calc.c_str());
    }
    ev_set_calc_context(0);
    save_file(1, 0, 0, 1, 0, 1);
    // The job's pause on the full progress window passes at once.
    win::test::set_tick(0x10000 + 0x1a2b);
    plain = package(win_path(folder, "quiz.q5r"), PKG_NO_RUNTIME);
    with_runtime = package(win_path(folder, "KIOSK.EXE"), PKG_RUNTIME_32);
    win::test::use_real_clock();
    for (const auto& box : win::test::message_boxes()) std::printf("box %s\n", box.text.c_str());
    cl_close_current_piece(0);
    win::PostMessageA(g_main_window, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    return true;
  });
  program_main(win::GetModuleHandleA(nullptr), nullptr, "", win::SW_SHOWNORMAL);
  std::printf("packaged %d %d\n", plain, with_runtime);
  return plain == 1 && with_runtime == 1 ? 0 : 1;
}
