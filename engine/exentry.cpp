// Text-entry fields of interactions.
#include "engine/exentry.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "display/screen_w.h"
#include "engine/exeval.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exobj.h"
#include "engine/exseq.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "expr/ev_sfunc.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "text/edcaret.h"
#include "text/edclip.h"
#include "text/edout.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/scroll.h"
#include "toolbox/textobj.h"
#include "win/clipboard.h"
#include "win/kernel.h"

namespace {

constexpr uint32_t kEntryKind = 5;
constexpr int16_t kLimitDefault = 32767;
constexpr int16_t kDefaultLine = 20;
constexpr int16_t kLeftExpr = 1036;  // then top, width, height
constexpr int16_t kLayerExpr = 1044;
// Left, top, right and bottom: a field 170 wide and 18 high.
constexpr int16_t kDefaultRect[4] = {150, 150, 320, 168};

#pragma pack(push, 2)
// The record the display list holds for a field. The text object must stay the first member,
// because a DisplayObject pointer is cast straight to an EntryField and back. The key set belongs
// to the field and is freed when it is removed.
struct EntryField {
  TxoTextObject txo;
  int16_t marker;
  int16_t frame;
  // While this is 0 the field turns down mouse, key and character messages and refuses to gain the
  // focus.
  int16_t active;
  // Measured once when the field is made; it sets the smallest box height and the least room the
  // text is given.
  int16_t line_height;
  uint8_t keys[sizeof(KeySet)];  // the action keys (bytes: objects are 2-byte aligned)
  uint32_t interaction;
};
#pragma pack(pop)

// Kept by interaction and not in the field's record, so the setting can be made before a field
// exists and outlasts its removal.
std::set<uint32_t> g_force_caps;

EntryField* as_field(DisplayObject* o) {
  return reinterpret_cast<EntryField*>(o);
}

// The set is copied out bytewise, because its place in the 2-byte packed record need not be
// aligned for a KeySet.
KeySet keys_of(const EntryField* f) {
  KeySet k;
  std::memcpy(&k, f->keys, sizeof k);
  return k;
}
void set_keys(EntryField* f, KeySet k) {
  std::memcpy(f->keys, &k, sizeof k);
}

// A field is recognised by its message handler, so an object of another kind under the same number
// is never cast to EntryField.
bool is_field(DisplayObject* o) {
  EngineObjectTail* t = o ? ex_object_tail(o) : nullptr;
  return t && t->owner.kind_message == ex_entry_field_message;
}

// The interaction's field; the list stays locked until ex_unlock_objects.
EntryField* find(uint32_t interaction) {
  DisplayObject* o = interaction ? ex_find_object(interaction, EX_ENTRY_OBJECT) : nullptr;
  if (!o) return nullptr;
  // The lookup has left the list locked, so turning the object down must release it; a null answer
  // from here means there is nothing to unlock.
  if (!is_field(o)) {
    ex_unlock_objects();
    return nullptr;
  }
  return as_field(o);
}

// Holds the display list locked for as long as it lives and releases it at the end of the scope.
// The inner braces around many uses end the lock before calls that look objects up again or
// publish the text. It must not be copied, since each copy would unlock once more.
struct Found {
  EntryField* f;
  explicit Found(uint32_t interaction) : f(find(interaction)) {}
  ~Found() {
    if (f) ex_unlock_objects();
  }
  explicit operator bool() const { return f != nullptr; }
};

TextHandle text_of(EntryField* f) {
  return txo_text(&f->txo.head);
}

// Frees the set the field holds before reading the new one, so the field must hold its own set or
// null. DM_RESTORE_STATE clears the set first for that reason.
void read_keys(EntryField* f) {
  set_free(keys_of(f));
  KeySet k = set_create();
  char text[1024] = {};
  nd_get_str(f->interaction, EX_ENTRY_KEYS_TAG, text, sizeof text);
  text[sizeof text - 1] = 0;
  // When the stored text yields no key, Enter (13) becomes the only action key, so that an answer
  // can still be submitted.
  if (k && !ex_parse_key_text_into(text, 0, k)) set32_add(k, 13);
  set_keys(f, k);
}

void place_text(TextHandle text, const win::RECT& r) {
  auto* t = text ? static_cast<TextObject*>(win::GlobalLock(text)) : nullptr;
  if (!t) return;
  t->display = r;
  t->layout = r;
  // The text is laid out in an area reaching ED_OPEN_HEIGHT below its top, not in the field's box.
  // It can therefore be measured when it is too tall, and height_bound is what limits it.
  t->display.bottom = r.top + ED_OPEN_HEIGHT;
  t->layout.bottom = r.top + ED_OPEN_HEIGHT;
  win::GlobalUnlock(text);
}

// Lines from the first changed one on: typing stays linear in the text.
int32_t lay_out(TextHandle text) {
  // The answer is the bottom of the laid-out text in the field's own coordinates; callers compare
  // it with height_bound or subtract the top from it.
  return ed_layout(text, win::HDC(), nullptr, 0, 0, 0);
}

void invalidate(EntryField* f) {
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_send(&f->txo.head, DM_INVALIDATE, &a);
}

int32_t limit_of(uint32_t interaction) {
  // A negative limit counts as 0, which refuses each character typed with nothing selected.
  const int32_t l = ex_eval_icon_int(interaction, EX_ENTRY_LIMIT_EXPR, kLimitDefault);
  return l < 0 ? 0 : l;
}

// How tall the text may grow: the field's bottom, but at least one and a
// half lines below its top.
int32_t height_bound(EntryField* f) {
  const win::RECT r = obj_rect_get(f->txo.head.bounds);
  // With top 100, bottom 110 and a line of 20, the bound is 130 and not 110, so a box lower than
  // its line still takes one line of text.
  return std::max<int32_t>(r.bottom, r.top + f->line_height * 3 / 2);
}

bool has_selection(TextHandle text) {
  int s = 0, e = 0;
  ed_get_selection(text, &s, &e);
  return e > s;
}

std::string whole_text(TextHandle text) {
  const int n = text ? ed_text_length(text) : 0;
  // One byte more than the text is reserved for the copy and cut off again below.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  if (n) ed_copy_text_into(text, 0, n, s.data());
  s.resize(static_cast<size_t>(n));
  return s;
}

// One character (its bytes) into the field's text: refused at the limit
// with nothing selected, or when the laid-out text would grow past the
// height bound (the insertion is then taken back). A character that
// replaced a selection of the same length was taken too.
bool insert_char(EntryField* f, const char* bytes, int count) {
  TextHandle text = text_of(f);
  if (!text) return false;
  const bool selection = has_selection(text);
  // At the limit a character is still let through when there is a selection, because it replaces
  // text instead of adding to it.
  if (ex_entry_char_count(text) >= limit_of(f->interaction) && !selection) return false;
  const int before = ed_text_length(text);
  if (count == 1)
    ed_type_char(text, win::HDC(), static_cast<uint8_t>(bytes[0]));
  else
    ed_replace_selection(text, bytes, count);
  // An unchanged length with nothing selected before or after means the editor took nothing in.
  if (ed_text_length(text) == before && !has_selection(text) && !selection) return false;
  if (lay_out(text) > height_bound(f)) {
    ed_key(text, win::HDC(), 8);
    lay_out(text);
    return false;
  }
  return true;
}

void select_all(TextHandle text) {
  if (text) ed_set_selection(text, win::HDC(), 0, ed_text_length(text));
}

// What a key leaves to do once the field's message is answered and the
// list is unlocked: judging may erase the field itself.
struct After {
  uint32_t interaction = 0;
  bool submit = false;
} g_after;

// Selecting the whole answer lets the next typed character replace it. The slot is overwritten
// even when a plain publish is waiting, since submitting publishes as well.
void submit(EntryField* f) {
  select_all(text_of(f));
  invalidate(f);
  g_after = {f->interaction, true};
}

void publish_later(EntryField* f) {
  // A note already waiting stays, so a pending submit is never lowered to a mere publish.
  if (!g_after.interaction) g_after = {f->interaction, false};
}

uint32_t focused_field() {
  uint32_t icon = 0;
  int16_t number = 0;
  ex_get_focus_object(&icon, &number);
  return number == EX_ENTRY_OBJECT && nd_icon_type(icon) == ND_INTERACTION ? icon : 0;
}

// The field the clipboard commands act on: the one with the focus; else,
// while a response of an interaction runs (its field gives up the focus
// for that time), that interaction's field, so that a response such as a
// menu's Paste reaches the field the learner was typing in.
uint32_t clipboard_field() {
  if (const uint32_t i = focused_field()) return i;
  for (uint32_t id = ex_current_icon(); id && nd_is_valid_icon(id) && nd_id_number(id) != 1;
       id = nd_parent(id))
    if (nd_icon_type(id) == ND_INTERACTION) return ex_object_exists(id, EX_ENTRY_OBJECT) ? id : 0;
  return 0;
}

std::string clipboard_text() {
  std::string out;
  if (!win::OpenClipboard(scr_window())) return out;
  if (win::HANDLE h = win::GetClipboardData(win::CF_TEXT)) {
    if (const char* p = static_cast<const char*>(win::GlobalLock(h))) {
      // The length is bounded by the size of the memory block, so clipboard data without a
      // terminating zero is not read past its end. The handle stays the clipboard's and is only
      // unlocked here.
      out.assign(p, strnlen(p, win::GlobalSize(h)));
      win::GlobalUnlock(h);
    }
  }
  win::CloseClipboard();
  return out;
}

}  // namespace

// Counts characters, not bytes: one single-byte and one double-byte character make 3 bytes but
// count as 2. A lead byte that ends the text, with nothing after it, counts as one.
int ex_entry_char_count(TextHandle text) {
  const std::string s = whole_text(text);
  int n = 0;
  for (size_t k = 0; k < s.size(); ++k, ++n)
    if (win::IsDBCSLeadByte(static_cast<uint8_t>(s[k])) && k + 1 < s.size()) ++k;
  return n;
}

// Works out the field's rectangle from the stored block, with each of left, top, width and height
// replaceable by its expression, and moves a field already on the screen to it.
int ex_layout_entry_field(uint32_t i, win::RECT* out) {
  int16_t block[4] = {};
  // A block that is missing or of another size is replaced by the default and stored, so later
  // calls find a whole one.
  if (nd_get_block(i, EX_ENTRY_RECT_TAG, block, sizeof block) != sizeof block) {
    std::memcpy(block, kDefaultRect, sizeof block);
    nd_put_block(i, EX_ENTRY_RECT_TAG, block, sizeof block);
  }
  // Expression results are cut to 16 bits and wrap around: 40000 becomes -25536.
  const auto cut = [](int32_t v) { return static_cast<int32_t>(static_cast<int16_t>(v)); };
  const int32_t left = cut(ex_eval_icon_int(i, kLeftExpr, block[0]));
  const int32_t top = cut(ex_eval_icon_int(i, kLeftExpr + 1, block[1]));
  // The minimum of 5 is applied after the cut, so a width that wrapped to a negative number is
  // raised too. The height has no minimum here; creating the field and DM_SET_BOUNDS see to that.
  const int32_t width = std::max(5, cut(ex_eval_icon_int(i, kLeftExpr + 2, block[2] - block[0])));
  const int32_t height = cut(ex_eval_icon_int(i, kLeftExpr + 3, block[3] - block[1]));
  const win::RECT r{left, top, left + width, top + height};
  if (out) *out = r;
  bool moved = false;
  // Only the comparison runs under the lock; the messages below are sent after this scope has
  // released it.
  if (Found f{i}) {
    const win::RECT now = obj_rect_get(f.f->txo.head.bounds);
    moved = !win::EqualRect(&now, &r);
  }
  if (moved) {
    DisplayMessageArgs a;
    dobj_clear_args(&a);
    // Sent before the bounds change, because afterwards the object no longer knows the area it has
    // to leave.
    ex_send_to_icon_object(i, EX_ENTRY_OBJECT, DM_INVALIDATE, &a);
    a.rect = r;
    ex_send_to_icon_object(i, EX_ENTRY_OBJECT, DM_SET_BOUNDS, &a);
    ex_send_to_icon_object(i, EX_ENTRY_OBJECT, DM_REDRAW, &a);
  }
  return 1;
}

win::HGLOBAL ex_entry_default_record(uint32_t i, uint32_t* size) {
  win::RECT r{};
  ex_layout_entry_field(i, &r);
  // A temporary text without a window, used only to produce the packed form and destroyed at once.
  // The packed handle passes to the caller.
  TextHandle text = ed_create(&r, &r, nd_id_file(i), win::HWND());
  if (!text) return nullptr;
  uint32_t n = 0;
  win::HGLOBAL packed = ed_pack_range(text, 0, 0x7FFF, 0, &n);
  ed_destroy(text);
  if (size) *size = n;
  return packed;
}

void ex_show_entry_field(uint32_t i) {
  win::RECT r{};
  ex_layout_entry_field(i, &r);
  // A field already shown is not built a second time: it takes the focus with its whole text
  // selected, and its marker and layer are brought up to date.
  if (ex_object_exists(i, EX_ENTRY_OBJECT)) {
    ex_entry_focus(i, 0, 1);
    return;
  }
  // The handler is registered on first use and must be in place before ex_add_object, since
  // is_field and the field's messages depend on it.
  if (ex_object_kind_handler(kEntryKind) != ex_entry_field_message)
    ex_set_object_kind_handler(kEntryKind, ex_entry_field_message);
  TextHandle text = nullptr;
  if (win::HGLOBAL stored = nd_get_hand(i, EX_ENTRY_TEXT_TAG)) {
    text = ed_unpack(stored, nd_id_file(i), scr_window());
    mem_free(stored);
  }
  // Without a stored text object, or when it cannot be unpacked, the field starts from a new one.
  if (!text) text = ed_create(&r, &r, nd_id_file(i), scr_window());
  if (!text) return;
  place_text(text, r);
  // The whole text gives way to a single X, whose laid-out height is the height of one line, and
  // the backspace then removes it. The field therefore opens empty, even when the stored text
  // object held words.
  ed_set_selection(text, win::HDC(), 0, ed_text_length(text));
  ed_replace_selection(text, "X", 1);
  int32_t line = lay_out(text) - r.top;
  ed_key(text, win::HDC(), 8);
  lay_out(text);
  // A height outside 1 to 1000 is not believed and 20 is used, which also keeps the value within
  // 16 bits.
  if (line <= 0 || line > 1000) line = kDefaultLine;
  alignas(8) uint8_t bytes[sizeof(EntryField)] = {};
  auto* f = reinterpret_cast<EntryField*>(bytes);
  // The length covers the whole EntryField and not just the text object at its head, so the
  // members after it belong to the object's record.
  f->txo.head.length = sizeof(EntryField);
  f->txo.head.flags = DOBJ_VISIBLE;
  f->txo.non_scrolling = 1;
  txo_set_text(&f->txo.head, text);
  f->line_height = static_cast<int16_t>(line);
  f->interaction = i;
  if (r.right - r.left < 5) r.right = r.left + 5;
  // With a line of 20 the box is made at least 22 high, the same minimum that DM_SET_BOUNDS keeps.
  if (r.bottom - r.top < line + 2) r.bottom = r.top + line + 2;
  obj_rect_set(f->txo.head.bounds, r);
  f->marker = nd_get_attr(i, EX_ENTRY_MARKER) ? 1 : 0;
  // A field made while the presentation is paused takes no input and shows its editing frame; one
  // made while it runs does the opposite.
  f->active = ex_is_paused() ? 0 : 1;
  f->frame = ex_is_paused() ? 1 : 0;
  read_keys(f);
  const int32_t layer = ex_icon_layer(i, kLayerExpr);
  ex_clear_transition();
  // When the object cannot be added no DM_REMOVE will come to clean up, so the key set and the
  // text are freed here.
  if (!ex_add_object(&f->txo.head, kEntryKind, i, EX_ENTRY_OBJECT, layer > 0 ? 12 : 10, layer)) {
    set_free(keys_of(f));
    ed_destroy(text);
    return;
  }
  // The focus comes last, since it names the object by icon and number and the object must exist
  // by then.
  ex_set_focus_object(i, EX_ENTRY_OBJECT);
}

// Makes the field active and brings its marker and layer up to date. The answer is 0 when there is
// no field.
int ex_entry_focus(uint32_t i, int keep_selection, int force) {
  {
    Found f{i};
    if (!f) return 0;
    f.f->active = 1;
    if (!keep_selection) select_all(text_of(f.f));
    f.f->marker = nd_get_attr(i, EX_ENTRY_MARKER) ? 1 : 0;
    invalidate(f.f);
  }
  const int32_t layer = ex_icon_layer(i, kLayerExpr);
  ex_set_object_layer(i, EX_ENTRY_OBJECT, layer, 2);
  uint32_t focus = 0;
  int16_t number = 0;
  ex_get_focus_object(&focus, &number);
  // Without `force` the focus is taken only when no object has it, so another field is not
  // interrupted.
  if (force || !focus) ex_set_focus_object(i, EX_ENTRY_OBJECT);
  return 1;
}

void ex_entry_activate(uint32_t i, int resume) {
  // The field resumes only while the kernel waits for a response, and keeps the selection the
  // learner had.
  if (resume && ex_kernel_waiting()) ex_entry_focus(i, 1, 1);
}

void ex_entry_deactivate(uint32_t i) {
  {
    Found f{i};
    if (!f) return;
    f.f->active = 0;
    if (TextHandle t = text_of(f.f)) ed_activate(t, win::HDC(), 0);
    invalidate(f.f);
  }
  uint32_t focus = 0;
  int16_t number = 0;
  ex_get_focus_object(&focus, &number);
  // The focus is given up only when this very field holds it; another object's focus is left
  // alone.
  if (focus == i && number == EX_ENTRY_OBJECT) ex_set_focus_object(0, 0);
  ex_set_drawing_class(i, EX_ENTRY_OBJECT, 2);
}

void ex_entry_show_marker(uint32_t i, int on) {
  if (Found f{i}) {
    f.f->marker = on ? 1 : 0;
    invalidate(f.f);
  }
}

void ex_entry_set_editing_frame(uint32_t i, int on) {
  if (Found f{i}) {
    f.f->frame = on ? 1 : 0;
    invalidate(f.f);
  }
}

// Changes only what the field shows. The value the rest of the engine reads follows when
// ex_entry_publish_text is called.
int ex_entry_set_text(uint32_t i, const char* text) {
  Found f{i};
  if (!f) return 0;
  TextHandle t = text_of(f.f);
  if (!t) return 0;
  const int length = ed_text_length(t);
  if (text && *text) {
    ed_replace_range(t, text, 0, length);
  } else if (length) {
    // An empty replacement would leave the text object's placeholder.
    ed_set_selection(t, win::HDC(), 0, length);
    ed_delete_selection(t);
  }
  // Both branches change the text, so the layout must be redone before the field is repainted.
  lay_out(t);
  invalidate(f.f);
  return 1;
}

int ex_entry_text(uint32_t i, char* out, int size) {
  // The smallest usable buffer is one byte, which receives just the terminating zero; a longer
  // text is cut to size - 1 bytes.
  if (!out || size <= 0) return 0;
  out[0] = 0;
  Found f{i};
  if (!f) return 0;
  const std::string s = whole_text(text_of(f.f));
  const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

void ex_entry_selection(uint32_t i, int* start, int* end) {
  if (start) *start = 0;
  if (end) *end = 0;
  if (Found f{i}) ed_get_selection(text_of(f.f), start, end);
}

// The text is copied out under the lock and handed on after it is released. The answer is 1 for a
// text that is not empty, and 0 for an empty one or no field.
int ex_entry_publish_text(uint32_t i) {
  std::string s;
  {
    Found f{i};
    if (!f) return 0;
    s = whole_text(text_of(f.f));
  }
  ex_set_entry_text(i, s.c_str());
  return s.empty() ? 0 : 1;
}

void ex_entry_on_remove(uint32_t i) {
  if (!ex_object_exists(i, EX_ENTRY_OBJECT)) return;
  // Published before anything is erased, because the text goes with the field. An empty field is
  // erased whatever the attribute says.
  const bool empty = !ex_entry_publish_text(i);
  if (empty || nd_get_attr(i, EX_ENTRY_ERASE_ON_EXIT)) {
    ex_erase_object(i, EX_ENTRY_OBJECT);
    return;
  }
  ex_entry_deactivate(i);
  ex_entry_show_marker(i, 0);
  if (DisplayObject* o = ex_find_object(i, EX_ENTRY_OBJECT)) {
    EngineObjectTail* t = ex_object_tail(o);
    // A field that stays on the screen gets a fresh stamp and is marked erasable, so it is now
    // ordinary content that a later erase may take.
    t->stamp = static_cast<int16_t>(ex_next_stamp());
    t->erasable = 1;
    ex_unlock_objects();
  }
}

void ex_set_force_caps(uint32_t i, int on) {
  if (on)
    g_force_caps.insert(i);
  else
    g_force_caps.erase(i);
}
int ex_force_caps(uint32_t i) {
  return g_force_caps.count(i) ? 1 : 0;
}

// Answers the field's own messages and leaves the others to the text object or the default
// handler. It runs with the list locked, so nothing here publishes or judges: submit and
// publish_later only leave a note for ex_entry_after_key.
int32_t ex_entry_field_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  EntryField* f = as_field(o);
  TextHandle text = text_of(f);
  switch (code) {
    case DM_DRAW: {
      if (!a) return 0;
      const win::RECT whole = obj_rect_get(o->bounds);
      // Nothing is drawn when no part of the box is in the redraw list.
      if (!rl_clip_to_list(o->redraw_list, &whole, a->dc)) return 0;
      return txo_message(o, code, a);
    }
    case DM_HIT: {
      if (!a) return 0;
      const win::RECT r = obj_rect_get(o->bounds);
      // The whole box counts as hit, so a click on its empty part below the text also reaches the
      // field.
      if (!win::PtInRect(&r, win::POINT{a->x, a->y})) return 0;
      a->id = o->id;
      return -1;
    }
    case DM_ACTIVATE:
      if (!f->active || !a) return 0;
      ex_set_focus_object(f->interaction, EX_ENTRY_OBJECT);
      ed_mouse_down(text, win::HDC(), a->x, a->y, win::GetKeyState(win::VK_SHIFT) < 0, 0);
      invalidate(f);
      return 1;
    case DM_MOUSE_DOWN:
    case DM_MOUSE_UP:
      if (!f->active || !a) return 0;
      ed_mouse_drag(text, win::HDC(), a->x, a->y);
      invalidate(f);
      return 1;
    case DM_KEY_DOWN: {
      if (!f->active || !a) return 0;
      const auto key = static_cast<KeyCode>(a->result);
      // Action keys are tested before the editor sees the key, so a submitting key never edits the
      // text.
      if (ex_set_has_key(keys_of(f), key)) {
        // The action key's own character is never typed.
        ExKeyEvent next;
        // The next waiting event is taken off the queue and put back unless its kind is 2, so just
        // an event of that kind is swallowed.
        if (exk_take_key_event(&next) && next.kind != 2) exk_unget_key_event(&next);
        submit(f);
        return 1;
      }
      // Backspace is left out here because it is carried out in DM_CHARACTER; handling it in both
      // would delete two characters.
      if ((key & 0x1FFFFu) != 8 && ed_key(text, win::HDC(), static_cast<int32_t>(key & 0x1FFFFu))) {
        lay_out(text);
        invalidate(f);
        publish_later(f);
      }
      return 1;
    }
    case DM_CHARACTER: {
      if (!f->active || !a) return 0;
      int c = a->value2 & 0xFF;
      // Only a to z are changed: 'a' (97) becomes 'A' (65), while accented letters and other bytes
      // stay as typed.
      if (ex_force_caps(f->interaction) && c >= 'a' && c <= 'z') c -= 32;
      // Tab and the characters of action keys are answered with 0, as not taken, and never enter
      // the text.
      if (c == 9 || ex_set_has_key(keys_of(f), static_cast<KeyCode>(c))) return 0;
      bool taken;
      if (c == 8) {
        ed_key(text, win::HDC(), 8);
        lay_out(text);
        // Backspace counts as taken even in an empty field, so the text is published again all the
        // same.
        taken = true;
      } else {
        const char ch = static_cast<char>(c);
        taken = insert_char(f, &ch, 1);
      }
      invalidate(f);
      if (!taken) return 0;
      // With automatic entry the character that reaches the limit submits at once: with a limit of
      // 1, the first character typed into an empty field is the whole answer.
      if (nd_get_attr(f->interaction, EX_ENTRY_AUTO) &&
          ex_entry_char_count(text) >= limit_of(f->interaction)) {
        submit(f);
      } else {
        publish_later(f);
      }
      return 1;
    }
    case DM_FOCUS_CHANGE:
      // Only gaining the focus is refused while inactive; losing it goes through, so that the
      // caret is taken down.
      if (a && a->selector && !f->active) return 0;
      if (text) ed_activate(text, win::HDC(), a && a->selector ? 1 : 0);
      invalidate(f);
      return 1;
    case DM_SET_BOUNDS:
      if (a) {
        win::RECT r = a->rect;
        if (r.right - r.left < 5) r.right = r.left + 5;
        if (r.bottom - r.top < f->line_height + 2) r.bottom = r.top + f->line_height + 2;
        // The corrected rectangle is written back into the arguments, so the sender sees the size
        // the field really took.
        a->rect = r;
        obj_rect_set(o->bounds, r);
        place_text(text, r);
        lay_out(text);
      }
      return 0;
    case DM_BOUNDS_CHANGED: {
      const win::RECT r = obj_rect_get(o->bounds);
      const int16_t block[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top),
                                static_cast<int16_t>(r.right), static_cast<int16_t>(r.bottom)};
      // Writes the new box to the block ex_layout_entry_field starts from, so the field comes back
      // at this place the next time it is laid out, unless an expression overrides it.
      nd_put_block(f->interaction, EX_ENTRY_RECT_TAG, block, sizeof block);
      return 0;
    }
    case DM_REMOVE:
      set_free(keys_of(f));
      // Cleared so that the record no longer names a freed set while the text object handles the
      // rest of the removal.
      set_keys(f, nullptr);
      return txo_message(o, code, a);
    case DM_ERASE:
      // The caret is taken down before the object is erased.
      if (text) ed_activate(text, win::HDC(), 0);
      return dobj_default_message(o, code, a);
    case DM_SAVE_STATE: {
      if (!a) return 0;
      uint32_t size = 0;
      win::HGLOBAL packed = ed_pack_range(text, 0, ED_MAX_TEXT, 0, &size);
      if (!packed) {
        // Selector 8 tells the sender that the state could not be saved; a failed restore reports
        // the same number.
        a->selector = 8;
        return 0;
      }
      if (a->state) a->state(packed, 1, a->pointer);
      mem_free(packed);
      return 0;
    }
    case DM_RESTORE_STATE: {
      // The record came back from a saved state: the key set and text it
      // names are not its own (they went with the field that was removed),
      // so both are replaced without being freed.
      set_keys(f, nullptr);
      txo_set_text(o, TextHandle());
      // Must come after the old set was cleared above, since it frees whatever set the field
      // names.
      read_keys(f);
      win::HGLOBAL packed = a && a->state ? a->state(win::HGLOBAL{}, 1, a->pointer) : win::HGLOBAL{};
      const TextHandle restored =
          packed ? ed_unpack(packed, nd_id_file(f->interaction), scr_window()) : TextHandle();
      if (packed) mem_free(packed);
      if (!restored) {
        if (a) a->selector = 8;
        // Without its text the field cannot be used, so it is made invisible and marked erased
        // instead of being shown empty.
        o->flags = static_cast<uint16_t>((o->flags & ~DOBJ_VISIBLE) | DOBJ_ERASED);
        return 0;
      }
      txo_set_text(o, restored);
      place_text(restored, obj_rect_get(o->bounds));
      lay_out(restored);
      // Typing goes on after what was typed.
      const int end = ed_text_length(restored);
      ed_set_selection(restored, win::HDC(), end, end);
      return dobj_default_message(o, code, a);
    }
    // The field's box is the author's rectangle, not its text's height: a
    // text object's relayout would cut it to the lines typed so far.
    case DM_GIVE_INVALID:
    // These go past the text object to the default handler.
    case DM_REDRAW:
    case DM_INVALIDATE:
    case DM_GET_BOUNDS:
      return dobj_default_message(o, code, a);
    default:
      return txo_message(o, code, a);
  }
}

// To be called after a key or character message, once the list is unlocked.
void ex_entry_after_key() {
  const After a = g_after;
  // The slot is emptied before anything is called, so that a note left during publishing or
  // judging is not wiped out afterwards.
  g_after = After{};
  if (!a.interaction) return;
  // Publishing comes before judging, so that the judging works on the text just typed.
  ex_entry_publish_text(a.interaction);
  if (a.submit) ex_judge_entry();
}

int ex_entry_copy() {
  Found f{clipboard_field()};
  if (!f) return 0;
  ed_copy(text_of(f.f));
  return 1;
}

int ex_entry_cut() {
  const uint32_t i = clipboard_field();
  {
    Found f{i};
    if (!f) return 0;
    // Copying comes before deleting, as both act on the same selection.
    TextHandle t = text_of(f.f);
    ed_copy(t);
    ed_delete_selection(t);
    lay_out(t);
    invalidate(f.f);
  }
  // The published value has to follow the shortened text, and is set only after the scope above
  // has released the lock.
  ex_entry_publish_text(i);
  return 1;
}

namespace {

// IfItFits is for trying the whole paste, Never for the probes of the search, which are taken out
// again, and Always for the final insertion.
enum class Keep { IfItFits, Never, Always };

// Puts the first `bytes` bytes of `take` in at the caret and lays the text
// out once; true when it fits the height bound. `keep` says whether the
// insertion stays.
bool insert_prefix(EntryField* f, TextHandle t, const std::string& take, size_t bytes, Keep keep) {
  if (!bytes) return true;
  int at = 0, end = 0;
  // The caller has removed any selection, so this is the caret; it is noted because the insertion
  // moves it.
  ed_get_selection(t, &at, &end);
  const int before = ed_text_length(t);
  ed_replace_selection(t, take.data(), static_cast<int>(bytes));
  // The growth is measured instead of taken from `bytes`, since the editor may take in a different
  // number, and exactly this much has to be taken out again.
  const int added = ed_text_length(t) - before;
  const bool fits = lay_out(t) <= height_bound(f);
  // When nothing was added there is nothing to take back.
  if (keep == Keep::Always || (fits && keep == Keep::IfItFits) || added <= 0) return fits;
  ed_set_selection(t, win::HDC(), at, at + added);
  ed_delete_selection(t);
  return fits;
}

}  // namespace

// Pastes whole characters while they fit under the limit and the height
// bound. The count is taken once and the characters past the limit are
// never looked at; what is left goes in at once, and only a text that
// grows too tall is searched for the longest part that fits, so a long
// paste costs a few layouts rather than one per character.
int ex_entry_paste_text(uint32_t i, const char* text) {
  {
    Found f{i};
    if (!f || !text) return 0;
    TextHandle t = text_of(f.f);
    if (t) {
      // The selection goes first, so that the characters it held count as free room under the
      // limit.
      if (has_selection(t)) ed_delete_selection(t);
      const int room = limit_of(f.f->interaction) - ex_entry_char_count(t);
      std::string take;          // the characters' bytes, control characters left out
      std::vector<size_t> ends;  // where each character ends in `take`
      // A limit already reached gives a room of 0 or less, and the loop does not start.
      for (const char* p = text; *p && static_cast<int>(ends.size()) < room;) {
        const auto c = static_cast<uint8_t>(*p);
        const bool lead = win::IsDBCSLeadByte(c);
        if (lead && !p[1]) break;  // half a character
        const int n = lead ? 2 : 1;
        // Tab and carriage return are kept and line feed is dropped, so a line ending of 13, 10
        // arrives as the single 13. Characters left out do not use up room.
        if (!(c == '\n' || c == 127 || (c < 32 && c != 9 && c != 13))) {
          take.append(p, static_cast<size_t>(n));
          ends.push_back(take.size());
        }
        p += n;
      }
      if (!ends.empty() && !insert_prefix(f.f, t, take, take.size(), Keep::IfItFits)) {
        // The longest run of characters that fits: `lo` fit, `hi` did not.
        size_t lo = 0, hi = ends.size();
        // Halves the range until the bounds are neighbours. Of 8 characters with room for 5, it
        // tries 4 (fits), 6 (does not) and 5 (fits), and ends with lo = 5. Cutting only at the
        // offsets in `ends` keeps double-byte characters whole.
        while (hi - lo > 1) {
          const size_t mid = lo + (hi - lo) / 2;
          (insert_prefix(f.f, t, take, ends[mid - 1], Keep::Never) ? lo : hi) = mid;
        }
        if (lo) insert_prefix(f.f, t, take, ends[lo - 1], Keep::Always);
        // The last probe was removed without a new layout; when not even one character fits, this
        // is the call that brings the layout back in line with the text.
        lay_out(t);
      }
    }
    invalidate(f.f);
  }
  ex_entry_publish_text(i);
  return 1;
}

int ex_entry_paste() {
  const uint32_t i = clipboard_field();
  if (!i) return 0;
  return ex_entry_paste_text(i, clipboard_text().c_str());
}

int ex_entry_field_in_state2() {
  uint32_t i = ex_current_icon();
  // All three must hold: there is a current icon, it is an interaction, and the kernel is waiting
  // at it.
  if (!i || nd_icon_type(i) != ND_INTERACTION || ex_kernel_state() != EXK_WAIT) return 0;
  return ex_object_exists(i, EX_ENTRY_OBJECT);
}

uint32_t ex_entry_field_shown() {
  return ex_entry_field_in_state2() ? ex_current_icon() : 0;
}

int ex_entry_field_antialiased() {
  // With no field shown the id is 0, which finds nothing, and the answer is 0.
  Found f{ex_entry_field_shown()};
  return f && ed_get_smoothing(text_of(f.f)) ? 1 : 0;
}

int ex_entry_field_attrs(ExEntryFieldAttrs* out) {
  const uint32_t i = ex_entry_field_shown();
  if (!out || !i) return 0;
  out->size = ex_entry_font_size(i);
  out->style = ex_entry_text_style(i);
  ex_entry_font_name(i, out->font, sizeof out->font);
  return 1;
}

int ex_entry_text_style(uint32_t i) {
  Found f{i};
  if (!f) return 0;
  // The style bits at the insertion point, not the number of the style
  // record that holds them.
  EdCharInfo chars{};
  ed_get_selection_style(text_of(f.f), &chars, nullptr, nullptr);
  return chars.style_bits;
}

namespace {

// Stores the field's text object in block 17; false when it cannot be
// stored whole (a record the block cannot hold is not stored cut).
bool store_field(uint32_t i, EntryField* f) {
  uint32_t n = 0;
  win::HGLOBAL packed = ed_pack_range(text_of(f), 0, 0x7FFF, 0, &n);
  if (!packed) return false;
  // The block's length is passed in 16 bits, so a record above 65535 bytes counts as failed
  // instead of being stored with a wrapped length.
  const int stored = n <= 0xFFFF ? nd_put_hand(i, EX_ENTRY_TEXT_TAG, packed, static_cast<uint16_t>(n)) : 8;
  mem_free(packed);
  if (stored != 0) return false;
  // Reached only after the record is stored, so a failed attempt does not mark the icon changed.
  nd_mark_changed(i);
  invalidate(f);
  return true;
}

// An attribute changed through the text object over the whole text, then
// the object stored: 1, or 0 without a field or when it cannot be stored.
template <typename Change>
int set_attribute(uint32_t i, Change change) {
  Found f{i};
  if (!f) return 0;
  TextHandle t = text_of(f.f);
  // The learner's selection comes back afterwards, so that the next key
  // does not replace the whole text.
  int start = 0, end = 0;
  ed_get_selection(t, &start, &end);
  // The setters act on the selection, so the whole text is selected for the change.
  ed_set_selection(t, win::HDC(), 0, ed_text_length(t));
  change(t);
  ed_set_selection(t, win::HDC(), start, end);
  // Stored with the learner's selection already back in place; 0 here means the field on the
  // screen has changed but its stored record has not.
  return store_field(i, f.f) ? 1 : 0;
}

}  // namespace

int ex_entry_set_draw_mode(uint32_t i, int mode) {
  return set_attribute(i, [mode](TextHandle t) { ed_set_draw_mode(t, mode); });
}
int ex_entry_set_text_color(uint32_t i, uint32_t colour) {
  return set_attribute(i, [colour](TextHandle t) { ed_set_selection_color(t, colour); });
}
int ex_entry_set_back_color(uint32_t i, uint32_t colour) {
  return set_attribute(i, [colour](TextHandle t) { ed_set_back_color(t, static_cast<int32_t>(colour)); });
}
int ex_entry_set_style_bits(uint32_t i, uint32_t bits, uint32_t values) {
  constexpr uint32_t kStyleMask = 127;
  return set_attribute(i, [bits, values](TextHandle t) {
    // Only the low seven bits of both arguments get through: 0x81 arrives as 0x01.
    ed_set_selection_style_bits(t, bits & kStyleMask, values & kStyleMask);
  });
}
int ex_entry_set_font_name(uint32_t i, const char* face) {
  // Refused before the text is touched, so an empty name neither changes the font nor stores the
  // object again.
  if (!face || !face[0]) return 0;
  return set_attribute(i, [face](TextHandle t) { ed_set_selection_font(t, face); });
}
int ex_entry_set_font_size(uint32_t i, int points) {
  if (points < 1) return 0;
  return set_attribute(i, [points](TextHandle t) { ed_set_selection_size(t, points); });
}
int ex_entry_set_smoothing(uint32_t i, int on) {
  return set_attribute(i, [on](TextHandle t) { ed_set_smoothing(t, on ? 1 : 0); });
}

int ex_entry_font_name(uint32_t i, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  Found f{i};
  if (!f) return 0;
  EdCharInfo chars{};
  ed_get_selection_style(text_of(f.f), &chars, nullptr, nullptr);
  // Bounded by both buffers: the name is not read past its array, and the copy leaves room for the
  // terminating zero.
  const size_t n = std::min(strnlen(chars.font_name, sizeof chars.font_name), static_cast<size_t>(size - 1));
  std::memcpy(out, chars.font_name, n);
  out[n] = 0;
  return static_cast<int>(n);
}

int ex_entry_font_size(uint32_t i) {
  Found f{i};
  if (!f) return 0;
  EdCharInfo chars{};
  ed_get_selection_style(text_of(f.f), &chars, nullptr, nullptr);
  return chars.size;
}

// Reads one attribute, picked by `which`. The colour is the one at the selection, while the back
// colour and draw mode belong to the text object as a whole. No field and an unknown `which` both
// give 0.
int32_t ex_entry_attribute(uint32_t i, int which) {
  Found f{i};
  if (!f) return 0;
  TextHandle t = text_of(f.f);
  switch (which) {
    case EX_ENTRY_TEXT_COLOR: {
      EdCharInfo chars{};
      ed_get_selection_style(t, &chars, nullptr, nullptr);
      return chars.color;
    }
    case EX_ENTRY_BACK_COLOR:
      return ed_get_back_color(t);
    case EX_ENTRY_DRAW_MODE:
      return ed_get_draw_mode(t);
    default:
      return 0;
  }
}

namespace {
// The three bodies ignore their arguments and hand back the 1 or 0 of the clipboard command, 0
// meaning that there was no field to act on.
int32_t f_textcopy(int, ExprValue*) {
  return ex_entry_copy();
}
int32_t f_textcut(int, ExprValue*) {
  return ex_entry_cut();
}
int32_t f_textpaste(int, ExprValue*) {
  return ex_entry_paste();
}
}  // namespace

// Ties function numbers to their bodies for the expression evaluator; the count below is computed
// from the table, so a new row needs no other change here.
const SfBody kExentryBodies[] = {
    {31101, sf_entry(f_textcopy)},
    {31102, sf_entry(f_textcut)},
    {31103, sf_entry(f_textpaste)},
};
const int kExentryBodyCount = static_cast<int>(sizeof kExentryBodies / sizeof kExentryBodies[0]);
