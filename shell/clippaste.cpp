// Paste of an icon block (the clipboard's, or a model file's) into a map at
// the paste hand or into a library: the block is checked whole before use,
// the icons are placed with unique titles, their variables, functions and
// styles are brought in under the target file's rules of conflict, and
// their references are reconnected. A paste that fails leaves the target as
// it was, resources included.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialogs/dlgstyle.h"
#include "engine/xv.h"
#include "fileops/cllink.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "fileops/pending.h"
#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/utils.h"
#include "frame/waitcurs.h"
#include "host/ucdesc.h"
#include "shell/clip.h"
#include "shell/clip_internal.h"
#include "shell/cmdact.h"
#include "shell/guideobj.h"
#include "shell/mapdraw.h"
#include "shell/maplay.h"
#include "shell/maprtype.h"
#include "shell/maputil.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "store/ans.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndcopy.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/title.h"
#include "text/edreform.h"
#include "text/tsmatch.h"
#include "text/tstyle.h"
#include "win/clipboard.h"

namespace {

constexpr int kMsgVersion = 16, kMsgFull = 22, kMsgLibrary = 66, kMsgLinkLimit = 80, kMsgError = 87,
              kMsgBad = 217, kMsgLocked = 267, kMsgFailed = 278;
// The word choices of those messages.
constexpr int kWordPaste = 1, kWordLoad = 2, kWordClipboard = 3, kWordModel = 4, kWordBadData = 5,
              kWordInternal = 6;
constexpr int kWordMemory = 2, kWordConflictingFunction = 4, kWordOnlyLocked = 3;
constexpr int kWordLinked = 1, kWordAtRefs = 2, kWordTypes = 3;
constexpr uint32_t kMinimumFree = 65536;
constexpr int kLibraryLimit = 18;
constexpr uint32_t kNoticeChanged = 3;
constexpr IconAttrKey kAttrNamed = 3;
constexpr IconAttrKey kAttrLinked =
    6;  // carries a library link name  // referred to by name: the title must be unique
constexpr int kUntitled = 1232;
constexpr int kCopyAll = ND_COPY_DEEP | ND_COPY_MEDIA | ND_COPY_LIBRARY;

PasteHooks g_hooks;
IconId g_response_first = 0, g_response_last = 0;

uint32_t holder(int file) {
  return nd_make_id(file, 0);
}

std::string variable_name(int file, int number) {
  char name[UT_NAME_MAX + 8] = {};
  if (ut_stored_name(holder(file), number, name, sizeof name) <= 0) return {};
  return name;
}

std::string function_name(int file, int number) {
  char name[128] = {};
  ucd_get_function_name(file, number, name, sizeof name);
  return name;
}

// The highest number after each text that titles of the target carry,
// found once per text and kept up to date by the paste's own titles: a
// paste of many icons does not walk every title of the file for each.
struct TitleNumbers {
  int file = 0;
  std::map<std::string, long> highest;
  // Every title of the file (folded to lower case) with whether an icon of
  // that title is referred to by name: only such a title can clash for an
  // icon nobody names.
  std::unordered_map<std::string, bool> titles;
  bool known = false;

  static std::string fold(const char* title) {
    std::string key = title;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  }
  void note(const char* title, bool named) {
    bool& n = titles[fold(title)];
    n = n || named;
  }
  void learn() {
    known = true;
    for (uint32_t n = ND_FIRST_AUTHOR_ICON, count = nd_slot_count(file); n < count; ++n) {
      const IconId icon = nd_make_id(file, n);
      if (nd_icon_type(icon) == ND_FREE || !nd_title_offset(icon)) continue;
      char title[ND_TITLE_MAX] = {};
      nd_get_title(icon, title, sizeof title);
      if (title[0]) note(title, nd_get_attr(icon, kAttrNamed) != 0);
    }
  }
  // False only where the title rules cannot find a clash.
  bool may_clash(IconId icon, const char* title) {
    if (!known) learn();
    if (nd_get_attr(icon, kAttrNamed)) return true;
    auto it = titles.find(fold(title));
    return it != titles.end() && it->second;
  }

  static long number_after(const char* title, const std::string& text) {
    if (std::strncmp(title, text.c_str(), text.size()) != 0) return -1;
    long value = 0;
    for (const char* c = title + text.size(); *c >= '0' && *c <= '9' && value < 100000000; ++c)
      value = value * 10 + (*c - '0');
    return value;
  }
  long scan(const std::string& text) const {
    long best = 1;
    for (uint32_t n = ND_FIRST_AUTHOR_ICON, count = nd_slot_count(file); n < count; ++n) {
      const IconId icon = nd_make_id(file, n);
      if (nd_icon_type(icon) == ND_FREE || !nd_title_offset(icon)) continue;
      char title[ND_TITLE_MAX] = {};
      nd_get_title(icon, title, sizeof title);
      if (title[0]) best = std::max(best, number_after(title, text));
    }
    return best;
  }
  // The unique form of a title (its text without trailing digits, cut to
  // fit, and one more than the highest number after that text).
  std::string next(const char* title) {
    char probe[ND_TITLE_MAX] = {};
    std::snprintf(probe, sizeof probe, "%s", title);
    // With no names to look at, the stripped and cut text gets "2".
    nd_unique_name(
        probe, sizeof probe, 1, [](void*) -> const char* { return nullptr; }, nullptr);
    std::string text = probe;
    if (!text.empty()) text.pop_back();
    auto it = highest.find(text);
    if (it == highest.end()) it = highest.emplace(text, scan(text)).first;
    const std::string made = text + std::to_string(it->second + 1);
    for (auto& [known, value] : highest) value = std::max(value, number_after(made.c_str(), known));
    return made;
  }
};

struct Paste {
  EditAction* action = nullptr;
  PasteRequest* request = nullptr;
  bool model = false;
  int target = 0;  // the file pasted into
  bool library = false;
  MemoryFile* file = nullptr;
  win::HGLOBAL bytes{};
  uint32_t length = 0;
  ClipHeader header;
  ClipTables tables;
  bool cached = false;
  std::vector<ClipPendingKey> keys;
  std::vector<uint16_t> referrers;
  // Placement: parent, list and position of the next top-level icon.
  IconId parent = 0;
  int list = ND_LIST_MAIN;
  int position = 1;
  std::vector<IconId> placed;  // every icon made, in order
  std::vector<IconId> tops;    // the top-level icons placed
  ClipPlaced placed_from;      // source number -> new number
  std::map<uint16_t, uint16_t> copy_to_source;
  std::map<uint16_t, uint16_t> functions;  // source number -> target number
  std::map<uint16_t, uint16_t> styles;
  std::vector<VariableConflict> conflicts;
  int style_choice = 1;
  // The pasted texts are laid out again with the target's styles: they took
  // its styles of their names, or its default style differs from theirs.
  bool restyle = false;
  // What this paste entered in the target, taken out again on failure.
  std::vector<std::string> absent_variables;
  std::vector<int> made_functions;
  std::vector<int> made_styles;
  IconId new_map = 0;   // the map made for attached icons
  IconId response = 0;  // the new last response for the type dialog
  int icon_budget = 0;  // no more icons than the block holds
  TitleNumbers titles;
  MuEditBracket* bracket = nullptr;  // the map's edit bracket once open
};

// ---- Reading the block ----

int message_word(const Paste& p) {
  return p.model ? kWordModel : kWordClipboard;
}

int block_bytes(Paste* p) {
  if (p->model) {
    const FsFile f = fs_open_file(p->request->path, FS_MODE_READ);
    if (!f.handle) return RM_ERR_MISSING;
    const int32_t n = fs_get_length(f);
    int r = 0;
    if (n <= 0) {
      r = RM_ERR_DAMAGED;
    } else if (!(p->bytes = mem_alloc(static_cast<uint32_t>(n), MEM_MOVABLE_ZERO))) {
      r = RM_ERR_MEMORY;
    } else {
      void* d = mem_lock(p->bytes);
      if (fs_read_file(f, d, static_cast<uint32_t>(n), 0, 0) != n) r = RM_ERR_READ;
      mem_unlock(p->bytes);
      p->length = static_cast<uint32_t>(n);
    }
    fs_close_file(f);
    return r;
  }
  if (!win::OpenClipboard(win::HWND())) return RM_ERR_MEMORY;
  const win::HGLOBAL data = win::clipboard_block(win::GetClipboardData(cb_format() & 0xFFFF));
  if (data) {
    p->length = static_cast<uint32_t>(win::GlobalSize(data));
    p->bytes = mem_dup(data);
  }
  win::CloseClipboard();
  return p->bytes ? 0 : RM_ERR_MEMORY;
}

bool valid_block_icon(uint16_t n) {
  return n && n < nd_slot_count(CB_FILE) && nd_is_valid_icon(nd_make_id(CB_FILE, n));
}

// Every number the tables give is checked before use: an icon of the block,
// a variable, function or style the block has, tables in their order.
int check_tables(const Paste& p) {
  const ClipTables& t = p.tables;
  for (size_t i = 0; i < t.icons.size(); ++i) {
    if (!valid_block_icon(t.icons[i].copy) || !t.icons[i].source) return RM_ERR_DAMAGED;
    if (i && t.icons[i - 1].copy >= t.icons[i].copy) return RM_ERR_DAMAGED;
  }
  for (size_t i = 0; i < t.variables.size(); ++i) {
    const ClipVariableEntry& e = t.variables[i];
    if (i) {
      const ClipVariableEntry& b = t.variables[i - 1];
      if (b.variable > e.variable || (b.variable == e.variable && b.owner >= e.owner)) return RM_ERR_DAMAGED;
    }
    // A user variable must be one of the block; a system variable is
    // everywhere.
    if (e.copy_variable) {
      const int kind = ut_variable_kind(e.copy_variable);
      if (kind == 0 || (kind == 1 && variable_name(CB_FILE, e.copy_variable).empty())) return RM_ERR_DAMAGED;
    }
    if (e.copy_owner && !valid_block_icon(e.copy_owner)) return RM_ERR_DAMAGED;
  }
  for (size_t i = 0; i < t.functions.size(); ++i) {
    const ClipNumberEntry& e = t.functions[i];
    if (i && t.functions[i - 1].source >= e.source) return RM_ERR_DAMAGED;
    if (e.copy && function_name(CB_FILE, e.copy).empty()) return RM_ERR_DAMAGED;
  }
  for (size_t i = 0; i < t.styles.size(); ++i) {
    const ClipNumberEntry& e = t.styles[i];
    if (i && t.styles[i - 1].source >= e.source) return RM_ERR_DAMAGED;
    if (e.copy && (e.copy >= ts_slot_count(CB_FILE) + 1 || !ts_style_kind(e.copy, CB_FILE)))
      return RM_ERR_DAMAGED;
  }
  return 0;
}

// The header as this program writes it, and nothing else.
int check_header(const ClipHeader& h) {
  if (h.signature != RM_SIG_CLIPBOARD || h.version != CB_VERSION) return RM_ERR_OLD_VERSION;
  if (h.length != CB_HEADER_SIZE || h.attached > 1 || h.locked > 1) return RM_ERR_DAMAGED;
  if (std::memchr(h.description, 0, sizeof h.description) == nullptr) return RM_ERR_DAMAGED;
  return 0;
}

// The block's tree: every icon reached once, within the block's icons, so
// that a damaged block cannot loop the placing.
bool check_tree(IconId icon, std::set<uint16_t>* seen, int depth) {
  if (depth > 4096 || !valid_block_icon(nd_id_number(icon))) return false;
  if (!seen->insert(nd_id_number(icon)).second) return false;
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list) {
    for (IconId c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c)) {
      if (nd_parent(c) != icon || !check_tree(c, seen, depth + 1)) return false;
    }
  }
  return true;
}

// ---- Resources ----

int file_variable_visit(uint32_t, int number, const char* name, void* user) {
  auto* out = static_cast<std::vector<std::pair<int, std::string>>*>(user);
  if (name && name[0]) out->emplace_back(number, name);
  return 1;
}

std::vector<std::pair<int, std::string>> block_variables() {
  std::vector<std::pair<int, std::string>> out;
  ut_for_each_name(holder(CB_FILE), file_variable_visit, &out);
  return out;
}

// Step 11: the block's file-level variables that the target names too.
void find_conflicts(Paste* p) {
  if (p->tables.variables.empty()) return;
  if (!p->model && p->header.stamp == ut_instance_stamp()) return;
  for (const ClipVariableEntry& e : p->tables.variables) {
    if (e.owner || !e.copy_variable) continue;
    const std::string name = variable_name(CB_FILE, e.copy_variable);
    if (name.empty() || ut_find_user_variable(holder(p->target), name.c_str()) <= 0) continue;
    const bool listed = std::any_of(p->conflicts.begin(), p->conflicts.end(),
                                    [&](const VariableConflict& c) { return c.variable == e.copy_variable; });
    if (listed) continue;
    VariableConflict c;
    c.variable = e.copy_variable;
    std::snprintf(c.name, sizeof c.name, "%s", name.c_str());
    p->conflicts.push_back(c);
  }
}

// The renamed variables take their new names in the block, so that the
// icons carry them into the target under those names.
int apply_renames(Paste* p) {
  for (const VariableConflict& c : p->conflicts) {
    if (variable_name(CB_FILE, c.variable) == c.name) continue;
    if (ut_rename_variable(holder(CB_FILE), holder(CB_FILE), c.variable, c.name) != 0) return UT_ERR_NOT_USER;
  }
  // Those the target does not have yet are the ones the paste makes.
  for (const auto& [number, name] : block_variables()) {
    (void)number;
    if (ut_find_user_variable(holder(p->target), name.c_str()) <= 0) p->absent_variables.push_back(name);
  }
  return 0;
}

// Step 12. 1 to go on; 0 when a conflicting definition ends the paste; an
// error, negated, when a function could not be entered.
int enter_functions(Paste* p) {
  for (const ClipNumberEntry& e : p->tables.functions) {
    if (!e.copy) continue;
    const std::string name = function_name(CB_FILE, e.copy);
    if (ucd_find_function(p->target, name.c_str()) && ucd_compare_function(CB_FILE, e.copy, p->target)) {
      show_message(kMsgError, kWordConflictingFunction, name.c_str());
      return 0;
    }
  }
  for (const ClipNumberEntry& e : p->tables.functions) {
    if (!e.copy) continue;
    const std::string name = function_name(CB_FILE, e.copy);
    const bool had = ucd_find_function(p->target, name.c_str()) != 0;
    int out = 0;
    if (!had) cb_note_missing_library(CB_FILE, e.copy);
    if (int r = ucd_copy_function(CB_FILE, e.copy, p->target, &out, false)) return -r;
    if (out && !had) p->made_functions.push_back(out);
    if (out) p->functions[e.source] = static_cast<uint16_t>(out);
  }
  return 1;
}

// The block's copy of its source's default style, when it has one.
const ClipNumberEntry* default_style_entry(const ClipTables& t) {
  for (const ClipNumberEntry& e : t.styles)
    if (e.source == 1 && e.copy) return &e;
  return nullptr;
}

// Step 13.
void enter_styles(Paste* p) {
  for (const ClipNumberEntry& e : p->tables.styles) {
    if (e.source == 1) {
      p->styles[1] = 1;
      continue;
    }
    if (!e.copy) continue;
    bool made = false;
    const int n = ts_copy_style(e.copy, CB_FILE, p->target, p->style_choice == 1 ? 1 : 2, &made);
    if (n > 0) {
      p->styles[e.source] = static_cast<uint16_t>(n);
      if (made) p->made_styles.push_back(n);
    }
  }
}

void remove_resources(Paste* p) {
  for (const std::string& name : p->absent_variables) {
    const int n = ut_find_user_variable(holder(p->target), name.c_str());
    if (n > 0) ut_free_variable(holder(p->target), n);
  }
  for (int n : p->made_functions) ucd_delete_function(p->target, n);
  for (int n : p->made_styles) ts_release_style(n, p->target);
  p->absent_variables.clear();
  p->made_functions.clear();
  p->made_styles.clear();
}

// ---- Placing ----

void make_title_unique(Paste* p, IconId icon) {
  char title[ND_TITLE_MAX] = {};
  nd_get_title(icon, title, sizeof title);
  if (!title[0]) return;
  if (nd_icon_subtype(icon) != 8 && p->titles.may_clash(icon, title) && title_conflicts(icon, title)) {
    const std::string unique = p->titles.next(title);
    nd_set_title(icon, unique.c_str());
    std::snprintf(title, sizeof title, "%s", unique.c_str());
  }
  p->titles.note(title, nd_get_attr(icon, kAttrNamed) != 0);
}

int place(Paste* p, IconId block_icon, IconId parent, int list, int position, IconId previous, bool top,
          bool select, IconId* out) {
  if (--p->icon_budget < 0) return RM_ERR_DAMAGED;
  const IconId icon = nd_create_icon(p->target, ND_MAP, "", 0);
  if (!icon) return RM_ERR_MEMORY;
  if (previous) {
    nd_link_icon(icon, previous, 1);
  } else {
    nd_link_at(icon, parent, list, position);
  }
  p->placed.push_back(icon);
  if (top) p->tops.push_back(icon);
  auto source = p->copy_to_source.find(nd_id_number(block_icon));
  if (source != p->copy_to_source.end()) p->placed_from[source->second] = nd_id_number(icon);
  if (select) map_select_icon(icon);
  const int mask = p->library ? kCopyAll & ~ND_COPY_LIBRARY : kCopyAll;
  if (int e = nd_copy_icon(block_icon, icon, mask)) return e;
  make_title_unique(p, icon);
  uint32_t time = 0;
  if (!nd_get_mod_time(block_icon, &time) || !time) nd_set_mod_time(icon, intl_now_seconds());
  *out = icon;
  return 0;
}

int place_children(Paste* p, IconId block_icon, IconId icon, int depth) {
  if (depth > 4096) return RM_ERR_DAMAGED;
  const bool attached = cb_is_container(block_icon);
  for (int list = ND_LIST_MAIN; list <= ND_LIST_EXIT; ++list) {
    int position = 1;
    IconId made = 0;
    for (IconId b = nd_first_child_in(block_icon, list); b; b = nd_next_sibling(b)) {
      if (p->library && !attached) {
        // A library stays flat: what a map holds becomes entries of its own
        // (a container keeps its attached icons).
        if (list != ND_LIST_MAIN) continue;
        IconId entry = 0;
        if (int e = place(p, b, p->parent, p->list, p->position++, 0, true, true, &entry)) return e;
        if (int e = place_children(p, b, entry, depth + 1)) return e;
        continue;
      }
      const bool select = attached && list == ND_LIST_MAIN && depth == 0 && p->header.attached;
      if (int e = place(p, b, icon, list, position++, made, false, select, &made)) return e;
      if (int e = place_children(p, b, made, depth + 1)) return e;
    }
  }
  return 0;
}

int place_all(Paste* p) {
  IconId last = 0;
  for (IconId b = nd_first_child_in(nd_make_id(CB_FILE, 1), ND_LIST_MAIN); b; b = nd_next_sibling(b)) {
    IconId made = 0;
    const int at = p->position++;
    if (int e = place(p, b, p->parent, p->list, at, p->library ? 0 : last, true, true, &made)) return e;
    last = made;
    if (int e = place_children(p, b, made, 0)) return e;
  }
  return 0;
}

// Step 16: a style made anew whose hot text goes to a navigate icon goes to
// that icon's copy: the pasted one, else the one the block carries under
// its icon 3, brought in as the first navigate icon of the target's icon 3.
// A link the paste cannot follow is dropped rather than left naming an
// icon of the source file.
int link_styles(Paste* p) {
  std::map<uint16_t, uint16_t> brought;  // source number -> new number
  const IconId navigates = nd_make_id(CB_FILE, 3);
  for (int n : p->made_styles) {
    StyleSlot* slot = ts_lock_slot(n, p->target);
    const uint16_t link = slot ? slot->icon : 0;
    ts_unlock(p->target);
    if (!link) continue;
    uint16_t now = cb_placed_copy(p->placed_from, link);
    if (!now && brought.count(link)) now = brought[link];
    if (!now && nd_is_valid_icon(navigates)) {
      for (IconId b = nd_first_child_in(navigates, ND_LIST_MAIN); b; b = nd_next_sibling(b)) {
        auto source = p->copy_to_source.find(nd_id_number(b));
        if (nd_icon_type(b) != ND_NAVIGATE || source == p->copy_to_source.end() || source->second != link)
          continue;
        if (--p->icon_budget < 0) return RM_ERR_DAMAGED;
        const IconId home = nd_make_id(p->target, 3);
        if (!nd_is_valid_icon(home)) break;
        const IconId icon = nd_create_icon(p->target, ND_MAP, "", 0);
        if (!icon) return RM_ERR_MEMORY;
        nd_link_at(icon, home, ND_LIST_MAIN, 1);
        p->placed.push_back(icon);
        if (int e = nd_copy_icon(b, icon, ND_COPY_DEEP | ND_COPY_MEDIA)) return e;
        make_title_unique(p, icon);
        now = brought[link] = nd_id_number(icon);
        break;
      }
    }
    if ((slot = ts_lock_slot(n, p->target))) slot->icon = now;
    ts_unlock(p->target);
  }
  return 0;
}

// Step 14: attached icons pasted onto a container's attached list come in
// a new map attached there.
int make_attached_map(Paste* p) {
  char title[ND_TITLE_MAX] = "Untitled";
  str_load_resource(title, sizeof title, kUntitled, 0);
  if (p->model && p->header.description[0]) std::snprintf(title, sizeof title, "%s", p->header.description);
  const IconId m = nd_create_icon(p->target, ND_MAP, title, 0);
  if (!m) return RM_ERR_MEMORY;
  nd_link_at(m, p->parent, p->list, p->position);
  p->placed.push_back(m);
  p->new_map = m;
  make_title_unique(p, m);
  const bool interaction = nd_icon_type(p->parent) == ND_INTERACTION;
  IconId previous = 0;
  for (IconId c = nd_first_child_in(p->parent, p->list); c && c != m; c = nd_next_sibling(c)) previous = c;
  const bool last = !nd_next_sibling(m);
  ans_reset_response_attrs(m, interaction && last ? 0 : previous);
  if (interaction && last) p->response = m;
  map_select_icon(m);
  map_redraw_icon(m);
  p->parent = m;
  p->list = ND_LIST_MAIN;
  p->position = 1;
  return 0;
}

void remove_placed(Paste* p) {
  cb_remove_icons(&p->placed);
  p->tops.clear();
  p->placed_from.clear();
}

// ---- Reconnecting ----

struct Fix {
  Paste* p;
  bool open_piece;
};

uint16_t new_copy(const Paste& p, uint16_t source) {
  return cb_placed_copy(p.placed_from, source);
}

int fix_placed_ref(RefRecord* r, void* user) {
  auto* f = static_cast<Fix*>(user);
  const Paste& p = *f->p;
  const int16_t slot = static_cast<int16_t>(r->target & 0xFFFF);
  switch (r->kind) {
    case REF_VARIABLE:
      // The variable itself came with the copy; its owner is the owner's copy.
      if (slot > 0) ref_key_set_slot(r, new_copy(p, static_cast<uint16_t>(slot)));
      return 1;
    case REF_FUNCTION:
    case REF_STYLE: {
      const auto& table = r->kind == REF_FUNCTION ? p.functions : p.styles;
      auto it = table.find(static_cast<uint16_t>(r->sub));
      if (it != table.end()) r->sub = static_cast<int16_t>(it->second);
      return 1;
    }
    case REF_ICON:
    case REF_NAMED_ICON:
      break;
    default:
      return 1;
  }
  if (slot <= 0) return 1;
  if (const uint16_t now = new_copy(p, static_cast<uint16_t>(slot))) {
    ref_key_set_slot(r, now);
    return 1;
  }
  if (f->open_piece && p.cached) {
    const ClipCache& clip = cb_clipboard_cache();
    auto gone = std::find_if(clip.removed.begin(), clip.removed.end(),
                             [&](const ClipRemovedIcon& e) { return e.icon == static_cast<uint16_t>(slot); });
    if (gone != clip.removed.end()) {
      ref_key_set_slot(r, gone->now > 0 ? static_cast<uint16_t>(gone->now) : 0);
    } else if (!nd_is_valid_icon(nd_make_id(p.target, static_cast<uint16_t>(slot)))) {
      ref_key_set_slot(r, 0);
    }
  } else if (f->open_piece) {
    if (r->kind == REF_ICON) {
      ref_key_set_slot(r, 0);
    } else {
      ref_key_set_slot(r, 0xFFFF);
      r->sub = 0;
    }
  } else {
    ref_key_set_slot(r, 0xFFFF);
  }
  return 1;
}

void reconnect(Paste* p) {
  Fix f{p, p->target == cur_piece_file()};
  // The mark of a title referred to by name came from the source; the
  // back-pointers committed below set it again where it holds.
  for (IconId icon : p->placed) nd_set_attr(icon, kAttrNamed, 0);
  for (IconId icon : p->placed) ref_walk_icon_refs(icon, fix_placed_ref, &f);
  if (p->cached) cb_reconnect_pending(p->target, p->referrers, p->keys, p->placed_from);
  cb_commit_placed_refs(p->placed);
  if (p->cached) {
    cb_note_placed_again(p->placed_from);
    // A second paste of the same block takes none of the links over again.
    ClipCache& clip = cb_clip_cache();
    clip.referrers.clear();
    clip.keys.clear();
  }
}

// ---- After placing ----

bool holds_refs_of_kind(IconId icon, int16_t kind) {
  struct Find {
    int16_t kind;
    bool found;
  } find{kind, false};
  ref_walk_icon_refs(
      icon,
      [](RefRecord* r, void* u) {
        auto* f = static_cast<Find*>(u);
        if (r->kind == f->kind) f->found = true;
        return f->found ? 0 : 1;
      },
      &find);
  return find.found;
}

bool holds_at_refs(IconId icon) {
  return holds_refs_of_kind(icon, REF_NAMED_ICON);
}

// Whether the icon's texts may be laid out again: it holds style
// references (a display's texts among them), or it keeps a picture of its
// own whose texts use only the default style. A display whose references
// were never walked shows none: one whose texts use other styles is left
// alone, as their numbers would be read as the target's.
bool may_hold_styled_text(IconId icon) {
  const int16_t t = nd_icon_type(icon);
  return holds_refs_of_kind(icon, REF_STYLE) ||
         ((t == ND_DISPLAY || t == ND_INTERACTION) && !nd_library_link(icon) && nd_graphics_record(icon) &&
          ed_icon_texts_in_default_style(icon));
}

// Step 21's restyling: every pasted icon whose texts use styles, laid out
// again against the target's style table. The author may stop it; the
// texts not done keep their old layout.
void restyle_texts(const Paste& p) {
  if (!p.restyle) return;
  KeySet icons = set_create();
  if (!icons) return;
  for (IconId icon : p.placed)
    if (nd_is_valid_icon(icon) && may_hold_styled_text(icon)) set32_add(icons, static_cast<int32_t>(icon));
  if (set_entry_count(icons)) ed_reformat_icons(icons, ED_REFORMAT_STYLES, 1);
  set_free(icons);
}

// The library entry under which the piece holds a broken link of the
// icon's type and link name: the library pasted into first, else any other
// (the library the icon was cut from); the one pasted into when none.
int broken_link_entry(int piece, IconId icon, int own) {
  char name[ND_TITLE_MAX] = {};
  nd_get_alt_name(icon, name, sizeof name);
  const int type = nd_icon_type(icon);
  auto broken = [&](int entry) {
    LibraryLink l;
    const int n = clib_find_link(piece, entry, type, name);
    return n && clib_get_link(piece, n, &l) && !(l.flags & CLIB_LINK_RESOLVED);
  };
  if (broken(own)) return own;
  std::vector<int> links;
  if (clib_count_file_links(piece, links)) {
    for (size_t e = 1; e < links.size(); ++e)
      if (links[e] && static_cast<int>(e) != own && broken(static_cast<int>(e))) return static_cast<int>(e);
  }
  return own;
}

// The content library's rules: which pasted icons become entries.
void library_rules(Paste* p) {
  bool said[4] = {};
  // A refused icon goes with everything placed under it, and the
  // back-pointers its references were given go first.
  auto refuse = [&](IconId icon, int word) {
    if (!said[word]) show_message(kMsgLibrary, word);
    said[word] = true;
    auto under = [&](IconId i) {
      for (IconId a = i; a; a = nd_parent(a))
        if (a == icon) return true;
      return false;
    };
    std::vector<IconId> gone;
    for (IconId i : p->placed)
      if (under(i)) gone.push_back(i);
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
      bk_remove_icon_refs(*it);
      map_deselect_icon(*it);
      map_forget_attached(*it);
      nd_unlink_icon(*it);
      nd_delete_icon(*it);
    }
    std::erase_if(p->placed, [&](IconId i) { return std::find(gone.begin(), gone.end(), i) != gone.end(); });
  };
  int entries = 0;
  std::vector<IconId> kept;
  const int piece = cur_piece_file();
  const int entry = cl_find_open_file(p->target);
  ClibRelinkAsk ask;
  for (IconId icon : p->tops) {
    const int16_t t = nd_icon_type(icon);
    if (nd_library_link(icon)) {
      refuse(icon, kWordLinked);
    } else if (t == ND_DISPLAY || t == ND_INTERACTION || t == ND_CALC || t == ND_MOVIE || t == ND_SOUND) {
      if (holds_at_refs(icon)) {
        refuse(icon, kWordAtRefs);
        continue;
      }
      // An entry with a link name may be what the piece's broken links of
      // that name looked for; any other keeps no link name.
      if (nd_get_attr(icon, kAttrLinked) && piece && entry) {
        clib_relink_moved_icon(piece, icon, broken_link_entry(piece, icon, entry), entry,
                               CLIB_MSG_RELINK_PASTED, &ask);
      } else {
        nd_remove_alt_name(icon);
      }
      kept.push_back(icon);
      ++entries;
    } else {
      refuse(icon, kWordTypes);
    }
  }
  p->tops = kept;
  for (IconId icon : kept) map_select_icon(icon);
  clwnd_refresh_file(p->target);
  if (!entries) cmd_forget_undo();
}

void settle_map_icons(Paste* p) {
  const bool into_interaction =
      nd_icon_type(nd_parent(p->tops.empty() ? 0 : p->tops.front())) == ND_INTERACTION;
  for (IconId icon : p->tops) {
    const IconId parent = nd_parent(icon);
    const int16_t pt = nd_icon_type(parent);
    if (nd_is_attached(icon) && (pt == ND_INTERACTION || pt == ND_DECISION)) {
      const bool last = !nd_next_sibling(icon);
      IconId previous = 0;
      for (IconId c = nd_first_child_in(parent, ND_LIST_MAIN); c && c != icon; c = nd_next_sibling(c))
        previous = c;
      const bool new_last = pt == ND_INTERACTION && last;
      ans_reset_response_attrs(icon, new_last ? 0 : previous);
      if (new_last && !p->response) p->response = icon;
    } else if (!into_interaction && !cb_is_container(icon) && ans_is_response(icon)) {
      ans_delete_icon_data(icon, 0);
    }
    mark_icon_inserted(icon, true);
    // In the window that shows it, which need not be the action's.
    if (cb_is_container(icon))
      if (win::HWND w = map_window_of(nd_flowline_owner(icon))) map_list_add(w, icon);
    map_redraw_icon(icon);
    nd_mark_changed(icon);
  }
  if (p->response && !p->tops.empty()) {
    g_response_first = p->tops.front();
    g_response_last = p->tops.back();
  }
}

// Every pasted guide object is locked when the request asks and it says
// so, takes a missing wizard file from beside the model, and the first one
// directly under the target that runs its wizard when inserted is
// reported; the engine hears of every pasted icon.
void announce(Paste* p) {
  const FilePathBase* model = nullptr;
  if (p->model && p->request->path && p->request->path->PathKind() == FSP_KIND_FILE)
    model = static_cast<const FilePathBase*>(p->request->path);
  for (IconId icon : p->placed) {
    if (!nd_is_valid_icon(icon)) continue;
    if (nd_icon_type(icon) == ND_GUIDE) {
      if (p->request->lock) gd_lock_on_insert(icon);
      if (p->request->wizard_path && model) gd_rebase_wizard_path(icon, model);
      if (!p->request->wizard && nd_parent(icon) == p->request->target && gd_runs_wizard_on_insert(icon))
        p->request->wizard = icon;
    }
    uint8_t record[16];
    ex_edit_record_icon(record, icon, nd_parent(icon) == p->request->target ? EX_EDIT_NEW : 0);
    ex_broadcast_edit(kNoticeChanged, record);
  }
}

void release_block(Paste* p) {
  if (p->file) cb_close_block_file(p->file);
  p->file = nullptr;
  if (p->bytes) mem_free(p->bytes);
  p->bytes = win::HGLOBAL();
}

// Step 23: everything placed goes, and what the paste entered with it.
int fail(Paste* p, int error) {
  remove_placed(p);
  remove_resources(p);
  release_block(p);
  if (p->bracket) p->bracket->close();
  if (error) {
    show_message(kMsgFailed, oserr_error_text(error));
  } else {
    show_message(kMsgFull, kWordMemory);
  }
  return 0;
}

// Where the paste goes: a library's root, the paste hand, or the end of the
// action's map.
bool find_place(Paste* p) {
  const EditAction& a = *p->action;
  const IconId map = a.first_map ? a.first_map : a.map;
  if (map && nd_file_is_library(nd_id_file(map))) {
    p->library = true;
    p->target = nd_id_file(map);
    p->parent = nd_make_id(p->target, MAP_LIBRARY_ROOT);
    p->list = ND_LIST_MAIN;
    p->position = 1;
    return true;
  }
  IconId at = 0;
  int list = 0;
  const int position = mark_placed(MARK_PASTE) ? mark_get_place(MARK_PASTE, &at, &list) : 0;
  if (position && at && (!map || nd_id_file(at) == nd_id_file(map))) {
    p->parent = at;
    p->list = list;
    p->position = position;
  } else if (map) {
    p->parent = map;
    p->list = ND_LIST_MAIN;
    p->position = nd_child_list_count(map, ND_LIST_MAIN) + 1;
  } else {
    return false;
  }
  p->target = nd_id_file(p->parent);
  return nd_is_valid_icon(p->parent);
}

}  // namespace

PasteHooks& cb_paste_hooks() {
  return g_hooks;
}

int cb_paste(EditAction* a, PasteRequest* request) {
  Paste p;
  p.action = a;
  PasteRequest none;
  p.request = request ? request : &none;
  p.model = p.request->path != nullptr;
  // 1.
  CbBusy busy;
  if (mem_get_available() < kMinimumFree) {
    show_message(kMsgFull, kWordMemory);
    return 0;
  }
  if (!find_place(&p)) return 0;
  p.titles.file = p.target;
  // 2.
  if (a->window) map_deselect_all(a->window);
  // A library's entries are selected in its own set, which Undo gathers.
  if (p.library) map_set_selection_library(p.target);
  map_clear_file_selection(p.target);
  // 3.
  if (int e = block_bytes(&p)) {
    release_block(&p);
    if (p.model) {
      show_message(kMsgBad, kWordLoad, kWordModel, e == RM_ERR_DAMAGED ? kWordBadData : kWordInternal);
    } else {
      show_message(kMsgFull, kWordMemory);
    }
    return 0;
  }
  // 4.
  const int verb = p.model ? kWordLoad : kWordPaste;
  int error = cb_open_block_file(p.bytes, p.length, p.model ? RM_SIG_MODEL : RM_SIG_CLIPBOARD, &p.file);
  // 6, and the checks of what the block says about itself.
  if (!error) error = cb_read_record(&p.header, &p.tables);
  if (!error) error = check_header(p.header);
  if (!error) {
    std::set<uint16_t> seen;
    const IconId root = nd_make_id(CB_FILE, 1);
    bool ok = true;
    for (IconId c = nd_first_child_in(root, ND_LIST_MAIN); c && ok; c = nd_next_sibling(c))
      ok = nd_parent(c) == root && check_tree(c, &seen, 0);
    // The navigate icons of hot-text styles, which the style links bring.
    const IconId navigates = nd_make_id(CB_FILE, 3);
    if (ok && nd_is_valid_icon(navigates)) {
      for (IconId c = nd_first_child_in(navigates, ND_LIST_MAIN); c && ok; c = nd_next_sibling(c))
        ok = nd_parent(c) == navigates && check_tree(c, &seen, 0);
    }
    if (!ok) error = RM_ERR_DAMAGED;
    p.icon_budget = static_cast<int>(seen.size()) + 1;
  }
  if (!error) error = check_tables(p);
  if (error) {
    release_block(&p);
    if (error == RM_ERR_OLD_VERSION || error == RM_ERR_NEW_VERSION) {
      char product[64] = {};
      str_load_resource(product, sizeof product, 0, 0);
      show_message(kMsgVersion, verb, message_word(p), product);
    } else if (error == RM_ERR_MEMORY) {
      show_message(kMsgFull, kWordMemory);
    } else {
      show_message(kMsgBad, verb, message_word(p), error == RM_ERR_DAMAGED ? kWordBadData : kWordInternal);
    }
    return 0;
  }
  // 5.
  if (p.library && cl_open_library_count() >= kLibraryLimit) {
    release_block(&p);
    show_message(kMsgLinkLimit, p.model ? 2 : 1);
    return 0;
  }
  for (const ClipIconMapEntry& e : p.tables.icons) p.copy_to_source[e.copy] = e.source;
  // 7. The tables kept when this copy wrote the block: only for its own
  // clipboard block, pasted into the file it came from.
  const ClipCache& clip = cb_clipboard_cache();
  if (!p.model && clip.held && clip.file == p.target && clip.header.date == p.header.date &&
      clip.header.tick == p.header.tick && p.header.stamp == ut_instance_stamp() &&
      clip.header.signature == RM_SIG_CLIPBOARD) {
    p.cached = true;
    p.keys = clip.keys;
    p.referrers = clip.referrers;
  }
  // 8.
  if (!p.model && (a->flags & ACT_FLAG_MENU) && p.header.locked && !gd_locked_container(p.parent, false)) {
    release_block(&p);
    show_message(kMsgLocked, kWordOnlyLocked);
    return 0;
  }
  // 9. The map's edit bracket (the place was found first).
  MuEditBracket bracket(a);
  if (!bracket.open()) {
    release_block(&p);
    show_message(kMsgFull, kWordMemory);
    return 0;
  }
  p.bracket = &bracket;
  // 10. Styles that carry the target's names with other attributes.
  if (ts_defined_styles_conflict(CB_FILE, p.target)) {
    if (g_hooks.style_conflict) {
      p.style_choice = g_hooks.style_conflict();
    } else {
      const int answer = dlgstyle_ask_paste_conflict(CB_FILE, p.target);
      p.style_choice = answer == DLGSTYLE_KEEP_NAME ? 1 : answer == DLGSTYLE_KEEP_ATTRIBUTES ? 2 : 0;
    }
    if (!p.style_choice) {
      release_block(&p);
      return 1;
    }
    p.restyle = p.style_choice == 1;
  }
  if (const ClipNumberEntry* one = default_style_entry(p.tables)) {
    const uint32_t differ = ts_compare_styles(one->copy, CB_FILE, 1, p.target);
    if (differ && differ != 0xFFFFFFFFu) p.restyle = true;
  }
  // 11.
  find_conflicts(&p);
  if (!p.conflicts.empty() && p.model && p.request->model_conflicts)
    p.request->model_conflicts(p.target, &p.conflicts);
  if (!p.conflicts.empty() && !p.model && g_hooks.variable_conflicts &&
      !g_hooks.variable_conflicts(p.target, &p.conflicts)) {
    release_block(&p);
    return 1;
  }
  // 12.
  const int entered = enter_functions(&p);
  if (entered < 0) return fail(&p, -entered);
  if (!entered) {
    remove_resources(&p);
    release_block(&p);
    return 1;
  }
  // 13.
  enter_styles(&p);
  // 17 ahead of placing: the variables keep the names chosen.
  if (int e = apply_renames(&p)) return fail(&p, e);
  // 14.
  if (!p.library && p.list == ND_LIST_MAIN && cb_is_container(p.parent) && p.header.attached &&
      nd_icon_type(p.parent) != ND_FRAMEWORK) {
    if (int e = make_attached_map(&p)) return fail(&p, e);
  }
  // 15. The hand moves behind the pasted icons: where it stood is drawn
  // again.
  if (!p.library) mark_invalidate(MARK_PASTE);
  const IconId paste_parent = p.parent;
  if (int e = place_all(&p)) return fail(&p, e);
  // 16.
  if (int e = link_styles(&p)) return fail(&p, e);
  p.parent = paste_parent;
  // 18.
  reconnect(&p);
  // 19.
  if (p.library) {
    library_rules(&p);
  } else {
    if (p.new_map) p.tops.insert(p.tops.begin(), p.new_map);
    settle_map_icons(&p);
  }
  // 20.
  p.request->target = p.new_map ? nd_parent(p.new_map) : p.parent;
  if (!p.library) announce(&p);
  // The paste's own icons are the selection that Undo takes back.
  if (p.library) {
    a->map = a->first_map = nd_make_id(p.target, MAP_LIBRARY_ROOT);
  } else if (!p.tops.empty()) {
    const IconId one = p.tops.front();
    a->map = a->first_map = nd_flowline_owner(nd_is_attached(one) ? nd_parent(one) : one);
  }
  // 21.
  bracket.close();
  restyle_texts(p);
  nd_file_set_changed(p.target, true);
  release_block(&p);
  // 22.
  if (p.response && !(a->flags & ACT_FLAG_FILLED)) {
    if (g_hooks.response_type) {
      g_hooks.response_type(p.response);
    } else {
      map_response_type_dialog_for(p.response, g_response_first, g_response_last);
    }
  }
  return 1;
}
