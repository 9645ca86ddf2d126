// The web packager smoke test's helper: `make FOLDER` writes a packaged
// piece story.q5r into the host folder by the file operations' packaging
// job: a piece of the icon store whose display and sound icons name the
// media media\pic.bmp and media\tone.wav and a picture by URL, which links
// the packaged library lib.q5e and holds 60 icons more with data of their
// own; `check FOLDER JOINED PACKAGED piece|library` opens both files of that
// folder through the record manager and compares every record.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expr/evparse.h"
#include "fileops/pkgrt.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"
#include "win/kernel_testing.h"

namespace {

std::vector<uint8_t> content(uint32_t n) {
  std::vector<uint8_t> b(300 + (n * 733) % 2500);
  uint32_t x = n * 2654435761u + 1;
  for (auto& c : b) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<uint8_t>(x);
  }
  return b;
}

constexpr uint32_t kIcons = 60;

// A new piece or library of the icon store in the slot.
int create(int slot, const char* path, uint32_t signature) {
  FilePath* p = nullptr;
  if (fsp_new_from_text(path, &p) != 0) return 1;
  RecordFileOpen request{p, static_cast<int16_t>(slot), RM_OPEN_WRITE, ut_record_file_header, signature, 1};
  const int made = nd_file_create(&request, slot);
  fsp_free(p);
  return made;
}

// Saves the slot's file, packages it as the Package command does and
// closes it.
int package(int slot, const char* path) {
  if (nd_file_save(slot, 0) != 0) return 3;
  FilePath* p = nullptr;
  if (fsp_new_from_text(path, &p) != 0) return 4;
  PackagingRequest request;
  request.destination = p;
  request.source = static_cast<int16_t>(slot);
  const int r = pkg_package_without_runtime(request);
  fsp_free(p);
  nd_file_close(slot);
  return r == 1 ? 0 : 5;
}

// A record of the slot's file under an index slot of its own.
int put_indexed(int slot, int index, int16_t type, const void* data, uint32_t size) {
  const uint16_t number = rm_new_record(rm_make_id(slot, 2), type);
  win::HGLOBAL h = number ? mem_new_copy(data, size) : nullptr;
  if (!h || rm_put_record(rm_make_id(slot, number), type, h, size) != 0) return 1;
  rm_release_record(rm_make_id(slot, number), 0);
  nd_set_index_slot(slot, index, number);
  return 0;
}

// The piece's linked-library list as the file operations keep it: one
// entry naming lib.q5e beside the piece.
int link_library(int slot) {
  std::vector<uint8_t> list(2 * 512, 0);
  le_put16(list.data(), 0x8000);  // the header entry, one entry allocated
  le_put32(list.data() + 6, 1);
  le_put16(list.data() + 512, 0x0001);
  FileRef* ref = fsp_new_ref();
  FilePath* p = nullptr;
  uint32_t size = 0;
  win::HGLOBAL stored = nullptr;
  if (ref && fsp_new_from_text("lib.q5e", &p) == 0 && fsp_ref_set_path(ref, p) == 0)
    stored = fsp_ref_to_handle(ref, &size);
  fsp_free(p);
  fsp_free_ref(ref);
  win::HGLOBAL refs = tag_new_list();
  const bool written =
      stored && refs && tag_write(refs, 1, mem_lock(stored), static_cast<uint16_t>(size), true);
  if (stored) {
    mem_unlock(stored);
    mem_free(stored);
  }
  if (!written) return 1;
  std::vector<uint8_t> refs_bytes(tag_hand_size(refs));
  std::memcpy(refs_bytes.data(), mem_lock(refs), refs_bytes.size());
  mem_unlock(refs);
  tag_free_list(refs);
  if (put_indexed(slot, 7, 7, list.data(), static_cast<uint32_t>(list.size())) != 0) return 1;
  return put_indexed(slot, 36, 35, refs_bytes.data(), static_cast<uint32_t>(refs_bytes.size()));
}

int make() {
  if (create(2, "S:\\lib.work", RM_SIG_LIBRARY) != 0) return 1;
  nd_link_at(nd_create_icon(2, ND_DISPLAY, "In the library", 0), nd_make_id(2, 2), ND_LIST_MAIN, 1);
  if (int r = package(2, "S:\\lib.q5e")) return r;

  if (create(1, "S:\\work.q5", RM_SIG_PIECE) != 0) return 1;
  const IconId root = nd_make_id(1, 1);
  // A picture and a sound beside the piece, and a picture on a server
  // (which the map names nothing for).
  const struct {
    int16_t type;
    const char* title;
    const char* code;
  } media[] = {{ND_DISPLAY, "Shown", "\"media\\\\pic.bmp\""},
               {ND_SOUND, "Voice", "\"media\\\\tone.wav\""},
               {ND_DISPLAY, "Web", "\"http://example.com/far.bmp\""}};
  int at = 0;
  for (const auto& m : media) {
    const IconId icon = nd_create_icon(1, m.type, m.title, 0);
    nd_link_at(icon, root, ND_LIST_MAIN, ++at);
    nd_set_media_linked(icon, true);
    win::HGLOBAL code = nullptr;
    int position = 0, length = 0;
    if (ev_compile(icon, m.code, &code, nullptr, 0, '.', ',', 0, &position, &length) != 0) return 1;
    const int stored = nd_put_hand(icon, ND_FREE_TAG_FIRST, code, static_cast<uint16_t>(mem_get_size(code)));
    mem_free(code);
    if (stored != 0) return 1;
  }
  if (link_library(1) != 0) return 1;
  // Icons with data of their own, for a few segments.
  for (uint32_t n = 0; n < kIcons; ++n) {
    const IconId icon = nd_create_icon(1, ND_CALC, ("Data " + std::to_string(n)).c_str(), 0);
    nd_link_at(icon, root, ND_LIST_MAIN, ++at);
    const std::vector<uint8_t> b = content(n);
    if (nd_put_block(icon, ND_FREE_TAG_FIRST + 50, b.data(), static_cast<uint16_t>(b.size())) != 0) return 2;
  }
  return package(1, "S:\\story.q5r");
}

int open_slot(int slot, const std::string& name, uint32_t signature) {
  FilePath* p = nullptr;
  if (fsp_new_from_text(("S:\\" + name).c_str(), &p) != 0) return -1;
  RecordFileOpen request{p, static_cast<int16_t>(slot), 0, ut_record_file_header, signature, 0};
  const int r = rm_open_file(&request);
  fsp_free(p);
  return r;
}

// Every record of the joined file equals the packaged file's.
int check(const std::string& joined, const std::string& packaged, bool library) {
  const uint32_t signature = library ? RM_SIG_PACKAGED_LIBRARY : RM_SIG_PACKAGED_PIECE;
  if (open_slot(2, joined, signature) != 0 || open_slot(3, packaged, signature) != 0) {
    std::printf("the joined segments or the packaged file do not open\n");
    return 6;
  }
  const uint32_t count = rm_record_count(3);
  if (rm_record_count(2) != count || count < 4) {
    std::printf("record counts %u and %u\n", rm_record_count(2), count);
    return 7;
  }
  uint32_t compared = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    const RecordId a = rm_make_id(2, n), b = rm_make_id(3, n);
    win::HGLOBAL ha = rm_get_record(a), hb = rm_get_record(b);
    const uint32_t size = hb ? rm_record_size(b, 1) : 0;
    const bool same = (!ha && !hb) || (ha && hb && rm_record_size(a, 1) == size &&
                                       std::memcmp(mem_lock(ha), mem_lock(hb), size) == 0);
    if (ha) {
      mem_unlock(ha);
      rm_release_record(a, 0);
    }
    if (hb) {
      mem_unlock(hb);
      rm_release_record(b, 0);
      ++compared;
    }
    if (!same) {
      std::printf("record %u differs\n", n);
      return 7;
    }
  }
  rm_close_file(2);
  rm_close_file(3);
  std::printf("records ok %u\n", compared);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 9;
  win::test::map_drive('S', argv[2]);
  mem_set_budget();
  fs_table_create();
  if (rm_startup() != 1 || nd_files_init() != 1) return 8;
  // The packaging job's closing pause passes at once on the test clock.
  win::test::set_tick(0x10000);
  const int r = std::strcmp(argv[1], "make") == 0 ? make()
                : argc > 5 ? check(argv[3], argv[4], std::strcmp(argv[5], "library") == 0)
                           : 9;
  nd_files_shutdown();
  rm_shutdown();
  return r;
}
