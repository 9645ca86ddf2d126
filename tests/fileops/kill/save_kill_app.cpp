// Saves a large piece again and again, for a script that kills it at
// random moments: "make FOLDER" writes the piece (big.q5p, other.q5p for
// Save As to replace, and small.q5p without large records), "save FOLDER" and "saveas FOLDER" add an icon
// titled "gen N" and save in place, or Save As over the other file, printing
// "saved N" after each; "check FOLDER NAME" opens the file and prints
// "ok N" when its icons are "gen 1" to "gen N" in order after the first
// ones, or what is wrong. Beside these, for a disk that is (nearly) full:
// "saveto FOLDER DISK PATH" (DISK mapped to T:) saves the piece as PATH and
// "open FOLDER DISK PATH" opens PATH, each printing its result and the texts
// of the boxes shown. "package FOLDER" adds "gen N" without saving and
// packages the piece into big.q5r, printing "packaged N" after each; "check
// FOLDER K:\big.q5r" then reads the package as the runtime opens it.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "fileops/close.h"
#include "fileops/open.h"
#include "fileops/pkgrt.h"
#include "fileops/save.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/title.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

constexpr int kBaseIcons = 3000;
constexpr int kBigRecords = 12;
constexpr uint32_t kBigRecord = 1u << 20;

IconId root() {
  return nd_make_id(1, 1);
}

IconId add(const std::string& title) {
  IconId icon = nd_create_icon(1, ND_CALC, title.c_str(), 0);
  if (icon) nd_link_at(icon, root(), ND_LIST_MAIN, nd_child_list_count(root(), ND_LIST_MAIN) + 1);
  return icon;
}

int make(const char* name, int records) {
  if (open_new_piece(name) != 0) return 1;
  for (int i = 0; i < kBaseIcons; ++i) add("base " + std::to_string(i));
  std::mt19937 random(3);
  for (int i = 0; i < records; ++i) {
    win::HGLOBAL h = mem_alloc(kBigRecord, MEM_MOVABLE);
    auto* words = static_cast<uint32_t*>(mem_lock(h));
    for (uint32_t j = 0; j < kBigRecord / 4; ++j) words[j] = random();
    mem_unlock(h);
    const uint16_t number = rm_free_record_number(rm_make_id(1, 1000));
    if (rm_put_record(rm_make_id(1, number), 1, h, kBigRecord) != 0) return 1;
    rm_release_record(rm_make_id(1, number), 1);
  }
  const int r = save_file(1, 0, 0, 1, 0, 1);
  cl_close_current_piece(0);
  return r ? 1 : 0;
}

int check(const char* name) {
  const size_t length = std::strlen(name);
  open_set_presentation_only(length > 4 && std::strcmp(name + length - 4, ".q5r") == 0);
  if (open_path(name) != 1) {
    std::printf("cannot open\n");
    return 1;
  }
  const int n = nd_child_list_count(root(), ND_LIST_MAIN);
  int gens = 0;
  for (int i = 1; i <= n; ++i) {
    char title[64] = "";
    nd_get_title(nd_nth_child_in(i, root(), ND_LIST_MAIN), title, sizeof title);
    const std::string want =
        i <= kBaseIcons ? "base " + std::to_string(i - 1) : "gen " + std::to_string(i - kBaseIcons);
    if (want != title) {
      std::printf("icon %d is \"%s\", not \"%s\"\n", i, title, want.c_str());
      return 1;
    }
    if (i > kBaseIcons) ++gens;
  }
  if (n < kBaseIcons) {
    std::printf("only %d icons\n", n);
    return 1;
  }
  std::printf("ok %d\n", gens);
  cl_close_current_piece(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: save_kill_app make|save|saveas|check FOLDER [NAME]\n");
    return 2;
  }
  win::test::map_drive('K', argv[2]);
  win::test::set_message_box_dialogs(false);
  mem_set_budget();
  if (rm_startup() != 1 || nd_files_init() != 1) return 1;
  // No presentation engine here: no learner records.
  OpenEngineHooks& h = open_engine_hooks();
  h.restore = [](const char*, int) { return 0; };
  h.start = [](const char*) { return 0; };
  h.reset = [] {};
  h.finish = [](int) { return 0; };
  const std::string mode = argv[1];
  if ((mode == "saveto" || mode == "open") && argc > 4) {
    win::test::map_drive('T', argv[3]);
    int r = 0;
    if (mode == "saveto") {
      if (open_path("K:\\big.q5p") != 1) return 1;
      r = save_file_as(1, argv[4], 0, 1, 0);
    } else {
      r = open_path(argv[4]) == 1 ? 0 : 1;
      if (r == 0) std::printf("read-only %d\n", rm_is_read_only(1));
    }
    std::printf("result %d\n", r);
    for (const auto& box : win::test::message_boxes()) std::printf("box %s\n", box.text.c_str());
    if (open_piece_is_open()) cl_close_current_piece(0);
    return 0;
  }
  if (mode == "make")
    return make("K:\\big.q5p", kBigRecords) || make("K:\\other.q5p", 1) || make("K:\\small.q5p", 0);
  if (mode == "check") return check(argc > 3 ? argv[3] : "K:\\big.q5p");
  if (open_path("K:\\big.q5p") != 1) return 1;
  if (mode == "package") {
    // The finished package is held up for a moment by the progress window;
    // a hand-driven clock lets that pass at once.
    win::test::set_tick(1);
    FilePath* destination = nullptr;
    if (fsp_new_from_text("K:\\big.q5r", &destination) != 0) return 1;
    PackagingRequest request;
    request.destination = destination;
    request.source = 1;
    for (int gen = 1;; ++gen) {
      add("gen " + std::to_string(gen));
      if (pkg_package_without_runtime(request) != 1) {
        std::printf("packaging failed\n");
        return 1;
      }
      std::printf("packaged %d\n", gen);
      std::fflush(stdout);
    }
  }
  const bool as = mode == "saveas";
  for (int gen = nd_child_list_count(root(), ND_LIST_MAIN) - kBaseIcons + 1;; ++gen) {
    add("gen " + std::to_string(gen));
    const int r = as ? save_file_as(1, gen % 2 ? "K:\\other.q5p" : "K:\\big.q5p", 0, 1, 1)
                     : save_file(1, 0, 0, 1, 0, 1);
    if (r) {
      std::printf("save failed: %d\n", r);
      return 1;
    }
    std::printf("saved %d\n", gen);
    std::fflush(stdout);
  }
}
