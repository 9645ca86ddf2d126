// Transition settings and names.
#include "display/fxset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/fxplugin.h"
#include "display/screen_w.h"
#include "frame/str.h"
#include "store/iconprop.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "win/user.h"

namespace {

// Works out how an icon's transition runs and what it is called. place_of first picks the
// attributes, expression tags and name list that fit the icon's type. Settings then come from the
// icon's expressions, with the table of built-ins standing in where one is missing, and names come
// from a numbered string list or from a plug-in's registration. Expressions are read through
// fx_hooks().eval_real, so until that is set durations and smoothness fall back to a default or to
// 0. fx_install_store_hooks hands the same lookups to the icon store.
struct Builtin {
  int number;
  int32_t smoothness;
  int32_t duration;
  // The FX_CAP bits. 0xCA is duration, smoothness, changing area and changing area as the default;
  // 0xCE adds entire window as a choice; 0xCD makes entire window the default; 0x8E leaves
  // smoothness out.
  uint8_t caps;
};

// Venetian and Vertical Blind take their smoothness from the window's size.
constexpr int32_t kFromHeight = -1000, kFromWidth = -1001;

constexpr Builtin kBuiltins[] = {
    {0, 0, 0, 0},
    {1, 73, 500, 0xCA},
    {2, 73, 500, 0xCA},
    {FX_SPIRAL, 112, 2000, 0xCE},
    {FX_BUILD_UP, 64, 500, 0xCE},
    {FX_BUILD_DOWN, 64, 500, 0xCE},
    {FX_BUILD_RIGHT, 64, 500, 0xCE},
    {FX_BUILD_LEFT, 64, 500, 0xCE},
    {FX_IRIS_IN, 64, 500, 0xCE},
    {FX_IRIS_OUT, 65, 500, 0xCE},
    {FX_VENETIAN, kFromHeight, 1000, 0xCD},
    {FX_VERTICAL, kFromWidth, 1000, 0xCD},
    {FX_BARN_CLOSE, 48, 500, 0xCE},
    {FX_BARN_OPEN, 48, 500, 0xCE},
    {FX_FADE_IN, 96, 500, 0xCE},
    {FX_MOSAIC, 96, 500, 0xCE},
    {FX_PATTERN, 0, 500, 0x8E},
    {FX_SMOOTH, 0, 0, 0xCA},
};

// The presentation window's client size: the window's, else the screen's
// content rectangle.
void window_size(int32_t* width, int32_t* height) {
  win::RECT r{};
  if (win::HWND w = scr_window()) win::GetClientRect(w, &r);
  // An empty client area counts as no window, so the sizes taken from here fall back to the
  // screen.
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) r = scr_screen_rect();
  *width = std::max<int32_t>(r.right - r.left, 0);
  *height = std::max<int32_t>(r.bottom - r.top, 0);
}

// Where an icon keeps its transition.
struct Place {
  IconAttrKey number;
  IconAttrKey area;  // 0: always "Entire Window"
  int16_t base;      // display name tag; symbol + 1, properties + 2
  int16_t duration, smoothness;
  int list;
};

// Fills `out` and answers true only when the icon has a transition attribute; on false `out` is
// untouched. Callers may pass `erase` for any icon, because it is settled again from the type
// below.
bool place_of(IconId icon, int erase, Place* out) {
  const int16_t type = nd_icon_type(icon);
  // An erase icon is erasing whatever the caller passed, an interaction only when asked, and for
  // other types the argument is ignored.
  erase = type == ND_ERASE || (type == ND_INTERACTION && erase);
  IconAttrKey area = 0, number = 0;
  if (!iprop_transition_attrs(icon, &area, &number, erase) || !number) return false;
  const bool interaction_erase = type == ND_INTERACTION && erase;
  out->number = number;
  out->area = area;
  out->base = interaction_erase ? 67 : 63;
  out->duration = interaction_erase ? 1049 : 1047;
  out->smoothness = interaction_erase ? 1050 : 1048;
  // The icon numbered 1 uses the display list whatever its type, so this test has to come before
  // the others.
  if (nd_id_number(icon) == 1)
    out->list = FX_NAMES_DISPLAY;
  else if (erase)
    out->list = FX_NAMES_ERASE;
  else
    out->list = type == ND_FRAMEWORK ? FX_NAMES_FRAMEWORK : FX_NAMES_DISPLAY;
  return true;
}

// Answers -1 when there is no evaluator, when the expression cannot be evaluated or when its value
// is unusable. The caller takes -1 as a request for the default, which keeps it apart from a real
// 0.
int32_t read_setting(IconId icon, int16_t tag, double scale, int32_t limit) {
  double v = 0;
  if (!fx_hooks().eval_real || !fx_hooks().eval_real(icon, tag, &v)) return -1;
  return fx_setting_value(v, scale, limit);
}

// A plug-in's registration values turned into the capability byte.
uint8_t plugin_caps(int n, int32_t* area, int32_t* chunk, int32_t* duration) {
  *area = *chunk = *duration = 0;
  int32_t caps = 0, asset = 0;
  if (!fx_plugin_read_int(n, "transitionCaps", &caps)) caps = 0;
  if (!fx_plugin_read_int(n, "assetCaps", &asset)) asset = 0;
  uint8_t out = 0;
  // Without this bit the plug-in offers no choice of area: only the entire-window default is set,
  // and neither of the two choice bits. With it both choices are offered, and the plug-in's own
  // value picks the default.
  if (caps & 1) {
    int32_t a = 0;
    fx_plugin_read_int(n, "transitionDefaultArea", &a);
    *area = a != 0;
    out |= FX_CAP_ENTIRE | FX_CAP_CHANGING | (a ? FX_CAP_CHANGING_DEFAULT : FX_CAP_ENTIRE_DEFAULT);
  } else {
    out |= FX_CAP_ENTIRE_DEFAULT;
  }
  if (caps & 2) {
    fx_plugin_read_int(n, "transitionDefaultChunkSize", chunk);
    *chunk = std::clamp(*chunk, 0, 128);
    out |= FX_CAP_SMOOTHNESS;
  }
  if (caps & 4) {
    fx_plugin_read_int(n, "transitionDefaultDuration", duration);
    *duration = std::clamp(*duration, 0, 30000);
    out |= FX_CAP_DURATION;
  }
  if (asset & 8) out |= FX_CAP_ABOUT;
  // Options are offered only when bit 2 of the asset value is set and bit 4 is clear: 2 gives
  // them, 6 does not.
  if ((asset & 2) && !(asset & 4)) out |= FX_CAP_OPTIONS;
  return out;
}

}  // namespace

int32_t fx_setting_value(double value, double scale, int32_t limit) {
  if (std::isnan(value)) return -1;
  const double v = value * scale;
  if (std::isnan(v) || v < 0) return -1;  // 0 times infinity, and every negative value
  // The limit is tested before the cast because converting a double beyond the int range is
  // undefined; infinity ends up here too. With scale 1000 and limit 30000, 1.5 gives 1500 and 45
  // gives 30000.
  if (v >= static_cast<double>(limit)) return limit;
  return static_cast<int32_t>(v);
}

// A number that is not in the table gives the same result as transition 0: no capabilities,
// smoothness 0 and duration 0.
uint8_t fx_default_settings(int number, int32_t* chunk, int32_t* duration) {
  *chunk = *duration = 0;
  for (const Builtin& b : kBuiltins) {
    if (b.number != number) continue;
    int32_t smoothness = b.smoothness;
    if (smoothness == kFromHeight || smoothness == kFromWidth) {
      int32_t w = 0, h = 0;
      window_size(&w, &h);
      // A larger window gives a smaller value: a height of 600 gives 128 - 60 = 68. The size is
      // read on each call, so the default follows the window as it is now.
      smoothness = 128 - (smoothness == kFromHeight ? h : w) / 10;
    }
    *chunk = smoothness;
    *duration = b.duration;
    return b.caps;
  }
  return 0;
}

int fx_icon_settings(IconId icon, int16_t name_tag, TransitionSettings* out) {
  *out = TransitionSettings{};
  Place p{};
  if (!place_of(icon, name_tag == 67, &p)) {
    // An icon without a transition still gets valid settings: all zero, over the entire window.
    out->valid = 1;
    return 1;
  }
  int area = p.area ? (nd_get_attr(icon, p.area) != 0) : 1;
  const int number = static_cast<uint8_t>(nd_get_attr(icon, p.number));
  int32_t duration = read_setting(icon, p.duration, 1000.0, 30000);
  int32_t smoothness = read_setting(icon, p.smoothness, 1.0, 128);
  // One missing value is enough to replace the stored area flag with the default area as well,
  // while the other value, if it was readable, is kept.
  if (duration < 0 || smoothness < 0) {
    if (number < FX_PLUGIN) {
      int32_t chunk = 0, ms = 0;
      const uint8_t caps = fx_default_settings(number, &chunk, &ms);
      if (duration < 0) duration = ms;
      if (smoothness < 0) smoothness = chunk;
      area = (caps & FX_CAP_ENTIRE_DEFAULT) ? 1 : 0;
    } else {
      // The table knows only built-ins, so a plug-in's missing values become 0 and its area the
      // changing area.
      duration = std::max(duration, 0);
      smoothness = std::max(smoothness, 0);
      area = 0;
    }
  }
  out->chunk = std::min(smoothness, 128);
  out->duration = std::min(duration, 30000);
  out->valid = 1;
  return area;
}

bool fx_list_name(int list, int number, char* buffer, int size) {
  char text[1024];
  if (!str_load_resource(text, sizeof text, list, 0)) return false;
  // The list is one text with an entry a line, each a number directly followed by its name.
  // Entries are cut apart in place by overwriting the line break, which is why `end` is kept to
  // find the next one.
  for (char* item = text; *item;) {
    char* end = std::strchr(item, '\n');
    if (end) *end = 0;
    while (*item == ' ') ++item;
    char* name = item;
    int value = 0;
    bool digits = false;
    // All the digits are read before comparing, so a search for 1 does not stop at 12. From
    // "12Wipe" the value is 12 and `name` is left on "Wipe".
    for (; *name >= '0' && *name <= '9'; ++name, digits = true) value = value * 10 + (*name - '0');
    if (digits && value == number) {
      if (size > 0) {
        // A name too long for the buffer is cut to size - 1 bytes, leaving room for the end mark.
        // With a size of 0 the answer is still true but nothing is written.
        const size_t n = std::min<size_t>(std::strlen(name), static_cast<size_t>(size - 1));
        std::memcpy(buffer, name, n);
        buffer[n] = 0;
      }
      return true;
    }
    if (!end) break;
    item = end + 1;
  }
  return false;
}

void fx_transition_name(IconId icon, int erase, char* buffer, int size) {
  Place p{};
  if (size <= 0 || !place_of(icon, erase, &p)) return;
  const int number = static_cast<uint8_t>(nd_get_attr(icon, p.number));
  if (number > 254) {
    char symbol[32] = {};
    nd_get_str(icon, static_cast<int16_t>(p.base + 1), symbol, sizeof symbol);
    symbol[31] = 0;
    const int n = fx_find_plugin(symbol);
    // Both an unknown plug-in and one that gives no display name end with the string table's text
    // for a missing name.
    if (!n || !fx_plugin_read_text(n, "displayNameString", buffer, size))
      str_load_resource(buffer, size, FX_MISSING_NAME, 0);
    return;
  }
  fx_list_name(p.list, number, buffer, size);
}

void fx_install_store_hooks() {
  IpropHooks& h = iprop_hooks();
  h.builtin_name = [](IconId icon, int number, char* buffer, int size) {
    Place p{};
    // Only an erase icon asks for erase names here; an interaction gets the list of its display
    // transition. An icon without a transition falls back to the display list.
    const int list = place_of(icon, nd_icon_type(icon) == ND_ERASE, &p) ? p.list : FX_NAMES_DISPLAY;
    return fx_list_name(list, number, buffer, size);
  };
  h.builtin_caps = [](int number, int32_t* area, int32_t* chunk, int32_t* duration) -> uint8_t {
    // The area passed back through the capability hooks is 1 for the changing area, the reverse of
    // the flag that fx_icon_settings answers.
    const uint8_t caps = fx_default_settings(number, chunk, duration);
    *area = (caps & FX_CAP_CHANGING_DEFAULT) ? 1 : 0;
    return caps;
  };
  h.plugin_category = [](const char* symbol, char* buffer, int size) {
    const int n = fx_find_plugin(symbol);
    return n && fx_plugin_read_text(n, "displayCategoryString", buffer, size);
  };
  h.plugin_caps = [](const char* symbol, int32_t* area, int32_t* chunk, int32_t* duration) -> uint8_t {
    *area = *chunk = *duration = 0;
    const int n = fx_find_plugin(symbol);
    return n ? plugin_caps(n, area, chunk, duration) : 0;
  };
}
