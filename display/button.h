// The button library: the built-in table of standard and strip buttons, the
// buttons each open file keeps in its button list (record type 31) and
// information list (record type 33), their identifiers, lookup, numbering,
// copying between files, use counts, same-as resolution of the per-state
// data, equality and the byte-order conversion of both lists' blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/node.h"
#include "store/record.h"
#include "win/kernel.h"

// Bits 0-15 the button number, bits 16-31 the open file (0: the current one).
using ButtonId = uint32_t;

constexpr int BTN_BUILTIN_COUNT = 52;
constexpr int BTN_STATE_COUNT = 8;
constexpr uint16_t BTN_FIRST_NUMBER = 100;
constexpr uint16_t BTN_OLD_FIRST_NUMBER = 39;
constexpr int16_t BTN_BASE_TAG = 1;
constexpr int16_t BTN_LIST_TYPE = 31;
constexpr int16_t BTN_INFO_TYPE = 33;
constexpr int16_t BTN_PICTURE_TYPE = 52;
constexpr int16_t BTN_STATE_DATA_TYPE = 57;
constexpr int16_t BTN_DEFAULT_TAG = 59;  // on the file's first icon
constexpr uint16_t BTN_VERSION = 6;
constexpr int BTN_NAME_MAX = 79;
// The largest offscreen surface a button is drawn or built in (pixels).
constexpr int64_t BTN_MAX_SURFACE_PIXELS = 4096 * 4096;
// The sound chunk list of state 7 when state 0 also keeps a format block
// under tag 8 (both claim tag 8 otherwise).
constexpr int16_t BTN_STATE7_SOUND_TAG = 16;

// Record flags.
constexpr uint8_t BTN_CUSTOM = 0x01, BTN_STANDARD = 0x02, BTN_STRIP = 0x04, BTN_LABEL_DOWN = 0x08,
                  BTN_TOGGLE = 0x10, BTN_LABEL_BESIDE = 0x20, BTN_TRANSPARENT = 0x40, BTN_COMPOSITE = 0x80;
// State flags.
constexpr uint8_t BTN_IMAGE_SAME = 0x01, BTN_IMAGE_OWN = 0x02, BTN_SOUND_SAME = 0x04, BTN_SOUND_OWN = 0x08,
                  BTN_LABEL_SAME = 0x10, BTN_LABEL_OWN = 0x20, BTN_SMOOTH_LABEL = 0x40;
// Kinds of per-state data.
constexpr int BTN_KIND_IMAGE = 0, BTN_KIND_LABEL = 1, BTN_KIND_SOUND = 2;

struct ButtonState {
  uint8_t flags;
  uint8_t row;
  uint8_t align;  // 0 centred, 1 left, 2 right
  uint8_t reserved;
  int16_t label[4];  // left, top, right, bottom, relative to the button's origin
  int16_t offset[2];
  int16_t style;
};
static_assert(sizeof(ButtonState) == 18, "a button state is 18 bytes");

struct ButtonRecord {
  uint8_t flags;
  uint8_t depth;
  int16_t width;
  int16_t height;
  uint16_t source;      // picture record, standard kind or bitmap resource
  uint16_t state_data;  // record of the sounds, 0 none
  ButtonState states[BTN_STATE_COUNT];
};
static_assert(sizeof(ButtonRecord) == 154, "a button record is 154 bytes");
static_assert(offsetof(ButtonRecord, states) == 10, "states follow the head");

struct ButtonInfoState {
  uint8_t reserved[2];
  int16_t width, height;
  uint8_t sound_sum[4];  // little-endian i32, unaligned in the stored layout
};
static_assert(sizeof(ButtonInfoState) == 10, "an info state is 10 bytes");

struct ButtonInfo {
  uint8_t flags;  // bit 0 hidden
  uint8_t charset;
  int16_t uses;
  char name[80];
  int32_t image_sum;
  ButtonInfoState states[BTN_STATE_COUNT];
};
static_assert(sizeof(ButtonInfo) == 168, "a button info is 168 bytes");
static_assert(offsetof(ButtonInfo, image_sum) == 84 && offsetof(ButtonInfo, states) == 88, "info layout");

uint32_t btn_info_sound_sum(const ButtonInfo* info, int s);
void btn_info_set_sound_sum(ButtonInfo* info, int s, uint32_t sum);

// ---- Identifiers and lookup ----
constexpr ButtonId btn_make_id(int file, int number) {
  return (static_cast<uint32_t>(file) << 16) | (static_cast<uint32_t>(number) & 0xFFFFu);
}
constexpr int btn_id_number(ButtonId id) {
  return static_cast<int>(id & 0xFFFFu);
}
int btn_id_file(ButtonId id);  // the current file when the high half is 0
bool btn_is_builtin(ButtonId id);
bool btn_id_is_valid(ButtonId id);
int btn_current_file();

// Built-in slots directly; a file button's block in its list, held until
// unlock (null when absent or not 154 bytes long).
ButtonRecord* btn_lock_record(ButtonId id);
void btn_unlock_record(ButtonId id, ButtonRecord* record, bool changed);
ButtonInfo* btn_lock_info(ButtonId id);
void btn_unlock_info(ButtonId id, ButtonInfo* info, bool changed);
win::HGLOBAL btn_copy_record(ButtonId id);
win::HGLOBAL btn_copy_info(ButtonId id);

RecordId btn_list_id(int file);
RecordId btn_info_list_id(int file);
RecordId btn_list_get_or_create(int file);
RecordId btn_info_list_get_or_create(int file);
// Forgets list numbers of the file whose records no longer exist.
void btn_forget_empty_lists(int file);
// The tags of the button list in stored order, base block excluded; the
// number written into `out`, at most `max`.
int btn_list_numbers(int file, uint16_t* out, int max);

int btn_builtin_default();
void btn_file_default_button(int file, ButtonId* out);
ButtonId btn_icon_button_id(IconId icon);

using BtnEnumProc = int (*)(ButtonId id, uint8_t flags, ButtonRecord* record, ButtonInfo* info, int uses,
                            void* context);
ButtonId btn_enumerate(int file, BtnEnumProc callback, void* context, bool builtin);

// ---- Creating, copying and deleting ----
win::HGLOBAL btn_new_record(int file);
win::HGLOBAL btn_new_info();
void btn_reset_states(ButtonRecord* record, int file);
ButtonId btn_add_to_file(int file, const ButtonRecord* record, const ButtonInfo* info);
int btn_store(ButtonId id, const ButtonRecord* record, const ButtonInfo* info);
void btn_delete(ButtonId id);
void btn_free_data(ButtonRecord* record, int file);
int btn_copy_data_to_file(ButtonRecord* record, int from, int to, bool with_styles);
int btn_duplicate_into_file(int to, ButtonId id, win::HGLOBAL* out);
ButtonId btn_copy_into_file(int to, ButtonId id, const ButtonInfo* info);
bool btn_equal(const ButtonRecord* a, const ButtonInfo* ai, int afile, const ButtonRecord* b,
               const ButtonInfo* bi, int bfile);
ButtonId btn_find_identical(int to, const ButtonRecord* record, const ButtonInfo* info, int source_file);
ButtonId btn_import(int to, ButtonId id);

// ---- Use and references ----
void btn_add_use(ButtonId id);
void btn_release_use(ButtonId id);
int btn_use_count(ButtonId id);
void btn_set_icon_button(IconId icon, ButtonId id);
void btn_icon_deleted(IconId icon);
void btn_icon_copied(IconId from, IconId to);

// ---- State data ----
bool btn_state_flag(const ButtonRecord* record, int s, int kind);
bool btn_state_same_as(const ButtonRecord* record, int s, int kind);
void btn_set_same_as(ButtonRecord* record, int s, int kind, bool on);
int btn_resolve_state(const ButtonRecord* record, int s, int kind);
void btn_set_state_has(ButtonRecord* record, int file, int s, int kind, bool on);
int btn_label_style(const ButtonRecord* record, int s);
void btn_set_label_style(ButtonRecord* record, int s, int style);
int btn_label_align(const ButtonRecord* record, int s);
void btn_set_label_align(ButtonRecord* record, int s, int align);
void btn_label_rect(const ButtonRecord* record, int s, win::RECT* out);
void btn_image_offset(const ButtonRecord* record, int s, int* x, int* y);
void btn_set_image_offset(ButtonRecord* record, int s, int x, int y);
void btn_size(const ButtonRecord* record, int* width, int* height);
void btn_copy_state_from_same_as(ButtonRecord* record, int s, int kind);
void btn_set_smooth_label(ButtonRecord* record, int s, bool on);
bool btn_smooth_label(const ButtonRecord* record, int s);
uint32_t btn_label_color(const ButtonRecord* record, int file, int s);
// The resolved label style's font name (at most 31 characters), point size
// and style bits, for the Button Editor's font menus.
void btn_label_font_info(const ButtonRecord* record, int file, int s, char* face, int face_size, int* points,
                         uint32_t* bits);
void btn_set_toggle(uint8_t* flags, bool on);
bool btn_row_shared(const ButtonRecord* record, int s);
int btn_count_states(const ButtonRecord* record, uint8_t bits);
bool btn_test_flag0(const ButtonRecord* record);
bool btn_is_standard(const ButtonRecord* record);
bool btn_is_toggle(const ButtonRecord* record);
bool btn_is_composite(const ButtonRecord* record);
bool btn_has_picture(const ButtonRecord* record);
bool btn_has_state_data(const ButtonRecord* record);
bool btn_is_mac_push(const ButtonRecord* record);
bool btn_is_win95_toggle(const ButtonRecord* record);
void btn_update_composite(ButtonRecord* record);
int btn_state_choice_text(const ButtonRecord* record, int s, int kind, char* buffer, int size, bool* has,
                          bool* same_as);
void btn_own_choice_text(int kind, char* buffer, int size);
const char* btn_info_name(ButtonInfo* info);
void btn_info_set_name(ButtonInfo* info, const char* text);
bool btn_info_hidden(const ButtonInfo* info);
uint32_t btn_stored_size(ButtonId id);
// The tag under which a state's sound chunk list lies in a state-data
// record (state 7's moves to 16 when state 0's format block holds tag 8).
int16_t btn_sound_list_tag(RecordId state_data, int s);

// A stored record block as read from a file: false for a block of another
// length or with fields that cannot name anything (standard kind outside
// 1..12, strip resource outside 212..251, negative sizes, rows past the
// strip); such a block counts as absent.
bool btn_record_from_block(const uint8_t* data, uint32_t length, ButtonRecord* out);

// A file's own button by number, whatever the number (old files keep
// numbers from 39, which the built-in slots also use); false when absent or
// of another length.
bool btn_read_file_record(int file, int number, ButtonRecord* out);
bool btn_read_file_info(int file, int number, ButtonInfo* out);
int btn_write_file_record(int file, int number, const ButtonRecord* record);
int btn_write_file_info(int file, int number, const ButtonInfo* info);

// ---- Byte order ----
int btn_swap_list_block(int16_t tag, void* block, uint16_t length, int reading);
int btn_swap_info_block(int16_t tag, void* block, uint16_t length);

// ---- Life cycle and store hooks ----
int btn_startup();
void btn_shutdown();
void btn_file_opened(int file, bool skip_upgrade);
void btn_file_new(int file);
// The button halves of the store's copy and release hooks.
int btn_copy_icon_buttons(uint32_t source, uint32_t target);
void btn_release_icon_buttons(IconId icon);
// The built-in table (tests and the drawing code read it).
ButtonRecord* btn_builtin_record(int slot);
ButtonInfo* btn_builtin_info(int slot);
