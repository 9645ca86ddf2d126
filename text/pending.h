// Services of the text objects, styles and fonts subsystem that other subsystems call before
// this one is built. Each does the least its callers need; see
// docs/placeholders.md.
#pragma once

#include <cstdint>

#include "text/ed.h"
#include "win/kernel.h"
#include "win/user.h"

int txtstyle_init();
void txtstyle_shutdown();
int sigmorph_init();
void sigmorph_shutdown();
int rtfparse_init();
void rtfparse_shutdown();

// Per-file text styles and the font mapping, called by the icon store.
void txtstyle_file_new(int file);
int txtstyle_load_file(int file);
int txtstyle_save_file(int file);
void txtstyle_release_file(int file);
int fontmap_save_file(int file);

// The font name table and the font map, which the font records consult.
// No font map is loaded yet.
int fmap_loaded();
// Applies the font map's rules; with none, the name and size come back
// unchanged and the answer is 0.
int fmap_map_font(char* name, int name_size, int32_t* size, int* translate, int target_platform,
                  const char* source_name, int32_t source_size, int source_platform);
// The style slots of the open style tables that set a font: none while
// there are no style tables.
void ts_visit_font_uses(void (*visit)(int font_name, int referenced, void* context), void* context);

// Styles inside text objects. The pending style set of a position is the
// styles of the style ranges over the character before it; applying it adds
// a style range of each over the new text. Runs are not rebuilt from the
// ranges: resolving only clears the ranges-changed mark.
void ed_fill_pending(TextObject* record, int position);
void ed_apply_pending(TextObject* record, int start, int end, KeySet styles, int clean);
void ed_resolve_runs(TextObject* record);
// The selection style summary: a block with a slot count of 0.
win::HGLOBAL ed_new_style_summary(int file);
// Scrolling text: no scroll state is ever made, so there is nothing to
// reveal.
void ed_request_reveal(TextHandle object);
int ed_reveal_caret(TextHandle object);
// Line layout: only a pending move is applied (the lines shift by the move
// offsets); nothing is laid out. Gives the bottom of the last line.
int32_t edc_layout(TextObject* record, win::RECT* update, int refresh, int refresh_scroll);
// Selection: sets it (clamped and ordered), with no caret or redraw.
void ed_set_selection(TextHandle object, win::HDC dc, int start, int end);
// The style table: no styles exist, so no style is a paragraph style and
// releasing does nothing.
int ts_style_kind(int style, int file);
void ts_release_style(int style, int file);
// Navigate icons: no hyperlink data is read yet, so none counts as unlinked.
int hyper_is_unlinked(uint32_t icon);
