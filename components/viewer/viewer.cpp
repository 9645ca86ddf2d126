// The viewer-services component: its main object (media from files,
// stored sounds converted for export, viewer media, the sound channel
// that plays sound viewer media), its media services
// class (format names and ids, IVokFormatNames; media objects read from
// the host's streams, IVokMediaTranslate, each holding one medium of one
// format whose data was decoded whole before it was taken; the
// clipboard's contents) and its file-access class. Sounds are decoded straight from
// the stream through libsndfile's virtual I/O; pictures are read into
// memory first, their size checked from the header.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "components/viewer/vwchan.h"
#include "components/viewer/vwcom.h"
#include "components/viewer/vwmedia.h"
#include "components/viewer/vwreg.h"
#include "components/viewer/vwstream.h"
#include "components/viewer/vwviewer.h"
#include "host/vokmodule.h"
#include "media/sndhead.h"
#include "win/clipboard.h"
#include "win/gdi_metafile.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"

namespace {

int g_alive = 0;

// ---- Media objects and their format enumerators: objects of our own,
// counted here, handed out as interfaces. ----
struct MediaObject {
  const VwMediaObjectOps* ops;
  uint32_t refs;
  uint16_t format;  // 0 while empty
  std::vector<uint8_t> data;
  // A picture's bitmap, made when the data was read (which checks it) and
  // handed to the viewers rather than decoded again.
  std::shared_ptr<const VwPicture> picture;
};

struct FormatEnum {
  const VwFormatEnumOps* ops;
  uint32_t refs;
  uint16_t format;
  uint32_t at;
};

MediaObject* media_of(VokInterface* i) {
  return reinterpret_cast<MediaObject*>(i);
}

VokResult no_interface(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}

uint32_t m_add_ref(VokInterface* self) {
  return ++media_of(self)->refs;
}
uint32_t m_release(VokInterface* self) {
  MediaObject* m = media_of(self);
  const uint32_t left = --m->refs;
  if (left == 0) {
    delete m;
    g_alive--;
  }
  return left;
}
VokResult m_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (!vok_module_same(iid, &IID_IVokMediaObject)) return no_interface(self, iid, out);
  m_add_ref(self);
  *out = self;
  return VOK_OK;
}

VokResult m_get_format_data(VokInterface* self, const VwFormatRecord* record, uint32_t* handle) {
  if (!handle) return VOK_E_BADARG;
  *handle = 0;
  MediaObject* m = media_of(self);
  if (!record || !m->format || record->format_id != m->format) return VW_RESULT_UNREADABLE;
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, m->data.size());
  if (!h) return VOK_E_NOMEMORY;
  void* p = win::GlobalLock(h);
  if (!p) {
    win::GlobalFree(h);
    return VOK_E_NOMEMORY;
  }
  std::memcpy(p, m->data.data(), m->data.size());
  win::GlobalUnlock(h);
  *handle = h.v;
  return VOK_OK;
}

uint32_t e_add_ref(VokInterface* self) {
  return ++reinterpret_cast<FormatEnum*>(self)->refs;
}
uint32_t e_release(VokInterface* self) {
  auto* e = reinterpret_cast<FormatEnum*>(self);
  const uint32_t left = --e->refs;
  if (left == 0) {
    delete e;
    g_alive--;
  }
  return left;
}
VokResult e_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (!vok_module_same(iid, &IID_IVokFormatEnum)) return no_interface(self, iid, out);
  e_add_ref(self);
  *out = self;
  return VOK_OK;
}
VwFormatRecord record_of(uint16_t id) {
  return VwFormatRecord{id, 0, 0, 1, -1, 2147483647};
}
// Each medium has the one format it was read in.
VokResult e_next(VokInterface* self, uint32_t count, VwFormatRecord* records, uint32_t* fetched) {
  auto* e = reinterpret_cast<FormatEnum*>(self);
  uint32_t n = 0;
  if (!records && count) return VOK_E_BADARG;
  while (n < count && e->format && e->at < 1) {
    records[n++] = record_of(e->format);
    e->at++;
  }
  if (fetched) *fetched = n;
  return n == count ? VOK_OK : VW_RESULT_FALSE;
}
VokResult e_skip(VokInterface* self, uint32_t count) {
  auto* e = reinterpret_cast<FormatEnum*>(self);
  e->at += count;
  return e->at <= 1 ? VOK_OK : VW_RESULT_FALSE;
}
VokResult e_reset(VokInterface* self) {
  reinterpret_cast<FormatEnum*>(self)->at = 0;
  return VOK_OK;
}
const VwFormatEnumOps kEnumOps = {{e_query, e_add_ref, e_release}, e_next, e_skip, e_reset};

VokResult m_unused(VokInterface*) {
  return VOK_E_NOTIMPL;
}
VokResult m_enum_formats(VokInterface* self, uint32_t direction, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (direction != 1) return VOK_E_NOTIMPL;
  auto* e = new (std::nothrow) FormatEnum{&kEnumOps, 1, media_of(self)->format, 0};
  if (!e) return VOK_E_NOMEMORY;
  g_alive++;
  *out = reinterpret_cast<VokInterface*>(e);
  return VOK_OK;
}
const VwMediaObjectOps kMediaOps = {{m_query, m_add_ref, m_release},
                                    m_get_format_data,
                                    m_unused,
                                    m_unused,
                                    m_unused,
                                    m_unused,
                                    m_enum_formats};

// ---- The clipboard's contents as a media object: the data of each
// format taken when the object is made, so it stays as it was. ----
struct ClipEntry {
  uint16_t format;
  std::vector<uint8_t> data;
};
struct ClipMedia {
  const VwMediaObjectOps* ops;
  uint32_t refs;
  std::vector<ClipEntry> entries;
};
struct ClipEnum {
  const VwFormatEnumOps* ops;
  uint32_t refs;
  std::vector<uint16_t> formats;
  uint32_t at;
};

ClipMedia* clip_of(VokInterface* i) {
  return reinterpret_cast<ClipMedia*>(i);
}
const ClipEntry* clip_entry(VokInterface* i, const VwFormatRecord* record) {
  if (!record) return nullptr;
  for (const ClipEntry& e : clip_of(i)->entries)
    if (e.format == record->format_id) return &e;
  return nullptr;
}
uint32_t c_add_ref(VokInterface* self) {
  return ++clip_of(self)->refs;
}
uint32_t c_release(VokInterface* self) {
  ClipMedia* m = clip_of(self);
  const uint32_t left = --m->refs;
  if (left == 0) {
    delete m;
    g_alive--;
  }
  return left;
}
VokResult c_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (!vok_module_same(iid, &IID_IVokMediaObject)) return no_interface(self, iid, out);
  c_add_ref(self);
  *out = self;
  return VOK_OK;
}
// The metafile pictures handed out, whose metafiles FreeData deletes too.
std::vector<uint32_t>& pictures_out() {
  static std::vector<uint32_t> p;
  return p;
}

uint32_t le32_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A metafile picture as the object keeps it: the mapping mode and extents
// (three 32-bit values) and the metafile's own bytes, taken from the
// clipboard's picture so that it outlives what the clipboard holds.
bool picture_entry(win::HGLOBAL block, std::vector<uint8_t>* out) {
  if (win::GlobalSize(block) < sizeof(win::METAFILEPICT)) return false;
  const auto* p = static_cast<const win::METAFILEPICT*>(win::GlobalLock(block));
  if (!p) return false;
  const win::METAFILEPICT pict = *p;
  win::GlobalUnlock(block);
  const win::UINT n = win::GetMetaFileBitsEx(pict.hMF, 0, nullptr);
  if (n == 0 || n > VW_MAX_DECODED) return false;
  out->resize(12 + size_t(n));
  for (int i = 0; i < 4; ++i) {
    (*out)[size_t(i)] = uint8_t(uint32_t(pict.mm) >> (8 * i));
    (*out)[size_t(4 + i)] = uint8_t(uint32_t(pict.xExt) >> (8 * i));
    (*out)[size_t(8 + i)] = uint8_t(uint32_t(pict.yExt) >> (8 * i));
  }
  return win::GetMetaFileBitsEx(pict.hMF, n, out->data() + 12) == n;
}

// A new METAFILEPICT over a metafile of its own, made from the kept bytes.
VokResult picture_block(const std::vector<uint8_t>& data, uint32_t* handle) {
  if (data.size() < 12) return VW_RESULT_UNREADABLE;
  win::METAFILEPICT pict;
  pict.mm = win::LONG(le32_at(data.data()));
  pict.xExt = win::LONG(le32_at(data.data() + 4));
  pict.yExt = win::LONG(le32_at(data.data() + 8));
  pict.hMF = win::SetMetaFileBitsEx(win::UINT(data.size() - 12), data.data() + 12);
  if (!pict.hMF) return VW_RESULT_UNREADABLE;
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, sizeof pict);
  void* p = h ? win::GlobalLock(h) : nullptr;
  if (!p) {
    if (h) win::GlobalFree(h);
    win::DeleteMetaFile(pict.hMF);
    return VOK_E_NOMEMORY;
  }
  std::memcpy(p, &pict, sizeof pict);
  win::GlobalUnlock(h);
  try {
    pictures_out().push_back(h.v);
  } catch (const std::bad_alloc&) {
    win::DeleteMetaFile(pict.hMF);
    win::GlobalFree(h);
    return VOK_E_NOMEMORY;
  }
  *handle = h.v;
  return VOK_OK;
}

VokResult c_get_format_data(VokInterface* self, const VwFormatRecord* record, uint32_t* handle) {
  if (!handle) return VOK_E_BADARG;
  *handle = 0;
  const ClipEntry* e = clip_entry(self, record);
  if (!e) return VW_RESULT_UNREADABLE;
  if (e->format == VW_FMT_METAFILE) return picture_block(e->data, handle);
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE, e->data.size() ? e->data.size() : 1);
  if (!h) return VOK_E_NOMEMORY;
  void* p = win::GlobalLock(h);
  if (!p) {
    win::GlobalFree(h);
    return VOK_E_NOMEMORY;
  }
  if (!e->data.empty()) std::memcpy(p, e->data.data(), e->data.size());
  win::GlobalUnlock(h);
  *handle = h.v;
  return VOK_OK;
}

ClipEnum* cenum_of(VokInterface* i) {
  return reinterpret_cast<ClipEnum*>(i);
}
uint32_t ce_add_ref(VokInterface* self) {
  return ++cenum_of(self)->refs;
}
uint32_t ce_release(VokInterface* self) {
  ClipEnum* e = cenum_of(self);
  const uint32_t left = --e->refs;
  if (left == 0) {
    delete e;
    g_alive--;
  }
  return left;
}
VokResult ce_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (!vok_module_same(iid, &IID_IVokFormatEnum)) return no_interface(self, iid, out);
  ce_add_ref(self);
  *out = self;
  return VOK_OK;
}
VokResult ce_next(VokInterface* self, uint32_t count, VwFormatRecord* records, uint32_t* fetched) {
  ClipEnum* e = cenum_of(self);
  if (!records && count) return VOK_E_BADARG;
  uint32_t n = 0;
  while (n < count && e->at < e->formats.size()) records[n++] = record_of(e->formats[e->at++]);
  if (fetched) *fetched = n;
  return n == count ? VOK_OK : VW_RESULT_FALSE;
}
VokResult ce_skip(VokInterface* self, uint32_t count) {
  ClipEnum* e = cenum_of(self);
  e->at = uint32_t(std::min<size_t>(size_t(e->at) + count, e->formats.size()));
  return e->at < e->formats.size() ? VOK_OK : VW_RESULT_FALSE;
}
VokResult ce_reset(VokInterface* self) {
  cenum_of(self)->at = 0;
  return VOK_OK;
}
const VwFormatEnumOps kClipEnumOps = {{ce_query, ce_add_ref, ce_release}, ce_next, ce_skip, ce_reset};

VokResult c_enum_formats(VokInterface* self, uint32_t direction, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (direction != 1) return VOK_E_NOTIMPL;
  auto* e = new (std::nothrow) ClipEnum{&kClipEnumOps, 1, {}, 0};
  if (!e) return VOK_E_NOMEMORY;
  try {
    for (const ClipEntry& c : clip_of(self)->entries) e->formats.push_back(c.format);
  } catch (const std::bad_alloc&) {
    delete e;
    return VOK_E_NOMEMORY;
  }
  g_alive++;
  *out = reinterpret_cast<VokInterface*>(e);
  return VOK_OK;
}
const VwMediaObjectOps kClipOps = {{c_query, c_add_ref, c_release},
                                   c_get_format_data,
                                   m_unused,
                                   m_unused,
                                   m_unused,
                                   m_unused,
                                   c_enum_formats};

bool is_clip(VokInterface* media) {
  return media && media->ops == reinterpret_cast<const VokOp*>(&kClipOps);
}

// The component's id of a clipboard format it hands over; 0 for others.
uint16_t clip_format_id(win::UINT format, win::UINT rich_text) {
  if (format == win::CF_DIB) return VW_FMT_DIB;
  if (format == win::CF_BITMAP) return VW_FMT_BITMAP;
  if (format == win::CF_METAFILEPICT) return VW_FMT_METAFILE;
  if (rich_text && format == rich_text) return VW_FMT_RTF;
  return 0;
}

// A new media object of what the clipboard holds now; VOK_E_BUSY while
// another window or copy holds the clipboard open.
VokResult clipboard_media(VokInterface** out) {
  *out = nullptr;
  auto* m = new (std::nothrow) ClipMedia{&kClipOps, 1, {}};
  if (!m) return VOK_E_NOMEMORY;
  if (!win::OpenClipboard(win::HWND())) {
    delete m;
    return VOK_E_BUSY;
  }
  const win::UINT rich_text = win::RegisterClipboardFormatA("Rich Text Format");
  VokResult r = VOK_OK;
  for (win::UINT f = win::EnumClipboardFormats(0); f && r == VOK_OK; f = win::EnumClipboardFormats(f)) {
    const uint16_t id = clip_format_id(f, rich_text);
    if (!id || std::any_of(m->entries.begin(), m->entries.end(),
                           [id](const ClipEntry& e) { return e.format == id; }))
      continue;
    // A device bitmap is handed over in the DIB form the clipboard makes of it.
    const win::HGLOBAL h = win::clipboard_block(win::GetClipboardData(f == win::CF_BITMAP ? win::CF_DIB : f));
    if (!h) continue;
    if (id == VW_FMT_METAFILE) {
      // The clipboard's metafile goes when the clipboard changes: its bytes
      // are kept instead.
      try {
        std::vector<uint8_t> bytes;
        if (picture_entry(h, &bytes)) m->entries.push_back(ClipEntry{id, std::move(bytes)});
      } catch (const std::bad_alloc&) {
        r = VOK_E_NOMEMORY;
      }
      continue;
    }
    const auto* p = static_cast<const uint8_t*>(win::GlobalLock(h));
    if (!p) continue;
    try {
      m->entries.push_back(ClipEntry{id, std::vector<uint8_t>(p, p + win::GlobalSize(h))});
    } catch (const std::bad_alloc&) {
      r = VOK_E_NOMEMORY;
    }
    win::GlobalUnlock(h);
  }
  win::CloseClipboard();
  if (r != VOK_OK) {
    delete m;
    return r;
  }
  g_alive++;
  *out = reinterpret_cast<VokInterface*>(m);
  return VOK_OK;
}

// ---- The host's stream as a byte source ----
struct StreamSource {
  VokInterface* stream;
  const VokByteStreamOps& ops() const { return *reinterpret_cast<const VokByteStreamOps*>(stream->ops); }
};
int64_t s_length(void* u) {
  auto* s = static_cast<StreamSource*>(u);
  uint32_t end = 0;
  return s->ops().get_end(s->stream, &end) == VOK_OK ? int64_t(end) : -1;
}
int64_t s_read(void* u, void* buffer, int64_t count) {
  auto* s = static_cast<StreamSource*>(u);
  if (count < 0 || count > 0x7FFFFFFF) return -1;
  uint32_t done = 0;
  const VokResult r = s->ops().read(s->stream, buffer, uint32_t(count), &done);
  if (r != VOK_OK && done == 0) return 0;  // the end, or nothing more to give
  return int64_t(done);
}
int64_t s_tell(void* u) {
  auto* s = static_cast<StreamSource*>(u);
  uint32_t at = 0;
  return s->ops().get_position(s->stream, &at) == VOK_OK ? int64_t(at) : -1;
}
int64_t s_seek(void* u, int64_t offset, int whence) {
  const int64_t base = whence == 0 ? 0 : whence == 1 ? s_tell(u) : s_length(u);
  if (base < 0) return -1;
  const int64_t to = base + offset;
  if (to < 0 || to > 0xFFFFFFFFll) return -1;
  auto* s = static_cast<StreamSource*>(u);
  return s->ops().set_position(s->stream, uint32_t(to)) == VOK_OK ? to : -1;
}
VwSource source_of(StreamSource* s) {
  VwSource v;
  v.user = s;
  v.length = s_length;
  v.read = s_read;
  v.seek = s_seek;
  v.tell = s_tell;
  return v;
}

// ---- The media services object ----
// An interface of an object made from a class form: its operations and
// the object, whose header counts the references.
struct Face {
  const VokOp* ops;
  VokInstance* owner;
};
struct Object {
  VokInstance header;
  Face translate;
  Face names;
  Face drop;
};
VokInstance* owner(VokInterface* self) {
  return reinterpret_cast<Face*>(self)->owner;
}
VokInterface* head(VokInstance* o) {
  return reinterpret_cast<VokInterface*>(o);
}
VokResult f_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return owner(self)->ops->query(head(owner(self)), iid, out);
}
uint32_t f_add_ref(VokInterface* self) {
  return owner(self)->ops->add_ref(head(owner(self)));
}
uint32_t f_release(VokInterface* self) {
  return owner(self)->ops->release(head(owner(self)));
}
VokResult op_unused(VokInterface*) {
  return VOK_E_NOTIMPL;
}

VokResult op_new_media(VokInterface*, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  auto* m = new (std::nothrow) MediaObject{&kMediaOps, 1, 0, {}, {}};
  *out = reinterpret_cast<VokInterface*>(m);
  if (!m) return VOK_E_NOMEMORY;
  g_alive++;
  return VOK_OK;
}

// Takes the medium of a format from a source once it decoded whole; the
// object is left as it was otherwise. `whole`, when given, already holds
// all of the source's bytes (they are taken rather than read again).
VokResult take_media(MediaObject* m, uint16_t id, const VwSource& source,
                     std::vector<uint8_t>* whole = nullptr) {
  const VwFormatInfo* f = vw_format_info(id);
  // Formats known by name only are refused; the medium stays as it was.
  if (!f || !f->readable) return VW_RESULT_UNREADABLE;
  std::vector<uint8_t> bytes;
  std::shared_ptr<const VwPicture> picture;
  int e = VW_OK;
  if (whole)
    bytes.swap(*whole);
  else
    e = vw_read_source(source, VW_MAX_DECODED, &bytes);
  if (e == VW_OK && f->category == VW_PICTURE) {
    e = vw_make_picture(id, bytes.data(), bytes.size(), &picture);
  } else if (e == VW_OK) {
    // Decoded from the source itself, as the player will.
    VwSound sound;
    e = vw_decode_sound(id, source, &sound);
  }
  if (e == VW_E_NOMEMORY) return VOK_E_NOMEMORY;
  if (e != VW_OK) return VW_RESULT_UNREADABLE;
  m->format = id;
  m->data.swap(bytes);
  m->picture = std::move(picture);
  return VOK_OK;
}

VokResult op_read_media(VokInterface*, VokInterface* media, const VwFormatRecord* record,
                        VokInterface* stream) {
  if (!media || !record || !stream || media->ops != reinterpret_cast<const VokOp*>(&kMediaOps))
    return VOK_E_BADARG;
  StreamSource ss{stream};
  return take_media(media_of(media), record->format_id, source_of(&ss));
}

// A sound of another format as a stored sound: its samples decoded to 16
// bits behind the header the stored-sound reader checks, which takes one
// or two channels only.
int stored_sound_of(uint16_t format, const std::vector<uint8_t>& data, std::vector<uint8_t>* out) {
  const VwFormatInfo* f = vw_format_info(format);
  if (!f || f->category != VW_SOUND) return VW_E_UNREADABLE;
  VwSound sound;
  try {
    if (int e = vw_decode_sound_bytes(format, data.data(), data.size(), &sound)) return e;
    const uint64_t length = uint64_t(sound.samples.size()) * 2;
    if (sound.info.channels == 0 || sound.info.channels > 2 || length > UINT32_MAX - SND_HEADER_SIZE)
      return VW_E_UNREADABLE;
    out->resize(SND_HEADER_SIZE + size_t(length));
    snd_write_header(out->data(), int(sound.info.channels), 16, sound.info.rate, uint32_t(length));
    for (size_t i = 0; i < sound.samples.size(); ++i) {
      const auto u = uint16_t(sound.samples[i]);
      (*out)[SND_HEADER_SIZE + 2 * i] = uint8_t(u);
      (*out)[SND_HEADER_SIZE + 2 * i + 1] = uint8_t(u >> 8);
    }
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  return VW_OK;
}

// A read-only stream over the medium's data in the format it holds; a
// sound also as a stored sound.
VokResult op_data_stream(VokInterface*, VokInterface* media, const VwFormatRecord* record,
                         VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (is_clip(media)) {
    const ClipEntry* e = clip_entry(media, record);
    if (!e) return VW_RESULT_UNREADABLE;
    std::vector<uint8_t> bytes;
    try {
      bytes = e->data;
    } catch (const std::bad_alloc&) {
      return VOK_E_NOMEMORY;
    }
    *out = vw_bytes_stream(std::move(bytes), &g_alive);
    return *out ? VOK_OK : VOK_E_NOMEMORY;
  }
  if (!media || !record || media->ops != reinterpret_cast<const VokOp*>(&kMediaOps)) return VOK_E_BADARG;
  const MediaObject* m = media_of(media);
  if (!m->format) return VW_RESULT_UNREADABLE;
  std::vector<uint8_t> bytes;
  if (record->format_id == m->format) {
    try {
      bytes = m->data;
    } catch (const std::bad_alloc&) {
      return VOK_E_NOMEMORY;
    }
  } else if (record->format_id == VW_FMT_Q3SND) {
    // Any other sound is given as the stored sound a piece would keep.
    const int e = stored_sound_of(m->format, m->data, &bytes);
    if (e == VW_E_NOMEMORY) return VOK_E_NOMEMORY;
    if (e != VW_OK) return VW_RESULT_UNREADABLE;
  } else {
    return VW_RESULT_UNREADABLE;
  }
  *out = vw_bytes_stream(std::move(bytes), &g_alive);
  return *out ? VOK_OK : VOK_E_NOMEMORY;
}

VokResult op_free_data(VokInterface*, uint32_t handle) {
  if (!handle) return VOK_OK;
  auto& out = pictures_out();
  const auto it = std::find(out.begin(), out.end(), handle);
  if (it != out.end()) {
    // A metafile picture of ours: its metafile goes with it.
    out.erase(it);
    if (const auto* p = static_cast<const win::METAFILEPICT*>(win::GlobalLock(win::HGLOBAL(handle)))) {
      const win::HMETAFILE mf = p->hMF;
      win::GlobalUnlock(win::HGLOBAL(handle));
      win::DeleteMetaFile(mf);
    }
  }
  win::GlobalFree(win::HGLOBAL(handle));
  return VOK_OK;
}

VokResult op_format_id(VokInterface*, const char* name, VwFormatRecord* record) {
  if (!record) return VOK_E_BADARG;
  const uint16_t id = vw_format_id(name);
  *record = record_of(id);
  return id ? VOK_OK : VW_RESULT_UNKNOWN_FORMAT;
}

VokResult op_name_of_format(VokInterface*, uint32_t id, uint32_t size, char* buffer) {
  if (!buffer || size == 0) return VOK_E_BADARG;
  if (id > 0xFFFF || !vw_format_info(uint16_t(id))) {
    buffer[0] = '\0';
    return VW_RESULT_UNKNOWN_FORMAT;
  }
  return vw_format_name(uint16_t(id), buffer, size) ? VOK_OK : VOK_E_BADARG;
}

// ---- A format's extension list (its FileExts), handed out by
// IVokFormatNames slot 6: slot 3 the count, slot 4 extension n. ----
struct ExtensionList {
  const VokOp* ops;
  uint32_t refs;
  std::vector<std::string> items;
};

ExtensionList* list_of(VokInterface* i) {
  return reinterpret_cast<ExtensionList*>(i);
}
uint32_t x_add_ref(VokInterface* self) {
  return ++list_of(self)->refs;
}
uint32_t x_release(VokInterface* self) {
  ExtensionList* x = list_of(self);
  const uint32_t left = --x->refs;
  if (left == 0) {
    delete x;
    g_alive--;
  }
  return left;
}
VokResult x_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  return no_interface(self, iid, out);
}
VokResult x_count(VokInterface* self, uint32_t* count) {
  if (!count) return VOK_E_BADARG;
  *count = static_cast<uint32_t>(list_of(self)->items.size());
  return VOK_OK;
}
// An index past the list gives the empty text.
VokResult x_item(VokInterface* self, uint32_t index, uint32_t size, char* buffer) {
  if (!buffer || size == 0) return VOK_E_BADARG;
  const auto& items = list_of(self)->items;
  const std::string text = index < items.size() ? items[index] : std::string();
  if (text.size() >= size) {
    buffer[0] = '\0';
    return VOK_E_BADARG;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return VOK_OK;
}
const VokOp kExtensionOps[] = {
    reinterpret_cast<VokOp>(x_query), reinterpret_cast<VokOp>(x_add_ref), reinterpret_cast<VokOp>(x_release),
    reinterpret_cast<VokOp>(x_count), reinterpret_cast<VokOp>(x_item),
};

VokResult op_extensions(VokInterface*, const VwFormatRecord* record, uint32_t, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  const VwFormatInfo* info = record ? vw_format_info(record->format_id) : nullptr;
  if (!info || !record->format_id) return VW_RESULT_UNKNOWN_FORMAT;
  auto* x = new (std::nothrow) ExtensionList{kExtensionOps, 1, {}};
  if (!x) return VOK_E_NOMEMORY;
  const std::string all = info->extensions ? info->extensions : "";
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find(';', at), all.size());
    if (end > at) x->items.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  g_alive++;
  *out = reinterpret_cast<VokInterface*>(x);
  return VOK_OK;
}

// The file's first bytes through the reader (a stream); one id at most.
VokResult op_identify(VokInterface*, const void* file_spec, VokInterface* reader, uint32_t, uint32_t* count,
                      uint16_t* ids) {
  if (!count || !ids) return VOK_E_BADARG;
  *count = 0;
  if (!reader) {
    // Without a reader the file named is read (a Windows path).
    if (!file_spec) return VOK_E_BADARG;
    VokInterface* own = nullptr;
    if (VokResult r = vw_file_stream(static_cast<const char*>(file_spec), 1024, &own, &g_alive)) return r;
    const VokResult r = op_identify(nullptr, nullptr, own, 1, count, ids);
    reinterpret_cast<const VokUnknownOps*>(own->ops)->release(own);
    return r;
  }
  uint8_t first[1024];
  StreamSource ss{reader};
  const VwSource s = source_of(&ss);
  if (s.seek(s.user, 0, 0) != 0) return VW_RESULT_UNREADABLE;
  int64_t got = 0;
  while (got < int64_t(sizeof first)) {
    const int64_t n = s.read(s.user, first + got, int64_t(sizeof first) - got);
    if (n <= 0) break;
    got += n;
  }
  const uint16_t id = vw_identify(first, size_t(got));
  if (!id) return VW_RESULT_UNKNOWN_FORMAT;
  ids[0] = id;
  *count = 1;
  return VOK_OK;
}

const VokOp kTranslateOps[] = {
    reinterpret_cast<VokOp>(f_query),       reinterpret_cast<VokOp>(f_add_ref),
    reinterpret_cast<VokOp>(f_release),     reinterpret_cast<VokOp>(op_new_media),
    reinterpret_cast<VokOp>(op_unused),     reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_read_media), reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),     reinterpret_cast<VokOp>(op_data_stream),
    reinterpret_cast<VokOp>(op_unused),     reinterpret_cast<VokOp>(op_free_data),
};
const VokOp kNamesOps[] = {
    reinterpret_cast<VokOp>(f_query),           reinterpret_cast<VokOp>(f_add_ref),
    reinterpret_cast<VokOp>(f_release),         reinterpret_cast<VokOp>(op_format_id),
    reinterpret_cast<VokOp>(op_name_of_format), reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_extensions),     reinterpret_cast<VokOp>(op_identify),
};

// ---- Dropped files: the names a drop block holds, read through the
// platform, which checks the block. ----
constexpr uint32_t kDroppedNameMost = 260;

VokResult op_dropped_file_count(VokInterface*, uint32_t medium, uint32_t* count) {
  if (!count) return VOK_E_BADARG;
  *count = 0;
  std::vector<std::string> names;
  if (!medium || !win::DragQueryFileNames(win::HDROP(medium), &names)) return VW_RESULT_UNREADABLE;
  *count = uint32_t(names.size());
  return VOK_OK;
}

VokResult op_dropped_file_name(VokInterface*, uint32_t medium, uint32_t index, char* buffer) {
  if (!buffer) return VOK_E_BADARG;
  buffer[0] = '\0';
  std::vector<std::string> names;
  if (!medium || !win::DragQueryFileNames(win::HDROP(medium), &names)) return VW_RESULT_UNREADABLE;
  if (index >= names.size()) return VOK_E_BADARG;
  const std::string& name = names[index];
  if (name.empty() || name.size() > kDroppedNameMost) return VOK_E_BADARG;  // a cut name is another file
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return VOK_OK;
}

// ---- Drop targets: the windows registered, each with its target held;
// the files dropped on one are handed to its target as a data object. ----
struct DropRegistration {
  uint32_t window;
  VokInterface* target;
  win::WNDPROC old_proc;
};
// As the component is unloaded (or the program ends with it loaded),
// every window it still serves gets its own procedure back: none may go on
// calling into the unloaded file. Made on first use, so that it goes
// before the platform's window tables, which were there first.
struct Registrations {
  std::vector<DropRegistration> all;
  ~Registrations() {
    for (const DropRegistration& r : all) {
      const win::HWND w(r.window);
      if (win::IsWindow(w)) {
        win::DragAcceptFiles(w, win::FALSE);
        win::SetWindowLongPtrA(w, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(r.old_proc));
      }
      reinterpret_cast<const VokUnknownOps*>(r.target->ops)->release(r.target);
    }
  }
};
std::vector<DropRegistration>& registrations() {
  static Registrations r;
  return r.all;
}
DropRegistration* registration_of(uint32_t window) {
  for (DropRegistration& r : registrations())
    if (r.window == window) return &r;
  return nullptr;
}
void forget_registration(uint32_t window) {
  auto& all = registrations();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->window != window) continue;
    VokInterface* target = it->target;
    all.erase(it);
    reinterpret_cast<const VokUnknownOps*>(target->ops)->release(target);
    g_alive--;
    return;
  }
}

// The dropped files as a media object offering the drop block.
VokInterface* dropped_files_media(win::HDROP drop) {
  const auto* p = static_cast<const uint8_t*>(win::GlobalLock(drop));
  if (!p) return nullptr;
  auto* m = new (std::nothrow) MediaObject{&kMediaOps, 1, VW_FMT_DRAGGED_FILES, {}, {}};
  if (m) {
    try {
      m->data.assign(p, p + win::GlobalSize(drop));
    } catch (const std::bad_alloc&) {
      delete m;
      m = nullptr;
    }
  }
  win::GlobalUnlock(drop);
  if (!m) return nullptr;
  g_alive++;
  return reinterpret_cast<VokInterface*>(m);
}

win::LRESULT drop_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp) {
  DropRegistration* r = registration_of(w.v);
  if (!r) return win::DefWindowProcA(w, msg, wp, lp);
  const win::WNDPROC old_proc = r->old_proc;
  if (msg == win::WM_DROPFILES) {
    const win::HDROP drop(static_cast<uint32_t>(wp));
    // The target may revoke itself while it takes the drop.
    VokInterface* target = r->target;
    const auto& t = *reinterpret_cast<const VwDropTargetOps*>(target->ops);
    t.unk.add_ref(target);
    VokInterface* data = dropped_files_media(drop);
    if (data) {
      win::POINT p{};
      win::DragQueryPoint(drop, &p);
      win::ClientToScreen(w, &p);
      const VwPoint at{p.x, p.y};
      const uint32_t keys = win::GetKeyState(win::VK_SHIFT) < 0 ? 4 : 0;
      // No motion is reported while another program drags over the
      // window: the whole drag is played at the drop point.
      uint32_t effect = 0;
      if (t.drag_enter(target, data, keys, at, &effect) == VOK_OK) {
        t.drag_over(target, keys, at, &effect);
        t.drop(target, data, keys, at, &effect);
      }
      m_release(data);
    }
    t.unk.release(target);
    win::DragFinish(drop);
    return 0;
  }
  if (msg == win::WM_NCDESTROY) {
    // The window's last message: its registration goes with it.
    forget_registration(w.v);
    return win::CallWindowProcA(old_proc, w, msg, wp, lp);
  }
  return win::CallWindowProcA(old_proc, w, msg, wp, lp);
}

VokResult op_register_target(VokInterface*, uint32_t window, VokInterface* target) {
  const win::HWND w(window);
  if (!target || !win::IsWindow(w)) return VOK_E_BADARG;
  if (registration_of(window)) return VOK_E_BUSY;
  try {
    registrations().push_back(DropRegistration{
        window, target, reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtrA(w, win::GWLP_WNDPROC))});
  } catch (const std::bad_alloc&) {
    return VOK_E_NOMEMORY;
  }
  reinterpret_cast<const VokUnknownOps*>(target->ops)->add_ref(target);
  g_alive++;
  win::SetWindowLongPtrA(w, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&drop_window_proc));
  win::DragAcceptFiles(w, win::TRUE);
  return VOK_OK;
}

VokResult op_revoke_target(VokInterface*, uint32_t window) {
  DropRegistration* r = registration_of(window);
  if (!r) return VOK_E_BADARG;
  const win::HWND w(window);
  if (win::IsWindow(w)) {
    win::DragAcceptFiles(w, win::FALSE);
    win::SetWindowLongPtrA(w, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(r->old_proc));
  }
  forget_registration(window);
  return VOK_OK;
}

VokResult op_clipboard_media(VokInterface*, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  return clipboard_media(out);
}

const VokOp kDropOps[] = {
    reinterpret_cast<VokOp>(f_query),
    reinterpret_cast<VokOp>(f_add_ref),
    reinterpret_cast<VokOp>(f_release),
    reinterpret_cast<VokOp>(op_register_target),
    reinterpret_cast<VokOp>(op_revoke_target),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_dropped_file_name),
    reinterpret_cast<VokOp>(op_dropped_file_count),
    reinterpret_cast<VokOp>(op_clipboard_media),
};

// ---- The viewer services' main object ----
struct ServicesObject {
  VokInstance header;
  Face services;
};

VokResult op_ok(VokInterface*) {
  return VOK_OK;
}

// The registrations of an interface; with a media object, those that read it.
VokResult op_enum_registrations(VokInterface*, VokInterface* media, const VokIID* iid, uint32_t,
                                VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = vw_registrations(iid, media ? vw_media_format(media) : 0, media != nullptr, &g_alive);
  return *out ? VOK_OK : VOK_E_NOMEMORY;
}

// The whole file, through the platform's files.
VokResult read_file(const char* path, std::vector<uint8_t>* out) {
  // Only a regular file: opening a device or a FIFO could wait forever.
  const win::DWORD attributes = win::GetFileAttributesA(path);
  if (attributes == win::INVALID_FILE_ATTRIBUTES) return VOK_E_UNKNOWNFILE;
  if (attributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)) return VW_RESULT_UNREADABLE;
  const win::HANDLE h = win::CreateFileA(path, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                         win::OPEN_EXISTING, 0, win::HANDLE());
  if (!h || h == win::INVALID_HANDLE_VALUE) return VOK_E_UNKNOWNFILE;
  win::DWORD high = 0;
  const win::DWORD low = win::GetFileSize(h, &high);
  VokResult r = VOK_OK;
  if (high || low > VW_MAX_DECODED) {
    r = VW_RESULT_UNREADABLE;
  } else {
    try {
      out->resize(low);
    } catch (const std::bad_alloc&) {
      r = VOK_E_NOMEMORY;
    }
  }
  for (win::DWORD done = 0; r == VOK_OK && done < low;) {
    win::DWORD got = 0;
    if (!win::ReadFile(h, out->data() + done, low - done, &got, nullptr) || got == 0)
      r = VW_RESULT_UNREADABLE;
    done += got;
  }
  win::CloseHandle(h);
  return r;
}

// A new media object of the file, its format found from its content.
VokResult op_media_from_file(VokInterface* self, const char* path, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!path) return VOK_E_BADARG;
  std::vector<uint8_t> bytes;
  if (VokResult r = read_file(path, &bytes)) return r;
  const uint16_t id = vw_identify(bytes.data(), bytes.size());
  if (!id) return VW_RESULT_UNREADABLE;
  VokInterface* media = nullptr;
  if (VokResult r = op_new_media(self, &media)) return r;
  VwMemory memory{bytes.data(), int64_t(bytes.size()), 0};
  const VokResult r = take_media(media_of(media), id, vw_memory_source(&memory), &bytes);
  if (r != VOK_OK) {
    m_release(media);
    return r;
  }
  *out = media;
  return VOK_OK;
}

// A stored sound converted for export: a stream of the bytes of the wave
// data chunk its header announces.
VokResult op_convert_media(VokInterface*, VokInterface* media, VokInterface** out, uint32_t) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!media || media->ops != reinterpret_cast<const VokOp*>(&kMediaOps)) return VOK_E_BADARG;
  MediaObject* m = media_of(media);
  if (m->format != VW_FMT_Q3SND) return VW_RESULT_UNREADABLE;
  std::vector<uint8_t> wave;
  const int e = vw_q3snd_wave_data(m->data.data(), m->data.size(), &wave);
  if (e == VW_E_NOMEMORY) return VOK_E_NOMEMORY;
  if (e != VW_OK) return VW_RESULT_UNREADABLE;
  *out = vw_bytes_stream(std::move(wave), &g_alive);
  return *out ? VOK_OK : VOK_E_NOMEMORY;
}

// The viewer medium of a media object: the object keeps its data; the
// viewer shares the picture made when the data was read.
VokResult op_create_viewer(VokInterface* self, VokInterface* media, char* type_name, uint32_t size,
                           VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (type_name && size) type_name[0] = '\0';
  if (!media || media->ops != reinterpret_cast<const VokOp*>(&kMediaOps)) return VOK_E_BADARG;
  const MediaObject* m = media_of(media);
  if (!m->format) return VW_RESULT_UNREADABLE;
  auto* callback = reinterpret_cast<VokInterface*>(owner(self)->callback);
  return vw_create_viewer(m->format, m->data, m->picture, callback, type_name, size, out, &g_alive);
}

// The program's one sound channel, which plays sound viewer media.
VokResult op_sound_channel(VokInterface*, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = vw_sound_channel(&g_alive);
  return VOK_OK;
}

const VokOp kServicesOps[] = {
    reinterpret_cast<VokOp>(f_query),
    reinterpret_cast<VokOp>(f_add_ref),
    reinterpret_cast<VokOp>(f_release),
    reinterpret_cast<VokOp>(op_ok),
    reinterpret_cast<VokOp>(op_ok),
    reinterpret_cast<VokOp>(op_enum_registrations),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_media_from_file),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_convert_media),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_create_viewer),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_sound_channel),
};
static_assert(sizeof kServicesOps / sizeof kServicesOps[0] == 21);

// ---- The file-access class ----
struct FileAccess {
  VokInstance header;
  Face access;
  bool opened;
  char path[1024];
};
FileAccess* access_of(VokInterface* self) {
  return reinterpret_cast<FileAccess*>(owner(self));
}

VokResult fa_open_file(VokInterface* self, const char* path, uint32_t mode) {
  FileAccess* a = access_of(self);
  a->opened = false;
  if (!path) return VOK_E_BADARG;
  if (mode != 1) return VOK_E_NOTIMPL;  // reading only
  const size_t n = std::strlen(path);
  if (n == 0 || n >= sizeof a->path) return VOK_E_BADARG;
  const win::DWORD attributes = win::GetFileAttributesA(path);
  if (attributes == win::INVALID_FILE_ATTRIBUTES) return VOK_E_UNKNOWNFILE;
  if (attributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)) return VOK_E_BADARG;
  std::memcpy(a->path, path, n + 1);
  a->opened = true;
  return VOK_OK;
}
VokResult fa_stream_from_file(VokInterface* self, uint32_t buffer, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  FileAccess* a = access_of(self);
  if (!a->opened) return VOK_S_NOTOPEN;
  return vw_file_stream(a->path, buffer, out, &g_alive);
}
VokResult fa_make_reader(VokInterface* self, uint32_t, VwReaderCallback, VokInterface** out) {
  return fa_stream_from_file(self, 1024, out);
}

const VokOp kFileAccessOps[] = {
    reinterpret_cast<VokOp>(f_query),
    reinterpret_cast<VokOp>(f_add_ref),
    reinterpret_cast<VokOp>(f_release),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(fa_open_file),
    // 7 to 22
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(op_unused),
    reinterpret_cast<VokOp>(fa_make_reader),
    reinterpret_cast<VokOp>(fa_stream_from_file),
};
static_assert(sizeof kFileAccessOps / sizeof kFileAccessOps[0] == 25);

VokResult create_access(VokInterface* object) {
  auto* a = reinterpret_cast<FileAccess*>(object);
  a->access = Face{kFileAccessOps, &a->header};
  a->opened = false;
  a->path[0] = '\0';
  g_alive++;
  return VOK_OK;
}

VokResult create_services(VokInterface* object) {
  auto* o = reinterpret_cast<ServicesObject*>(object);
  o->services = Face{kServicesOps, &o->header};
  g_alive++;
  return VOK_OK;
}

VokResult create(VokInterface* object) {
  Object* o = reinterpret_cast<Object*>(object);
  o->translate = Face{kTranslateOps, &o->header};
  o->names = Face{kNamesOps, &o->header};
  o->drop = Face{kDropOps, &o->header};
  g_alive++;
  return VOK_OK;
}
void destroy(VokInterface*) {
  g_alive--;
}

}  // namespace

uint16_t vw_media_format(VokInterface* media) {
  if (!media || media->ops != reinterpret_cast<const VokOp*>(&kMediaOps)) return 0;
  return media_of(media)->format;
}

extern "C" {

__attribute__((visibility("default"))) VokResult DllGetClassObject(const VokIID*, const VokIID*,
                                                                   VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOCLASS;
}

__attribute__((visibility("default"))) VokResult DllGetInterface(VokInterface* object, const VokIID*,
                                                                 const VokIID* iid, VokInterface** out) {
  if (vok_module_same(reinterpret_cast<VokInstance*>(object)->class_id, &CLSID_VokFileAccess)) {
    auto* a = reinterpret_cast<FileAccess*>(object);
    if (!vok_module_same(iid, &IID_IVokFileAccess)) return VOK_E_NOIFACE;
    a->header.ops->add_ref(object);
    *out = reinterpret_cast<VokInterface*>(&a->access);
    return VOK_OK;
  }
  if (vok_module_same(reinterpret_cast<VokInstance*>(object)->class_id, &CLSID_VokViewerServices)) {
    auto* v = reinterpret_cast<ServicesObject*>(object);
    if (!vok_module_same(iid, &IID_IVokViewerServices)) return VOK_E_NOIFACE;
    v->header.ops->add_ref(object);
    *out = reinterpret_cast<VokInterface*>(&v->services);
    return VOK_OK;
  }
  Object* o = reinterpret_cast<Object*>(object);
  Face* f = vok_module_same(iid, &IID_IVokMediaTranslate) ? &o->translate
            : vok_module_same(iid, &IID_IVokFormatNames)  ? &o->names
            : vok_module_same(iid, &IID_IVokDropServices) ? &o->drop
                                                          : nullptr;
  if (!f) return VOK_E_NOIFACE;
  o->header.ops->add_ref(object);
  *out = reinterpret_cast<VokInterface*>(f);
  return VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassForm(const VokIID* cls, uint32_t* size,
                                                                 VokClassCreateFn* make,
                                                                 VokClassDestroyFn* end) {
  if (vok_module_same(cls, &CLSID_VokViewerServices)) {
    return vok_module_class_form(sizeof(ServicesObject), create_services, destroy, size, make, end);
  }
  if (vok_module_same(cls, &CLSID_VokFileAccess)) {
    return vok_module_class_form(sizeof(FileAccess), create_access, destroy, size, make, end);
  }
  if (!vok_module_same(cls, &CLSID_VokMediaServices)) return VOK_E_NOCLASS;
  return vok_module_class_form(sizeof(Object), create, destroy, size, make, end);
}

__attribute__((visibility("default"))) VokResult DllCanUnloadNow() {
  return g_alive ? VOK_E_BUSY : VOK_OK;
}

__attribute__((visibility("default"))) VokResult DllGetClassInfo(VokInterface* allocator,
                                                                 VokClassInfoEntry** out) {
  return vok_module_class_info(allocator,
                               {{&CLSID_VokMediaServices, &VOK_FACTORY_IID, 1},
                                {&CLSID_VokMediaServices, &IID_IVokMediaTranslate, 0x1000001},
                                {&CLSID_VokMediaServices, &IID_IVokFormatNames, 0x1000001},
                                {&CLSID_VokMediaServices, &IID_IVokDropServices, 0x1000001},
                                {&CLSID_VokViewerServices, &VOK_FACTORY_IID, 1},
                                {&CLSID_VokViewerServices, &IID_IVokViewerServices, 0x1000001},
                                {&CLSID_VokFileAccess, &VOK_FACTORY_IID, 1},
                                {&CLSID_VokFileAccess, &IID_IVokFileAccess, 0x1000001}},
                               out);
}

}  // extern "C"
