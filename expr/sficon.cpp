// The icon functions: tree walks over the selected child list, types,
// titles, IconID, the icon log, and the displays of icons and responses.
#include "expr/sficon.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/exdecis.h"
#include "engine/exdisp.h"
#include "engine/exkernel.h"
#include "engine/exmovie.h"
#include "engine/exobj.h"
#include "engine/exresp.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/pending_vars.h"
#include "expr/ev_scan.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evxvert.h"
#include "expr/sfstatus.h"
#include "expr/sysvar.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "store/title.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"

namespace {

// Longest title, in bytes, that display_title hands on.
constexpr int kTitleMax = 409;
constexpr int kTypeNameText = 6972;
constexpr int kShapeGroupObject = 10;
// A nonzero value makes f_layerdisplay choose drawing class 8 whatever the layer.
constexpr IconAttrKey kDirectAttr = 10;
// The transition a display is shown with (1 and 2 the zooms), and the tag
// of the transition settings used when erasing.
constexpr IconAttrKey kDisplayTransitionAttr = 0x4020001;
constexpr int16_t kEraseSettingsTag = 67;

// Gives 0 both for a missing argument and for an id that is not a valid icon, so callers need only
// one test.
IconId icon_arg(int argc, ExprValue* args, int i) {
  if (i >= argc) return 0;
  const auto id = static_cast<IconId>(ev_integer(&args[i]));
  return nd_is_valid_icon(id) ? id : 0;
}

// Tests the icon's number within its file, the low 16 bits of the id: 0x10006 is fixed, 0x10007 is
// not. Such icons get no title and are neither displayed nor erased one by one.
bool is_fixed(IconId id) {
  return (id & 0xFFFF) <= 6;
}

// The child list a flag selects; 0 for a flag that selects none.
int list_of(int argc, ExprValue* args, int i) {
  // A missing flag counts as 0 and so means the main list.
  const int32_t flag = i < argc ? ev_integer(&args[i]) : 0;
  switch (flag) {
    case 0:
      return ND_LIST_MAIN;
    case 1:
      return ND_LIST_ENTRY;
    case 2:
      return ND_LIST_EXIT;
    default:
      return 0;
  }
}

win::HGLOBAL text_result(const std::string& s) {
  // An empty text becomes a null handle, not a block with an empty string. The extra byte carries
  // the terminating zero.
  return s.empty() ? nullptr : mem_new_copy(s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

std::string display_title(IconId id) {
  char title[ND_TITLE_MAX + 1] = {};
  title_display(id, title, sizeof title);
  std::string s = title;
  if (s.size() > kTitleMax) s.resize(kTitleMax);
  return s;
}

int32_t f_iconnext(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  return id ? static_cast<int32_t>(nd_next_sibling(id)) : 0;
}

int32_t f_iconprev(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  return id ? static_cast<int32_t>(nd_prev_sibling(id)) : 0;
}

int32_t f_iconnumchildren(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  const int list = list_of(argc, args, 1);
  return id && list ? nd_child_list_count(id, list) : 0;
}

int32_t f_iconfirstchild(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  const int list = list_of(argc, args, 1);
  return id && list ? static_cast<int32_t>(nd_first_child_in(id, list)) : 0;
}

int32_t f_iconlastchild(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  const int list = list_of(argc, args, 1);
  if (!id || !list) return 0;
  const int n = nd_child_list_count(id, list);
  // Children are numbered from 1, so the count is also the number of the last one. An empty list
  // gives 0.
  return n > 0 ? static_cast<int32_t>(nd_nth_child_in(n, id, list)) : 0;
}

int32_t f_iconparent(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  return id ? static_cast<int32_t>(nd_parent(id)) : 0;
}

int32_t f_childidtonum(int argc, ExprValue* args) {
  const IconId parent = icon_arg(argc, args, 0);
  // Not const, because it climbs the tree until it stands directly under the parent. An icon
  // several levels down therefore gets the number of the branch that holds it; one that is not
  // below the parent ends at 0.
  IconId child = icon_arg(argc, args, 1);
  const int list = list_of(argc, args, 2);
  if (!parent || !child || !list) return 0;
  while (child && nd_parent(child) != parent) child = nd_parent(child);
  // The branch may hang in another of the parent's lists than the one asked for, and the count
  // below would then run past the end.
  if (!child || !nd_list_contains(parent, child, list)) return 0;
  // Counts from 1, the numbering f_childnumtoid takes: the third child is reached after two steps
  // with n at 3.
  int n = 1;
  for (IconId c = nd_first_child_in(parent, list); c && c != child; c = nd_next_sibling(c)) ++n;
  return n;
}

int32_t f_childnumtoid(int argc, ExprValue* args) {
  const IconId parent = icon_arg(argc, args, 0);
  const int32_t n = argc >= 2 ? ev_integer(&args[1]) : 0;
  const int list = list_of(argc, args, 2);
  if (!parent || !list || n < 1 || n > nd_child_list_count(parent, list)) return 0;
  return static_cast<int32_t>(nd_nth_child_in(n, parent, list));
}

int32_t f_icontype(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  return id ? nd_icon_type(id) : 0;
}

win::HGLOBAL f_icontypename(int argc, ExprValue* args) {
  const int32_t n = argc >= 1 ? ev_integer(&args[0]) : 0;
  // Type numbers run from 1 to 15 while the resource texts are indexed from 0, hence the n - 1
  // below.
  if (n < 1 || n > 15) return nullptr;
  char text[64] = {};
  str_load_resource(text, sizeof text, kTypeNameText, n - 1);
  return text_result(text);
}

win::HGLOBAL f_icontitle(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  return id && !is_fixed(id) ? text_result(display_title(id)) : nullptr;
}

win::HGLOBAL f_icontitleshort(int argc, ExprValue* args) {
  const IconId id = icon_arg(argc, args, 0);
  if (!id || is_fixed(id)) return nullptr;
  std::string s = display_title(id);
  // Cuts at the first pair of dashes: "Menu--main" gives "Menu". A title that begins with the
  // dashes becomes empty and so gives a null handle.
  const size_t dashes = s.find("--");
  if (dashes != std::string::npos) s.resize(dashes);
  return text_result(s);
}

int current_file() {
  // Titles and numbers are looked up in the file of the icon being evaluated; the running file is
  // used when there is no such icon.
  const IconId context = ev_current_icon();
  return context ? nd_id_file(context) : ex_running_file();
}

void set_eval_status(int error, const std::string& quoted) {
  // An error of 0 clears the status and passes no text.
  sf_set_eval_status(
      error, error ? expr_error_text(error, quoted.c_str(), 0, static_cast<int>(quoted.size())) : nullptr);
}

// Takes a title or a number, and each way out sets the evaluation status, so a success also clears
// an earlier error.
int32_t f_iconid(int argc, ExprValue* args) {
  if (argc < 1) {
    set_eval_status(EXPR_NO_SUCH_ICON, "");
    return 0;
  }
  const int file = current_file();
  if (args[0].kind != VK_STRING) {
    // Only the low 16 bits count, and the file is the current one: 0x20015 looks for icon 0x15 in
    // the current file, whatever file the upper bits name.
    const auto number = static_cast<uint32_t>(ev_integer(&args[0])) & 0xFFFF;
    const IconId id = nd_make_id(file, number);
    if (nd_is_valid_icon(id)) {
      set_eval_status(0, "");
      return static_cast<int32_t>(id);
    }
    set_eval_status(EXPR_NO_SUCH_ICON, std::to_string(number));
    return 0;
  }
  // The text is copied before the value is unlocked, as the lookup and the error text below still
  // need it.
  std::string title = ex_lock_value_text(&args[0]);
  ex_unlock_value_text(&args[0]);
  uint16_t number = 0;
  const int error = title.empty() ? EXPR_NO_SUCH_ICON : ev_resolve_icon_title(file, title.c_str(), &number);
  set_eval_status(error, title);
  return error ? 0 : static_cast<int32_t>(nd_make_id(file, number));
}

int32_t f_iconlogid(int argc, ExprValue* args) {
  const int32_t n = argc >= 1 ? ev_integer(&args[0]) : 0;
  // Accepts 0 up to and including the count, the same range f_iconlogtitle clamps to.
  if (n < 0 || n > ex_icon_log_count()) return 0;
  return static_cast<int32_t>(ex_icon_log(n));
}

win::HGLOBAL f_iconlogtitle(int argc, ExprValue* args) {
  int32_t n = argc >= 1 ? ev_integer(&args[0]) : 0;
  // With one argument the range is that single entry.
  int32_t m = argc >= 2 ? ev_integer(&args[1]) : n;
  const int32_t count = ex_icon_log_count();
  // Gives nothing only when both ends lie off the same side of the log. Otherwise the ends are
  // pulled in: with a count of 5, -2 to 3 becomes 0 to 3, and 9 to 2 becomes 5 down to 2.
  if ((n < 0 && m < 0) || (n > count && m > count)) return nullptr;
  n = std::clamp(n, 0, count);
  m = std::clamp(m, 0, count);
  // A range given backwards lists the titles in reverse order.
  const int step = m >= n ? 1 : -1;
  std::string out;
  bool first = true;
  for (int32_t i = n;; i += step) {
    // Entries of 0 are skipped, and the separator is added only after a first title, so no blank
    // lines arise from them.
    if (const IconId id = ex_icon_log(i)) {
      if (!first) out += '\r';
      out += display_title(id);
      first = false;
    }
    // Tested after the body, so the end entry is included in both directions and a range of one
    // entry still runs once.
    if (i == m) break;
  }
  return text_result(out);
}

bool shows_display(int type) {
  return type == ND_DISPLAY || type == ND_INTERACTION || type == ND_SPRITE || type == ND_MOVIE;
}

// Set while an icon is being displayed; a display call made from within that one does nothing.
bool g_displaying = false;

void display_icon(IconId id, bool no_erase) {
  if (g_displaying || !id || is_fixed(id) || tb_editor_current()) return;
  const int type = nd_icon_type(id);
  if (!shows_display(type)) return;
  g_displaying = true;
  // Must be read before the display, since afterwards the object may exist either way.
  const bool was_shown = ex_object_exists(id, 0);
  if (type == ND_MOVIE)
    ex_show_movie(id);
  else
    ex_display_icon(id, EXD_OWN_STAMP);
  // Only a display that this call brought up is made non-erasable; one already on the screen keeps
  // its setting.
  if (no_erase && !was_shown) {
    if (DisplayObject* o = ex_find_object(id, 0)) {
      ex_object_tail(o)->erasable = 0;
      ex_unlock_objects();
    }
  }
  ex_flush_display();
  g_displaying = false;
}

int32_t f_displayicon(int argc, ExprValue* args) {
  display_icon(icon_arg(argc, args, 0), false);
  return 0;
}

int32_t f_displayiconnoerase(int argc, ExprValue* args) {
  display_icon(icon_arg(argc, args, 0), true);
  return 0;
}

int32_t f_eraseall(int, ExprValue*) {
  ex_erase_all();
  ex_flush_display();
  return 0;
}

int32_t f_eraseicon(int argc, ExprValue* args) {
  // An argument of -1 stands for all icons.
  if (argc >= 1 && ev_integer(&args[0]) == -1) return f_eraseall(0, nullptr);
  const IconId id = icon_arg(argc, args, 0);
  if (!id || is_fixed(id) || id == ex_running_icon()) return 0;
  // A calculation icon is erased through its shape group, the object that holds what it drew.
  if (nd_icon_type(id) == ND_CALC) {
    ex_erase_object(id, kShapeGroupObject);
    ex_flush_display();
    return 0;
  }
  // A display shown with a zoom is zoomed away with the settings it has for
  // erasing; nothing else of the erase waits on a transition.
  const int32_t shown_with = nd_get_attr(id, kDisplayTransitionAttr);
  const bool zoom = shown_with == 1 || shown_with == 2;
  // The pending transition belongs to the engine. Its three values are set aside here and put back
  // after the erase, so that the zoom applies to this erase alone.
  const int32_t pending = ex_pending_transition();
  const IconId pending_icon = ex_pending_transition_icon();
  const int16_t pending_tag = ex_pending_transition_tag();
  if (zoom) ex_set_pending_transition(shown_with, id, kEraseSettingsTag);
  ex_erase_object(id, 0);
  if (zoom) ex_set_pending_transition(pending, pending_icon, pending_tag);
  ex_flush_display();
  return 0;
}

int32_t f_layerdisplay(int argc, ExprValue* args) {
  // Without a second argument the running icon is meant.
  const IconId id = argc >= 2 ? icon_arg(argc, args, 1) : ex_running_icon();
  if (!id || is_fixed(id)) return 0;
  const int type = nd_icon_type(id);
  if (!shows_display(type)) return 0;
  int32_t layer = argc >= 1 ? ev_integer(&args[0]) : 0;
  if (id == ex_running_icon()) {
    // The display (or movie) being built now takes the layer as given.
    ex_set_layer_override(id, layer);
    return 0;
  }
  // The layer is held to 16 signed bits, so 40000 becomes 32767, and a movie gets at least layer
  // 1.
  layer = std::clamp(layer, -32768, 32767);
  if (type == ND_MOVIE && layer < 1) layer = 1;
  // An icon that is not on display is left alone; the layer is not remembered for later.
  if (!ex_object_exists(id, 0)) return 0;
  if (type != ND_MOVIE) {
    // Classes 2 and 4 split at layer 1 just as in make_shape for drawn shapes, so moving a display
    // from layer 0 to 3 also changes its class from 2 to 4.
    const int drawing_class = nd_get_attr(id, kDirectAttr) ? 8 : layer > 0 ? 4 : 2;
    ex_object_message77(id, 0, drawing_class);
  }
  ex_set_object_layer(id, 0, layer, 2);
  ex_flush_display();
  return 0;
}

int32_t f_replaceselection(int argc, ExprValue* args) {
  // With an icon given, a decision has all its paths reset and a single path is made available
  // again; any other icon is ignored.
  if (argc >= 1) {
    const IconId id = icon_arg(argc, args, 0);
    if (!id) return 0;
    if (nd_icon_type(id) == ND_DECISION)
      ex_decision_reset_paths(id);
    else if (nd_is_decision_path(id))
      ex_decision_path_available(id);
    return 0;
  }
  // Without an argument the call works on the path last matched in the current decision, and does
  // nothing if there is none.
  const IconId decision = ex_current_decision();
  const IconId path = decision ? ex_last_match(decision) : 0;
  if (!path) return 0;
  // All paths are reset only if this attribute is 1 and the path test fails; otherwise just the
  // last path becomes available again.
  if (nd_get_attr(decision, 0x2000318) == 1 && !ex_decision_path_test(decision))
    ex_decision_reset_paths(decision);
  else
    ex_decision_path_available(path);
  return 0;
}

// One flag for each message, so a display can erase a response and an erase can display one, but
// neither can start itself again.
bool g_in_response[2] = {false, false};

void response_message(int argc, ExprValue* args, int message) {
  // Message 17 uses flag 0 and message 18 flag 1. No other message may be passed, or the index
  // leaves the array.
  bool& busy = g_in_response[message - 17];
  const IconId id = icon_arg(argc, args, 0);
  if (busy || !id || is_fixed(id) || tb_editor_current() || !nd_is_response(id)) return;
  busy = true;
  ex_response_message(id, message);
  ex_flush_display();
  busy = false;
}

int32_t f_displayresponse(int argc, ExprValue* args) {
  response_message(argc, args, 17);
  return 0;
}

int32_t f_eraseresponse(int argc, ExprValue* args) {
  response_message(argc, args, 18);
  return 0;
}

}  // namespace

// Ties each function's number to its body; sf_entry lets bodies that return a number and bodies
// that return a text handle share one table.
const SfBody kSficonBodies[] = {
    {31148, sf_entry(f_iconnext)},
    {31149, sf_entry(f_iconprev)},
    {31150, sf_entry(f_iconnumchildren)},
    {31151, sf_entry(f_iconfirstchild)},
    {31152, sf_entry(f_iconlastchild)},
    {31153, sf_entry(f_iconparent)},
    {31154, sf_entry(f_childidtonum)},
    {31155, sf_entry(f_childnumtoid)},
    {31172, sf_entry(f_icontype)},
    {31156, sf_entry(f_icontypename)},
    {31050, sf_entry(f_icontitle)},
    {31158, sf_entry(f_icontitleshort)},
    {31261, sf_entry(f_iconid)},
    {31133, sf_entry(f_iconlogid)},
    {31115, sf_entry(f_iconlogtitle)},
    {31110, sf_entry(f_displayicon)},
    {31127, sf_entry(f_displayiconnoerase)},
    {31116, sf_entry(f_eraseicon)},
    {31113, sf_entry(f_eraseall)},
    {31119, sf_entry(f_layerdisplay)},
    {31080, sf_entry(f_replaceselection)},
    {31262, sf_entry(f_displayresponse)},
    {31263, sf_entry(f_eraseresponse)},
};
const int kSficonBodyCount = static_cast<int>(sizeof kSficonBodies / sizeof kSficonBodies[0]);
