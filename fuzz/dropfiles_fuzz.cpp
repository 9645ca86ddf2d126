// Drop blocks from other programs through the dropped-file list: every
// name taken must lie whole inside the block, fit a path, and name a
// regular file; a refusal takes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "media/meddrop.h"
#include "win/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, size ? size : 1);
  if (!h) return 0;
  if (size) std::memcpy(win::GlobalLock(h), data, size), win::GlobalUnlock(h);
  DroppedFileList list;
  const int r = meddrop_files_open(h, &list);
  if (r != 0 && !list.names.empty()) __builtin_trap();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& name : list.names) {
    if (name.empty() || name.size() > MEDDROP_NAME_MAX) __builtin_trap();
    if (bytes.find(name + '\0') == std::string::npos) __builtin_trap();
  }
  FilePath* p = nullptr;
  while (meddrop_next_file(&list, &p) == 0) fsp_free(p);
  meddrop_files_close(&list);
  win::GlobalFree(h);
  return 0;
}
