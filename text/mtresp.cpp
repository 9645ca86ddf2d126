// A text-entry response decided against an entry, alternative by alternative,
// over the word matcher.
#include "text/mtresp.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/exeval.h"
#include "frame/str.h"
#include "store/ndattr.h"
#include "store/title.h"
#include "text/match.h"

namespace {

// The raw pattern cut at its first unescaped comment marker.
std::string cut_comment(const char* title) {
  const char* p = title;
  while (*p) {
    if (*p == '\\') {
      if (!p[1]) break;
      p = str_next_char(p + 1);
      continue;
    }
    if (p[0] == '-' && p[1] == '-') break;
    p = str_next_char(p);
  }
  return std::string(title, static_cast<size_t>(p - title));
}

// The alternatives split at each unescaped "|", escapes then removed.
std::vector<std::string> alternatives(const std::string& pattern) {
  std::vector<std::string> out;
  const char* at = pattern.c_str();
  for (;;) {
    const char* bar = mt_find_unescaped(at, '|');
    std::string piece = bar ? std::string(at, static_cast<size_t>(bar - at)) : std::string(at);
    std::vector<char> buffer(piece.begin(), piece.end());
    buffer.push_back(0);
    mt_strip_escapes(buffer.data());
    out.emplace_back(buffer.data());
    if (!bar) break;
    at = bar + 1;
  }
  return out;
}

}  // namespace

int mt_match_response(IconId response, const char* entry, int try_number, KeySet incremental) {
  if (!entry) return 0;
  char title[MT_PATTERN_MAX + 2] = {};
  nd_get_title(response, title, sizeof title);
  title[MT_PATTERN_MAX] = 0;
  const std::string pattern = cut_comment(title);

  std::vector<char> text(entry, entry + std::strlen(entry));
  text.push_back(0);
  if (nd_get_attr(response, MT_OPT_IGNORE_SPACES)) mt_remove_char(text.data(), ' ');
  const int length = static_cast<int>(std::strlen(text.data()));

  const MatchOptions options{
      nd_get_attr(response, MT_OPT_IGNORE_CASE) != 0, nd_get_attr(response, MT_OPT_SURPLUS_PUNCT) != 0,
      nd_get_attr(response, MT_OPT_SURPLUS_WORDS) != 0, nd_get_attr(response, MT_OPT_ANY_ORDER) != 0};
  const bool cumulative = nd_get_attr(response, MT_OPT_INCREMENTAL) != 0;
  const int32_t minimum = ex_eval_icon_int(response, MT_TAG_MIN_WORDS, 0);

  int result = 0;
  int number = 0;
  for (const std::string& alt : alternatives(pattern)) {
    ++number;
    const char* p = alt.c_str();
    while (*p == ' ') ++p;
    bool negated = false;
    if (*p == '#') {
      ++p;
      if (*p >= '0' && *p <= '9') {
        const int wanted = *p - '0';
        while (*p >= '0' && *p <= '9') ++p;
        if (wanted != try_number) continue;
      }
    } else if (*p == '~') {
      negated = true;
      ++p;
    }
    // Words of earlier tries only count with incremental matching; without
    // it each alternative starts from no used words.
    // Without room to mark words the alternative decides nothing; the
    // others are still tried.
    KeySet used = cumulative && incremental ? incremental : set_create();
    if (!used) continue;
    int count = mt_match_words(text.data(), length, p, number, used, &options);
    if (count >= 0 && cumulative) count = mt_count_used(used, number);
    if (used != incremental) set_free(used);
    if (count < 0) continue;
    const int required = minimum ? minimum : mt_count_words(p);
    if ((count >= required) == !negated) {
      result = 1;
      break;
    }
  }
  return result;
}
