// Hot keys, the key step and its consumers, and the page history's store.
#include "engine/exkey.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/dispobj.h"
#include "engine/exbutton.h"
#include "engine/exdecis.h"
#include "engine/exentry.h"
#include "engine/exinter.h"
#include "engine/exjudge.h"
#include "engine/exkernel.h"
#include "engine/exmenu.h"
#include "engine/exobj.h"
#include "engine/exrec.h"
#include "engine/exresp.h"
#include "engine/extrig.h"
#include "engine/exwind.h"
#include "engine/pending.h"
#include "engine/pending_sf.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ans.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/title.h"

namespace {

// Turns the key texts of responses into sets of key codes and runs queued key events past their
// possible takers, and holds the page history's block. Hot keys are gathered per interaction into
// two sets; ex_key_step takes one event from the kernel's queue, shows it to the focus object,
// then walks a fixed list of takers in which a hot key leads on to judging and matching. Both
// module handlers answer engine messages, saving a small fixed-length state that names records
// holding the larger data. EM_INIT falls through into EM_SAVE, so a new module writes its first
// state by the same path.
constexpr uint16_t kHotKeyTag = 12;
constexpr int kHotKeyStateLength = 14;  // {u16 tag, u32 two handle slots, u16 two records}
constexpr uint16_t kHistoryTag = 22;
constexpr int kHistoryStateLength = 24;  // {u16 tag, five i32 values, u16 record}
constexpr uint32_t kHistoryBytes = EX_HISTORY_CAPACITY * 4;

// The set pointers may be null before EM_INIT and after a free. Element 0 of records belongs to
// the interaction set and element 1 to the perpetual set; saving and restoring both rely on that
// pairing.
struct HotKeys {
  KeySet interaction = nullptr;
  KeySet perpetual = nullptr;
  uint16_t records[2] = {};
} g_h;

// Page ids sit in a block of fixed capacity. The rule is 0 <= cursor <= count <=
// EX_HISTORY_CAPACITY, which the setters keep by clamping and EM_RESTORE by refusing the state.
struct History {
  win::HGLOBAL ids = nullptr;
  int32_t count = 0;
  int32_t cursor = 0;
  uint16_t record = 0;
} g_hist;

uint32_t g_menu_owner = 0;

// Also zeroes the record numbers, so a caller that still has to release or delete the records must
// do that first, and a restore must assign them afterwards.
void free_hot_sets() {
  set_free(g_h.interaction);
  set_free(g_h.perpetual);
  g_h = HotKeys{};
}

void write_set(KeySet set, uint16_t record) {
  if (!set) return;
  exrec_put_bytes(record, mem_deref(set), set32_data_size(set));
}

// A set from a record: its count must account for the record's bytes
// exactly, so that a damaged record is refused instead of read past.
int read_set(uint16_t record, KeySet* out) {
  // The size is tested before the count is read, so a record shorter than its 4-byte header yields
  // -1 and is refused. The count is read as signed 16 bits, which turns 0xFFFF into -1 too. A
  // count of 3 needs exactly 4 + 4 * 3 = 16 bytes.
  uint32_t size = 0;
  win::HGLOBAL h = exrec_read_copy(record, &size);
  if (!h) return 8;
  const auto* p = static_cast<const uint8_t*>(mem_deref(h));
  const int count = size >= 4 ? static_cast<int16_t>(le_get16(p)) : -1;
  if (count < 0 || count > SET32_MAX_KEYS || size != 4u + 4u * static_cast<uint32_t>(count)) {
    mem_free(h);
    return EX_ERR_STATE_LENGTH;
  }
  KeySet set = set_create();
  if (!set || (count && !set32_reserve(set, count))) {
    set_free(set);
    mem_free(h);
    return 8;
  }
  // Keys follow the 4-byte header, so key 0 is at offset 4 and key 2 at offset 12.
  for (int k = 0; k < count; ++k) set32_add(set, static_cast<int32_t>(le_get32(p + 4 + 4 * k)));
  mem_free(h);
  *out = set;
  return 0;
}

bool is_key_response_type(int type) {
  return type == ANS_HOT_SPOT || type == ANS_MENU || type == ANS_KEYPRESS || type == ANS_BUTTON_RESPONSE ||
         type == ANS_HOT_OBJECT;
}

// Bit 16 stays with the 16-bit code, so a code that has it set is not mistaken for the plain
// character: 0x10041 stays apart from 0x41.
uint32_t low17(uint32_t key) {
  return key & 0x1FFFFu;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key texts

int ex_parse_key_text_into(const char* text, int menu, KeySet set) {
  // Alternatives are separated by |, a backslash makes the next character literal, and an
  // unescaped -- ends the text, so what follows it adds no keys. The result counts the additions
  // that set32_add reported, not the alternatives read.
  if (!text || !set) return 0;
  int added = 0;
  auto take = [&](const std::string& alt, bool escaped_single) {
    KeyCode code = 0;
    if (escaped_single) {
      // An alternative that is just a backslash and one character stands for that character and
      // skips name parsing. This is how \? means the question mark itself, while a bare ? means
      // KEY_ANY.
      code = static_cast<uint8_t>(alt[0]);
    } else if (!alt.empty() && alt[0] == '?') {
      code = KEY_ANY;
    } else if (!alt.empty()) {
      code = key_parse_name(alt.c_str());
    }
    if (!code) return;
    // A menu key without Alt or a virtual code becomes a Ctrl combination with an upper-case
    // letter: the text \a gives 0x61, which turns into 0x41 with KEY_CTRL added. KEY_ANY is left
    // alone, or it would no longer match as the wildcard.
    if (menu && code != KEY_ANY && !(code & (KEY_ALT | KEY_VIRTUAL))) {
      const uint32_t c = code & 0xFFFFu;
      if (c >= 'a' && c <= 'z') code = (code & ~0xFFFFu) | (c - 32);
      code |= KEY_CTRL;
    }
    if (set32_add(set, static_cast<int32_t>(code))) ++added;
  };
  std::string alt;
  bool escaped_single = false;  // the alternative so far is a backslash and one character
  int raw = 0;                  // bytes of the alternative as written
  for (const char* p = text; *p;) {
    if (p[0] == '\\' && p[1]) {
      // True only when the escape opens the alternative. Together with raw == 2 at the end this
      // singles out one escaped character: in \ab raw reaches 3, so the text goes through the name
      // parser.
      escaped_single = raw == 0;
      alt += p[1];
      raw += 2;
      p += 2;
      continue;
    }
    if (p[0] == '-' && p[1] == '-') break;
    if (p[0] == '|') {
      take(alt, escaped_single && raw == 2);
      alt.clear();
      escaped_single = false;
      raw = 0;
      ++p;
      continue;
    }
    alt += *p++;
    ++raw;
  }
  // The last alternative has no | after it and is taken here, also when the loop stopped at --.
  take(alt, escaped_single && raw == 2);
  return added;
}

// A keypress response keeps its keys in the title, the other types in string 10. The size is
// capped before the 16-bit cast because 0x10000 would otherwise wrap to 0. The buffer is emptied
// first and terminated last, so strlen stays inside it.
int ex_response_key_text(uint32_t icon, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  if (ex_response_type(icon) == ANS_KEYPRESS)
    nd_get_title(icon, out, size);
  else
    nd_get_str(icon, 10, out, static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size));
  out[size - 1] = 0;
  return static_cast<int>(std::strlen(out));
}

int ex_parse_key_text(uint32_t response, KeySet set) {
  char text[1024];
  if (!ex_response_key_text(response, text, sizeof text)) return 0;
  return ex_parse_key_text_into(text, ex_response_type(response) == ANS_MENU, set);
}

// Set entries are numbered from 1. A KEY_ANY entry matches whatever key is asked about; otherwise
// equality or key_codes_equal decides.
int ex_set_has_key(KeySet set, KeyCode key) {
  const int n = set_entry_count(set);
  for (int k = 1; k <= n; ++k) {
    const auto c = static_cast<KeyCode>(set32_get(set, k));
    if (c == KEY_ANY || c == key || key_codes_equal(c, key)) return 1;
  }
  return 0;
}

int ex_key_in_response(uint32_t response, int32_t key) {
  KeySet set = set_create();
  if (!set) return 0;
  ex_parse_key_text(response, set);
  const int found = ex_set_has_key(set, static_cast<KeyCode>(key));
  set_free(set);
  return found;
}

// The interaction set is rebuilt from this interaction's children, while the perpetual set is only
// added to, so perpetual keys gathered from earlier interactions stay hot.
void ex_collect_hot_keys(uint32_t interaction) {
  if (!g_h.interaction) g_h.interaction = set_create();
  if (!g_h.perpetual) g_h.perpetual = set_create();
  set_remove_all(g_h.interaction);
  for (uint32_t r = nd_first_child(interaction); r; r = nd_next_sibling(r)) {
    if (!is_key_response_type(ex_response_type(r))) continue;
    ex_parse_key_text(r, nd_get_attr(r, RO_PERPETUAL) ? g_h.perpetual : g_h.interaction);
  }
}

void ex_clear_hot_keys() {
  if (g_h.interaction) set_remove_all(g_h.interaction);
}

KeySet ex_hot_key_set() {
  return g_h.interaction;
}
KeySet ex_perpetual_key_set() {
  return g_h.perpetual;
}

int ex_is_hot_key(KeyCode key) {
  return ex_set_has_key(g_h.interaction, key) || ex_set_has_key(g_h.perpetual, key);
}

// The sets only tell whether the key is worth judging; ex_judge then names the response in out[0].
// Answering 0 when it finds none lets take_key_down go on to the next taker.
int ex_hot_key(KeyCode key) {
  if (!ex_is_hot_key(key)) return 0;
  JudgeEvent e;
  e.kind = 6;
  e.key = static_cast<int32_t>(key);
  uint32_t out[2] = {};
  if (!ex_judge(&e, out) || !out[0]) return 0;
  const uint32_t r = out[0];
  const int type = ex_response_type(r);
  if ((type == ANS_HOT_SPOT || type == ANS_HOT_OBJECT) && nd_get_attr(r, RO_HIGHLIGHT)) ex_blink_area(r);
  // A button's brief press ends with its click action, which already
  // chooses the response: matching it again would run its map twice.
  if (type == ANS_BUTTON_RESPONSE && ex_press_button_briefly(r, 1)) return 1;
  ex_match_response(r, type == ANS_BUTTON_RESPONSE ? 0 : 1);
  return 1;
}

int ex_hotkey_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      free_hot_sets();
      g_h.interaction = set_create();
      g_h.perpetual = set_create();
      g_h.records[0] = exrec_new_record();
      g_h.records[1] = exrec_new_record();
      [[fallthrough]];
    case EM_SAVE:
      // At EM_INIT a missing state buffer is accepted because the sets and records already exist
      // by now; at EM_SAVE it is an error. The length is checked only for EM_SAVE, since EM_INIT
      // is what sets it.
      if (!m->state) return m->code == EM_INIT ? 0 : EX_ERR_STATE_LENGTH;
      if (m->code == EM_SAVE && m->state_length != kHotKeyStateLength) return EX_ERR_STATE_LENGTH;
      std::memset(m->state, 0, kHotKeyStateLength);
      le_put16(m->state, kHotKeyTag);
      le_put16(m->state + 10, g_h.records[0]);
      le_put16(m->state + 12, g_h.records[1]);
      m->state_length = kHotKeyStateLength;
      write_set(g_h.interaction, g_h.records[0]);
      write_set(g_h.perpetual, g_h.records[1]);
      return 0;
    case EM_RESTORE: {
      if (!m->state || m->state_length != kHotKeyStateLength || le_get16(m->state) != kHotKeyTag)
        return EX_ERR_STATE_LENGTH;
      const uint16_t records[2] = {le_get16(m->state + 10), le_get16(m->state + 12)};
      // Both sets are read before the live ones are freed, so a failure on either record leaves
      // the current hot keys as they were.
      KeySet sets[2] = {};
      for (int k = 0; k < 2; ++k) {
        if (const int r = read_set(records[k], &sets[k])) {
          set_free(sets[0]);
          return r;
        }
      }
      free_hot_sets();
      g_h.interaction = sets[0];
      g_h.perpetual = sets[1];
      g_h.records[0] = records[0];
      g_h.records[1] = records[1];
      return 0;
    }
    case EM_FREE:
      // The records go before free_hot_sets, which zeroes their numbers.
      exrec_release_record(g_h.records[0]);
      exrec_release_record(g_h.records[1]);
      free_hot_sets();
      return 0;
    case EM_RESET:
      exrec_delete_record(g_h.records[0]);
      exrec_delete_record(g_h.records[1]);
      free_hot_sets();
      return 0;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Key events

int key_is_printable(uint32_t key_flags) {
  const uint32_t code = low17(key_flags);
  return code < 128 && code > 0x20 && code != 0x7F ? 1 : 0;
}

// Gives the character a key stands for, or 0 when it has Ctrl, Alt or a virtual code. Codes 0x80
// to 0xFF count as characters.
uint16_t key_character(uint32_t key_flags) {
  if (key_flags & (KEY_VIRTUAL | KEY_CTRL | KEY_ALT)) return 0;
  const uint32_t code = key_flags & 0xFFFFu;
  return code >= 0x20 && code != 0x7F && code < 0x100 ? static_cast<uint16_t>(code) : 0;
}

// Decides whether an event is kept, and normalises key-down flags in place. Key ends and
// characters pass unchanged; a key down whose low 17 bits are zero is refused. Shift is dropped
// from printable codes but stays on others, so Shift with Tab can still be told from Tab in
// take_key_down.
int ex_key_filter(ExKeyEvent* e) {
  if (!e) return 0;
  if (e->kind == 0 || e->kind == 2) return 1;
  if (e->kind != 1) return 0;
  auto v = static_cast<uint32_t>(e->flags);
  if (!low17(v)) return 0;
  v &= ~0x300000u;
  if (key_is_printable(v)) v &= ~KEY_SHIFT;
  e->flags = static_cast<int32_t>(v);
  return 1;
}

void ex_key_event(const ExKeyEvent* event) {
  if (event) exk_post_key_event(event);
}

void ex_flush_key_queue() {
  ExKeyEvent e;
  while (exk_take_key_event(&e)) {
  }
}

namespace {

struct FocusCandidate {
  uint32_t icon;
  int16_t number;
};

int collect_shown(DisplayObject* o, EngineObjectTail* t, void* data) {
  if (o->flags & EXO_SHOWN)
    static_cast<std::vector<FocusCandidate>*>(data)->push_back({t->owner.icon, t->owner.number});
  return 1;
}

}  // namespace

// Moves the focus to the next shown object that accepts it, wrapping round once. With A, B, C, D
// in walk order and the focus on B, at is 2: C and D are tried, then A, and B itself is not tried
// again. Without a focus the walk starts at the first object.
int ex_tab_focus(int backwards) {
  uint32_t focus = 0;
  int16_t number = 0;
  ex_get_focus_object(&focus, &number);
  // With the focus on a sprite icon Tab is not used for moving on, so the key stays open to the
  // later takers.
  if (focus && nd_icon_type(focus) == ND_SPRITE) return 0;
  std::vector<FocusCandidate> all;
  uint32_t icon = 0;
  int object = 0;
  if (backwards)
    ex_for_each_object_up(collect_shown, &all, &icon, &object);
  else
    ex_for_each_object(collect_shown, &all, &icon, &object);
  size_t at = 0;
  bool found = false;
  if (focus) {
    for (size_t k = 0; k < all.size(); ++k)
      if (all[k].icon == focus && all[k].number == number) {
        at = k + 1;
        found = true;
        break;
      }
  }
  for (size_t k = at; k < all.size(); ++k)
    if (ex_set_focus_object(all[k].icon, all[k].number)) return 1;
  // When the focus object was not in the list, the loop above began at 0 and has already tried the
  // whole list.
  if (!found) return 0;
  // Round again from where the walk begins, up to the focus object.
  for (size_t k = 0; k + 1 < at; ++k)
    if (ex_set_focus_object(all[k].icon, all[k].number)) return 1;
  return 0;
}

namespace {

bool takes_keys() {
  const int32_t s = ex_kernel_state();
  return ex_kernel_waiting() || s == EXK_PAUSED_AFTER || s == EXK_STOPPED || s == EXK_ENDED;
}

// Answers 0 when nothing has the focus or its object cannot be found. The object gets the address
// of the caller's event, so anything it writes into the data is seen by the later consumed test.
// Objects are unlocked after the send, before the entry code runs.
int32_t offer_to_focus(const ExKeyEvent& e) {
  uint32_t icon = 0;
  int16_t number = 0;
  ex_get_focus_object(&icon, &number);
  if (!icon) return 0;
  DisplayObject* o = ex_find_object(icon, number);
  if (!o) return 0;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  a.result = static_cast<uint32_t>(e.flags);
  a.value2 = e.kind == 2 ? static_cast<int32_t>(le_get32(e.data + 4)) : e.flags;
  a.pointer = const_cast<ExKeyEvent*>(&e);
  const int32_t code = e.kind == 0 ? DM_KEY_UP : e.kind == 1 ? DM_KEY_DOWN : DM_CHARACTER;
  const int32_t answer = dobj_send(o, code, &a);
  ex_unlock_objects();
  ex_entry_after_key();
  return answer;
}

bool consumed(const ExKeyEvent& e) {
  return le_get32(e.data) != 0;
}

// The order is the priority, and the first taker ends the search. The focus object has already
// seen the key, but its answer counts only after menus, hot keys, Ctrl+Q, Tab and a waiting icon
// have declined. Once the kernel has ended, a key nobody wanted is still reported as taken, so it
// does not go back to the queue.
bool take_key_down(uint32_t key, int32_t focus_answer) {
  if (ex_menu_key(key)) return true;
  if (ex_hot_key(key)) return true;
  if ((key & KEY_CTRL) && ((key & 0x1FFFFu) == 0x51 || (key & 0x1FFFFu) == 0x71)) {
    ex_menu_command(30001);
    return true;
  }
  if ((key & 0x1FFFFu) == 9 && ex_tab_focus((key & KEY_SHIFT) != 0)) return true;
  if (ex_kernel_state() == EXK_WAIT && ex_offer_key(key)) return true;
  if (focus_answer) return true;
  if (ex_end_pause(0)) return true;
  if (ex_click_watch_hit()) return true;
  if (ex_kernel_state() == EXK_STOPPED && ex_offer_key_stopped(key)) return true;
  return ex_kernel_ended() != 0;
}

}  // namespace

// Handles at most one event and answers 1 when it was used up. Nothing is taken from the queue
// while the kernel is in a state that does not accept keys, so typed keys wait there.
int ex_key_step() {
  if (!takes_keys()) return 0;
  ExKeyEvent e;
  if (!exk_take_key_event(&e)) return 0;
  const auto key = static_cast<uint32_t>(e.flags);
  // Enter goes to a default button before the focus object sees it, and a press ends the step
  // without firing the key triggers.
  if (e.kind == 1 && low17(key) == 13 && ex_press_default_button()) return 1;
  const int32_t answer = offer_to_focus(e);
  switch (e.kind) {
    case 0:
      if (key_is_control(key & 0xFFFFu) && !consumed(e)) ex_fire_trigger_now(8, key);
      return 1;
    case 1:
      // Modifier keys skip the takers and are never put back. Another key that finds no taker
      // returns to the queue, so a later step can offer it again, and its triggers do not fire
      // yet.
      if (!key_is_modifier(key) && !take_key_down(key, answer)) {
        exk_unget_key_event(&e);
        return 0;
      }
      if (!consumed(e)) {
        ex_fire_trigger_now(8, key);
        ex_fire_trigger_now(9, key);
      }
      return 1;
    default:
      return 1;
  }
}

void exkey_shutdown() {
  free_hot_sets();
  if (g_hist.ids) mem_free(g_hist.ids);
  g_hist = History{};
}

// A nonzero keep leaves the bar's visibility untouched, but the owner is recorded either way. A
// menu of 0 hides the bar.
void ex_set_menu_owner(uint32_t icon, uint32_t menu, int16_t keep) {
  // The bar keeps the place it has: over the stage or above it.
  if (!keep) ex_show_menu_bar(menu != 0, ex_menu_bar_overlay());
  g_menu_owner = icon;
}

uint32_t ex_menu_owner() {
  return g_menu_owner;
}

// ---------------------------------------------------------------------------
// The page history's store

uint32_t* ex_history_ids() {
  return g_hist.ids ? static_cast<uint32_t*>(mem_deref(g_hist.ids)) : nullptr;
}
int ex_history_count() {
  return g_hist.count;
}
// Shrinking pulls the cursor along: with count and cursor at 5, a new count of 3 leaves both at 3.
void ex_history_set_count(int count) {
  g_hist.count = count < 0 ? 0 : count > EX_HISTORY_CAPACITY ? EX_HISTORY_CAPACITY : count;
  if (g_hist.cursor > g_hist.count) g_hist.cursor = g_hist.count;
}
int ex_history_cursor() {
  return g_hist.cursor;
}
void ex_history_set_cursor(int cursor) {
  g_hist.cursor = cursor < 0 ? 0 : cursor > g_hist.count ? g_hist.count : cursor;
}

// The n-th most recent page, 1 the most recent: pages are appended at the
// end whatever the cursor, so it is entry count - n.
uint32_t ex_history_page(int n) {
  const uint32_t* ids = ex_history_ids();
  if (!ids || n < 1 || n > g_hist.count) return 0;
  // With 5 pages, n = 1 reads index 4 and n = 5 reads index 0; the range check above keeps the
  // index from going negative.
  return ids[g_hist.count - n];
}
void ex_history_clear() {
  g_hist.count = g_hist.cursor = 0;
}

int ex_history_module(EngineMessage* m) {
  switch (m->code) {
    case EM_INIT:
      if (g_hist.ids) mem_free(g_hist.ids);
      g_hist = History{};
      g_hist.ids = mem_alloc(kHistoryBytes, MEM_MOVABLE);
      if (!g_hist.ids) return 8;
      g_hist.record = exrec_new_record();
      [[fallthrough]];
    case EM_SAVE:
      if (!m->state) return m->code == EM_INIT ? 0 : EX_ERR_STATE_LENGTH;
      if (m->code == EM_SAVE && m->state_length != kHistoryStateLength) return EX_ERR_STATE_LENGTH;
      std::memset(m->state, 0, kHistoryStateLength);
      le_put16(m->state, kHistoryTag);
      le_put32(m->state + 6, kHistoryBytes);
      le_put32(m->state + 10, static_cast<uint32_t>(g_hist.count));
      le_put32(m->state + 14, EX_HISTORY_CAPACITY);
      le_put32(m->state + 18, static_cast<uint32_t>(g_hist.cursor));
      le_put16(m->state + 22, g_hist.record);
      m->state_length = kHistoryStateLength;
      // The whole block is stored whatever the count, which lets EM_RESTORE demand one exact size.
      if (g_hist.ids) exrec_put_bytes(g_hist.record, mem_deref(g_hist.ids), kHistoryBytes);
      return 0;
    case EM_RESTORE: {
      if (!m->state || m->state_length != kHistoryStateLength || le_get16(m->state) != kHistoryTag)
        return EX_ERR_STATE_LENGTH;
      const uint32_t bytes = le_get32(m->state + 6);
      const auto count = static_cast<int32_t>(le_get32(m->state + 10));
      const auto capacity = static_cast<int32_t>(le_get32(m->state + 14));
      const auto cursor = static_cast<int32_t>(le_get32(m->state + 18));
      const uint16_t record = le_get16(m->state + 22);
      // The values must fit this build's capacity and the cursor rule before they are used, since
      // count later indexes the block directly.
      if (bytes != kHistoryBytes || capacity != EX_HISTORY_CAPACITY || count < 0 || count > capacity ||
          cursor < 0 || cursor > count)
        return EX_ERR_STATE_LENGTH;
      uint32_t size = 0;
      win::HGLOBAL h = exrec_read_copy(record, &size);
      if (!h) return 8;
      if (size != kHistoryBytes) {
        mem_free(h);
        return EX_ERR_STATE_LENGTH;
      }
      if (g_hist.ids) mem_free(g_hist.ids);
      // The copy read from the record becomes the live block, so it is not freed here. The old
      // block is given up only now that the checks have passed.
      g_hist.ids = h;
      g_hist.count = count;
      g_hist.cursor = cursor;
      g_hist.record = record;
      return 0;
    }
    case EM_FREE:
    case EM_RESET:
      // Both codes release the record, and EM_RESET deletes it as well. This comes before the
      // assignment below, which clears the record number.
      exrec_release_record(g_hist.record);
      if (m->code == EM_RESET) exrec_delete_record(g_hist.record);
      if (g_hist.ids) mem_free(g_hist.ids);
      g_hist = History{};
      return 0;
    case EM_EDIT:
      // Stored ids may name icons that are now gone, so the history is emptied as a whole; the
      // block and its record stay for new pages.
      if (m->notice_kind == EX_EDIT_ICONS_DELETED) g_hist.count = g_hist.cursor = 0;
      return 0;
    default:
      return 0;
  }
}
