// The packaging and compacting writer: copies an open piece or library into
// a new record file (slot 25), either as an editable file with every unused
// icon number and all dead space squeezed out (compacting) or as the file a
// learner receives (packaging). It never changes the file it copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/node.h"
#include "store/title.h"

constexpr int FLW_DESTINATION = 25;
constexpr int FLW_CANCELLED = 1223;
constexpr uint32_t FLW_RESPONSE_LIMIT = 10239;

// Mode bits of the flags word.
enum : uint16_t {
  FLW_KEEP_LINK_NAMES = 0x0001,
  FLW_ALL_LIBRARIES_INTERNAL = 0x0002,
  FLW_REFERENCED_ONLY = 0x0004,
  FLW_MEDIA_INTERNAL = 0x0010,
  FLW_PACKAGE = 0x0020,
  FLW_COMPACT = 0x0040,
  FLW_PIECE = 0x0080,
  FLW_LIBRARY = 0x0100,
  FLW_PACKAGE_PIECE = 0x0200,
  FLW_RESOLVE_LINKS = 0x0400,
  FLW_RESPONSE_PASS = 0x0800,
};

// Bits of the mode argument of package_file.
enum : int {
  FLW_MODE_PACKAGE = 1 << 0,
  FLW_MODE_KEEP_LINK_NAMES = 1 << 1,
  FLW_MODE_ALL_INTERNAL = 1 << 2,
  FLW_MODE_REFERENCED_ONLY = 1 << 3,
  FLW_MODE_MEDIA_INTERNAL = 1 << 5,
};

// Entry state bits.
enum : uint32_t {
  FLW_STATE_LIBRARY_COUNTED = 0x1,
  FLW_STATE_WRITTEN = 0x4,
  FLW_STATE_REFS_DONE = 0x8,
};

struct IconMapEntry {
  uint16_t old_number;  // 0: the icon is not in the map
  uint16_t new_number;  // 0: not numbered yet
  uint32_t size;        // estimated stored size
  uint32_t state;
};

struct PageBudget {
  uint32_t header;
  uint32_t data;
  uint32_t text1;
  uint32_t text2;
};

// A deferral node: the perpetual responses of a tree, numbered as a group
// once half of the rest of the tree has been numbered.
struct DeferNode {
  std::vector<uint16_t> pending;
  uint32_t numbered = 0;
  uint32_t limit = 0;
  bool active = true;
};

// A block of memory the options own (a record taken from the source).
struct FlwBlock {
  win::HGLOBAL h = nullptr;
  FlwBlock() = default;
  FlwBlock(const FlwBlock&) = delete;
  FlwBlock& operator=(const FlwBlock&) = delete;
  FlwBlock(FlwBlock&& other) noexcept : h(other.h) { other.h = nullptr; }
  FlwBlock& operator=(FlwBlock&& other) noexcept {
    if (this != &other) {
      reset(other.h);
      other.h = nullptr;
    }
    return *this;
  }
  ~FlwBlock() { reset(); }
  void reset(win::HGLOBAL to = nullptr);
};

// A library variable used by included library content, keyed by its
// library file, the instance icon the reference names (0: the file's own
// variable) and its number there.
struct FlwVariableMapping {
  int16_t file;
  uint16_t slot;
  uint16_t number;
  uint16_t piece_number;  // 0: the name could not be read
  bool copy_value;
  bool adds = false;  // this use added the variable to the piece
};

// A user-code function of a library used by included library content.
struct FlwFunctionMapping {
  int16_t file;
  uint16_t number;
  uint16_t piece_number;  // 0: it could not be carried over
};

// A text style of a library used by included library content.
struct FlwStyleMapping {
  int16_t file;
  uint16_t number;
  uint16_t piece_number;
};

// What the library content of a packaged piece adds to the options.
struct FlwLibraryContent {
  std::vector<FlwVariableMapping> variables;
  std::vector<FlwFunctionMapping> functions;
  std::vector<FlwStyleMapping> styles;
  int32_t variable_count = 0;
  bool variables_added = false;
  FlwBlock names;                   // the variable names as the new file gets them
  FlwBlock values;                  // the value cells, long texts marked with their file
  std::vector<uint8_t> links;       // the library link table
  std::vector<uint8_t> list;        // the library list
  std::vector<uint8_t> link_names;  // the kept link names; empty: none written
  uint16_t internal_entry = 0;
  bool names_taken = false, values_taken = false, links_taken = false, list_taken = false;
  bool link_names_taken = false;
};

// An external file that sound icons link to, taken into a packaged piece:
// its size when sized, and once read the sound's header and the icon whose
// chunk records hold its samples for the others to share.
struct FlwExternalFile {
  std::string name;
  int32_t size = 0;
  bool read = false;
  std::vector<uint8_t> header;
  IconId owner = 0;
  // The data record of the first picture element that read the file, and
  // the format it was read as: later elements naming the file share it.
  uint16_t picture_record = 0;
  std::string picture_format;
};

struct PackageOptions {
  uint16_t flags = 0;
  int16_t source = 0;
  int16_t destination = 0;
  int32_t highest = 6;
  int32_t capacity = 256;
  int32_t record_estimate = 0;
  int32_t media_records = 0;
  std::vector<IconMapEntry> map;  // by old icon number
  std::vector<PageBudget> budgets;
  std::vector<uint16_t> by_new;  // new number to old number
  std::vector<DeferNode> chain;
  uint32_t response_size = 0;
  int32_t next_number = 7;
  uint16_t current_icon = 0;  // the icon being worked on, for error reports
  uint32_t title_bytes = 8;   // the new file's title table: only appended to
  int32_t progress = 0;
  int32_t range = 0;
  FlwLibraryContent library;
  std::vector<FlwExternalFile> external;  // by name, letter case aside
};

// What the writer tells and asks of the progress window; the defaults use
// the progress dialog of long operations. `fail_phase` lets a caller stop
// the writer at the start of a phase (by its string number) with an error.
struct FlwProgressHooks {
  void (*text)(const char* text) = nullptr;
  void (*range)(int32_t range) = nullptr;
  void (*position)(int32_t position) = nullptr;
  void (*enable_cancel)(int on) = nullptr;
  int (*cancelled)() = nullptr;
  int (*fail_phase)(int string_id) = nullptr;
  // The highest title offset the new file's header word may hold; tests
  // lower it to reach the limit without megabytes of titles.
  uint32_t title_offset_limit = ND_TITLE_OFFSET_MAX;
};
FlwProgressHooks& flw_progress_hooks();

// mode: FLW_MODE_* bits; 0 compacts. Answers 0 or an error code.
int package_file(int mode, int source, int destination);

// The icon the last phase worked on (old number), for error messages.
uint16_t flw_current_icon();

// ---- The phases (flwplan.cpp and flwwrite.cpp) ----
IconMapEntry* flw_icon_entry(PackageOptions* o, uint16_t old_number);
uint16_t flw_new_number(const PackageOptions* o, uint16_t old_number);
int flw_count_icons(PackageOptions* o);
int flw_compute_sizes(PackageOptions* o);
int flw_renumber_icons(PackageOptions* o);
int flw_write_icons(PackageOptions* o);
int flw_update_references(PackageOptions* o);
int flw_update_backpointers(PackageOptions* o);
// External media internal: a sound icon's linked file, counted once per
// file (its size, 0 when counted already or not taken in), and written
// into the new icon (0 also when it keeps its link; 5006 when the file
// changed since it was sized).
uint32_t flw_external_sound_size(PackageOptions* o, IconId icon);
int flw_write_external_sound(PackageOptions* o, IconId media, IconId target);
// The external media list shared by sounds and picture elements: the entry
// of a file (names compared without letter case), null when not listed;
// and a file put in while sizing, with the bytes it adds (0 when listed
// already or not there).
FlwExternalFile* flw_external_file(PackageOptions* o, const std::string& path);
uint32_t flw_external_add(PackageOptions* o, const std::string& path, int32_t records);
// The size of a file now (-1 when it cannot be measured).
int32_t flw_file_size(const std::string& path);
// Where a location names a file: found as given, along the search path or
// beside the piece; false when it is not there.
bool flw_locate_file(const char* stored, std::string* path);
// An expression block as packaging writes it: its first word the length,
// its third word the part of it that the runtime needs. A block whose
// words do not fit it is copied whole. The new length.
uint16_t flw_cut_expression_block(uint8_t* block, uint16_t length);
// Every value cell of a tagged list whose long text is a record of the
// source gets a copy of that record in the new file; 0 or an error.
// With `marked` the cells name the file their record is in (word 5 of the
// cell), else the source is meant.
int flw_copy_long_texts(PackageOptions* o, uint8_t* list, uint32_t length, bool marked = false);
// Whether packaging drops a node-data tag (tags only the editor reads).
bool flw_editor_tag(int16_t tag);
// The children of an icon in walking order: a framework's entry pane, its
// exit pane, then its pages; anything else its flowline.
std::vector<IconId> flw_children(IconId icon);

// ---- Library content (flwlib.cpp) ----
// How the packaging request packages one library of the open-files table:
// its content merged into the piece, or the library kept separate under a
// name of its own. They shape only what the writer writes; the open-files
// table and the source's records stay as they are.
struct FlwLibraryPackaging {
  uint16_t entry = 0;
  bool internal = false;
  std::string name;  // empty: the library keeps its own
};
void flw_set_library_packaging(std::vector<FlwLibraryPackaging> settings);
const FlwLibraryPackaging* flw_library_packaging(uint16_t entry);

// How an icon of the source is linked to a library icon and whether that
// icon's content goes into the packaged piece.
struct FlwLibraryLink {
  bool linked = false;  // the icon names a link that is resolved
  uint16_t link = 0;
  uint16_t entry = 0;  // the open-files entry of the library
  IconId library_icon = 0;
  bool other_file = false;
  bool include = false;  // its content is merged into the linking icon
};
bool flw_library_link_info(const PackageOptions* o, IconId icon, FlwLibraryLink* out);
// The library icon whose content is merged into the icon, 0 when none.
IconId flw_merged_from(const PackageOptions* o, IconId icon);
int flw_prepare_variables(PackageOptions* o);
int flw_prepare_variable_values(PackageOptions* o);
// Into the new file, once the source's function records are there.
int flw_prepare_functions(PackageOptions* o);
// The new file's style table loaded from its copy of the source's record
// (every mode); when packaging a piece, the styles included library content
// uses copied into it with their custom cursors.
int flw_prepare_styles(PackageOptions* o);
// The styles that link to an icon name its new number; a style copied from
// a library, whose icon was not written, links to none.
int flw_update_style_links(PackageOptions* o);
int flw_prepare_library_list(PackageOptions* o);
int flw_prepare_library_links(PackageOptions* o);
// The link table of a packaged piece names only the links it keeps by
// name (keep link names: those used and resolved), and the names record
// holds just those; without keep link names there is none.
int flw_prepare_link_names(PackageOptions* o);
// Writes a record the preparations hold into the new file under the
// directory word; false when the options hold none for it.
bool flw_prepared_record(PackageOptions* o, int word, int* error);
// The references of a new icon whose content came from a library icon.
int flw_remap_library_refs(PackageOptions* o, IconId target, IconId library_icon);

// Progress steps shared by the phases: 0, or FLW_CANCELLED when Cancel
// was pressed (only while `cancellable`).
int flw_step(PackageOptions* o, bool cancellable);
int flw_phase(PackageOptions* o, int string_id);
