// Media objects: the format choice and the clipboard format converters.
#include "media/medobj.h"

#include <cstring>

#include "display/dib.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "media/medfmt.h"

namespace {

// The media services' interfaces, made for one call and released with it.
struct Faces {
  // Both pointers start null so that the destructor can tell which interfaces were obtained. If
  // the first creation succeeds and the second fails, only names is released.
  VokInterface* names = nullptr;
  VokInterface* translate = nullptr;
  VokResult made = VOK_OK;
  // Every use has to test made before calling nm() or tr(). The translate interface is created
  // only when asked for, so tr() may follow only Faces(true), while nm() works with either form.
  explicit Faces(bool want_translate) {
    if (!vok_host_object()) {
      made = VOK_E_NOSERVICES;
      return;
    }
    made = plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokFormatNames, &names);
    if (made == VOK_OK && want_translate)
      made = plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokMediaTranslate,
                                    &translate);
  }
  ~Faces() {
    if (names) vok_unk_release(names);
    if (translate) vok_unk_release(translate);
  }
  // A copy would hold the same two pointers and release them a second time, hence no copying.
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;
  const VwFormatNamesOps& nm() const { return *reinterpret_cast<const VwFormatNamesOps*>(names->ops); }
  const VwMediaTranslateOps& tr() const {
    return *reinterpret_cast<const VwMediaTranslateOps*>(translate->ops);
  }
};

const VwMediaObjectOps& media_ops(VokInterface* m) {
  return *reinterpret_cast<const VwMediaObjectOps*>(m->ops);
}

// Walks the object's formats from the start; `visit` answers false to
// stop. The enumeration's creation result.
template <class F>
VokResult each_format(VokInterface* media, F visit) {
  VokInterface* e = nullptr;
  // A success that hands back no enumerator is turned into VOK_E_NOIFACE, so callers need to test
  // only the result.
  const VokResult r = media_ops(media).enum_formats(media, 1, &e);
  if (r != VOK_OK || !e) return r != VOK_OK ? r : VOK_E_NOIFACE;
  const auto& ops = *reinterpret_cast<const VwFormatEnumOps*>(e->ops);
  ops.reset(e);
  for (;;) {
    // The record is local to one round of the loop, so a visitor that wants to keep it must copy
    // it, as the lambdas below do.
    VwFormatRecord record{};
    uint32_t fetched = 0;
    // A failed fetch ends the walk just as the end of the list does, and the function still
    // returns VOK_OK. Callers learn whether anything matched from their own flag and not from the
    // result.
    if (ops.next(e, 1, &record, &fetched) != VOK_OK || fetched != 1) break;
    if (!visit(record)) break;
  }
  vok_unk_release(e);
  return VOK_OK;
}

// Gives the number of colour table entries. Up to 8 bits the count is limited to what the depth
// can index: at 4 bits a colors_used of 5 gives 5, while 0 or 300 gives 16. Above 8 bits the
// header's own number is taken as it stands, so 0 means no table.
uint32_t color_count(const DibHeader& h) {
  if (h.bit_count > 8) return h.colors_used;
  const uint32_t full = 1u << h.bit_count;
  return h.colors_used > 0 && h.colors_used < full ? h.colors_used : full;
}

win::HGLOBAL new_block(uint64_t size, uint8_t** data) {
  *data = nullptr;
  // The size arrives in 64 bits so that a caller's sum cannot wrap before this test; past it the
  // narrowing cast below loses nothing.
  if (size > 0xFFFFFFF0u) return nullptr;
  win::HGLOBAL h = mem_alloc(static_cast<uint32_t>(size), MEM_MOVABLE_ZERO);
  if (h) *data = static_cast<uint8_t*>(mem_lock(h));
  // The block is returned still locked, with data pointing into it. The caller fills it and must
  // unlock it before handing it on.
  return h;
}

}  // namespace

MedKnownFormats med_known_formats() {
  MedKnownFormats k;
  Faces f(false);
  if (f.made != VOK_OK) return k;
  uint32_t* places[] = {&k.bitmap, &k.dib, &k.rich_text, &k.metafile};
  const char* names[] = {"kVokCfFormat_BITMAP", "kVokCfFormat_DIB", "Rich Text Format",
                         "kVokCfFormat_MetafilePict"};
  for (int i = 0; i < 4; ++i) {
    VwFormatRecord r{};
    // Stopping at the first failure makes the ids depend on each other: a nonzero metafile id
    // proves that the bitmap, DIB and rich text ids were found as well.
    if (f.nm().format_id(f.names, names[i], &r) != VOK_OK || !r.format_id) break;
    *places[i] = r.format_id;
  }
  return k;
}

VwFormatRecord med_format_record(uint32_t format) {
  VwFormatRecord r{};
  // Ids are kept to 16 bits here, so a format of 0x1C004 would be stored as 0xC004.
  r.format_id = static_cast<uint16_t>(format);
  r.one = 1;
  r.minus_one = -1;
  r.largest = 2147483647;
  return r;
}

int med_find_media_format(VokInterface* media, uint32_t format, VwFormatRecord* record, char* name,
                          int size) {
  if (!media) return 8004;
  bool found = false;
  VwFormatRecord hit{};
  // The first record with the id wins and ends the walk. It is copied out because the reference
  // does not outlive the visit.
  const VokResult r = each_format(media, [&](const VwFormatRecord& f) {
    if (f.format_id != format) return true;
    hit = f;
    found = true;
    return false;
  });
  if (r != VOK_OK) return vok_error_code(r);
  if (!found) return 8013;
  // The record is written before the name is looked up, so a failing name lookup returns an error
  // with the record already filled in.
  if (record) *record = hit;
  if (name && size > 0) {
    name[0] = 0;
    Faces f(false);
    if (f.made != VOK_OK) return vok_error_code(f.made);
    const VokResult n = f.nm().name_of_format(f.names, format, static_cast<uint32_t>(size), name);
    // The last byte is forced to zero whatever the lookup wrote, so the buffer is terminated on
    // failure too.
    name[size - 1] = 0;
    if (n != VOK_OK) return vok_error_code(n);
  }
  return 0;
}

bool med_format_convertible(VokInterface* media, uint32_t format) {
  const MedKnownFormats k = med_known_formats();
  // These three ids are accepted without asking the object, so the answer is true even for a null
  // media. The test for a nonzero format matters because an id that was not found is 0 and would
  // otherwise match format 0.
  if (format && (format == k.metafile || format == k.dib || format == k.bitmap)) return true;
  VwFormatRecord record{};
  if (!media || med_find_media_format(media, format, &record, nullptr, 0) != 0) return false;
  Faces f(true);
  if (f.made != VOK_OK) return false;
  VokInterface* stream = nullptr;
  // The remaining formats are tried out: the services are asked for a data stream, which is
  // released at once without being read. Only a success that really delivers a stream counts.
  const VokResult r = f.tr().data_stream(f.translate, media, &record, &stream);
  if (stream) vok_unk_release(stream);
  return r == VOK_OK && stream;
}

int med_choose_media_format(uint32_t mask, VokInterface* media, VwFormatRecord* record, char* name, int size,
                            uint32_t* category) {
  if (!med_viewer_services()) return 8011;
  // The name buffer is required, and a size of at least 1 keeps size - 1 below from going
  // negative.
  if (!media || !name || size < 1) return 8004;
  Faces f(false);
  if (f.made != VOK_OK) return vok_error_code(f.made);
  if (category) *category = MED_CAT_UNKNOWN;
  name[0] = 0;
  if (record) *record = VwFormatRecord{};
  const MedKnownFormats k = med_known_formats();
  bool chosen = false;
  VwFormatRecord pick{};
  uint32_t pick_category = MED_CAT_UNKNOWN;
  // The object's own order decides: the first format that fits the mask is picked and the walk
  // stops. For each format the general category lookup is asked first, and the known ids are tried
  // only when it declines.
  VokResult last = each_format(media, [&](const VwFormatRecord& r) {
    const uint32_t id = r.format_id;
    uint32_t c = 0;
    if (med_format_category(id, media, mask, &c)) {
      pick_category = c;
    } else if ((mask & MED_CAT_TEXT) && k.rich_text && id == k.rich_text) {
      // Testing id and rich_text against 0 here and above keeps a format without an id from
      // matching a known format that was not found.
      pick_category = MED_CAT_TEXT;
    } else if ((mask & MED_CAT_IMAGE) && id && (id == k.dib || id == k.bitmap)) {
      pick_category = MED_CAT_IMAGE;
    } else {
      return true;
    }
    pick = r;
    chosen = true;
    return false;
  });
  if (last != VOK_OK) return vok_error_code(last);
  if (!chosen) return 8006;
  // The bitmap formats are preferred to a metafile, the DIB to a bitmap.
  VwFormatRecord better{};
  // Suppose the object lists a metafile first and a DIB later. The walk stops at the metafile, and
  // this second search then swaps in the DIB; without a DIB the bitmap is tried, and without
  // either the metafile stays. The category found for the first pick is kept through the swap.
  if (k.metafile && pick.format_id == k.metafile) {
    if (med_find_media_format(media, k.dib, &better, nullptr, 0) == 0 ||
        (k.bitmap && med_find_media_format(media, k.bitmap, &better, nullptr, 0) == 0))
      pick = better;
  } else if (k.bitmap && pick.format_id == k.bitmap &&
             med_find_media_format(media, k.dib, &better, nullptr, 0) == 0) {
    pick = better;
  }
  int result = 0;
  if (pick_category == MED_CAT_TEXT) {
    // strncpy leaves out the terminator when the text fills the space, so the next line sets it. A
    // size of 5 yields "Rich".
    std::strncpy(name, "Rich Text Format", static_cast<size_t>(size - 1));
    name[size - 1] = 0;
  } else {
    const VokResult n = f.nm().name_of_format(f.names, pick.format_id, static_cast<uint32_t>(size), name);
    name[size - 1] = 0;
    result = n == VOK_OK ? 0 : vok_error_code(n);
  }
  // Record and category are handed out even when the name lookup failed, so the result has to be
  // checked before they are relied on.
  if (record) *record = pick;
  if (category) *category = pick_category;
  return result;
}

int med_media_category(uint32_t mask, VokInterface* media, uint32_t* category) {
  // The chooser refuses to work without a name buffer, so one is supplied here and its contents
  // are dropped.
  char name[MED_REG_VALUE_SIZE];
  uint32_t c = MED_CAT_UNKNOWN;
  const int r = med_choose_media_format(mask, media, nullptr, name, sizeof name, &c);
  if (category) *category = r == 0 ? c : MED_CAT_UNKNOWN;
  // Finding no fitting format is not an error to this caller: 8006 becomes 0 and the category
  // stays MED_CAT_UNKNOWN. Other failures are passed on.
  return r == 8006 ? 0 : r;
}

int med_media_data_block(VokInterface* media, const VwFormatRecord* record, win::HGLOBAL* out, uint32_t* size,
                         uint32_t spare) {
  if (out) *out = nullptr;
  if (size) *size = 0;
  if (!media || !record || !out) return 8004;
  Faces f(true);
  if (f.made != VOK_OK) return vok_error_code(f.made);
  VokInterface* stream = nullptr;
  VokResult r = f.tr().data_stream(f.translate, media, record, &stream);
  if (r != VOK_OK || !stream) return vok_error_code(r != VOK_OK ? r : VOK_E_NOIFACE);
  const auto& s = *reinterpret_cast<const VokByteStreamOps*>(stream->ops);
  win::HGLOBAL block{};
  uint32_t end = 0;
  // From here each step runs only if r is still VOK_OK, so the first failure skips the rest and
  // falls through to the shared clean-up.
  r = s.open(stream, 0, 1);
  if (r == VOK_OK) r = s.get_end(stream, &end);
  // The sum is formed in 64 bits, since end + spare could wrap in 32 bits and yield a block
  // smaller than the read that follows.
  if (r == VOK_OK && static_cast<uint64_t>(end) + spare > 0xFFFFFFF0u) r = VOK_E_NOMEMORY;
  if (r == VOK_OK) {
    // The block is allocated zeroed and the read fills only the first end bytes, which is what
    // leaves the spare bytes at zero.
    block = mem_alloc(end + spare, MEM_MOVABLE_ZERO);
    if (!block) r = VOK_E_NOMEMORY;
  }
  if (r == VOK_OK) {
    uint32_t done = 0;
    r = s.read(stream, mem_lock(block), end, &done);
    mem_unlock(block);
    // A read that succeeds but delivers fewer bytes than the stream's end promised is treated as
    // unreadable, so a partly filled block is not handed out.
    if (r == VOK_OK && done != end) r = VW_RESULT_UNREADABLE;
  }
  s.close(stream);
  vok_unk_release(stream);
  if (r != VOK_OK) {
    if (block) mem_free(block);
    return r == VOK_E_NOMEMORY ? 8 : vok_error_code(r);
  }
  *out = block;
  if (size) *size = end;
  return 0;
}

// Both sums add the 14 bytes of this header, because the caller counts from the start of the DIB.
// With a 40-byte header, a 1024-byte colour table and 100 bytes of image, data_offset is 1064, the
// bits start at 1078 and the file size is 1178.
void med_bmp_file_header(uint8_t* out, uint32_t data_offset, uint32_t image_size) {
  le_put16(out, 0x4D42);
  le_put32(out + 2, data_offset + image_size + MED_BMP_FILE_HEADER_SIZE);
  le_put16(out + 6, 0);
  le_put16(out + 8, 0);
  le_put32(out + 10, data_offset + MED_BMP_FILE_HEADER_SIZE);
}

int med_dib_to_bmp(const uint8_t* dib, uint32_t size, win::HGLOBAL* out, uint32_t* out_size) {
  if (out) *out = nullptr;
  if (out_size) *out_size = 0;
  if (!dib || !out) return 8004;
  if (size < sizeof(DibHeader)) return 8013;
  DibHeader h;
  // The header is copied out rather than read in place, so the source needs no particular
  // alignment.
  std::memcpy(&h, dib, sizeof h);
  const bool depth_ok = h.bit_count == 1 || h.bit_count == 4 || h.bit_count == 8 || h.bit_count == 16 ||
                        h.bit_count == 24 || h.bit_count == 32;
  // INT32_MIN is refused because it has no positive counterpart. Other negative heights, which
  // mark top-down images, are accepted.
  if (h.size < sizeof(DibHeader) || h.size > size || !depth_ok || h.planes != 1 || h.width <= 0 ||
      h.height == 0 || h.height == INT32_MIN)
    return 8013;
  // The table is three 4-byte masks for DIB_BITFIELDS and otherwise 4 bytes per colour. An 8-bit
  // image with colors_used 0 has 256 entries, or 1024 bytes. The 64-bit factor keeps a huge
  // colors_used from wrapping.
  const uint64_t table = h.compression == DIB_BITFIELDS ? 12 : 4ull * color_count(h);
  uint64_t image = h.image_size;
  if (image == 0) {
    // A missing image size can be computed only when the rows are uncompressed; for other
    // compressions the length cannot be derived from width and height.
    if (h.compression != DIB_RGB && h.compression != DIB_BITFIELDS) return 8013;
    image = static_cast<uint64_t>(dib_row_bytes(h.width, h.bit_count)) *
            static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
  }
  const uint64_t offset = h.size + table;
  // Header, table and image must lie within the given bytes. Extra bytes behind the image are
  // allowed and are copied along.
  if (offset + image > size || image > 0xFFFFFFFFu) return 8013;
  const uint64_t total = MED_BMP_FILE_HEADER_SIZE + static_cast<uint64_t>(size);
  uint8_t* data = nullptr;
  win::HGLOBAL block = new_block(total, &data);
  if (!block) return 8;
  med_bmp_file_header(data, static_cast<uint32_t>(offset), static_cast<uint32_t>(image));
  std::memcpy(data + MED_BMP_FILE_HEADER_SIZE, dib, size);
  // The image size is written back when the header left it out.
  le_put32(data + MED_BMP_FILE_HEADER_SIZE + 20, static_cast<uint32_t>(image));
  mem_unlock(block);
  *out = block;
  if (out_size) *out_size = static_cast<uint32_t>(total);
  return 0;
}

int med_pict_to_file(const uint8_t* pict, uint32_t size, win::HGLOBAL* out, uint32_t* out_size) {
  if (out) *out = nullptr;
  if (out_size) *out_size = 0;
  if (!pict || !out) return 8004;
  if (size < MED_PICT_HEADER_SIZE) return 8013;
  uint8_t* data = nullptr;
  win::HGLOBAL block = new_block(static_cast<uint64_t>(size) + MED_PICT_PREAMBLE, &data);
  if (!block) return 8;
  // Only the part behind the preamble is written; the preamble is zero because new_block allocates
  // zeroed memory.
  std::memcpy(data + MED_PICT_PREAMBLE, pict, size);
  mem_unlock(block);
  *out = block;
  if (out_size) *out_size = size + MED_PICT_PREAMBLE;
  return 0;
}

int med_placeable_metafile(const win::METAFILEPICT* picture, win::HGLOBAL* out, uint32_t* out_size) {
  if (out) *out = nullptr;
  if (out_size) *out_size = 0;
  if (!picture || !out) return 8004;
  // With a null buffer GetMetaFileBitsEx returns the length needed and copies nothing, so the
  // block can be sized before the second call.
  const win::UINT bits = picture->hMF ? win::GetMetaFileBitsEx(picture->hMF, 0, nullptr) : 0;
  if (bits == 0) return 8004;
  if (bits > MED_METAFILE_LIMIT) return 8013;
  uint8_t* data = nullptr;
  win::HGLOBAL block = new_block(static_cast<uint64_t>(bits) + MED_PLACEABLE_HEADER_SIZE, &data);
  if (!block) return 8;
  const win::UINT got = win::GetMetaFileBitsEx(picture->hMF, bits, data + MED_PLACEABLE_HEADER_SIZE);
  if (got != bits) {
    mem_unlock(block);
    mem_free(block);
    return 8006;
  }
  // Extents that give no size of their own (none, or only an aspect, given
  // as negative values) take the usual screen; larger ones are cut to the
  // header's field.
  auto extent = [](int32_t e, int32_t none) -> int16_t {
    // An extent of -1 or 0 becomes the fallback, 640 across or 480 down, and 40000 is cut to
    // 32767, the largest value a signed 16-bit field holds.
    if (e <= 0) return static_cast<int16_t>(none);
    return static_cast<int16_t>(e > 32767 ? 32767 : e);
  };
  int16_t per_inch = 2538;
  // The header states how many logical units make an inch, which depends on the picture's mapping
  // mode. In mode 6 an extent of 1440 is one inch; modes without a case of their own keep the
  // starting value.
  switch (picture->mm) {
    case 1:
      per_inch = 96;
      break;
    case 2:
      per_inch = 254;
      break;
    case 4:
      per_inch = 100;
      break;
    case 5:
      per_inch = 1000;
      break;
    case 6:
      per_inch = 1440;
      break;
    default:
      break;
  }
  le_put32(data, MED_PLACEABLE_KEY);
  le_put16(data + 4, 0);
  le_put16(data + 6, 0);
  le_put16(data + 8, 0);
  // The rectangle's left and top were written as 0 above, so the right and bottom edges equal the
  // width and height.
  le_put16(data + 10, static_cast<uint16_t>(extent(picture->xExt, 640)));
  le_put16(data + 12, static_cast<uint16_t>(extent(picture->yExt, 480)));
  le_put16(data + 14, static_cast<uint16_t>(per_inch));
  le_put32(data + 16, 0);
  le_put16(data + 20, 0);
  mem_unlock(block);
  *out = block;
  if (out_size) *out_size = bits + MED_PLACEABLE_HEADER_SIZE;
  return 0;
}

int med_placeable_from_block(const uint8_t* block, uint32_t size, win::HGLOBAL* out, uint32_t* out_size) {
  if (out) *out = nullptr;
  if (out_size) *out_size = 0;
  if (!block || !out) return 8004;
  // The layout read below is four little-endian 32-bit values: mapping mode, width, height and
  // metafile handle.
  if (size < 16) return 8013;
  win::METAFILEPICT p;
  p.mm = static_cast<win::LONG>(le_get32(block));
  p.xExt = static_cast<win::LONG>(le_get32(block + 4));
  p.yExt = static_cast<win::LONG>(le_get32(block + 8));
  p.hMF = win::HMETAFILE(le_get32(block + 12));
  return med_placeable_metafile(&p, out, out_size);
}

namespace {

// Frees a metafile picture block handed out to us when the media services
// that would free it cannot be had: the metafile it names goes with it, as
// the services' own free does.
void free_metafile_picture(win::HGLOBAL block) {
  if (const uint8_t* p = static_cast<const uint8_t*>(mem_lock(block))) {
    // The handle is read while the block is locked, and only if the block is long enough to
    // contain it at byte 12. It must be taken out before the block is freed, or the metafile could
    // no longer be reached.
    const win::HMETAFILE mf = mem_get_size(block) >= 16 ? win::HMETAFILE(le_get32(p + 12)) : win::HMETAFILE{};
    mem_unlock(block);
    if (mf) win::DeleteMetaFile(mf);
  }
  mem_free(block);
}

// Hands the block to a new host memory stream; the block is freed when the
// stream cannot be made.
int block_stream(win::HGLOBAL block, uint32_t size, VokInterface** stream, VokInterface** setup) {
  // Takes over the block in every case: on success it goes to the stream, on failure it is freed
  // here. Callers must not touch it afterwards.
  VokInterface* s = nullptr;
  VokInterface* u = nullptr;
  VokResult r = vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, &s,
                                     &IID_IVokHostMemoryStreamSetup, &u);
  if (r == VOK_OK)
    r = reinterpret_cast<const VokMemoryStreamSetupOps*>(u->ops)->set_buffer(u, 0, 0, block.v, size, 1024);
  if (r != VOK_OK) {
    if (u) vok_unk_release(u);
    if (s) vok_unk_release(s);
    mem_free(block);
    return r == VOK_E_NOMEMORY ? 8 : vok_error_code(r);
  }
  *stream = s;
  *setup = u;
  return 0;
}

}  // namespace

int med_dib_stream(win::HGLOBAL dib, VokInterface** stream, VokInterface** setup) {
  if (stream) *stream = nullptr;
  if (setup) *setup = nullptr;
  if (!dib || !stream || !setup) return 8004;
  win::HGLOBAL bmp{};
  uint32_t size = 0;
  // The source DIB is only locked and read, so it remains the caller's. The new BMP block is what
  // goes to block_stream.
  const int r = med_dib_to_bmp(static_cast<const uint8_t*>(mem_lock(dib)), mem_get_size(dib), &bmp, &size);
  mem_unlock(dib);
  return r != 0 ? r : block_stream(bmp, size, stream, setup);
}

int med_pict_stream(VokInterface* media, const VwFormatRecord* record, VokInterface** stream,
                    VokInterface** setup) {
  if (stream) *stream = nullptr;
  if (setup) *setup = nullptr;
  if (!stream || !setup) return 8004;
  win::HGLOBAL data{};
  uint32_t size = 0;
  // A null media or record is refused by this call, so there is no separate test for them.
  int r = med_media_data_block(media, record, &data, &size, 0);
  if (r != 0) return r;
  win::HGLOBAL file{};
  uint32_t file_size = 0;
  r = med_pict_to_file(static_cast<const uint8_t*>(mem_lock(data)), size, &file, &file_size);
  mem_unlock(data);
  // The raw data is no longer needed whether or not the conversion worked, since the file block
  // holds its own copy.
  mem_free(data);
  return r != 0 ? r : block_stream(file, file_size, stream, setup);
}

int med_metafile_stream(VokInterface* media, const VwFormatRecord* record, VokInterface** stream,
                        VokInterface** setup) {
  if (stream) *stream = nullptr;
  if (setup) *setup = nullptr;
  if (!media || !record || !stream || !setup) return 8004;
  uint32_t raw = 0;
  VokResult got = media_ops(media).get_format_data(media, record, &raw);
  if (got != VOK_OK || !raw) return vok_error_code(got != VOK_OK ? got : VOK_E_NOIFACE);
  const win::HGLOBAL block = win::handle_from<win::HGLOBAL>(raw);
  win::HGLOBAL placeable{};
  uint32_t size = 0;
  // The conversion has to come before the data is freed below: freeing also deletes the metafile
  // whose bits are being copied.
  const int r = med_placeable_from_block(static_cast<const uint8_t*>(mem_lock(block)), mem_get_size(block),
                                         &placeable, &size);
  mem_unlock(block);
  Faces f(true);
  if (f.made == VOK_OK)
    f.tr().free_data(f.translate, raw);
  else
    free_metafile_picture(block);
  // The clean-up above runs before the conversion's result is looked at, so a failed conversion
  // does not leak the object's data.
  return r != 0 ? r : block_stream(placeable, size, stream, setup);
}
