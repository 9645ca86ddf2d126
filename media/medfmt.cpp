// The media format registry: registrations of the media-format interface
// read through the viewer services.
#include "media/medfmt.h"

#include <cctype>
#include <cstring>
#include <string>

#include "components/viewer/vwcom.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "host/pending_vok.h"
#include "host/viewer.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "media/impdll.h"
#include "media/medobj.h"
#include "media/medshow.h"
#include "media/xmodrv.h"
#include "win/resource.h"

namespace {

// Answers questions about media formats by walking the registrations of the media-format
// interface, testing each one in a callback and turning component results into error codes.
// Callers get the services from med_viewer_services, walk enumerates the registrations, and
// read_value fetches their text values, on which the category and extension tests rest. The
// format-name lookups bypass the walk and make a names component for each call. The filter builder
// adds movie and text parts to what the walk yields. The shared state is this pointer, set only
// for services started here, so medfmt_shutdown must run after the last use of them.
VokInterface* g_services = nullptr;

// These accessors cast the untyped ops table without a check, so each may only be given an
// interface obtained under the matching identifier.
const VwViewerServicesOps& services_ops(VokInterface* s) {
  return *reinterpret_cast<const VwViewerServicesOps*>(s->ops);
}
const VwRegEnumOps& enum_ops(VokInterface* e) {
  return *reinterpret_cast<const VwRegEnumOps*>(e->ops);
}
const VwRegistrationOps& reg_ops(VokInterface* r) {
  return *reinterpret_cast<const VwRegistrationOps*>(r->ops);
}
const VwRegDictionaryOps& dict_ops(VokInterface* d) {
  return *reinterpret_cast<const VwRegDictionaryOps*>(d->ops);
}
const VwFormatInfoOps& info_ops(VokInterface* i) {
  return *reinterpret_cast<const VwFormatInfoOps*>(i->ops);
}

// Clears the caller's pointer as well, so a null or already released interface may be passed
// again.
void release(VokInterface*& i) {
  if (i) vok_unk_release(i);
  i = nullptr;
}

// One text value of a registration's dictionary, always terminated; the
// result of the last call.
VokResult read_value(VokInterface* registration, const char* key, char* value) {
  // The buffer must hold MED_REG_VALUE_SIZE bytes. It is emptied first and again after a failed
  // read, so callers may test value[0] without looking at the result.
  value[0] = 0;
  VokInterface* dictionary = nullptr;
  uint8_t scratch[64] = {};
  VokResult r = reg_ops(registration).get_dictionary(registration, &dictionary, scratch);
  if (r == VOK_OK && dictionary) {
    r = dict_ops(dictionary).get_value(dictionary, REG_TEXT, value, MED_REG_VALUE_SIZE, key);
    value[MED_REG_VALUE_SIZE - 1] = 0;
    if (r != VOK_OK) value[0] = 0;
  } else if (r == VOK_OK) {
    // Success without a dictionary becomes an error, so VOK_OK from here means that the value was
    // really read.
    r = VOK_E_NOIFACE;
  }
  release(dictionary);
  return r;
}

// Walks the registrations of the media-format interface (those reading the
// media object when one is given). `visit` answers false to stop. The
// enumeration's result, or the last one `visit` left in `last`.
template <class F>
VokResult walk(VokInterface* services, VokInterface* media, F visit) {
  // The visitor only borrows each registration: walk releases it after the visit, whatever the
  // answer. Interfaces the visitor obtains from it are the visitor's own to release.
  VokInterface* e = nullptr;
  VokResult r = services_ops(services).enum_registrations(services, media, &IID_IVokMediaFormat, 1, &e);
  if (r != VOK_OK || !e) return r != VOK_OK ? r : VOK_E_NOIFACE;
  for (;;) {
    VokInterface* item = nullptr;
    uint32_t fetched = 0;
    // Any answer other than one fetched item ends the walk, and the function still returns VOK_OK.
    // Its result therefore tells whether the enumeration could be started, not whether anything
    // was found.
    if (enum_ops(e).next(e, 1, &item, &fetched) != VOK_OK || fetched != 1 || !item) {
      release(item);
      break;
    }
    const bool go_on = visit(item);
    release(item);
    if (!go_on) break;
  }
  release(e);
  return VOK_OK;
}

std::string lower(const char* text) {
  std::string s(text);
  // The step through unsigned char is needed because std::tolower is undefined for negative
  // values, which characters above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Appends within the buffer, always terminated; false once it is full.
struct Out {
  char* buffer;
  int size;
  // Counts the characters without the terminator, so it is also the offset where the next text
  // goes.
  int length = 0;
  bool put(const char* text, size_t n) {
    // The 1 keeps room for the terminator. With size 10 and length 4, five more characters fit (4
    // + 5 + 1 = 10) and six are refused. A refused text changes nothing, and the 64-bit sum cannot
    // wrap as an int could.
    if (length + static_cast<int64_t>(n) + 1 > size) return false;
    std::memcpy(buffer + length, text, n);
    length += static_cast<int>(n);
    buffer[length] = 0;
    return true;
  }
  bool put(const char* text) { return put(text, std::strlen(text)); }
};

// The registration passes the filter's or the accepted list's mask.
bool category_passes(VokInterface* registration, uint32_t mask) {
  // A mask with both the image and the sound bit passes every registration without reading its
  // category, even one whose category is unknown.
  if ((mask & 3) == 3) return true;
  char value[MED_REG_VALUE_SIZE];
  const uint32_t c =
      read_value(registration, "FormatCategory", value) == VOK_OK ? med_category_of_text(value, false) : 64;
  // An unreadable or unknown category is 64, which the 3 masks away, so it fails here. With mask
  // 1, "Sound" gives 2 & 1 = 0 and fails too.
  return (c & mask & 3) != 0;
}

}  // namespace

VokInterface* med_viewer_services() {
  // The services the host started are shared; only without them (a host
  // started without its component services) are they made here.
  if (VokInterface* started = viewer_services()) return started;
  if (g_services) return g_services;
  if (!vok_host_object()) return nullptr;
  VokInterface* s = nullptr;
  if (plugin_create_instance(vok_host_object(), &CLSID_VokViewerServices, &IID_IVokViewerServices, &s) !=
          VOK_OK ||
      !s)
    return nullptr;
  if (services_ops(s).start(s) != VOK_OK) {
    vok_unk_release(s);
    return nullptr;
  }
  // Kept only after a successful start. A failed start releases the object and leaves the pointer
  // null, so the next call tries again.
  g_services = s;
  return g_services;
}

void medfmt_shutdown() {
  // The sprites of attached elements are the viewer services' objects:
  // they go first (an element drawn again attaches anew).
  med_attachments_release();
  if (!g_services) return;
  // Stopped before the reference is given up. Services the host started are not held in g_services
  // and are left alone.
  services_ops(g_services).stop(g_services);
  release(g_services);
}

uint32_t med_category_of_text(const char* text, bool movies) {
  // The comparison below is exact and case-sensitive, and null counts as unknown.
  if (!text) return MED_CAT_UNKNOWN;
  if (std::strcmp(text, "Image") == 0) return MED_CAT_IMAGE;
  if (std::strcmp(text, "Sound") == 0) return MED_CAT_SOUND;
  if (movies && std::strcmp(text, "Movie") == 0) return MED_CAT_MOVIE;
  return MED_CAT_UNKNOWN;
}

int med_format_by_extension(const char* path, char* name, int size) {
  // Emptied before the arguments are checked, so that a failure leaves an empty name wherever
  // there is room for one.
  if (name && size >= 1) name[0] = 0;
  if (!path || !*path || !name || size < 1) return 8004;
  VokInterface* services = med_viewer_services();
  if (!services) return 8011;
  FilePath* p = nullptr;
  const int made = fsp_new_from_text(path, &p);
  if (made != 0 || !p) {
    fsp_free(p);
    return 8006;
  }
  char extension[FSP_BUFFER + 1] = "";
  const int taken = p->GetExtension(extension, sizeof extension);
  fsp_free(p);
  if (taken != 0) extension[0] = 0;
  if (taken != 0 && !extension[0]) return taken;
  const std::string wanted = lower(extension);
  bool found = false;
  VokResult last = VOK_OK;
  const VokResult walked = walk(services, nullptr, [&](VokInterface* reg) {
    char value[MED_REG_VALUE_SIZE];
    last = read_value(reg, "FileExts", value);
    // Both sides are lowered and the extension is searched for anywhere in the value, so one
    // registration can list several extensions. Answering true moves on to the next registration.
    if (!value[0] || lower(value).find(wanted) == std::string::npos) return true;
    last = read_value(reg, "Format", value);
    std::strncpy(name, value, static_cast<size_t>(size - 1));
    // strncpy writes no terminator when the name fills the buffer, so a long name is cut here to
    // size - 1 characters.
    name[size - 1] = 0;
    found = true;
    return false;
  });
  if (found) return 0;
  if (taken != 0) return taken;
  if (walked != VOK_OK) return vok_error_code(walked);
  // With no match, a failed read on the last registration visited is reported in preference to the
  // plain 8006.
  if (last != VOK_OK) return vok_error_code(last);
  return 8006;
}

bool med_format_category(uint32_t format, VokInterface* media, uint32_t mask, uint32_t* category) {
  VokInterface* services = med_viewer_services();
  if (!services) return false;
  bool found = false;
  walk(services, media, [&](VokInterface* reg) {
    VokInterface* reader = nullptr;
    const VokResult can = reg_ops(reg).can_read(reg, media, &reader);
    // The reader only shows that the registration can read the object; it is not used further.
    release(reader);
    if (can != VOK_OK) return true;
    uint32_t id = 0;
    VokInterface* info = nullptr;
    const VokResult got = reg_ops(reg).get_format(reg, &id, &info);
    release(info);
    // The registration must name exactly this format and the media object must be convertible to
    // it; otherwise the walk goes on.
    if (got != VOK_OK || id != format || !med_format_convertible(media, format)) return true;
    char value[MED_REG_VALUE_SIZE];
    const uint32_t c = read_value(reg, "FormatCategory", value) == VOK_OK ? med_category_of_text(value, true)
                                                                          : MED_CAT_UNKNOWN;
    // A category outside the mask does not end the search: "Movie" gives 4, and with mask 3 the
    // result is 0, so a later registration may still match. `category` is written only on a match.
    if (!(c & mask)) return true;
    if (category) *category = c;
    found = true;
    return false;
  });
  return found;
}

uint32_t med_format_id_of(const char* name) {
  VokInterface* names = nullptr;
  if (!vok_host_object() ||
      plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokFormatNames, &names) !=
          VOK_OK ||
      !names)
    return 0;
  VwFormatRecord record{};
  const VokResult r = reinterpret_cast<const VwFormatNamesOps*>(names->ops)->format_id(names, name, &record);
  vok_unk_release(names);
  // Zero stands for every failure, so callers test the id instead of a result code.
  return r == VOK_OK ? record.format_id : 0;
}

int med_accepted_formats(uint32_t mask, uint16_t* ids, int room, int* count, uint32_t* entries,
                         int entries_room, int* entries_count) {
  int n = 0, m = 0;
  // Both counts are cleared first, so the early returns below leave them defined.
  if (count) *count = 0;
  if (entries_count) *entries_count = 0;
  if (ids && room >= 2) {
    const uint32_t dib = med_format_id_of("kVokCfFormat_DIB");
    if (dib) {
      ids[1] = static_cast<uint16_t>(dib);
      ids[0] = static_cast<uint16_t>(med_format_id_of("kVokCfFormat_BITMAP"));
      n = 2;
    }
  }
  // Set before the mask is looked at: a mask with neither image nor sound succeeds with just the
  // bitmap ids placed above.
  if (count) *count = n;
  if (!(mask & 3)) return 0;
  VokInterface* services = med_viewer_services();
  if (!services) return vok_error_code(VOK_E_NOIFACE);
  VokResult last = VOK_OK;
  const VokResult walked = walk(services, nullptr, [&](VokInterface* reg) {
    if (!category_passes(reg, mask)) return true;
    uint32_t id = 0;
    VokInterface* info = nullptr;
    last = reg_ops(reg).get_format(reg, &id, &info);
    release(info);
    if (last == VOK_OK && ids && n < room) ids[n++] = static_cast<uint16_t>(id);
    if (entries && m < entries_room) {
      uint32_t got = 0;
      // Each registration is offered only the room still left. With room for 8 and 5 taken it may
      // write 3, and the count added below is capped at 3 as well.
      last = reg_ops(reg).get_format_entries(reg, static_cast<uint32_t>(entries_room - m), &got, entries + m);
      if (last == VOK_OK)
        m += static_cast<int>(std::min<uint32_t>(got, static_cast<uint32_t>(entries_room - m)));
    }
    // A registration that fails does not stop the others.
    return true;
  });
  if (count) *count = n;
  if (entries_count) *entries_count = m;
  if (walked != VOK_OK) return vok_error_code(walked);
  return vok_error_code(last);
}

bool med_format_known(uint32_t format) {
  VokInterface* names = nullptr;
  if (!vok_host_object() ||
      plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokFormatNames, &names) !=
          VOK_OK ||
      !names)
    return false;
  char name[MED_REG_VALUE_SIZE] = "";
  const VokResult r =
      reinterpret_cast<const VwFormatNamesOps*>(names->ops)->name_of_format(names, format, sizeof name, name);
  vok_unk_release(names);
  return r == VOK_OK && name[0];
}

int med_import_filter(uint32_t mask, char* out, int size) {
  if (!out || size < 1) return 8004;
  out[0] = 0;
  // The entries are gathered in a work block because the all-available entry, which stands in
  // front of them, needs the patterns of all of them.
  win::HGLOBAL work = mem_alloc(static_cast<uint32_t>(size), MEM_MOVABLE_ZERO);
  if (!work) return 8;
  auto* text = static_cast<char*>(mem_lock(work));
  Out collected{text, size};
  // Missing services are no error here; the movie and text parts are still added.
  VokInterface* services = (mask & 3) ? med_viewer_services() : nullptr;
  if (services) {
    walk(services, nullptr, [&](VokInterface* reg) {
      if (!category_passes(reg, mask)) return true;
      uint32_t id = 0;
      VokInterface* info = nullptr;
      if (reg_ops(reg).get_format(reg, &id, &info) != VOK_OK || !info) {
        release(info);
        return true;
      }
      char filter[MED_REG_VALUE_SIZE + 1] = {};
      const VokResult f = info_ops(info).get_filter_text(info, MED_REG_VALUE_SIZE, filter);
      uint32_t types[100] = {};
      uint32_t type_count = 0;
      const VokResult t = info_ops(info).get_file_types(info, 100, &type_count, types);
      release(info);
      if (f != VOK_OK) return true;
      if (t != VOK_OK) type_count = 0;  // 1 is success with no types
      // The description, a NUL, then the patterns, all within the field.
      filter[MED_REG_VALUE_SIZE] = 0;
      const size_t dlen = strnlen(filter, MED_REG_VALUE_SIZE);
      // For "Bitmap", a NUL and "*.bmp", dlen is 6 and the patterns start at 7. A description that
      // fills the field leaves no patterns.
      const char* patterns = dlen + 1 < MED_REG_VALUE_SIZE ? filter + dlen + 1 : "";
      if ((dlen && type_count) || *patterns) {
        const size_t before = static_cast<size_t>(collected.length);
        if (!(collected.put(filter, dlen) && collected.put("|") && collected.put(patterns) &&
              collected.put("|"))) {
          // An entry goes in whole or not at all. Some of its pieces may already be in when a
          // later one is refused, so the text is cut back to where the entry began; half an entry
          // would shift the description and pattern pairs after it.
          collected.length = static_cast<int>(before);
          text[before] = 0;
        }
      }
      return true;
    });
  }
  if (mask & MED_CAT_MOVIE) {
    char part[MED_MOVIE_FILTER_SIZE] = "";
    win::HGLOBAL movies = imp_load_importers("*.imm", IMP_INTERFACE_VERSION);
    if (movies) {
      imp_filter_text(movies, part, sizeof part, 0);
      imp_free_importers(movies);
      collected.put(part);
    }
    // Emptied for its second use, so that the importers' text cannot be added twice.
    part[0] = 0;
    xmo_find_drivers();
    xmo_filters(part, sizeof part);
    collected.put(part);
  }
  if (mask & MED_CAT_TEXT) {
    char part[128] = "";
    win::LoadStringA(win::HINSTANCE{}, MED_STRING_TEXT_FILTER, part, sizeof part);
    collected.put(part);
  }
  char title[128] = "";
  win::LoadStringA(win::HINSTANCE{}, MED_STRING_ALL_AVAILABLE, title, sizeof title);
  int parts = 0;
  // If the all-available entry and the list do not fit together, the list alone is copied over
  // whatever was written to `out`. It always fits, having been gathered under the same size.
  if (med_all_available_filter(out, size, text, title, &parts)) {
    Out whole{out, size, static_cast<int>(std::strlen(out))};
    if (!whole.put(text)) {
      std::strncpy(out, text, static_cast<size_t>(size - 1));
      out[size - 1] = 0;
    }
  } else {
    std::strncpy(out, text, static_cast<size_t>(size - 1));
    out[size - 1] = 0;
  }
  mem_unlock(work);
  mem_free(work);
  return 0;
}

bool med_all_available_filter(char* out, int size, const char* filters, const char* title, int* count) {
  if (count) *count = 0;
  if (!out || size < 1) return false;
  out[0] = 0;
  Out o{out, size};
  // A false answer, here or below, can leave partial text in `out`, so the caller must replace it.
  if (!o.put(title ? title : "") || !o.put("|")) return false;
  int parts = 0;
  bool fit = true;
  const char* p = filters ? filters : "";
  while (*p) {
    const char* bar = std::strchr(p, '|');
    if (!bar) break;
    const char* patterns = bar + 1;
    const char* end = std::strchr(patterns, '|');
    // The last patterns may lack a closing bar and then run to the end of the text.
    if (!end) end = patterns + std::strlen(patterns);
    ++parts;
    // "Bitmap|*.bmp|Wave|*.wav|" with the title "All" becomes "All|*.bmp;*.wav|". The part is
    // counted before it is written, so `count` includes one that did not fit.
    if ((parts > 1 && !o.put(";")) || !o.put(patterns, static_cast<size_t>(end - patterns))) {
      fit = false;
      break;
    }
    p = *end ? end + 1 : end;
  }
  if (count) *count = parts;
  if (fit && !o.put("|")) fit = false;
  return fit;
}
