// The guide-object bank: the catalogue of the model files in the Guide
// Objects folder (one level of category folders), rebuilt by a rescan, with
// what each model's header says about showing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/kernel.h"

// One entry: entry 1 is the Guide Objects folder itself, a folder's
// children are consecutive entries.
struct BankEntry {
  std::string path;         // full path text of the folder or model file
  std::string name;         // the folder's name, or the file's without extension
  int32_t folder = 0;       // 1 for a folder
  int32_t shortcut = 0;     // 1 when reached through a shortcut
  int32_t valid = 0;        // folder listed, or model header read
  uint32_t children = 0;    // folder: number of children
  int32_t first_child = 0;  // folder: entry number of the first child
  int16_t type = 0;         // model: icon type
  int32_t symbol = 0;       // model: symbol number
  int32_t colour = 0;       // model: RGB colour (white for 0)
  int32_t several = 0;      // model: holds several icons
  win::HGLOBAL record{};    // model: copy of tag 8, owned by the bank
};

// A small general-purpose array of owned object pointers: a count, a used
// length, a growth step and a base of 0 or 1.
class PtrObject {
 public:
  virtual ~PtrObject() = default;
  // A copy of the object (none when memory runs out).
  virtual PtrObject* Copy() const = 0;
};
class PtrArray {
 public:
  PtrArray() = default;
  ~PtrArray();
  PtrArray(const PtrArray&) = delete;
  PtrArray& operator=(const PtrArray&) = delete;
  void Init(int count, int step, int base);
  // Each object copied; on failure everything copied so far is released
  // and 8 returned.
  int CopyFrom(const PtrArray& other);
  void Reset();
  bool Grow();
  PtrObject* Get(int index) const;  // none past the used length
  int Put(int index, PtrObject* object);
  int Remove(int index);  // 8004 for an empty slot
  int Used() const { return used_; }
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  int slot(int index) const { return index - base_; }
  std::vector<PtrObject*> items_;
  int initial_ = 0, step_ = 1, base_ = 0, used_ = 0;
};

class GuideObjectBank {
 public:
  virtual ~GuideObjectBank();
  // Empties the entries, freeing each model's tag-8 handle.
  virtual void Clear();
  std::vector<BankEntry> entries;  // entry n at n - 1
  int depth_limit = 2;
};

// The program's bank (made at start-up).
GuideObjectBank* gd_bank();
void gd_bank_init(GuideObjectBank* bank, int depth_limit);
void gd_bank_free(GuideObjectBank* bank);

// Rebuilds the bank from the Guide Objects folder (or the folder given,
// for tests); then every open dialog gets event 74 and every model palette
// re-lays itself out. 0 or an error: 160 no path, 5004 not a folder, 3 the
// folder does not exist, 8 memory, 8006 an entry could not be stored.
int gd_rescan_folder(GuideObjectBank* bank);
int gd_rescan_folder_at(GuideObjectBank* bank, const std::string& folder);
// Rescans since the last reset (tests).
int gd_rescan_count();
void gd_reset_rescan_count();
// Whether rescans show their messages (tests turn them off).
void gd_bank_set_quiet(bool quiet);

bool gd_bank_is_empty(const GuideObjectBank* bank);
int gd_bank_count(const GuideObjectBank* bank);
BankEntry gd_bank_entry(const GuideObjectBank* bank, int n);  // all zero out of range
// The display names of folder n's children added to a dialog list box
// (none: only counted): flags bit 0 folders, bit 1 models, bit 2 also
// sub-folders' children. The number added.
int gd_bank_list_children(const GuideObjectBank* bank, int n, win::HWND dialog, int item, int flags);
struct BankModelInfo {
  int16_t type = 0;
  int32_t symbol = 0;
  int32_t colour = 0;
  int32_t several = 0;
};
BankModelInfo gd_bank_model_info(const GuideObjectBank* bank, int n);
win::HGLOBAL gd_bank_model_record(const GuideObjectBank* bank, int n);
std::string gd_bank_model_path(const GuideObjectBank* bank, int n);
std::string gd_bank_folder_name(const GuideObjectBank* bank, int n);
std::string gd_bank_folder_path(const GuideObjectBank* bank, int n);
int gd_bank_find_folder(const GuideObjectBank* bank, const std::string& path);
int gd_bank_shortcut_flag(const GuideObjectBank* bank, int n);

enum : int { GD_WALK_FOLDERS = 1, GD_WALK_MODELS = 2, GD_WALK_DEEP = 4 };
struct BankIterator {
  const GuideObjectBank* bank = nullptr;
  int folder = 0;
  int next = 0;  // 0-based child position
  int flags = 0;
};
BankIterator gd_bank_iterator(const GuideObjectBank* bank, int folder, int flags);
// The entry number of the next valid child of the kinds asked (0 at the end).
int gd_bank_next(BankIterator* it, BankEntry* out);

// Whether the bank can take a folder of that name as a new category.
int newfile_bank_folder_ok();
