// FONTMAP.TXT bytes through the scanner and the reader, in single-byte and
// double-byte mode, and font map records from tagged blocks, loaded and
// packed again. The first byte chooses.
#include <cstddef>
#include <cstdint>

#include "frame/charmap.h"
#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/tag.h"
#include "text/fontmap.h"
#include "text/ftok.h"
#include "win/dialogs_testing.h"
#include "win/kernel_testing.h"
#include "win/user_testing.h"

namespace {

// Gives a handle of 0 when the memory file cannot be made, which callers test before use. The file
// object is given up here once opened, so a caller is left with the FsFile alone.
FsFile open_memory(const uint8_t* data, size_t size) {
  MemoryFile* file = MemoryFile::Create();
  if (!file) return FsFile{0, 0};
  win::HGLOBAL bytes = mem_new_copy(data, static_cast<uint32_t>(size));
  file->SetData(bytes, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
  mem_free(bytes);
  const FsFile open = fs_open_file(file, FS_MODE_READ);
  file->Destroy(1);
  return open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    mem_set_budget();
    fs_table_create();
    charmap_init();
    fmap_startup();
    win::test::set_message_box_dialogs(false);
    started = true;
  }
  if (size < 1) return 0;
  // The remainder picks the path: 0 is text in code page 1252, 1 text in 932, 2 tagged records. A
  // first byte of 7 gives 1, so 932. A one-byte input goes on with size 0.
  const int mode = data[0] % 3;
  ++data;
  --size;
  win::test::clear_message_boxes();
  if (mode < 2) {
    win::test::set_code_page(mode == 1 ? 932 : 1252);
    str_init_text("E");
    // The scanner alone, every token to the end.
    FsFile file = open_memory(data, size);
    if (file.handle) {
      FontMapTokenizer t;
      ftok_init(&t);
      if (ftok_setup(&t) == 0) {
        t.file = file;
        for (int i = 0; i < 100000; ++i) {
          int token = ftok_next(&t);
          // The quoted text's own result replaces the token, so an end or error inside quotes also
          // stops the loop.
          if (token == FTOK_QUOTE) token = ftok_quoted(&t);
          if (token == FONTMAP_TOKEN_END || token == FTOK_ERROR) break;
          // Reports from the middle of a scan, at tokens 3, 10, 17 and so on.
          if (i % 7 == 3) ftok_report(&t);
        }
        t.file = FsFile{0, 0};
      }
      fs_close_file(file);
    }
    // The reader, merging every other time.
    file = open_memory(data, size);
    // The size no longer counts the choosing byte: a 5-byte input leaves 4, which is even and
    // merges.
    if (file.handle) fmap_read_open_text(file, "FONTMAP.TXT", size % 2 == 0);
    char name[64];
    int32_t out = 0;
    int translate = 0;
    fmap_map_font(name, sizeof name, &out, &translate, 1, "Arial", 12, 2);
    // The code page outlives this call, so 1252 is put back before the next input.
    win::test::set_code_page(1252);
    str_init_text("E");
  } else {
    fmap_load_record(data, static_cast<uint32_t>(size));
    uint32_t packed = 0;
    if (win::HGLOBAL list = fmap_pack_record_list(&packed)) {
      const auto* bytes = static_cast<const uint8_t*>(win::GlobalLock(list));
      fmap_load_record(bytes, packed);
      win::GlobalUnlock(list);
      tag_free_list(list);
    }
  }
  return 0;
}
