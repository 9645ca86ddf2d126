// The current attributes, their collection from and application to the
// selection, and the toolbox settings record (see tbattrib.h).
#include "toolbox/tbattrib.h"

#include <algorithm>
#include <cstring>

#include "fileops/open.h"
#include "fileops/respat.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/fgroup.h"
#include "store/node.h"
#include "store/record.h"
#include "store/tag.h"
#include "text/font.h"
#include "text/tstyle.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbedit.h"
#include "toolbox/tbgrid.h"
#include "toolbox/tbwind.h"
#include "toolbox/tbwind_w.h"

namespace {

// The state shared by the functions below: the sets that selection changes are merged into and
// that the settings record stores. Collecting falls back on it for an attribute no selected object
// reports.
struct Current {
  ShapeStyle shape;
  TextAttrs text;
  int grid_shown;
  bool set;  // the defaults or a file's set are in place
};
// Starts as zeros, a style with neither line nor fill; `set` tells that state from one filled by
// tb_default_attrs.
Current g{};

// The stored block is the raw bytes of both structs, 48 and 48, shape first. Changing the size of
// either would make tb_take_settings_block refuse every block stored so far.
constexpr uint32_t kSettingsBlockSize = sizeof(ShapeStyle) + sizeof(TextAttrs);
static_assert(kSettingsBlockSize == 96);
// The fill pattern the fill colour rule gives unfilled shapes.
constexpr int kSolidFillPattern = 6;

// Every selected live object of the edit list, in list order; the walk stops
// when `each` answers false.
template <typename F>
int for_selected(F each) {
  // The list stays locked while `each` runs, and an early return here leaves nothing to unlock.
  // Without a display open for editing the count is 0.
  DisplayList* list = &tb_window_state().edit_list;
  if (!tb_editing() || !list->memory || !dml_lock(list)) return 0;
  int count = 0;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if ((o->flags & TB_SELECTED_LIVE) != TB_SELECTED_LIVE || tb_is_layer_object(o)) continue;
    // Counted before the call, so the object at which `each` stops the walk is included.
    ++count;
    if (!each(o)) break;
  }
  dml_unlock(list);
  return count;
}

// `n` must be the size of the field at both ends; nothing here checks it.
void copy_if(uint32_t mask, uint32_t bit, void* dst, const void* src, size_t n) {
  if (mask & bit) std::memcpy(dst, src, n);
}

void set_flag(int16_t* flags, int16_t bit, bool on) {
  *flags = static_cast<int16_t>(on ? (*flags | bit) : (*flags & ~bit));
}

// The font name ended inside its 32 bytes.
void end_font_name(TextAttrs* t) {
  t->font[sizeof t->font - 1] = 0;
}

// Clearing the whole field first leaves no tail of a longer name in the bytes that are later saved
// raw. At most 31 bytes are copied, so a zero always ends the name; a null name gives an empty
// one.
void set_font_name(TextAttrs* t, const char* name) {
  std::memset(t->font, 0, sizeof t->font);
  if (name) std::memcpy(t->font, name, std::min(std::strlen(name), sizeof t->font - 1));
}

}  // namespace

// The cast is unchecked: it holds only for the collect message, whose pointer is a TbAttrCollect.
TbAttrCollect* tb_attr_collect_block(DisplayMessageArgs* a) {
  return a ? static_cast<TbAttrCollect*>(a->pointer) : nullptr;
}

// Valid only for the apply and record messages, which share this block layout.
TbAttrSet* tb_attr_set_block(DisplayMessageArgs* a) {
  return a ? static_cast<TbAttrSet*>(a->pointer) : nullptr;
}

// Fields not named here stay zero, among them fill_on, so new shapes begin with a one-pixel line
// and no fill. `set` goes up last, once both sets are complete.
void tb_default_attrs() {
  std::memset(&g.shape, 0, sizeof g.shape);
  g.shape.mode = GFX_MODE_COPY;
  g.shape.fill_bg = 0xFFFFFF;
  g.shape.line_on = 1;
  g.shape.pen_width = 1;
  g.shape.pen_height = 1;
  g.shape.line_bg = 0xFFFFFF;
  std::memset(&g.text, 0, sizeof g.text);
  g.text.paragraph = str_code_page_is_double_byte() ? 3 : 0;
  g.text.style_value = 0x8802;
  char face[64] = {};
  g.text.size = static_cast<int16_t>(font_read_default(face, sizeof face, 0));
  set_font_name(&g.text, face);
  g.text.style_bits = 0;
  g.text.text_value = 1;
  g.set = true;
}

void tb_current_attrs(ShapeStyle* shape, TextAttrs* text) {
  if (shape) *shape = g.shape;
  if (text) *text = g.text;
}

int tb_pen_width() {
  return g.shape.pen_width;
}

// Copies just the fields whose mask bits are given; the rest of the destination stays. Each of the
// three parts is skipped when either of its pointers is null, which lets a caller change text
// without touching the shape.
void tb_merge_attrs(uint32_t m, ShapeStyle* sd, const ShapeStyle* ss, TextAttrs* td, const TextAttrs* ts,
                    void* third_dst, const void* third_src) {
  if (sd && ss) {
    copy_if(m, TBA_MODE, &sd->mode, &ss->mode, 1);
    copy_if(m, TBA_LINE_ENDS, &sd->arrowheads, &ss->arrowheads, 1);
    // One mask bit covers both pen dimensions, so they change together.
    if (m & TBA_LINE_WIDTH) {
      sd->pen_width = ss->pen_width;
      sd->pen_height = ss->pen_height;
    }
    copy_if(m, TBA_LINE_PATTERN, sd->line_pattern, ss->line_pattern, sizeof sd->line_pattern);
    copy_if(m, TBA_LINE_COLOUR, &sd->line_color, &ss->line_color, 4);
    copy_if(m, TBA_LINE_BACK, &sd->line_bg, &ss->line_bg, 4);
    copy_if(m, TBA_FILL_KIND, &sd->fill_on, &ss->fill_on, 2);
    // The spare colour belongs to the pattern and has no mask bit of its own.
    if (m & TBA_FILL_PATTERN) {
      sd->spare_color = ss->spare_color;
      std::memcpy(sd->fill_pattern, ss->fill_pattern, sizeof sd->fill_pattern);
    }
    copy_if(m, TBA_FILL_COLOUR, &sd->fill_fg, &ss->fill_fg, 4);
    copy_if(m, TBA_FILL_BACK, &sd->fill_bg, &ss->fill_bg, 4);
  }
  if (td && ts) {
    copy_if(m, TBA_PARAGRAPH, &td->paragraph, &ts->paragraph, 2);
    copy_if(m, TBA_STYLE_VALUE, &td->style_value, &ts->style_value, 4);
    if (m & TBA_FONT) {
      // One byte longer than the field, so a source name that fills all 32 bytes is still ended
      // before its length is measured.
      char name[sizeof td->font + 1] = {};
      std::memcpy(name, ts->font, sizeof ts->font);
      set_font_name(td, name);
    }
    copy_if(m, TBA_SIZE, &td->size, &ts->size, 2);
    // Only the masked style bits are replaced. With mask 3, source 1 and destination 6, bit 1 is
    // set, bit 2 is cleared and bit 4 stays, which gives 5.
    const int16_t bits = static_cast<int16_t>(m & TBA_STYLE_BITS);
    td->style_bits = static_cast<int16_t>((ts->style_bits & bits) | (td->style_bits & ~bits));
    copy_if(m, TBA_TEXT_VALUE, &td->text_value, &ts->text_value, 2);
    // The mask bit and the flag bit of one attribute have different values (0x400 and 1 here), so
    // the two must not be exchanged.
    if (m & TBA_SCROLLING) set_flag(&td->flags, TBA_FLAG_SCROLLING, ts->flags & TBA_FLAG_SCROLLING);
    if (m & TBA_TEXT_FLAG) set_flag(&td->flags, TBA_FLAG_TEXT, ts->flags & TBA_FLAG_TEXT);
    if (m & TBA_ANTIALIAS) set_flag(&td->flags, TBA_FLAG_ANTIALIAS, ts->flags & TBA_FLAG_ANTIALIAS);
  }
  if (third_dst && third_src && (m & TBA_THIRD)) std::memcpy(third_dst, third_src, 12);
}

// Called by each object for each attribute it has. The first to report stores its value and clears
// the bit in `untaken`; later ones only compare. For sizes 12, 12 and 14 the third clears the bit
// in `alike` and `dst` keeps 12. A cleared bit is not set again by a later match.
void tb_collect_attr(uint32_t bit, uint32_t* untaken, void* dst, const void* src, uint32_t length,
                     uint32_t* alike) {
  if (*untaken & bit) {
    std::memcpy(dst, src, length);
    *untaken &= ~bit;
  } else if (std::memcmp(dst, src, length) != 0) {
    *alike &= ~bit;
  }
}

// The values start as the current sets and every asked bit starts as alike, so with nothing
// selected the answer is the full mask with the current attributes. The third record has no
// current value and comes back as zeros then.
uint32_t tb_get_selection_attrs(uint32_t mask, ShapeStyle* shape, TextAttrs* text, void* third) {
  TbAttrCollect c{};
  c.alike = c.untaken = mask;
  c.values.shape = g.shape;
  c.values.text = g.text;
  if (tb_editing()) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    // The block outlives each message, so the results build up in `c` from object to object.
    a.pointer = &c;
    a.mask = mask;
    for_selected([&](DisplayObject* o) {
      dobj_send(o, DM_GET_ATTRIBUTES, &a);
      // Once no attribute is alike, further objects cannot change the answer.
      return c.alike != 0;
    });
  }
  if (shape) *shape = c.values.shape;
  if (text) *text = c.values.text;
  if (third) std::memcpy(third, c.values.third, sizeof c.values.third);
  return c.alike;
}

// A null shape or text sends the current one to the objects and leaves the current one unchanged.
// The change reaches the selection first and the current sets afterwards.
void tb_apply_attrs(uint32_t mask, const ShapeStyle* shape, const TextAttrs* text, const void* third) {
  TbAttrSet set{};
  set.shape = shape ? *shape : g.shape;
  set.text = text ? *text : g.text;
  end_font_name(&set.text);
  if (third) std::memcpy(set.third, third, sizeof set.third);
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  // Only objects that took the change count: a text change with only
  // shapes selected leaves the display as it was.
  int touched = 0;
  for_selected([&](DisplayObject* o) {
    // Saving must come before DM_SET_ATTRIBUTES, while the object still has its old values.
    if (!(mask & TBA_NO_UNDO)) {
      dobj_clear_args(&a);
      a.mask = mask;
      a.pointer = &set;
      dobj_send(o, DM_SAVE_ATTRIBUTES, &a);
    }
    dobj_clear_args(&a);
    a.mask = mask;
    a.pointer = &set;
    if (dobj_send(o, DM_SET_ATTRIBUTES, &a)) ++touched;
    return true;
  });
  // Changes with TBA_NO_UNDO still mark the picture as changed, but close no undo step.
  if (touched) {
    if (const uint32_t icon = tb_window_state().icon) nd_mark_changed(icon);
    if (mask & TBA_NO_UNDO)
      img_mark_changed();
    else
      tb_end_undo_step(1);
    tb_post_palette_update();
  }
  // Done even when no object took the change, so a choice made with nothing selected applies to
  // what is drawn next.
  tb_merge_attrs(mask, &g.shape, shape, &g.text, text, nullptr, nullptr);
  end_font_name(&g.text);
  // The text flag goes to the objects but is not kept in the current set; the style and settings
  // paths clear it as well.
  g.text.flags = static_cast<int16_t>(g.text.flags & ~TBA_FLAG_TEXT);
}

// Sends only the recording message and changes no attribute. The values in the block are the
// current sets.
void tb_record_attr_selection(uint32_t mask) {
  TbAttrSet set{};
  set.shape = g.shape;
  set.text = g.text;
  DisplayMessageArgs a;
  for_selected([&](DisplayObject* o) {
    dobj_clear_args(&a);
    a.mask = mask;
    a.pointer = &set;
    dobj_send(o, DM_SAVE_ATTRIBUTES, &a);
    return true;
  });
  tb_end_undo_step(0);
}

void tb_set_colour(uint32_t colour, int which) {
  // Any `which` other than 0 or 1 means the fill back colour, here and in the assignment below.
  const uint32_t bit = which == 0 ? TBA_LINE_COLOUR : which == 1 ? TBA_FILL_COLOUR : TBA_FILL_BACK;
  ShapeStyle s = g.shape;
  if (which == 0)
    s.line_color = colour;
  else if (which == 1)
    s.fill_fg = colour;
  else
    s.fill_bg = colour;
  uint32_t mask = bit;
  if (which != 0) {
    ShapeStyle shared{};
    // With nothing selected this reads the current style, so a fill colour also turns on the fill
    // of an unfilled current style. A selection that mixes filled and unfilled shapes clears the
    // bit and keeps its fills as they are.
    const uint32_t alike = tb_get_selection_attrs(TBA_FILL_KIND, &shared, nullptr, nullptr);
    if ((alike & TBA_FILL_KIND) && shared.fill_on == 0) {
      // Colouring an unfilled shape's fill first gives it the solid fill,
      // as the step that Undo takes back.
      ShapeStyle filled = g.shape;
      filled.fill_on = 1;
      filled.spare_color = 0;
      res_pattern(kSolidFillPattern, filled.fill_pattern);
      // This call closes the undo step; the colour then follows with TBA_NO_UNDO, so the action
      // does not leave two steps.
      tb_apply_attrs(TBA_FILL_KIND | TBA_FILL_PATTERN, &filled, nullptr, nullptr);
      // `s` was copied before the fill was applied, so it is brought into line before being sent
      // with the colour.
      s.fill_on = filled.fill_on;
      s.spare_color = 0;
      std::memcpy(s.fill_pattern, filled.fill_pattern, sizeof s.fill_pattern);
      mask |= TBA_NO_UNDO;
    }
  }
  tb_apply_attrs(mask, &s, nullptr, nullptr);
}

// An empty font name or a size of 0 from the style keeps the present value; the style bits and
// number format are taken as they come.
void tb_text_attrs_from_style(int file) {
  constexpr int kDefaultStyle = 1;
  char face[64] = {};
  ts_style_font_name(kDefaultStyle, file, face, sizeof face);
  if (face[0]) set_font_name(&g.text, face);
  if (const int size = ts_style_size(kDefaultStyle, file)) g.text.size = static_cast<int16_t>(size);
  g.text.style_bits = static_cast<int16_t>(ts_style_bits(kDefaultStyle, file) & TBA_STYLE_BITS);
  g.text.style_value = static_cast<int32_t>(ts_style_number_format(kDefaultStyle, file));
  g.text.flags = static_cast<int16_t>(g.text.flags & ~TBA_FLAG_TEXT);
}

int tb_editor_text_style() {
  TextAttrs t{};
  const uint32_t alike = tb_get_selection_attrs(TBA_STYLE_BITS, nullptr, &t, nullptr);
  // Mask bits and style bits have the same values, so `alike` filters directly: bits 3 with 0x7D
  // alike give 1.
  return t.style_bits & static_cast<int>(alike & TBA_STYLE_BITS);
}

// 0 stands for sizes that differ; with nothing selected the current size is returned.
int tb_editor_text_size() {
  TextAttrs t{};
  return (tb_get_selection_attrs(TBA_SIZE, nullptr, &t, nullptr) & TBA_SIZE) ? t.size : 0;
}

// The answer is built from flag bits (1, 2, 4), not mask bits. A flag that differs within the
// selection reads as off.
int tb_editor_scrolling() {
  constexpr uint32_t kFlags = TBA_SCROLLING | TBA_TEXT_FLAG | TBA_ANTIALIAS;
  TextAttrs t{};
  const uint32_t alike = tb_get_selection_attrs(kFlags, nullptr, &t, nullptr);
  int byte = 0;
  if ((alike & TBA_SCROLLING) && (t.flags & TBA_FLAG_SCROLLING)) byte |= TBA_FLAG_SCROLLING;
  if ((alike & TBA_TEXT_FLAG) && (t.flags & TBA_FLAG_TEXT)) byte |= TBA_FLAG_TEXT;
  if ((alike & TBA_ANTIALIAS) && (t.flags & TBA_FLAG_ANTIALIAS)) byte |= TBA_FLAG_ANTIALIAS;
  return byte;
}

// Starts from the current text set, changes one field and passes a mask for that field alone. An
// unknown attribute, a null font or an empty style mask changes nothing.
void tb_editor_set_attribute(int32_t attribute, int32_t value, int32_t mask, const char* font) {
  TextAttrs t = g.text;
  uint32_t m = 0;
  switch (attribute) {
    case 1:  // the style bits
      t.style_bits = static_cast<int16_t>(value);
      m = static_cast<uint32_t>(mask) & TBA_STYLE_BITS;
      break;
    case TBA_FONT:
      if (!font) return;
      set_font_name(&t, font);
      m = TBA_FONT;
      break;
    case TBA_SIZE:
      t.size = static_cast<int16_t>(value);
      m = TBA_SIZE;
      break;
    case TBA_PARAGRAPH:
      t.paragraph = static_cast<int16_t>(value);
      m = TBA_PARAGRAPH;
      break;
    case TBA_SCROLLING:
    case TBA_ANTIALIAS:
    case TBA_TEXT_FLAG:
      // `value` must hold the flag at its own bit: for anti-aliasing 4 turns it on, while 1 turns
      // it off. The other bits of `value` are dropped in the merge, since the mask names one flag.
      t.flags = static_cast<int16_t>(value);
      m = static_cast<uint32_t>(attribute);
      break;
    default:
      return;
  }
  if (m) tb_apply_attrs(m, nullptr, &t, nullptr);
}

// The number is kept in the file's index slot, so a record made here is found by the next call. 0
// also stands for a record that could not be made.
uint16_t tb_settings_record(int file, int make) {
  if (file <= 0) return 0;
  uint16_t number = static_cast<uint16_t>(nd_index_slot(file, TB_SETTINGS_TYPE));
  if (!number && make) {
    number = rm_new_record(rm_make_id(file, 2), TB_SETTINGS_TYPE);
    if (number) nd_set_index_slot(file, TB_SETTINGS_TYPE, number);
  }
  return number;
}

bool tb_take_settings_block(const uint8_t* data, uint32_t length) {
  if (!data || length != kSettingsBlockSize) return false;
  // Must come before the copies: if the block's style is skipped as unset, the current one has to
  // be usable already.
  if (!g.set) tb_default_attrs();
  // A style of nothing but zero bytes (no line, no fill) was saved by a
  // session that never set its attributes: taken, every shape drawn
  // afterwards would be invisible, so the current style stays as it is.
  static const uint8_t kUnset[sizeof g.shape] = {};
  // Only the shape half is tested and skipped; the text half is taken either way.
  if (std::memcmp(data, kUnset, sizeof kUnset) != 0) std::memcpy(&g.shape, data, sizeof g.shape);
  std::memcpy(&g.text, data + sizeof g.shape, sizeof g.text);
  // The block comes from a file: the name is ended inside its field and a
  // negative line width counts as none.
  end_font_name(&g.text);
  g.shape.pen_width = std::max<int16_t>(g.shape.pen_width, 0);
  g.shape.pen_height = std::max<int16_t>(g.shape.pen_height, 0);
  g.text.flags = static_cast<int16_t>(g.text.flags & ~TBA_FLAG_TEXT);
  return true;
}

// Returns 1 when both blocks are stored. If the grid block fails, the answer is 0 although the
// attributes are already written.
int tb_save_settings() {
  const int file = cur_piece_file();
  if (file <= 0) return 0;
  const uint16_t number = tb_settings_record(file, 1);
  if (!number) return 0;
  // A program that saves before the Toolbox started stores the defaults,
  // never an empty set.
  if (!g.set) tb_default_attrs();
  const RecordId id = rm_make_id(file, number);
  uint8_t block[kSettingsBlockSize];
  // The order must match the one tb_take_settings_block reads.
  std::memcpy(block, &g.shape, sizeof g.shape);
  std::memcpy(block + sizeof g.shape, &g.text, sizeof g.text);
  const int16_t grid = static_cast<int16_t>(tb_grid_shown() ? 1 : 0);
  g.grid_shown = grid;
  if (fg_put_block(id, TB_SETTINGS_TYPE, TB_SETTINGS_ATTRS_TAG, block, sizeof block)) return 0;
  if (fg_put_block(id, TB_SETTINGS_TYPE, TB_SETTINGS_GRID_TAG, &grid, sizeof grid)) return 0;
  return 1;
}

bool tb_load_settings_from(const uint8_t* list, uint32_t size) {
  // Reset first, so a record without a valid grid block means a hidden grid and not the previous
  // file's setting.
  g.grid_shown = 0;
  bool taken = false;
  if (list && tag_check(list, size) == 0) {
    uint16_t length = 0;
    const uint8_t* block = tag_locate(list, size, TB_SETTINGS_ATTRS_TAG, &length);
    taken = block && tb_take_settings_block(block, length);
    const uint8_t* grid = tag_locate(list, size, TB_SETTINGS_GRID_TAG, &length);
    // Testing both bytes for nonzero works in either byte order and needs no aligned read.
    if (grid && length == 2) g.grid_shown = (grid[0] | grid[1]) ? 1 : 0;
  }
  if (!taken) tb_default_attrs();
  return taken;
}

void tb_load_settings() {
  const int file = cur_piece_file();
  const uint16_t number = tb_settings_record(file, 0);
  // Without a record, the id, handle, pointer and size all fall to zero, and tb_load_settings_from
  // then sets the defaults.
  const RecordId id = number ? rm_make_id(file, number) : 0;
  win::HGLOBAL record = id ? rm_get_record(id) : nullptr;
  const auto* bytes = record ? static_cast<const uint8_t*>(mem_lock(record)) : nullptr;
  // The smaller of the memory block and the record is used: the first bounds what may be read, the
  // second leaves out padding after the data.
  const uint32_t size =
      bytes ? static_cast<uint32_t>(std::min<uint64_t>(mem_get_size(record), rm_record_size(id, 1))) : 0;
  tb_load_settings_from(bytes, size);
  // The values are copied into `g` by now, so the lock and the record can go.
  if (bytes) mem_unlock(record);
  if (record) rm_release_record(id, 0);
  // After the record on purpose: the file's default style overrides the stored font, size, style
  // bits and number format.
  if (file > 0) tb_text_attrs_from_style(file);
  tb_set_grid_shown(g.grid_shown);
}

int tb_settings_grid_shown() {
  return g.grid_shown;
}

// `out` is written only on success, so a caller's preset place survives a false answer.
bool tb_saved_toolbox_position(int file, win::POINT* out) {
  const uint16_t number = tb_settings_record(file, 0);
  if (!number || !out) return false;
  int32_t x = 0, y = 0;
  if (!fg_get_point(rm_make_id(file, number), TB_SETTINGS_POSITION_TAG, &x, &y)) return false;
  *out = win::POINT{x, y};
  return true;
}

// Here 0 means success, the reverse of tb_save_settings; 8 means there is no record and none could
// be made.
int tb_store_toolbox_position(int file, win::POINT place) {
  const uint16_t number = tb_settings_record(file, 1);
  if (!number) return 8;
  // Beyond what an i16 holds the place is kept at the edge, never wrapped
  // to the other side of the screen.
  const auto clamp16 = [](long v) { return static_cast<int32_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX)); };
  // For example, an x of 40000 is stored as 32767; cut to 16 bits it would become -25536.
  return fg_put_point(rm_make_id(file, number), TB_SETTINGS_TYPE, TB_SETTINGS_POSITION_TAG, clamp16(place.x),
                      clamp16(place.y));
}
