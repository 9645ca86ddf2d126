// Membership tests on arbitrary word-set blocks, the ignored-words file
// reader, and the stemmer on arbitrary words. The first byte chooses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "text/stem.h"
#include "text/wordidx.h"
#include "text/wordset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    str_init_text("E");
    stem_init();
    mem_set_budget();
    fs_table_create();
    started = true;
  }
  if (size < 1) return 0;
  const int mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    // Only the bytes there: a copy of exactly that size.
    auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(block, data, size);
    for (uint32_t v : {0u, 1u, 7u, 4096u, 346578u, 346579u, 499999u, 500008u, 0xFFFFFFu})
      ws_contains_hash(block, static_cast<uint32_t>(size), v);
    ws_contains(block, static_cast<uint32_t>(size), "word");
    std::free(block);
  } else if (mode == 1) {
    MemoryFile* file = MemoryFile::Create();
    if (!file) return 0;
    win::HGLOBAL bytes = mem_new_copy(data, static_cast<uint32_t>(size));
    file->SetData(bytes, static_cast<uint32_t>(size), static_cast<uint32_t>(size));
    mem_free(bytes);
    const FsFile open = fs_open_file(file, FS_MODE_READ);
    file->Destroy(1);
    if (open.handle) {
      size_t total = 0;
      wi_read_words(
          open,
          [](const char* w, void* user) {
            const size_t n = std::strlen(w);
            if (n == 0 || n > 63) std::abort();  // a word the reader must never give
            *static_cast<size_t*>(user) += n;
          },
          &total);
      fs_close_file(open);
    }
  } else {
    std::string word(reinterpret_cast<const char*>(data), size);
    word = word.c_str();
    if (word.size() > 63) word.resize(63);
    char out[66];
    stem_word(out, word.c_str());
  }
  return 0;
}
