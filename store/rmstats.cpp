// Record get statistics and their dump.
#include "store/rmstats.h"

#include <cstring>

#include "frame/aprintf.h"
#include "frame/flexmem.h"
#include "frame/mem32_w.h"
#include "store/rm_internal.h"

RmStats g_rm_stats{};

namespace {

const char* const kNames[RM_STAT_COUNT] = {
    "rmGetTotalCalls",  "rmGetNoSuchRecord",       "rmGetNotPurged",   "rmGetPurged",
    "rmGetNotLoaded",   "rmGetNeedFlush",          "rmGetExcessBytes", "rmGetRecBytesFlushed",
    "rmGetNeedFlush2",  "rmGetExcessBytes2",       "rmGetAssetFlush",  "rmGetAssetBytesFlushed",
    "rmGetBitmapFlush", "rmGetBitmapBytesFlushed", "rmGetLastResort",  "rmGetMemFull",
    "rmGetReads",       "rmGetBytesRead",
};

void line(FlexBuffer* out, const char* name, uint32_t value) {
  char text[96];
  // Names are padded to 24 characters.
  char padded[32];
  pf_format(padded, sizeof padded, "%s", name);
  size_t n = std::strlen(padded);
  while (n < 24) padded[n++] = ' ';
  padded[n] = 0;
  int len = pf_format(text, sizeof text, "%s:= %lu\r", padded, value);
  flex_append(out, text, static_cast<uint32_t>(len));
}

}  // namespace

RmStats* rm_stats_reset() {
  std::memset(&g_rm_stats, 0, sizeof g_rm_stats);
  return &g_rm_stats;
}

win::HGLOBAL rm_stats_dump(const RmStats* stats, uint32_t* size) {
  if (size) *size = 0;
  if (!stats) return nullptr;
  FlexBuffer out{};
  if (!flex_begin(&out, 512, 256)) return nullptr;
  for (int i = 0; i < RM_STAT_COUNT; ++i) line(&out, kNames[i], stats->counter[i]);
  uint32_t asset_bytes = 0, bitmap_bytes = 0;
  rm_media_cache_bytes(&asset_bytes, &bitmap_bytes);
  line(&out, "MaxUsableMem", g_mem_budget);
  uint64_t rb = g_rm_record_bytes;
  line(&out, "TotalRecordBytes", rb > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(rb));
  line(&out, "TotalAssetMediaBytes", asset_bytes);
  line(&out, "TotalBitmapCacheBytes", bitmap_bytes);
  const char nul = 0;
  flex_append(&out, &nul, 1);
  uint32_t used = 0;
  win::HGLOBAL h = flex_finish(&out, &used);
  if (!h) return nullptr;
  if (size) *size = used;
  return h;
}
