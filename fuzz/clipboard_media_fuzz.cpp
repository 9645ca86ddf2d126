// Clipboard blocks from other programs through the converters that turn
// them into files the media services read: packed DIBs into BMP files,
// PICT data behind its preamble, and metafile pictures (their raw
// METAFILEPICT blocks, and metafiles made of the bytes) into placeable
// metafiles; and the walk over the clipboard's formats: the bytes put on
// the clipboard as a DIB and as rich text, taken by the viewer services'
// clipboard media object, a format chosen under a mask and the bitmap
// converted. The first byte picks the case.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/mem32_w.h"
#include "host/vokstart.h"
#include "media/medclip.h"
#include "media/medobj.h"
#include "win/clipboard.h"
#include "win/gdi_metafile.h"
#include "win/kernel.h"

namespace {

void check(int result, win::HGLOBAL out, uint32_t size, uint32_t at_least) {
  if (result != 0) {
    if (out) __builtin_trap();  // a refusal hands nothing out
    return;
  }
  if (!out || size < at_least || mem_get_size(out) < size) __builtin_trap();
  mem_free(out);
}

win::HGLOBAL copy_of(const uint8_t* data, uint32_t size) {
  win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, size ? size : 1);
  if (h && size) {
    std::memcpy(win::GlobalLock(h), data, size);
    win::GlobalUnlock(h);
  }
  return h;
}

// The walk: `how` picks the formats put (bit 0 the DIB, bit 1 rich text,
// bit 2 rich text first) and the mask (bits 3 to 7).
void walk(uint8_t how, const uint8_t* block, uint32_t n) {
  static const bool started = [] {
    std::string folder = "C:" + std::string(Q5_FUZZ_COMPONENTS);
    for (char& c : folder)
      if (c == '/') c = '\\';
    vok_set_component_folder(folder.c_str());
    return vok_host_start_all() == VOK_OK;
  }();
  if (!started || !win::OpenClipboard(win::HWND())) return;
  win::EmptyClipboard();
  const win::UINT rtf = win::RegisterClipboardFormatA("Rich Text Format");
  if ((how & 6) == 6) win::SetClipboardData(rtf, copy_of(block, n));
  if (how & 1) win::SetClipboardData(win::CF_DIB, copy_of(block, n));
  if ((how & 6) == 2) win::SetClipboardData(rtf, copy_of(block, n));
  win::CloseClipboard();
  VokInterface* media = nullptr;
  if (med_clipboard_media(&media) != 0) return;
  const uint32_t mask = how >> 3;
  VwFormatRecord record{};
  char name[64];
  std::memset(name, 'x', sizeof name);
  uint32_t category = 0;
  if (med_choose_media_format(mask, media, &record, name, sizeof name, &category) == 0) {
    // What is chosen is one of the mask's, and its name ends in the buffer.
    if (!(category & mask) || !std::memchr(name, 0, sizeof name)) __builtin_trap();
    const MedKnownFormats known = med_known_formats();
    if (record.format_id == known.dib || record.format_id == known.bitmap) {
      win::HGLOBAL dib{};
      uint32_t length = 0;
      if (med_media_data_block(media, &record, &dib, &length, 0) == 0) {
        if (length < n) __builtin_trap();  // the clipboard's bytes, whole
        VokInterface *stream = nullptr, *setup = nullptr;
        const int r = med_dib_stream(dib, &stream, &setup);
        if (r != 0 && (stream || setup)) __builtin_trap();
        if (stream) vok_unk_release(stream);
        if (setup) vok_unk_release(setup);
        mem_free(dib);
      }
    }
  }
  vok_unk_release(media);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  if (data[0] % 5 == 4) {
    if (size < 3) return 0;
    walk(data[1], data + 2, static_cast<uint32_t>(size - 2));
    return 0;
  }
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
