// SetIconProperty, GetIconProperty, the posted points and sizes, and
// SaveFile. Posted data comes from the file: a tag shorter than its layout
// reads as absent, and nothing is read past a tag's end.
#include "expr/sfconst_prop.h"

#include <cstring>
#include <string>

#include "display/fxplugin.h"
#include "engine/exvalues.h"
#include "expr/evexpr.h"
#include "expr/list.h"
#include "expr/sfmorx.h"
#include "expr/sfstatus.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "fileops/pending.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "shell/maputil.h"
#include "shell/symdim.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"

namespace {

// Script functions get and set icon properties, posted points and sizes, and save the current
// file. Each one checks its argument count and kinds before touching an icon. The point and size
// functions turn a symbol into text, match it against two resource strings, then read or write
// small little-endian records in the icon's tags, or a response rectangle. The property functions
// look the symbol up in the icon property table, convert the value by the entry's kind and call
// the entry's getter or setter; symbols not in that table go to sfmorx. The table at the end ties
// each function to its number.
constexpr int kDisplayText = 71, kResponseText = 72;
constexpr int kTimeLimitSymbol = 51;
constexpr int16_t kPlaceTag = 5, kCountdownTag = 7, kEntryFieldTag = 13, kSizeTag = 75;
constexpr int16_t kMovieTag = 28, kDriverMovieTag = 33;
constexpr uint16_t kPointSize = 4, kRectSize = 8, kMovieSize = 46, kDriverMovieSize = 16;
constexpr int16_t kTextEntry = 2, kHotSpot = 3, kTargetArea = 4, kButton = 7, kTimeLimit = 9;
constexpr NdRect kDefaultEntryField{150, 150, 320, 168};
constexpr int kTransitionTextMax = 63;

// ---- Posted data read at its layout's size ----

// The tag's first `size` bytes; false when it holds fewer.
bool read_tag(IconId icon, int16_t tag, uint8_t* out, uint16_t size) {
  // A longer tag passes too, since only its front is read. The count that comes back is checked as
  // well as the length beforehand, so a short read also counts as absent.
  return nd_get_len(icon, tag) >= size && nd_get_block(icon, tag, out, size) == size;
}

// Coordinates are signed 16-bit, so the bytes FE FF give -2 and positions left of or above the
// origin survive. On failure x and y are left as they were, which is why callers zero them first.
bool read_point(IconId icon, int16_t tag, int32_t* x, int32_t* y) {
  uint8_t b[kPointSize];
  if (!read_tag(icon, tag, b, kPointSize)) return false;
  *x = le_get16s(b);
  *y = le_get16s(b + 2);
  return true;
}

// nd_put_point reports success as 0, turned into true here. Callers mark the icon changed only on
// true.
bool write_point(IconId icon, int16_t tag, int32_t x, int32_t y) {
  const NdPoint p{x, y};
  return nd_put_point(icon, tag, &p) == 0;
}

// Four signed 16-bit words in the order left, top, right, bottom. On failure r is untouched, so
// the caller can put in its own default.
bool read_rect(IconId icon, int16_t tag, NdRect* r) {
  uint8_t b[kRectSize];
  if (!read_tag(icon, tag, b, kRectSize)) return false;
  *r = NdRect{le_get16s(b), le_get16s(b + 2), le_get16s(b + 4), le_get16s(b + 6)};
  return true;
}

// The flag lets movies in for positions, where they share the display's tag. Sizes pass false,
// because a movie keeps its size in a different record.
bool is_display_kind(IconId icon, bool movie) {
  const int t = nd_icon_type(icon);
  return t == ND_DISPLAY || t == ND_INTERACTION || t == ND_SPRITE || (movie && t == ND_MOVIE);
}

// The response kind of an icon attached to an interaction, else 0.
int response_kind(IconId icon) {
  // An icon without a parent, or under any other kind of parent, gives 0. No rectangle or time
  // limit case accepts 0, so such icons drop out later without a separate test.
  const IconId parent = nd_parent(icon);
  return parent && nd_icon_type(parent) == ND_INTERACTION ? nd_icon_subtype(icon) : 0;
}

bool is_area(int kind) {
  return kind == kHotSpot || kind == kTargetArea || kind == kButton;
}

// The rectangle a text-entry or area response is placed by.
bool response_rect(IconId icon, int kind, NdRect* r) {
  if (kind == kTextEntry) {
    // The entry field belongs to the parent interaction, not to the response icon. Without a
    // stored one the default applies, 170 wide and 18 high (320 - 150 and 168 - 150).
    if (!read_rect(nd_parent(icon), kEntryFieldTag, r)) *r = kDefaultEntryField;
    return true;
  }
  if (!is_area(kind)) return false;
  nd_get_response_rect(icon, r);  // none stored: the empty rectangle
  return true;
}

// Mirrors response_rect: a text entry writes to the parent interaction, so moving one response
// moves the field for every text entry under that interaction. Call it only with a kind that
// response_rect accepted, since every other kind takes the area branch.
void put_response_rect(IconId icon, int kind, const NdRect& r) {
  if (kind == kTextEntry) {
    nd_put_rect(nd_parent(icon), kEntryFieldTag, &r);
  } else {
    nd_set_response_rect(icon, &r);
    nd_mark_changed(icon);
  }
}

// Compares without regard to case against text loaded from resources, so the accepted words follow
// the resource and not this code. A null word or a missing resource text matches nothing.
bool named(const char* which, int text) {
  char name[32] = {};
  str_load_resource(name, sizeof name, text, 0);
  return which && name[0] && str_compare_nocase(which, name) == 0;
}

// A value that is not a symbol gives an empty text, which named() never matches, so a wrong
// argument kind ends as "no such data" and not as an error.
std::string symbol_text(const ExprValue* v) {
  if (v->kind != VK_SYMBOL) return {};
  char name[256] = {};
  symdict_name(static_cast<uint32_t>(ev_integer(v)), name, sizeof name);
  return name;
}

ExprValue* point_value(ExprValue* cell, int32_t x, int32_t y) {
  ev_init_value(cell);
  // The new list object is attached to the cell here. If it can't be made, the cell keeps its
  // freshly initialized value.
  if (ListObjectBase* p = list_new_object(VK_POINT, 0, cell)) {
    const int32_t xy[2] = {x, y};
    static_cast<FixedList*>(p)->SetAll(xy);
  }
  return cell;
}

// Accepts only a point value that has its list object. x and y are written only on success.
bool point_of(const ExprValue* v, int32_t* x, int32_t* y) {
  if (v->kind != VK_POINT || !list_object(v)) return false;
  int32_t xy[2] = {0, 0};
  static_cast<FixedList*>(list_object(v))->GetAll(xy);
  *x = xy[0];
  *y = xy[1];
  return true;
}

// Checks just the first two arguments. The setters test for a third themselves before they read
// args[2].
bool valid_icon_arg(int argc, ExprValue* args) {
  return argc >= 2 && args[0].kind == VK_INTEGER &&
         nd_is_valid_icon(static_cast<IconId>(ev_integer(&args[0])));
}

// The cell stays at its initial value when the arguments are bad or nothing is posted, so a script
// can tell that apart from a point at 0, 0.
ExprValue* f_getpostpoint(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  int32_t x = 0, y = 0;
  if (valid_icon_arg(argc, args) &&
      sfprop_post_point(static_cast<IconId>(ev_integer(&args[0])), symbol_text(&args[1]).c_str(), &x, &y))
    point_value(cell, x, y);
  return cell;
}

ExprValue* f_getpostsize(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  int32_t w = 0, h = 0;
  if (valid_icon_arg(argc, args) &&
      sfprop_post_size(static_cast<IconId>(ev_integer(&args[0])), symbol_text(&args[1]).c_str(), &w, &h))
    point_value(cell, w, h);
  return cell;
}

// The result is 0 whether or not anything was changed, so a script has to read the point back to
// find out.
int32_t f_setpostpoint(int argc, ExprValue* args) {
  int32_t x = 0, y = 0;
  if (argc < 3 || !valid_icon_arg(argc, args) || !point_of(&args[2], &x, &y)) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  const std::string which = symbol_text(&args[1]);
  if (named(which.c_str(), kDisplayText)) {
    if (is_display_kind(icon, true) && write_point(icon, kPlaceTag, x, y)) nd_mark_changed(icon);
    return 0;
  }
  if (!named(which.c_str(), kResponseText)) return 0;
  const int kind = response_kind(icon);
  if (kind == kTimeLimit) {
    // The tag holds the symbol's hotspot, while scripts deal in its top left corner. The offset
    // added here is the one sfprop_post_point subtracts, so the two must change together.
    if (write_point(icon, kCountdownTag, x + sym_hotspot_x(kTimeLimitSymbol),
                    y + sym_hotspot_y(kTimeLimitSymbol)))
      nd_mark_changed(icon);
    return 0;
  }
  NdRect r{};
  if (!response_rect(icon, kind, &r)) return 0;
  // Keeps width and height and moves only the corner: the default field 150, 150, 320, 168 moved
  // to 10, 20 becomes 10, 20, 180, 38.
  const NdRect moved{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
  put_response_rect(icon, kind, moved);
  return 0;
}

int32_t f_setpostsize(int argc, ExprValue* args) {
  int32_t w = 0, h = 0;
  if (argc < 3 || !valid_icon_arg(argc, args) || !point_of(&args[2], &w, &h)) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  const std::string which = symbol_text(&args[1]);
  if (named(which.c_str(), kDisplayText)) {
    if (nd_icon_type(icon) == ND_SPRITE) {
      if (write_point(icon, kSizeTag, w, h)) nd_mark_changed(icon);
    } else if (nd_icon_type(icon) == ND_MOVIE) {
      uint8_t b[kDriverMovieSize];
      // Only a movie with a complete driver record gets a new size; the record is never created
      // here.
      if (read_tag(icon, kDriverMovieTag, b, kDriverMovieSize)) {
        le_put16(b + 8, static_cast<uint16_t>(w));
        le_put16(b + 10, static_cast<uint16_t>(h));
        uint16_t length = 0;
        // The rest of the record stays as it is.
        if (uint8_t* at = nd_lock_block(icon, kDriverMovieTag, &length)) {
          // The length is tested again on the locked block, because the copy touches bytes 8 to 11
          // directly. Bytes are marked as changed only if they were written.
          const bool fits = length >= kDriverMovieSize;
          if (fits) std::memcpy(at + 8, b + 8, 4);
          nd_unlock_block(icon, kDriverMovieTag, fits ? 1 : 0, at);
          if (fits) nd_mark_changed(icon);
        }
      }
    }
    return 0;
  }
  if (!named(which.c_str(), kResponseText)) return 0;
  const int kind = response_kind(icon);
  NdRect r{};
  // A time limit has a position but no size that can be set. Its kind is ruled out before any
  // rectangle is fetched.
  if (kind == kTimeLimit || !response_rect(icon, kind, &r)) return 0;
  put_response_rect(icon, kind, NdRect{r.left, r.top, r.left + w, r.top + h});
  return 0;
}

// ---- Icon properties ----

// The built-in list that a transition entry chooses from.
int builtin_list(int index) {
  // The index is the one iprop_find_by_symbol reports, so renumbering entries 21 or 23 in that
  // table would break this choice.
  return index == 23 ? 7860 : index == 21 ? 7861 : 7862;
}

// Each line of the list is a number directly followed by a name. For " 12Wipe" the space is
// skipped, 12 is gathered digit by digit and "Wipe" is compared without regard to case. Blank
// lines and lines without a leading number are passed over. The number is written only on a match.
bool builtin_number(int index, const std::string& name, int32_t* number) {
  char list[2048] = {};
  str_load_resource(list, sizeof list, builtin_list(index), 0);
  for (const char* line = list; *line;) {
    const char* end = std::strchr(line, '\n');
    std::string item(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
    line = end ? end + 1 : line + item.size();
    size_t k = item.find_first_not_of(' ');
    if (k == std::string::npos) continue;
    int32_t n = 0;
    size_t digits = 0;
    while (k + digits < item.size() && item[k + digits] >= '0' && item[k + digits] <= '9')
      n = n * 10 + (item[k + digits++] - '0');
    if (!digits) continue;
    if (str_compare_nocase(item.c_str() + k + digits, name.c_str()) == 0) {
      *number = n;
      return true;
    }
  }
  return false;
}

// Looks for the first valid plugin whose category and display name both match, ignoring case.
// Plugins lacking either text are skipped.
bool plugin_transition(const std::string& category, const std::string& name, TransitionValue* t) {
  for (int n = 1, count = fx_plugin_count(); n <= count; ++n) {
    if (!fx_plugin_valid(n)) continue;
    char c[64] = {}, d[64] = {}, s[64] = {};
    if (!fx_plugin_read_text(n, "displayCategoryString", c, sizeof c) ||
        !fx_plugin_read_text(n, "displayNameString", d, sizeof d))
      continue;
    if (str_compare_nocase(c, category.c_str()) != 0 || str_compare_nocase(d, name.c_str()) != 0) continue;
    if (!fx_plugin_read_text(n, "symbolString", s, sizeof s)) fx_plugin_symbol(n, s, sizeof s);
    // Plugins count from 1, so the first gets 256 and all plugin numbers lie above 255.
    t->number = n + 255;
    str_copy_bounded(t->symbol, s, sizeof t->symbol);
    return true;
  }
  return false;
}

// The transition a property list names: 0 with the record's fields.
int transition_of(int index, const ExprValue* v, TransitionValue* t) {
  if (v->kind != VK_PROPLIST || !list_object(v)) return EXPR_BAD_PARAMETER;
  std::string texts[2];
  bool seen[2] = {false, false};
  for (int i = 1, n = list_count(v); i <= n; ++i) {
    ExprValue name, value;
    ev_init_value(&name);
    ev_init_value(&value);
    int option = -1;
    const bool read = static_cast<PropList*>(list_object(v))->GetPropAt(i, &name, &value) == 0;
    // Option 0 is the category and option 1 the name, in whichever order the list gives them. An
    // unknown property or a repeated one fails the whole list.
    const bool mapped = read && name.kind == VK_SYMBOL &&
                        iprop_symbol_to_option(index, static_cast<uint32_t>(ev_integer(&name)), &option) &&
                        (option == 0 || option == 1) && !seen[option];
    if (mapped) {
      seen[option] = true;
      texts[option] = ev_value_as_text(&value);
    }
    // Both values are freed before the failure return, so a bad entry leaks nothing.
    ev_free_value(&name);
    ev_free_value(&value);
    if (!mapped) return EXPR_INTERNAL;
  }
  const std::string& category = texts[0];
  const std::string& name = texts[1];
  // Also catches a list that left out one of the two properties, since its text is still empty.
  if (category.empty() || name.empty() || category.size() > kTransitionTextMax ||
      name.size() > kTransitionTextMax)
    return EXPR_BAD_PARAMETER;
  *t = TransitionValue{};
  char internal[32] = {};
  str_load_resource(internal, sizeof internal, IPROP_INTERNAL_CATEGORY_TEXT, 0);
  // The internal category selects the built-in lists; every other category is searched for among
  // the plugins.
  if (str_compare_nocase(category.c_str(), internal) == 0) {
    if (!builtin_number(index, name, &t->number)) return EXPR_BAD_PARAMETER;
  } else if (!plugin_transition(category, name, t)) {
    return EXPR_BAD_PARAMETER;
  }
  str_copy_bounded(t->name, name.c_str(), sizeof t->name);
  str_copy_bounded(t->category, category.c_str(), sizeof t->category);
  return 0;
}

// Returns 0 or an expression error code. The value is first packed into a PropValue in the form
// the entry's kind calls for, then handed to the setter.
int set_property(IconId icon, uint32_t symbol, ExprValue* value) {
  IconPropertyEntry entry{};
  int index = 0;
  if (!iprop_find_by_symbol(symbol, &entry, &index)) {
    int error = 0;
    // A nonzero return means the symbol was recognized there, and the error, 0 on success, is the
    // final answer.
    if (sfmorx_set_icon_property(icon, symbol, value, &error)) return error;
    return EXPR_INVALID_SYMBOL;
  }
  if (!entry.setter) return EXPR_IMPROPER_ASSIGNMENT;
  PropValue pv{};
  win::HGLOBAL block = nullptr;
  switch (entry.kind) {
    case IPROP_TRANSITION: {
      TransitionValue t{};
      if (const int e = transition_of(index, value, &t)) return e;
      block = mem_alloc(sizeof t, MEM_MOVABLE_ZERO);
      if (!block) return EXPR_OUT_OF_MEMORY;
      std::memcpy(mem_deref(block), &t, sizeof t);
      pv.value = block.v;
      break;
    }
    case IPROP_CHOICE: {
      int option = 0;
      if (value->kind != VK_SYMBOL) return EXPR_BAD_PARAMETER;
      if (!iprop_symbol_to_option(index, static_cast<uint32_t>(ev_integer(value)), &option))
        return EXPR_INVALID_SYMBOL;
      pv.value = static_cast<uint32_t>(option);
      break;
    }
    case IPROP_EXPRESSION: {
      // Any kind of value is accepted, because it is stored as its text.
      block = str_new_handle(ev_value_as_text(value).c_str());
      if (!block) return EXPR_OUT_OF_MEMORY;
      pv.value = block.v;
      break;
    }
    case IPROP_LIST:
      // The setter gets the caller's own value by address, so there is no block to free for this
      // kind.
      pv.address = value;
      break;
    default:
      return EXPR_BAD_PARAMETER;
  }
  const bool ok = entry.setter(icon, &pv);
  // The block is released whether or not the setter succeeded, so a setter must copy whatever it
  // wants to keep.
  if (block) mem_free(block);
  if (!ok) return EXPR_IMPROPER_ASSIGNMENT;
  nd_file_set_changed(nd_id_file(icon), true);
  return 0;
}

int32_t f_seticonproperty(int argc, ExprValue* args) {
  if (argc < 3 || argc > 3) return 0;
  if (args[0].kind != VK_INTEGER || args[1].kind != VK_SYMBOL) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon)) return 0;
  // The error code is reduced to 1 for success and 0 for failure.
  return set_property(icon, static_cast<uint32_t>(ev_integer(&args[1])), &args[2]) == 0 ? 1 : 0;
}

ExprValue* f_geticonproperty(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc != 2 || args[0].kind != VK_INTEGER || args[1].kind != VK_SYMBOL) return cell;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  IconPropertyEntry entry{};
  int index = 0;
  if (!nd_is_valid_icon(icon)) return cell;
  const auto symbol = static_cast<uint32_t>(ev_integer(&args[1]));
  if (!iprop_find_by_symbol(symbol, &entry, &index)) {
    sfmorx_get_icon_property(icon, symbol, cell);
    return cell;
  }
  if (!entry.getter) return cell;
  PropValue pv{};
  if (entry.kind == IPROP_LIST) {
    pv.address = cell;
    // The getter fills the cell directly. After a failure the cell may hold part of a list, so it
    // is freed and initialized again.
    if (!entry.getter(icon, &pv)) {
      ev_free_value(cell);
      ev_init_value(cell);
    }
    return cell;
  }
  if (!entry.getter(icon, &pv)) return cell;
  switch (entry.kind) {
    case IPROP_TRANSITION: {
      win::HGLOBAL h{pv.value};
      TransitionValue t{};
      // A block smaller than the record is not read, and the zeroed record then gives empty texts.
      if (h && mem_get_size(h) >= sizeof t) std::memcpy(&t, mem_deref(h), sizeof t);
      // The record and its settings handle are freed right after the copy, so the early returns
      // below leak nothing.
      if (t.settings) mem_free(win::HGLOBAL{t.settings});
      if (h) mem_free(h);
      // Ends both texts before they are used as C strings, even if the stored ones fill their
      // fields.
      t.name[31] = t.category[31] = 0;
      uint32_t category = 0, name = 0;
      if (!iprop_option_to_symbol(index, 0, &category) || !iprop_option_to_symbol(index, 1, &name))
        return cell;
      if (!list_new_object(VK_PROPLIST, 0, cell)) return cell;
      ExprValue key, text;
      for (int k = 0; k < 2; ++k) {
        ev_set_symbol(static_cast<int32_t>(k ? name : category), &key);
        ev_set_string(&text, k ? t.name : t.category);
        list_prop_set(cell, &key, &text);
        ev_free_value(&text);
      }
      break;
    }
    case IPROP_CHOICE: {
      uint32_t symbol = 0;
      if (iprop_option_to_symbol(index, static_cast<int>(pv.value), &symbol))
        ev_set_symbol(static_cast<int32_t>(symbol), cell);
      break;
    }
    case IPROP_EXPRESSION:
      // The getter's handle goes into the cell and is not freed here, unlike the transition
      // record.
      ev_set_string_handle(cell, win::HGLOBAL{pv.value});
      break;
    default:
      break;
  }
  return cell;
}

// ---- SaveFile ----

// Every open window of the file asked to commit its edits.
bool commit_edits() {
  // If the title edit refuses, the image editor is not asked at all.
  return map_end_title_edit(nullptr) && img_commit_edit() != 0;
}

// Every outcome goes through sf_set_io_status. With a name the file is saved under it; without one
// it is saved where it is, which an untitled file can't do.
int32_t f_savefile(int argc, ExprValue* args) {
  if (argc > 1 || (argc == 1 && args[0].kind != VK_STRING)) return sf_set_io_status(160);
  const int file = cur_piece_file();
  if (file <= 0 || !nd_file_is_open(file)) return sf_set_io_status(2);
  const IconFileEntry* e = nd_file_entry(file);
  const bool untitled = e && (e->flags & ND_FILE_UNTITLED);
  if (argc == 1) {
    const std::string name = ev_value_as_text(&args[0]);
    FilePath* path = nullptr;
    if (const int r = fsp_new_from_text(name.c_str(), &path)) return sf_set_io_status(r);
    char leaf[260] = {};
    fsp_get_name(path, leaf, sizeof leaf);
    // Absolute means a colon as second character or two leading backslashes: "C:\a" counts, "\a"
    // does not.
    const bool absolute = name.size() >= 2 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
    int32_t code = 0;
    // A path without a file name is refused, and so is a relative one for an untitled file. This
    // comes before commit_edits, so a refused name leaves open edits alone.
    if (!leaf[0] || (!absolute && untitled))
      code = 8018;
    else if (!commit_edits())
      code = 8006;
    else
      code = save_file_as(file, name.c_str(), 0, 1, 1);
    // Reached by every outcome once the path exists, so it is freed exactly once.
    fsp_free(path);
    return sf_set_io_status(code);
  }
  if (untitled) return sf_set_io_status(8018);
  if (!commit_edits()) return sf_set_io_status(8006);
  return sf_set_io_status(save_file(file, 0, 0, 1, 0, 1));
}

}  // namespace

// Both outputs are zeroed first, so they are defined even when 0 is returned.
int sfprop_post_point(IconId icon, const char* which, int32_t* x, int32_t* y) {
  *x = *y = 0;
  if (!nd_is_valid_icon(icon)) return 0;
  if (named(which, kDisplayText)) return is_display_kind(icon, true) && read_point(icon, kPlaceTag, x, y);
  if (!named(which, kResponseText)) return 0;
  const int kind = response_kind(icon);
  if (kind == kTimeLimit) {
    if (!read_point(icon, kCountdownTag, x, y)) return 0;
    *x -= sym_hotspot_x(kTimeLimitSymbol);
    *y -= sym_hotspot_y(kTimeLimitSymbol);
    return 1;
  }
  NdRect r{};
  // Fails for every kind but text entry and the three area kinds. An area with nothing stored
  // still succeeds, with 0, 0.
  if (!response_rect(icon, kind, &r)) return 0;
  *x = r.left;
  *y = r.top;
  return 1;
}

int sfprop_post_size(IconId icon, const char* which, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (!nd_is_valid_icon(icon)) return 0;
  if (named(which, kDisplayText)) {
    if (nd_icon_type(icon) == ND_MOVIE) {
      uint8_t b[kMovieSize];
      // If this tag has any content it decides the result: one too short gives 0, without falling
      // back to the driver record.
      if (nd_get_len(icon, kMovieTag) > 0) {
        if (!read_tag(icon, kMovieTag, b, kMovieSize)) return 0;
        *width = le_get16(b + 12);
        *height = le_get16(b + 14);
        return 1;
      }
      if (!read_tag(icon, kDriverMovieTag, b, kDriverMovieSize)) return 0;
      *width = le_get16(b + 8);
      *height = le_get16(b + 10);
      return 1;
    }
    // Displays, interactions and sprites share one size tag, read as a point with width first.
    return is_display_kind(icon, false) && read_point(icon, kSizeTag, width, height);
  }
  if (!named(which, kResponseText)) return 0;
  const int kind = response_kind(icon);
  NdRect r{};
  if (kind == kTimeLimit || !response_rect(icon, kind, &r)) return 0;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return 1;
}

// Each row pairs a function number with its body. sf_entry takes functions of both shapes, those
// that fill a cell and those that return an integer.
const SfBody kSfconstPropBodies[] = {
    {31203, sf_entry(f_seticonproperty)}, {31204, sf_entry(f_geticonproperty)},
    {31314, sf_entry(f_getpostpoint)},    {31315, sf_entry(f_setpostpoint)},
    {31316, sf_entry(f_getpostsize)},     {31317, sf_entry(f_setpostsize)},
    {31327, sf_entry(f_savefile)},
};
// Computed from the array, so a new row needs no other change here.
const int kSfconstPropBodyCount = static_cast<int>(sizeof kSfconstPropBodies / sizeof kSfconstPropBodies[0]);
