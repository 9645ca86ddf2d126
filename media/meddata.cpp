// Media data objects (see meddata.h).
#include "media/meddata.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "components/viewer/vwcom.h"
#include "components/viewer/vwmedia.h"
#include "engine/exeval.h"
#include "engine/extrig.h"
#include "expr/evparse.h"
#include "fileops/open.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "host/inet.h"
#include "host/inetcache.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokinet.h"
#include "host/vokmstrm.h"
#include "host/vokstart.h"
#include "host/vokurl.h"
#include "host/xfsp.h"
#include "host/xtoolreg.h"
#include "media/medfmt.h"
#include "media/medobj.h"
#include "media/xmoicon.h"
#include "shell/therm_w.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"
#include "store/rmlru.h"
#include "win/kernel.h"

namespace {

constexpr uint32_t kReferenceLength = 6;
constexpr uint32_t kEmbeddedHead = 8;
constexpr int kCancelled = 8015;

uint32_t g_serial = 0;

int dialog_open(const char* title, int32_t maximum) {
  return therm_open(title, 0, maximum, 1, 227);
}
void dialog_step(int32_t position, const char* status) {
  therm_set_pos(position, "%s", status);
}
int dialog_cancelled() {
  return therm_pump();
}
void dialog_close() {
  therm_close();
}
const MedProgress kDialog = {dialog_open, dialog_step, dialog_cancelled, dialog_close};
MedProgress g_progress = kDialog;

const VokByteStreamOps& sops(VokInterface* s) {
  return *reinterpret_cast<const VokByteStreamOps*>(s->ops);
}

bool base2(int16_t kind) {
  return kind == MED_RECORD || kind == MED_CHUNKED || kind == MED_CHUNK_LIST || kind == MED_MEMORY;
}

void keep_transfer(MediaData* m);

void release_streams(MediaData* m) {
  if (m->transfer) {
    keep_transfer(m);
    vok_unk_release(m->transfer);
    m->transfer = nullptr;
  }
  if (m->setup) vok_unk_release(m->setup);
  if (m->stream) vok_unk_release(m->stream);
  m->setup = m->stream = nullptr;
}

// The location's expression as text; empty without one.
std::string location_text(const MediaData* m) {
  std::string text;
  if (!m->icon || !m->tag) return text;
  win::HGLOBAL code = nd_get_hand(m->icon, m->tag);
  if (!code) return text;
  if (win::HGLOBAL t = ev_code_to_text(m->icon, code)) {
    const char* p = static_cast<const char*>(mem_lock(t));
    const uint32_t size = mem_get_size(t);
    if (p) text.assign(p, strnlen(p, size));
    mem_unlock(t);
    mem_free(t);
  }
  mem_free(code);
  return text;
}

uint32_t location_length(const MediaData* m, int option) {
  if (option != MED_LOCATION_EMBEDDED) return kReferenceLength;
  return (uint32_t(location_text(m).size()) + 9 + 1) & ~1u;
}

void write_location(const MediaData* m, uint8_t* out, int option) {
  if (option != MED_LOCATION_EMBEDDED) {
    le_put32(out, 2);
    le_put16(out + 4, uint16_t(m->tag));
    return;
  }
  const std::string text = location_text(m);
  const uint32_t length = (uint32_t(text.size()) + 9 + 1) & ~1u;
  le_put32(out, 3);
  le_put32(out + 4, length);
  std::memset(out + kEmbeddedHead, 0, length - kEmbeddedHead);
  std::memcpy(out + kEmbeddedHead, text.data(), text.size());
}

// Reads the location part of `length` bytes; its length into *used.
int read_location(MediaData* m, const uint8_t* p, uint32_t length, uint32_t* used) {
  if (length < kReferenceLength) return 5000;
  const uint32_t form = le_get32(p);
  if (form == 2) {
    m->tag = int16_t(le_get16(p + 4));
    *used = kReferenceLength;
    return 0;
  }
  if (form != 3 || length < kEmbeddedHead) return 5000;
  const uint32_t size = le_get32(p + 4);
  // The text must end inside the part, and the part inside the payload.
  if (size <= kEmbeddedHead || size > length) return 5000;
  const char* text = reinterpret_cast<const char*>(p + kEmbeddedHead);
  if (!std::memchr(text, 0, size - kEmbeddedHead)) return 5000;
  *used = size;
  if (!m->icon) return 8006;
  int16_t tag = 0;
  if (!nd_find_free_tag(m->icon, &tag)) return 8006;
  if (*text && ex_store_icon_expr(m->icon, tag, text, 0) != 0) return 8006;
  m->tag = tag;
  return 0;
}

VokResult make_memory_stream(VokInterface** stream, VokInterface** setup) {
  return vok_create_and_query(&CLSID_VokHostMemoryStream, &IID_IVokHostStream, stream,
                              &IID_IVokHostMemoryStreamSetup, setup);
}

int mapped(VokResult r) {
  return r == VOK_OK ? 0 : vok_error_code(r);
}

int hand_out(MediaData* m, VokInterface** out) {
  vok_unk_add_ref(m->stream);
  *out = m->stream;
  return 0;
}

int open_chunk_stream(MediaData* m, ChunkList list, VokInterface** out) {
  VokResult r = vok_create_and_query(&CLSID_VokChunkStream, &IID_IVokHostStream, &m->stream,
                                     &IID_IVokChunkStreamSetup, &m->setup);
  if (r == VOK_OK) {
    const auto& u = *reinterpret_cast<const VokChunkStreamSetupOps*>(m->setup->ops);
    r = u.set_source(m->setup, list.v);
  }
  if (r != VOK_OK) {
    release_streams(m);
    return mapped(r);
  }
  return hand_out(m, out);
}

// Reads exactly `count` bytes; 5006 when the stream ends first.
int read_exact(VokInterface* s, void* buffer, uint32_t count) {
  uint32_t done = 0;
  const VokResult r = sops(s).read(s, buffer, count, &done);
  if (done == count) return 0;
  return r != VOK_OK && r != VOK_S_END ? mapped(r) : 5006;
}

// Opens a stream for reading and asks its end; *opened tells whether this
// call opened it.
int open_and_measure(VokInterface* s, uint32_t* end, bool* opened) {
  VokResult r = sops(s).open(s, 0, 1);
  *opened = r == VOK_OK;
  if (r != VOK_OK && r != VOK_S_ALREADY) return mapped(r);
  r = sops(s).get_end(s, end);
  if (r != VOK_OK) {
    if (*opened) sops(s).close(s);
    return mapped(r);
  }
  return 0;
}

// The chunk writer: the new list is made whole beside the icon's old one,
// which is only let go once the new one has taken its place, so a failure
// or Cancel leaves the old sound as it was.
int write_chunks(MediaData* m, VokInterface* s, const char* format) {
  if (!m->icon) return 8006;
  uint32_t total = 0;
  bool opened = false;
  if (const int e = open_and_measure(s, &total, &opened)) return e;
  const bool progress = total > MED_PROGRESS_THRESHOLD;
  if (progress) g_progress.open("Importing File: Recording", int32_t(total / MED_CHUNK_SIZE));
  ChunkList list = nd_chunks_new(nd_id_file(m->icon));
  int r = list ? 0 : 8;
  uint32_t done = 0;
  for (int c = 1; r == 0 && done < total; ++c) {
    const uint32_t piece = std::min(MED_CHUNK_SIZE, total - done);
    if (progress) g_progress.step(c, "Processing sound data");
    win::HGLOBAL block = mem_alloc(piece, MEM_MOVABLE);
    if (!block) {
      r = 8;
      break;
    }
    r = read_exact(s, mem_lock(block), piece);
    mem_unlock(block);
    // Every chunk written keeps its record cache entry until the piece is
    // saved, so once the cache's entries are all taken (a sound of about
    // 20 MB) the put answers 8, out of memory; the old sound stays.
    if (r == 0) r = nd_chunk_put(list, c, MED_RT_CHUNK, block, piece);
    if (r != 0) {
      mem_free(block);
      break;
    }
    nd_chunk_discard(list, c);
    done += piece;
    if (progress && g_progress.cancelled()) r = kCancelled;
  }
  if (opened) sops(s).close(s);
  if (r == 0 && chunk_list_count(list) == 0) {
    // No data: the icon keeps no chunk list at all.
    chunk_list_free(list);
    list = ChunkList{};
    r = nd_chunks_replace(m->icon, ChunkList{}, 1);
  } else if (r == 0) {
    // The icon takes the list (consumed either way); the spare copy of its
    // record numbers lets a failed switch delete the new records again.
    ChunkList spare = mem_dup(list);
    if (!spare) {
      r = 8;
    } else {
      ChunkList old = nd_chunks_get(m->icon);
      r = nd_chunks_replace(m->icon, list, 0);
      list = ChunkList{};
      if (r == 0 && old) nd_chunks_delete_records(old);
      if (r != 0) nd_chunks_delete_records(spare);
      if (old) chunk_list_free(old);
      chunk_list_free(spare);
    }
  }
  if (r == 0) {
    med_data_reset(m);
    med_data_set_format(m, format);
  } else if (list) {
    nd_chunks_delete_records(list);
    chunk_list_free(list);
  }
  if (progress) g_progress.close();
  return r;
}

int import_record(MediaData* m, VokInterface* s, const char* format) {
  if (!m->icon) return 8006;
  const int slot = nd_id_file(m->icon);
  const uint16_t number = rm_new_record(rm_make_id(slot, 2), MED_RT_DATA);
  if (!number) return 5003;
  const RecordId id = rm_make_id(slot, number);
  uint32_t total = 0;
  bool opened = false;
  int r = open_and_measure(s, &total, &opened);
  win::HGLOBAL block{};
  if (r == 0) {
    block = mem_alloc(total ? total : 1, MEM_MOVABLE);
    r = block ? read_exact(s, mem_lock(block), total) : 8;
    if (block) mem_unlock(block);
  }
  if (opened) sops(s).close(s);
  if (r == 0) r = rm_put_record(id, MED_RT_DATA, block, total);
  if (r != 0) {
    if (block) mem_free(block);
    rm_delete_record(id);
    return r;
  }
  // The put leaves the record held; the object names it, it does not hold
  // it (a stream opened on it takes its own hold).
  rm_release_record(id, 0);
  med_data_reset(m);
  m->record.id = id;
  m->record.type = MED_RT_DATA;
  med_data_set_format(m, format);
  return 0;
}

// The bytes are copied into a memory stream of the object's own: a stream
// handed in may read another object's records or chunk list, which need
// not outlive this object.
int import_memory(MediaData* m, VokInterface* s, const char* format) {
  uint32_t total = 0;
  bool opened = false;
  int r = open_and_measure(s, &total, &opened);
  win::HGLOBAL h{};
  if (r == 0) {
    h = mem_alloc(total ? total : 1, MEM_MOVABLE);
    r = h ? read_exact(s, mem_lock(h), total) : 8;
    if (h) mem_unlock(h);
  }
  if (opened) sops(s).close(s);
  VokInterface *stream = nullptr, *setup = nullptr;
  if (r == 0) {
    VokResult v = make_memory_stream(&stream, &setup);
    if (v == VOK_OK) {
      v = reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops)
              ->set_buffer(setup, 0, 1, h.v, total, 1024);
      if (v == VOK_OK) h = win::HGLOBAL{};
    }
    r = mapped(v);
  }
  if (h) mem_free(h);
  if (r != 0) {
    if (setup) vok_unk_release(setup);
    if (stream) vok_unk_release(stream);
    return r;
  }
  release_streams(m);
  m->stream = stream;
  m->setup = setup;
  med_data_set_format(m, format);
  return 0;
}

}  // namespace

void med_set_progress(const MedProgress* progress) {
  g_progress = progress ? *progress : kDialog;
}

MediaData* med_data_new(int16_t kind) {
  if (kind < MED_LINKED || kind > MED_MEMORY) return nullptr;
  auto* m = new (std::nothrow) MediaData;
  if (!m) return nullptr;
  m->kind = kind;
  if (kind == MED_MEMORY) m->serial = ++g_serial;
  return m;
}

void med_data_destroy(MediaData* m) {
  if (!m) return;
  release_streams(m);
  if (m->kind == MED_CHUNKED && m->chunks) chunk_list_free(m->chunks);
  delete m;
}

int med_data_reset(MediaData* m) {
  if (!base2(m->kind)) return 0;
  m->format[0] = 0;
  release_streams(m);
  if (m->kind == MED_CHUNKED && m->chunks) {
    chunk_list_free(m->chunks);
    m->chunks = ChunkList{};
  }
  if (m->kind == MED_RECORD) m->record = RecordRequest{};
  return 0;
}

int med_data_bind_icon(MediaData* m, IconId icon, int16_t tag) {
  if (base2(m->kind)) med_data_reset(m);
  m->icon = icon;
  m->tag = tag;
  m->bound = true;
  return 0;
}

int med_data_set_source_handle(MediaData* m, ChunkList list) {
  if (m->kind != MED_CHUNK_LIST) return 0;
  m->chunks = list;
  release_streams(m);
  m->format[0] = 0;
  return 0;
}

int med_data_set_format(MediaData* m, const char* format) {
  std::snprintf(m->format, sizeof m->format, "%s", format ? format : "");
  return 0;
}

uint32_t med_data_stored_size(const MediaData* m, int option) {
  switch (m->kind) {
    case MED_CHUNK_LIST:
    case MED_TEMPORARY:
      return 0;
    default:
      break;
  }
  const uint32_t l = location_length(m, option);
  if (m->kind == MED_RECORD) return l + 260;
  if (m->kind == MED_CHUNKED) return l + 256;
  if (m->kind == MED_MEMORY) {
    uint32_t n = 0;
    if (med_data_size(const_cast<MediaData*>(m), &n) != 0) n = 0;
    return l + 264 + n;
  }
  return l;
}

int med_data_write_record(MediaData* m, uint8_t* out, int option) {
  if (m->kind == MED_CHUNK_LIST) return 0;
  if (m->kind == MED_TEMPORARY) return 8006;
  const uint32_t l = location_length(m, option);
  if (m->kind == MED_MEMORY) {
    uint32_t n = 0;
    if (const int e = med_data_size(m, &n)) return e;
    write_location(m, out, option);
    le_put32(out + l, 0);
    std::memcpy(out + l + 4, m->format, MED_FORMAT_SIZE);
    le_put32(out + l + 260, n);
    VokInterface* s = nullptr;
    if (const int e = med_data_open_stream(m, &s)) return e;
    uint32_t end = 0;
    bool opened = false;
    int r = open_and_measure(s, &end, &opened);
    if (r == 0) {
      sops(s).set_position(s, 0);
      r = read_exact(s, out + l + 264, n) ? 8006 : 0;
      if (opened) sops(s).close(s);
    }
    vok_unk_release(s);
    return r;
  }
  write_location(m, out, option);
  if (m->kind == MED_RECORD) {
    std::memcpy(out + l, m->format, MED_FORMAT_SIZE);
    le_put32(out + l + 256, m->record.id);
  } else if (m->kind == MED_CHUNKED) {
    std::memcpy(out + l, m->format, MED_FORMAT_SIZE);
  }
  return 0;
}

namespace {

int read_payload(MediaData* m, const uint8_t* p, uint32_t length, uint32_t l);

}  // namespace

int med_data_read_record(MediaData* m, const uint8_t* p, uint32_t length) {
  if (m->kind == MED_CHUNK_LIST || m->kind == MED_TEMPORARY) return 2;
  uint32_t l = 0;
  if (const int e = read_location(m, p, length, &l)) return e;
  const int r = read_payload(m, p, length, l);
  if (r != 0 && length >= 4 && le_get32(p) == 3 && m->tag) {
    // An embedded location compiled for a payload that then failed goes again.
    nd_delete_block(m->icon, m->tag);
    m->tag = 0;
  }
  return r;
}

namespace {

int read_payload(MediaData* m, const uint8_t* p, uint32_t length, uint32_t l) {
  const auto take_format = [m](const uint8_t* at) {
    // A name that fills its field is cut to end inside it.
    std::memcpy(m->format, at, MED_FORMAT_SIZE);
    m->format[MED_FORMAT_SIZE - 1] = 0;
  };
  switch (m->kind) {
    case MED_LINKED:
      return length == l ? 0 : 5000;
    case MED_RECORD: {
      if (length != l + 260) return 5000;
      med_data_reset(m);
      take_format(p + l);
      const uint16_t number = uint16_t(le_get32(p + l + 256) & 0xFFFF);
      m->record.id = rm_make_id(nd_id_file(m->icon), number);
      m->record.type = MED_RT_DATA;
      return 0;
    }
    case MED_CHUNKED:
      if (length != l + 256) return 5000;
      med_data_reset(m);
      take_format(p + l);
      if (std::strcmp(m->format, "VOX") == 0) med_data_set_format(m, "kVokCfFormat_VOX");
      return 0;
    case MED_MEMORY: {
      if (length < l + 264) return 5000;
      const uint32_t n = le_get32(p + l + 260);
      if (uint64_t(l) + 264 + n != length) return 5000;
      med_data_reset(m);
      take_format(p + l + 4);
      win::HGLOBAL h = mem_alloc(n ? n : 1, MEM_MOVABLE);
      if (!h) return 8;
      std::memcpy(mem_lock(h), p + l + 264, n);
      mem_unlock(h);
      VokResult r = make_memory_stream(&m->stream, &m->setup);
      if (r == VOK_OK) {
        const auto& u = *reinterpret_cast<const VokMemoryStreamSetupOps*>(m->setup->ops);
        r = u.set_buffer(m->setup, 0, 1, h.v, n, 1024);
        if (r == VOK_OK) h = win::HGLOBAL{};
      }
      if (h) mem_free(h);
      if (r != VOK_OK) {
        release_streams(m);
        return mapped(r);
      }
      return 0;
    }
    default:
      return 5000;
  }
}

}  // namespace

namespace {

// The scheme of a location that names a URL ("http", "file", ...), or
// empty for a plain path (a drive letter is no scheme).
std::string url_scheme(const char* text) {
  const char* colon = std::strstr(text, "://");
  if (!colon || colon - text < 2) return {};
  std::string scheme(text, colon);
  for (char& c : scheme) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

// A linked file's whole bytes in a memory stream of the object's own. Only
// a regular file is opened: a location naming a device or a FIFO would
// block the presentation forever.
int stream_over(MediaData* m, win::HGLOBAL h, uint32_t size, VokInterface** out);
int cached_bytes(const char* location, win::HGLOBAL* out, uint32_t* size);

// A URL's stream: its bytes arrive as they are read (the reader waits,
// with the busy cursor, and can give up on Escape), and once whole they
// are kept in the download cache when the stream is dropped.
int open_url(MediaData* m, const char* url, VokInterface** out) {
  VokResult v = vok_create_and_query(&CLSID_VokUrlStream, &IID_IVokUrlTransfer, &m->transfer,
                                     &IID_IVokHostStream, &m->stream);
  if (v == VOK_OK)
    v = reinterpret_cast<const VokUrlTransferOps*>(m->transfer->ops)->set_url(m->transfer, url);
  if (v != VOK_OK) {
    release_streams(m);
    return 2;
  }
  return hand_out(m, out);
}

int open_linked(MediaData* m, VokInterface** out, bool fetch) {
  if (!m->icon || !m->tag) return 2;
  char path[win::MAX_PATH];
  if (!med_location_path(m->icon, m->tag, path, sizeof path)) return 2;
  // Data preloaded (or downloaded) earlier comes from the download cache.
  win::HGLOBAL kept{};
  uint32_t kept_size = 0;
  if (cached_bytes(path, &kept, &kept_size) == 0) return stream_over(m, kept, kept_size, out);
  const char* name = path;
  const std::string scheme = url_scheme(path);
  if (scheme == "file") {
    name = path + 7;
    // "file:///c:/x" names "c:/x".
    if (name[0] == '/' && name[1] && name[2] == ':') ++name;
  } else if (scheme == "http" || scheme == "https") {
    return fetch ? open_url(m, path, out) : 2;
  } else if (!scheme.empty()) {
    return 2;
  }
  FilePath* found = nullptr;
  char text[FSP_BUFFER];
  std::string use = name;
  if (open_locate_file(name, &found) == 1 && found && fsp_get_full_text(found, text, sizeof text) == 0)
    use = text;
  fsp_free(found);
  const win::DWORD a = win::GetFileAttributesA(use.c_str());
  if (a == win::INVALID_FILE_ATTRIBUTES || (a & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)))
    return 2;
  win::HANDLE f = win::CreateFileA(use.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                   win::OPEN_EXISTING, 0, win::HANDLE{});
  if (f == win::INVALID_HANDLE_VALUE) return 2;
  win::DWORD high = 0;
  const win::DWORD size = win::GetFileSize(f, &high);
  int r = 0;
  win::HGLOBAL h{};
  if (high != 0 || size == win::INVALID_FILE_SIZE || size > MED_LINKED_LIMIT) r = 8;
  if (r == 0) h = mem_alloc(size ? size : 1, MEM_MOVABLE);
  if (r == 0 && !h) r = 8;
  if (r == 0) {
    win::DWORD done = 0;
    const bool ok = win::ReadFile(f, mem_lock(h), size, &done, nullptr) && done == size;
    mem_unlock(h);
    if (!ok) r = 5006;
  }
  win::CloseHandle(f);
  if (r != 0) {
    if (h) mem_free(h);
    return r;
  }
  return stream_over(m, h, size, out);
}

// The object's own memory stream over a block it takes (freed on failure).
int stream_over(MediaData* m, win::HGLOBAL h, uint32_t size, VokInterface** out) {
  VokResult v = make_memory_stream(&m->stream, &m->setup);
  if (v == VOK_OK) {
    v = reinterpret_cast<const VokMemoryStreamSetupOps*>(m->setup->ops)
            ->set_buffer(m->setup, 0, 1, h.v, size, 1024);
    if (v == VOK_OK) h = win::HGLOBAL{};
  }
  if (h) mem_free(h);
  const int r = mapped(v);
  if (r != 0) {
    release_streams(m);
    return r;
  }
  return hand_out(m, out);
}

// A copy of the download cache's data for a location: 0, or 8006 when the
// cache holds none (or there is no cache), 8 when memory runs out.
int cached_bytes(const char* location, win::HGLOBAL* out, uint32_t* size) {
  *out = win::HGLOBAL{};
  *size = 0;
  InetCacheEntry* e = nullptr;
  if (inet_cache_find(location, &e) != 0 || !e) return 8006;
  win::HGLOBAL data = rm_ctx_get_record(&e->record);
  if (!data) return 8006;
  const uint32_t n = e->size;
  *out = mem_alloc(n ? n : 1, MEM_MOVABLE);
  if (*out && n) {
    std::memcpy(mem_lock(*out), mem_lock(data), n);
    mem_unlock(data);
    mem_unlock(*out);
  }
  rm_ctx_release_record(&e->record, 0);
  if (!*out) return 8;
  *size = n;
  return 0;
}

void cache_transfer(MediaData* m);

// A URL stream being let go: when it has received the whole medium, a
// copy of the bytes is kept in the download cache under the URL (unless
// the cache holds the URL already), so that the medium is not fetched
// again to be shown. A transfer is stopped unless a caller still holds
// the stream handed out (each interface counts its own holders), which
// then goes on for it.
void keep_transfer(MediaData* m) {
  cache_transfer(m);
  if (m->stream) {
    const uint32_t holders = vok_unk_add_ref(m->stream) - 1;
    vok_unk_release(m->stream);
    if (holders > 1) return;
    sops(m->stream).close(m->stream);
  }
  reinterpret_cast<const VokUrlTransferOps*>(m->transfer->ops)->abort(m->transfer);
}

void cache_transfer(MediaData* m) {
  const auto& t = *reinterpret_cast<const VokUrlTransferOps*>(m->transfer->ops);
  if (!t.is_complete(m->transfer)) return;
  std::string url;
  uint32_t text = 0;
  if (t.get_url(m->transfer, &text) != VOK_OK || !text) return;
  const win::HGLOBAL text_block = win::handle_from<win::HGLOBAL>(text);
  if (const char* p = static_cast<const char*>(mem_lock(text_block)))
    url.assign(p, strnlen(p, mem_get_size(text_block)));
  mem_unlock(text_block);
  mem_free(text_block);
  InetCacheEntry* held = nullptr;
  if (url.empty() || (inet_cache_find(url.c_str(), &held) == 0 && held)) return;
  uint32_t size = 0;
  if (t.get_status(m->transfer, &size) != VOK_OK || size == 0) return;
  // The cache takes a size of 0 for the whole block: an empty body is
  // fetched again instead.
  void* bytes = nullptr;
  if (t.lock_data(m->transfer, &bytes) != VOK_OK || !bytes) return;
  const win::HGLOBAL data = mem_new_copy(bytes, size);
  t.unlock_data(m->transfer);
  if (!data) return;
  const size_t cut = url.find_last_of("/\\");
  InetCacheEntry* entry =
      inet_entry_new(url.c_str(), url.c_str() + (cut == std::string::npos ? 0 : cut + 1), data, size);
  if (!entry) {
    mem_free(data);
    return;
  }
  if (inet_cache_add(entry) != 0) inet_entry_free(entry);
}

int open_stream(MediaData* m, VokInterface** out, bool fetch) {
  if (!out) return 8004;
  *out = nullptr;
  switch (m->kind) {
    case MED_RECORD: {
      if (m->stream) return hand_out(m, out);
      if (!m->record.id) return 2;
      VokResult r = make_memory_stream(&m->stream, &m->setup);
      if (r == VOK_OK) {
        const auto& u = *reinterpret_cast<const VokMemoryStreamSetupOps*>(m->setup->ops);
        r = u.set_record_source(m->setup, &m->record);
      }
      if (r != VOK_OK) {
        release_streams(m);
        return mapped(r);
      }
      return hand_out(m, out);
    }
    case MED_CHUNKED:
      if (m->stream) return hand_out(m, out);
      if (!m->icon) return 8006;
      if (!m->chunks) m->chunks = nd_chunks_get(m->icon);
      if (!m->chunks) return 2;
      return open_chunk_stream(m, m->chunks, out);
    case MED_CHUNK_LIST:
      if (m->stream) return hand_out(m, out);
      if (!m->chunks) return 2;
      return open_chunk_stream(m, m->chunks, out);
    case MED_MEMORY:
      return m->stream ? hand_out(m, out) : 2;
    case MED_LINKED:
      // A new stream every time: the file or its location may have changed.
      release_streams(m);
      return open_linked(m, out, fetch);
    default:
      // Temporary files belong to the import, which reads them itself.
      return 2;
  }
}

}  // namespace

int med_data_open_stream(MediaData* m, VokInterface** out) {
  return open_stream(m, out, true);
}

int med_data_read_all(MediaData* m, std::vector<uint8_t>* out, uint32_t limit) {
  out->clear();
  VokInterface* s = nullptr;
  if (const int e = open_stream(m, &s, false)) return e;
  uint32_t end = 0;
  bool opened = false;
  int r = open_and_measure(s, &end, &opened);
  if (r == 0 && end > limit) r = 8;
  if (r == 0) r = mapped(sops(s).set_position(s, 0));
  if (r == 0) {
    try {
      out->resize(end);
    } catch (const std::bad_alloc&) {
      r = 8;
    }
    if (r == 0) r = end ? read_exact(s, out->data(), end) : 0;
    if (r != 0) *out = {};
  }
  if (opened) sops(s).close(s);
  vok_unk_release(s);
  return r;
}

bool med_data_is_url(const MediaData* m) {
  char path[win::MAX_PATH];
  if (m->kind != MED_LINKED || !m->icon || !m->tag || !med_location_path(m->icon, m->tag, path, sizeof path))
    return false;
  return xfsp_is_url(path);
}

int med_data_poll_transfer(MediaData* m) {
  if (m->kind != MED_LINKED || !m->transfer) return 0;
  uint32_t received = 0;
  return mapped(
      reinterpret_cast<const VokUrlTransferOps*>(m->transfer->ops)->get_status(m->transfer, &received));
}

int med_data_fetch_begin(MediaData* m) {
  char path[win::MAX_PATH];
  if (m->kind != MED_LINKED || !m->icon || !m->tag || !med_location_path(m->icon, m->tag, path, sizeof path))
    return 2;
  const std::string scheme = url_scheme(path);
  if (scheme != "http" && scheme != "https") return 2;
  InetCacheEntry* held = nullptr;
  if (inet_cache_find(path, &held) == 0 && held) return 1;
  release_streams(m);
  VokInterface* s = nullptr;
  int r = open_url(m, path, &s);
  if (r != 0) return r;
  // Opening starts the transfer; reading would wait for it, so nothing is
  // read until it has ended.
  const VokResult v = sops(s).open(s, 0, 1);
  vok_unk_release(s);
  if (v != VOK_OK) {
    release_streams(m);
    return v == VOK_E_TRANSFER ? 2 : mapped(v);
  }
  return 0;
}

int med_data_fetch_step(MediaData* m, uint32_t limit, uint32_t* bytes) {
  if (bytes) *bytes = 0;
  if (m->kind != MED_LINKED || !m->transfer || !m->stream) return 2;
  VokInterface* a = nullptr;
  if (vok_unk_query(m->stream, &IID_IVokStreamAvailability, &a) != VOK_OK || !a) {
    release_streams(m);
    return 2;
  }
  const auto& ready = *reinterpret_cast<const VokStreamAvailabilityOps*>(a->ops);
  ready.wait_idle(a);
  // No count is ever available beyond the largest: true once the transfer
  // ended, well or not.
  const bool ended = ready.is_data_available(a, 0xFFFFFFFFu) != 0;
  vok_unk_release(a);
  const auto& t = *reinterpret_cast<const VokUrlTransferOps*>(m->transfer->ops);
  uint32_t received = 0;
  const VokResult status = t.get_status(m->transfer, &received);
  if (bytes) *bytes = received;
  // A server that sends more than could be shown is not followed further.
  if (received > limit) {
    release_streams(m);
    return 8;
  }
  if (!ended) return 1;
  // An ended transfer is taken down by a wait for nothing, which leaves its
  // bytes for the download cache (a failed one would wait, so it is not).
  if (status == VOK_OK) t.wait_for_bytes(m->transfer, 0);
  const bool whole = status == VOK_OK && t.is_complete(m->transfer) && received > 0;
  std::string url;
  uint32_t text = 0;
  if (whole && t.get_url(m->transfer, &text) == VOK_OK && text) {
    const win::HGLOBAL text_block = win::handle_from<win::HGLOBAL>(text);
    if (const char* p = static_cast<const char*>(mem_lock(text_block)))
      url.assign(p, strnlen(p, mem_get_size(text_block)));
    mem_unlock(text_block);
    mem_free(text_block);
  }
  release_streams(m);
  if (whole) {
    // Only the download cache gives it to the draws: without a cache (or
    // with no room in it) it cannot be shown, and fetching it again would
    // not change that.
    InetCacheEntry* held = nullptr;
    return !url.empty() && inet_cache_find(url.c_str(), &held) == 0 && held ? 0 : 8006;
  }
  return status != VOK_OK && status != VOK_E_TRANSFER ? mapped(status) : 2;
}

int med_data_set_stream_option(MediaData* m, uint32_t value) {
  if (m->kind == MED_LINKED && m->transfer)
    return mapped(
        reinterpret_cast<const VokUrlTransferOps*>(m->transfer->ops)->set_option(m->transfer, value));
  if ((m->kind == MED_CHUNKED || m->kind == MED_CHUNK_LIST) && m->setup)
    return mapped(
        reinterpret_cast<const VokChunkStreamSetupOps*>(m->setup->ops)->set_status(m->setup, value));
  return 0;
}

namespace {

// A URL's data fetched whole (the wait can be skipped when it stalls) and
// kept in the download cache under the URL, from which the medium is then
// read: 0, or the fetch's answer.
int fetch_into_cache(const char* url) {
  win::HGLOBAL data{};
  char name[513] = "";
  uint32_t size = 0;
  int32_t cancelled = 0;
  const int r = inet_fetch_url(url, 0, &data, name, sizeof name, &size, &cancelled);
  if (r != 0 || size == 0) {
    // The cache takes a size of 0 for the whole block: an empty body is
    // fetched again instead.
    if (data) mem_free(data);
    return r;
  }
  InetCacheEntry* entry = inet_entry_new(url, name, data, size);
  if (!entry) {
    mem_free(data);
    return 8;
  }
  const int added = inet_cache_add(entry);
  if (added != 0) inet_entry_free(entry);
  return added;
}

}  // namespace

int med_data_preload(MediaData* m, int flag) {
  if (m->kind == MED_RECORD) {
    if (flag && m->record.id && rm_get_record(m->record.id)) rm_release_record(m->record.id, 0);
    return 0;
  }
  if (m->kind != MED_LINKED) return 0;
  char path[win::MAX_PATH];
  if (!m->icon || !m->tag || !med_location_path(m->icon, m->tag, path, sizeof path)) return 0;
  win::HGLOBAL kept{};
  uint32_t size = 0;
  if (cached_bytes(path, &kept, &size) == 0) {
    mem_free(kept);
    return 0;
  }
  const std::string scheme = url_scheme(path);
  if (scheme == "http" || scheme == "https") return fetch_into_cache(path);
  // Other schemes are never read; a local file is read ahead only when
  // asked to.
  if ((!scheme.empty() && scheme != "file") || !flag) return 8006;
  std::vector<uint8_t> bytes;
  if (const int e = med_data_read_all(m, &bytes, MED_LINKED_LIMIT)) return e;
  release_streams(m);
  // The cache takes a size of 0 for the whole block, which is never empty:
  // an empty file is read again instead.
  if (bytes.empty()) return 0;
  win::HGLOBAL h = mem_new_copy(bytes.data(), uint32_t(bytes.size()));
  if (!h) return 8;
  const char* slash = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
  InetCacheEntry* entry = inet_entry_new(path, slash ? slash + 1 : path, h, uint32_t(bytes.size()));
  if (!entry) {
    mem_free(h);
    return 8;
  }
  const int r = inet_cache_add(entry);
  if (r != 0) inet_entry_free(entry);
  return r;
}

int med_data_unload(MediaData* m) {
  if (m->kind == MED_RECORD) {
    if (m->record.id) rm_purge_record(m->record.id);
    return 0;
  }
  char path[win::MAX_PATH];
  if (m->kind == MED_LINKED && m->icon && m->tag && med_location_path(m->icon, m->tag, path, sizeof path)) {
    release_streams(m);
    inet_cache_drop(path);
  }
  return 0;
}

int med_data_import_from_stream(MediaData* m, VokInterface* stream, const char* format) {
  if (!stream) return 8004;
  switch (m->kind) {
    case MED_RECORD:
      return import_record(m, stream, format);
    case MED_CHUNKED:
      return write_chunks(m, stream, format);
    case MED_MEMORY:
      return import_memory(m, stream, format);
    default:
      return 8006;
  }
}

int med_data_size(MediaData* m, uint32_t* out) {
  if (!out) return 8004;
  *out = 0;
  if (m->kind == MED_RECORD) {
    *out = m->record.id ? rm_record_size(m->record.id, 0) : 0;
    return 0;
  }
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(m, &s)) return e;
  uint32_t end = 0;
  bool opened = false;
  const int r = open_and_measure(s, &end, &opened);
  if (r == 0) {
    *out = end;
    if (opened) sops(s).close(s);
  }
  vok_unk_release(s);
  return r;
}

int med_data_describe(const MediaData* m, char* buffer, int size) {
  if (!buffer || size < 1) return 8004;
  switch (m->kind) {
    case MED_LINKED:
      std::snprintf(buffer, size_t(size), "%s", location_text(m).c_str());
      break;
    case MED_RECORD:
      std::snprintf(buffer, size_t(size), "%ld [%s]", long(m->record.id), m->format);
      break;
    case MED_CHUNKED:
      std::snprintf(buffer, size_t(size), "NODE_CHUNKS: %ld", long(m->icon));
      break;
    case MED_CHUNK_LIST:
      std::snprintf(buffer, size_t(size), "%lx", static_cast<unsigned long>(m->chunks.v));
      break;
    case MED_TEMPORARY:
      std::snprintf(buffer, size_t(size), "TemporaryXMediaRef");
      break;
    default:
      std::snprintf(buffer, size_t(size), "%ld [%s]", long(m->serial), m->format);
      break;
  }
  return 0;
}

namespace {

// The record number of a stored block comes from the file: only a media
// record past the file's index is ours to delete. Anything else (the index,
// a page, another kind of record) is left where it is.
bool is_media_record(RecordId id) {
  RecordInfo info{};
  return rm_id_number(id) >= 2 && rm_record_info(id, &info) && info.type == MED_RT_DATA;
}

}  // namespace

int med_data_discard(MediaData* m) {
  if (m->kind == MED_RECORD && m->record.id) {
    if (m->setup) {
      // Our own stream holds the record, so only its kind is tested here.
      if (is_media_record(m->record.id)) {
        const auto& u = *reinterpret_cast<const VokMemoryStreamSetupOps*>(m->setup->ops);
        u.delete_record_on_release(m->setup);
      }
      release_streams(m);  // the record goes when the last holder lets go
    } else if (is_media_record(m->record.id) && !rm_record_held(m->record.id)) {
      // A record something holds is left to its holder: deleting it would
      // free the block in use.
      rm_delete_record(m->record.id);
    }
    m->record = RecordRequest{};
  } else if (m->kind == MED_CHUNKED && m->icon) {
    release_streams(m);
    if (m->chunks) chunk_list_free(m->chunks);
    m->chunks = ChunkList{};
    nd_chunks_replace(m->icon, ChunkList{}, 1);
  }
  if (m->icon && m->tag) {
    nd_delete_block(m->icon, m->tag);
    nd_delete_block(m->icon, int16_t(m->tag + 2000));
  }
  return 0;
}

int med_data_duplicate(MediaData* m) {
  int16_t copy = 0;
  int r = 0;
  if (m->icon && m->tag && nd_get_len(m->icon, m->tag)) {
    if (!nd_find_free_tag(m->icon, &copy)) return 8006;
    for (int16_t offset : {int16_t(0), int16_t(2000)}) {
      win::HGLOBAL h = nd_get_hand(m->icon, int16_t(m->tag + offset));
      if (!h) {
        if (offset == 0) r = 8;
        continue;
      }
      r = nd_put_hand(m->icon, int16_t(copy + offset), h, uint16_t(mem_get_size(h)));
      mem_free(h);
      if (r) break;
    }
    if (r) {
      nd_delete_block(m->icon, copy);
      copy = 0;
    }
  }
  m->tag = copy;
  if (r == 0 && m->kind == MED_RECORD && m->record.id) {
    r = med_data_copy_record_to_file(m, nd_id_file(m->icon));
    if (r) {
      if (copy) nd_delete_block(m->icon, copy), nd_delete_block(m->icon, int16_t(copy + 2000));
      m->record = RecordRequest{};
    }
  }
  return r;
}

int med_data_copy_record_to_file(MediaData* m, int slot) {
  if (m->kind != MED_RECORD || !m->record.id) return 0;
  release_streams(m);
  const uint16_t number = rm_new_record(rm_make_id(slot, 2), MED_RT_DATA);
  if (!number) return 5003;
  const RecordId to = rm_make_id(slot, number);
  win::HGLOBAL h = rm_get_record(m->record.id);
  if (!h) {
    rm_delete_record(to);
    return rm_last_error() ? rm_last_error() : 8006;
  }
  const uint32_t size = rm_record_size(m->record.id, 1);
  win::HGLOBAL copy = mem_new_copy(mem_lock(h), size);
  mem_unlock(h);
  rm_release_record(m->record.id, 0);
  int r = copy ? rm_put_record(to, MED_RT_DATA, copy, size) : 8;
  if (r) {
    if (copy) mem_free(copy);
    rm_delete_record(to);
    return r;
  }
  rm_release_record(to, 0);
  m->record.id = to;
  return 0;
}

int med_link_set_location_text(MediaData* linked, const char* text) {
  if (!linked->icon || !linked->tag) return 0;
  if (ex_store_icon_expr(linked->icon, linked->tag, text, 0) != 0) return 8006;
  // What the expression reads goes beside it, so that a running piece can
  // watch the location for a new value.
  const int16_t refs_tag = int16_t(linked->tag + 2000);
  win::HGLOBAL code = nd_get_hand(linked->icon, linked->tag);
  win::HGLOBAL refs{};
  int16_t length = 0;
  const int r = code ? ex_collect_expr_refs(code, linked->icon, &refs, &length) : 8;
  if (code) mem_free(code);
  if (r == 0 && refs && length > 0)
    nd_put_hand(linked->icon, refs_tag, refs, uint16_t(length));
  else
    nd_delete_block(linked->icon, refs_tag);
  if (refs) mem_free(refs);
  return 0;
}

int med_data_copy_from(MediaData* m, MediaData* other) {
  if (!other) return 8004;
  if (!base2(m->kind)) return 8006;
  if (const int e = med_data_duplicate(m)) return e;
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(other, &s)) return e;
  char format[MED_FORMAT_SIZE];
  std::memcpy(format, other->format, sizeof format);
  const int r = med_data_import_from_stream(m, s, format);
  vok_unk_release(s);
  return r;
}

int med_data_set_path(MediaData* m, const char* path) {
  if (!m->icon || !m->tag || !path) return 0;
  // The text as the expression language reads it back.
  std::string text = "\"";
  for (const char* c = path; *c; ++c) {
    if (*c == '"' || *c == '\\') text += '\\';
    text += *c;
  }
  text += '"';
  return ex_store_icon_expr(m->icon, m->tag, text.c_str(), 0) == 0 ? 0 : 8006;
}

int med_data_resolve_path(const MediaData* m, char* path, int size) {
  if (!path || size < 1) return 0;
  path[0] = 0;
  if (m->kind == MED_TEMPORARY) {
    if (!m->temp_path[0] || int(std::strlen(m->temp_path)) >= size) return 0;
    std::snprintf(path, size_t(size), "%s", m->temp_path);
    return 1;
  }
  if (!m->icon || !m->tag) return 0;
  return med_location_path(m->icon, m->tag, path, size);
}

namespace {

// The format the first bytes of a stream show, by name (empty when none is
// known); the stream is left where it was opened.
int identify_stream(VokInterface* s, char* buffer, int size) {
  uint32_t end = 0;
  bool opened = false;
  if (const int e = open_and_measure(s, &end, &opened)) return e;
  std::vector<uint8_t> head(std::min<uint32_t>(end, 4096));
  uint32_t done = 0;
  int r = mapped(sops(s).set_position(s, 0));
  if (r == 0 && !head.empty()) {
    const VokResult v = sops(s).read(s, head.data(), uint32_t(head.size()), &done);
    if (v != VOK_OK && v != VOK_S_END) r = mapped(v);
  }
  sops(s).set_position(s, 0);
  if (opened) sops(s).close(s);
  if (r != 0) return r;
  buffer[0] = 0;
  if (const uint16_t id = vw_identify(head.data(), done)) vw_format_name(id, buffer, uint32_t(size));
  return 0;
}

}  // namespace

int med_data_format_name(MediaData* m, char* buffer, int size) {
  if (!buffer || size < 1) return 8004;
  if (m->kind != MED_LINKED) {
    std::snprintf(buffer, size_t(size), "%s", m->format);
    return 0;
  }
  char path[win::MAX_PATH];
  if (!med_data_resolve_path(m, path, sizeof path)) return 0;
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(m, &s)) return e;
  const int r = identify_stream(s, buffer, size);
  vok_unk_release(s);
  return r;
}

namespace {

int copy_linked(MediaData* linked, MediaData** out, IconId icon, int16_t kind) {
  if (!out) return 8004;
  *out = nullptr;
  if (!linked) return 8004;
  VokInterface* stream = nullptr;
  int r = med_data_open_stream(linked, &stream);
  char format[MED_FORMAT_SIZE] = "";
  if (r == 0 && linked->kind == MED_LINKED) r = identify_stream(stream, format, sizeof format);
  if (r == 0 && linked->kind != MED_LINKED) r = med_data_format_name(linked, format, sizeof format);
  int16_t tag = 0;
  if (r == 0 && (!icon || !nd_find_free_tag(icon, &tag))) r = 8006;
  MediaData* copy = r == 0 ? med_data_new(kind) : nullptr;
  if (r == 0 && !copy) r = 8;
  char path[win::MAX_PATH];
  if (r == 0) {
    med_data_bind_icon(copy, icon, tag);
    r = med_data_resolve_path(linked, path, sizeof path) ? med_data_set_path(copy, path) : 8;
  }
  if (r == 0) r = med_data_import_from_stream(copy, stream, format);
  if (stream) vok_unk_release(stream);
  if (r != 0 && copy) {
    // Its location goes with it; the linked object keeps its own.
    nd_delete_block(icon, tag);
    nd_delete_block(icon, int16_t(tag + 2000));
    med_data_destroy(copy);
    copy = nullptr;
  }
  *out = copy;
  return r;
}

}  // namespace

int med_copy_to_record(MediaData* linked, MediaData** out, IconId icon) {
  return copy_linked(linked, out, icon, MED_RECORD);
}

int med_copy_to_chunks(MediaData* linked, MediaData** out, IconId icon) {
  return copy_linked(linked, out, icon, MED_CHUNKED);
}

int med_data_make_viewer_media(VokInterface* stream, const char* format, VokInterface** out, char* type,
                               int type_size) {
  if (!out) return 8004;
  *out = nullptr;
  if (type && type_size > 0) type[0] = '\0';
  if (!stream || !format) return 8004;
  void* host = vok_host_object();
  if (!host) return 8011;
  VokInterface *translate = nullptr, *names = nullptr, *media = nullptr;
  VokResult r = plugin_create_instance(host, &CLSID_VokMediaServices, &IID_IVokMediaTranslate, &translate);
  if (r == VOK_OK) r = plugin_create_instance(host, &CLSID_VokMediaServices, &IID_IVokFormatNames, &names);
  int answer = 0;
  if (r != VOK_OK || !translate || !names) answer = 8011;
  const auto* tr = translate ? reinterpret_cast<const VwMediaTranslateOps*>(translate->ops) : nullptr;
  if (!answer && tr->new_media(translate, &media) != VOK_OK) answer = 8;
  VwFormatRecord record = med_format_record(0);
  if (!answer) {
    r = reinterpret_cast<const VwFormatNamesOps*>(names->ops)->format_id(names, format, &record);
    if (r != VOK_OK || !record.format_id) answer = 8013;
  }
  // The medium is read from the stream's start; a stream opened here is
  // closed again.
  uint32_t end = 0;
  bool opened = false;
  if (!answer) answer = open_and_measure(stream, &end, &opened);
  if (!answer && (r = sops(stream).set_position(stream, 0)) != VOK_OK) answer = mapped(r);
  if (!answer && (r = tr->read_media(translate, media, &record, stream)) != VOK_OK)
    answer = vok_error_code(r);
  if (opened) sops(stream).close(stream);
  VokInterface* services = answer ? nullptr : med_viewer_services();
  if (!answer && !services) answer = 8011;
  if (!answer) {
    const auto& vs = *reinterpret_cast<const VwViewerServicesOps*>(services->ops);
    r = vs.create_viewer(services, media, type, type && type_size > 0 ? uint32_t(type_size) : 0, out);
    if (r != VOK_OK) {
      *out = nullptr;
      answer = vok_error_code(r);
    }
  }
  if (media) vok_unk_release(media);
  if (names) vok_unk_release(names);
  if (translate) vok_unk_release(translate);
  return answer;
}

int med_data_viewer_of_bytes(const uint8_t* bytes, uint32_t size, const char* format, VokInterface** out,
                             char* type, int type_size) {
  if (!out) return 8004;
  *out = nullptr;
  VokInterface *stream = nullptr, *setup = nullptr;
  VokResult v = make_memory_stream(&stream, &setup);
  win::HGLOBAL h = v == VOK_OK ? mem_alloc(size ? size : 1, MEM_MOVABLE) : win::HGLOBAL{};
  if (v == VOK_OK && !h) v = VOK_E_NOMEMORY;
  if (v == VOK_OK) {
    if (size) {
      std::memcpy(mem_lock(h), bytes, size);
      mem_unlock(h);
    }
    v = reinterpret_cast<const VokMemoryStreamSetupOps*>(setup->ops)
            ->set_buffer(setup, 0, 1, h.v, size, 1024);
    if (v == VOK_OK) h = win::HGLOBAL{};
  }
  if (h) mem_free(h);
  if (setup) vok_unk_release(setup);
  int r = mapped(v);
  if (r == 0) r = med_data_make_viewer_media(stream, format, out, type, type_size);
  if (stream) vok_unk_release(stream);
  return r;
}

int med_data_create_viewer_media(MediaData* m, VokInterface** out, char* type, int type_size) {
  if (!out) return 8004;
  *out = nullptr;
  if (!m) return 8006;
  char format[MED_FORMAT_SIZE] = "";
  if (const int e = med_data_format_name(m, format, sizeof format)) return e;
  if (!format[0]) return m->kind == MED_LINKED ? 2 : 8013;
  VokInterface* s = nullptr;
  if (const int e = med_data_open_stream(m, &s)) return e;
  const int r = med_data_make_viewer_media(s, format, out, type, type_size);
  vok_unk_release(s);
  return r;
}
