// The font map: the program's one table of rules by which a face of one
// platform shows as a face (and size) of the other, kept with each piece as
// a record and in the editable text file FONTMAP.TXT in the program's folder.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/fs_w.h"
#include "win/kernel.h"

// A rule, also its stored form.
struct FontMapRule {
  int32_t source;        // name id; FMAP_ANY_FONT for any font
  int32_t target;        // name id; 0 for none
  uint16_t source_size;  // 0: the name rule
  uint16_t target_size;
  uint32_t flags;
};
static_assert(sizeof(FontMapRule) == 16);

constexpr int32_t FMAP_ANY_FONT = -2;
constexpr int32_t FMAP_PROBE = -1;
constexpr int32_t FMAP_FIRST_NAME = 8;  // ids are offsets behind the pool's 8-byte head

enum : uint32_t {
  FMR_ALWAYS = 0x01,
  FMR_NO_TRANSLATE = 0x02,
  FMR_TESTED = 0x04,
  FMR_INSTALLED = 0x08,
  FMR_CHOSEN = 0x10,
  FMR_FROM_STYLES = 0x20,
  FMR_RUNNING_MARKS = FMR_TESTED | FMR_INSTALLED | FMR_CHOSEN,
};

enum : uint32_t {
  FMAP_SET_UP = 0x01,
  FMAP_LINE_ERROR = 0x02,
  FMAP_TEXT_READ = 0x04,
  FMAP_CHANGED = 0x08,
  FMAP_SNAPSHOT_ASKED = 0x10,
  FMAP_SNAPSHOT_TAKEN = 0x20,
};

// The stored record.
constexpr int16_t FMAP_RECORD_TYPE = 40;
constexpr int16_t FMAP_TAG_HEADER = 1;
constexpr int16_t FMAP_TAG_POOL = 2;
constexpr int16_t FMAP_TAG_INDEX = 3;
constexpr int16_t FMAP_TAG_RULES = 100;  // + direction
constexpr uint32_t FMAP_HEADER_SIZE = 32;
constexpr uint32_t FMAP_OLD_HEADER_SIZE = 16;
constexpr int FMAP_ERR_NO_NUMBER = 5003;

class FontMapFile {
 public:
  virtual ~FontMapFile();

  std::vector<char> pool;             // 8-byte head (a zero and the used size), then NUL-ended names
  std::vector<int32_t> index;         // name ids sorted by their names, bytewise with case
  std::vector<FontMapRule> rules[2];  // 0: Mac to Windows, 1: Windows to Mac
  uint32_t flags = 0;
  const char* probe = nullptr;
  struct {
    std::vector<char> pool;
    std::vector<int32_t> index;
    std::vector<FontMapRule> rules[2];
    uint32_t flags = 0;
  } snapshot;
};

extern FontMapFile* g_fontmap;

int fmap_startup();
int fmap_shutdown();
int fmap_init();
int fmap_reset();

// 1 when the map is made and holds a rule.
int fmap_loaded();
int fmap_map_font(char* name, int name_size, int32_t* size, int* translate, int target_platform,
                  const char* source_name, int32_t source_size, int source_platform);
int fmap_map_size(const char* target_name, int32_t* size, int target_platform, const char* source_name,
                  int32_t source_size, int source_platform);
int fmap_add_rule(const char* target_name, int target_size, int target_platform, const char* source_name,
                  int source_size, int source_platform, bool translate, bool from_file);
// Whether the pair has rules; the array (0 or 1) and the index of its first
// rule come back.
bool fmap_pair_exists(const char* source_name, int source_platform, const char* target_name,
                      int target_platform, int* array, int* index);
int fmap_find_name(const char* name, int32_t* id, bool add);
// The name an id stands for ("" for 0, FMAP_ANY_FONT and unknown ids).
const char* fmap_name(int32_t id);

int fmap_open_for_file(int file);
int fmap_load_from_file(int file);
int fmap_save_to_file(int file);
int fmap_load_default_text();
int fmap_read_text(const char* path, bool merge);
// The same over a file open for reading, which it closes; `path` names it
// in reports.
int fmap_read_open_text(FsFile file, const char* path, bool merge);
int fmap_write_text(const char* path);
// The program folder's FONTMAP.TXT.
int fmap_default_text_path(char* buffer, int size);

int fmap_begin_edit();
void fmap_cancel_edit();
void fmap_end_edit();

int fmap_platform_of_token(int token);
int fmap_token_of_platform(int platform);

// Byte-order conversion of one block of a stored record; reading: from the
// other order into this machine's.
void fmap_swap_record(int16_t tag, uint8_t* block, uint32_t size, int reading);
// Checks a stored record's tagged list (the bytes there); 0 when it can be
// loaded, else 5000.
int fmap_check_record(const uint8_t* list, uint32_t size);
// Replaces the rules by a stored record's; a record that does not check is
// a bad header: the map is reset and nothing is loaded.
int fmap_load_record(const uint8_t* list, uint32_t size);
// A new tagged list of the map's record blocks (not the character maps').
win::HGLOBAL fmap_pack_record_list(uint32_t* size);
