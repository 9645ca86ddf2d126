// Importer libraries: scan, binding, the list, file import, result codes
// and the filter text.
#include "media/impdll.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/color_w.h"
#include "display/pigapi.h"
#include "display/pigfmt.h"
#include "display/pigtext.h"
#include "frame/dll_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/ndworld.h"
#include "win/gdi.h"
#include "win/resource.h"

// Loads plug-in libraries that match a file pattern, asks each for the file types it handles and
// keeps them in one movable memory block of entries, ended by an entry with a null library. An
// import finds its entry by the file's type code and calls the library through the bound pointers;
// the filter text is built from the stored codes and descriptions. The list owns the libraries and
// the type blocks, so it must outlive an entry copied out of it and is released through
// imp_free_importers.
const char* const kImporterEntryNames[IMP_ENTRY_COUNT] = {
    "GetInfo",        "GetType",    "GetError",   "ImportFile", "ImportHand", "OpenMovie",
    "NextMovieFrame", "CloseMovie", "StreamOpen", "StreamInfo", "StreamRead", "StreamClose",
};

namespace {

constexpr uint32_t kEntrySize = sizeof(ImporterEntry);

// A name the library does not export leaves null in `place` and does not raise the count, so an
// optional entry has to be tested before it is called.
template <class F>
void bind_one(win::HMODULE library, int n, F* place, int* bound) {
  void* p = reinterpret_cast<void*>(win::GetProcAddress(library, kImporterEntryNames[n]));
  *place = reinterpret_cast<F>(p);
  if (p) ++*bound;
}

// Binds the twelve names in their order; the number that bound.
int bind_entries(ImporterEntry* e) {
  int bound = 0;
  // The cast in bind_one accepts whatever address it gets, so each number must match the name's
  // position in kImporterEntryNames; a swapped pair would compile and then call the wrong
  // function.
  bind_one(e->library, 0, &e->get_info, &bound);
  bind_one(e->library, 1, &e->get_type, &bound);
  bind_one(e->library, 2, &e->get_error, &bound);
  bind_one(e->library, 3, &e->import_file, &bound);
  bind_one(e->library, 4, &e->import_hand, &bound);
  bind_one(e->library, 5, &e->open_movie, &bound);
  bind_one(e->library, 6, &e->next_movie_frame, &bound);
  bind_one(e->library, 7, &e->close_movie, &bound);
  bind_one(e->library, 8, &e->stream_open, &bound);
  bind_one(e->library, 9, &e->stream_info, &bound);
  bind_one(e->library, 10, &e->stream_read, &bound);
  bind_one(e->library, 11, &e->stream_close, &bound);
  return bound;
}

// Counts slots, not importers: the terminator is included, so a new list gives 1 and a list of two
// importers gives 3.
uint32_t entry_count(win::HGLOBAL list) {
  return list ? mem_get_size(list) / kEntrySize : 0;
}

// Asks the library for its types. The library writes into scratch fields
// larger than it is told of; the host keeps at most three characters of a
// code and 29 of a description, each terminated here.
bool read_types(ImporterEntry* e, int count) {
  // The zeroed blocks supply the terminators: the copy loops below stop one short of each field
  // and never write the 0. If one allocation fails, the other stays in the entry for
  // imp_free_importer to release.
  e->types = mem_alloc(static_cast<uint32_t>(count) * IMP_TYPE_CODE_SIZE, MEM_MOVABLE_ZERO);
  e->descriptions = mem_alloc(static_cast<uint32_t>(count) * IMP_DESCRIPTION_SIZE, MEM_MOVABLE_ZERO);
  if (!e->types || !e->descriptions) return false;
  auto* codes = static_cast<char*>(mem_lock(e->types));
  auto* texts = static_cast<char*>(mem_lock(e->descriptions));
  for (int i = 1; i <= count; ++i) {
    char code[16] = {};
    char text[IMP_DESCRIPTION_SIZE + 16] = {};
    e->get_type(i, code, text, IMP_DESCRIPTION_SIZE);
    // The library numbers its types from 1 while the blocks start at 0: with four-byte codes, type
    // 3 goes to offset 8.
    char* c = codes + (i - 1) * IMP_TYPE_CODE_SIZE;
    for (int k = 0; k < IMP_TYPE_CODE_SIZE - 1 && code[k]; ++k) c[k] = code[k];
    char* d = texts + (i - 1) * IMP_DESCRIPTION_SIZE;
    for (int k = 0; k < IMP_DESCRIPTION_SIZE - 1 && text[k]; ++k) d[k] = text[k];
  }
  mem_unlock(e->types);
  mem_unlock(e->descriptions);
  return true;
}

// Adds the entry in front of the terminator; false when the list cannot
// grow.
bool append_entry(win::HGLOBAL* list, const ImporterEntry& e) {
  // The old terminator at n - 1 is overwritten and the added slot becomes the new one. With one
  // importer present n is 2, so the entry goes to slot 1 and the terminator to slot 2. `*list`
  // changes only on success, which leaves the caller a handle to free.
  const uint32_t n = entry_count(*list);
  win::HGLOBAL grown = mem_realloc(*list, static_cast<int64_t>(n + 1) * kEntrySize, MEM_MOVABLE_ZERO);
  if (!grown) return false;
  *list = grown;
  auto* entries = static_cast<ImporterEntry*>(mem_lock(*list));
  entries[n - 1] = e;
  entries[n] = ImporterEntry{};
  mem_unlock(*list);
  return true;
}

// `skipped` lets the scan go on to the next file; `fatal` makes imp_load_importers drop the whole
// list, libraries already added included.
enum class Loaded { skipped, added, fatal };

// One file of the scan.
Loaded load_one(win::HGLOBAL* list, const FilePath* path, uint32_t version) {
  // Tested before the load, because loading a DLL already runs its startup code.
  if (!dll_is_trusted_library(path)) return Loaded::skipped;
  ImporterEntry e{};
  e.library = dll_load_library(path);
  if (!e.library) return Loaded::skipped;
  // Without GetInfo the version cannot be asked, and without GetType the
  // types cannot: such a library is skipped, nothing missing is called.
  if (bind_entries(&e) == 0 || !e.get_info || !e.get_type) {
    dll_free_library(e.library);
    return Loaded::skipped;
  }
  e.info = e.get_info();
  // The version must match exactly, so a newer library is passed over like an older one. No type
  // blocks exist yet, so freeing the library is enough.
  if (imp_info_version(e.info) != version) {
    dll_free_library(e.library);
    return Loaded::skipped;
  }
  const int count = imp_info_types(e.info);
  // A library of the right version that reports no types ends the scan just as a memory failure
  // does. Once append_entry succeeds, the list owns the library and both blocks, and `e` must not
  // be freed.
  if (count == 0 || !read_types(&e, count) || !append_entry(list, e)) {
    imp_free_importer(&e);
    return Loaded::fatal;
  }
  return Loaded::added;
}

// Stops at a 0 or at `length`, whichever comes first; only a to z are changed.
std::string upper_code(const char* code, int length) {
  std::string s;
  for (int k = 0; k < length && code[k]; ++k) {
    char c = code[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    s += c;
  }
  return s;
}

// Appends within the buffer; false once it is full.
struct Writer {
  char* out;
  int size;
  int length = 0;
  bool full = false;
  void put(const char* text) {
    for (; *text && !full; ++text) {
      // One byte is kept for the final 0, so a size of 8 takes 7 characters. After a cut, `full`
      // keeps later calls from adding anything behind it.
      if (length + 1 >= size) {
        full = true;
        break;
      }
      out[length++] = *text;
    }
    out[length] = 0;
  }
};

}  // namespace

// Null means a failure or no match at all. When there were matches but each was skipped, the
// result is a list holding just the terminator.
win::HGLOBAL imp_load_importers(const char* pattern, uint32_t version) {
  win::HGLOBAL list = mem_alloc(kEntrySize, MEM_MOVABLE_ZERO);
  if (!list) return nullptr;
  FilePath* folder = nullptr;
  if (!pattern || imp_program_folder_path(pattern, &folder) != 0) {
    fsp_free(folder);
    mem_free(list);
    return nullptr;
  }
  FsSearchState outer;
  // Saved and restored around the scan so that a search the caller has under way can continue.
  fs_save_search(&outer);
  FilePath* hit = fsp_new();
  bool found_any = false;
  bool failed = !hit;
  if (!failed && fs_find_first_pattern(folder, pattern) == 0) {
    int folder_flag = 0;
    while (!failed && fs_find_next(hit, &folder_flag)) {
      found_any = true;
      if (folder_flag) continue;
      if (load_one(&list, hit, version) == Loaded::fatal) failed = true;
    }
  }
  fs_restore_search(&outer);
  fsp_free(hit);
  fsp_free(folder);
  if (failed || !found_any) {
    imp_free_importers(list);
    return nullptr;
  }
  return list;
}

// The first match in scan order wins. Case is ignored: "jpg" and "Jpg" both compare as "JPG". The
// entry copied to `out` shares its library and handles with the list, so it must not go to
// imp_free_importer.
int imp_find_importer(win::HGLOBAL list, const FilePath* path, ImporterEntry* out) {
  if (!list || !path) return 0;
  uint8_t type[IMP_TYPE_CODE_SIZE] = {};
  if (fsp_get_type(path, type) != 0 || !type[0]) return 0;
  const std::string wanted = upper_code(reinterpret_cast<const char*>(type), IMP_TYPE_CODE_SIZE - 1);
  const auto* entries = static_cast<const ImporterEntry*>(mem_lock(list));
  int found = 0;
  for (uint32_t n = 0; !found && n < entry_count(list) && entries[n].library; ++n) {
    const ImporterEntry& e = entries[n];
    const int count = imp_info_types(e.info);
    const auto* codes = static_cast<const char*>(mem_lock(e.types));
    for (int i = 0; codes && i < count; ++i) {
      if (upper_code(codes + i * IMP_TYPE_CODE_SIZE, IMP_TYPE_CODE_SIZE) == wanted) {
        if (out) *out = e;
        found = 1;
        break;
      }
    }
    if (codes) mem_unlock(e.types);
  }
  mem_unlock(list);
  return found;
}

// Accepts a partly filled entry, and clears it so that a second call does nothing.
void imp_free_importer(ImporterEntry* entry) {
  if (!entry) return;
  if (entry->library) dll_free_library(entry->library);
  if (entry->types) mem_free(entry->types);
  if (entry->descriptions) mem_free(entry->descriptions);
  *entry = ImporterEntry{};
}

void imp_free_importers(win::HGLOBAL list) {
  if (!list) return;
  auto* entries = static_cast<ImporterEntry*>(mem_lock(list));
  for (uint32_t n = 0; n < entry_count(list) && entries[n].library; ++n) imp_free_importer(&entries[n]);
  mem_unlock(list);
  mem_free(list);
}

win::HGLOBAL imp_text_picture(IconId icon, win::HGLOBAL text, uint32_t size, const win::RECT& place) {
  // A stated size beyond the block would let the recorder read past its end.
  if (!text || size > mem_get_size(text)) return win::HGLOBAL{};
  PigContext c{};
  PigDrawState emitted, pending;
  pig_state_init(&emitted);
  pig_state_init(&pending);
  c.emitted = &emitted;
  c.pending = &pending;
  int e = pig_open_writer(nd_id_file(icon), &c, 512, 512);
  if (e == PIG_OK) e = pig_record_item(&c, &place, text, size);
  // Called even when opening or recording failed; a picture returned after such an error is freed
  // and the caller gets an empty handle.
  PigPicture made = pig_close(&c);
  if (e != PIG_OK || !made.picture) {
    mem_free(made.picture);
    return win::HGLOBAL{};
  }
  return made.picture;
}

// The library calls this through the import record. The picture request is answered here,
// returning 1 if a picture was made; other requests pass unchanged to the text service.
int imp_text_callback(ImportRecord* record, int request, int32_t value, void* data) {
  if (!record || !record->text) return 0;
  if (request == IMP_REQUEST_TEXT_PICTURE) {
    auto* made = static_cast<ImportTextPicture*>(data);
    if (!made) return 0;
    made->picture = imp_text_picture(record->icon, made->text, made->size, made->place);
    return made->picture ? 1 : 0;
  }
  return pig_text_service_call(static_cast<PigTextService*>(record->text), request, value, data);
}

// The result code doubles as the message number, and 0 means show nothing. Only the read error
// depends on IMP_FLAG_SHOW_ERRORS.
int imp_message_word(int32_t result, uint16_t flags) {
  if (result == IMP_ERR_WRONG_TYPE || result == IMP_ERR_MEMORY) return result;
  if (result == IMP_ERR_READ && (flags & IMP_FLAG_SHOW_ERRORS)) return result;
  return 0;
}

// Both outputs are cleared first, so the early return leaves them defined. `picture` receives what
// the library filled in even when the result is an error, and the caller then owns it.
int32_t imp_import_file(win::HGLOBAL list, const FilePath* path, ImportPicture* picture, intptr_t host_value,
                        int32_t* delivered_text, IconId icon, uint16_t flags) {
  if (delivered_text) *delivered_text = 0;
  if (picture) *picture = ImportPicture{};
  char shown[FSP_BUFFER] = "";
  if (path) fsp_get_display_text(path, shown, sizeof shown, FSP_DISPLAY_NAME);
  ImporterEntry e{};
  if (!imp_find_importer(list, path, &e) || !e.import_file) {
    if (flags & IMP_FLAG_SHOW_ERRORS) show_message(IMP_MESSAGE, IMP_ERR_NO_IMPORTER, shown);
    return IMP_ERR_DIALOG;
  }
  char text[FSP_BUFFER] = "";
  fsp_get_text(path, text, sizeof text);
  PigTextService service;
  pig_text_service_init(&service, icon);
  // The record points at the local `service`, so it is valid only while import_file runs.
  ImportRecord record{};
  record.callback = imp_text_callback;
  record.icon = icon;
  record.text = &service;
  record.version = IMP_RECORD_VERSION;
  record.host_value = host_value;
  record.flags = flags;
  record.has_palette = color_file_palette(&record.palette) != 0 ? 1 : 0;
  ImportPicture out{};
  const int32_t result = e.import_file(text, &out, &record);
  const int word = imp_message_word(result, flags);
  if (word) show_message(IMP_MESSAGE, word, shown);
  // A text object the library made and left is the host's to free.
  if (service.text) pig_text_service_call(&service, 3, 0, nullptr);
  if (record.palette) win::DeleteObject(record.palette);
  if (delivered_text) *delivered_text = record.delivered_text;
  if (picture)
    *picture = out;
  else if (out.picture)
    mem_free(out.picture);
  return result;
}

// Only 0 maps to 0, so no failure can turn into success; an unlisted value such as 5 gives 6000.
int imp_error_code(int32_t result) {
  switch (result) {
    case 0:
      return 0;
    case 1:
      return 1223;
    case 2:
    case 16:
      return 8013;
    case 3:
      return 8;
    case 4:
      return 2;
    case 12:
      return 112;
    case 14:
      return 8000;
    case 15:
      return 8004;
    case 17:
      return 6002;
    case -2:
      return 8015;
    case -1:
      return 6001;
    default:
      return 6000;
  }
}

// Two types described as "Bitmap" with the codes BMP and DIB become "Bitmap|*.BMP;*.DIB|". Returns
// the length without the final 0.
int imp_filter_text(win::HGLOBAL list, char* buffer, int size, int add_all) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  Writer w{buffer, size};
  struct Row {
    std::string description;
    std::vector<std::string> codes;
  };
  std::vector<Row> rows;
  bool grew = true;
  if (list) {
    const auto* entries = static_cast<const ImporterEntry*>(mem_lock(list));
    try {
      for (uint32_t n = 0; n < entry_count(list) && entries[n].library; ++n) {
        const ImporterEntry& e = entries[n];
        const auto* codes = static_cast<const char*>(mem_lock(e.types));
        const auto* texts = static_cast<const char*>(mem_lock(e.descriptions));
        for (int i = 0; codes && texts && i < imp_info_types(e.info); ++i) {
          const char* d = texts + i * IMP_DESCRIPTION_SIZE;
          std::string description(d, strnlen(d, IMP_DESCRIPTION_SIZE));
          const char* c = codes + i * IMP_TYPE_CODE_SIZE;
          std::string code(c, strnlen(c, IMP_TYPE_CODE_SIZE));
          // Keeps the rows sorted by description and finds an existing row in the same step, so
          // equal descriptions from different libraries share one row.
          auto at = std::lower_bound(rows.begin(), rows.end(), description,
                                     [](const Row& r, const std::string& s) { return r.description < s; });
          if (at == rows.end() || at->description != description) at = rows.insert(at, Row{description, {}});
          // Codes past the limit are missing from the filter text only; imp_find_importer still
          // matches them.
          if (static_cast<int>(at->codes.size()) < IMP_FILTER_CODES) at->codes.push_back(code);
        }
        if (codes) mem_unlock(e.types);
        if (texts) mem_unlock(e.descriptions);
      }
    } catch (const std::bad_alloc&) {
      // Incomplete rows are not written at all, but the all-files text is still added if asked
      // for.
      grew = false;
    }
    mem_unlock(list);
  }
  if (grew) {
    for (const Row& r : rows) {
      w.put(r.description.c_str());
      w.put("|");
      for (size_t k = 0; k < r.codes.size(); ++k) {
        if (k) w.put(";");
        w.put("*.");
        w.put(r.codes[k].c_str());
      }
      w.put("|");
    }
  }
  if (add_all) {
    char all[64] = "";
    win::LoadStringA(win::HINSTANCE{}, IMP_STRING_ALL_FILES, all, sizeof all);
    w.put(all);
  }
  return w.length;
}

// The caller frees the new path. `*out` stays null on failure, and an error from the folder lookup
// or SetName is returned as it is.
int imp_program_folder_path(const char* name, FilePath** out) {
  if (out) *out = nullptr;
  if (!out || !name) return 8004;
  FilePath* p = nullptr;
  int r = fs_program_folder(&p);
  if (r == 0) r = p->SetName(name);
  if (r != 0) {
    fsp_free(p);
    return r;
  }
  *out = p;
  return 0;
}
