// Sounds at run time: one sound at a time, played through the viewer
// services' sound channel.
#include "engine/exsound.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/dispobj.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/extask.h"
#include "engine/extrig.h"
#include "engine/exvalues.h"
#include "expr/sysvar.h"
#include "frame/message.h"
#include "host/vwsound.h"
#include "media/medsound.h"
#include "shell/mapprev.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/pending.h"
#include "win/kernel.h"
#include "win/wave.h"

namespace {

// Plays one sound at a time over a single channel, with the whole state in the one player record
// g. A start stops whatever runs, checks the icon's settings, marks the sound as playing in
// begin(), then loads it and hands it to the channel in open_sound(). The engine task and the idle
// poll drive the channel from there, and the task notices the end. Stops, errors and natural ends
// meet in finish(), which releases a waiting flowline, fires the triggers and clears the icon.
// Changes of watched expressions come back in through ex_sound_changed().
constexpr int kMessageSoundError = 90;
constexpr int kErrorNoChannel = 8006;
constexpr uint16_t kSoundObjectSize = 162;

// The sound's display object in the player's private list: it shows
// nothing and keeps which icon's sound, and from where, is loaded.
#pragma pack(push, 2)
struct SoundObject {
  DisplayObject head;
  uint32_t icon;
  uint32_t source;  // the icon whose data it holds (a library icon when linked)
  uint16_t linked;  // read from the file of its location
  uint32_t length;  // bytes of samples
  // The 14 is the four fields above without padding: 4 + 4 + 2 + 4 bytes under 2-byte packing. A
  // new field must be taken out of this reserve, or the size check below fails.
  uint8_t reserved[kSoundObjectSize - sizeof(DisplayObject) - 14];
};
#pragma pack(pop)
static_assert(sizeof(SoundObject) == kSoundObjectSize);

int32_t sound_object_message(DisplayObject* o, int32_t code, DisplayMessageArgs* a) {
  switch (code) {
    case DM_DRAW:
    case DM_ERASE:
    case DM_REDRAW:
    case DM_INVALIDATE:
      return 0;
    default:
      return dobj_default_message(o, code, a);
  }
}

struct SoundPlayer {
  bool silenced = false;
  bool playing = false;
  bool paused = false;
  bool prerolling = false;
  bool task = false;
  // True only around sch_poll(): a finish() arriving then just sets stop_requested, and the poller
  // carries it out afterwards.
  bool polling = false;
  bool stop_requested = false;
  bool wait = false;
  uint32_t icon = 0;
  // The icon that was current when a waiting sound began; it may differ from the sound's own icon.
  uint32_t key = 0;
  uint32_t resume_icon = 0;
  int32_t times = 0;
  bool perpetual = false;
  int play_mode = 0;
  SoundChannel* channel = viewer_sound_channel();
  MedSound media;
  DisplayList list{};
  uint32_t node = 0;  // the sound's display object in `list`
  bool replay = false;
  uint32_t rate = SCH_RATE_NORMAL;
  uint32_t last_poll = 0;
  int wave_devices = -1;
  uint32_t preview = 0;  // the icon played as an authoring preview
};

SoundPlayer g;

int timing_of(uint32_t icon) {
  return static_cast<int>(nd_get_attr(icon, SND_ATTR_TIMING));
}
int play_mode_of(uint32_t icon) {
  return static_cast<int>(nd_get_attr(icon, SND_ATTR_PLAY_MODE));
}

void notify_playing_state() {
  static const int number = sysvar_lookup("SoundPlaying");
  if (number > 0) ex_notify_trigger(1, static_cast<uint32_t>(number));
}

int32_t preroll_of(uint32_t icon) {
  static const int number = sysvar_lookup("GlobalPreroll");
  if (number <= 0) return 0;
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(0, number, icon, &v);
  ev_convert_value(&v, VK_INTEGER);
  const int32_t value = ev_integer(&v);
  ev_free_value(&v);
  return value;
}

// Called at once by begin() when there is no preroll, else when a poll of the channel asks for
// attention.
void progress() {
  g.prerolling = false;
  if (g.icon) ex_notify_trigger(24, g.icon);
  notify_playing_state();
}

// Empties the list by freeing and recreating it, so that the next sound has a list to append to.
// The zeroed node makes a second call do nothing.
void free_sound_object() {
  if (!g.node) return;
  DisplayMessageArgs a;
  dobj_clear_args(&a);
  dobj_broadcast(&g.list, 0, DM_ERASE, &a);
  dml_free(&g.list);
  dml_create(&g.list);
  g.node = 0;
}

// Must follow a successful med_sound_load(): linked and length are taken from g.media.
uint32_t make_sound_object(uint32_t icon) {
  SoundObject o{};
  o.head.length = sizeof o;
  o.head.message = sound_object_message;
  o.icon = icon;
  o.source = med_sound_source(icon);
  o.linked = g.media.linked ? 1 : 0;
  o.length = static_cast<uint32_t>(g.media.data.size());
  return dml_append(&g.list, &o.head);
}

void report_error(uint32_t icon, int error) {
  if (g.silenced) return;
  char title[64] = "";
  ttl_get_icon_title(icon, title, sizeof title);
  // Word choice 1: the internal sound driver reports it.
  if (show_message(kMessageSoundError, 1, title, med_sound_error_text(error)) == 2) g.silenced = true;
}

// Acts once per sound: playing is cleared before anything is called, so a stop made from within
// the calls below finds nothing to finish.
void finish() {
  if (g.polling) {
    g.stop_requested = true;
    return;
  }
  if (!g.playing) return;
  g.playing = false;
  g.paused = false;
  const uint32_t icon = g.icon;
  // At most one release is made. With key 5, icon 9 and resume icon 12, icon 12 is resumed and the
  // wait on 5 is not reported; with key 9 the wait comes first.
  if (g.wait && g.key && g.key == icon) {
    ex_wait_done(g.key);
  } else if (g.resume_icon) {
    const uint32_t resume = g.resume_icon;
    g.resume_icon = 0;
    ex_resume_after_sound(resume);
  } else if (g.wait && g.key) {
    ex_wait_done(g.key);
  }
  g.replay = false;
  if (icon) {
    ex_notify_trigger(22, icon);
    ex_notify_trigger(24, icon);
  }
  if (g.preview && g.preview == icon) {
    g.preview = 0;
    map_end_sound_preview();
  }
  g.icon = 0;
  g.key = 0;
  g.wait = false;
  notify_playing_state();
  // The samples are released last; stop() and sound_ended() have halted the channel by then.
  g.media = MedSound{};
}

// Forced, it halts the channel even when the player holds that nothing plays, as before a new
// start. Unforced with nothing playing, it still drops the display object a perpetual sound left
// behind.
void stop(bool forced) {
  if (g.playing || forced) {
    if (g.channel) sch_stop(g.channel);
    free_sound_object();
    g.rate = SCH_RATE_NORMAL;
    finish();
  }
  free_sound_object();
}

void sound_ended() {
  if (g.channel) sch_stop(g.channel);
  // A perpetual sound keeps its loaded sound for the next start.
  if (!g.perpetual) free_sound_object();
  g.rate = SCH_RATE_NORMAL;
  finish();
}

void begin(uint32_t icon, int wait_request, int timing) {
  g.prerolling = false;
  g.icon = icon;
  g.wait = wait_request != 0;
  g.playing = true;
  g.paused = false;
  // Only timing 0 holds the flowline. A concurrent sound from the flowline has wait set but key 0,
  // so finish() reports no wait as done.
  if (g.wait && timing == 0) {
    g.key = ex_current_icon();
    ex_set_kernel_state(EXK_WAIT);
  }
  // With media loaded ahead, the sound counts as not yet heard until the
  // channel first reports it under way.
  g.prerolling = preroll_of(icon) > 0;
  ex_notify_trigger(22, icon);
  if (!g.prerolling) progress();
}

int open_sound() {
  if (!g.channel) return kErrorNoChannel;
  const int r = med_sound_load(g.icon, &g.media);
  if (r != MED_SOUND_OK) return r;
  g.node = make_sound_object(g.icon);
  if (!g.node) return MED_SOUND_NO_MEMORY;
  double percent = 100;
  g.rate = ex_eval_icon_number(g.icon, SND_EXPR_SPEED, &percent) ? ex_sound_rate_for_percent(percent)
                                                                 : SCH_RATE_NORMAL;
  // Mode 1 with times 3 asks for 3 passes. Mode 2 asks for 0 while its condition is false, and the
  // watch on that condition brings the stop.
  uint32_t passes = 1;
  if (g.play_mode == 1 && g.times > 1)
    passes = static_cast<uint32_t>(g.times);
  else if (g.play_mode == 2 && !ex_eval_icon_bool(g.icon, SND_EXPR_UNTIL, 0))
    passes = 0;
  const int error = sch_play(g.channel, g.media.format, g.media.data.data(), passes, g.rate);
  // Nothing plays: no object may go on naming the sound's source.
  if (error) free_sound_object();
  return error;
}

double number_of(const ExprValue* value) {
  // The caller keeps its value: convert a copy of our own, so that text or
  // a list the value holds is released once, by its owner.
  ExprValue v;
  if (ev_copy_value(&v, value) != 0) return 0;
  ev_convert_value(&v, VK_REAL);
  const double n = ev_real(&v);
  ev_free_value(&v);
  return n;
}

}  // namespace

// The old list is freed first because resetting g would lose it. If the new list cannot be made
// the channel is dropped too, so later starts fail with 8006.
int ex_sound_init() {
  dml_free(&g.list);
  g = SoundPlayer{};
  g.channel = viewer_sound_channel();
  if (!g.channel) return 0;
  if (!dml_create(&g.list)) {
    g.channel = nullptr;
    return 0;
  }
  return 1;
}

void exsound_shutdown() {
  // Cleared first so that finish() does not report a wait as done during shutdown.
  g.wait = false;
  stop(true);
  // stop() may have recreated the list while emptying it, so it is freed only now.
  dml_free(&g.list);
  if (g.channel) sch_release(g.channel);
  g = SoundPlayer{};
}

int ex_sound_module_proc(EngineMessage* m) {
  switch (m->code) {
    case EM_STARTUP:
      ex_sound_init();
      return 0;
    case EM_INIT:
      if (m->state) m->state[0] = 0;
      m->state_length = 1;
      return 0;
    // These messages stop whatever plays, not just perpetual sounds.
    case EM_SAVE:
    case EM_FREE:
    case EM_RESET:
    case EM_PAUSE:
    case EM_WINDOW_DESTROYED:
      ex_stop_perpetual_sound();
      return 0;
    case EM_EDIT:
      if (m->notice_kind == EX_EDIT_ICONS_DELETED && g.playing && g.icon && !nd_is_valid_icon(g.icon)) {
        g.perpetual = false;
        stop(false);
      }
      return 0;
    default:
      return 0;
  }
}

void ex_play_sound_icon(uint32_t icon, int from_flowline) {
  const int start_now = !from_flowline || ex_eval_icon_bool(icon, SND_EXPR_START, 1);
  ex_start_sound(icon, from_flowline, start_now, timing_of(icon), play_mode_of(icon));
}

// The old sound is stopped even when the new one turns out not to start. With start_now 0 and
// timing 1 the call only silences the player; with timing 2 it goes on, because the watches must
// still be set.
void ex_start_sound(uint32_t icon, int wait_request, int start_now, int timing, int play_mode) {
  stop(true);
  g.perpetual = timing == 2;
  if (!start_now && !g.perpetual) return;
  if (!icon || !nd_is_valid_icon(icon)) return;
  // A linked icon whose library is not open has no sound to play.
  if (!med_sound_source(icon)) return;
  g.play_mode = play_mode;
  if (play_mode == 1) {
    g.times = ex_eval_icon_int(icon, SND_EXPR_TIMES, 1);
    // A count of 0 or less returns before begin(), so no trigger fires and the flowline is not
    // held.
    if (g.times < 1) return;
    begin(icon, wait_request, timing);
  } else if (play_mode == 2) {
    if (!g.perpetual && ex_eval_icon_bool(icon, SND_EXPR_UNTIL, 0)) return;
    begin(icon, wait_request, timing);
    ex_activate_trigger(TRIG_SOUND, icon, SND_EXPR_UNTIL, TRF_BOOLEAN, 0);
    g.times = -1;
  } else {
    begin(icon, wait_request, timing);
    g.times = 1;
  }
  if (g.perpetual) {
    ex_activate_trigger(TRIG_SOUND, icon, SND_EXPR_START, TRF_BOOLEAN, 0);
    ex_activate_trigger(TRIG_SOUND, icon, SND_EXPR_SPEED, 0, 0);
  }
  // A perpetual sound not yet due ends its run here: finish() clears the icon but leaves
  // g.perpetual and the watches, so a later change of the start condition can play it.
  if (!start_now) {
    finish();
    return;
  }
  // begin() has already marked the sound as playing and may have put the kernel in its wait, so a
  // failure must go through finish().
  if (const int error = open_sound()) {
    report_error(icon, error);
    finish();
    return;
  }
  g.last_poll = win::GetTickCount();
  // The task is what notices the end, so if it cannot be had the sound is stopped at once.
  if (!g.task) {
    if (ex_task_ensure(EXT_SOUND, 0, 0, SND_POLL_MS))
      g.task = true;
    else
      stop(false);
  }
}

bool ex_preview_sound(uint32_t icon) {
  // Cleared before the start, whose stop would otherwise report an earlier preview as ended.
  g.preview = 0;
  ex_start_sound(icon, 0, 1, 1, 0);
  if (!g.playing || g.icon != icon) return false;
  g.preview = icon;
  return true;
}

void ex_replay_sound(uint32_t icon) {
  g.replay = true;
  ex_play_sound_icon(icon, 0);
}

void ex_set_sound_resume_icon(uint32_t icon) {
  g.resume_icon = icon;
}

void ex_stop_sound() {
  stop(false);
}

void ex_stop_perpetual_sound() {
  if (!g.playing) return;
  g.perpetual = false;
  stop(false);
}

// Answers 1 to be called again and 0 when the sound is over. A stop deferred during the poll below
// leaves playing false, so the call falls through to the end.
int ex_sound_task(int32_t, int32_t) {
  if (g.stop_requested) {
    g.stop_requested = false;
    finish();
    return 1;
  }
  if (g.channel && g.playing) {
    g.polling = true;
    const int attention = sch_poll(g.channel);
    g.polling = false;
    if (attention) progress();
    if (g.stop_requested) {
      g.stop_requested = false;
      finish();
    }
  }
  if (g.icon) ex_notify_trigger(21, g.icon);
  if (g.playing && g.paused) return 1;
  if (g.playing && g.channel && sch_state(g.channel) == 1) return 1;
  g.task = false;
  sound_ended();
  return 0;
}

void ex_poll_sound() {
  if (!g.playing || !g.channel) return;
  const uint32_t now = win::GetTickCount();
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 50 gives 66, still
  // under 100, so no poll yet.
  if (now - g.last_poll < static_cast<uint32_t>(SND_POLL_MS)) return;
  g.last_poll = now;
  g.polling = true;
  const int attention = sch_poll(g.channel);
  g.polling = false;
  if (attention) progress();
  // A stop that came while the channel was being polled is made now.
  if (g.stop_requested) {
    g.stop_requested = false;
    finish();
  }
}

uint32_t ex_sound_rate_for_percent(double percent) {
  // One percent is 655.36 in 16.16, so 100 gives 65536 and 50 gives 32768. The negated test below
  // sends zero, negative values and NaN to 1 before any cast.
  const double rate = percent * 655.36;
  if (!(rate >= 1)) return 1;
  if (rate >= SCH_RATE_MAX) return SCH_RATE_MAX;
  return static_cast<uint32_t>(rate);
}

void ex_sound_changed(uint32_t icon, int16_t property, double value) {
  switch (property) {
    case SND_EXPR_SPEED:
      if (!g.playing || icon != g.icon) return;
      g.rate = ex_sound_rate_for_percent(value);
      if (g.channel) sch_set_rate(g.channel, g.rate);
      ex_notify_trigger(24, icon);
      return;
    case SND_EXPR_START:
      // A true condition restarts the icon's own sound but does not interrupt another icon's.
      if ((g.playing && icon != g.icon) || value == 0) return;
      ex_start_sound(icon, 0, 1, timing_of(icon), play_mode_of(icon));
      return;
    case SND_EXPR_UNTIL:
      if (g.playing && icon == g.icon) {
        if (value != 0) {
          g.perpetual = false;
          stop(false);
          ex_deactivate_trigger(icon, SND_EXPR_UNTIL);
        }
      } else if (!g.perpetual) {
        // The icon's sound is not playing, so the watch is spent; a perpetual sound keeps it for
        // the next start.
        ex_deactivate_trigger(icon, SND_EXPR_UNTIL);
      }
      return;
    default:
      ex_start_sound(icon, 0, 1, timing_of(icon), play_mode_of(icon));
      return;
  }
}

void ex_sound_trigger(uint32_t owner, int16_t expression, ExprValue* value, int32_t) {
  ex_sound_changed(owner, expression, value ? number_of(value) : 0);
}

uint32_t ex_playing_sound_icon() {
  return g.playing ? g.icon : 0;
}
int ex_sound_is_playing() {
  return g.playing ? 1 : 0;
}
int ex_sound_audible() {
  return g.playing && !g.paused && !g.prerolling ? 1 : 0;
}
uint32_t ex_sound_rate() {
  return g.playing ? g.rate : 0;
}
// Widened to 64 bits so the product cannot overflow, then truncated: a speed of 33 is kept as
// 21626 and reads back as 32.
int32_t ex_sound_rate_percent() {
  return static_cast<int32_t>(static_cast<uint64_t>(ex_sound_rate()) * 100 / SCH_RATE_NORMAL);
}

int ex_sound_pause_playing(int pause) {
  if (!g.playing || !g.channel) return kErrorNoChannel;
  const int r = pause ? sch_pause(g.channel) : sch_resume(g.channel);
  // Recorded only if the channel agreed; the watches are notified either way.
  if (r == SCH_OK) g.paused = pause != 0;
  notify_playing_state();
  return r == SCH_OK ? 0 : kErrorNoChannel;
}

int ex_sound_seek_bytes(uint32_t bytes) {
  if (!g.playing || !g.channel || sch_seek(g.channel, bytes) != SCH_OK) return kErrorNoChannel;
  if (!g.paused) sch_resume(g.channel);
  return 0;
}

int ex_sound_position(uint32_t* bytes) {
  if (!g.playing || !g.channel) return kErrorNoChannel;
  return sch_position(g.channel, bytes) == SCH_OK ? 0 : kErrorNoChannel;
}

int ex_sound_play_icon(uint32_t icon) {
  if (!icon || !nd_is_valid_icon(icon)) return kErrorNoChannel;
  ex_play_sound_icon(icon, 0);
  return g.playing && g.icon == icon ? 0 : kErrorNoChannel;
}

int ex_sound_pause_icon(uint32_t icon, int pause) {
  if (!g.playing || g.icon != icon) return kErrorNoChannel;
  return ex_sound_pause_playing(pause);
}

int ex_sound_seek_icon(uint32_t icon, int32_t ms) {
  if (!g.playing || g.icon != icon) return kErrorNoChannel;
  // By the loaded sound's own format, stored or linked; whole blocks, and
  // never past the end.
  const SoundFormat& f = g.media.format;
  if (!f.block_align || !(f.rate > 0)) return kErrorNoChannel;
  // At 22050 Hz with 4-byte blocks, 333 ms is 29370.6 bytes, cut to 29370 and then to the block
  // start 29368. Comparing as double before the cast keeps a huge position in range.
  const double at = ms > 0 ? static_cast<double>(ms) * f.rate / 1000.0 * f.block_align : 0;
  uint32_t bytes = at < f.length ? static_cast<uint32_t>(at) : f.length;
  bytes = bytes / f.block_align * f.block_align;
  return ex_sound_seek_bytes(bytes);
}

int ex_sound_info(uint32_t icon, SoundInfo* out) {
  if (!out || !icon || !nd_is_valid_icon(icon)) return 8004;
  *out = SoundInfo{};
  SoundFormat f;
  const uint32_t source = med_sound_source(icon);
  if (!source) return kErrorNoChannel;
  // A stored header answers without loading any samples; otherwise the sound has to be loaded for
  // its format.
  if (nd_get_len(source, SND_TAG_HEADER) != 0) {
    const uint16_t length = nd_get_len(source, SND_TAG_HEADER);
    if (length < SND_HEADER_SIZE) return kErrorNoChannel;
    uint8_t header[SND_HEADER_SIZE];
    nd_get_block(source, SND_TAG_HEADER, header, SND_HEADER_SIZE);
    // The header alone: its own fields are reported even when no data is
    // there to check the length against.
    snd_read_header(header, SND_HEADER_SIZE, UINT32_MAX, &f);
  } else {
    MedSound linked;
    if (med_sound_load(icon, &linked) != MED_SOUND_OK) return kErrorNoChannel;
    f = linked.format;
  }
  if (f.channels == 0) return kErrorNoChannel;
  out->rate = f.rate;
  out->bits = f.bits;
  out->channels = f.channels;
  out->length = f.length;
  std::snprintf(out->format, sizeof out->format, "%s",
                f.encoding == SND_ENCODING_ADPCM    ? "ADPCM"
                : f.encoding == SND_ENCODING_PACKED ? "Compressed"
                                                    : "PCM");
  return 0;
}

int ex_load_sound(uint32_t icon, int16_t* tag, int* linked) {
  if (!icon || !nd_is_valid_icon(icon) || !tag || !linked) return 8004;
  const int16_t location = *tag > 0 ? *tag : MED_SOUND_TAG_LOCATION;
  MedSound media;
  const int r = med_sound_load(icon, &media, location);
  if (r != MED_SOUND_OK) return r;
  *tag = media.linked ? location : SND_TAG_HEADER;
  *linked = media.linked ? 1 : 0;
  return 0;
}

uint32_t ex_sound_object_source() {
  if (!g.node || !dml_lock(&g.list)) return 0;
  uint32_t source = 0;
  // Copied out while the list is locked, so the pointer is not used after the unlock.
  if (DisplayObject* o = dml_find(&g.list, g.node)) {
    SoundObject so;
    std::memcpy(&so, o, sizeof so);
    source = so.source;
  }
  dml_unlock(&g.list);
  return source;
}

uint32_t ex_sound_bytes_to_time(uint32_t icon, uint32_t bytes) {
  SoundInfo info;
  // The header's fields come unchecked from the piece: a rate that is no
  // number or a sample of no whole byte gives no time.
  if (ex_sound_info(icon, &info) != 0 || !(info.rate > 0) || !std::isfinite(info.rate)) return 0;
  // 22050 Hz, 2 channels and 16 bits make 88200 bytes a second, so 44100 bytes last 500 ms.
  // Results too long for 32 bits are held at the maximum.
  const double byte_rate = info.rate * info.channels * info.bits / 8;
  if (!(byte_rate >= 1)) return 0;
  const double ms = bytes * 1000.0 / byte_rate;
  return ms < 4294967295.0 ? static_cast<uint32_t>(ms) : UINT32_MAX;
}

uint32_t ex_sound_time_to_bytes(uint32_t icon, uint32_t ms) {
  SoundInfo info;
  if (ex_sound_info(icon, &info) != 0 || !(info.rate > 0) || !std::isfinite(info.rate)) return 0;
  // Whole bytes per block; 4-bit mono gives 0 and is refused.
  const uint32_t align = static_cast<uint32_t>(info.channels * info.bits / 8);
  if (align == 0) return 0;
  const double bytes = ms * info.rate * align / 1000.0;
  // Too large a result becomes the highest whole block, 4294967292 for blocks of 4. Otherwise it
  // is rounded down: 5 ms at 22050 Hz is 441 bytes, answered as 440.
  if (!(bytes < 4294967295.0)) return UINT32_MAX / align * align;
  return static_cast<uint32_t>(bytes) / align * align;
}

int ex_wave_out_devices() {
  if (g.wave_devices < 0) g.wave_devices = static_cast<int>(win::waveOutGetNumDevs());
  return g.wave_devices;
}

int ex_sound_errors_silenced() {
  return g.silenced ? 1 : 0;
}
