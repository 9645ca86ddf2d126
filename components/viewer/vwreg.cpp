// Media-format registrations of the viewer services: the format table seen
// as registration objects, their dictionaries and format information, all
// small reference-counted objects of the component's own.
#include "components/viewer/vwreg.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "components/viewer/vwcom.h"
#include "components/viewer/vwmedia.h"

namespace {

// Ids are compared by their bytes; a null on either side never matches.
bool same(const VokIID* a, const VokIID* b) {
  return a && b && std::memcmp(a, b, sizeof(VokIID)) == 0;
}

// The head of every object here; callers hold a pointer to it.
struct Head {
  // Must stay the first member: callers' VokInterface pointers are this object's address, and of()
  // casts them straight back.
  const void* ops;  // the interface: what callers hold
  uint32_t refs;
  // The caller's count of living objects, raised in make and lowered in release. It is borrowed,
  // so it must outlive every object that points to it.
  int* alive;
  // The one interface id that query answers for this object.
  const VokIID* iid;
  uint16_t format;
  // The registrations' enumerator only.
  std::vector<uint16_t> formats;
  // Index in formats of the next registration e_next hands out.
  size_t at = 0;
};

Head* of(VokInterface* i) {
  return reinterpret_cast<Head*>(i);
}
uint32_t add_ref(VokInterface* self) {
  return ++of(self)->refs;
}
uint32_t release(VokInterface* self) {
  Head* h = of(self);
  // Kept in a local because the object may be gone by the time the count is returned.
  const uint32_t left = --h->refs;
  if (left == 0) {
    (*h->alive)--;
    delete h;
  }
  return left;
}
// Success adds a reference that the caller must release; any id but the object's own sets the
// answer to null.
VokResult query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  if (!same(iid, of(self)->iid)) {
    *out = nullptr;
    return VOK_E_NOIFACE;
  }
  add_ref(self);
  *out = self;
  return VOK_OK;
}
VokResult unused(VokInterface*) {
  return VOK_E_NOTIMPL;
}

// The new object starts with one reference, which belongs to the caller. The values follow the
// order of Head's members, so a member added there must be matched here. Null means no memory, and
// then nothing was counted as alive.
VokInterface* make(const void* ops, const VokIID* iid, uint16_t format, int* alive) {
  auto* h = new (std::nothrow) Head{ops, 1, alive, iid, format, {}, 0};
  if (!h) return nullptr;
  (*alive)++;
  return reinterpret_cast<VokInterface*>(h);
}

// Copies a text with its end into the buffer; false (and an empty text)
// when it does not fit.
bool put_text(const std::string& text, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return false;
  // The size includes the ending zero: "Image" needs 6 bytes.
  if (text.size() + 1 > size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

const char* category_text(VwCategory c) {
  return c == VW_PICTURE ? "Image" : c == VW_SOUND ? "Sound" : "";
}

// ---- Dictionary ----
VokResult d_get_value(VokInterface* self, int type, void* buffer, uint32_t size, const char* key) {
  const VwFormatInfo* f = vw_format_info(of(self)->format);
  if (!buffer || size == 0 || !key || !f) return VOK_E_BADARG;
  auto* text = static_cast<char*>(buffer);
  // Emptied before the type and key are looked at, so a refusal from here on leaves an empty text
  // rather than old bytes.
  text[0] = '\0';
  if (type != REG_TEXT) return VOK_E_BADARG;
  std::string value;
  if (std::strcmp(key, "FileExts") == 0) {
    value = f->extensions;
  } else if (std::strcmp(key, "Format") == 0) {
    value = f->name;
  } else if (std::strcmp(key, "FormatCategory") == 0) {
    value = category_text(f->category);
  } else {
    return VOK_E_NOTAVAILABLE;
  }
  return put_text(value, text, size) ? VOK_OK : VOK_E_BADARG;
}
// Every table here opens with the same three functions, which work on any Head. The entries are
// matched by position, so their order must follow the interface's.
const VwRegDictionaryOps kDictionaryOps = {{query, add_ref, release}, unused, unused, d_get_value};

// ---- Format information ----
VokResult i_get_file_types(VokInterface*, uint32_t, uint32_t* count, uint32_t*) {
  if (count) *count = 0;
  return VW_RESULT_FALSE;
}
// Writes two texts one behind the other, each with its own end: the description, then the
// patterns.
VokResult i_get_filter_text(VokInterface* self, uint32_t room, char* buffer) {
  const VwFormatInfo* f = vw_format_info(of(self)->format);
  if (!f || !buffer || room == 0) return VOK_E_BADARG;
  // ".png;.apng" becomes "*.png;*.apng".
  std::string patterns;
  for (const char* p = f->extensions; *p; ++p) {
    // Only a dot that opens an extension gets a star, at the start or after a semicolon; a dot
    // inside one, as in ".tar.gz", does not.
    if (*p == '.' && (p == f->extensions || p[-1] == ';')) patterns += '*';
    patterns += *p;
  }
  const std::string description = f->dictionary;
  // Both ends are counted: a 9-letter description with "*.png;*.apng" needs 9 + 1 + 12 + 1 = 23
  // bytes. With less room nothing is written but an empty first text.
  const size_t need = description.size() + 1 + patterns.size() + 1;
  if (need > room) {
    buffer[0] = '\0';
    return VOK_E_BADARG;
  }
  std::memcpy(buffer, description.c_str(), description.size() + 1);
  std::memcpy(buffer + description.size() + 1, patterns.c_str(), patterns.size() + 1);
  return VOK_OK;
}
const VwFormatInfoOps kInfoOps = {{query, add_ref, release}, unused, unused,           unused,
                                  i_get_file_types,          unused, i_get_filter_text};

// ---- Registration ----
// A medium is read by its format's registration when that format is read.
bool reads(uint16_t format, uint16_t media_format) {
  const VwFormatInfo* f = vw_format_info(format);
  return f && f->readable && format == media_format;
}

VokResult r_get_format(VokInterface* self, uint32_t* id, VokInterface** info) {
  if (!id) return VOK_E_BADARG;
  *id = of(self)->format;
  // The information object is optional. When it cannot be made, the id has already been stored.
  if (info) {
    *info = make(&kInfoOps, &IID_IVokFormatInfo, of(self)->format, of(self)->alive);
    if (!*info) return VOK_E_NOMEMORY;
  }
  return VOK_OK;
}
VokResult r_can_read(VokInterface* self, VokInterface* media, VokInterface** reader) {
  if (!reader) return VOK_E_BADARG;
  *reader = nullptr;
  if (!media) return VOK_E_BADARG;
  const uint16_t format = vw_media_format(media);
  if (!reads(of(self)->format, format)) return VW_RESULT_FALSE;
  // The registration is its own reader, so handing it out takes another reference for the caller.
  // A medium of another format is no error: the answer is VW_RESULT_FALSE with a null reader.
  add_ref(self);
  *reader = self;
  return VOK_OK;
}
VokResult r_get_format_entries(VokInterface* self, uint32_t room, uint32_t* count, uint32_t* entries) {
  if (!count) return VOK_E_BADARG;
  *count = 0;
  // The count is already zero here, so a refused call reports no entries. A registration has
  // exactly one, its format id.
  if (room < 1 || !entries) return VOK_E_BADARG;
  entries[0] = of(self)->format;
  *count = 1;
  return VOK_OK;
}
VokResult r_get_dictionary(VokInterface* self, VokInterface** dictionary, void*) {
  if (!dictionary) return VOK_E_BADARG;
  *dictionary = make(&kDictionaryOps, &IID_IVokRegDictionary, of(self)->format, of(self)->alive);
  return *dictionary ? VOK_OK : VOK_E_NOMEMORY;
}
const VwRegistrationOps kRegistrationOps = {
    {query, add_ref, release}, unused,          r_get_format, unused, r_can_read,
    r_get_format_entries,      r_get_dictionary};

// ---- Enumerator ----
VokResult e_next(VokInterface* self, uint32_t count, VokInterface** items, uint32_t* fetched) {
  Head* h = of(self);
  if (!items && count) return VOK_E_BADARG;
  uint32_t n = 0;
  // Stops at the count asked for, at the end of the list or when memory runs out. With 5 left and
  // 8 asked for, 5 are stored and the answer is VW_RESULT_FALSE. The caller releases each item.
  while (n < count && h->at < h->formats.size()) {
    VokInterface* r = make(&kRegistrationOps, &IID_IVokRegistration, h->formats[h->at], h->alive);
    if (!r) break;
    items[n++] = r;
    // Moved on only once the object exists, so one that could not be made is tried again by the
    // next call.
    h->at++;
  }
  if (fetched) *fetched = n;
  return n == count ? VOK_OK : VW_RESULT_FALSE;
}
VokResult e_skip(VokInterface* self, uint32_t count) {
  Head* h = of(self);
  // Held at the end of the list: from position 1 of 3, skipping 10 stops at 3.
  h->at = std::min(h->formats.size(), h->at + count);
  return h->at < h->formats.size() ? VOK_OK : VW_RESULT_FALSE;
}
VokResult e_reset(VokInterface* self) {
  of(self)->at = 0;
  return VOK_OK;
}
const VwRegEnumOps kEnumOps = {{query, add_ref, release}, e_next, e_skip, e_reset};

}  // namespace

// Makes the enumerator, with one reference for the caller, and fills its list at once. With
// for_media the list holds at most the registration that reads media_format; without it
// media_format is ignored.
VokInterface* vw_registrations(const VokIID* iid, uint16_t media_format, bool for_media, int* alive) {
  VokInterface* e = make(&kEnumOps, &IID_IVokFormatEnum, 0, alive);
  // An unfamiliar or null iid still gets an enumerator, only an empty one.
  if (!e || !same(iid, &IID_IVokMediaFormat)) return e;
  try {
    // Formats of no category (rich text) are no media format of their own.
    for (uint16_t id = 1; id < VW_FMT_COUNT; ++id)
      if (vw_format_info(id)->category != VW_NONE && (!for_media || reads(id, media_format)))
        of(e)->formats.push_back(id);
  } catch (const std::bad_alloc&) {
    // Releasing the half-filled enumerator deletes it and takes it off the alive count again.
    release(e);
    return nullptr;
  }
  return e;
}
