// The icon clipboard: copied, cut and cleared icons travel as one block, a
// whole record file of the piece store held in memory (open as file 24
// while it is written or read), holding copies of the icons with the
// variables, functions and styles they use, and a clipboard record of
// tagged blocks (a header and four translation tables). Copy and Cut put
// the block on the clipboard; Cut and Clear keep it as the undo store and
// remove the icons; Undo of a Cut or Clear puts them back from the store.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "frame/set.h"
#include "store/node.h"
#include "store/utils.h"
#include "win/kernel.h"

struct EditAction;
class MemoryFile;
class PathObject;
struct DialogEvent;

constexpr int CB_FILE = 24;  // the block's slot while it is written or read
constexpr uint32_t CB_HEADER_SIZE = 96;
constexpr int32_t CB_VERSION = -8;
constexpr int16_t CB_RECORD_TYPE = 18;
constexpr int CB_IX_RECORD = 18;  // index slot of the file's clipboard record
constexpr const char* CB_FORMAT_NAME = "Quillon 5 Icons";
constexpr int CB_PICTURE_WIDTH = 300, CB_PICTURE_HEIGHT = 111;

enum : int16_t {
  CB_TAG_HEADER = 2,
  CB_TAG_ICONS = 3,
  CB_TAG_FUNCTIONS = 6,
  CB_TAG_STYLES = 7,
  CB_TAG_DESCRIPTION = 8,
  CB_TAG_VARIABLES = 9,
};

enum : int {
  CB_OP_CUT = 1,
  CB_OP_COPY = 2,
  CB_OP_CLEAR = 4,
};

// Selection too large for a translation table (a tagged entry holds at most
// 65,498 bytes of 4- or 8-byte elements).
constexpr int CB_ERR_TOO_MANY = 5008;
constexpr int CB_ERR_INTERNAL = 5000;

struct ClipHeader {
  uint32_t signature = 0;
  uint32_t length = CB_HEADER_SIZE;
  uint32_t date = 0;  // seconds since 1899-12-31 00:00 local time
  uint32_t tick = 0;  // millisecond tick at creation
  int32_t version = CB_VERSION;
  uint16_t attached = 0;  // a container was copied with its attached icons
  uint32_t stamp = 0;     // instance stamp of the writing copy
  char description[32] = {};
  uint8_t charset = 0;
  int16_t multiple = 0;
  int16_t first_type = 0;
  int32_t symbol = 0;
  uint16_t locked = 0;  // copied from inside a locked guide object
  uint32_t colour = 0;
};
void cb_header_pack(const ClipHeader& header, uint8_t out[CB_HEADER_SIZE]);
// False when fewer than 96 bytes are there.
bool cb_header_unpack(const uint8_t* data, uint32_t size, ClipHeader* out);

struct ClipIconMapEntry {
  uint16_t source, copy;
};
struct ClipVariableEntry {
  uint16_t variable, owner, copy_variable, copy_owner;
};
struct ClipNumberEntry {  // functions and styles
  uint16_t source, copy;
};
struct ClipTables {
  std::vector<ClipIconMapEntry> icons;  // sorted by copy number
  std::vector<ClipVariableEntry> variables;
  std::vector<ClipNumberEntry> functions;
  std::vector<ClipNumberEntry> styles;
};

struct ClipPendingKey {
  uint16_t key;  // the negative slot, as stored
  uint16_t target;
  bool operator==(const ClipPendingKey&) const = default;
};
struct ClipRemovalRun {
  uint16_t parent;
  int16_t first;  // 1-based position
  int16_t list;
  int16_t length;
  uint16_t first_icon;
};
struct ClipRemovedIcon {
  uint16_t icon;
  int16_t now;  // the negated icon number, or the icon that replaced it
};

// The clipboard cache (the block this copy last put on the clipboard) and
// the undo store (the block of the last Cut or Clear).
struct ClipCache {
  bool held = false;
  ClipHeader header;
  int file = 0;
  std::vector<uint16_t> referrers;   // sorted
  std::vector<ClipPendingKey> keys;  // sorted by key
  std::vector<uint16_t> external;    // sorted
  std::vector<ClipRemovalRun> runs;
  std::vector<ClipRemovedIcon> removed;
  ClipTables tables;
  // The first shown attached icon (0-based) of each taken container that a
  // map window showed, by source number: Undo shows the same ones again.
  std::vector<std::pair<uint16_t, int16_t>> tops;
  win::HGLOBAL block{};  // the undo store's own copy
  uint32_t length = 0;
};
const ClipCache& cb_clipboard_cache();
const ClipCache& cb_undo_store();

// The working state of one write.
struct ClipContext {
  int operation = CB_OP_COPY;
  IconId map = 0;
  std::vector<IconId> selected;  // sorted
  std::vector<IconId> copied;    // every icon taken, sorted
  ClipHeader header;
  int tops = 0;
  int source = 0;
  IconId first = 0;
  std::vector<uint16_t> referrers, referenced, external;
  std::vector<ClipPendingKey> keys;
  std::vector<ClipRemovalRun> runs;
  ClipTables tables;
  uint32_t kind = 0;  // the block file's record-file kind
};

// ---- Start-up and the format ----
// Registers the clipboard format; 0 when it cannot be registered.
int cb_startup();
void cb_shutdown();
uint32_t cb_format();
bool cb_clipboard_has_icons();

// ---- The block file ----
// Creates a new block file in slot 24 of the kind ("QCLP" or "QMOD") over
// a memory file of the initial capacity; 0 or an error.
int cb_create_block_file(uint32_t kind, uint32_t capacity, MemoryFile** out);
// Opens a copy of a block's bytes in slot 24, checking its kind; 0 or an
// error.
int cb_open_block_file(win::HGLOBAL data, uint32_t length, uint32_t kind, MemoryFile** out);
// Closes slot 24 and frees the memory file; with `take`, the file's bytes
// are handed over (shrunk to their length) instead of freed.
void cb_close_block_file(MemoryFile* file, win::HGLOBAL* take = nullptr, uint32_t* length = nullptr);
// The open block's clipboard record: its header and tables.
int cb_read_record(ClipHeader* header, ClipTables* tables);
int cb_write_record(const ClipHeader& header, const ClipTables& tables);

// ---- Copy, Cut, Clear ----
int cb_copy_selection(EditAction* action);
int cb_write_block(ClipContext* context);
void cb_drop_undo_store();
void cb_drop_caches();
// Asks the open calculation editors that show a selected icon (or one
// inside it) to store their text, closing them when `remove`; false when
// one refuses.
bool cb_close_dialogs_of(bool remove, bool ask, int file, const std::vector<IconId>& selection);
// The calculation editors' side, installed by them; unset, none is open.
struct CbHooks {
  bool (*close_editors)(bool remove, bool ask, int file, const std::vector<IconId>& icons) = nullptr;
};
CbHooks& cb_hooks();

// ---- Undo of Cut and Clear ----
int cb_undo_remove(EditAction* action);

// ---- Pending links ----
// The next key of the program-wide counter (-30000 up to -2, then again),
// passing over keys that either cache still holds.
int16_t cb_next_key();
void cb_set_key_counter(int16_t next);
// Releases a cache: pending references of its referrers whose keys neither
// cache knows are cleared; harmless twice.
void cb_release_clipboard_cache();

// ---- Paste ----
// What the caller of a paste gives and gets back. All zero for a paste of
// the clipboard; a model paste names its file.
struct VariableConflict;
struct PasteRequest {
  const PathObject* path = nullptr;  // the model file; none: the clipboard
  IconId target = 0;                 // out: the icon the pasted icons went into
  IconId wizard = 0;                 // out: the first guide object to run its wizard
  bool lock = false;                 // lock guide objects marked lock-when-pasted
  bool wizard_path = false;          // find a missing wizard next to the model file
  // For a model: given the conflict list while the block is open, may
  // give variables new names (the model's own choice, as no one is asked).
  void (*model_conflicts)(int file, std::vector<VariableConflict>* list) = nullptr;
};

// One file-level variable of the block whose name the target file has too.
struct VariableConflict {
  uint16_t variable = 0;            // its number in the block
  char name[UT_NAME_MAX + 1] = {};  // the name it will have in the target
  uint8_t renamed = 0;              // the author gave it another name
  char spare[64 - 2 - (UT_NAME_MAX + 1) - 1] = {};
};
static_assert(sizeof(VariableConflict) == 64);

// The dialogs a paste asks; unset, the variable conflicts are not asked
// about (the target's variables are used), dialog 173 asks about styles and
// no response type is asked for.
struct PasteHooks {
  // Dialog 166 over the conflict list: 1 OK (names written back), 0 Cancel.
  int (*variable_conflicts)(int file, std::vector<VariableConflict>* list) = nullptr;
  // Dialog 173: 1 keep the target's style of the name, 2 keep the
  // attributes in a new style, 0 Cancel.
  int (*style_conflict)() = nullptr;
  // Dialog 131 for a pasted last response.
  void (*response_type)(IconId icon) = nullptr;
};
PasteHooks& cb_paste_hooks();

// Dialog 166 "Variable Name Conflicts" (a framework dialog); installing it
// makes it the paste's variable conflict question.
constexpr int CB_CONFLICTS_DIALOG = 166;
int32_t cb_variable_conflicts_dialog(int event, DialogEvent* record);
void cb_install_conflicts_dialog();

// Edit action 3 (and the models' insertion with a request): 1 when done or
// quietly cancelled, 0 after a failure (the caller drops the undo).
int cb_paste(EditAction* action, PasteRequest* request);

// ---- What tests drive ----
// The tick of the last block written (0 before the first).
uint32_t cb_last_tick();
