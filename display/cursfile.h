// Custom cursors kept in piece files: every cursor twice, in its own form
// (the cursor container, record type 24) and in a 16 by 16 cross-platform
// form (record type 26), at the same item number, with a use count of one
// for the file plus one per response icon that shows it.
//
// Cursor item (little-endian): i16 hot spot x, i16 hot spot y, i16 width,
// i16 height, i16 bits per pixel (1), then the AND mask and the XOR image,
// height * width / 8 bytes each, rows from the top.
#pragma once

#include <cstdint>
#include <vector>

#include "display/curs.h"
#include "frame/fs_w.h"
#include "store/node.h"
#include "store/record.h"
#include "win/user.h"

constexpr uint32_t CURS_ITEM_HEAD = 10;
constexpr int16_t CURS_RECORD_TYPE = 24;
constexpr int16_t CURS_XP_RECORD_TYPE = 26;
constexpr int CURS_MESSAGE = 93;
// The cursor number of a response icon that shows one.
constexpr uint32_t CURS_ICON_ATTR = 0x03090002;

RecordId curs_container(int file);
RecordId curs_xp_container(int file);
RecordId curs_make_container(int file);
RecordId curs_make_xp_container(int file);

win::HGLOBAL curs_make_item(int hot_x, int hot_y, int width, int height, int bits, const void* data,
                            uint32_t* length);
// The cursor item of a cursor file's bytes: its first image, which must be
// 32 by 32 at 1 bit with a 40-byte head and 2 colours, wholly inside the
// bytes. False (no item, no message) for anything else.
bool curs_read_cursor_bytes(const uint8_t* bytes, size_t size, std::vector<uint8_t>* item);
win::HGLOBAL curs_read_cursor_file(FsFile file, uint32_t* length);
bool curs_xp_form(const uint8_t* item, uint32_t length, std::vector<uint8_t>* out);

CursorRef curs_import(int file, const uint8_t* item, uint32_t length);
int curs_replace(int file, int number, const uint8_t* item, uint32_t length);
CursorRef curs_find_same(int file, const uint8_t* item, uint32_t length);
CursorRef curs_find_same_current(win::HGLOBAL item, uint32_t length);
int curs_find_same_in(RecordId container, const uint8_t* item, uint32_t length);

void curs_add_ref(int32_t kind, int32_t value);
void curs_release_ref(int32_t kind, int32_t value);
void curs_adjust_ref(int32_t kind, int32_t value, int delta);
// The use count of a custom cursor, 0 when it is not stored.
int curs_use_count(int32_t kind, int32_t value);
int curs_remove_if_unused(int32_t kind, int32_t value);

CursorRef curs_icon_ref(IconId icon);
void curs_icon_set(IconId icon, int32_t kind, int32_t value);
void curs_icon_removed(IconId icon);
int curs_copy_to_file(int32_t kind, int32_t value, int from, int to);
bool curs_icon_copied(IconId source, IconId target);
int curs_copy_item(int number, RecordId source, RecordId target, CursorRef* out);

using CursStoredVisit = int (*)(int32_t kind, int32_t index, int hot_x, int hot_y, int width, int height,
                                int bits, const uint8_t* bits_data, uint32_t bits_length, int use_count,
                                void* user);
void curs_for_each_stored(int file, CursStoredVisit visit, void* user);
// Every item of the file's cursor container: (index, item, length, use count).
using CursItemVisit = int (*)(int index, const uint8_t* item, uint32_t length, uint16_t count, void* user);
void curs_for_each_item(int file, CursItemVisit visit, void* user);

// The preview control of the cursor file dialog.
constexpr int CURS_PREVIEW_ITEM = 200;
// The hook of the "Cursors|*.cur" open dialog: a change of the file name
// box redraws the preview control, which shows the cursor of the file the
// box names (the default extension added), or nothing.
win::UINT_PTR curs_file_dialog_hook(win::HWND dialog, win::UINT message, win::WPARAM wp, win::LPARAM lp);

// Fills the store's hooks for cursors (loading a file's handles, copying
// and releasing the cursors of response icons, a response's new cursor).
void curs_install_file_hooks();
