// The target functions over the current file's properties (GetFileProperty
// and SetFileProperty, through the file property table built on first use),
// and the framework functions: the engine's page history and search, an
// icon's keywords and the page that contains an icon.
#include "expr/sfcontxt.h"

#include <algorithm>
#include <string>

#include "engine/exkey.h"
#include "engine/exsearch.h"
#include "expr/fileprop.h"
#include "frame/mem32_w.h"
#include "store/itext.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "store/title.h"

namespace {

constexpr int kTitleMax = 409;
constexpr int kExcerptDefault = 50, kExcerptMax = 32767;

bool one_integer(int argc, ExprValue* args) {
  return argc == 1 && args[0].kind == VK_INTEGER;
}

int32_t integer_arg(int argc, ExprValue* args, int i, int32_t absent) {
  return i < argc ? ev_integer(&args[i]) : absent;
}

win::HGLOBAL text_result(const std::string& s) {
  return s.empty() ? nullptr : mem_new_copy(s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

int32_t f_pagehistoryid(int argc, ExprValue* args) {
  if (!one_integer(argc, args)) return 0;
  return static_cast<int32_t>(ex_history_page(ev_integer(&args[0])));
}

// Titles of pages n to m, each followed by a carriage return; `found`
// walks the search results (stopping at the first missing one), else the
// history.
win::HGLOBAL title_list(int argc, ExprValue* args, bool found) {
  if (argc < 1) return nullptr;
  // History pages are numbered from 1: earlier numbers hold nothing, and
  // walking them from a very negative start would take minutes. (The
  // found pages stop at the first missing one anyway.)
  const int32_t n = found ? ev_integer(&args[0]) : std::max<int32_t>(ev_integer(&args[0]), 1);
  int32_t m = integer_arg(argc, args, 1, n);
  // Numbers past the list hold nothing to add.
  const int32_t last = found ? ex_found_count() + 1 : ex_history_count();
  if (m > last) m = last;
  std::string list;
  for (int32_t k = n; k <= m; ++k) {
    const uint32_t page = found ? ex_found_page(k) : ex_history_page(k);
    if (found && !page) break;
    const std::string t = sf_page_title(page);
    if (!t.empty()) list += t + "\r";
  }
  return text_result(list);
}

win::HGLOBAL f_pagehistorytitle(int argc, ExprValue* args) {
  return title_list(argc, args, false);
}

int32_t f_purgepagehistory(int, ExprValue*) {
  ex_history_clear();
  return 0;
}

int32_t f_pagefoundid(int argc, ExprValue* args) {
  if (!one_integer(argc, args)) return 0;
  return static_cast<int32_t>(ex_found_page(ev_integer(&args[0])));
}

win::HGLOBAL f_pagefoundtitle(int argc, ExprValue* args) {
  return title_list(argc, args, true);
}

win::HGLOBAL f_gettextcontaining(int argc, ExprValue* args) {
  if (argc < 1) return nullptr;
  const int count = ex_found_count();
  const int32_t n = ev_integer(&args[0]);
  const int32_t m = integer_arg(argc, args, 1, count);
  int32_t max_length = integer_arg(argc, args, 2, kExcerptDefault);
  if (max_length > kExcerptMax) max_length = kExcerptMax;
  if (n < 1 || m > count || m < n || max_length < 1) return nullptr;
  // Each excerpt has room for its characters and the separator.
  const int64_t room = (static_cast<int64_t>(max_length) + 1) * (m - n + 1);
  return ex_found_context(n, m, room > kExcerptMax ? kExcerptMax : static_cast<int>(room), nullptr);
}

bool searchable_scope(IconId icon) {
  if (!nd_is_valid_icon(icon)) return false;
  switch (nd_icon_type(icon)) {
    case ND_MAP:
    case ND_GUIDE:
    case ND_INTERACTION:
    case ND_DECISION:
    case ND_FRAMEWORK:
      return true;
    default:
      return false;
  }
}

int32_t f_findtext(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  const auto scope = static_cast<IconId>(integer_arg(argc, args, 1, 0));
  if (scope && !searchable_scope(scope)) return 0;
  int32_t o[5];
  for (int i = 0; i < 5; ++i) o[i] = integer_arg(argc, args, i + 2, 0);
  const std::string text = ev_value_as_text(&args[0]);
  return ex_find_text(text.c_str(), scope, o[0], o[1], o[2], o[3], o[4], nullptr, nullptr, 0);
}

win::HGLOBAL f_keywords(int argc, ExprValue* args) {
  if (argc < 1 || args[0].kind != VK_INTEGER) return nullptr;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon)) return nullptr;
  uint32_t length = 0;
  win::HGLOBAL h = itext_read(icon, &length);
  if (!h) return nullptr;
  // The strings run up to the empty one; the block's end bounds the walk.
  const uint32_t size = mem_get_size(h) < length ? mem_get_size(h) : length;
  const auto* t = static_cast<const char*>(mem_lock(h));
  std::string words;
  for (uint32_t at = 0; at < size && t[at];) {
    uint32_t end = at;
    while (end < size && t[end]) ++end;
    if (!words.empty()) words += ' ';
    words.append(t + at, end - at);
    at = end + 1;
  }
  mem_unlock(h);
  mem_free(h);
  return text_result(words);
}

int32_t f_pagecontaining(int argc, ExprValue* args) {
  if (argc < 1 || args[0].kind != VK_INTEGER) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon)) return 0;
  IconId framework = 0;
  if (argc >= 2) {
    framework = static_cast<IconId>(ev_integer(&args[1]));
    if (!nd_is_valid_icon(framework) || nd_icon_type(framework) != ND_FRAMEWORK) return 0;
  }
  for (IconId at = icon; at; at = nd_parent(at)) {
    const IconId parent = nd_parent(at);
    if (!parent) break;
    if (framework ? parent == framework : nd_icon_type(parent) == ND_FRAMEWORK)
      return static_cast<int32_t>(at);
  }
  return 0;
}

FilePropertyBase* property_named(const ExprValue* v) {
  if (v->kind != VK_SYMBOL) return nullptr;
  FilePropertyTable* table = &fprop_table();
  if (!fprop_build(table)) return nullptr;
  return fprop_find(table, static_cast<uint32_t>(ev_integer(v)));
}

ExprValue* f_getfileproperty(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc != 1) return cell;
  if (FilePropertyBase* p = property_named(&args[0])) {
    if (!p->Get(cell)) ev_init_value(cell);
  }
  return cell;
}

int32_t f_setfileproperty(int argc, ExprValue* args) {
  if (argc != 2) return 0;
  FilePropertyBase* p = property_named(&args[0]);
  if (!p || !p->Set(&args[1])) return 0;
  nd_mark_changed(p->Owner());
  return 1;
}

}  // namespace

const SfBody kSfcontxtBodies[] = {
    {31140, sf_entry(f_pagehistoryid)},    {31141, sf_entry(f_pagehistorytitle)},
    {31142, sf_entry(f_purgepagehistory)}, {31143, sf_entry(f_pagefoundid)},
    {31144, sf_entry(f_pagefoundtitle)},   {31145, sf_entry(f_gettextcontaining)},
    {31146, sf_entry(f_findtext)},         {31147, sf_entry(f_keywords)},
    {31157, sf_entry(f_pagecontaining)},   {31325, sf_entry(f_getfileproperty)},
    {31326, sf_entry(f_setfileproperty)},
};
const int kSfcontxtBodyCount = static_cast<int>(sizeof kSfcontxtBodies / sizeof kSfcontxtBodies[0]);

std::string sf_page_title(IconId page) {
  if (!page || !nd_is_valid_icon(page)) return {};
  char raw[ND_TITLE_MAX + 1] = {};
  // An icon without a title of its own is left out, not given its made-up
  // display title.
  title_get(page, raw, sizeof raw);
  if (!raw[0]) return {};
  title_display(page, raw, sizeof raw);
  std::string out;
  for (const char* p = raw; *p && out.size() < static_cast<size_t>(kTitleMax); ++p) {
    if (p[0] == '\\' && p[1]) {
      out += *++p;
      continue;
    }
    if (p[0] == '-' && p[1] == '-') break;
    out += *p;
  }
  return out;
}
