// Deciding one text-entry response against one entry: the response's title
// is its pattern, alternatives split at "|", each restricted to a try ("#"
// and a digit) or negated ("~"), compared word by word under the
// response's options.
#pragma once

#include <cstdint>

#include "frame/set.h"
#include "store/node.h"

// Options of a text-entry response (bits of byte 1 of its subtype area).
constexpr uint32_t MT_OPT_INCREMENTAL = 0x1010204;
constexpr uint32_t MT_OPT_IGNORE_CASE = 0x1010780;
constexpr uint32_t MT_OPT_IGNORE_SPACES = 0x1010520;
constexpr uint32_t MT_OPT_SURPLUS_WORDS = 0x1010410;
constexpr uint32_t MT_OPT_SURPLUS_PUNCT = 0x1010640;
constexpr uint32_t MT_OPT_ANY_ORDER = 0x1010308;
constexpr uint32_t MT_OPT_ANY_ENTRY = 0x1010102;
constexpr int16_t MT_TAG_MIN_WORDS = 1035;
constexpr int MT_PATTERN_MAX = 409;

// 1 when the entry matches the response on the given try. The incremental
// set (or null) gathers the pattern words matched so far; with incremental
// matching on, those count towards later tries.
int mt_match_response(IconId response, const char* entry, int try_number, KeySet incremental);
