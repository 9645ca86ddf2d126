// Locations kept as expressions in an icon's tag: the text they give (or
// the override every linked location yields to), that text as a path to
// open, and a new location compiled into the tag.
#include <cstring>
#include <string>
#include <vector>

#include "engine/exeval.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "expr/evliteral.h"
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

namespace {

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Compiles the source into the tag and its references into tag + 2000.
// 0, the compiler's error, or -1 when a write fails.
int compile_into(IconId icon, int16_t tag, const char* source) {
  // The references go 2000 tags on; a tag past that would wrap onto another.
  if (tag < 1 || tag > INT16_MAX - 2000) return -1;
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (int e = ev_compile(icon, source, &code, nullptr, 0, '.', ',', 0, &position, &length)) {
    if (code) mem_free(code);
    return e;
  }
  if (!code) return -1;
  win::HGLOBAL refs = nullptr;
  int16_t refs_length = 0;
  const uint32_t size = mem_get_size(code);
  bool ok = size <= 0xFFFF && ex_collect_expr_refs(code, icon, &refs, &refs_length) == 0 &&
            nd_put_hand(icon, tag, code, uint16_t(size)) == 0;
  mem_free(code);
  const auto refs_tag = int16_t(tag + 2000);
  if (ok && refs) {
    ok = nd_put_hand(icon, refs_tag, refs, uint16_t(refs_length)) == 0;
  } else if (ok) {
    nd_delete_block(icon, refs_tag);  // the old references no longer hold
  }
  if (refs) mem_free(refs);
  if (!ok) return -1;
  nd_mark_changed(icon);
  return 0;
}

}  // namespace

int xfsp_store_path(IconId icon, int16_t tag, const PathObject* path) {
  if (!icon) return XFSP_E_LOCATION;
  char text[1024] = "";
  if (path && fsp_get_text(path, text, sizeof text) != 0) text[0] = 0;
  if (std::strlen(text) > XFSP_LOCATION_TEXT_MAX) return XFSP_E_LOCATION;  // never cut into another path
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (ev_compile(icon, ev_string_literal(text).c_str(), &code, nullptr, 0, '.', ',', 0, &position, &length) !=
          0 ||
      !code) {
    if (code) mem_free(code);
    return XFSP_E_LOCATION;
  }
  const uint32_t size = mem_get_size(code);
  const bool ok = size <= 0xFFFF && nd_put_hand(icon, tag, code, uint16_t(size)) == 0;
  mem_free(code);
  if (!ok) return XFSP_E_LOCATION;
  // A literal path depends on nothing.
  nd_delete_block(icon, int16_t(tag + 2000));
  nd_mark_changed(icon);
  return 0;
}

int xfsp_store_text(IconId icon, int16_t tag, const char* source) {
  if (!icon || !source) return XFSP_E_LOCATION;
  return compile_into(icon, tag, source) == 0 ? 0 : XFSP_E_LOCATION;
}

int xfsp_source_text(IconId icon, int16_t tag, char* buffer, int size, int* length) {
  if (length) *length = 0;
  if (buffer && size > 0) buffer[0] = 0;
  win::HGLOBAL code = icon ? nd_get_hand(icon, tag) : nullptr;
  win::HGLOBAL text = code ? ev_code_to_text(icon, code) : nullptr;
  if (code) mem_free(code);
  if (!text) return 8;
  const auto* p = static_cast<const char*>(mem_lock(text));
  const size_t n = p ? strnlen(p, mem_get_size(text)) : 0;
  int r = 0;
  if (!buffer || size <= 0 || n >= size_t(size)) {
    r = XFSP_E_LOCATION;
  } else {
    std::memcpy(buffer, p, n);
    buffer[n] = 0;
    if (length) *length = int(n);
  }
  mem_unlock(text);
  mem_free(text);
  return r;
}

int xfsp_source_and_kind(IconId icon, int16_t tag, char* buffer, int size, int* literal) {
  if (literal) *literal = ev_icon_code_is_string(icon, tag) ? 1 : 0;
  return xfsp_source_text(icon, tag, buffer, size, nullptr);
}

int xfsp_get_location(IconId icon, int16_t tag, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::string out;
  if (ev_icon_code_is_string(icon, tag)) {
    // The literal's own text: its quotes gone and its escapes undone, so
    // a path shows as the path it names.
    ExprValue v;
    ev_init_value(&v);
    if (ex_eval_icon_expr(icon, tag, &v) != 0) {
      ev_free_value(&v);
      return 0;
    }
    out = ev_value_as_text(&v);
    ev_free_value(&v);
  } else {
    std::vector<char> source(XFSP_SOURCE_MAX + 1);
    if (xfsp_source_text(icon, tag, source.data(), int(source.size()), nullptr) != 0) return 0;
    out = std::string("=") + source.data();
  }
  if (out.size() >= size_t(size)) return 0;  // cut, it would name another location
  std::memcpy(buffer, out.c_str(), out.size() + 1);
  return 1;
}

uint32_t xfsp_location_block_size(IconId icon, int16_t tag, int mode) {
  if (mode != 1) return 6;
  std::vector<char> source(XFSP_SOURCE_MAX + 1);
  int n = 0;
  if (xfsp_source_text(icon, tag, source.data(), int(source.size()), &n) != 0) return 0;
  return (8u + uint32_t(n) + 1u + 1u) & ~1u;
}

int xfsp_write_location_block(IconId icon, int16_t tag, int mode, std::vector<uint8_t>* out) {
  if (!out) return XFSP_E_LOCATION;
  out->clear();
  if (mode != 1) {
    put_u32(out, XFSP_BLOCK_TAG);
    out->push_back(uint8_t(uint16_t(tag)));
    out->push_back(uint8_t(uint16_t(tag) >> 8));
    return 0;
  }
  std::vector<char> source(XFSP_SOURCE_MAX + 1);
  int n = 0;
  if (int e = xfsp_source_text(icon, tag, source.data(), int(source.size()), &n)) return e;
  *out = xfsp_text_block(std::string(source.data(), size_t(n)));
  return 0;
}

int xfsp_parse_location_block(const uint8_t* block, uint32_t length, uint32_t* kind, int16_t* tag,
                              std::string* text) {
  if (!block || length < 4) return XFSP_E_BLOCK;
  *kind = get_u32(block);
  if (*kind == XFSP_BLOCK_TAG) {
    if (length < 6) return XFSP_E_BLOCK;
    const int t = int16_t(uint16_t(block[4] | block[5] << 8));
    // The references live 2000 tags on: a tag past that range would
    // write them over another tag.
    if (t < 1 || t > INT16_MAX - 2000) return XFSP_E_BLOCK;
    *tag = int16_t(t);
    return 0;
  }
  if (*kind != XFSP_BLOCK_TEXT || length < 8) return XFSP_E_BLOCK;
  const uint32_t total = get_u32(block + 4);
  if (total < 9 || total > length) return XFSP_E_BLOCK;
  const auto* p = reinterpret_cast<const char*>(block + 8);
  const size_t n = strnlen(p, total - 8);
  if (n == total - 8) return XFSP_E_BLOCK;  // the text must end inside its item
  text->assign(p, n);
  return 0;
}

std::vector<uint8_t> xfsp_text_block(const std::string& source) {
  std::vector<uint8_t> out;
  const uint32_t total = (8u + uint32_t(source.size()) + 1u + 1u) & ~1u;
  put_u32(&out, XFSP_BLOCK_TEXT);
  put_u32(&out, total);
  out.insert(out.end(), source.begin(), source.end());
  out.resize(total, 0);
  return out;
}

int xfsp_read_location_block(IconId icon, int16_t* tag, const uint8_t* block, uint32_t length) {
  if (!tag) return XFSP_E_LOCATION;
  std::string text = "\"\"";  // no block: an empty location
  if (block) {
    uint32_t kind = 0;
    int16_t given = 0;
    if (int e = xfsp_parse_location_block(block, length, &kind, &given, &text)) return e;
    if (kind == XFSP_BLOCK_TAG) {
      *tag = given;
      return 0;
    }
  }
  if (!icon) return XFSP_E_LOCATION;
  if (*tag == 0 && !nd_find_free_tag(icon, tag)) return XFSP_E_LOCATION;
  const int e = compile_into(icon, *tag, text.c_str());
  if (e == 0) return 0;
  if (e == 11) return 8;
  if (e == 22) return 8015;
  return XFSP_E_LOCATION;
}
