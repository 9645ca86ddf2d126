// The text-entry field of an interaction: a text object shown as the
// interaction's object 2, laid out from the icon's rectangle and
// expressions, taking keys while the interaction waits (its character
// limit, height bound, action keys, auto-entry and ForceCaps), publishing
// what is typed as the entry text, the clipboard commands on it, and the
// authoring getters and setters of its look.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "expr/evxvert.h"
#include "text/ed.h"
#include "win/types.h"

constexpr int EX_ENTRY_OBJECT = 2;
constexpr int16_t EX_ENTRY_RECT_TAG = 13;
constexpr int16_t EX_ENTRY_KEYS_TAG = 10;
constexpr int16_t EX_ENTRY_TEXT_TAG = 17;
constexpr int16_t EX_ENTRY_LIMIT_EXPR = 1006;
constexpr uint32_t EX_ENTRY_AUTO = 0x2070001;
constexpr uint32_t EX_ENTRY_ERASE_ON_EXIT = 0x2070204;
constexpr uint32_t EX_ENTRY_MARKER = 0x2070308;

int ex_layout_entry_field(uint32_t interaction, win::RECT* out);
void ex_show_entry_field(uint32_t interaction);
int32_t ex_entry_field_message(DisplayObject* object, int32_t code, DisplayMessageArgs* args);
int ex_entry_focus(uint32_t interaction, int keep_selection, int force);
void ex_entry_activate(uint32_t interaction, int resume);
void ex_entry_deactivate(uint32_t interaction);
void ex_entry_show_marker(uint32_t interaction, int on);
void ex_entry_set_editing_frame(uint32_t interaction, int on);
// Replaces the field's text (the interaction's field; 0 when it has none).
int ex_entry_set_text(uint32_t interaction, const char* text);
int ex_entry_publish_text(uint32_t interaction);
// The field's text (empty when the interaction has no field).
int ex_entry_text(uint32_t interaction, char* out, int size);
int ex_entry_char_count(TextHandle text);
void ex_entry_selection(uint32_t interaction, int* start, int* end);
// Publishes the entry text, and submits it, as the last key given to a
// field asked; run once the field's message is answered.
void ex_entry_after_key();
// What the interaction's field does when the broadcast reaches it.
void ex_entry_on_remove(uint32_t interaction);

// ForceCaps of the running interaction.
void ex_set_force_caps(uint32_t interaction, int on);
int ex_force_caps(uint32_t interaction);

// Clipboard commands on the field that has the focus: 1 when there was one.
int ex_entry_copy();
int ex_entry_cut();
int ex_entry_paste();
// The same with the text given instead of the clipboard's (the paste
// takes what fits under the limit and the height bound).
int ex_entry_paste_text(uint32_t interaction, const char* text);

// The field of the interaction selected for authoring, its attributes.
int ex_entry_field_in_state2();
// The running piece's field as the Text menu and its states find it: the
// interaction whose field the presentation window holds while it waits (0
// none), whether that field is anti-aliased, and its size, style and font
// at the insertion point (0 without a field).
uint32_t ex_entry_field_shown();
int ex_entry_field_antialiased();
struct ExEntryFieldAttrs {
  int size = 0;
  int style = 0;
  char font[64] = {};
};
int ex_entry_field_attrs(ExEntryFieldAttrs* out);
int ex_entry_text_style(uint32_t interaction);
int ex_entry_set_draw_mode(uint32_t interaction, int mode);
// The authoring setters: the attribute given to the whole text, the text
// object stored in block 17 and the icon marked changed; 1, or 0 without a
// field or when it cannot be stored. Style bits are masked to 127.
int ex_entry_set_text_color(uint32_t interaction, uint32_t colour);
int ex_entry_set_back_color(uint32_t interaction, uint32_t colour);
int ex_entry_set_style_bits(uint32_t interaction, uint32_t bits, uint32_t values);
int ex_entry_set_font_name(uint32_t interaction, const char* face);
int ex_entry_set_font_size(uint32_t interaction, int points);
int ex_entry_set_smoothing(uint32_t interaction, int on);
// The getters, 0 or empty without a field: the font at the insertion
// point, its size, and the attributes below.
int ex_entry_font_name(uint32_t interaction, char* out, int size);
int ex_entry_font_size(uint32_t interaction);
enum : int { EX_ENTRY_TEXT_COLOR = 0, EX_ENTRY_BACK_COLOR = 1, EX_ENTRY_DRAW_MODE = 2 };
int32_t ex_entry_attribute(uint32_t interaction, int which);
// The stored text record a field without one is made with (tag 17).
win::HGLOBAL ex_entry_default_record(uint32_t interaction, uint32_t* size);

struct SfBody;
extern const SfBody kExentryBodies[];
extern const int kExentryBodyCount;
