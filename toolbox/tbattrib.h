// The display editor's current graphic and text attributes: the attribute
// masks, the text attribute record, collecting the attributes the selected
// objects share, applying changes to the selection with an undo step, the
// fill colour rule, and the per-file settings record that keeps the
// current sets with the piece.
#pragma once

#include <cstdint>

#include "display/dispobj.h"
#include "display/gfxutil.h"

// Attribute mask bits.
enum : uint32_t {
  TBA_STYLE_BITS = 0x7F,  // one mask bit per style bit of the same value
  TBA_FONT = 0x100,
  TBA_SIZE = 0x200,
  TBA_SCROLLING = 0x400,
  TBA_PARAGRAPH = 0x800,
  TBA_STYLE_VALUE = 0x1000,
  TBA_MODE = 0x2000,
  TBA_LINE_COLOUR = 0x4000,
  TBA_FILL_BACK = 0x8000,
  TBA_TEXT_VALUE = 0x10000,
  TBA_ANTIALIAS = 0x20000,
  TBA_LINE_ENDS = 0x100000,
  TBA_LINE_WIDTH = 0x200000,
  TBA_LINE_PATTERN = 0x400000,
  TBA_LINE_BACK = 0x800000,
  TBA_FILL_KIND = 0x1000000,
  TBA_FILL_PATTERN = 0x2000000,
  TBA_FILL_COLOUR = 0x4000000,
  TBA_NOT_LINE = 0x8000000,  // no field: lines and bitmaps clear it when collecting
  TBA_THIRD = 0x10000000,
  TBA_NO_UNDO = 0x20000000,  // control: apply without an undo step
  TBA_TEXT_FLAG = 0x40000000,
};
// The attributes lines and the rectangle family take part with.
constexpr uint32_t TBA_LINE_ATTRS = 0xF06000;
constexpr uint32_t TBA_SHAPE_ATTRS = 0x7E0E000;

// Flag bits of TextAttrs::flags.
constexpr int16_t TBA_FLAG_SCROLLING = 1, TBA_FLAG_TEXT = 2, TBA_FLAG_ANTIALIAS = 4;

#pragma pack(push, 2)
struct TextAttrs {
  int16_t paragraph;
  uint8_t spare[2];
  int32_t style_value;
  char font[32];  // NUL-terminated within its 32 bytes
  int16_t size;
  int16_t style_bits;
  int16_t text_value;
  int16_t flags;
};
// The records the attribute messages carry: the style, the text attributes
// and the third record (i16, i16, i32, i32), in the order an attribute undo
// entry keeps them.
struct TbAttrSet {
  ShapeStyle shape;
  TextAttrs text;
  uint8_t third[12];
};
#pragma pack(pop)
static_assert(sizeof(TextAttrs) == 48);
static_assert(sizeof(TbAttrSet) == 108);

// Messages 14 (apply) and 24 (record for undo) carry the mask in
// `DisplayMessageArgs::mask` and a TbAttrSet at `pointer`. Message 22
// (collect) carries a TbAttrCollect at `pointer`.
struct TbAttrCollect {
  uint32_t alike;    // attributes all objects asked so far share
  uint32_t untaken;  // attributes no object has reported yet
  TbAttrSet values;
};
TbAttrCollect* tb_attr_collect_block(DisplayMessageArgs* args);
TbAttrSet* tb_attr_set_block(DisplayMessageArgs* args);

void tb_default_attrs();
void tb_current_attrs(ShapeStyle* shape, TextAttrs* text);
// The current line width (new shapes and the rubber band's pen squares).
int tb_pen_width();
// The attributes the selected objects of the edited display share: the
// mask of those alike; the outs get the values (the first object's where
// they differ, the current ones where no object has the attribute).
uint32_t tb_get_selection_attrs(uint32_t mask, ShapeStyle* shape, TextAttrs* text, void* third);
void tb_apply_attrs(uint32_t mask, const ShapeStyle* shape, const TextAttrs* text, const void* third);
void tb_record_attr_selection(uint32_t mask);
void tb_merge_attrs(uint32_t mask, ShapeStyle* shape_dst, const ShapeStyle* shape_src, TextAttrs* text_dst,
                    const TextAttrs* text_src, void* third_dst, const void* third_src);
void tb_collect_attr(uint32_t bit, uint32_t* untaken, void* dst, const void* src, uint32_t length,
                     uint32_t* alike);
// which: 0 line colour, 1 fill colour, 2 fill back colour.
void tb_set_colour(uint32_t colour, int which);
void tb_text_attrs_from_style(int file);

// The display editor as the Text menu's target: the style bits, size and
// flags the selection shares (0 where they differ), and a change of one
// attribute (attribute and mask: 1 style bits, 256 font, 512 size, 1024
// scrolling, 2048 alignment, 0x20000 anti-aliasing, 0x40000000 line
// breaks) applied to the selection and the current text attributes.
int tb_editor_text_style();
int tb_editor_text_size();
int tb_editor_scrolling();
void tb_editor_set_attribute(int32_t attribute, int32_t value, int32_t mask, const char* font);

// The toolbox settings record of a file (record type 23).
constexpr int16_t TB_SETTINGS_TYPE = 23;
constexpr int16_t TB_SETTINGS_ATTRS_TAG = 1;
constexpr int16_t TB_SETTINGS_POSITION_TAG = 2;
constexpr int16_t TB_SETTINGS_GRID_TAG = 3;
// The record's number in the file, made when `make` and there is none; 0
// when there is none.
uint16_t tb_settings_record(int file, int make);
// Takes a 96-byte block of tag 1 as the current sets; false (nothing
// changes) when it is not exactly 96 bytes. A shape style of zero bytes
// only (saved unset) leaves the current style as it is.
bool tb_take_settings_block(const uint8_t* data, uint32_t length);
int tb_save_settings();
// The current sets from a settings record's tagged blocks (`size` bytes):
// tag 1 when it is exactly 96 bytes, else the defaults (false); tag 3 the
// grid shown flag.
bool tb_load_settings_from(const uint8_t* list, uint32_t size);
void tb_load_settings();
// The grid shown flag the settings keep (the grid takes it when built).
int tb_settings_grid_shown();
// The Toolbox window's place the file keeps (tag 2: two i16 in work-area
// coordinates); false when the file keeps none or the block is not 4
// bytes.
bool tb_saved_toolbox_position(int file, win::POINT* out);
// Stores the place under tag 2, making the settings record when missing;
// 0 on success, else an error number.
int tb_store_toolbox_position(int file, win::POINT place);
