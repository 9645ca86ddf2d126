// Navigation: navigate icons, their destinations and the page history.
#include "engine/exhylk.h"

#include <cstring>

#include "engine/exdata.h"
#include "engine/exeval.h"
#include "engine/exhsdlg.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exnodes.h"
#include "engine/exqueue.h"
#include "engine/exrec.h"
#include "engine/exsearch.h"
#include "engine/extrig.h"
#include "engine/pending.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "text/hyper.h"

namespace {

// Carries out navigation records and keeps the page history. ex_navigate finds the enclosing
// framework and its current page, destination turns the record into a page or does the work
// itself, and ex_go_to_page calls the page or jumps to it. Pages shown are pushed on the history
// by ex_page_shown, and go-back records walk it with a cursor. exhylk_manager handles the module's
// fixed block of state, where this code uses the record number of the saved search results and a
// highlight byte.
constexpr int kResultRecord = 60;  // u16 record number of the search result list
constexpr int kHighlight = 66;
constexpr uint32_t kHistoryIdFunction = 31140;
constexpr uint32_t kHistoryTitleFunction = 31141;

uint8_t g_state[NAV_MODULE_STATE] = {};

bool running_within(uint32_t framework) {
  const uint32_t at = ex_last_stepped_icon();
  return at && at != framework && nd_is_within(at, framework);
}

// Answers the page to go to, or 0. Zero means no destination unless *answered was set, which tells
// ex_navigate that an exit or a window has already dealt with the record. A page is given only
// with its framework, since ex_framework_current_page answers 0 without one.
uint32_t destination(const HyperLink* r, uint32_t framework, uint32_t page, int* answered) {
  switch (r->type) {
    case HYPER_ANYWHERE:
      return r->target;
    case HYPER_NEXT:
      // Next wraps round: with pages A, B and C it leads from C to A, and to A when no page is
      // current. Previous leads from A to C, but nowhere without a current page.
      if (page)
        if (const uint32_t next = nd_next_sibling(page)) return next;
      return framework ? nd_first_child_in(framework, ND_LIST_MAIN) : 0;
    case HYPER_PREVIOUS:
      if (!page) return 0;
      if (const uint32_t previous = nd_prev_sibling(page)) return previous;
      return nd_last_child(framework);
    case HYPER_FIRST:
      return framework ? nd_first_child_in(framework, ND_LIST_MAIN) : 0;
    case HYPER_LAST:
      return framework ? nd_last_child(framework) : 0;
    case HYPER_EXIT:
      if (!framework) return 0;
      ex_exit_framework(framework);
      *answered = 1;
      return 0;
    case HYPER_GO_BACK:
      return ex_history_back();
    case HYPER_RECENT:
      ex_open_recent_pages(r);
      *answered = 1;
      return 0;
    case HYPER_SEARCH:
      ex_open_find_word(r);
      *answered = 1;
      return 0;
    case HYPER_CALCULATE: {
      const int32_t n = ex_eval_icon_int(r->settings, HYPER_CALCULATE_RECORD, 0);
      if (n <= 0) return 0;
      // A bare icon number names an icon of the navigate icon's own file.
      const auto id = static_cast<uint32_t>(n);
      return nd_id_file(id) ? id : nd_make_id(nd_id_file(r->settings), id);
    }
    default:
      return 0;
  }
}

}  // namespace

uint32_t ex_framework_current_page(uint32_t framework) {
  if (!framework || !running_within(framework)) return 0;
  const auto page = static_cast<uint32_t>(ex_rec_value(framework));
  // The recorded value may name a page since deleted or moved, so it counts only while it is a
  // valid icon directly under this framework.
  return page && nd_is_valid_icon(page) && nd_parent(page) == framework ? page : 0;
}

int ex_navigate_icon(NodeMessage* m) {
  if (m->code != NM_ENTER) return 0;
  HyperLink link;
  if (hyper_link_from_icon(m->icon, &link)) ex_navigate(&link);
  return 0;
}

int ex_navigate(const HyperLink* r) {
  const uint32_t framework = hyper_enclosing_framework(r->owner);
  const uint32_t page = ex_framework_current_page(framework);
  // The found words stay highlighted until the next navigation.
  ex_highlight_off();
  int answered = 0;
  const uint32_t to = destination(r, framework, page, &answered);
  if (answered) return 1;
  // One check for all kinds of record, because a calculated number or a fixed target may name an
  // icon that is gone or is no page of a framework.
  if (!to || !nd_is_valid_icon(to) || !nd_is_framework_page(to)) return 0;
  ex_trace("navigate %u %d", nd_id_number(to), r->type);
  return ex_go_to_page(to, r->call_and_return, r->type == HYPER_GO_BACK);
}

int ex_go_to_page(uint32_t page, int call, int back) {
  const uint32_t framework = nd_parent(page);
  const uint32_t running = ex_current_icon();
  // A call is made only from outside the page's framework and only if the page is not already on
  // the call stack; otherwise the request becomes a plain jump. The jump's 11 is 3 with bit 8
  // added, the bit ex_page_shown tests to leave the history alone.
  if (call && !(running && nd_is_within(running, framework)) && !ex_is_on_call_stack(page))
    ex_call_page(page);
  else
    ex_jump_to_icon(page, back ? 11 : 3);
  return 1;
}

void ex_page_shown(uint32_t page, int kind) {
  ex_trace("page %u", nd_id_number(page));
  // The push comes before the list is refilled and the history triggers fire, so that both find
  // the new page in the history.
  if (!(kind & 8)) ex_history_push(page);
  ex_recent_page_shown();
  ex_notify_trigger(20, 0);
  ex_notify_trigger(17, kHistoryIdFunction);
  ex_notify_trigger(17, kHistoryTitleFunction);
}

int ex_history_push(uint32_t page) {
  uint32_t* ids = ex_history_ids();
  if (!ids) return 0;
  int count = ex_history_count();
  int cursor = ex_history_cursor();
  // Showing the newest page again adds no second entry; it only brings the cursor back to the end.
  if (count > 0 && ids[count - 1] == page) {
    ex_history_set_cursor(count - 1);
    return 0;
  }
  // A full history drops its oldest page: the entries move down by one, and the new page takes the
  // freed last place.
  if (count >= EX_HISTORY_CAPACITY) {
    std::memmove(ids, ids + 1, static_cast<size_t>(count - 1) * sizeof *ids);
    --count;
    if (cursor > 0) --cursor;
  }
  ids[count] = page;
  ex_history_set_cursor(count);
  ex_history_set_count(count + 1);
  (void)cursor;
  return 1;
}

uint32_t ex_history_back() {
  const uint32_t* ids = ex_history_ids();
  const int count = ex_history_count();
  if (!ids || count == 0) return 0;
  const int cursor = ex_history_cursor();
  // The cursor moves before the page is checked. With A, B, C and the cursor at 2, the first step
  // back answers B and the second A; if B was deleted, the first answers 0 and the next still
  // reaches A.
  ex_history_set_cursor(cursor > 0 ? cursor - 1 : 0);
  const int at = cursor - 1;
  if (at < 0 || at >= count) return 0;
  const uint32_t page = ids[at];
  // A page deleted since it was shown is not followed.
  return nd_is_valid_icon(page) ? page : 0;
}

int exhylk_manager(EngineMessage* m) {
  switch (m->code) {
    case EM_STARTUP:
      std::memset(g_state, 0, sizeof g_state);
      ex_search_reset();
      return 0;
    case EM_INIT:
      ex_close_nav_windows();
      ex_search_stop();
      ex_highlight_off();
      g_state[kHighlight] = 0;
      if (m->state) {
        std::memcpy(m->state, g_state, sizeof g_state);
        m->state_length = NAV_MODULE_STATE;
      }
      return 0;
    case EM_RESTORE: {
      if (!m->state || m->state_length != NAV_MODULE_STATE) return EX_ERR_STATE_LENGTH;
      const uint16_t record = le_get16(m->state + kResultRecord);
      if (record) {
        uint32_t size = 0;
        win::HGLOBAL h = exrec_read_copy(record, &size);
        if (!h) return 8;
        // The smaller size bounds what ex_found_restore may read, so a recorded size larger than
        // the block cannot lead it past the end.
        const uint32_t held = mem_get_size(h) < size ? mem_get_size(h) : size;
        const auto* bytes = static_cast<const uint8_t*>(mem_lock(h));
        ex_found_restore(bytes, bytes ? held : 0, record);
        if (bytes) mem_unlock(h);
        mem_free(h);
      } else {
        ex_found_restore(nullptr, 0, 0);
      }
      // Copied last: when the record cannot be read, g_state stays as it was.
      std::memcpy(g_state, m->state, sizeof g_state);
      return 0;
    }
    case EM_SAVE: {
      if (!m->state || m->state_length != NAV_MODULE_STATE) return EX_ERR_STATE_LENGTH;
      // A failed write keeps the record number the state had.
      uint16_t record = le_get16(g_state + kResultRecord);
      const int error = ex_found_save(&record);
      le_put16(g_state + kResultRecord, record);
      g_state[kHighlight] = static_cast<uint8_t>(ex_highlight_shown());
      std::memcpy(m->state, g_state, sizeof g_state);
      return error;
    }
    case EM_FREE:
    case EM_RESET:
      // The list owns its record: the state's number is either the same
      // record or one the list already deleted when it was cleared, which
      // the records file may since have given to someone else.
      std::memset(g_state, 0, sizeof g_state);
      ex_search_reset(m->code == EM_RESET);
      return 0;
    case EM_PAUSE:
      // Nothing of the piece is walked or repainted while it is paused.
      ex_search_clear();
      le_put16(g_state + kResultRecord, 0);  // deleted with the list
      ex_close_nav_windows();
      return 0;
    default:
      return 0;
  }
}
