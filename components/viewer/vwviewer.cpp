// Viewer media: what CreateViewer makes of a media object for the host's
// asset instances. A picture is decoded once into a 32-bit bitmap (shared
// by the viewers of one medium) and drawn through the graphics context it
// is given (the host's transfer does the source rectangle and the
// scaling); a sound is read for its properties. Property names arrive as
// the host's symbols and are read back as text through the host's value
// services.
#include "components/viewer/vwviewer.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "components/viewer/vwchan.h"
#include "components/viewer/vwcom.h"
#include "components/viewer/vwmedia.h"
#include "components/viewer/vwwmf.h"
#include "host/vokgc.h"
#include "host/vokmodule.h"
#include "host/xasset.h"
#include "media/sndhead.h"

namespace {

// The host's asset interface: the viewer media are assets without a
// registry entry of their own.
constexpr VokIID kIVokAsset = {0x51A70001, 0x5E11, 0x4A0F, {0x9B, 0x10, 0x00, 0x05, 0x51, 0x7A, 0x00, 0x01}};
// The sprite actors made from them.
constexpr VokIID kIVokSpriteActor = {
    0x4D0A1E06, 0x7C35, 0x4B8E, {0x9A, 0x51, 0x6F, 0x2B, 0x10, 0x00, 0x00, 0x06}};

// A property the medium does not have.
constexpr VokResult kNoProperty = VOK_E_NOTIMPL;

struct Viewer {
  const VokAssetOps* ops;
  uint32_t refs;
  int* alive;
  VokInterface* values;    // the host's IVokDvValue (held), or none
  VokInterface* callback;  // given by SetCallback (held), or none
  uint16_t format;
  VwCategory category;
  uint32_t bytes;  // the medium's data
  // Pictures (none for sounds).
  std::shared_ptr<const VwPicture> picture;
  // Sounds: the medium's data, and the samples the channel plays once
  // they were asked for.
  VwSoundInfo sound;
  int32_t play_rate;   // percent of the stored rate
  int32_t play_count;  // 0: until stopped
  std::vector<uint8_t> media;
  VwPlayForm form;
  bool form_made;
};

struct Actor {
  const VokSpriteActorOps* ops;
  uint32_t refs;
  Viewer* viewer;          // held
  VokInterface* callback;  // the viewer callback (held), or none
  int32_t rect[4];         // top, left, bottom, right: where it was last placed
  bool placed;
};

// The bitmap as a drawing source.
struct Source {
  const VokGcDrawOps* ops;
  const VwPicture* picture;
};

Viewer* viewer_of(VokInterface* i) {
  return reinterpret_cast<Viewer*>(i);
}
Actor* actor_of(VokInterface* i) {
  return reinterpret_cast<Actor*>(i);
}
void release(VokInterface* i) {
  if (i) reinterpret_cast<const VokUnknownOps*>(i->ops)->release(i);
}

// ---- The source context: only its surface is read ----
VokResult src_query(VokInterface*, const VokIID*, VokInterface** out) {
  if (out) *out = nullptr;
  return VOK_E_NOIFACE;
}
uint32_t src_count(VokInterface*) {
  return 1;  // lives on the drawing call's stack
}
VokResult src_bounds(VokInterface* self, int32_t out[4]) {
  const VwPicture* p = reinterpret_cast<Source*>(self)->picture;
  out[0] = out[1] = 0;
  out[2] = int32_t(p->width);
  out[3] = int32_t(p->height);
  return VOK_OK;
}
VokResult src_depth(VokInterface*, int32_t* out) {
  *out = 32;
  return VOK_OK;
}
VokResult src_surface(VokInterface* self, VokGcSurface* out) {
  const VwPicture* p = reinterpret_cast<Source*>(self)->picture;
  *out = VokGcSurface{};
  out->kind = VOK_GC_DIB;
  out->word[1] = reinterpret_cast<uintptr_t>(p->header);
  out->word[2] = reinterpret_cast<uintptr_t>(p->bits.data());
  return VOK_OK;
}
VokResult src_set_surface(VokInterface*, const VokGcSurface*) {
  return VOK_E_NOTIMPL;
}
VokResult src_draw_from(VokInterface*, const VokRect*, VokInterface*, const VokRect*, int32_t,
                        const VokColorPair*, uint32_t) {
  return VOK_E_NOTIMPL;
}
const VokGcDrawOps kSourceOps = {
    {src_query, src_count, src_count}, src_bounds, src_depth, src_surface, src_set_surface, src_draw_from};

void fill_picture(VwImage& image, bool opaque, VwPicture* p);

// The whole picture into `dst` (top, left, bottom, right) of the context.
VokResult draw_bitmap(const VwPicture* p, VokInterface* gc, const int32_t* dst) {
  if (!gc || !dst) return VOK_E_BADARG;
  if (!p || p->bits.empty()) return VOK_E_NOTIMPL;
  if (dst[2] <= dst[0] || dst[3] <= dst[1]) return VOK_OK;
  const uint32_t w = uint32_t(int64_t(dst[3]) - dst[1]), h = uint32_t(int64_t(dst[2]) - dst[0]);
  if (!p->records.empty() && (w != p->width || h != p->height)) {
    // A metafile is played at the size asked for rather than stretched.
    VwImage played;
    if (vw_wmf_draw(p->records.data(), p->records.size(), w, h, &played) == VW_OK) {
      VwPicture sized;
      try {
        for (size_t i = 0; i + 3 < played.rgba.size(); i += 4) std::swap(played.rgba[i], played.rgba[i + 2]);
        fill_picture(played, false, &sized);
      } catch (const std::bad_alloc&) {
        return VOK_E_NOMEMORY;
      }
      return draw_bitmap(&sized, gc, dst);
    }
  }
  Source src{&kSourceOps, p};
  const VokRect to{dst[0], dst[1], dst[2], dst[3]};
  const VokRect from{0, 0, int32_t(p->height), int32_t(p->width)};
  return reinterpret_cast<const VokGcDrawOps*>(gc->ops)->draw_from(
      gc, &to, reinterpret_cast<VokInterface*>(&src), &from, 0, nullptr, 0);
}

VokResult draw_picture(const Viewer* v, VokInterface* gc, const int32_t* dst) {
  if (!gc || !dst) return VOK_E_BADARG;
  if (v->category != VW_PICTURE) return VOK_E_NOTIMPL;
  return draw_bitmap(v->picture.get(), gc, dst);
}

// ---- Properties ----
// Symbols are named without regard to case.
struct Name {
  std::string text;
  bool operator==(const char* other) const {
    size_t i = 0;
    for (; i < text.size() && other[i]; ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) !=
          std::tolower(static_cast<unsigned char>(other[i])))
        return false;
    return i == text.size() && !other[i];
  }
  bool operator!=(const char* other) const { return !(*this == other); }
  bool empty() const { return text.empty(); }
};
Name name_of(const Viewer* v, uint32_t symbol) {
  if (!v->values) return Name{};
  char name[64] = {};
  const auto* ops = reinterpret_cast<const VokDvValueOps*>(v->values->ops);
  if (ops->value.string_from_symbol(v->values, symbol, name, sizeof name) != VOK_OK) return Name{};
  name[sizeof name - 1] = '\0';
  return Name{name};
}

VokResult integer(const Viewer* v, int64_t n, VokValue* out) {
  const auto* ops = reinterpret_cast<const VokDvValueOps*>(v->values->ops);
  const int32_t clipped = n > INT32_MAX ? INT32_MAX : int32_t(n);
  return ops->value.value_from_integer(v->values, clipped, out);
}

VokResult a_get_prop(VokInterface* self, uint32_t symbol, VokValue* out) {
  if (!out) return VOK_E_BADARG;
  *out = VokValue{};
  const Viewer* v = viewer_of(self);
  const Name name = name_of(v, symbol);
  if (name.empty()) return kNoProperty;
  if (name == "format") {
    char text[64];
    vw_format_name(v->format, text, sizeof text);
    return reinterpret_cast<const VokDvValueOps*>(v->values->ops)
        ->value.value_from_string(v->values, text, out);
  }
  if (name == "size") return integer(v, v->bytes, out);
  if (v->category == VW_PICTURE) {
    if (name == "colorDepth") return integer(v, v->picture->depth, out);
    if (name == "width") return integer(v, v->picture->width, out);
    if (name == "height") return integer(v, v->picture->height, out);
    return kNoProperty;
  }
  const VwSoundInfo& s = v->sound;
  if (name == "channelCount") return integer(v, s.channels, out);
  if (name == "sampleSize") return integer(v, s.bits, out);
  if (name == "sampleRate") return integer(v, s.rate, out);
  if (name == "dataRate") return integer(v, s.data_rate, out);
  if (name == "playRate") return integer(v, v->play_rate, out);
  if (name == "playCount") return integer(v, v->play_count, out);
  return kNoProperty;
}

// A sound's play rate (percent, 1 to 6400) and count (0 for endless) can
// be set; everything else is the medium's own.
VokResult a_set_prop(VokInterface* self, uint32_t symbol, const VokValue* value) {
  Viewer* v = viewer_of(self);
  if (!value) return VOK_E_BADARG;
  const Name name = name_of(v, symbol);
  if (v->category != VW_SOUND || (name != "playRate" && name != "playCount")) return kNoProperty;
  int32_t n = 0;
  const auto* ops = reinterpret_cast<const VokDvValueOps*>(v->values->ops);
  if (VokResult r = ops->value.integer_from_value(v->values, value, &n)) return r;
  if (name == "playRate") {
    if (n < 1 || n > 6400) return VOK_E_BADARG;
    v->play_rate = n;
    // A sound playing goes on at the new rate.
    vw_channel_rate_of(self, uint32_t((uint64_t(n) << 16) / 100));
  } else {
    if (n < 0) return VOK_E_BADARG;
    v->play_count = n;
  }
  return VOK_OK;
}

// ---- The asset's other operations ----
uint32_t a_add_ref(VokInterface* self) {
  return ++viewer_of(self)->refs;
}
uint32_t a_release(VokInterface* self) {
  Viewer* v = viewer_of(self);
  const uint32_t left = --v->refs;
  if (left == 0) {
    release(v->values);
    release(v->callback);
    int* alive = v->alive;
    delete v;
    --*alive;
  }
  return left;
}
VokResult a_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!vok_module_same(iid, &kIVokAsset)) return VOK_E_NOIFACE;
  a_add_ref(self);
  *out = self;
  return VOK_OK;
}
VokResult a_call(VokInterface*, uint32_t, uint32_t, VokValue*, VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult a_set_callback(VokInterface* self, VokInterface* callback) {
  Viewer* v = viewer_of(self);
  if (callback) reinterpret_cast<const VokUnknownOps*>(callback->ops)->add_ref(callback);
  release(v->callback);
  v->callback = callback;
  return VOK_OK;
}
VokResult a_notify(VokInterface*, uint32_t, void*) {
  return VOK_OK;
}
// A picture's own size; a sound has none.
VokResult a_natural_rect(VokInterface* self, int32_t* rect) {
  if (!rect) return VOK_E_BADARG;
  const VwPicture* p = viewer_of(self)->picture.get();
  rect[0] = rect[1] = 0;
  rect[2] = p ? int32_t(p->height) : 0;
  rect[3] = p ? int32_t(p->width) : 0;
  return VOK_OK;
}
VokResult a_ok(VokInterface*) {
  return VOK_OK;
}
VokResult a_init_new(VokInterface*, uint32_t) {
  return VOK_OK;
}
// The medium came from the media object and is kept there: nothing of it
// is saved or loaded through the asset.
VokResult a_stream(VokInterface*, VokInterface*) {
  return VOK_E_NOTIMPL;
}
VokResult a_memory(VokInterface* self, int32_t* bytes) {
  if (!bytes) return VOK_E_BADARG;
  const Viewer* v = viewer_of(self);
  *bytes = int32_t((v->picture ? v->picture->bits.size() : 0) + sizeof(Viewer));
  return VOK_OK;
}
VokResult a_media_size(VokInterface* self, int32_t* bytes) {
  if (!bytes) return VOK_E_BADARG;
  *bytes = int32_t(viewer_of(self)->bytes);
  return VOK_OK;
}
VokResult a_props_size(VokInterface*, int32_t* bytes) {
  if (!bytes) return VOK_E_BADARG;
  *bytes = 0;
  return VOK_OK;
}
VokResult a_change_flags(VokInterface*, uint32_t* flags) {
  if (!flags) return VOK_E_BADARG;
  *flags = 0;
  return VOK_OK;
}
VokResult a_stop(VokInterface* self, uint32_t, uint32_t* flags) {
  if (flags) *flags = 0;
  vw_channel_stop_of(self);
  return VOK_OK;
}
VokResult a_thumbnail(VokInterface* self, VokInterface* gc, const int32_t* rect) {
  return draw_picture(viewer_of(self), gc, rect);
}

// ---- Sprite actors ----
uint32_t s_add_ref(VokInterface* self) {
  return ++actor_of(self)->refs;
}
uint32_t s_release(VokInterface* self) {
  Actor* a = actor_of(self);
  const uint32_t left = --a->refs;
  if (left == 0) {
    release(a->callback);
    a_release(reinterpret_cast<VokInterface*>(a->viewer));
    delete a;
  }
  return left;
}
VokResult s_query(VokInterface* self, const VokIID* iid, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!vok_module_same(iid, &kIVokSpriteActor)) return VOK_E_NOIFACE;
  s_add_ref(self);
  *out = self;
  return VOK_OK;
}
// The element actor has no properties or methods of its own.
VokResult s_get_prop(VokInterface*, uint32_t, VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult s_set_prop(VokInterface*, uint32_t, const VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult s_call(VokInterface*, uint32_t, uint32_t, VokValue*, VokValue*) {
  return VOK_E_NOTIMPL;
}
VokResult s_set_callback(VokInterface* self, VokInterface* callback) {
  Actor* a = actor_of(self);
  if (callback) reinterpret_cast<const VokUnknownOps*>(callback->ops)->add_ref(callback);
  release(a->callback);
  a->callback = callback;
  return VOK_OK;
}
VokResult s_changed(VokInterface*, uint32_t, uint32_t) {
  return VOK_OK;
}
// Drawn when asked, into the layers: no idle time, mouse or keys.
VokResult s_caps(VokInterface*, SpriteCaps* out) {
  if (!out) return VOK_E_BADARG;
  *out = SpriteCaps{};
  return VOK_OK;
}
VokResult s_update(VokInterface* self, const SpriteDrawInfo* info, VokInterface*) {
  if (!info) return VOK_E_BADARG;
  Actor* a = actor_of(self);
  std::memcpy(a->rect, info->rect, sizeof a->rect);
  a->placed = true;
  return VOK_OK;
}
// Hit where an opaque pixel of the picture is drawn.
VokResult s_hit(VokInterface* self, const SpriteDrawInfo* info, const VokPoint* point, int32_t* hit) {
  if (!info || !point || !hit) return VOK_E_BADARG;
  *hit = 0;
  const VwPicture* p = actor_of(self)->viewer->picture.get();
  const int32_t* r = info->rect;
  if (!p || point->v < r[0] || point->v >= r[2] || point->h < r[1] || point->h >= r[3]) return VOK_OK;
  // In 64 bits: a place may span more than an int holds.
  const int64_t x = (int64_t(point->h) - r[1]) * p->width / (int64_t(r[3]) - r[1]);
  const int64_t y = (int64_t(point->v) - r[0]) * p->height / (int64_t(r[2]) - r[0]);
  *hit = p->bits[(size_t(y) * p->width + size_t(x)) * 4 + 3] != 0 ? 1 : 0;
  return VOK_OK;
}
VokResult s_draw(VokInterface* self, const SpriteDrawInfo* info, const SpritePlayState*, VokInterface* gc) {
  if (!info) return VOK_E_BADARG;
  return draw_picture(actor_of(self)->viewer, gc, info->rect);
}
// Event 0 draws where the actor was last placed; the others are not taken.
VokResult s_event(VokInterface* self, const SpriteEvent* event, const SpritePlayState*, int32_t* handled) {
  if (!event) return VOK_E_BADARG;
  if (handled) *handled = 0;
  Actor* a = actor_of(self);
  if (event->code != 0 || !a->placed) return VOK_OK;
  const VokResult r = draw_picture(a->viewer, event->gc, a->rect);
  if (r == VOK_OK && handled) *handled = 1;
  return r;
}
const VokSpriteActorOps kActorOps = {{s_query, s_add_ref, s_release},
                                     s_get_prop,
                                     s_set_prop,
                                     s_call,
                                     s_set_callback,
                                     s_changed,
                                     s_caps,
                                     s_update,
                                     s_hit,
                                     s_draw,
                                     s_event};

VokResult a_new_actor(VokInterface* self, VokInterface** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (viewer_of(self)->category != VW_PICTURE) return VOK_E_NOTIMPL;
  auto* a = new (std::nothrow) Actor{&kActorOps, 1, viewer_of(self), nullptr, {}, false};
  if (!a) return VOK_E_NOMEMORY;
  a_add_ref(self);
  *out = reinterpret_cast<VokInterface*>(a);
  return VOK_OK;
}

// A sound plays through the component's channel with its play settings.
VokResult a_play(VokInterface* self) {
  if (viewer_of(self)->category != VW_SOUND) return VOK_E_NOTIMPL;
  uint32_t rate = 0, passes = 0;
  vw_viewer_play_settings(self, &rate, &passes);
  return vw_channel_play(self, passes, rate);
}

const VokAssetOps kAssetOps = {{a_query, a_add_ref, a_release},
                               a_get_prop,
                               a_set_prop,
                               a_call,
                               a_set_callback,
                               a_notify,
                               a_natural_rect,
                               a_init_new,
                               a_stream,
                               a_stream,
                               a_ok,
                               a_memory,
                               a_media_size,
                               a_stream,
                               a_stream,
                               a_ok,
                               a_ok,
                               a_props_size,
                               a_new_actor,
                               a_change_flags,
                               a_play,
                               a_stop,
                               a_ok,
                               a_thumbnail};

// Decoded pixels, blue first, made the bitmap the transfers read: 32
// bits, top row first, each pixel not opaque laid over white by its
// transparency (an opaque one is left as it is). The pixels are taken,
// not copied.
void fill_picture(VwImage& image, bool opaque, VwPicture* p) {
  std::memset(p->header, 0, sizeof p->header);
  auto put = [&](size_t at, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) p->header[at + size_t(i)] = uint8_t(value >> (8 * i));
  };
  put(0, 40, 4);
  put(4, image.width, 4);
  put(8, uint32_t(-int32_t(image.height)), 4);
  put(12, 1, 2);
  put(14, 32, 2);
  p->width = image.width;
  p->height = image.height;
  p->depth = image.depth;
  p->bits = std::move(image.rgba);
  if (opaque) return;
  uint8_t* b = p->bits.data();
  const size_t n = p->bits.size();
  constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
  for (size_t i = 0; i + 3 < n; i += 4) {
    // Opaque pixels are passed over four or two at a time.
    if (i + 16 <= n) {
      uint64_t four[2];
      std::memcpy(four, b + i, 16);
      if ((four[0] & four[1] & kAlphas) == kAlphas) {
        i += 12;
        continue;
      }
    }
    if (i + 7 < n) {
      uint64_t two;
      std::memcpy(&two, b + i, 8);
      if ((two & kAlphas) == kAlphas) {
        i += 4;
        continue;
      }
    }
    const unsigned a = b[i + 3];
    if (a == 255) continue;
    auto over_white = [a](unsigned c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
    b[i] = over_white(b[i]);
    b[i + 1] = over_white(b[i + 1]);
    b[i + 2] = over_white(b[i + 2]);
  }
}

// The samples the channel plays: a plain stored sound's as they are kept
// (so that positions are the stored sound's bytes), anything else decoded
// to 16 bits.
int make_play_form(uint16_t format, const std::vector<uint8_t>& d, VwPlayForm* f) {
  if (format == VW_FMT_Q3SND && d.size() >= SND_HEADER_SIZE && d.size() <= 0xFFFFFFFFu) {
    const int16_t extra = int16_t(d[46] | d[47] << 8);
    const uint32_t header = SND_HEADER_SIZE + uint32_t(extra);
    SoundFormat s;
    if (extra >= 0 && header <= d.size() &&
        snd_read_header(d.data(), header, uint32_t(d.size() - header), &s) == SND_OK) {
      f->channels = uint32_t(s.channels);
      f->bits = uint32_t(s.bits);
      f->rate = s.rate_hz;
      f->block_align = s.block_align;
      f->bytes.assign(d.data() + header, d.data() + header + s.length);
      return VW_OK;
    }
  }
  VwSound sound;
  const int e = format == VW_FMT_Q3SND ? vw_q3snd_decode(d.data(), d.size(), &sound)
                                       : vw_decode_sound_bytes(format, d.data(), d.size(), &sound);
  if (e != VW_OK) return e;
  if (sound.info.channels == 0 || sound.info.channels > 8) return VW_E_UNREADABLE;
  f->channels = sound.info.channels;
  f->bits = 16;
  f->rate = sound.info.rate;
  f->block_align = uint16_t(2 * sound.info.channels);
  f->bytes.resize(sound.samples.size() * 2);
  for (size_t i = 0; i < sound.samples.size(); ++i) {
    const auto u = uint16_t(sound.samples[i]);
    f->bytes[2 * i] = uint8_t(u);
    f->bytes[2 * i + 1] = uint8_t(u >> 8);
  }
  return VW_OK;
}

}  // namespace

VokResult vw_viewer_sound(VokInterface* viewer, const VwPlayForm** out) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (!viewer || viewer->ops != reinterpret_cast<const VokOp*>(&kAssetOps)) return VW_RESULT_UNREADABLE;
  Viewer* v = viewer_of(viewer);
  if (v->category != VW_SOUND) return VW_RESULT_UNREADABLE;
  if (!v->form_made) {
    VwPlayForm f;
    int e = VW_OK;
    try {
      e = make_play_form(v->format, v->media, &f);
    } catch (const std::bad_alloc&) {
      e = VW_E_NOMEMORY;
    }
    if (e != VW_OK) return e == VW_E_NOMEMORY ? VOK_E_NOMEMORY : VW_RESULT_UNREADABLE;
    v->form = std::move(f);
    v->form_made = true;
  }
  *out = &v->form;
  return VOK_OK;
}

void vw_viewer_play_settings(VokInterface* viewer, uint32_t* rate, uint32_t* passes) {
  const Viewer* v = viewer_of(viewer);
  *rate = uint32_t((uint64_t(v->play_rate) << 16) / 100);
  *passes = uint32_t(v->play_count);
}

int vw_make_picture(uint16_t format, const uint8_t* data, size_t size,
                    std::shared_ptr<const VwPicture>* out) {
  out->reset();
  try {
    VwImage image;
    if (int e = vw_decode_image(format, data, size, &image, VW_ORDER_BGRA)) return e;
    auto p = std::make_shared<VwPicture>();
    // A picture its reader found opaque throughout (a JPEG always) needs
    // no pass over its pixels.
    fill_picture(image, !image.has_alpha, p.get());
    if (format == VW_FMT_WMF) p->records.assign(data, data + size);
    *out = std::move(p);
  } catch (const std::bad_alloc&) {
    return VW_E_NOMEMORY;
  }
  return VW_OK;
}

VokResult vw_create_viewer(uint16_t format, const std::vector<uint8_t>& data,
                           std::shared_ptr<const VwPicture> picture, VokInterface* host_callback,
                           char* type_name, uint32_t type_name_size, VokInterface** out, int* alive) {
  if (!out) return VOK_E_BADARG;
  *out = nullptr;
  if (type_name && type_name_size) type_name[0] = '\0';
  const VwFormatInfo* f = vw_format_info(format);
  if (!f || !f->readable) return VW_RESULT_UNREADABLE;
  auto* v = new (std::nothrow) Viewer{};
  if (!v) return VOK_E_NOMEMORY;
  v->ops = &kAssetOps;
  v->refs = 1;
  v->alive = alive;
  v->format = format;
  v->category = f->category;
  v->bytes = uint32_t(data.size());
  v->play_rate = 100;
  v->play_count = 1;
  ++*alive;
  VokInterface* self = reinterpret_cast<VokInterface*>(v);
  int e = VW_OK;
  try {
    if (f->category == VW_PICTURE) {
      if (!picture) e = vw_make_picture(format, data.data(), data.size(), &picture);
      v->picture = std::move(picture);
    } else if (format == VW_FMT_Q3SND) {
      VwSound sound;
      e = vw_q3snd_decode(data.data(), data.size(), &sound);
      v->sound = sound.info;
      v->media = data;
    } else {
      e = vw_sound_info(format, data.data(), data.size(), &v->sound);
      v->media = data;
    }
  } catch (const std::bad_alloc&) {
    e = VW_E_NOMEMORY;
  }
  if (e != VW_OK) {
    a_release(self);
    return e == VW_E_NOMEMORY ? VOK_E_NOMEMORY : VW_RESULT_UNREADABLE;
  }
  if (host_callback) {
    reinterpret_cast<const VokUnknownOps*>(host_callback->ops)
        ->query(host_callback, &IID_IVokDvValue, &v->values);
  }
  if (!v->values) {
    // Without the host's values no property can be named or answered.
    a_release(self);
    return VOK_E_NOSERVICES;
  }
  const char* kind = f->category == VW_PICTURE ? "Image" : "Sound";
  if (type_name && type_name_size > std::strlen(kind)) std::memcpy(type_name, kind, std::strlen(kind) + 1);
  *out = self;
  return VOK_OK;
}
