// Character maps between the Windows and Macintosh single-byte sets: two
// 256-entry tables, kept with each piece file and in the font mapping file.
#pragma once

#include <cstdint>

struct FontMapReader;
struct FontMapWriter;
struct StringArray;

// Token kinds of the font mapping file, the maps' text form.
enum : int {
  FONTMAP_TOKEN_COMMENT = 4,
  FONTMAP_TOKEN_MAC = 6,
  FONTMAP_TOKEN_WIN = 7,
  FONTMAP_TOKEN_LINE_END = 12,
  FONTMAP_TOKEN_COLON = 14,
  FONTMAP_TOKEN_ARROW = 15,
  FONTMAP_TOKEN_TEXT = 16,
  FONTMAP_TOKEN_NUMBER = 17,
  FONTMAP_TOKEN_END = 18,
};

// Services of higher subsystems that the maps reach through hooks, each
// installed by its subsystem's start-up routine: the piece store keeps the
// maps with each piece file, the file operations name the current piece, the
// text subsystem reads and writes the font mapping file. Unset, there is no
// current piece, nothing is stored (loads keep the defaults, saves answer
// 5003) and the text form reads as ended and writes nothing (answers 2).
struct CmapHooks {
  int (*current_file)() = nullptr;  // 0: none
  // The options kept with a file; non-zero when it holds them.
  int (*load_options)(int file, int32_t* options) = nullptr;
  int (*save_options)(int file, int32_t options) = nullptr;  // 0 or an error
  // Table t (0: Mac to Windows, 1: Windows to Mac) as the file holds it, 256
  // bytes; non-zero when the file holds a whole one.
  int (*load_table)(int file, int t, uint8_t* table) = nullptr;
  // Writes the options and both tables; 0 or an error.
  int (*save_maps)(int file, int32_t options, const uint8_t* table0, const uint8_t* table1) = nullptr;
  // The next token; a number token's value goes to *number.
  int (*next_token)(FontMapReader* reader, int32_t* number) = nullptr;
  int (*write_token)(FontMapWriter* writer, int kind, const char* text, int32_t number, int blank) = nullptr;
};
CmapHooks& cmap_hooks();

enum : int { CMAP_WIN = 1, CMAP_MAC = 2 };

// State bits.
enum : uint32_t {
  CMAP_STATE_MADE = 1u << 0,
  CMAP_STATE_FROM_FILE = 1u << 1,
  CMAP_STATE_EDITING = 1u << 2,
  CMAP_STATE_BACKUPS = 1u << 3,
};
// Option bits stored with each file.
enum : uint32_t {
  CMAP_OPT_TITLES = 1u << 3,
  CMAP_OPT_CALCULATIONS = 1u << 5,
  CMAP_OPT_6 = 1u << 6,
  CMAP_OPT_KEYWORDS = 1u << 7,
  CMAP_OPT_DEFAULT = 0xE8,
};

// Piece-file storage.
constexpr int16_t CMAP_TAG_OPTIONS = 62;  // of the file's icon 1
constexpr int16_t CMAP_TAG_TABLE0 = 200;  // of the font map record
constexpr int16_t CMAP_TAG_TABLE1 = 201;
constexpr uint16_t CMAP_RECORD_TYPE = 40;
constexpr int CMAP_INDEX_SLOT = 37;

class CharMapTable {
 public:
  virtual ~CharMapTable();
  uint8_t* tables[2] = {nullptr, nullptr};  // 0: Mac to Windows, 1: Windows to Mac
  uint32_t state = 0;
  uint32_t options = 0;
  uint8_t* backups[2] = {nullptr, nullptr};  // upper halves
  uint32_t saved_state = 0;
  uint32_t saved_options = 0;
};

extern CharMapTable* g_charmap;

int charmap_init();
void charmap_shutdown();

int cmap_load_for_file(CharMapTable* map, int file);
int cmap_save_for_file(CharMapTable* map, int file);
int cmap_save_options(CharMapTable* map);
int cmap_set_icon_titles(CharMapTable* map, int on);
int cmap_set_calculations(CharMapTable* map, int on);
int cmap_set_option6(CharMapTable* map, int on);
int cmap_set_keywords(CharMapTable* map, int on);
int cmap_maps_icon_titles(const CharMapTable* map);
int cmap_maps_calculations(const CharMapTable* map);
int cmap_table_flag6(const CharMapTable* map);
int cmap_maps_keywords(const CharMapTable* map);
void cmap_default_options(CharMapTable* map);
uint8_t* cmap_table(CharMapTable* map, int from, int to);
int cmap_map_text(CharMapTable* map, char* text, int from, int to);
int cmap_map_bytes(CharMapTable* map, char* bytes, int32_t length, int from, int to);
int cmap_map_string_at(CharMapTable* map, StringArray* strings, uint32_t offset, int from, int to);
int cmap_has_high_chars(const char* text);
int cmap_has_high_bytes(const char* bytes, int32_t length);
void cmap_begin_edit(CharMapTable* map);
int cmap_make_backups(CharMapTable* map);
void cmap_cancel_edit(CharMapTable* map);
void cmap_end_edit(CharMapTable* map);
int cmap_reset(CharMapTable* map);
int cmap_read_line(CharMapTable* map, FontMapReader* reader, int from, int* error);
int cmap_write_all(CharMapTable* map, FontMapWriter* writer);
