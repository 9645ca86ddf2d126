// Clipboard blocks from other programs through the converters that turn
// them into files the media services read: packed DIBs into BMP files,
// PICT data behind its preamble, and metafile pictures (their raw
// METAFILEPICT blocks, and metafiles made of the bytes) into placeable
// metafiles. The first byte picks the converter.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/mem32_w.h"
#include "media/medobj.h"
#include "win/gdi_metafile.h"

namespace {

void check(int result, win::HGLOBAL out, uint32_t size, uint32_t at_least) {
  if (result != 0) {
    if (out) __builtin_trap();  // a refusal hands nothing out
    return;
  }
  if (!out || size < at_least || mem_get_size(out) < size) __builtin_trap();
  mem_free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t pick = data[0] % 4;
  const uint8_t* block = data + 1;
  const uint32_t n = static_cast<uint32_t>(size - 1);
  win::HGLOBAL out{};
  uint32_t got = 0;
  switch (pick) {
    case 0:
      check(med_dib_to_bmp(block, n, &out, &got), out, got, MED_BMP_FILE_HEADER_SIZE + 40);
      break;
    case 1:
      check(med_pict_to_file(block, n, &out, &got), out, got, MED_PICT_PREAMBLE + MED_PICT_HEADER_SIZE);
      break;
    case 2:
      check(med_placeable_from_block(block, n, &out, &got), out, got, MED_PLACEABLE_HEADER_SIZE);
      break;
    default: {
      if (n < 12) return 0;
      win::METAFILEPICT p;
      std::memcpy(&p.mm, block, 4);
      std::memcpy(&p.xExt, block + 4, 4);
      std::memcpy(&p.yExt, block + 8, 4);
      p.hMF = win::SetMetaFileBitsEx(n - 12, block + 12);
      check(med_placeable_metafile(&p, &out, &got), out, got, MED_PLACEABLE_HEADER_SIZE);
      if (p.hMF) win::DeleteMetaFile(p.hMF);
      break;
    }
  }
  return 0;
}
