// The guide-object bank: the rescan of the Guide Objects folder (two
// levels, shortcuts followed, folders before models), its accessors and
// iterators, and the pointer array the file operations share.
#include "fileops/gdbank.h"

#include <algorithm>
#include <cstring>

#include "dialogs/dlgevent.h"
#include "dialogs/dlgrun.h"
#include "fileops/gdpal.h"
#include "fileops/modelhdr.h"
#include "fileops/models.h"
#include "fileops/oserr.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "store/record.h"
#include "win/controls.h"
#include "win/kernel_fsextra.h"
#include "win/user.h"

namespace {

// Keeps a flat, numbered table of folders and model files, built by walking the disk from one root
// folder. A rescan empties the bank, stores the root as entry 1 and lets fill add each folder's
// sorted hits as one unbroken run, so a folder needs only its first child's number and a count.
// The accessors, the list filler and the iterator take those 1-based numbers, which hold until the
// next rescan. The bank owns the record handles of its entries, and copies handed out have the
// handle cleared. PtrArray is separate from the bank: a growing array that owns the objects put
// into it.
GuideObjectBank g_bank;
// Shared by all banks. It silences the messages only: a model that cannot be read is still left
// unmarked.
bool g_quiet = false;
int g_rescans = 0;

// Looks at what follows the last dot, so a full path works too: a dot in a folder name leaves a
// backslash in the extension, which matches nothing.
bool has_model_extension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = models_lower(name.substr(dot + 1));
  return ext == "mod" || ext == "q4d" || ext == "q5d";
}

// Only the last extension goes: "a.b.mod" gives "a.b". A name whose only dot comes first, such as
// ".mod", stays whole rather than becoming empty.
std::string base_name(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string with_backslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

// Names compare byte-wise; bytes above 127 by letter without regard to case,
// as the locale orders accented letters beside their plain forms.
bool name_less(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x > 127 && y > 127) {
      x = static_cast<unsigned char>(models_lower(std::string(1, static_cast<char>(x)))[0]);
      y = static_cast<unsigned char>(models_lower(std::string(1, static_cast<char>(y)))[0]);
    }
    if (x != y) return x < y;
  }
  // When one name begins the other, the shorter comes first: "Map" before "Map 2".
  return a.size() < b.size();
}

struct Hit {
  std::string path;  // resolved
  std::string name;  // display name
  bool folder = false;
  bool shortcut = false;
};

void show_model_error(int error, const std::string& path) {
  if (g_quiet) return;
  switch (error) {
    case 2:
      show_message(MODELS_MSG_OPEN, MODELS_WORD_NO_FILE, path.c_str());
      break;
    case RM_ERR_DAMAGED:
    case RM_ERR_MISSING:
    case RM_ERR_READ:
      show_message(MODELS_MSG_OPEN, MODELS_WORD_DAMAGED, path.c_str());
      break;
    case RM_ERR_OLD_VERSION:
      show_message(MODELS_MSG_OPEN, MODELS_WORD_OLDER, path.c_str());
      break;
    case RM_ERR_NEW_VERSION:
      show_message(MODELS_MSG_OPEN, MODELS_WORD_NEWER, path.c_str());
      break;
    default:
      show_message(MODELS_MSG_OPEN, MODELS_WORD_OTHER, path.c_str(), oserr_error_text(error));
      break;
  }
}

// The folder's hits that are folders or model files, shortcuts resolved,
// folders first, then by name.
int list_folder(const std::string& folder, std::vector<Hit>* out) {
  win::WIN32_FIND_DATAA d{};
  win::HANDLE h = win::FindFirstFileA((folder + "*.*").c_str(), &d);
  // A folder that cannot be listed counts as empty, not as an error, so the rest of the scan goes
  // on.
  if (h == win::INVALID_HANDLE_VALUE) return 0;
  do {
    const std::string name = d.cFileName;
    if (name == "." || name == "..") continue;
    Hit hit;
    hit.path = folder + name;
    char target[261] = {};
    // Zero means the target was found. Shortcuts are tried before the file's own attributes,
    // because what matters is whether the target is a folder or a model; one whose target is gone
    // is left out.
    if (win::ShellLinkGetTargetA(hit.path.c_str(), target, sizeof target) == 0) {
      const win::DWORD a = win::GetFileAttributesA(target);
      if (a == win::INVALID_FILE_ATTRIBUTES) continue;
      hit.shortcut = true;
      hit.path = target;
      hit.folder = (a & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link_file = models_lower(name).size() > 4 && models_lower(name).ends_with(".lnk");
      const std::string shown = link_file ? name.substr(0, name.size() - 4) : name;
      // The name shown is the shortcut's, not the target's. "Quiz.mod.lnk" becomes "Quiz.mod" and
      // then "Quiz"; a shortcut to a folder, "v1.2.lnk", stops at "v1.2", since a dot in a folder
      // name starts no extension.
      hit.name = hit.folder ? shown : base_name(shown);
      if (!hit.folder && !has_model_extension(target)) continue;
    } else if (d.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
      hit.folder = true;
      hit.name = name;
    } else if (has_model_extension(name)) {
      hit.name = base_name(name);
    } else {
      continue;
    }
    // list_folder appends "*.*" straight to a folder's path, and gd_bank_find_folder compares
    // whole paths, so both count on the closing backslash.
    if (hit.folder) hit.path = with_backslash(hit.path);
    try {
      out->push_back(std::move(hit));
    } catch (const std::bad_alloc&) {
      win::FindClose(h);
      return RM_ERR_MEMORY;
    }
  } while (win::FindNextFileA(h, &d));
  win::FindClose(h);
  std::stable_sort(out->begin(), out->end(), [](const Hit& a, const Hit& b) {
    if (a.folder != b.folder) return a.folder;
    return name_less(a.name, b.name);
  });
  return 0;
}

// The entry is marked valid only after its header was read. On failure it keeps its number, so its
// siblings' numbers stay right, and the walks pass over it.
void fill_model(BankEntry* e) {
  ModelHeader m;
  const int r = models_read_header(e->path.c_str(), &m);
  if (r) {
    show_model_error(r, e->path);
    return;
  }
  e->type = m.header.first_type;
  e->symbol = m.header.symbol;
  e->colour = m.header.colour ? static_cast<int32_t>(m.header.colour) : 0x00FFFFFF;
  e->several = m.header.multiple;
  // From here the bank owns the handle; Clear frees it.
  e->record = m.tag8;
  e->valid = 1;
}

// Fills the entry numbered n (already stored with its path, name and
// kind); its children are appended behind the entries there.
int fill(GuideObjectBank* bank, int n, int depth) {
  BankEntry* e = &bank->entries[static_cast<size_t>(n - 1)];
  if (!e->folder) {
    fill_model(e);
    return 0;
  }
  e->valid = 1;
  // The root has depth 0. With a limit of 2 the root and its folders are listed, while a folder at
  // depth 2 is valid but has no children.
  if (depth >= bank->depth_limit) return 0;
  std::vector<Hit> hits;
  int result = list_folder(e->path, &hits);
  if (result) return result;
  // The children's numbers are settled before any is added. With only the root stored and three
  // hits, first is 2 and the children are 2, 3 and 4; if entry 2 is a folder with two hits, those
  // become 5 and 6.
  const int first = static_cast<int>(bank->entries.size()) + 1;
  // Both fields must be set before the loop below: push_back may move the entries, and e then
  // points to freed memory.
  e->children = static_cast<uint32_t>(hits.size());
  e->first_child = hits.empty() ? 0 : first;
  try {
    for (Hit& h : hits) {
      BankEntry c;
      c.path = std::move(h.path);
      c.name = std::move(h.name);
      c.folder = h.folder ? 1 : 0;
      c.shortcut = h.shortcut ? 1 : 0;
      bank->entries.push_back(std::move(c));
    }
  } catch (const std::bad_alloc&) {
    return 8006;
  }
  // Descends only after all the hits are stored; filling each child as it is added would put
  // grandchildren between siblings and break the run. The first error is kept, and the remaining
  // siblings are still filled.
  for (int i = 0; i < static_cast<int>(hits.size()); ++i) {
    const int r = fill(bank, first + i, depth + 1);
    if (r && !result) result = r;
  }
  return result;
}

const BankEntry* entry_at(const GuideObjectBank* bank, int n) {
  if (!bank || n < 1 || n > static_cast<int>(bank->entries.size())) return nullptr;
  return &bank->entries[static_cast<size_t>(n - 1)];
}

// Counts the matching children and, given a dialog, also lists them. With GD_WALK_DEEP a folder's
// contents follow it directly, and folders are entered even when they are not wanted themselves.
void add_children(const GuideObjectBank* bank, int n, win::HWND dialog, int item, int flags, int* added,
                  int depth) {
  const BankEntry* f = entry_at(bank, n);
  if (!f || !f->folder || depth > 8) return;
  for (uint32_t i = 0; i < f->children; ++i) {
    const int c = f->first_child + static_cast<int>(i);
    const BankEntry* e = entry_at(bank, c);
    if (!e || !e->valid) continue;
    const bool wanted = e->folder ? (flags & GD_WALK_FOLDERS) : (flags & GD_WALK_MODELS);
    if (wanted) {
      if (dialog) {
        const win::LRESULT at = win::SendDlgItemMessageA(dialog, item, win::LB_ADDSTRING, 0,
                                                         reinterpret_cast<win::LPARAM>(e->name.c_str()));
        // The entry's number goes with the line, so a selection leads back to the bank even if the
        // list box sorts. A negative result means the line was not added and there is nothing to
        // attach it to.
        if (at >= 0)
          win::SendDlgItemMessageA(dialog, item, win::LB_SETITEMDATA, static_cast<win::WPARAM>(at), c);
      }
      ++*added;
    }
    if (e->folder && (flags & GD_WALK_DEEP)) add_children(bank, c, dialog, item, flags, added, depth + 1);
  }
}

}  // namespace

// ---- PtrArray ----

PtrArray::~PtrArray() {
  for (PtrObject* p : items_) delete p;
}

// Reset runs first to delete the objects held so far. The step is at least 1 because Put calls
// Grow until the slot exists, which a step of 0 would never achieve.
void PtrArray::Init(int count, int step, int base) {
  Reset();
  initial_ = std::max(count, 0);
  step_ = std::max(step, 1);
  base_ = base ? 1 : 0;
  items_.assign(static_cast<size_t>(initial_), nullptr);
}

// All copies are made before anything here is deleted, so when one fails this array is unchanged.
int PtrArray::CopyFrom(const PtrArray& other) {
  std::vector<PtrObject*> copies(other.items_.size(), nullptr);
  for (size_t i = 0; i < other.items_.size(); ++i) {
    if (!other.items_[i]) continue;
    copies[i] = other.items_[i]->Copy();
    if (!copies[i]) {
      for (PtrObject* p : copies) delete p;
      return RM_ERR_MEMORY;
    }
  }
  for (PtrObject* p : items_) delete p;
  items_ = std::move(copies);
  initial_ = other.initial_;
  step_ = other.step_;
  base_ = other.base_;
  used_ = other.used_;
  return 0;
}

void PtrArray::Reset() {
  for (PtrObject* p : items_) delete p;
  items_.assign(static_cast<size_t>(initial_), nullptr);
  used_ = 0;
}

bool PtrArray::Grow() {
  items_.resize(items_.size() + static_cast<size_t>(step_), nullptr);
  return true;
}

// Null stands for an empty slot as well as for an index out of range.
PtrObject* PtrArray::Get(int index) const {
  const int s = slot(index);
  return s < 0 || s >= used_ ? nullptr : items_[static_cast<size_t>(s)];
}

// Takes ownership of the object and deletes the slot's old one, so the same object must not be put
// into its slot again. With no slots, a step of 4 and slot 9, the array grows to 4, 8, then 12,
// and used_ becomes 10. On an error the object stays the caller's.
int PtrArray::Put(int index, PtrObject* object) {
  const int s = slot(index);
  if (s < 0) return RM_ERR_BAD_ARGUMENT;
  while (s >= static_cast<int>(items_.size())) Grow();
  delete items_[static_cast<size_t>(s)];
  items_[static_cast<size_t>(s)] = object;
  used_ = std::max(used_, s + 1);
  return 0;
}

int PtrArray::Remove(int index) {
  const int s = slot(index);
  if (s < 0 || s >= used_ || !items_[static_cast<size_t>(s)]) return RM_ERR_BAD_ARGUMENT;
  delete items_[static_cast<size_t>(s)];
  items_[static_cast<size_t>(s)] = nullptr;
  // Removing the last used slot also drops the empty ones before it: with used_ at 5 and slots 2
  // and 3 empty, removing slot 4 leaves used_ at 2.
  if (s == used_ - 1) {
    while (used_ > 0 && !items_[static_cast<size_t>(used_ - 1)]) --used_;
  }
  return 0;
}

// ---- The bank ----

GuideObjectBank::~GuideObjectBank() {
  Clear();
}

// The entries do not free their records themselves, so this must come before they are dropped.
void GuideObjectBank::Clear() {
  for (BankEntry& e : entries)
    if (e.record) mem_free(e.record);
  entries.clear();
}

GuideObjectBank* gd_bank() {
  return &g_bank;
}

// The limit takes effect at the next rescan; the bank is empty until then.
void gd_bank_init(GuideObjectBank* bank, int depth_limit) {
  bank->Clear();
  bank->depth_limit = depth_limit;
}

void gd_bank_free(GuideObjectBank* bank) {
  bank->Clear();
}

void gd_bank_set_quiet(bool quiet) {
  g_quiet = quiet;
}

int gd_rescan_folder_at(GuideObjectBank* bank, const std::string& folder_text) {
  if (!bank) return RM_ERR_BAD_ARGUMENT;
  // Cleared before the checks, so a missing or unsuitable folder leaves an empty bank rather than
  // the previous folder's entries.
  bank->Clear();
  if (folder_text.empty()) return 160;
  std::string folder = with_backslash(folder_text);
  const win::DWORD a = win::GetFileAttributesA(folder.substr(0, folder.size() - 1).c_str());
  if (a == win::INVALID_FILE_ATTRIBUTES) return 3;
  if (!(a & win::FILE_ATTRIBUTE_DIRECTORY)) return 5004;
  win::HCURSOR before = win::SetCursor(win::LoadCursorA(win::HINSTANCE(), win::IDC_WAIT));
  BankEntry root;
  root.path = folder;
  // The search starts before the closing backslash: "C:\Guides\" gives "Guides\", and pop_back
  // leaves "Guides".
  const size_t cut = folder.find_last_of('\\', folder.size() - 2);
  root.name = folder.substr(cut == std::string::npos ? 0 : cut + 1);
  root.name.pop_back();
  root.folder = 1;
  bank->entries.push_back(root);
  const int r = fill(bank, 1, 0);
  win::SetCursor(before);
  return r;
}

int gd_rescan_count() {
  return g_rescans;
}

void gd_reset_rescan_count() {
  g_rescans = 0;
}

// The event and the relayout follow a failed scan too, since the old entries and their numbers are
// gone either way. Only this function raises the rescan count, not gd_rescan_folder_at.
int gd_rescan_folder(GuideObjectBank* bank) {
  ++g_rescans;
  const int r = gd_rescan_folder_at(bank, models_guide_folder());
  DialogEvent record{};
  dlg_broadcast_event(DLGE_GUIDES_RESCANNED, &record);
  gdpal_relayout_all();
  return r;
}

bool gd_bank_is_empty(const GuideObjectBank* bank) {
  return !bank || bank->entries.empty();
}

int gd_bank_count(const GuideObjectBank* bank) {
  return bank ? static_cast<int>(bank->entries.size()) : 0;
}

BankEntry gd_bank_entry(const GuideObjectBank* bank, int n) {
  const BankEntry* e = entry_at(bank, n);
  BankEntry out;
  if (e) {
    out = *e;
    out.record = win::HGLOBAL();  // the copy does not own the bank's handle
  }
  return out;
}

int gd_bank_list_children(const GuideObjectBank* bank, int n, win::HWND dialog, int item, int flags) {
  int added = 0;
  add_children(bank, n, dialog, item, flags, &added, 0);
  return added;
}

BankModelInfo gd_bank_model_info(const GuideObjectBank* bank, int n) {
  const BankEntry* e = entry_at(bank, n);
  if (!e || e->folder || !e->valid) return {};
  return {e->type, e->symbol, e->colour, e->several};
}

// Hands out the bank's own handle: the caller must not free it or keep it past the next rescan.
win::HGLOBAL gd_bank_model_record(const GuideObjectBank* bank, int n) {
  const BankEntry* e = entry_at(bank, n);
  return e && !e->folder ? e->record : win::HGLOBAL();
}

// Unlike gd_bank_model_info, this also answers for a model whose header could not be read.
std::string gd_bank_model_path(const GuideObjectBank* bank, int n) {
  const BankEntry* e = entry_at(bank, n);
  return e && !e->folder ? e->path : std::string();
}

std::string gd_bank_folder_name(const GuideObjectBank* bank, int n) {
  const BankEntry* e = entry_at(bank, n);
  return e && e->folder ? e->name : std::string();
}

std::string gd_bank_folder_path(const GuideObjectBank* bank, int n) {
  const BankEntry* e = entry_at(bank, n);
  return e && e->folder ? e->path : std::string();
}

// The match is exact, including case and the closing backslash. If a folder was reached twice, say
// through a shortcut, the lowest number is returned.
int gd_bank_find_folder(const GuideObjectBank* bank, const std::string& path) {
  for (int n = 1; n <= gd_bank_count(bank); ++n) {
    const BankEntry& e = bank->entries[static_cast<size_t>(n - 1)];
    if (e.valid && e.path == path) return n;
  }
  return 0;
}

int gd_bank_shortcut_flag(const GuideObjectBank* bank, int n) {
  const BankEntry* e = entry_at(bank, n);
  return e ? e->shortcut : 0;
}

BankIterator gd_bank_iterator(const GuideObjectBank* bank, int folder, int flags) {
  return {bank, folder, 0, flags};
}

// Returns the number of the next wanted child, or 0 at the end, when out is left untouched. It
// stays within the one folder; a caller wanting a subfolder's contents starts another iterator
// with the number returned.
int gd_bank_next(BankIterator* it, BankEntry* out) {
  const BankEntry* f = entry_at(it->bank, it->folder);
  if (!f || !f->folder) return 0;
  while (it->next < static_cast<int>(f->children)) {
    const int n = f->first_child + it->next++;
    const BankEntry* e = entry_at(it->bank, n);
    if (!e || !e->valid) continue;
    if (e->folder ? !(it->flags & GD_WALK_FOLDERS) : !(it->flags & GD_WALK_MODELS)) continue;
    if (out) {
      *out = *e;
      out->record = win::HGLOBAL();
    }
    return n;
  }
  return 0;
}

// Asks the bank as last scanned, not the disk, so a folder made since then is not found until a
// rescan.
int newfile_bank_folder_ok() {
  const std::string folder = models_guide_folder() + "New File\\";
  if (folder.size() > 260) return 0;
  return gd_bank_find_folder(gd_bank(), folder) ? 1 : 0;
}
