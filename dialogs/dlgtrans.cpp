// The Transition Options dialog: its context by icon type, the categories
// and transitions lists, the values kept per transition, the defaults, the
// status line and storing the chosen transition.
#include "dialogs/dlgtrans.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "dialogs/dlgitems.h"
#include "dialogs/dlgitm.h"
#include "dialogs/dlglist.h"
#include "dialogs/dlgnode.h"
#include "dialogs/dlgrun.h"
#include "dialogs/dlgwin.h"
#include "display/fxplugin.h"
#include "display/fxset.h"
#include "expr/eval.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "shell/wlist.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "win/user.h"

using namespace win;

namespace {

constexpr int kCaptions = 7856;  // 7856 to 7859
constexpr int kStatusFormat = 7863;
constexpr int kInternalName = 7864;
constexpr int kAllName = 7865;
constexpr int kCategoryWords = 7888;  // 7888 to 7894
constexpr int kCategoryShown = 7920;  // 7920 to 7926
constexpr int kKnownCategories = 7;
constexpr int32_t kUnknownCategory = 65535;
constexpr int kFileProperties = 133;
constexpr int kNotifyClicked = 2, kNotifyDouble = 3, kNotifyChanged = 4;
constexpr int kStatusNameMax = 45;

// Control bits of a transition's values, as the transition module gives
// them: the radio buttons checked and enabled, About, Options, the fields.
constexpr uint8_t kEntireOn = 0x01, kChangingOn = 0x02, kEntireEnabled = 0x04, kChangingEnabled = 0x08;
constexpr uint8_t kAboutEnabled = 0x10, kOptionsEnabled = 0x20, kSmoothEnabled = 0x40,
                  kDurationEnabled = 0x80;

struct Slot {
  uint8_t bits = 0;
  std::string smoothness, duration;
};

struct Context {
  TransitionContext tc{};
  DialogItemEntry table[3]{};
  std::map<int32_t, Slot> slots;  // by transition value
  int32_t current = -1;           // the transitions list's selection
};
std::map<uint32_t, Context> g_contexts;

Context* context_of(HWND w) {
  const auto found = g_contexts.find(w.v);
  return found == g_contexts.end() ? nullptr : &found->second;
}
IconId icon_of(HWND w) {
  return static_cast<IconId>(dlg_get_param(w));
}

std::string load(int id) {
  char text[1024] = "";
  str_load_resource(text, sizeof text, id, 0);
  return text;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The built-in list of a context: (number, name) in list order.
std::vector<std::pair<int, std::string>> builtins(int list) {
  std::vector<std::pair<int, std::string>> out;
  const std::string text = load(list);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    at = end + 1;
    const size_t start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    item = item.substr(start);
    size_t digits = 0;
    while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9') ++digits;
    if (!digits) continue;
    out.emplace_back(std::atoi(item.substr(0, digits).c_str()), item.substr(digits));
  }
  return out;
}

std::string plugin_text(int n, const char* key, int size) {
  std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
  if (!fx_plugin_read_text(n, key, text.data(), size + 1)) return std::string();
  return text.data();
}
std::string plugin_category(int n, int* code) {
  return dlgtrans_category_name(plugin_text(n, "displayCategoryString", 64).c_str(), code);
}
std::string plugin_name(int n) {
  std::string name = plugin_text(n, "displayNameString", 64);
  if (name.empty()) {
    char symbol[33] = "";
    fx_plugin_symbol(n, symbol, sizeof symbol);
    name = symbol;
  }
  return name;
}

// The defaults of a transition value, and its control bits.
Slot defaults_of(const Context& c, int32_t value) {
  int32_t smoothness = 0, duration = 0;
  uint8_t bits = 0;
  if (value < DLGTRANS_PLUGIN) {
    bits = fx_default_settings(value, &smoothness, &duration);
  } else {
    const int n = value - DLGTRANS_PLUGIN;
    int32_t caps = 0, asset = 0, area = 0;
    if (!fx_plugin_read_int(n, "transitionCaps", &caps)) caps = 0;
    if (!fx_plugin_read_int(n, "assetCaps", &asset)) asset = 0;
    if ((caps & 2) && !fx_plugin_read_int(n, "transitionDefaultChunkSize", &smoothness)) smoothness = 0;
    if ((caps & 4) && !fx_plugin_read_int(n, "transitionDefaultDuration", &duration)) duration = 0;
    if ((caps & 1) && !fx_plugin_read_int(n, "transitionDefaultArea", &area)) area = 0;
    if (caps & 2) bits |= kSmoothEnabled;
    if (caps & 4) bits |= kDurationEnabled;
    if (caps & 1) bits |= kEntireEnabled | kChangingEnabled;
    if (asset & 8) bits |= kAboutEnabled;
    if ((asset & 2) && !(asset & 4)) bits |= kOptionsEnabled;
    bits |= area == 0 ? kEntireOn : kChangingOn;
  }
  if (c.tc.caption == 3) {
    // The file's own transition always covers the whole window.
    bits = static_cast<uint8_t>((bits & ~(kEntireEnabled | kChangingEnabled | kChangingOn)) | kEntireOn);
  }
  Slot s;
  s.bits = bits;
  s.smoothness = std::to_string(std::clamp(smoothness, 0, 128));
  s.duration = dlgtrans_seconds_text(duration);
  return s;
}

void show_slot(HWND w, const Slot& s) {
  dlg_check_button(w, DTI_ENTIRE, (s.bits & kEntireOn) != 0);
  dlg_check_button(w, DTI_CHANGING, (s.bits & kChangingOn) != 0);
  dlg_enable_item(w, DTI_ENTIRE, (s.bits & kEntireEnabled) != 0);
  dlg_enable_item(w, DTI_CHANGING, (s.bits & kChangingEnabled) != 0);
  // A plug-in's own options and about boxes are not offered yet.
  dlg_enable_item(w, DTI_ABOUT, false);
  dlg_enable_item(w, DTI_OPTIONS, false);
  dlg_enable_item(w, DTI_SMOOTHNESS, (s.bits & kSmoothEnabled) != 0);
  dlg_enable_item(w, DTI_DURATION, (s.bits & kDurationEnabled) != 0);
  dlg_set_item_text(w, DTI_SMOOTHNESS, s.smoothness.c_str());
  dlg_set_item_text(w, DTI_DURATION, s.duration.c_str());
}

std::string item_text(HWND w, int item) {
  const int n = dlg_get_item_text_length(w, item);
  std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  dlg_get_item_text(w, item, text.data(), n + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

Slot slot_from_controls(HWND w, uint8_t kept) {
  Slot s;
  s.bits = static_cast<uint8_t>(kept & (kAboutEnabled | kOptionsEnabled));
  if (dlg_button_checked(w, DTI_ENTIRE)) s.bits |= kEntireOn;
  if (dlg_button_checked(w, DTI_CHANGING)) s.bits |= kChangingOn;
  if (dlg_item_enabled(w, DTI_ENTIRE)) s.bits |= kEntireEnabled;
  if (dlg_item_enabled(w, DTI_CHANGING)) s.bits |= kChangingEnabled;
  if (dlg_item_enabled(w, DTI_SMOOTHNESS)) s.bits |= kSmoothEnabled;
  if (dlg_item_enabled(w, DTI_DURATION)) s.bits |= kDurationEnabled;
  s.smoothness = item_text(w, DTI_SMOOTHNESS);
  s.duration = item_text(w, DTI_DURATION);
  return s;
}

void show_status(HWND w, int32_t value) {
  std::string name;
  if (value >= DLGTRANS_PLUGIN) {
    char file[260] = "";
    if (fx_plugin_library_name(value - DLGTRANS_PLUGIN, file, sizeof file) == 0) {
      const char* base = std::max(std::strrchr(file, '\\'), std::strrchr(file, '/'));
      name = base ? base + 1 : file;
      if (name.size() > kStatusNameMax) name.resize(kStatusNameMax);
    }
  } else if (value >= 0) {
    name = load(kInternalName);
  }
  if (name.empty()) {
    dlg_set_item_text(w, DTI_STATUS, "");
    return;
  }
  char line[320];
  std::snprintf(line, sizeof line, load(kStatusFormat).c_str(), name.c_str());
  dlg_set_item_text(w, DTI_STATUS, line);
}

void update_ok(HWND w) {
  dlg_enable_item(w, IDOK,
                  dlg_get_list_selection(w, DTI_CATEGORIES) && dlg_get_list_selection(w, DTI_TRANSITIONS));
}

void fill_categories(HWND w) {
  dlg_clear_list(w, DTI_CATEGORIES);
  dlg_add_list_entry(w, DTI_CATEGORIES, load(kAllName).c_str(), DLGTRANS_ALL);
  dlg_add_list_entry(w, DTI_CATEGORIES, load(kInternalName).c_str(), DLGTRANS_INTERNAL);
  std::vector<std::pair<std::string, int>> names;
  for (int n = 1; n <= fx_plugin_count(); ++n) {
    int code = 0;
    names.emplace_back(plugin_category(n, &code), code);
  }
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
  });
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && same_ignoring_case(names[i].first, names[i - 1].first)) continue;
    dlg_add_list_entry(w, DTI_CATEGORIES, names[i].first.c_str(),
                       static_cast<int32_t>((static_cast<uint32_t>(names[i].second) << 16) | 3));
  }
}

// Fills the transitions of the selected category and selects `wanted`, or
// the first entry when it is not there. The selected value.
int32_t fill_transitions(HWND w, const Context& c, int32_t wanted) {
  dlg_clear_list(w, DTI_TRANSITIONS);
  const int position = dlg_get_list_selection(w, DTI_CATEGORIES);
  const int32_t category = position ? dlg_get_list_data(w, DTI_CATEGORIES, position) : 0;
  char shown[80] = "";
  if (position) dlg_get_list_text(w, DTI_CATEGORIES, position, shown, sizeof shown);
  if (category == DLGTRANS_ALL || category == DLGTRANS_INTERNAL)
    for (const auto& [number, name] : builtins(c.tc.list))
      dlg_add_list_entry(w, DTI_TRANSITIONS, name.c_str(), number);
  if (category == DLGTRANS_ALL || (category & 0xFFFF) == DLGTRANS_PLUGIN_CATEGORY) {
    for (int n = 1; n <= fx_plugin_count(); ++n) {
      int code = 0;
      const std::string name = plugin_category(n, &code);
      if (category != DLGTRANS_ALL && !same_ignoring_case(name, shown)) continue;
      dlg_add_list_entry(w, DTI_TRANSITIONS, plugin_name(n).c_str(), DLGTRANS_PLUGIN + n);
    }
  }
  int32_t selected = -1;
  if (dlg_find_list_data(w, DTI_TRANSITIONS, wanted, true)) {
    selected = wanted;
  } else if (dlg_list_count(w, DTI_TRANSITIONS) > 0) {
    dlg_set_list_selection(w, DTI_TRANSITIONS, 1);
    selected = dlg_get_list_data(w, DTI_TRANSITIONS, 1);
  }
  dlg_scroll_to_selection(w, DTI_TRANSITIONS);
  update_ok(w);
  return selected;
}

// Shows a transition's kept values, its defaults the first time.
void show_transition(HWND w, Context& c, int32_t value) {
  c.current = value;
  if (value >= 0) {
    auto found = c.slots.find(value);
    if (found == c.slots.end()) found = c.slots.emplace(value, defaults_of(c, value)).first;
    show_slot(w, found->second);
  }
  show_status(w, value);
}

void keep_current(HWND w, Context& c) {
  if (c.current < 0) return;
  const uint8_t kept = c.slots.count(c.current) ? c.slots[c.current].bits : 0;
  c.slots[c.current] = slot_from_controls(w, kept);
}

void selection_changed(HWND w, Context& c) {
  keep_current(w, c);
  const int position = dlg_get_list_selection(w, DTI_TRANSITIONS);
  show_transition(w, c, position ? dlg_get_list_data(w, DTI_TRANSITIONS, position) : -1);
  update_ok(w);
}

// The value of a field's expression as a number; false when it has none.
bool field_number(IconId icon, const std::string& text, double* out) {
  if (text.empty()) return false;
  HGLOBAL code{};
  int position = 0, length = 0;
  if (ev_compile(icon, text.c_str(), &code, nullptr, 0, '.', ',', 0, &position, &length) || !code) {
    if (code) mem_free(code);
    return false;
  }
  ExprValue v;
  const int error = ev_eval_code(icon, code, &v, 0);
  mem_free(code);
  bool ok = false;
  if (!error && v.kind == VK_INTEGER) {
    *out = ev_integer(&v);
    ok = true;
  } else if (!error && v.kind == VK_REAL) {
    *out = ev_real(&v);
    ok = true;
  }
  ev_free_value(&v);
  return ok;
}

void clamp_field(HWND w, int item, double high) {
  double v = 0;
  if (!field_number(icon_of(w), item_text(w, item), &v)) return;
  if (v < 0)
    dlg_set_item_text(w, item, "0");
  else if (v > high)
    dlg_set_item_text(w, item, std::to_string(static_cast<int>(high)).c_str());
}

// After the fields are shown from the icon's tags.
void open(HWND w, Context& c) {
  const IconId icon = icon_of(w);
  const int number = static_cast<uint8_t>(nd_get_attr(icon, c.tc.number_key));
  int32_t value = number;
  fill_categories(w);
  int32_t category = DLGTRANS_INTERNAL;
  if (number == DLGTRANS_PLUGIN) {
    char symbol[33] = "";
    nd_get_str(icon, static_cast<int16_t>(c.tc.base_tag + 1), symbol, sizeof symbol);
    if (const int n = symbol[0] ? fx_find_plugin(symbol) : 0) {
      int code = 0;
      const std::string name = plugin_category(n, &code);
      category = static_cast<int32_t>((static_cast<uint32_t>(code) << 16) | 3);
      value = DLGTRANS_PLUGIN + n;
      // An unknown category is found by its name.
      for (int p = 1; p <= dlg_list_count(w, DTI_CATEGORIES); ++p) {
        char text[80] = "";
        dlg_get_list_text(w, DTI_CATEGORIES, p, text, sizeof text);
        if (dlg_get_list_data(w, DTI_CATEGORIES, p) == category && same_ignoring_case(text, name)) {
          dlg_set_list_selection(w, DTI_CATEGORIES, p);
          category = 0;
          break;
        }
      }
    } else {
      char name[65] = "";
      nd_get_str(icon, c.tc.base_tag, name, sizeof name);
      fx_report_missing(name[0] ? name : symbol);
      value = -1;
    }
  }
  if (category) dlg_find_list_data(w, DTI_CATEGORIES, category, true);
  const int32_t selected = fill_transitions(w, c, value);
  // The fields show what the icon holds; a field the icon does not hold
  // shows its transition's default.
  Slot own = defaults_of(c, selected);
  TransitionSettings settings{};
  const int entire = fx_icon_settings(icon, c.tc.base_tag, &settings);
  if (selected == value) {
    if (nd_get_len(icon, c.tc.smoothness_tag)) own.smoothness = item_text(w, DTI_SMOOTHNESS);
    if (nd_get_len(icon, c.tc.duration_tag)) own.duration = item_text(w, DTI_DURATION);
    if (c.tc.caption != 3) {
      own.bits = static_cast<uint8_t>(own.bits & ~(kEntireOn | kChangingOn));
      own.bits |= entire ? kEntireOn : kChangingOn;
    }
  }
  if (selected >= 0) c.slots[selected] = own;
  show_transition(w, c, selected);
  clamp_field(w, DTI_DURATION, 30);
  clamp_field(w, DTI_SMOOTHNESS, 128);
}

void store(HWND w, Context& c) {
  const IconId icon = icon_of(w);
  const int position = dlg_get_list_selection(w, DTI_TRANSITIONS);
  if (!position) return;
  const int32_t value = dlg_get_list_data(w, DTI_TRANSITIONS, position);
  const auto name_tag = c.tc.base_tag, symbol_tag = static_cast<int16_t>(c.tc.base_tag + 1),
             options_tag = static_cast<int16_t>(c.tc.base_tag + 2);
  dlgnode_note_write(w, icon);
  if (value < DLGTRANS_PLUGIN) {
    nd_delete_block(icon, name_tag);
    nd_delete_block(icon, symbol_tag);
    nd_delete_block(icon, options_tag);
    nd_set_attr(icon, static_cast<IconAttrKey>(c.tc.number_key), value);
  } else {
    const int n = value - DLGTRANS_PLUGIN;
    char symbol[33] = "", held[33] = "";
    fx_plugin_symbol(n, symbol, sizeof symbol);
    nd_get_str(icon, symbol_tag, held, sizeof held);
    const bool same = static_cast<uint8_t>(nd_get_attr(icon, c.tc.number_key)) == DLGTRANS_PLUGIN &&
                      same_ignoring_case(symbol, held);
    if (!same) {
      nd_set_attr(icon, static_cast<IconAttrKey>(c.tc.number_key), DLGTRANS_PLUGIN);
      nd_put_str(icon, symbol_tag, symbol);
      nd_put_str(icon, name_tag, plugin_name(n).c_str());
      // Another transition's options mean nothing to this one: it plays
      // with its own defaults.
      nd_delete_block(icon, options_tag);
    }
  }
  if (c.tc.affects_key)
    nd_set_attr(icon, static_cast<IconAttrKey>(c.tc.affects_key), dlg_button_checked(w, DTI_ENTIRE) ? 1 : 0);
}

}  // namespace

TransitionContext dlgtrans_context(IconId icon, bool erase, bool as_file) {
  const int type = as_file ? 0 : nd_icon_type(icon);
  TransitionContext c{FX_NAMES_DISPLAY, 3, 63, 0x04070001, 0, 1047, 1048};
  switch (type) {
    case ND_DISPLAY:
    case ND_SPRITE:
      c = {FX_NAMES_DISPLAY, 0, 63, 0x04020001, 0x02060308, 1047, 1048};
      break;
    case ND_ERASE:
      c = {FX_NAMES_ERASE, 2, 63, 0x04000001, 0x02010410, 1047, 1048};
      break;
    case ND_INTERACTION:
      c = erase ? TransitionContext{FX_NAMES_ERASE, 2, 67, 0x04060001, 0x02080308, 1049, 1050}
                : TransitionContext{FX_NAMES_DISPLAY, 0, 63, 0x04020001, 0x02080204, 1047, 1048};
      break;
    case ND_FRAMEWORK:
      c = {FX_NAMES_FRAMEWORK, 1, 63, 0x04040001, 0x02050780, 1047, 1048};
      break;
    default:
      break;
  }
  return c;
}

std::string dlgtrans_category_name(const char* category, int* code) {
  const std::string given = category ? category : "";
  for (int i = 0; i < kKnownCategories; ++i) {
    if (same_ignoring_case(given, load(kCategoryWords + i))) {
      *code = i;
      return load(kCategoryShown + i);
    }
  }
  *code = kUnknownCategory;
  return given;
}

std::string dlgtrans_seconds_text(int32_t milliseconds) {
  const int32_t ms = std::clamp(milliseconds, 0, 30000);
  // Hundredths of a second, rounded; trailing zeros dropped.
  const int32_t hundredths = (ms + 5) / 10;
  std::string text = std::to_string(hundredths / 100);
  const int32_t rest = hundredths % 100;
  if (rest) {
    char digits[4];
    std::snprintf(digits, sizeof digits, ".%02d", rest);
    text += digits;
    if (text.back() == '0') text.pop_back();
  }
  return text;
}

int32_t dlgtrans_event(int event, DialogEvent* record) {
  if (!record) return 0;
  const HWND w = record->window;
  switch (event) {
    case DLGE_ITEM_TABLE: {
      Context& c = g_contexts[w.v];
      c = Context{};
      record->data = c.table;
      return 1;
    }
    case DLGE_LOAD: {
      Context* c = context_of(w);
      if (!c) return 0;
      const IconId icon = icon_of(w);
      c->tc =
          dlgtrans_context(icon, dlg_get_param2(w) == 67, wl_first_window_of_kind(kFileProperties) != HWND{});
      c->table[0] = {DIK_EXPRESSION, DTI_DURATION, c->tc.duration_tag, 0, 0};
      c->table[1] = {DIK_EXPRESSION, DTI_SMOOTHNESS, c->tc.smoothness_tag, 0, 0};
      c->table[2] = {DIK_END, 0, 0, 0, 0};
      const int32_t answer = dlgnode_event(event, record, c->table);
      if (!answer) return answer;
      open(w, *c);
      return answer;
    }
    case DLGE_OPENED:
      if (Context* c = context_of(w)) SetWindowTextA(w, load(kCaptions + c->tc.caption).c_str());
      break;
    case DLGE_MAY_ACT:
      // Reset puts the defaults back whatever the fields hold.
      if (record->item == DTI_RESET) return 1;
      break;
    case DLGE_COMMAND: {
      Context* c = context_of(w);
      if (!c) break;
      switch (record->item) {
        case DTI_CATEGORIES:
          if (record->notify == kNotifyChanged) {
            keep_current(w, *c);
            show_transition(w, *c, fill_transitions(w, *c, c->current));
          }
          return 0;
        case DTI_TRANSITIONS:
          if (record->notify == kNotifyChanged) selection_changed(w, *c);
          // A double click takes the transition as it is: the fields are
          // not stored on this path.
          if (record->notify == kNotifyDouble) dlg_close_modeless(w, IDOK, 0);
          return 0;
        case DTI_RESET:
          if (record->notify == kNotifyClicked && c->current >= 0) {
            c->slots[c->current] = defaults_of(*c, c->current);
            show_slot(w, c->slots[c->current]);
          }
          return 0;
        case DTI_ENTIRE:
        case DTI_CHANGING:
          if (record->notify == kNotifyClicked) dlg_check_radio(w, DTI_ENTIRE, DTI_CHANGING, record->item);
          return 0;
        case DTI_APPLY:
        case DTI_OPTIONS:
        case DTI_ABOUT:
          return 0;
        default:
          break;
      }
      break;
    }
    case DLGE_CLOSING: {
      Context* c = context_of(w);
      if (c && record->item == IDOK) store(w, *c);
      break;
    }
    case DLGE_END: {
      const int32_t answer = dlgnode_event(event, record, dlg_get_item_table(w));
      g_contexts.erase(w.v);
      return answer;
    }
    default:
      break;
  }
  return dlgnode_event(event, record, dlg_get_item_table(w));
}

void dlgtrans_register() {
  dlg_set_handler(DLGTRANS_DIALOG, dlgtrans_event);
}
