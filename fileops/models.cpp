// Models: the list of loaded models and its settings, reading model
// headers, writing a selection as a model file, the model commands and the
// paste of a model as an edit action.
#include "fileops/models.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgidesc.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgrun.h"
#include "display/color.h"
#include "expr/ev_sfunc.h"
#include "expr/sysvar.h"
#include "fileops/cltable.h"
#include "fileops/gdbank.h"
#include "fileops/modelhdr.h"
#include "fileops/oserr.h"
#include "fileops/q4conv.h"
#include "frame/charmap.h"
#include "frame/fsp.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "shell/cmdact.h"
#include "shell/mapedit.h"
#include "shell/maplay.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/stdfil_w.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/tag.h"
#include "store/utils.h"
#include "win/controls.h"
#include "win/kernel.h"

namespace {

// Kept sorted by description, so an index into it holds only until the next insert or removal.
// Code that stores indexes, as the unload dialog does, has to allow for the shift.
std::vector<ModelEntry> g_list;
// Each dialog wrapper below calls its hook instead of opening a window when that hook is set; a
// null hook means the real dialog.
ModelsHooks g_hooks;
// Belongs to the latest paste alone: models_paste clears it on entry and sets it again only when
// the paste succeeds.
IconId g_last_wizard = 0;

// Serves twice: as the section that holds the numbered model entries, and as the key under
// "Directory" that remembers the last folder a model was saved in.
constexpr const char* kSection = "Models";
constexpr const char* kKey = "model";
constexpr const char* kPreferences = "Preferences";
constexpr const char* kTemplatesLoaded = "TemplatesLoaded";
constexpr const char* kDirectory = "Directory";
constexpr const char* kSaveFilter = "Models|*.q5d;*.mod|All files|*.*|";
constexpr const char* kOpenFilter = "Models|*.q4d;*.mod|All files|*.*|";
constexpr const char* kSaveInModelTitle = "Save in Model";
constexpr const char* kConvertTitle = "Convert Model";
constexpr int kDescriptionEdit = 3;

// Letters of code page 1252 compared without regard to case.
unsigned char lower_byte(unsigned char c) {
  // Upper and lower case lie 32 apart in both ranges, so 0xC9 becomes 0xE9. 0xD7 is the
  // multiplication sign; without its exception it would compare equal to the division sign 0xF7.
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

// Folding is byte for byte and never changes a length, so texts of different size are unequal
// without a look at their letters.
bool same_text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_byte(static_cast<unsigned char>(a[i])) != lower_byte(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Compares folded bytes as unsigned, so accented letters sort after the plain ones. When one text
// is the beginning of the other the shorter comes first: "Quiz" stands before "Quiz 2".
bool less_text(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = lower_byte(static_cast<unsigned char>(a[i]));
    const unsigned char y = lower_byte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void sort_by_description() {
  // The sort is stable, so models with equal descriptions stay in the order they were inserted.
  std::stable_sort(g_list.begin(), g_list.end(), [](const ModelEntry& a, const ModelEntry& b) {
    return less_text(a.description, b.description);
  });
}

// Counts bytes, not characters, which is the same thing in a single-byte code page. Shorter texts
// come back whole.
std::string cut_description(const std::string& text) {
  return text.substr(0, std::min<size_t>(text.size(), MODELS_DESCRIPTION_MAX));
}

// The separator stays on the result: "c:\m\a.q5d" gives "c:\m\", to which a name can be added
// directly. A bare name gives an empty folder.
std::string folder_of(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// The counterpart of folder_of: the two results put together give the path again, also when it has
// no separator.
std::string name_of(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool is_folder(const std::string& path) {
  const win::DWORD a = win::GetFileAttributesA(path.c_str());
  // The invalid value has every bit set, the directory bit included, so it must be ruled out
  // before the bit is tested.
  return a != win::INVALID_FILE_ATTRIBUTES && (a & win::FILE_ATTRIBUTE_DIRECTORY);
}

// The tagged entry of a tag within a record's list, checked against the
// bytes there; false when absent or the list is damaged before it.
bool find_tag(const uint8_t* list, uint32_t size, int16_t tag, uint32_t* at_out, uint16_t* length) {
  // Walks entries of a 16-bit tag, a 16-bit length and the padded data. An entry whose padded
  // length is 6 therefore takes 10 bytes, and the next one starts 10 further on.
  uint32_t at = 0;
  while (at + 2 <= size) {
    const int16_t t = le_get16s(list + at);
    // Tag 0 ends the list and has no length field, which is why two bytes are enough to enter the
    // loop but four are needed to go on.
    if (t == 0 || at + 4 > size) return false;
    const uint16_t n = le_get16(list + at + 2);
    // The padded length is checked before the tag is compared, so a caller may read `length` bytes
    // at the returned offset without a check of its own.
    if (at + 4 + tag_padded(n) > size) return false;
    if (t == tag) {
      *at_out = at + 4;
      *length = n;
      return true;
    }
    at += 4 + tag_padded(n);
  }
  return false;
}

// The clipboard record of the block file with its entry under `tag`
// replaced by the data (none: removed).
int put_tag(int16_t tag, const void* data, uint32_t length) {
  // The index slot of the open block file names the clipboard record, so the block must already
  // have been written when this is called; a slot of 0 is reported as damage.
  const uint16_t number = static_cast<uint16_t>(nd_index_slot(CB_FILE, CB_IX_RECORD));
  if (!number) return RM_ERR_DAMAGED;
  if (length > TAG_MAX_ENTRY) return CB_ERR_TOO_MANY;
  const RecordId id = rm_make_id(CB_FILE, number);
  win::HGLOBAL h = rm_get_record(id);
  // The record layer may have no error noted, and returning its 0 would look like success.
  if (!h) return rm_last_error() ? rm_last_error() : RM_ERR_DAMAGED;
  // The entries are copied to a list of their own, leaving out those with this tag, so the locked
  // record is never changed in place and the new entry cannot end up as a duplicate.
  std::vector<uint8_t> list;
  {
    const auto* p = static_cast<const uint8_t*>(mem_lock(h));
    const uint32_t size = mem_get_size(h);
    uint32_t at = 0;
    while (at + 4 <= size) {
      const int16_t t = le_get16s(p + at);
      if (t == 0) break;
      const uint16_t n = le_get16(p + at + 2);
      const uint32_t whole = 4 + tag_padded(n);
      if (at + whole > size) break;
      // Entries are copied with their header and padding as they stand, which keeps the alignment
      // and order of the ones that are not replaced.
      if (t != tag) list.insert(list.end(), p + at, p + at + whole);
      at += whole;
    }
    mem_unlock(h);
  }
  rm_release_record(id, 0);
  if (data) {
    const size_t at = list.size();
    // The resize fills with zeros, so the padding after the data is defined and not left over from
    // memory. The length field gets the unpadded size.
    list.resize(at + 4 + tag_padded(length), 0);
    le_put16(list.data() + at, static_cast<uint16_t>(tag));
    le_put16(list.data() + at + 2, static_cast<uint16_t>(length));
    std::memcpy(list.data() + at + 4, data, length);
  }
  // Two zero bytes are the tag 0 that ends the list; the loop above stopped before the old one, so
  // it has to be written again.
  list.push_back(0);
  list.push_back(0);
  win::HGLOBAL block = mem_new_copy(list.data(), static_cast<uint32_t>(list.size()));
  if (!block) return RM_ERR_MEMORY;
  // The block is freed here only when the put fails. After success this function no longer owns
  // it.
  if (int r = rm_put_record(id, CB_RECORD_TYPE, block, mem_get_size(block))) {
    mem_free(block);
    return r;
  }
  return 0;
}

// The first icon's description (the text its Description window keeps
// under the icon's tag) as bytes; empty when it has none.
std::vector<uint8_t> description_record(IconId icon) {
  // The stored length sizes the buffer, and the count actually read then cuts it, so a short read
  // leaves no zero bytes at the end.
  std::vector<uint8_t> out(nd_get_len(icon, DLGIDESC_TAG));
  if (!out.empty())
    out.resize(nd_get_block(icon, DLGIDESC_TAG, out.data(), static_cast<uint16_t>(out.size())));
  return out;
}

// Writes the bytes to a temporary file in the folder of `path` and renames
// it over `path`; the old file stays when anything fails.
int write_replacing(const std::string& path, const void* data, uint32_t length) {
  std::string folder = folder_of(path);
  // A path without a folder means the current one; the temporary file has to be there too, so that
  // the final rename stays on one volume.
  if (folder.empty()) folder = ".\\";
  char temp[MODELS_PATH_MAX + 20] = {};
  // With 0 as the unique number the call also creates the file, so each failure from here on has
  // to delete it, even when it could not be opened for writing.
  if (!win::GetTempFileNameA(folder.c_str(), "mdl", 0, temp)) return 2;
  win::HANDLE f = win::CreateFileA(temp, win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (f == win::INVALID_HANDLE_VALUE) {
    win::DeleteFileA(temp);
    return 2;
  }
  win::DWORD written = 0;
  // A write can succeed and still store fewer bytes than asked, for example on a full disk, so the
  // count is compared as well.
  const bool ok = win::WriteFile(f, data, length, &written, nullptr) && written == length;
  win::CloseHandle(f);
  if (!ok) {
    win::DeleteFileA(temp);
    return RM_ERR_SHORT_WRITE;
  }
  // The target is first touched here, when the new content is complete and its handle closed; an
  // open handle without delete sharing would make the rename fail.
  if (!win::MoveFileExA(temp, path.c_str(), win::MOVEFILE_REPLACE_EXISTING)) {
    // The error is fetched before DeleteFileA, which could overwrite it. If it reads 0, 5 is
    // returned so that the failure is not taken for success.
    const int e = static_cast<int>(win::GetLastError());
    win::DeleteFileA(temp);
    return e ? e : 5;
  }
  return 0;
}

void set_description(ClipHeader* h, const char* text) {
  // The whole field is cleared first, so no bytes of a longer earlier text remain behind the new
  // one in the saved header. A null text leaves the description empty, as for palette models.
  std::memset(h->description, 0, sizeof h->description);
  if (text) std::snprintf(h->description, MODELS_DESCRIPTION_MAX + 1, "%s", text);
  // Character set 1 is this platform's; open_header maps a description only when its header says
  // something else.
  h->charset = 1;
}

// The selected icons of the open piece that the map's flowline shows.
std::vector<IconId> selection_in(IconId map) {
  std::vector<IconId> out;
  for (IconId i : map_selected_icons()) {
    // An attached icon is looked up through the icon it hangs on, since that one is on the
    // flowline. The second test below also takes icons whose direct parent is the map.
    const IconId owner = nd_flowline_owner(nd_is_attached(i) ? nd_parent(i) : i);
    if (owner == map || nd_parent(i) == map) out.push_back(i);
  }
  return out;
}

// Gives 0 both when no map window is active and when the active window has no map view, so callers
// test the map alone.
IconId current_map(win::HWND* window = nullptr) {
  const win::HWND w = map_active_window();
  if (window) *window = w;
  const MapView* v = w ? map_view_of_window(w) : nullptr;
  return v ? v->map : 0;
}

void show_save_error(int error) {
  show_message(MODELS_MSG_SAVE, 1, oserr_error_text(error));
}

// ---- Dialogs ----

std::string g_description;

int32_t description_dialog(int event, DialogEvent* record) {
  if (!record) return 0;
  const win::HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      win::SendDlgItemMessageA(w, kDescriptionEdit, win::EM_LIMITTEXT, MODELS_DESCRIPTION_MAX, 0);
      // OK starts disabled because the edit field is empty; each command from that field then sets
      // it by the text length, so an empty description cannot be confirmed.
      dlg_enable_item(w, win::IDOK, false);
      return 1;
    case DLGE_COMMAND:
      if (record->item == kDescriptionEdit) {
        dlg_enable_item(w, win::IDOK, dlg_get_item_text_length(w, kDescriptionEdit) > 0);
        return 0;
      }
      if (record->item == win::IDOK) {
        // The text is copied out before the default handling below runs, while the window and its
        // edit field still exist.
        char text[MODELS_DESCRIPTION_MAX + 1] = {};
        dlg_get_item_text(w, kDescriptionEdit, text, sizeof text);
        g_description = text;
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

int ask_description(std::string* text) {
  if (g_hooks.ask_description) return g_hooks.ask_description(text);
  dlg_set_handler(MODELS_DESCRIPTION_DIALOG, description_dialog);
  // Cleared before the dialog runs, so a text from an earlier call cannot be returned; an empty
  // text counts as Cancel.
  g_description.clear();
  if (dlg_run_modal(MODELS_DESCRIPTION_DIALOG, 0, nullptr, 0) != win::IDOK || g_description.empty()) return 0;
  *text = g_description;
  return 1;
}

constexpr int kVariablesList = 3;
// The modal dialog gets no user data, so these two carry the names in and the chosen positions
// out. They are valid only during one ask_renames call.
std::vector<std::string> g_variable_names;
std::vector<int> g_variables_chosen;

bool ask_renames(const std::vector<std::string>& names, std::vector<int>* chosen) {
  // Emptied before the hook or the dialog runs, so after a Cancel the caller holds no choices.
  chosen->clear();
  if (g_hooks.choose_renames) return g_hooks.choose_renames(names, chosen);
  dlg_set_handler(MODELS_VARIABLES_DIALOG, models_variables_dialog);
  g_variable_names = names;
  g_variables_chosen.clear();
  const bool ok = dlg_run_modal(MODELS_VARIABLES_DIALOG, 0, nullptr, 0) == win::IDOK;
  if (ok) *chosen = g_variables_chosen;
  g_variable_names.clear();
  return ok;
}

constexpr int kUnloadList = 3, kUnloadButton = 4;
// The dialog layer's notification kinds.
constexpr int kNotifyClicked = 2, kNotifyDoubleClick = 3;
// Positions in the order they were unloaded, each counted after the earlier removals. From A, B,
// C, unloading A and then C records 0 and 1, and models_unload removing 0 and then 1 leaves B.
std::vector<int> g_unloaded;
// A working copy of the list that shrinks with the list box. One position is used for both, so the
// box has to show its lines in exactly this order and must not sort them.
std::vector<ModelEntry> g_unload_view;

void unload_selected(win::HWND w) {
  // Without a selection the list box answers -1, which the range check turns into doing nothing.
  const int at = static_cast<int>(win::SendDlgItemMessageA(w, kUnloadList, win::LB_GETCURSEL, 0, 0));
  if (at < 0 || at >= static_cast<int>(g_unload_view.size())) return;
  // The index into the list as it stands once the earlier ones are gone.
  g_unloaded.push_back(at);
  g_unload_view.erase(g_unload_view.begin() + at);
  win::SendDlgItemMessageA(w, kUnloadList, win::LB_DELETESTRING, static_cast<win::WPARAM>(at), 0);
}

int32_t unload_dialog(int event, DialogEvent* record) {
  if (!record) return 0;
  const win::HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      for (const ModelEntry& e : g_unload_view) {
        const std::string line = e.description + " (" + e.path + ")";
        win::SendDlgItemMessageA(w, kUnloadList, win::LB_ADDSTRING, 0,
                                 reinterpret_cast<win::LPARAM>(line.c_str()));
      }
      return 1;
    case DLGE_COMMAND:
      // A double click unloads as the button does.
      if ((record->item == kUnloadButton && record->notify == kNotifyClicked) ||
          (record->item == kUnloadList && record->notify == kNotifyDoubleClick)) {
        unload_selected(w);
        return 0;
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

bool choose_unload(std::vector<int>* indexes) {
  if (g_hooks.choose_unload) return g_hooks.choose_unload(indexes);
  dlg_set_handler(MODELS_UNLOAD_DIALOG, unload_dialog);
  g_unloaded.clear();
  // The dialog works on a copy; g_list changes only when models_unload applies the recorded
  // positions. The dialog's result is not consulted, so lines already unloaded count however it
  // was closed.
  g_unload_view = g_list;
  dlg_run_modal(MODELS_UNLOAD_DIALOG, 0, nullptr, 0);
  *indexes = g_unloaded;
  g_unload_view.clear();
  return !indexes->empty();
}

int run_file_dialog(bool save, const char* title, const char* filter, const std::string& folder,
                    std::string* out) {
  // One pointer takes the starting folder in and brings the chosen path out, so it is freed once
  // at the end whether the dialog was confirmed or cancelled.
  FilePath* start = nullptr;
  if (!folder.empty()) fsp_new_from_folder(folder.c_str(), &start);
  FileDialogRequest r;
  r.title_text = title;
  r.filter_text = filter;
  r.folder_kind = start ? STDFIL_FOLDER_OF_RESULT : 5;
  r.result = &start;
  r.use_default_ext = 1;
  r.default_ext_number = 3;  // "q5d"
  const int ok = save ? stdfil_save_dialog(&r) : stdfil_open_dialog(&r);
  if (ok == 1 && start) {
    char text[MODELS_PATH_MAX + 1] = {};
    fsp_get_full_text(start, text, sizeof text);
    *out = text;
  }
  if (start) fsp_free(start);
  // A confirmed dialog that yields no path text is treated as cancelled, so callers never get 1
  // with an empty path.
  return ok == 1 && !out->empty() ? 1 : 0;
}

int choose_save(const std::string& folder, std::string* path) {
  if (g_hooks.choose_save) return g_hooks.choose_save(folder.c_str(), path);
  return run_file_dialog(true, kSaveInModelTitle, kSaveFilter, folder, path);
}

int choose_open(std::string* path) {
  if (g_hooks.choose_open) return g_hooks.choose_open(path);
  return run_file_dialog(false, kConvertTitle, kOpenFilter, std::string(), path);
}

}  // namespace

ModelsHooks& models_hooks() {
  return g_hooks;
}

// Works on a copy, with the same folding that same_text uses, so a lowered path still matches the
// entry it came from.
std::string models_lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(lower_byte(static_cast<unsigned char>(c)));
  return out;
}

const std::vector<ModelEntry>& models_list() {
  return g_list;
}

// The path identifies an entry, without regard to case. When it is already listed nothing changes,
// not even the description, and false tells the caller so.
bool models_insert(const std::string& path, const std::string& description) {
  for (const ModelEntry& e : g_list)
    if (same_text(e.path, path)) return false;
  g_list.push_back({path.substr(0, MODELS_PATH_MAX), cut_description(description)});
  sort_by_description();
  return true;
}

// Erasing keeps the others in order, so no new sort is needed, but every later entry moves down by
// one.
bool models_remove(int index) {
  if (index < 0 || index >= static_cast<int>(g_list.size())) return false;
  g_list.erase(g_list.begin() + index);
  return true;
}

void models_write_list() {
  if (g_list.empty()) {
    // A null key removes the whole section. Otherwise the old entries would stay in the file and
    // return at the next start.
    ini_write_string(kSection, nullptr, nullptr);
    return;
  }
  // The whole list in one write: each write of the settings file is
  // flushed to the disk.
  std::string section;
  // Numbers run from 1 without gaps because models_startup stops reading at the first key that is
  // missing.
  int n = 1;
  for (const ModelEntry& e : g_list) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", kKey, n++);
    section += std::string(key) + "=" + e.path + ";" + e.description;
    // Each line ends in a zero byte, and c_str supplies one more after the last; that double zero
    // marks the end of the section.
    section += '\0';
  }
  ini_write_section(kSection, section.c_str());
}

namespace {

// The folder as the disk names it, links resolved, for telling folders
// reached twice apart (the text itself when it cannot be resolved).
std::string real_folder(const std::string& folder) {
  // Expects the trailing backslash that scan_folder has added, and drops it for the lookup.
  const std::string bare = folder.substr(0, folder.size() - 1);
  char real[MODELS_PATH_MAX + 1] = {};
  const win::DWORD n = win::GetRealPathNameA(bare.c_str(), real, sizeof real);
  // A result that does not fit is reported as a length of at least the buffer size, so it is not
  // used. Lowering lets the same folder match when it was written in another case.
  return models_lower(n > 0 && n < sizeof real ? std::string(real) : bare);
}

// A folder reached again through a link (one pointing back up would lead
// round for ever) is scanned only the first time.
int scan_folder(const std::string& folder_text, std::vector<std::string>* seen) {
  std::string folder = folder_text;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  const std::string real = real_folder(folder);
  if (std::find(seen->begin(), seen->end(), real) != seen->end()) return 0;
  seen->push_back(real);
  int added = 0;
  win::WIN32_FIND_DATAA d{};
  win::HANDLE h = win::FindFirstFileA((folder + "*.*").c_str(), &d);
  if (h == win::INVALID_HANDLE_VALUE) return 0;
  std::vector<std::string> folders, files;
  do {
    const std::string name = d.cFileName;
    if (d.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
      // Skips "." and "..", which would lead back into this folder or its parent, and with them
      // every other folder whose name starts with a dot.
      if (!name.empty() && name[0] != '.') folders.push_back(folder + name);
    } else {
      files.push_back(folder + name);
    }
  } while (win::FindNextFileA(h, &d));
  // The search is finished and closed before going into subfolders, so a deep tree does not hold
  // one search handle open per level.
  win::FindClose(h);
  for (const std::string& f : folders) added += scan_folder(f, seen);
  for (const std::string& f : files) {
    ModelHeader m;
    // Silent opening is the filter here: files that are not models, are damaged or are of an older
    // version give an error and are passed over without a message or a conversion.
    if (models_open_header(f.c_str(), true, &m) != 0) continue;
    if (m.tag8) mem_free(m.tag8);
    // Only new entries count, so a model that is listed already does not raise the result.
    if (models_insert(models_lower(f), m.header.description)) ++added;
  }
  return added;
}

}  // namespace

int models_scan_folder(const std::string& folder) {
  std::vector<std::string> seen;
  return scan_folder(folder, &seen);
}

int models_startup() {
  g_list.clear();
  for (int n = 1;; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", kKey, n);
    char value[MODELS_PATH_MAX + MODELS_DESCRIPTION_MAX + 64] = {};
    ini_read_string(value, sizeof value, kSection, key, "");
    if (!value[0]) break;
    const std::string v = value;
    const size_t semi = v.find(';');
    // The first semicolon divides the value, so a description may contain more of them:
    // "c:\m\a.q5d;Quiz; short" gives that path and the description "Quiz; short".
    const std::string path = semi == std::string::npos ? v : v.substr(0, semi);
    const std::string description = semi == std::string::npos ? std::string() : v.substr(semi + 1);
    if (!path.empty()) models_insert(models_lower(path), description);
  }
  char loaded[16] = {};
  ini_read_string(loaded, sizeof loaded, kPreferences, kTemplatesLoaded, "");
  // The template folder is scanned only until this flag is set. Templates the user unloads later
  // therefore stay away at the next start.
  if (!same_text(loaded, "yes")) {
    char program[MODELS_PATH_MAX + 1] = {};
    ut_program_folder(program, sizeof program, 1);
    const std::string templates = std::string(program) + "Template";
    if (is_folder(templates)) models_scan_folder(templates);
    // The list is written before the flag; with the flag set first, an interruption in between
    // would lose the templates for good.
    models_write_list();
    ini_write_string(kPreferences, kTemplatesLoaded, "yes");
  }
  sort_by_description();
  return 1;
}

// Writes nothing, because the commands that change the list have each saved it at once.
void models_shutdown() {
  g_list.clear();
  g_last_wizard = 0;
}

// ---- Headers ----

int models_read_header(const char* path, ModelHeader* out) {
  *out = ModelHeader{};
  // Checked before the record layer is involved, so a missing file gets its own error 2, and a
  // folder or device is refused as not being a model.
  const win::DWORD attrs = win::GetFileAttributesA(path);
  if (attrs == win::INVALID_FILE_ATTRIBUTES) return 2;
  if (attrs & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)) return RM_ERR_DAMAGED;
  FilePath* fp = nullptr;
  if (int e = fsp_new_from_text(path, &fp)) return e;
  RecordFileOpen request{fp, CB_FILE, 0, ut_record_file_header, RM_SIG_MODEL, 0};
  int r = rm_open_file(&request);
  // The path object is needed only for the open and is freed at once, on success and failure
  // alike.
  fsp_free(fp);
  if (r) return r == RM_ERR_OTHER_KIND ? RM_ERR_DAMAGED : r;
  // The index (record 1) names the clipboard record in its slot.
  const RecordId index_id = rm_make_id(CB_FILE, 1);
  uint16_t number = 0;
  if (win::HGLOBAL index = rm_get_record(index_id)) {
    // The memory block can be larger than the record kept in it, so the smaller of the two sizes
    // bounds the reads.
    const uint32_t size = std::min(mem_get_size(index), rm_record_size(index_id, 1));
    const auto* p = static_cast<const uint8_t*>(mem_lock(index));
    // Slots are 16 bits wide, so the number lies at twice the slot's position. If the index is too
    // short it stays 0 and ends as a missing record below.
    if (size >= 2u * CB_IX_RECORD + 2) number = le_get16(p + 2 * CB_IX_RECORD);
    mem_unlock(index);
    rm_release_record(index_id, 0);
  }
  win::HGLOBAL list = number ? rm_get_record(rm_make_id(CB_FILE, number)) : win::HGLOBAL();
  if (!list) {
    rm_close_file(CB_FILE);
    return RM_ERR_MISSING;
  }
  const RecordId id = rm_make_id(CB_FILE, number);
  const uint32_t size = std::min(mem_get_size(list), rm_record_size(id, 1));
  const auto* p = static_cast<const uint8_t*>(mem_lock(list));
  uint32_t at = 0;
  uint16_t n = 0;
  // The checks go from the outside in: entry, length, signature, version. The signature comes
  // before the version so that foreign bytes are not reported as an older model, which would offer
  // a conversion.
  if (!find_tag(p, size, CB_TAG_HEADER, &at, &n)) {
    r = RM_ERR_DAMAGED;
  } else if (n < CB_HEADER_SIZE || !cb_header_unpack(p + at, n, &out->header)) {
    r = RM_ERR_READ;
  } else if (out->header.signature != RM_SIG_CLIPBOARD || out->header.length != CB_HEADER_SIZE) {
    r = RM_ERR_DAMAGED;
  } else if (out->header.version != CB_VERSION) {
    // Versions count down: a smaller number is a newer block.
    r = out->header.version < CB_VERSION ? RM_ERR_NEW_VERSION : RM_ERR_OLD_VERSION;
  } else if (find_tag(p, size, CB_TAG_DESCRIPTION, &at, &n) && n) {
    // A separate copy, since the locked record is released and the file closed before returning. A
    // model without this entry still succeeds, with no block.
    out->tag8 = mem_new_copy(p + at, n);
    if (!out->tag8) r = RM_ERR_MEMORY;
  }
  mem_unlock(list);
  rm_release_record(id, 0);
  rm_close_file(CB_FILE);
  // An error never returns with a block in tag8, so callers have to free it only after success.
  if (r && out->tag8) {
    mem_free(out->tag8);
    out->tag8 = win::HGLOBAL();
  }
  return r;
}

namespace {

// `may_convert` is false for the converted copy: a copy that still reads as
// older (a crafted file) is damaged, never converted again.
int open_header(const char* path, bool silent, ModelHeader* out, std::string* converted_path,
                bool may_convert) {
  // The first reading decides the path: a current model is returned directly, an older one goes
  // through the conversion unless silent, and other errors go to the messages at the end.
  int r = models_read_header(path, out);
  if (r == RM_ERR_OLD_VERSION && !may_convert) r = RM_ERR_DAMAGED;
  // A description written on the other platform is shown in this one's
  // character set.
  if (r == 0 && out->header.charset != 1 && g_charmap &&
      cmap_map_text(g_charmap, out->header.description, out->header.charset, CMAP_WIN))
    out->header.charset = 1;
  if (r == RM_ERR_OLD_VERSION && !silent) {
    // The older model is converted into a copy the author names; the copy
    // is what opens from then on.
    FilePath* fp = nullptr;
    FilePath* made = nullptr;
    int report = 1;
    int e = fsp_new_from_text(path, &fp);
    // Opening the copy merges the model's linked libraries into the
    // open-files table; the table the open pieces use is put back after.
    ClSnapshot aside = cl_snapshot();
    if (!e) e = q4_convert_file(fp, Q4_MODEL, CB_FILE, &made, &report);
    cl_restore_snapshot(aside);
    if (fp) fsp_free(fp);
    if (!e && made) {
      char text[MODELS_PATH_MAX + 1] = {};
      fsp_get_full_text(made, text, sizeof text);
      fsp_free(made);
      // The copy is opened by this same function with conversion turned off, so the recursion goes
      // one level deep at most. It shows its own messages, and its result is returned as it is.
      const int again = open_header(text, false, out, nullptr, false);
      if (!again && converted_path) *converted_path = text;
      return again;
    }
    if (made) fsp_free(made);
    // When the conversion clears `report`, no message is added here. An outcome without an error
    // and without a copy still returns the older-version code, so the caller never sees it as
    // success.
    if (!report) return e ? e : r;
    // A copy the conversion found damaged is told as such.
    if (e == RM_ERR_DAMAGED) r = e;
  }
  if (r && !silent) {
    switch (r) {
      case 2:
        show_message(MODELS_MSG_OPEN, MODELS_WORD_NO_FILE, path);
        break;
      case RM_ERR_DAMAGED:
        show_message(MODELS_MSG_OPEN, MODELS_WORD_DAMAGED, path);
        break;
      case RM_ERR_OLD_VERSION:
        show_message(MODELS_MSG_OPEN, MODELS_WORD_OLDER, path);
        break;
      case RM_ERR_NEW_VERSION:
        show_message(MODELS_MSG_OPEN, MODELS_WORD_NEWER, path);
        break;
      default:
        show_message(MODELS_MSG_OPEN, MODELS_WORD_OTHER, path, oserr_error_text(r));
        break;
    }
  }
  return r;
}

}  // namespace

int models_open_header(const char* path, bool silent, ModelHeader* out, std::string* converted_path) {
  // Conversion is allowed only on this outer call. *converted_path is written only when a copy was
  // made and opened, so an empty string afterwards means the given path itself was used.
  return open_header(path, silent, out, converted_path, true);
}

void models_show_description(const char* typed) {
  std::string path = typed ? typed : "";
  if (path.empty()) return;
  // Only the name part is searched for a dot, so one in a folder does not count:
  // "c:\my.models\quiz" gets the extension, while "quiz.mod" stays as typed.
  if (name_of(path).find('.') == std::string::npos) path += ".q5d";
  ModelHeader m;
  if (models_open_header(path.c_str(), false, &m) != 0) return;
  if (m.tag8) mem_free(m.tag8);
  show_message(MODELS_MSG_OPEN, MODELS_WORD_DESCRIPTION, typed, m.header.description);
}

// ---- Writing ----

namespace {

// The block's own user variables (the file-level ones its icons use), by
// their numbers in the block.
std::vector<std::pair<int, std::string>> block_user_variables(const ClipTables& tables) {
  std::vector<std::pair<int, std::string>> out;
  for (const ClipVariableEntry& e : tables.variables) {
    // Entries with an owner are not file-level variables, and those without a number in the block
    // have nothing a mark could refer to.
    if (e.owner || !e.copy_variable) continue;
    char name[UT_NAME_MAX + 8] = {};
    if (ut_stored_name(nd_make_id(CB_FILE, 0), e.copy_variable, name, sizeof name) <= 0 || !name[0]) continue;
    out.emplace_back(e.copy_variable, name);
  }
  return out;
}

// Dialog 164 over the block's variables; the chosen ones are kept in the
// clipboard record. A Cancel keeps none and the model is still saved.
int ask_and_store_renames(const ClipTables& tables) {
  const std::vector<std::pair<int, std::string>> variables = block_user_variables(tables);
  // Without such variables there is nothing to ask, so the dialog does not appear.
  if (variables.empty()) return 0;
  std::vector<std::string> names;
  for (const auto& v : variables) names.push_back(v.second);
  std::vector<int> chosen;
  if (!ask_renames(names, &chosen)) return 0;
  std::vector<uint8_t> numbers;
  // Positions in the dialog are turned into the block's variable numbers. With numbers 4, 7 and 9
  // listed and the first and third chosen, the bytes stored are 04 00 09 00.
  for (int i : chosen) {
    if (i < 0 || i >= static_cast<int>(variables.size())) continue;
    numbers.resize(numbers.size() + 2);
    le_put16(numbers.data() + numbers.size() - 2,
             static_cast<uint16_t>(variables[static_cast<size_t>(i)].first));
  }
  if (numbers.empty()) return 0;
  return put_tag(MODELS_TAG_RENAMES, numbers.data(), static_cast<uint32_t>(numbers.size()));
}

// The block's variables marked for renaming, read within the record.
std::vector<uint16_t> marked_renames() {
  std::vector<uint16_t> out;
  const uint16_t number = static_cast<uint16_t>(nd_index_slot(CB_FILE, CB_IX_RECORD));
  if (!number) return out;
  const RecordId id = rm_make_id(CB_FILE, number);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return out;
  const uint32_t size = std::min<uint32_t>(mem_get_size(h), rm_record_size(id, 1));
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  // The record's own bounded walk: the store's tag reader refuses the
  // empty tables a clipboard record holds.
  std::vector<uint8_t> bytes;
  for (uint32_t at = 0; at + 4 <= size;) {
    const int16_t t = le_get16s(p + at);
    const uint16_t n = le_get16(p + at + 2);
    if (t == 0 || at + 4 + tag_padded(n) > size) break;
    if (t == MODELS_TAG_RENAMES) {
      bytes.assign(p + at + 4, p + at + 4 + n);
      break;
    }
    at += 4 + tag_padded(n);
  }
  mem_unlock(h);
  rm_release_record(id, 0);
  // Decoding works on the copied bytes, after the record is released. An odd last byte is ignored.
  for (size_t at = 0; at + 2 <= bytes.size(); at += 2) out.push_back(le_get16(bytes.data() + at));
  return out;
}

// Carries the search's surroundings through the plain callback pointer: the target file, all
// conflicts, and the one being renamed, which is left out of the comparison.
struct RenameContext {
  int target;
  const std::vector<VariableConflict>* list;
  const VariableConflict* self;
};
bool name_taken(const char* name, void* user) {
  const auto* c = static_cast<const RenameContext*>(user);
  // A name the language has for its own would hide the variable.
  if (sysvar_lookup(name) > 0 || sysfunc_lookup(name) > 0) return true;
  if (ut_find_user_variable(nd_make_id(c->target, 0), name) > 0) return true;
  if (ut_find_user_variable(nd_make_id(CB_FILE, 0), name) > 0) return true;
  // New names are written into this list as they are found, so two variables renamed in the same
  // paste cannot receive the same one.
  for (const VariableConflict& other : *c->list)
    if (&other != c->self && str_compare_nocase(other.name, name) == 0) return true;
  return false;
}

// A model paste's conflicts: the variables its author marked take a name
// of their own in the target; the others use the target's variable.
void rename_marked(int file, std::vector<VariableConflict>* list) {
  // The marks come from the record in CB_FILE, so this must run while the model is open there.
  const std::vector<uint16_t> marked = marked_renames();
  for (VariableConflict& c : *list) {
    if (std::find(marked.begin(), marked.end(), c.variable) == marked.end()) continue;
    RenameContext context{file, list, &c};
    const std::string name = models_rename_variable(c.name, name_taken, &context);
    // No free name was found: the conflict stays unmarked and is handled like a variable the
    // author did not choose.
    if (name.empty()) continue;
    // The name goes in before the next conflict is examined, because name_taken reads it from
    // there.
    std::snprintf(c.name, sizeof c.name, "%s", name.c_str());
    c.renamed = 1;
  }
}

}  // namespace

std::string models_rename_variable(const char* name, bool (*taken)(const char* name, void* user),
                                   void* user) {
  // Numbering starts at 2: with "score2" already taken, "score" becomes "score3". An empty result
  // means that every number was taken.
  for (int n = 2; n < 100000; ++n) {
    const std::string number = std::to_string(n);
    // Rebuilt from the full name on each turn, so the shortening does not add up. A name of the
    // greatest length loses one character for 2 to 9 and two from 10 on.
    std::string base = name ? name : "";
    if (base.size() + number.size() > static_cast<size_t>(UT_NAME_MAX))
      base.resize(static_cast<size_t>(UT_NAME_MAX) - number.size());
    const std::string candidate = base + number;
    if (!taken(candidate.c_str(), user)) return candidate;
  }
  return std::string();
}

int32_t models_variables_dialog(int event, DialogEvent* record) {
  if (!record) return 0;
  const win::HWND w = record->window;
  switch (event) {
    case DLGE_LOAD:
      for (const std::string& name : g_variable_names)
        win::SendDlgItemMessageA(w, kVariablesList, win::LB_ADDSTRING, 0,
                                 reinterpret_cast<win::LPARAM>(name.c_str()));
      return 1;
    case DLGE_COMMAND:
      if (record->item == win::IDOK) {
        g_variables_chosen.clear();
        const int count =
            static_cast<int>(win::SendDlgItemMessageA(w, kVariablesList, win::LB_GETCOUNT, 0, 0));
        // Positions in the list box are used as indexes into the names, so its lines have to keep
        // the order they were added in. An error answer is negative and counts as not selected.
        for (int i = 0; i < count; ++i)
          if (win::SendDlgItemMessageA(w, kVariablesList, win::LB_GETSEL, static_cast<win::WPARAM>(i), 0) > 0)
            g_variables_chosen.push_back(i);
      }
      break;
    default:
      break;
  }
  return dlg_default_event(event, record, nullptr);
}

int models_write_selection(IconId map, const std::vector<IconId>& selected, const char* path,
                           const ModelFields& fields) {
  // An empty selection returns 0 without creating a file, so a caller that needs to know whether
  // one was written must test the selection first, as models_save does.
  if (selected.empty()) return 0;
  if (!map || !nd_is_valid_icon(map)) return RM_ERR_BAD_ARGUMENT;
  ClipContext c;
  c.operation = CB_OP_COPY;
  c.map = map;
  c.source = nd_id_file(map);
  c.selected = selected;
  // Sorting by icon id makes the result independent of the order of selection, and the front icon,
  // from which the palette fields are taken, is the one with the lowest id.
  std::sort(c.selected.begin(), c.selected.end());
  uint32_t estimate = 8192;
  for (IconId i : c.selected) estimate += nd_icon_size(i);
  MemoryFile* file = nullptr;
  // From here the steps form a chain in which each runs only without an earlier error, but control
  // always comes down to the close, so the block file is released on failure too.
  int e = cb_create_block_file(RM_SIG_MODEL, estimate, &file);
  if (!e) e = cb_write_block(&c);
  if (!e) {
    ClipHeader header;
    ClipTables tables;
    e = cb_read_record(&header, &tables);
    if (!e) {
      set_description(&header, fields.description);
      if (fields.palette) {
        const IconId first = c.selected.front();
        const int16_t type = static_cast<int16_t>(nd_icon_type(first));
        header.multiple = c.selected.size() >= 2 ? 1 : 0;
        header.first_type = type;
        // One icon supplies its own symbol, while several are shown by the general symbol of the
        // first one's type. The colour comes from the first icon in both cases.
        header.symbol = header.multiple ? map_type_symbol(type, 0) : map_icon_symbol(first);
        header.colour = color_of_icon(first);
      }
      e = cb_write_record(header, tables);
    }
    if (!e && fields.ask_renames) e = ask_and_store_renames(tables);
    if (!e && fields.palette) {
      const std::vector<uint8_t> d = description_record(c.selected.front());
      if (!d.empty()) e = put_tag(CB_TAG_DESCRIPTION, d.data(), static_cast<uint32_t>(d.size()));
    }
  }
  // Saved after the last tag has been put, so that the bytes taken at the close contain the header
  // changes, the rename marks and the description.
  if (!e) e = nd_file_save(CB_FILE, 0);
  win::HGLOBAL bytes{};
  uint32_t length = 0;
  // After an error no bytes are asked for and the block is simply closed.
  if (file) cb_close_block_file(file, e ? nullptr : &bytes, e ? nullptr : &length);
  // Guards the lock below: a close that gave no bytes becomes a memory error, and the target file
  // is left alone.
  if (!e && !bytes) e = RM_ERR_MEMORY;
  if (!e) {
    e = write_replacing(path, mem_lock(bytes), length);
    mem_unlock(bytes);
  }
  if (bytes) mem_free(bytes);
  return e;
}

int models_write_selection_file(const char* path, const ModelFields& fields) {
  const IconId map = current_map();
  if (!map) return RM_ERR_BAD_ARGUMENT;
  return models_write_selection(map, selection_in(map), path, fields);
}

int models_write_palette_model(const char* path) {
  ModelFields f;
  f.palette = true;
  return models_write_selection_file(path, f);
}

// Takes the map from the caller instead of the active window, so it also works while another
// window is active.
int models_write_palette_model_of(IconId map, const char* path) {
  ModelFields f;
  f.palette = true;
  return models_write_selection(map, selection_in(map), path, f);
}

std::vector<IconId> models_selection_in(IconId map) {
  return selection_in(map);
}

// ---- Commands ----

std::string models_guide_folder() {
  char program[MODELS_PATH_MAX + 1] = {};
  ut_program_folder(program, sizeof program, 1);
  return std::string(program) + "Guide Objects\\";
}

bool models_save_allowed() {
  // Below the limit nothing is asked; from the limit on, the answer to the confirmation decides.
  if (static_cast<int>(g_list.size()) < MODELS_LIST_LIMIT) return true;
  return map_confirm_attached_selection(2);
}

int models_save() {
  const IconId map = current_map();
  if (!map) return 0;
  // Map and selection are fixed before the dialogs open and are not read again after them.
  const std::vector<IconId> selected = selection_in(map);
  if (selected.empty()) return 0;
  std::string description;
  if (!ask_description(&description)) return 0;
  std::string path;
  if (!choose_save(std::string(), &path)) return 0;
  ModelFields f;
  f.description = description.c_str();
  f.ask_renames = true;
  if (int e = models_write_selection(map, selected, path.c_str(), f)) {
    show_save_error(e);
    return 0;
  }
  // The list changes only once the file has been written, so a failed save leaves no entry
  // pointing to nothing.
  models_insert(path, description);
  models_write_list();
  return 1;
}

int models_load() {
  std::string path;
  if (!choose_open(&path)) return 0;
  ModelHeader m;
  std::string converted;
  if (models_open_header(path.c_str(), false, &m, &converted) != 0) return 0;
  if (m.tag8) mem_free(m.tag8);
  // When a conversion took place, the copy is listed and not the older file, which a silent scan
  // could not read.
  models_insert(models_lower(converted.empty() ? path : converted), m.header.description);
  models_write_list();
  return 1;
}

int models_unload() {
  std::vector<int> indexes;
  if (!choose_unload(&indexes)) return 0;
  // The positions must be applied in exactly this order, with no sort or insert in between, as
  // each one already allows for the removals before it.
  for (int i : indexes) models_remove(i);
  models_write_list();
  return 1;
}

int models_convert() {
  std::string path;
  if (!choose_open(&path)) return 0;
  ModelHeader m;
  // The conversion is a side effect of opening with messages allowed; a model that is already
  // current is only read and still gives 1.
  const int r = models_open_header(path.c_str(), false, &m);
  if (m.tag8) mem_free(m.tag8);
  return r == 0 ? 1 : 0;
}

int models_save_in_model() {
  char folder[MODELS_PATH_MAX + 1] = {};
  ini_read_string(folder, sizeof folder, kDirectory, kSection, "");
  std::string dir = folder;
  // A remembered folder that has since been deleted is treated like none: the guide folder takes
  // its place and is stored as the new setting.
  if (dir.empty() || !is_folder(dir)) {
    dir = models_guide_folder();
    // The trailing backslash is cut off for creating the folder but kept in `dir`.
    if (!is_folder(dir)) win::CreateDirectoryA(dir.substr(0, dir.size() - 1).c_str(), nullptr);
    ini_write_string(kDirectory, kSection, dir.c_str());
  }
  std::string path;
  if (!choose_save(dir, &path)) return MODELS_ERR_CANCELLED;
  if (int e = models_write_palette_model(path.c_str())) {
    show_save_error(e);
    return e;
  }
  // Stored only after a successful save, so a failed attempt does not change where the next dialog
  // starts.
  ini_write_string(kDirectory, kSection, folder_of(path).c_str());
  // The bank is read again so that the model just written is found in it.
  gd_rescan_folder(gd_bank());
  return 0;
}

// ---- Paste ----

int models_paste(EditAction* a) {
  g_last_wizard = 0;
  std::string path = a->path;
  // An action without a path refers to a bank entry, whose number it carries in `count`.
  if (path.empty()) path = gd_bank_model_path(gd_bank(), a->count);
  const win::DWORD attrs =
      path.empty() ? win::INVALID_FILE_ATTRIBUTES : win::GetFileAttributesA(path.c_str());
  // A trial opening that shows whether the file can be read now, so that a missing or locked model
  // gets its message before the paste begins. The handle is closed again at once.
  win::HANDLE f = attrs == win::INVALID_FILE_ATTRIBUTES || (attrs & win::FILE_ATTRIBUTE_DIRECTORY)
                      ? win::INVALID_HANDLE_VALUE
                      : win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                         win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (f == win::INVALID_HANDLE_VALUE) {
    char shown[MODELS_PATH_MAX + 1] = {};
    fsp_shorten_text(path.c_str(), shown, sizeof shown, false);
    show_message(MODELS_MSG_MISSING, shown);
    return 0;
  }
  win::CloseHandle(f);
  FilePath* fp = nullptr;
  if (fsp_new_from_text(path.c_str(), &fp) != 0) return 0;
  PasteRequest request;
  request.path = fp;
  request.lock = true;
  request.wizard_path = true;
  // The paste calls back with the variable conflicts, and the marks saved with the model decide
  // which of them get a new name.
  request.model_conflicts = rename_marked;
  const int done = cb_paste(a, &request);
  fsp_free(fp);
  // Taken over only after a successful paste; otherwise the 0 set at the start stands.
  if (done) g_last_wizard = request.wizard;
  return done;
}

IconId models_last_wizard() {
  return g_last_wizard;
}
