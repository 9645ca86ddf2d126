// A custom button's image strip built from the images of its states, the
// strip stored as a picture record, a state's image copied to the clipboard
// and pasted from it, the sounds of states, and the text styles of labels.
#pragma once

#include <cstdint>

#include "display/button.h"
#include "store/chunk.h"
#include "win/kernel.h"

void btn_build_images(ButtonRecord* record, ButtonInfo* info, int file, bool no_matte, bool progress,
                      bool with_new, win::HGLOBAL new_picture, int new_file, int new_state);
// A bitmap block of one strip row (null on failure, message 117 number 7).
win::HGLOBAL btn_render_row(win::HGLOBAL picture, int file, const ButtonRecord* record, int row, int width,
                            int height);
// Stores the picture as the record's strip (the picture is taken); null
// switches every state's own image off.
void btn_set_picture(ButtonRecord* record, ButtonInfo* info, int file, win::HGLOBAL picture);
void btn_clear_images(ButtonRecord* record);
// The clipboard format of pictures ("ZUD4").
win::UINT btn_picture_format();
int btn_copy_state_image(const ButtonRecord* record, int state, int file);
int btn_paste_state_image(ButtonRecord* record, ButtonInfo* info, int state, int file);

void btn_play_state_sound(const ButtonRecord* record, int file, int state);
void btn_play_sound(ButtonId id, int state);
ChunkList btn_state_sound_list(const ButtonRecord* record, int file, int state);
win::HGLOBAL btn_state_sound_format(const ButtonRecord* record, int file, int state);
uint32_t btn_state_sound_format_len(const ButtonRecord* record, int file, int state);
// The record takes a list of chunks of `file` and a format block (copied).
void btn_set_state_sound(ButtonRecord* record, ButtonInfo* info, int file, int state, ChunkList list,
                         const void* format, uint16_t format_length);

void btn_change_label_style(ButtonRecord* record, int file, int state, uint32_t mask, const char* font,
                            int size, uint32_t bits, uint32_t color);
void btn_set_label_font(ButtonRecord* record, int file, int state, const char* font);
void btn_set_label_size(ButtonRecord* record, int file, int state, int size);
void btn_set_label_bits(ButtonRecord* record, int file, int state, uint32_t bits, uint32_t value);
void btn_set_label_color(ButtonRecord* record, int file, int state, uint32_t color);
void btn_mark_label_styles(int file);
ButtonId btn_find_by_style(int file, int style, int n, char* name, int size);
// Installs the image module's part of the version upgrade.
void btnclp_install();
