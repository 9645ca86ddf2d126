// The program-wide font name table (each face's Windows and Mac names,
// missing ones filled in through the font map) and font table (one text
// style per face and size in use), with their stored forms in a file's
// style table record.
#pragma once

#include <cstddef>
#include <cstdint>

struct FlexBuffer;
struct TextStyle;

// Flags of a font name entry.
constexpr uint16_t TFN_FROM_MAC = 0x10;
constexpr uint16_t TFN_FROM_WIN = 0x20;
constexpr uint16_t TFN_TRANSLATE = 0x40;  // characters translated between the platforms
constexpr uint16_t TFN_MAPPED = 0x80;     // one side's name came from the font map

constexpr uint16_t TFN_STORED_MARKER = 0xFFFF;
constexpr size_t TFN_STORED_HEADER = 128;
constexpr size_t TFN_STORED_ENTRY = 128;
constexpr size_t TFN_STORED_HEADER_V0 = 4;
constexpr size_t TFN_STORED_ENTRY_V0 = 64;
constexpr size_t TFT_STORED_ENTRY = 64;

// ---- Font name table (numbers from 1; 0 = no font) ----

int tfn_add(const char* name, int platform);
void tfn_set_name(int number, int platform, const char* name, uint16_t flags);
void tfn_set_flags(int number, uint16_t flags);
// The name on a platform, supplied through the font map when missing; gives
// its length (0 and an empty buffer for number 0 or another platform).
int tfn_get_name(int number, int platform, char* buffer, int size);
int tfn_get_stored_name(int number, int platform, char* buffer, int size);
uint16_t tfn_flags(int number);
uint16_t tfn_entry_flags(int number);
int tfn_find(int platform, const char* name);
int tfn_count();
void tfn_count_uses();
int tfn_next_used(int number);
int tfn_use_count(int number);
void tfn_keep_platform_all(int platform);
int tfn_write(FlexBuffer* buffer);
// The program's number for entry n of a stored table of `size` bytes.
int tfn_read_entry(int stored_number, const uint8_t* block, size_t size);
// Direction 1: the block is in the other byte order. 0 for a block too
// short for its header or entries (nothing converted), else 1.
int tfn_swap(uint8_t* block, size_t size, int direction);
void tfn_free();

// ---- Font table (numbers from 1) ----

int tft_append(int font_name, const TextStyle* style);
int tft_add_font(int font_name, int16_t points);
int tft_find(int font_name, int16_t points);
int tft_find_mac(int font_name, int16_t mac_size);
int tft_size(int number, int platform);
int tft_count();
int tft_next(int number);
int tft_font_name(int number);
int16_t tft_flags(int number);
// The entry's style in place until tft_unlock; null past the table.
TextStyle* tft_lock_entry(int number);
void tft_unlock(int number);
void tft_keep_platform_all(int platform);
int tft_write(FlexBuffer* buffer);
int tft_read_entry(const uint8_t* block, size_t size, int stored_number, int font_name);
int tft_swap(uint8_t* block, size_t size, int direction);
void tft_free();
