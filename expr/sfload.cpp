// Preload walks the icon tree by icon type, loading pages, pictures and
// media chunks while they fit the budget; Unload releases them.
#include "expr/sfload.h"

#include <algorithm>
#include <climits>

#include "display/pigdisp.h"
#include "engine/exmovie.h"
#include "engine/exobj.h"
#include "engine/pending.h"
#include "expr/evxvert.h"
#include "fileops/cldisp.h"
#include "frame/cache.h"
#include "frame/mem32_w.h"
#include "host/ixasset.h"
#include "media/medelem.h"
#include "media/medshow.h"
#include "store/chunk.h"
#include "store/ndattr.h"
#include "store/ndchunk.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "store/record.h"
#include "store/rmlru.h"

namespace {

constexpr int64_t kReserve = 65536;

struct Walk {
  int64_t budget;
  int flag;
  int count = 0;
};

bool spend(Walk* w, uint32_t bytes) {
  if (static_cast<int64_t>(bytes) > w->budget) return false;
  w->budget -= bytes;
  return true;
}

// The icon's header and data pages, each loaded when it is not yet and
// its size fits.
bool load_pages(IconId icon, Walk* w) {
  IconFileEntry* entry = nd_file_entry(nd_id_file(icon));
  if (!entry) return false;
  const int page = nd_id_page(icon);
  for (const bool data : {false, true}) {
    win::HGLOBAL* slots = data ? entry->data_pages : entry->header_pages;
    if (slots[page]) continue;
    win::HGLOBAL loaded = nd_load_page(nd_id_file(icon), page, data);
    if (!loaded) return false;
    if (!spend(w, mem_get_size(loaded))) return false;
  }
  return true;
}

bool load_display(IconId icon, Walk* w) {
  const RecordId picture = nd_graphics_record(icon);
  if (!rm_id_number(picture)) return true;
  int32_t budget = static_cast<int32_t>(std::min<int64_t>(w->budget, INT32_MAX));
  const int32_t before = budget;
  PigDisplayRequest r{};
  r.picture = picture;
  r.flags = static_cast<uint16_t>(PIG_DISPLAY_BUDGET | (w->flag ? PIG_DISPLAY_PRELOAD : 0));
  r.budget = &budget;
  // Media items are prepared for the icon that shows them.
  uint32_t owner = icon;
  r.media_owner = &owner;
  const int error = pig_draw_display(&r);
  w->budget -= before - budget;
  return error == 0;
}

bool load_chunks(IconId icon, Walk* w) {
  ChunkList list = nd_chunks_get(icon);
  if (!list) return true;
  bool ok = true;
  for (int k = 1, n = chunk_list_count(list); ok && k <= n; ++k) {
    ok = spend(w, chunk_record_size(list, k));
    if (ok) {
      ok = chunk_get_record(list, k) != nullptr;
      if (ok) chunk_release(list, k);
    }
  }
  chunk_list_free(list);
  return ok;
}

// A sprite's asset instance, made when there is none and then told to
// load its media, which are charged at the size of its display record.
// Only a plug-in out of memory fails the walk: a sprite whose component is
// missing is passed by as it is when it shows.
bool load_sprite(IconId icon, Walk* w) {
  const bool existed = ix_find(icon) != nullptr;
  AssetNodeCache* node = nullptr;
  const VokResult r = ix_get_instance(icon, 0, &node);
  if (r == VOK_E_NOMEMORY) return false;
  if (r != VOK_OK || !node || existed || node->media_open()) return true;
  const RecordId record = cl_display_record(icon);
  if (record && !spend(w, rm_record_size(record, 1))) return false;
  return node->open() != VOK_E_NOMEMORY;
}

// The icon's media element is told to load ahead (a linked file read into
// the download cache when the flag asks for external data). Only running
// out of memory stops the walk: a file that is not there, or not read
// ahead without the flag, is read when the icon plays.
bool load_media(IconId icon, Walk* w) {
  return med_icon_media_preload(icon, w->flag) != 8;
}

bool walk(IconId icon, bool descend, Walk* w);

bool walk_list(IconId icon, int list, Walk* w) {
  for (IconId c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c))
    if (!walk(c, true, w)) return false;
  return true;
}

bool walk(IconId icon, bool descend, Walk* w) {
  ex_poll_sound();
  if (!load_pages(icon, w)) return false;
  switch (nd_icon_type(icon)) {
    case ND_DISPLAY:
      if (!load_display(icon, w)) return false;
      ++w->count;
      return true;
    case ND_INTERACTION:
      if (!load_display(icon, w)) return false;
      ++w->count;
      return !descend || walk_list(icon, ND_LIST_MAIN, w);
    case ND_DECISION:
      ++w->count;
      return !descend || walk_list(icon, ND_LIST_MAIN, w);
    case ND_MAP:
    case ND_GUIDE:
      ++w->count;
      return walk_list(icon, ND_LIST_MAIN, w);
    case ND_MOVIE:
      // A movie of a movie driver is opened by its driver ahead of time;
      // frames kept in the piece come in as the sound's data does.
      if (ex_movie_of_driver(icon)) {
        if (!ex_movie_preload(icon)) return false;
      } else if (!load_chunks(icon, w) || !load_media(icon, w)) {
        return false;
      }
      ++w->count;
      return true;
    case ND_SOUND:
      if (!load_chunks(icon, w) || !load_media(icon, w)) return false;
      ++w->count;
      return true;
    case ND_SPRITE:
      if (!load_sprite(icon, w)) return false;
      ++w->count;
      return true;
    case ND_FRAMEWORK:
      if (!walk_list(icon, ND_LIST_ENTRY, w) || !walk_list(icon, ND_LIST_EXIT, w)) return false;
      if (descend && !walk_list(icon, ND_LIST_MAIN, w)) return false;
      ++w->count;
      return true;
    default:
      ++w->count;
      return true;
  }
}

int32_t f_preload(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon)) return 0;
  pig_display_release_cached();
  Walk w{sfload_budget(), argc < 2 || ev_integer(&args[1]) == 1 ? 1 : 0};
  const bool ok = walk(icon, false, &w);
  return ok ? w.count : -w.count;
}

bool header_page_loaded(IconId icon) {
  IconFileEntry* entry = nd_file_entry(nd_id_file(icon));
  return entry && entry->header_pages[nd_id_page(icon)];
}

void unload(IconId icon, bool descend);

void unload_list(IconId icon, int list) {
  for (IconId c = nd_first_child_in(icon, list); c; c = nd_next_sibling(c)) unload(c, true);
}

void unload_display(IconId icon) {
  const RecordId picture = nd_graphics_record(icon);
  if (!rm_id_number(picture)) return;
  pig_display_forget(picture);
  med_shown_forget(icon);
  rm_purge_record(picture);
}

// A sprite's instance goes unless its sprite is on screen (or an actor
// still watches it); what it changed is saved first.
void unload_sprite(IconId icon) {
  if (ex_object_exists(icon, 0)) return;
  AssetNodeCache* node = ix_find(icon);
  if (node && !node->listeners()) {
    node->save_dirty_media();
    node->save_dirty_props();
    delete ix_take(icon);
  }
  if (const RecordId record = cl_display_record(icon)) rm_purge_record(record);
}

void unload(IconId icon, bool descend) {
  if (!header_page_loaded(icon)) return;
  switch (nd_icon_type(icon)) {
    case ND_DISPLAY:
      unload_display(icon);
      break;
    case ND_INTERACTION:
      unload_display(icon);
      if (descend) unload_list(icon, ND_LIST_MAIN);
      break;
    case ND_DECISION:
      if (descend) unload_list(icon, ND_LIST_MAIN);
      break;
    case ND_MAP:
    case ND_GUIDE:
      unload_list(icon, ND_LIST_MAIN);
      break;
    case ND_FRAMEWORK:
      unload_list(icon, ND_LIST_ENTRY);
      unload_list(icon, ND_LIST_EXIT);
      if (descend) unload_list(icon, ND_LIST_MAIN);
      break;
    case ND_SOUND:
      if (ex_playing_sound_icon() == icon) break;
      med_icon_media_unload(icon);
      nd_chunks_purge(icon);
      break;
    case ND_SPRITE:
      unload_sprite(icon);
      break;
    case ND_MOVIE:
      if (ex_movie_of_driver(icon)) {
        ex_movie_unload(icon);
      } else {
        med_icon_media_unload(icon);
        nd_chunks_purge(icon);
      }
      break;
    default:
      break;
  }
}

int32_t f_unload(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  const int32_t n = ev_integer(&args[0]);
  if (n == -1) {
    // Every asset instance no actor watches goes, its changes saved first.
    ix_release_all();
    ix_drop_unwatched();
    ex_movie_unload_preloads();
    cache_clear();
    rm_purge_unused();
    return 0;
  }
  const auto icon = static_cast<IconId>(n);
  if (nd_is_valid_icon(icon)) unload(icon, false);
  return 0;
}

}  // namespace

int64_t sfload_budget() {
  uint32_t assets = 0, bitmaps = 0;
  rm_media_cache_bytes(&assets, &bitmaps);
  return static_cast<int64_t>(g_mem_budget) - static_cast<int64_t>(rm_record_bytes()) +
         static_cast<int64_t>(rm_purgeable_bytes()) - static_cast<int64_t>(assets) - kReserve;
}

const SfBody kSfloadBodies[] = {
    {31074, sf_entry(f_preload)},
    {31195, sf_entry(f_preload)},
    {31180, sf_entry(f_unload)},
};
const int kSfloadBodyCount = static_cast<int>(sizeof kSfloadBodies / sizeof kSfloadBodies[0]);
