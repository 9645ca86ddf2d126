// Media elements shown (see medshow.h).
#include "media/medshow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "components/viewer/vwmedia.h"
#include "components/viewer/vwwmf.h"
#include "display/color.h"
#include "display/dib.h"
#include "display/dmlist.h"
#include "display/gfxdrw_w.h"
#include "display/groupobj.h"
#include "display/pigdraw.h"
#include "display/rlist.h"
#include "display/screen_w.h"
#include "engine/exdisp.h"
#include "engine/exobj.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/symdict.h"
#include "frame/task.h"
#include "host/viewer.h"
#include "host/vokgc.h"
#include "host/vokstart.h"
#include "host/xasset.h"
#include "host/xtoolreg.h"
#include "media/meddata.h"
#include "media/medelem.h"
#include "media/medpict.h"
#include "media/medprops.h"
#include "media/xmoicon.h"
#include "store/chunk.h"
#include "store/ndchunk.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "toolbox/tbattrib.h"
#include "toolbox/tbdo.h"
#include "toolbox/tbwind.h"
#include "win/gdi_bitmap.h"

namespace {

// A media item's picture, ready to draw: a 24-bit bitmap block's bytes
// (header and bits) and where its element places it.
struct Shown {
  int status = 0;            // the load's answer; nothing is drawn unless 0
  bool picture = false;      // false: no media, or a medium that is not a picture
  std::vector<uint8_t> dib;  // DibHeader then bottom-up rows
  int32_t width = 0, height = 0;
  MedRect natural{};
  uint8_t mode = MED_SCALED;
  uint8_t alignment = 0;
  std::string format;  // the medium's format name
  uint32_t data_length = 0;
  uint16_t depth = 0;
  bool by_viewer = false;  // drawn by the viewer services' viewer medium
  // A metafile is played again at the size it is drawn, so that one shown
  // larger or smaller keeps sharp lines; the last size played is kept.
  std::vector<uint8_t> metafile;
  mutable std::vector<uint8_t> sized;
  mutable int32_t sized_width = 0, sized_height = 0;
  size_t bytes() const { return dib.size() + metafile.size() + sized.size(); }
};

// Decoded pictures are kept by icon and block bytes, so that a display
// drawn again, or preloaded first, decodes each picture once; the oldest
// go beyond a count and a size (the latest always stays).
constexpr size_t kCacheEntries = 16;
constexpr size_t kCacheBytes = 64u << 20;
struct CacheEntry {
  uint32_t icon;
  std::string block;
  uint64_t hash;  // of the medium's bytes
  std::shared_ptr<const Shown> shown;
};
std::list<CacheEntry>& cache() {
  static std::list<CacheEntry> entries;
  return entries;
}

// The picture as a bitmap block; alpha is laid over white, the colour an
// empty presentation window starts with.
void make_dib(const VwImage& image, std::vector<uint8_t>* dib) {
  const auto w = static_cast<int32_t>(image.width), h = static_cast<int32_t>(image.height);
  const uint32_t row = dib_row_bytes(w, 24);
  dib->assign(sizeof(DibHeader) + size_t(row) * uint32_t(h), 0);
  DibHeader head{};
  head.size = sizeof head;
  head.width = w;
  head.height = h;
  head.planes = 1;
  head.bit_count = 24;
  head.image_size = row * uint32_t(h);
  std::memcpy(dib->data(), &head, sizeof head);
  uint8_t* bits = dib->data() + sizeof head;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = image.rgba.data() + size_t(y) * size_t(w) * 4;
    uint8_t* out = bits + size_t(h - 1 - y) * row;
    for (int32_t x = 0; x < w; ++x, in += 4, out += 3) {
      const unsigned a = in[3];
      const auto over_white = [a](unsigned c) {
        return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
      };
      out[0] = over_white(in[2]);
      out[1] = over_white(in[1]);
      out[2] = over_white(in[0]);
    }
  }
}

// The picture the viewer services make of a medium's bytes, drawn at
// `width` x `height` (0: its own size) into a bitmap block as make_dib
// makes one. 8011 without the services (the caller then decodes the
// picture itself), 8013 when they cannot read it or it is not a picture.
int viewer_picture(const std::vector<uint8_t>& bytes, uint16_t format, int32_t width, int32_t height,
                   std::vector<uint8_t>* dib, int32_t* natural_width, int32_t* natural_height,
                   uint16_t* depth) {
  char name[MED_FORMAT_SIZE];
  if (!vw_format_name(format, name, sizeof name)) return VW_E_UNREADABLE;
  VokInterface* viewer = nullptr;
  char type[16] = "";
  const int made =
      med_data_viewer_of_bytes(bytes.data(), uint32_t(bytes.size()), name, &viewer, type, sizeof type);
  if (made != 0) return made == 8011 ? 8011 : VW_E_UNREADABLE;
  AssetInstance instance;
  int32_t natural[4] = {};
  int r = std::strcmp(type, "Image") == 0 && viewer_attach_asset(&instance, viewer) == VOK_OK &&
                  instance.natural_rect(natural) == VOK_OK && natural[2] > natural[0] &&
                  natural[3] > natural[1]
              ? 0
              : VW_E_UNREADABLE;
  vok_unk_release(viewer);  // the instance holds it
  if (r != 0) return r;
  // The instance's rectangles are left, top, right, bottom.
  *natural_width = natural[2] - natural[0];
  *natural_height = natural[3] - natural[1];
  if (depth) {
    ExprValue v;
    ev_init_value(&v);
    *depth = 0;
    if (instance.get_prop(symdict_intern("colorDepth", 1), &v) == VOK_OK)
      *depth = uint16_t(std::strtol(ev_value_as_text(&v).c_str(), nullptr, 10));
    ev_free_value(&v);
  }
  const int32_t w = width > 0 ? width : *natural_width, h = height > 0 ? height : *natural_height;
  // Drawn by the medium through a context over a bitmap of the block's form.
  const uint32_t row = dib_row_bytes(w, 24);
  DibHeader head{};
  head.size = sizeof head;
  head.width = w;
  head.height = h;
  head.planes = 1;
  head.bit_count = 24;
  head.image_size = row * uint32_t(h);
  void* bits = nullptr;
  const win::HDC dc = win::CreateCompatibleDC(win::HDC{});
  const win::HBITMAP bitmap = dc ? win::CreateDIBSection(dc, reinterpret_cast<const win::BITMAPINFO*>(&head),
                                                         win::DIB_RGB_COLORS, &bits, win::HANDLE{}, 0)
                                 : win::HBITMAP{};
  VokInterface* gc = nullptr;
  r = VW_E_NOMEMORY;
  if (bitmap && bits) {
    const win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    const int32_t to[4] = {0, 0, w, h};
    if (vok_create_draw_context(dc.v, 0, &gc) == VOK_OK && gc) {
      r = instance.draw_thumbnail(gc, to) == VOK_OK ? 0 : VW_E_UNREADABLE;
      vok_unk_release(gc);
    }
    if (r == 0) {
      dib->assign(sizeof head + size_t(head.image_size), 0);
      std::memcpy(dib->data(), &head, sizeof head);
      std::memcpy(dib->data() + sizeof head, bits, head.image_size);
    }
    win::SelectObject(dc, old);
  }
  if (bitmap) win::DeleteObject(bitmap);
  if (dc) win::DeleteDC(dc);
  return r;
}

// What an item's block names: the element's placement and its medium's
// bytes, read (not decoded) on every look-up so that a changed medium (a
// record of another piece under the same number, a linked file written
// again) is never shown from an old decoding.
struct Source {
  int status = 0;
  bool has_media = false;
  std::string format;
  std::vector<uint8_t> bytes;
  uint8_t mode = MED_SCALED, alignment = 0;
  bool has_rect = false;
  MedRect rect{};
  uint64_t hash = 0;
};

// Pictures at http or https locations not yet in the download cache are
// fetched while their items are shown, without the draw waiting: the
// transfer goes on in the idle step's timed tasks, and once the whole
// medium is in the cache the icon's object is drawn again. An item whose
// fetch failed is not fetched again until its icon's pictures are
// forgotten (the display unloaded or its location changed), so that a
// missing file is not asked for at every draw. A transfer that receives
// nothing for as long as a URL stream's reader would wait is given up.
struct Fetch {
  uint32_t icon;
  std::string block;
  std::string url;   // the address the item's location gave
  MediaData* media;  // while the transfer goes on; null once it ended
  int status;        // 1 while it goes on, else the end's answer
  uint32_t received;
  uint32_t since;  // the tick count when bytes last came
};
constexpr uint32_t kFetchStalled = 10000;
std::list<Fetch>& fetches() {
  static std::list<Fetch> all;
  return all;
}
int32_t g_fetch_task = 0;
constexpr uint16_t kFetchTaskKind = 4;
constexpr int32_t kFetchInterval = 56;  // due at every idle pass

int fetch_step(TimedTask*) {
  bool going = false;
  std::vector<uint32_t> done;
  for (Fetch& f : fetches()) {
    if (!f.media) continue;
    uint32_t received = 0;
    f.status = med_data_fetch_step(f.media, uint32_t(VW_MAX_DECODED), &received);
    const uint32_t now = win::GetTickCount();
    if (f.status == 1 && received != f.received) {
      f.received = received;
      f.since = now;
    } else if (f.status == 1 && now - f.since >= kFetchStalled) {
      f.status = 2;
    }
    if (f.status == 1) {
      going = true;
      continue;
    }
    med_data_destroy(f.media);
    f.media = nullptr;
    if (f.status == 0) done.push_back(f.icon);
  }
  // What arrived is read from the download cache from now on.
  fetches().remove_if([](const Fetch& f) { return !f.media && f.status == 0; });
  for (uint32_t icon : done) med_media_arrived(icon);
  // An arrival attaches items again, which may begin another fetch (a
  // location that names another address now): this task takes it on, as
  // none other is made while it runs.
  going = going || std::any_of(fetches().begin(), fetches().end(), [](const Fetch& f) { return f.media; });
  if (!going) g_fetch_task = 0;
  return going ? 0 : 1;
}

// Takes over the element's linked medium when it is a URL to fetch.
void begin_fetch(uint32_t icon, const uint8_t* block, uint32_t size, MediaElement* e) {
  // A location held as an expression in the block gives another address
  // as its value changes: the item's fetch of an address it no longer
  // gives (and the memory of its failure) goes.
  char url[win::MAX_PATH];
  if (!med_location_path(e->media->icon, e->media->tag, url, sizeof url)) return;
  std::string key(reinterpret_cast<const char*>(block), size);
  for (const Fetch& f : fetches())
    if (f.icon == icon && f.block == key && f.url == url) return;
  fetches().remove_if([&](const Fetch& f) {
    if (f.icon != icon || f.block != key) return false;
    med_data_destroy(f.media);
    return true;
  });
  if (med_data_fetch_begin(e->media) != 0) return;
  if (!g_fetch_task) {
    TimedTask record{};
    g_fetch_task = task_set(0, &record, sizeof record, fetch_step, kFetchInterval, kFetchTaskKind);
  }
  if (!g_fetch_task) {
    // Without the idle step's task nothing would take the transfer on.
    med_data_destroy(e->media);
    e->media = nullptr;
    return;
  }
  fetches().push_back(Fetch{icon, std::move(key), url, e->media, 1, 0, win::GetTickCount()});
  e->media = nullptr;
}

// The icon's fetches (all of them with `all`), or with `block` only the one
// of the item of that block.
void drop_fetches(uint32_t icon, bool all, const std::string* block = nullptr) {
  fetches().remove_if([&](Fetch& f) {
    if (!all && (f.icon != icon || (block && f.block != *block))) return false;
    med_data_destroy(f.media);
    return true;
  });
  // The task goes with the last transfer, so that its number is never
  // kept past it.
  if (g_fetch_task &&
      std::none_of(fetches().begin(), fetches().end(), [](const Fetch& f) { return f.media; })) {
    task_remove(g_fetch_task);
    g_fetch_task = 0;
  }
}

void read_source(uint32_t icon, const uint8_t* block, uint32_t size, Source* src) {
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, icon);
  int r = med_elem_load(&e, block, size);
  if (r == 0 && e.media) {
    // A location that is an expression is watched while a piece runs (the
    // engine keeps one watch an icon and tag).
    if (e.media->kind == MED_LINKED && e.media->tag && le_get32(block + MED_ELEM_HEAD) != 3 &&
        !med_elem_linked_name_is_text(&e))
      ex_activate_trigger(TRIG_MEDIA, icon, e.media->tag, 0, 0);
    src->has_media = true;
    src->format = e.media->format;
    r = med_data_read_all(e.media, &src->bytes, uint32_t(VW_MAX_DECODED));
    if (r == 2 && e.media->kind == MED_LINKED) {
      const int16_t tag = e.media->tag;
      begin_fetch(icon, block, size, &e);
      if (!e.media) {
        // The medium went to its fetch; the embedded location's blocks are
        // dropped below all the same.
        if (le_get32(block + MED_ELEM_HEAD) == 3) {
          nd_delete_block(icon, tag);
          nd_delete_block(icon, int16_t(tag + 2000));
        }
      }
    }
    // Loading compiled an embedded location into the icon under a new tag;
    // showing only reads, so that tag goes again.
    if (e.media && e.media->tag && le_get32(block + MED_ELEM_HEAD) == 3) {
      nd_delete_block(icon, e.media->tag);
      nd_delete_block(icon, int16_t(e.media->tag + 2000));
    }
  }
  src->mode = e.mode;
  src->alignment = e.alignment;
  src->has_rect = med_elem_get_rect(&e, &src->rect) != 0;
  med_elem_destroy(&e);
  src->status = r;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint8_t c : src->bytes) h = (h ^ c) * 1099511628211ull;
  src->hash = h;
}

void decode(const Source& src, Shown* s) {
  int r = src.status;
  if (r == 0 && src.has_media) {
    uint16_t format = vw_format_id(src.format.c_str());
    const VwFormatInfo* info = vw_format_info(format);
    if (!info || info->category != VW_PICTURE || !info->readable) {
      // A linked file keeps no format name: its content tells.
      const uint16_t seen = vw_identify(src.bytes.data(), src.bytes.size());
      if (const VwFormatInfo* i = vw_format_info(seen); i && i->category == VW_PICTURE) {
        format = seen;
        info = i;
      }
    }
    if (info && info->category == VW_PICTURE) {
      // The viewer services show it; only without them is it decoded here.
      r = viewer_picture(src.bytes, format, 0, 0, &s->dib, &s->width, &s->height, &s->depth);
      s->by_viewer = r == 0;
      if (r == 8011) {
        VwImage image;
        r = vw_decode_image(format, src.bytes.data(), src.bytes.size(), &image);
        if (r == 0 && (image.width == 0 || image.height == 0)) r = VW_E_UNREADABLE;
        if (r == 0) {
          make_dib(image, &s->dib);
          s->width = int32_t(image.width);
          s->height = int32_t(image.height);
          s->depth = image.depth;
        }
      }
      if (r == 0) {
        s->picture = true;
        if (format == VW_FMT_WMF) s->metafile = src.bytes;
      }
    }
    s->format = src.format;
    char name[MED_FORMAT_SIZE];
    if (s->format.empty() && info && vw_format_name(format, name, sizeof name)) s->format = name;
  }
  s->data_length = uint32_t(src.bytes.size());
  if (r == 0) {
    s->mode = src.mode;
    s->alignment = src.alignment;
    s->natural = src.has_rect ? src.rect : MedRect{0, 0, s->width, s->height};
  }
  s->status = r;
}

std::shared_ptr<const Shown> shown_for(uint32_t icon, const void* data, uint32_t size) {
  Source src;
  read_source(icon, static_cast<const uint8_t*>(data), size, &src);
  if (src.status != 0) {
    auto failed = std::make_shared<Shown>();
    failed->status = src.status;
    return failed;
  }
  std::string key(static_cast<const char*>(data), size);
  auto& c = cache();
  for (auto it = c.begin(); it != c.end(); ++it) {
    if (it->icon == icon && it->hash == src.hash && it->block == key) {
      c.splice(c.begin(), c, it);
      return c.front().shown;
    }
  }
  auto s = std::make_shared<Shown>();
  decode(src, s.get());
  c.push_front(CacheEntry{icon, std::move(key), src.hash, s});
  size_t bytes = 0;
  for (const CacheEntry& e : c) bytes += e.shown->bytes() + e.block.size();
  while (c.size() > 1 && (c.size() > kCacheEntries || bytes > kCacheBytes)) {
    bytes -= c.back().shown->bytes() + c.back().block.size();
    c.pop_back();
  }
  return s;
}

MedRect med_rect(const win::RECT& r) {
  return MedRect{r.left, r.top, r.right, r.bottom};
}

// The part of the picture an item shows. An item of element kind 0 that
// names a part lying within the picture shows that part alone: a cropped
// bitmap exported to a file and linked back is such an item. Any other item
// (a zero or another rectangle there, or another kind) shows the whole
// picture, as its element places it.
MedRect natural_of(const Shown& s, int16_t kind, const win::RECT& part) {
  if (kind != 0 || !s.picture || part.left < 0 || part.top < 0 || part.right <= part.left ||
      part.bottom <= part.top || part.right > s.width || part.bottom > s.height)
    return s.natural;
  return MedRect{part.left, part.top, part.right, part.bottom};
}

// An item recorded without a size (an import places a picture by a point
// alone) takes the size of its picture, keeping its top-left corner.
win::RECT sized(const win::RECT& r, const Shown& s, const MedRect& natural) {
  if ((r.right > r.left && r.bottom > r.top) || s.status != 0 || !s.picture) return r;
  const int32_t w = natural.right - natural.left, h = natural.bottom - natural.top;
  return win::RECT{r.left, r.top, r.left + w, r.top + h};
}

// Cuts a source rectangle to the picture's pixels and the destination by
// the same share; false when nothing of the picture is left.
bool clip_to_picture(win::RECT* s, win::RECT* d, int32_t width, int32_t height) {
  const int64_t sw = s->right - s->left, sh = s->bottom - s->top;
  const int64_t dw = d->right - d->left, dh = d->bottom - d->top;
  if (sw <= 0 || sh <= 0) return false;
  const win::RECT c{std::max(s->left, 0), std::max(s->top, 0), std::min(s->right, width),
                    std::min(s->bottom, height)};
  if (c.right <= c.left || c.bottom <= c.top) return false;
  const win::RECT cut{
      int32_t(d->left + (c.left - s->left) * dw / sw), int32_t(d->top + (c.top - s->top) * dh / sh),
      int32_t(d->left + (c.right - s->left) * dw / sw), int32_t(d->top + (c.bottom - s->top) * dh / sh)};
  *s = c;
  *d = cut;
  return d->right > d->left && d->bottom > d->top;
}

// Draws the picture placed in the object's rectangle; 0 or the drawer's
// failure.
int draw(win::HDC dc, const Shown& s, const MedRect& natural, const win::RECT& rect, uint8_t ink, uint32_t fg,
         uint32_t bg) {
  if (!s.picture) return 0;
  MedRect src{}, dst{};
  med_layout(s.mode, s.alignment, natural, med_rect(rect), &src, &dst);
  // The layout's source is a part of the medium in its own pixels: the
  // whole picture, or the part the element keeps as its own rectangle (a
  // cropped bitmap exported and linked back shows that part alone).
  win::RECT source{src.left, src.top, src.right, src.bottom};
  win::RECT destination{dst.left, dst.top, dst.right, dst.bottom};
  if (!clip_to_picture(&source, &destination, s.width, s.height)) return 0;
  const uint8_t* bits = s.dib.data();
  if (!s.metafile.empty()) {
    // Played at the size the whole picture takes in the window.
    const int64_t sw = source.right - source.left, sh = source.bottom - source.top;
    const auto pw = int32_t(int64_t(s.width) * (dst.right - dst.left) / sw);
    const auto ph = int32_t(int64_t(s.height) * (dst.bottom - dst.top) / sh);
    // Past the sizes any picture is decoded at, the picture drawn at its
    // own size is stretched instead: replaying it there would take a bitmap
    // of gigabytes for no better look.
    const bool playable = uint64_t(pw) <= VW_MAX_SIDE && uint64_t(ph) <= VW_MAX_SIDE &&
                          uint64_t(pw) * uint64_t(ph) * 4 <= VW_MAX_DECODED;
    if (pw > 0 && ph > 0 && playable && (pw != s.width || ph != s.height)) {
      if (pw != s.sized_width || ph != s.sized_height) {
        s.sized.clear();
        s.sized_width = s.sized_height = 0;
        int32_t nw = 0, nh = 0;
        int played = viewer_picture(s.metafile, VW_FMT_WMF, pw, ph, &s.sized, &nw, &nh, nullptr);
        VwImage image;
        if (played == 8011 && (played = vw_wmf_draw(s.metafile.data(), s.metafile.size(), uint32_t(pw),
                                                    uint32_t(ph), &image)) == 0)
          make_dib(image, &s.sized);
        if (played == 0) {
          s.sized_width = pw;
          s.sized_height = ph;
        } else {
          s.sized.clear();
        }
      }
      if (!s.sized.empty()) {
        bits = s.sized.data();
        source = win::RECT{
            int32_t(source.left * int64_t(pw) / s.width), int32_t(source.top * int64_t(ph) / s.height),
            int32_t(source.right * int64_t(pw) / s.width), int32_t(source.bottom * int64_t(ph) / s.height)};
      }
    }
  }
  return pig_draw_dib(dc, bits, nullptr, &source, &destination, ink, fg, bg);
}

win::HGLOBAL data_of(const DisplayObject* o) {
  win::HGLOBAL h{};
  std::memcpy(&h, reinterpret_cast<const MedElementObject*>(o)->data, sizeof h);
  return h;
}

// The picture of an object, by its own data block.
std::shared_ptr<const Shown> shown_of(const DisplayObject* o) {
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  win::HGLOBAL h = data_of(o);
  const void* p = h ? mem_lock(h) : nullptr;
  if (!p) return nullptr;
  auto s = shown_for(m->owner, p, m->size);
  mem_unlock(h);
  return s;
}

win::RECT bounds_of(const DisplayObject* o) {
  ObjRect r = o->bounds;
  return obj_rect_get(r);
}

}  // namespace

namespace {

// ---- The element attached: its asset instance and sprite ----

// The asset instance of a media element's object: the viewer medium of
// the element's media, bound to the element's icon.
class MediaObjectNode final : public AssetInstance {
 public:
  explicit MediaObjectNode(IconId icon) : icon_(icon) {}
  IconId icon() const override { return icon_; }
  // Its own destroy: the sprite actor it made goes first, then the asset
  // with the instance.
  static void destroy(MediaObjectNode* node, VokInterface* actor) {
    if (!node) return;
    if (actor) node->free_actor(actor);
    delete node;
  }

 private:
  IconId icon_;
};

// What an object's element is attached as. Objects are copied byte for
// byte (working copies, saved lists), so an object names its attachment by
// a number, never by an address: a copy finds the same attachment, and a
// number no attachment has any more (the attachment released through
// another copy, a list read back) is attached afresh. Each keeps the block
// it was loaded from; an object whose block is another (a new medium, a
// mode or alignment changed) is attached afresh too.
struct Attached {
  MediaElement element;
  std::vector<uint8_t> block;
  uint32_t owner = 0;
  MediaObjectNode* node = nullptr;
  VokInterface* actor = nullptr;
  int status = 0;          // Attach's answer
  MedRect natural{};       // the instance's natural rectangle
  int16_t watched = 0;     // the location tag watched for the object, or 0
  bool by_viewer = false;  // the medium is the viewer services', not the program's own
  Attached() = default;
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  ~Attached() {
    MediaObjectNode::destroy(node, actor);
    med_elem_destroy(&element);
  }
};
std::unordered_map<uint32_t, std::unique_ptr<Attached>>& attachments() {
  static std::unordered_map<uint32_t, std::unique_ptr<Attached>> all;
  return all;
}
uint32_t g_last_attachment = 0;

uint32_t attachment_number(const MedElementObject* m) {
  uint32_t n = 0;
  std::memcpy(&n, m->attached, sizeof n);
  return n;
}
void set_attachment_number(MedElementObject* m, uint32_t n) {
  std::memcpy(m->attached, &n, sizeof n);
}

Attached* attachment_of(const MedElementObject* m) {
  const auto it = attachments().find(attachment_number(m));
  return it == attachments().end() ? nullptr : it->second.get();
}

// Releases the sprite and destroys the element; the watch of the linked
// location goes with it, and no other watch the icon holds under that
// number.
void release_attachment(MedElementObject* m) {
  const auto it = attachments().find(attachment_number(m));
  set_attachment_number(m, 0);
  if (it == attachments().end()) return;
  if (it->second->watched) ex_deactivate_typed_trigger(it->second->owner, TRIG_MEDIA, it->second->watched);
  attachments().erase(it);
}

// What is kept for the object's own block alone, so that its medium is read
// again: its decodings, its fetch (one that failed is tried again) and its
// attachment. The icon's other items keep theirs.
void forget_own(MedElementObject* m) {
  win::HGLOBAL h = data_of(&m->head);
  const auto* p = h ? static_cast<const char*>(mem_lock(h)) : nullptr;
  const std::string block = p ? std::string(p, m->size) : std::string();
  if (p) mem_unlock(h);
  const uint32_t icon = m->owner;
  cache().remove_if([&](const CacheEntry& e) { return e.icon == icon && e.block == block; });
  drop_fetches(icon, false, &block);
  release_attachment(m);
}

void drop_attachments_of(uint32_t icon, bool unavailable_only) {
  for (auto it = attachments().begin(); it != attachments().end();) {
    if ((icon == 0 || it->second->owner == icon) && (!unavailable_only || it->second->status == 2))
      it = attachments().erase(it);
    else
      ++it;
  }
}

// The natural rectangle of the element's medium: the element's own when it
// keeps one, else the instance's. An item of element kind 0 that names a
// part lying within the picture shows that part alone (a cropped bitmap
// exported to a file and linked back is such an item).
MedRect attached_natural(const MedElementObject* m, const Attached& at) {
  const MedRect n = at.element.has_rect ? at.element.rect : at.natural;
  const int32_t w = at.natural.right - at.natural.left, h = at.natural.bottom - at.natural.top;
  ObjRect part_rect = m->source;
  const win::RECT part = obj_rect_get(part_rect);
  if (m->kind != 0 || part.left < 0 || part.top < 0 || part.right <= part.left || part.bottom <= part.top ||
      part.right > w || part.bottom > h)
    return n;
  return MedRect{part.left, part.top, part.right, part.bottom};
}

// The ink of a draw request for the object's drawing mode.
uint32_t ink_of_mode(uint8_t mode) {
  switch (mode) {
    case 0:
      return 8;
    case 1:
      return 36;
    case 2:
      return 1000;
    case 3:
      return 3;
    case 7:
      return 9;
    case 100:
      return 1001;
    case 101:
      return 1002;
    default:
      return 0;
  }
}

// The draw request of the object: its layout's destination and source
// (the source rectangle lives in `source`, which the request names) and
// its ink and colours.
SpriteDrawInfo draw_request(const MedElementObject* m, const Attached& at, int32_t source[4]) {
  MedRect src{}, dst{};
  ObjRect bounds = m->head.bounds;
  const win::RECT r = obj_rect_get(bounds);
  med_layout(at.element.mode, at.element.alignment, attached_natural(m, at),
             MedRect{r.left, r.top, r.right, r.bottom}, &src, &dst);
  SpriteDrawInfo d{};
  d.rect[0] = dst.top;
  d.rect[1] = dst.left;
  d.rect[2] = dst.bottom;
  d.rect[3] = dst.right;
  d.ink = ink_of_mode(m->mode);
  const uint32_t fg = m->fill_fg, bg = m->fill_bg;
  d.fore[0] = uint8_t(fg);
  d.fore[1] = uint8_t(fg >> 8);
  d.fore[2] = uint8_t(fg >> 16);
  d.fore[3] = 1;
  d.back[0] = uint8_t(bg);
  d.back[1] = uint8_t(bg >> 8);
  d.back[2] = uint8_t(bg >> 16);
  d.back[3] = 1;
  source[0] = src.top;
  source[1] = src.left;
  source[2] = src.bottom;
  source[3] = src.right;
  sprite_draw_set_source(&d, source);
  return d;
}

const VokSpriteActorOps* actor_ops(VokInterface* actor) {
  return reinterpret_cast<const VokSpriteActorOps*>(actor->ops);
}

// The picture format of a medium's bytes: its format name's, else (a
// linked file keeps none) the one its content shows; 0 for no picture.
uint16_t picture_format(const char* name, const std::vector<uint8_t>& bytes) {
  uint16_t format = vw_format_id(name);
  const VwFormatInfo* info = vw_format_info(format);
  if (!info || info->category != VW_PICTURE || !info->readable) {
    format = vw_identify(bytes.data(), bytes.size());
    info = vw_format_info(format);
  }
  return info && info->category == VW_PICTURE ? format : 0;
}

// The viewer medium of the element's media: the viewer services', else
// the program's own picture medium decoded by their decoders. `fetched`
// holds the bytes of a URL medium already read from the download cache,
// which are made the medium rather than read through a stream again.
int viewer_medium(MediaElement* e, const std::vector<uint8_t>* fetched, VokInterface** viewer,
                  bool* by_viewer) {
  char type[64] = "";
  std::vector<uint8_t> bytes;
  int r = 8011;
  if (fetched) {
    char name[MED_FORMAT_SIZE] = "";
    const uint16_t format = picture_format(e->media->format, *fetched);
    r = format && vw_format_name(format, name, sizeof name)
            ? med_data_viewer_of_bytes(fetched->data(), uint32_t(fetched->size()), name, viewer, type,
                                       sizeof type)
            : med_data_create_viewer_media(e->media, viewer, type, sizeof type);
  } else {
    r = med_data_create_viewer_media(e->media, viewer, type, sizeof type);
  }
  *by_viewer = r != 8011;
  if (r != 8011) return r;
  if (!fetched) {
    if (const int read = med_data_read_all(e->media, &bytes, uint32_t(VW_MAX_DECODED))) return read;
    fetched = &bytes;
  }
  const uint16_t format = picture_format(e->media->format, *fetched);
  if (!format) return VW_E_UNREADABLE;
  return med_picture_asset(fetched->data(), uint32_t(fetched->size()), format, viewer);
}

// The preroll of the element's icon: its own value, else GlobalPreroll.
int32_t preroll_of(uint32_t icon) {
  ExprValue v;
  ev_init_value(&v);
  bool own = ex_get_icon_preroll(icon, &v) == 0 && !(v.kind == VK_STRING && ev_value_as_text(&v).empty());
  if (!own) {
    static const int global = sysvar_lookup("GlobalPreroll");
    ev_free_value(&v);
    ev_init_value(&v);
    own = global > 0 && ex_get_variable(0, global, icon, &v) == 0;
  }
  const int32_t n = own && ev_convert_value(&v, VK_INTEGER) == VK_INTEGER ? ev_integer(&v) : 0;
  ev_free_value(&v);
  return n;
}

// Attaches the object's element (loaded from its block): its viewer
// medium, the asset instance over it and the sprite. With `place` the
// object takes the medium's size when it has none, and an as-is object
// the destination of its layout. The answer; 0 also for a medium not yet
// there that became a placeholder in `list`.
int32_t attach(MedElementObject* m, DisplayList* list, bool place) {
  release_attachment(m);
  auto made = std::make_unique<Attached>();
  Attached* a = made.get();
  if (++g_last_attachment == 0) ++g_last_attachment;
  const uint32_t number = g_last_attachment;
  a->owner = m->owner;
  win::HGLOBAL h = data_of(&m->head);
  const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
  if (p) a->block.assign(p, p + m->size);
  if (h) mem_unlock(h);
  attachments().emplace(number, std::move(made));
  set_attachment_number(m, number);
  MediaElement& e = a->element;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, m->owner);
  int r = p ? med_elem_load(&e, a->block.data(), uint32_t(a->block.size())) : 8;
  const bool embedded = a->block.size() > MED_ELEM_HEAD + 4 && le_get32(a->block.data() + MED_ELEM_HEAD) == 3;
  const int16_t tag = e.media ? e.media->tag : 0;
  if (r == 0 && !e.media) r = 8006;
  if (r == 0) {
    char described[256];
    r = med_data_describe(e.media, described, sizeof described);
  }
  std::vector<uint8_t> fetched;
  const bool url = r == 0 && e.media->kind == MED_LINKED && med_data_is_url(e.media);
  if (url) {
    // A URL medium the download cache does not hold yet is fetched in the
    // idle steps, never waited for here; until it has come it is not
    // available.
    r = med_data_read_all(e.media, &fetched, uint32_t(VW_MAX_DECODED));
    if (r == 2) begin_fetch(m->owner, a->block.data(), uint32_t(a->block.size()), &e);
  }
  VokInterface* viewer = nullptr;
  if (r == 0) r = viewer_medium(&e, url ? &fetched : nullptr, &viewer, &a->by_viewer);
  if (r == 0) {
    auto* node = new (std::nothrow) MediaObjectNode(m->owner);
    const VokResult v = node ? viewer_attach_asset(node, viewer) : VOK_E_NOMEMORY;
    vok_unk_release(viewer);
    if (v != VOK_OK) {
      r = med_data_poll_transfer(e.media) == 2 ? 2 : vok_error_code(v);
      MediaObjectNode::destroy(node, nullptr);
      node = nullptr;
    }
    a->node = node;
    if (r == 0) {
      // Only a medium read through a stream (a URL transfer, chunk
      // records) takes a preroll; nothing else asks for the value.
      const bool streamed =
          e.media->transfer || e.media->kind == MED_CHUNKED || e.media->kind == MED_CHUNK_LIST;
      if (const int32_t preroll = streamed ? preroll_of(m->owner) : 0; preroll >= 1)
        med_data_set_stream_option(e.media, uint32_t(preroll));
      int32_t n[4] = {};  // left, top, right, bottom
      if (node->natural_rect(n) == VOK_OK) a->natural = MedRect{n[0], n[1], n[2], n[3]};
      ObjRect bounds = m->head.bounds;
      win::RECT rect = obj_rect_get(bounds);
      if (place && (rect.right <= rect.left || rect.bottom <= rect.top)) {
        const MedRect nat = attached_natural(m, *a);
        rect = win::RECT{rect.left, rect.top, rect.left + (nat.right - nat.left),
                         rect.top + (nat.bottom - nat.top)};
        obj_rect_set(m->head.bounds, rect);
      }
      if (place && e.mode == MED_AS_IS) {
        MedRect src{}, dst{};
        med_layout(MED_AS_IS, e.alignment, attached_natural(m, *a),
                   MedRect{rect.left, rect.top, rect.right, rect.bottom}, &src, &dst);
        obj_rect_set(m->head.bounds, win::RECT{dst.left, dst.top, dst.right, dst.bottom});
      }
      r = med_elem_apply_play(&e, node);
    }
    if (r == 0) {
      VokInterface* actor = nullptr;
      const VokResult v2 = node->new_actor(&actor);
      if (v2 == VOK_OK)
        a->actor = actor;
      else
        r = vok_error_code(v2);
    }
    if (r != 0) {
      MediaObjectNode::destroy(a->node, a->actor);
      a->node = nullptr;
      a->actor = nullptr;
    }
  }
  // The object is rebuilt when the value of a location held as an
  // expression changes.
  if (r == 0 && e.media && e.media->kind == MED_LINKED && tag && !embedded &&
      !med_elem_linked_name_is_text(&e) && ex_activate_trigger(TRIG_MEDIA, m->owner, tag, 0, 0))
    a->watched = tag;
  // Loading compiled an embedded location into the icon under a new tag;
  // showing only reads, so that tag goes again.
  if (embedded && tag) {
    nd_delete_block(m->owner, tag);
    nd_delete_block(m->owner, int16_t(tag + 2000));
  }
  a->status = r;
  return r == 0 ? 0 : med_elem_on_attach_failed(&e, &m->head, list, r);
}

// The attachment of an object, made now when it has none that matches its
// block.
Attached* attached(MedElementObject* m) {
  Attached* a = attachment_of(m);
  if (a && a->owner == m->owner) {
    win::HGLOBAL h = data_of(&m->head);
    const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
    const bool same =
        p ? a->block.size() == m->size && std::memcmp(p, a->block.data(), m->size) == 0 : a->block.empty();
    if (p) mem_unlock(h);
    if (same) return a;
  }
  attach(m, nullptr, false);
  return attachment_of(m);
}

// The sprite draws the object's medium into the device context: through a
// drawing context over it (and the presentation window for an object
// drawn straight into the window).
void draw_sprite(MedElementObject* m, Attached* a, const DisplayMessageArgs* args) {
  int32_t source[4];
  const SpriteDrawInfo d = draw_request(m, *a, source);
  const SpritePlayState state = xasset_play_state();
  VokInterface* gc = nullptr;
  const bool direct = (args->selector & 0x0E) == 8;
  const win::HWND window = direct ? scr_window() : win::HWND{};
  if (vok_create_draw_context(args->dc.v, window.v, &gc) != VOK_OK || !gc) return;
  actor_ops(a->actor)->draw(a->actor, &d, &state, gc);
  vok_unk_release(gc);
}

}  // namespace

namespace {

// Set while the display editor edits the object (between messages 18 and
// 19): the object then answers as med_object_edit_proc does.
constexpr uint8_t kEditing = 1;
// The display mode and alignment inside the element's stored block.
constexpr uint32_t kBlockMode = 54, kBlockAlignment = 55;
// The palettes' attributes an item takes.
constexpr uint32_t kItemAttrs = TBA_MODE | TBA_FILL_COLOUR | TBA_FILL_BACK;

void set_data(MedElementObject* m, win::HGLOBAL h, uint32_t size) {
  std::memcpy(m->data, &h, sizeof h);
  m->size = size;
}

// A byte of the object's block (its display mode or alignment); -1 when the
// block is too short to hold one.
int block_byte(const DisplayObject* o, uint32_t at) {
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  win::HGLOBAL h = data_of(o);
  const auto* p = h && m->size >= MED_ELEM_HEAD ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
  if (!p) return -1;
  const int v = p[at];
  mem_unlock(h);
  return v;
}

bool set_block_byte(DisplayObject* o, uint32_t at, uint8_t value) {
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  win::HGLOBAL h = data_of(o);
  auto* p = h && m->size >= MED_ELEM_HEAD ? static_cast<uint8_t*>(mem_lock(h)) : nullptr;
  if (!p) return false;
  p[at] = value;
  mem_unlock(h);
  return true;
}

// An as-is object takes the size of its picture, placed in its rectangle
// by its alignment.
void fit_as_is(DisplayObject* o) {
  auto* m = reinterpret_cast<MedElementObject*>(o);
  const Attached* at = attached(m);
  if (!at || !at->actor) return;
  MedRect src{}, dst{};
  med_layout(MED_AS_IS, at->element.alignment, attached_natural(m, *at), med_rect(bounds_of(o)), &src, &dst);
  dobj_send(o, DM_INVALIDATE, nullptr);
  obj_rect_set(o->bounds, win::RECT{dst.left, dst.top, dst.right, dst.bottom});
  dobj_send(o, DM_INVALIDATE, nullptr);
}

// The author sees where a medium that cannot be shown stands: its
// rectangle crossed.
void draw_crossed_box(win::HDC dc, const win::RECT& r) {
  ShapeStyle s;
  gfx_shape_init(&s);
  s.fill_on = 0;
  const win::COLORREF back = color_file_background();
  gfx_draw_shape_rect(dc, &s, r.left, r.top, r.right, r.bottom, back);
  gfx_draw_line(dc, &s, win::POINT{r.left, r.top}, win::POINT{r.right - 1, r.bottom - 1}, back);
  gfx_draw_line(dc, &s, win::POINT{r.right - 1, r.top}, win::POINT{r.left, r.bottom - 1}, back);
}

// Links the object's element to another file (stored in the piece with
// `store`); the object's block becomes the new element's.
int32_t replace_media(MedElementObject* m, const char* path, int store) {
  win::HGLOBAL h = data_of(&m->head);
  const void* p = h ? mem_lock(h) : nullptr;
  if (!p) return 8;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, m->owner);
  int r = med_elem_load(&e, static_cast<const uint8_t*>(p), m->size);
  mem_unlock(h);
  // The old medium's stored data stays: the picture that was saved may
  // still name it.
  if (r == 0) r = med_elem_link_file(&e, path, store, 0);
  if (r == 0) {
    med_elem_set_rect(&e, nullptr);
    const uint32_t size = med_elem_stored_size(&e, MED_LOCATION_REFERENCE);
    win::HGLOBAL block = mem_alloc(size ? size : 1, MEM_MOVABLE_ZERO);
    if (!block) r = 8;
    if (r == 0) {
      r = med_elem_store(&e, static_cast<uint8_t*>(mem_lock(block)), MED_LOCATION_REFERENCE);
      mem_unlock(block);
    }
    if (r == 0) {
      mem_free(h);
      set_data(m, block, size);
    } else if (block) {
      mem_free(block);
    }
  }
  med_elem_destroy(&e);
  return r;
}

}  // namespace

int32_t med_object_proc(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* m = reinterpret_cast<MedElementObject*>(o);
  if (m->reserved & kEditing) {
    switch (code) {
      case DM_DRAW:
      case DM_DRAW_INTO:
      case DM_ACTIVATE:
      case DM_SET_BOUNDS:
      case DM_SET_ATTRIBUTES:
      case DM_GET_ATTRIBUTES:
      case DM_SAVE_ATTRIBUTES:
      case MED_MSG_GET_ALIGNMENT:
      case MED_MSG_SET_ALIGNMENT:
      case MED_MSG_GET_MODE:
      case MED_MSG_SET_MODE:
      case MED_MSG_PATH:
      case MED_MSG_FACTS:
      case MED_MSG_ELEMENT:
        return med_object_edit_proc(o, code, a);
      default:
        break;
    }
  }
  switch (code) {
    case DM_DRAW:
    case DM_DRAW_INTO: {
      win::RECT r = bounds_of(o);
      if (!a || !a->dc) return 0;
      if (code == DM_DRAW && !rl_clip_to_list(o->redraw_list, &r, a->dc)) return 0;
      if (Attached* at = attached(m); at && at->actor)
        draw_sprite(m, at, a);
      else if (tb_editing())
        draw_crossed_box(a->dc, bounds_of(o));
      return dobj_default_message(o, code, a);
    }
    case DM_HIT:
    case DM_UNDER_MOUSE: {
      if (!a) return 0;
      const win::RECT r = bounds_of(o);
      if (a->x < r.left || a->x >= r.right || a->y < r.top || a->y >= r.bottom) return 0;
      if (Attached* at = attached(m); at && at->actor) {
        int32_t source[4];
        const SpriteDrawInfo d = draw_request(m, *at, source);
        const VokPoint point{a->y, a->x};
        int32_t hit = 0;
        if (actor_ops(at->actor)->hit_test(at->actor, &d, &point, &hit) != VOK_OK || !hit) return 0;
      }
      a->pointer = o;
      return -1;
    }
    case DM_REMOVE: {
      release_attachment(m);
      win::HGLOBAL h = data_of(o);
      std::memset(m->data, 0, sizeof(win::HGLOBAL));
      mem_free(h);
      return 0;
    }
    case DM_ERASE:
      release_attachment(m);
      return dobj_default_message(o, code, a);
    case DM_EDIT_BEGIN:
      m->reserved = uint8_t(m->reserved | kEditing);
      return dobj_default_message(o, code, a);
    case DM_EDIT_END:
      m->reserved = uint8_t(m->reserved & ~kEditing);
      return dobj_default_message(o, code, a);
    case DM_SAVE_STATE: {
      // The saved state keeps a copy of the element's block.
      if (!a) return 0;
      uint32_t size = 0;
      win::HGLOBAL copy = med_element_data(o, &size);
      if (!copy) {
        a->selector = 8;
        return 0;
      }
      if (a->state) a->state(copy, 1, a->pointer);
      mem_free(copy);
      return 0;
    }
    case DM_RESTORE_STATE: {
      // The object came back from a saved state: the data handle it names
      // is not its own, so it is replaced without being freed.
      if (!a) return 0;
      win::HGLOBAL block = a->state ? a->state(win::HGLOBAL{}, 1, a->pointer) : win::HGLOBAL{};
      // The size saved with the object, unless the block came back shorter.
      const uint32_t given = block ? mem_get_size(block) : 0;
      set_data(m, block, m->size && m->size < given ? m->size : given);
      // The attachment number came back with the bytes: it names nothing of
      // this object's now, so the element is attached again when drawn.
      set_attachment_number(m, 0);
      if (!block) {
        a->selector = 8;
        o->flags = static_cast<uint16_t>((o->flags & ~DOBJ_VISIBLE) | DOBJ_ERASED);
        return 0;
      }
      dobj_send(o, DM_INVALIDATE, nullptr);
      return 0;
    }
    case 68: {
      if (!a) return 0;
      const Attached* at = attached(m);
      if (!at || at->status != 0) return at ? at->status : 8;
      const MedRect n = attached_natural(m, *at);
      a->rect = win::RECT{n.left, n.top, n.right, n.bottom};
      return 0;
    }
    case MED_MSG_REPLACE: {
      // Without a file the medium is read again (a linked file changed).
      dobj_send(o, DM_INVALIDATE, nullptr);
      const char* path = a ? static_cast<const char*>(a->pointer) : nullptr;
      int32_t r = 0;
      if (path) {
        r = replace_media(m, path, a->selector);
        // Another medium: the part of the old one no longer applies.
        if (r == 0 && m->kind == 0) obj_rect_set(m->source, win::RECT{});
      } else {
        // Only this item's: a refresh sends the message to every item of
        // the icon, and each keeps the attachment it has just made.
        forget_own(m);
      }
      release_attachment(m);
      if (r != 0) return r;
      // Attached again, and an as-is object placed at its new layout (its
      // area invalidated before and after); an object recorded at a point
      // whose medium was not there takes its picture's size now.
      attach(m, nullptr, true);
      dobj_send(o, DM_INVALIDATE, nullptr);
      if (block_byte(o, kBlockMode) == MED_AS_IS) fit_as_is(o);
      return 0;
    }
    default:
      return dobj_default_message(o, code, a);
  }
}

int32_t med_object_edit_proc(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  auto* m = reinterpret_cast<MedElementObject*>(o);
  const auto running = [&] {
    const uint8_t was = m->reserved;
    m->reserved = uint8_t(was & ~kEditing);
    const int32_t r = med_object_proc(o, code, a);
    m->reserved = uint8_t(m->reserved | (was & kEditing));
    return r;
  };
  switch (code) {
    case DM_DRAW:
    case DM_DRAW_INTO: {
      if (!a || !a->dc) return 0;
      if (const Attached* at = attached(m); at && at->actor) return running();
      win::RECT r = bounds_of(o);
      if (code == DM_DRAW && !rl_clip_to_list(o->redraw_list, &r, a->dc)) return 0;
      // Over the editor's frame of the object, which fills it.
      const int32_t answer = dobj_default_message(o, code, a);
      draw_crossed_box(a->dc, bounds_of(o));
      return answer;
    }
    case DM_ACTIVATE:
      // The editor's double click on this item (marked by the selector)
      // opens its properties.
      if (!a || !a->selector) return running();
      med_props_open(o);
      return 0;
    case DM_SET_BOUNDS: {
      if (!a) return 0;
      const win::RECT now = bounds_of(o);
      const bool resized = a->rect.right - a->rect.left != now.right - now.left ||
                           a->rect.bottom - a->rect.top != now.bottom - now.top;
      if (resized && block_byte(o, kBlockMode) == MED_AS_IS) {
        if (show_message(253) != 1) return 0;
        set_block_byte(o, kBlockMode, MED_SCALED);
      }
      return running();
    }
    // The palettes: the item's drawing mode and fill colours.
    case DM_SET_ATTRIBUTES: {
      const TbAttrSet* set = tb_attr_set_block(a);
      if (!set || !(a->mask & kItemAttrs)) return 0;
      dobj_send(o, DM_INVALIDATE, nullptr);
      if (a->mask & TBA_MODE) m->mode = set->shape.mode;
      if (a->mask & TBA_FILL_COLOUR) m->fill_fg = set->shape.fill_fg;
      if (a->mask & TBA_FILL_BACK) m->fill_bg = set->shape.fill_bg;
      dobj_send(o, DM_INVALIDATE, nullptr);
      return 1;  // the item took part, so the change counts
    }
    case DM_GET_ATTRIBUTES: {
      TbAttrCollect* c = tb_attr_collect_block(a);
      if (!c) return 0;
      // Like a bitmap, an item is not line-free.
      c->alike &= ~TBA_NOT_LINE;
      ShapeStyle& v = c->values.shape;
      const uint8_t mode = m->mode;
      const uint32_t fg = m->fill_fg, bg = m->fill_bg;
      tb_collect_attr(TBA_MODE, &c->untaken, &v.mode, &mode, 1, &c->alike);
      tb_collect_attr(TBA_FILL_COLOUR, &c->untaken, &v.fill_fg, &fg, 4, &c->alike);
      tb_collect_attr(TBA_FILL_BACK, &c->untaken, &v.fill_bg, &bg, 4, &c->alike);
      return 0;
    }
    case DM_SAVE_ATTRIBUTES: {
      if (!a || !(a->mask & kItemAttrs)) return 0;
      ShapeStyle own;
      gfx_shape_init(&own);
      own.mode = m->mode;
      own.fill_fg = m->fill_fg;
      own.fill_bg = m->fill_bg;
      tb_record_attr_undo(a->mask & kItemAttrs, &own, nullptr, nullptr, o->id);
      return 0;
    }
    case MED_MSG_GET_ALIGNMENT:
      return block_byte(o, kBlockAlignment);
    case MED_MSG_GET_MODE:
      return block_byte(o, kBlockMode);
    case MED_MSG_SET_ALIGNMENT:
    case MED_MSG_SET_MODE: {
      if (!a) return 0;
      const bool mode = code == MED_MSG_SET_MODE;
      if (a->value2 < 0 || a->value2 > (mode ? MED_AS_IS : 8)) return 0;
      dobj_send(o, DM_INVALIDATE, nullptr);
      if (!set_block_byte(o, mode ? kBlockMode : kBlockAlignment, uint8_t(a->value2))) return 0;
      if (block_byte(o, kBlockMode) == MED_AS_IS) fit_as_is(o);
      dobj_send(o, DM_INVALIDATE, nullptr);
      return 1;
    }
    case MED_MSG_PATH: {
      // The file a linked medium names, into the buffer (of value2 bytes).
      if (!a || !a->pointer || a->value2 < 1) return 0;
      auto* out = static_cast<char*>(a->pointer);
      out[0] = 0;
      win::HGLOBAL h = data_of(o);
      const void* p = h ? mem_lock(h) : nullptr;
      if (!p) return 0;
      MediaElement e;
      med_elem_init(&e, MED_ELEM_DISPLAY);
      med_elem_set_icon(&e, m->owner);
      int found = 0;
      if (med_elem_load(&e, static_cast<const uint8_t*>(p), m->size) == 0 && e.media)
        found = med_data_resolve_path(e.media, out, a->value2);
      if (e.media && e.media->tag && m->size > MED_ELEM_HEAD + 4 &&
          le_get32(static_cast<const uint8_t*>(p) + MED_ELEM_HEAD) == 3) {
        nd_delete_block(m->owner, e.media->tag);
        nd_delete_block(m->owner, int16_t(e.media->tag + 2000));
      }
      mem_unlock(h);
      med_elem_destroy(&e);
      return found;
    }
    case MED_MSG_ELEMENT: {
      if (!a || !a->pointer) return 0;
      auto* e = static_cast<MediaElement*>(a->pointer);
      med_elem_init(e, MED_ELEM_DISPLAY);
      med_elem_set_icon(e, m->owner);
      win::HGLOBAL h = data_of(o);
      const void* p = h ? mem_lock(h) : nullptr;
      if (!p) return 0;
      const int r = med_elem_load(e, static_cast<const uint8_t*>(p), m->size);
      mem_unlock(h);
      return r == 0 ? 1 : 0;
    }
    case MED_MSG_FACTS: {
      if (!a || !a->pointer) return 0;
      auto* facts = static_cast<MedElementFacts*>(a->pointer);
      *facts = MedElementFacts{};
      auto s = shown_of(o);
      if (!s || s->status != 0) return 0;
      std::snprintf(facts->format, sizeof facts->format, "%s", s->format.c_str());
      facts->data_length = s->data_length;
      facts->depth = s->depth;
      return 1;
    }
    default:
      return running();
  }
}

int med_element_from_stored(MedElementObject* m, int16_t kind, const win::RECT* rect, const win::RECT* source,
                            const void* data, uint32_t size, uint32_t owner, uint16_t flags) {
  std::memset(m, 0, sizeof *m);
  m->head.length = sizeof(MedElementObject);
  m->head.message = med_object_proc;
  m->head.flags = flags;
  obj_rect_set(m->head.bounds, *rect);
  m->head.saved_bounds = m->head.bounds;
  m->kind = kind;
  obj_rect_set(m->source, *source);
  m->size = size;
  m->owner = owner;
  win::HGLOBAL h = mem_new_copy(data, size);
  std::memcpy(m->data, &h, sizeof h);
  if (!h) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) {
    // Attached now, which gives it its medium's size.
    attach(m, nullptr, true);
    m->head.saved_bounds = m->head.bounds;
  }
  return 1;
}

namespace {

// The stored location (form 3) is compiled into the icon by each load.
bool embedded_location(const uint8_t* block, uint32_t size) {
  return size > MED_ELEM_HEAD + 4 && le_get32(block + MED_ELEM_HEAD) == 3;
}

void drop_location(IconId icon, int16_t tag) {
  if (!icon || !tag) return;
  nd_delete_block(icon, tag);
  nd_delete_block(icon, int16_t(tag + 2000));
}

// A block of the icon's tagged data whole; false when it is not there.
bool read_tagged(IconId icon, int16_t tag, std::vector<uint8_t>* out) {
  win::HGLOBAL h = nd_get_hand(icon, tag);
  if (!h) return false;
  const auto size = mem_get_size(h);
  const auto* p = static_cast<const uint8_t*>(mem_lock(h));
  if (p) out->assign(p, p + size);
  mem_unlock(h);
  mem_free(h);
  return p != nullptr;
}

// The bytes as a new data record of the file: its number, or 0 with the
// error in *error.
RecordId new_data_record(int slot, const std::vector<uint8_t>& bytes, int* error) {
  const uint16_t number = rm_new_record(rm_make_id(slot, 2), MED_RT_DATA);
  if (!number) {
    *error = 5003;
    return 0;
  }
  const RecordId id = rm_make_id(slot, number);
  const auto size = uint32_t(bytes.size());
  win::HGLOBAL copy = mem_new_copy(bytes.data(), size ? size : 1);
  const int r = copy ? rm_put_record(id, MED_RT_DATA, copy, size) : 8;
  if (r != 0) {
    if (copy) mem_free(copy);
    rm_delete_record(id);
    *error = r;
    return 0;
  }
  // The put leaves the record held; the element names it, it does not
  // hold it.
  rm_release_record(id, 0);
  return id;
}

}  // namespace

int med_element_carry_data(const DisplayObject* o, uint32_t from, MedCarriedData* out) {
  *out = MedCarriedData{};
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  if (!from) from = m->owner;
  win::HGLOBAL h = data_of(o);
  const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
  if (!p) return 0;
  out->block.assign(p, p + m->size);
  mem_unlock(h);
  if (!from) return 0;
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, from);
  int r = med_elem_load(&e, out->block.data(), uint32_t(out->block.size()));
  MediaData* d = e.media;
  if (r != 0 || !d) {
    med_elem_destroy(&e);
    return 0;
  }
  out->loaded = true;
  if (d->tag && nd_get_len(from, d->tag)) {
    out->located = read_tagged(from, d->tag, &out->location[0]);
    if (!out->located) r = 8;
    out->has_companion = read_tagged(from, int16_t(d->tag + 2000), &out->location[1]);
  }
  // A location loading compiled into `from` was only read.
  if (embedded_location(out->block.data(), uint32_t(out->block.size()))) drop_location(from, d->tag);
  if (r == 0 && d->kind == MED_RECORD && d->record.id) {
    win::HGLOBAL record = rm_get_record(d->record.id);
    if (!record) {
      r = rm_last_error() ? rm_last_error() : 8006;
    } else {
      const uint32_t size = rm_record_size(d->record.id, 1);
      const auto* bytes = static_cast<const uint8_t*>(mem_lock(record));
      if (bytes) out->bytes.assign(bytes, bytes + size);
      mem_unlock(record);
      rm_release_record(d->record.id, 0);
      out->has_bytes = bytes != nullptr;
      if (!bytes) r = 8;
    }
  } else if (r == 0 && d->kind == MED_CHUNKED) {
    // The icon's chunks read whole, as the chunk stream gives them.
    const ChunkList chunks = nd_chunks_get(from);
    uint32_t length = 0;
    win::HGLOBAL all = chunks ? chunk_list_read_all(chunks, 1, &length) : win::HGLOBAL{};
    const auto* bytes = all ? static_cast<const uint8_t*>(mem_lock(all)) : nullptr;
    if (bytes) out->bytes.assign(bytes, bytes + length);
    if (all) {
      mem_unlock(all);
      mem_free(all);
    }
    if (chunks) chunk_list_free(chunks);
    out->has_bytes = bytes != nullptr;
    // No list although the icon has one: it could not be read (memory).
    if (!bytes) r = chunks || (nd_get_len(from, ND_TAG_CHUNKS) && rm_last_error() == 8) ? 8 : 2;
  }
  out->format = d->format;
  med_elem_destroy(&e);
  if (r != 0) {
    const std::vector<uint8_t> block = std::move(out->block);
    *out = MedCarriedData{};
    out->block = block;
  }
  return r;
}

bool med_element_is_carried(const DisplayObject* o, const MedCarriedData& c) {
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  if (m->size != c.block.size()) return false;
  win::HGLOBAL h = data_of(o);
  const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
  const bool same = p && std::memcmp(p, c.block.data(), c.block.size()) == 0;
  if (p) mem_unlock(h);
  return same;
}

int med_element_own_carried(DisplayObject* o, const MedCarriedData& c, MedOwnedCopies* copies) {
  if (copies) *copies = MedOwnedCopies{};
  auto* m = reinterpret_cast<MedElementObject*>(o);
  const IconId to = m->owner;
  if (!c.loaded || !to || !med_element_is_carried(o, c)) return 0;
  win::HGLOBAL h = data_of(o);
  MediaElement e;
  med_elem_init(&e, MED_ELEM_DISPLAY);
  med_elem_set_icon(&e, to);
  int r = med_elem_load(&e, c.block.data(), uint32_t(c.block.size()));
  MediaData* d = e.media;
  if (r != 0 || !d) {
    // The block loaded where it was carried from; an owner it does not
    // load in keeps it as it came.
    med_elem_destroy(&e);
    return 0;
  }
  // A compiled location goes again: the carried blocks are the medium's.
  if (embedded_location(c.block.data(), uint32_t(c.block.size()))) drop_location(to, d->tag);
  int16_t tag = 0;
  if (c.located) {
    if (!nd_find_free_tag(to, &tag)) r = 8006;
    if (r == 0) r = nd_put_block(to, tag, c.location[0].data(), uint16_t(c.location[0].size()));
    if (r == 0 && c.has_companion)
      r = nd_put_block(to, int16_t(tag + 2000), c.location[1].data(), uint16_t(c.location[1].size()));
    if (r != 0) drop_location(to, tag), tag = 0;
  }
  d->icon = to;
  d->tag = tag;
  e.icon = to;
  RecordId made = 0;
  if (r == 0 && c.has_bytes && (d->kind == MED_RECORD || d->kind == MED_CHUNKED)) {
    made = new_data_record(nd_id_file(to), c.bytes, &r);
    if (made && d->kind == MED_CHUNKED) {
      // The owner's chunk list is its own medium's: the bytes become a
      // record medium under the same location.
      MediaData* record = med_data_new(MED_RECORD);
      if (!record) {
        r = 8;
      } else {
        med_data_bind_icon(record, to, tag);
        med_data_set_format(record, c.format.c_str());
        med_elem_set_media(&e, record, 0);
        d = record;
      }
    }
    if (r == 0) {
      d->record.id = made;
      d->record.type = MED_RT_DATA;
    }
  }
  uint32_t size = 0;
  win::HGLOBAL block{};
  if (r == 0) {
    size = med_elem_stored_size(&e, MED_LOCATION_REFERENCE);
    block = mem_alloc(size ? size : 1, MEM_MOVABLE_ZERO);
    if (!block) r = 8;
  }
  if (r == 0) {
    r = med_elem_store(&e, static_cast<uint8_t*>(mem_lock(block)), MED_LOCATION_REFERENCE);
    mem_unlock(block);
  }
  if (r == 0) {
    mem_free(h);
    set_data(m, block, size);
    if (copies) *copies = MedOwnedCopies{to, tag, made};
  } else {
    if (block) mem_free(block);
    if (made) rm_delete_record(made);
    drop_location(to, tag);
  }
  med_elem_destroy(&e);
  return r;
}

int med_element_own_data(DisplayObject* o, uint32_t from, MedOwnedCopies* made) {
  if (made) *made = MedOwnedCopies{};
  if (!from) return 0;
  MedCarriedData carried;
  const int r = med_element_carry_data(o, from, &carried);
  return r != 0 ? r : med_element_own_carried(o, carried, made);
}

void med_element_drop_copies(const MedOwnedCopies& made) {
  if (made.record) rm_delete_record(made.record);
  drop_location(made.icon, made.tag);
}

win::HGLOBAL med_element_data(const DisplayObject* o, uint32_t* size) {
  *size = 0;
  win::HGLOBAL h = data_of(o);
  const void* p = h ? mem_lock(h) : nullptr;
  if (!p) return nullptr;
  const uint32_t n = reinterpret_cast<const MedElementObject*>(o)->size;
  win::HGLOBAL copy = mem_new_copy(p, n);
  mem_unlock(h);
  if (copy) *size = n;
  return copy;
}

void med_object_snapshot(const DisplayObject* o, MedObjectSnapshot* out) {
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  out->bounds = bounds_of(o);
  ObjRect part = m->source;
  out->source = obj_rect_get(part);
  out->mode = m->mode;
  out->fill_fg = m->fill_fg;
  out->fill_bg = m->fill_bg;
  out->block.clear();
  win::HGLOBAL h = data_of(o);
  const auto* p = h ? static_cast<const uint8_t*>(mem_lock(h)) : nullptr;
  if (!p) return;
  out->block.assign(p, p + m->size);
  mem_unlock(h);
}

int med_object_put_back(DisplayObject* o, const MedObjectSnapshot& state) {
  auto* m = reinterpret_cast<MedElementObject*>(o);
  win::HGLOBAL block{};
  if (!state.block.empty()) {
    block = mem_new_copy(state.block.data(), static_cast<uint32_t>(state.block.size()));
    if (!block) return 0;
  }
  dobj_send(o, DM_INVALIDATE, nullptr);
  mem_free(data_of(o));
  set_data(m, block, static_cast<uint32_t>(state.block.size()));
  obj_rect_set(o->bounds, state.bounds);
  obj_rect_set(m->source, state.source);
  m->mode = state.mode;
  m->fill_fg = state.fill_fg;
  m->fill_bg = state.fill_bg;
  // A linked file given in the meantime may have left its decode behind.
  med_shown_forget(m->owner);
  dobj_send(o, DM_INVALIDATE, nullptr);
  return 1;
}

void med_object_drawing(const DisplayObject* o, uint8_t* mode, uint32_t* fill_fg, uint32_t* fill_bg) {
  const auto* m = reinterpret_cast<const MedElementObject*>(o);
  if (mode) *mode = m->mode;
  if (fill_fg) *fill_fg = m->fill_fg;
  if (fill_bg) *fill_bg = m->fill_bg;
}

void med_object_set_drawing(DisplayObject* o, uint8_t mode, uint32_t fill_fg, uint32_t fill_bg) {
  auto* m = reinterpret_cast<MedElementObject*>(o);
  dobj_send(o, DM_INVALIDATE, nullptr);
  m->mode = mode;
  m->fill_fg = fill_fg;
  m->fill_bg = fill_bg;
  dobj_send(o, DM_INVALIDATE, nullptr);
}

int32_t med_element_frame_count(const DisplayObject* /*object*/) {
  // Pictures are the only media the presentation shows here; each is one
  // frame.
  return 1;
}

namespace {

// A medium that cannot be shown (not there, damaged, unreadable) leaves its
// place empty and the rest of the picture drawn, as an attached element
// that fails does; only running out of memory is the picture's failure.
int32_t picture_result(int status) {
  return status == 8 ? 8 : 0;
}

}  // namespace

int32_t med_draw_stored(win::HDC device, const MediaStoredDraw* e, const void* data, uint32_t size) {
  if (!e || !data) return 0;
  auto s = shown_for(e->icon, data, size);
  // A device that refuses the bits leaves the place empty too.
  if (s->status == 0 && device) {
    const MedRect natural = natural_of(*s, e->kind, e->source);
    draw(device, *s, natural, sized(e->rect, *s, natural), e->mode, e->fill_fg, e->fill_bg);
  }
  return picture_result(s->status);
}

int32_t med_prepare_stored(uint32_t owner, const void* data, uint32_t size, int preload,
                           uint8_t /*preload_flags*/, int prepare) {
  if ((!preload && !prepare) || !data) return 0;
  if (preload) {
    // A medium at an http or https location is fetched into the download
    // cache now, since it is never fetched while it is drawn.
    const auto* block = static_cast<const uint8_t*>(data);
    MediaElement e;
    med_elem_init(&e, MED_ELEM_DISPLAY);
    med_elem_set_icon(&e, owner);
    if (med_elem_load(&e, block, size) == 0 && e.media) {
      med_elem_preload(&e, 0);
      if (e.media->tag && le_get32(block + MED_ELEM_HEAD) == 3) {
        nd_delete_block(owner, e.media->tag);
        nd_delete_block(owner, int16_t(e.media->tag + 2000));
      }
    }
    med_elem_destroy(&e);
  }
  return picture_result(shown_for(owner, data, size)->status);
}

int med_shown_cache_count() {
  return static_cast<int>(cache().size());
}

int med_shown_viewer_count() {
  return int(
      std::count_if(cache().begin(), cache().end(), [](const CacheEntry& e) { return e.shown->by_viewer; }));
}

void med_shown_cache_clear() {
  cache().clear();
  drop_fetches(0, true);
  drop_attachments_of(0, false);
}

void med_shown_forget(uint32_t icon) {
  cache().remove_if([icon](const CacheEntry& e) { return e.icon == icon; });
  drop_fetches(icon, false);
  drop_attachments_of(icon, false);
}

int med_attached_count() {
  return int(attachments().size());
}

int med_attached_sprite_count() {
  return int(std::count_if(attachments().begin(), attachments().end(),
                           [](const auto& e) { return e.second->actor != nullptr; }));
}

int med_attached_viewer_count() {
  return int(std::count_if(attachments().begin(), attachments().end(),
                           [](const auto& e) { return e.second->actor && e.second->by_viewer; }));
}

void med_attachments_release() {
  drop_attachments_of(0, false);
}

int32_t med_element_attach(DisplayObject* o, DisplayList* list) {
  return attach(reinterpret_cast<MedElementObject*>(o), list, true);
}

int med_element_has_sprite(const DisplayObject* o) {
  const Attached* a = attachment_of(reinterpret_cast<const MedElementObject*>(o));
  return a && a->actor ? 1 : 0;
}

int med_shown_fetch_count() {
  return int(
      std::count_if(fetches().begin(), fetches().end(), [](const Fetch& f) { return f.media != nullptr; }));
}

namespace {

// The items of the icon in a list (and the groups in it) drawn again.
void invalidate_items(DisplayList* list, uint32_t icon) {
  // A group's list sits inside its object, on a 2-byte boundary: the
  // handle's value is read as a field, never through a call on the handle.
  if (!list || !list->memory.v || !dml_lock(list)) return;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (o->message == grp_message)
      invalidate_items(dml_group_list(o), icon);
    else if (o->message == med_object_proc && reinterpret_cast<const MedElementObject*>(o)->owner == icon)
      dobj_send(o, DM_INVALIDATE, nullptr);
  }
  dml_unlock(list);
}

// The icon's items of a shown display that were recorded at a point, whose
// medium has come: attached now, each takes its picture's size at its
// point, as it would have when the display was loaded (without a size it
// would never be drawn, and so never attached). True when one did.
bool place_arrived(DisplayList* list, uint32_t icon) {
  if (!list || !list->memory.v || !dml_lock(list)) return false;
  bool placed = false;
  for (DisplayObject* o = dml_first(list); o; o = dml_next(o)) {
    if (o->message != med_object_proc) continue;
    auto* m = reinterpret_cast<MedElementObject*>(o);
    const win::RECT was = bounds_of(o);
    if (m->owner != icon || (was.right > was.left && was.bottom > was.top)) continue;
    attach(m, nullptr, true);
    const win::RECT now = bounds_of(o);
    placed = placed || !win::EqualRect(&was, &now);
  }
  dml_unlock(list);
  return placed;
}

}  // namespace

void med_media_arrived(uint32_t icon) {
  // The icon's elements that stood in for the medium attach again when
  // they are drawn next, now that it is there.
  drop_attachments_of(icon, true);
  // The list is held only when the object is found.
  if (DisplayObject* o = ex_find_object(icon, 0)) {
    dobj_send(o, DM_INVALIDATE, nullptr);
    // The display reaches over the items that took a size.
    const EngineObjectTail* t = ex_object_tail(o);
    const DisplayMessageFn kind = t ? t->owner.kind_message : nullptr;
    if (kind == ex_icon_display_message && place_arrived(dml_group_list(o), icon)) {
      ex_refit_icon_display(o, icon);
      dobj_send(o, DM_INVALIDATE, nullptr);
    }
    ex_unlock_objects();
  }
  // The display editor's items of the icon cross their boxes no more.
  if (tb_editing()) invalidate_items(tb_edit_list(), icon);
}

void med_media_trigger(uint32_t owner, int16_t, ExprValue*, int32_t) {
  med_shown_forget(owner);
  // The list is held only when the object is found.
  if (DisplayObject* o = ex_find_object(owner, 0)) {
    dobj_send(o, DM_INVALIDATE, nullptr);
    ex_unlock_objects();
  }
}
