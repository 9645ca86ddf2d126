// Locations kept as expressions in an icon's tag: the text they give (or
// the override every linked location yields to), that text as a path to
// open, and a new location compiled into the tag.
#include <cstring>
#include <string>

#include "engine/exeval.h"
#include "engine/exvalues.h"
#include "expr/evparse.h"
#include "expr/evxvert.h"
#include "frame/fsp.h"
#include "frame/fspglue.h"
#include "frame/inet_w.h"
#include "frame/mem32_w.h"
#include "host/xfsp.h"
#include "store/ndlib.h"
#include "store/ndworld.h"

namespace {

bool is_relative(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return false;                    // a drive
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return false;  // rooted or a share
  return true;
}

}  // namespace

int xfsp_location_text(IconId icon, int16_t tag, std::string* text) {
  text->clear();
  ExprValue v;
  ev_init_value(&v);
  // The override is a text variable; any other value is no override.
  if (ex_get_variable(icon, XFSP_LOCATION_OVERRIDE, 0, &v) && v.kind == VK_STRING)
    *text = ev_value_as_text(&v);
  ev_free_value(&v);
  if (!text->empty()) return 0;
  if (!icon || ex_eval_icon_expr(icon, tag, &v) != 0) {
    ev_free_value(&v);
    return XFSP_E_LOCATION;
  }
  ev_convert_value(&v, VK_STRING);
  *text = ev_value_as_text(&v);
  ev_free_value(&v);
  return 0;
}

bool xfsp_is_url(const std::string& text) {
  return inet_is_url_kind(text.c_str(), INET_HTTP | INET_FILE | INET_RTSP) != 0;
}

std::string xfsp_location_path(IconId icon, int16_t tag) {
  std::string text;
  if (xfsp_location_text(icon, tag, &text) != 0 || text.empty()) return {};
  const std::string path = xfsp_normalise(text.c_str());
  if (xfsp_is_url(path) || !is_relative(path)) return path;
  // A text that makes no path (too long) is kept as it is; the path
  // object is made before its text is tried, and freed either way.
  FilePath* p = nullptr;
  if (fsp_new_from_text(path.c_str(), &p) != 0 || !p) {
    fsp_free(p);
    return path;
  }
  char full[FSP_BUFFER] = "";
  std::string out = path;
  if (fsp_make_absolute_to_piece(p) == 0 && fsp_get_text(p, full, sizeof full) == 0) out = full;
  fsp_free(p);
  return out;
}

int xfsp_put_location(IconId icon, int16_t tag, const char* text, int linked) {
  if (!icon || !text) return 0;
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (ev_compile(icon, text, &code, nullptr, 0, '.', ',', 0, &position, &length) != 0 || !code) return 0;
  const bool ok = nd_put_hand(icon, tag, code, uint16_t(mem_get_size(code))) == 0;
  mem_free(code);
  if (!ok) return 0;
  nd_delete_block(icon, int16_t(tag + 2000));
  nd_set_media_linked(icon, linked != 0);
  nd_mark_changed(icon);
  return 1;
}

PathObject* xfsp_set_source(uint32_t icon, int16_t tag) {
  const std::string path = xfsp_location_path(icon, tag);
  if (path.empty()) return nullptr;
  FilePath* p = nullptr;
  if (fsp_new_from_text(path.c_str(), &p) != 0) {
    fsp_free(p);
    return nullptr;
  }
  return p;
}
