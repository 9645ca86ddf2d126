// Video icons at run time: the engine's video module, the start of a video
// icon, its task and trigger, and the player operations they use.
#include "media/vdoicon.h"

#include <cstring>

#include "display/color.h"
#include "display/screen_w.h"
#include "engine/exeval.h"
#include "engine/exkernel.h"
#include "engine/exobj.h"
#include "engine/extrig.h"
#include "engine/xv.h"
#include "expr/evxvert.h"
#include "frame/le.h"
#include "frame/set.h"
#include "media/vdoctl.h"
#include "media/vdodrv.h"
#include "media/vdofunc.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "win/user.h"

namespace {

// Shift and mask name the same bit: bit(3) has the mask 8.
constexpr IconAttrKey bit(int shift) {
  return nd_attr_key(2, 0, shift, 1 << shift);
}
// The mask 0x38 covers bits 3 to 5, so the rate can hold 0 to 7; the freeze field below takes the
// two bits above it.
constexpr IconAttrKey kRate = nd_attr_key(2, 1, 3, 0x38);
constexpr IconAttrKey kFreeze = nd_attr_key(2, 1, 6, 0xC0);
constexpr int kNormalSpeed = 3;
// The debugger's step modes that a video icon tells of its start and end.
constexpr int kStepInto = 1, kStepOver = 2;

// The order matters: the type is read after the icon is known to be valid, so an id of 0 or of a
// deleted icon gives false.
bool is_video_icon(uint32_t icon) {
  return icon && nd_is_valid_icon(icon) && nd_icon_type(icon) == ND_VIDEO;
}

// An expression's value as a whole number; false when the icon has none or
// it cannot be evaluated.
bool expr_number(uint32_t icon, int16_t tag, int32_t* out) {
  ExprValue v{};
  if (ex_eval_icon_expr(icon, tag, &v) != 0) {
    ev_free_value(&v);
    return false;
  }
  // The value is ours: converting it in place releases whatever it held
  // exactly once, and text such as "100" counts as its number.
  ev_convert_value(&v, VK_INTEGER);
  *out = ev_integer(&v);
  ev_free_value(&v);
  return true;
}

// An expression that is missing or fails to evaluate counts as false; the value is freed on both
// paths.
bool expr_true(uint32_t icon, int16_t tag) {
  ExprValue v{};
  if (ex_eval_icon_expr(icon, tag, &v) != 0) {
    ev_free_value(&v);
    return false;
  }
  const bool on = ev_to_boolean(&v) != 0;
  ev_free_value(&v);
  return on;
}

// The driver writes its number through the pointer. If it answers non-zero, whatever it wrote is
// dropped for the fallback; if it answers 0 without writing, the fallback is still in place.
int32_t player_number(int16_t message, int32_t fallback) {
  int32_t n = fallback;
  if (video_send(message, reinterpret_cast<intptr_t>(&n)) != 0) return fallback;
  return n;
}

// The status message goes out only once video is ready, and a null argument asks for the bare
// answer without an out value.
bool player_responds() {
  return video_is_ready() && video_send(VDM_STATUS, 0) == 0;
}

void close_controller() {
  vdo_close_controller();
}

// A Step Over that waits for the icon learns that its play is over.
void tell_step_ended(uint32_t icon) {
  if (ex_step_mode() == kStepOver) ex_step_icon_done(kStepOver, ND_VIDEO, icon);
}

// While the icon's properties dialog is open the author previews the
// whole disc: the icon's frame expressions are not asked.
bool properties_open() {
  const win::HWND d = video_state().properties;
  // The stored handle can outlive its dialog, so the window itself is checked too.
  return d && win::IsWindow(d);
}

// The associated display's object as the overlay's window: its rectangle
// in screen coordinates of the presentation window; false when the icon
// names none or it is not on screen.
bool display_object_rect(uint32_t icon, win::HWND window, win::RECT* out) {
  uint8_t tag[10] = {};
  // The tag block is 10 bytes long, with the display icon at byte 2 and the object number at byte
  // 6; a block of another size counts as no display.
  if (!window || nd_get_block(icon, VDO_TAG_DISPLAY, tag, sizeof tag) != sizeof tag) return false;
  // Only the low 16 bits of the stored icon number are used, joined with the file that is running
  // now.
  const IconId display = nd_make_id(ex_running_file(), le_get32(tag + 2) & 0xFFFFu);
  const int object = le_get16(tag + 6);
  win::RECT r{};
  if (!nd_is_valid_icon(display) || !ex_object_shown(display, object) || !ex_object_rect(display, object, &r))
    return false;
  win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  for (win::POINT& p : corners) {
    // Scene coordinates have to become window coordinates first, because ClientToScreen expects
    // those.
    scr_scene_to_window(&p);
    win::ClientToScreen(window, &p);
  }
  *out = win::RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  return true;
}

}  // namespace

VideoIconSettings video_icon_settings(uint32_t icon) {
  VideoIconSettings s{};
  s.concurrent = nd_get_attr(icon, bit(0));
  s.stop_on_key = nd_get_attr(icon, bit(1));
  s.watch_stop = nd_get_attr(icon, bit(2));
  s.user_control = nd_get_attr(icon, bit(3));
  s.frame_numbers = nd_get_attr(icon, bit(4));
  s.channel2 = nd_get_attr(icon, bit(5));
  s.channel1 = nd_get_attr(icon, bit(6));
  s.video = nd_get_attr(icon, bit(7));
  s.rate = nd_get_attr(icon, kRate);
  s.freeze = nd_get_attr(icon, kFreeze);
  return s;
}

uint32_t video_current_icon() {
  return video_state().icon;
}

void vdo_stop() {
  video_send(VDM_STOP, 0);
}

// The speed is stored before the watchers are notified, so one that reads the rate through
// video_media_variable finds the new value. Without a current icon no one is notified.
void video_set_speed(int speed) {
  video_state().speed = speed;
  video_send(VDM_SPEED, speed);
  if (video_state().icon) ex_notify_trigger(VDO_WATCH_SPEED, video_state().icon);
}

int32_t video_current_frame() {
  return player_number(VDM_FRAME, 0);
}

// 65535, the highest frame a play record takes, stands in when no video icon is current or the
// player refuses the question.
int32_t video_last_frame() {
  if (!is_video_icon(video_state().icon)) return 65535;
  return player_number(VDM_LAST_FRAME, 65535);
}

// The lower of the icon's end frame and the disc's last frame: on a disc of 54000 frames an end of
// 500 gives 500, and an end of 60000 gives 54000.
int32_t video_end_frame() {
  const uint32_t icon = video_state().icon;
  if (!is_video_icon(icon)) return 65535;
  const int32_t last = player_number(VDM_LAST_FRAME, 65535);
  int32_t end = 0;
  if (!properties_open() && expr_number(icon, VDO_EXPR_END, &end) && end < last) return end;
  return last;
}

// A negative start, a failed expression and an open properties dialog all give 0, which
// video_play_to raises to frame 1.
int32_t video_start_frame() {
  const uint32_t icon = video_state().icon;
  int32_t start = 0;
  if (!is_video_icon(icon) || properties_open() || !expr_number(icon, VDO_EXPR_START, &start) || start < 0)
    return 0;
  return start;
}

void video_set_properties_dialog(win::HWND dialog) {
  video_state().properties = dialog;
}

win::HWND video_properties_dialog() {
  return properties_open() ? video_state().properties : win::HWND();
}

void video_remove_overlay() {
  if (!video_state().overlay) return;
  VdoOverlayWindow w{};
  video_send_overlay(VDM_OVERLAY_WINDOW, reinterpret_cast<intptr_t>(&w));
}

void video_place_overlay(uint32_t icon) {
  if (!video_state().overlay) return;
  const win::HWND window = scr_window();
  VdoOverlayWindow w{};
  win::RECT r{};
  // If the icon has no display on screen, the record stays all zero and the send takes the picture
  // away instead of leaving it at its former place.
  if (display_object_rect(icon, window, &r)) {
    w = VdoOverlayWindow{r.left,   r.top,    r.right,
                         r.bottom, window.v, static_cast<uint32_t>(win::GetModuleHandleA(nullptr).v)};
  }
  video_send_overlay(VDM_OVERLAY_WINDOW, reinterpret_cast<intptr_t>(&w));
}

bool video_icon_frame(uint32_t icon, int16_t tag, int32_t* out) {
  return expr_number(icon, tag, out);
}

// Position, playing and length describe the player whatever icon is asked about; the rate is given
// for the current icon alone and is 0 for others.
int32_t video_media_variable(int variable, uint32_t icon) {
  switch (variable) {
    case VDO_MEDIA_POSITION:
      return video_current_frame();
    case VDO_MEDIA_PLAYING:
      return video_player_busy();
    case VDO_MEDIA_LENGTH:
      return video_last_frame();
    case VDO_MEDIA_RATE:
      return icon == video_state().icon ? video_state().speed : 0;
    default:
      return 0;
  }
}

void video_audio(int channel, int on) {
  // The state keeps both channels, because the driver is sent the full set: with both on (3),
  // switching channel 1 off sends 2. Channel 3 changes both at once.
  int& bits = video_state().audio;
  if (channel < 1 || channel > 3) return;
  if (channel == 1 || channel == 3) bits = on ? bits | 1 : bits & ~1;
  if (channel == 2 || channel == 3) bits = on ? bits | 2 : bits & ~2;
  video_send(VDM_AUDIO, bits);
}

// The frame is limited to 1 to 65535 and the flags to 0 or 1 here, so callers may pass raw
// numbers.
int16_t video_play_to(int32_t frame, int normal, int reverse) {
  VdoPlayRecord r{frame < 1 ? 1 : frame > 65535 ? 65535 : frame, normal ? 1 : 0, reverse ? 1 : 0};
  return video_send(VDM_PLAY, reinterpret_cast<intptr_t>(&r));
}

// Sets up overlay, speed, sound and picture for the icon, then plays from its start to its end
// frame. When resuming, the seek and the triggers are left out, so the player goes on from where
// it stands.
void vdo_start_icon(uint32_t icon, int resuming) {
  const VideoIconSettings s = video_icon_settings(icon);
  video_remove_overlay();
  video_set_chroma_key(color_file_key_color());
  // This comes before the speed, because video_set_speed notifies the watchers of the current
  // icon.
  video_state().icon = icon;
  video_set_speed(s.rate);
  int32_t start = 0;
  if (!expr_number(icon, VDO_EXPR_START, &start) || start < 0) start = 0;
  // The disc's last frame, not the end frame: limited by the end frame it
  // would put the start of a reverse range past its own end, so that the
  // play never ran backward.
  int32_t last = player_number(VDM_LAST_FRAME, 65535);
  if (last < 1) last = 1;
  int32_t end = 0;
  const int32_t target = expr_number(icon, VDO_EXPR_END, &end) && end < last ? end : last;
  // A start past the end of the disc is cut to the last frame. With start 900, end 100 and last
  // frame 54000, position is 900 and target 100, so the play runs in reverse.
  const int32_t position = last < start ? last : start;
  const bool reverse = target < position;
  if (!resuming) video_send(VDM_SEEK, position < 1 ? 1 : position);
  video_audio(1, s.channel1);
  video_audio(2, s.channel2);
  video_send(VDM_FRAME_NUMBERS, s.frame_numbers);
  video_send(VDM_VIDEO, s.video);
  video_place_overlay(icon);
  if (ex_step_mode() == kStepInto) ex_step_icon_done(kStepInto, ND_VIDEO, icon);
  // At rate 0 no play is sent, and the disc stays at the frame the seek asked for.
  if (s.rate != 0) video_play_to(target < 0 ? 0 : target, s.rate == kNormalSpeed, reverse);
  if (!resuming) {
    // With a freeze setting the picture outlasts the play, so a trigger watches for the condition
    // that ends it.
    if (s.freeze != 0) ex_activate_trigger(TRIG_VIDEO, icon, VDO_EXPR_UNTIL, TRF_BOOLEAN, 0);
    if (s.watch_stop == 1) ex_activate_trigger(TRIG_VIDEO, icon, VDO_EXPR_STOP_IF, TRF_BOOLEAN, 0);
  }
}

// An open controller counts as busy even while the disc stands still. So does a missing driver,
// since video_send then answers 4; video_task therefore checks video_is_ready first.
int video_player_busy() {
  return video_state().controller || video_send(VDM_BUSY, 0) != 0 ? 1 : 0;
}

// Answers 1 while the icon still has something to wait for and 0 once it is finished.
int video_task(int32_t icon_arg, int32_t /*unused*/) {
  const uint32_t icon = static_cast<uint32_t>(icon_arg);
  const VideoIconSettings s = video_icon_settings(icon);
  // Without a ready player the wait is ended at once, so that the icon does not hold up the flow.
  if (!video_is_ready()) {
    tell_step_ended(icon);
    ex_wait_done(icon);
    return 0;
  }
  if (video_player_busy()) return 1;
  tell_step_ended(icon);
  // An icon that is not concurrent waits with its closing steps until it is the current icon
  // again.
  if (!s.concurrent && ex_current_icon() != icon) return 1;
  if (s.freeze != 0) {
    int32_t end = 0;
    // Freeze 2 holds the end frame: if the play stopped elsewhere, the player is moved there. No
    // seek is sent when it already stands on that frame.
    if (s.freeze == 2 && expr_number(icon, VDO_EXPR_END, &end) && video_current_frame() != end)
      video_send(VDM_SEEK, end < 1 ? 1 : end);
    // If the condition already holds, the picture goes off now and its trigger is dropped;
    // otherwise the picture stays on and video_trigger switches it off later.
    if (expr_true(icon, VDO_EXPR_UNTIL)) {
      video_send(VDM_VIDEO, 0);
      ex_deactivate_trigger(icon, VDO_EXPR_UNTIL);
    } else {
      video_send(VDM_VIDEO, 1);
    }
  } else {
    video_send(VDM_VIDEO, 0);
  }
  // While the program is paused the wait is not reported as done, and a concurrent icon does not
  // report one here.
  if (!ex_is_paused() && !s.concurrent) ex_wait_done(icon);
  // The play is over, so its stop condition need not be watched any longer.
  ex_deactivate_trigger(icon, VDO_EXPR_STOP_IF);
  return 0;
}

void video_trigger(uint32_t icon, int16_t expression, ExprValue* value, int32_t /*argument*/) {
  // A trigger left from an icon that is no longer current must not act on the player.
  if (icon != video_state().icon || !value) return;
  // The caller keeps and frees its value; the truth test frees our own copy.
  ExprValue v;
  if (ev_copy_value(&v, value) != 0) return;
  if (ev_to_boolean(&v) == 0) return;
  if (expression == VDO_EXPR_UNTIL) {
    // While the disc still plays, a true condition changes nothing here; video_task tests it again
    // when the play is over.
    if (video_send(VDM_BUSY, 0) == 0) {
      video_send(VDM_VIDEO, 0);
      ex_deactivate_trigger(icon, VDO_EXPR_UNTIL);
      close_controller();
    }
  } else if (expression == VDO_EXPR_STOP_IF) {
    vdo_stop();
    close_controller();
    // The picture goes off here only if the freeze condition already holds; in the other cases
    // video_task settles the picture once it finds the player idle.
    if (video_icon_settings(icon).freeze != 0 && expr_true(icon, VDO_EXPR_UNTIL)) video_send(VDM_VIDEO, 0);
  }
}

void video_stop_following() {
  if (video_is_ready()) {
    close_controller();
    // This check may ask the user, and the player gets the closing messages only if the devices
    // answered.
    if (video_check_ready(1) == 0) {
      video_remove_overlay();
      vdo_stop();
      video_send(VDM_VIDEO, 0);
    }
  }
  const uint32_t icon = video_state().icon;
  // The triggers are dropped even if video is not ready, but only while the icon still exists as a
  // video icon.
  if (is_video_icon(icon)) {
    ex_deactivate_trigger(icon, VDO_EXPR_UNTIL);
    ex_deactivate_trigger(icon, VDO_EXPR_STOP_IF);
  }
  video_state().icon = 0;
}

int video_done() {
  return !video_state().controller && video_send(VDM_BUSY, 0) == 0 ? 1 : 0;
}

int video_responding() {
  const VdoEntryProc p = video_state().player;
  // The substitute drivers answer the status message with 0 too, so they are ruled out by their
  // entries before a real player is asked.
  return p && p != vdo_inert_driver && p != vdo_failing_driver && video_send(VDM_STATUS, 0) == 0 ? 1 : 0;
}

void video_stop_and_close(uint32_t /*icon*/) {
  vdo_stop();
  close_controller();
}

// Turns the engine's messages into player calls. Each case answers 0, also when the player does
// not respond, so a missing device does not show in the result.
int video_module(EngineMessage* m) {
  VideoState& s = video_state();
  switch (m->code) {
    case EM_STARTUP:
      video_init();
      video_read_settings(&s);
      return 0;
    case EM_INIT:
      // The module keeps one byte of state, set to 0. The length is given even if there is no
      // buffer yet.
      m->state_length = 1;
      if (m->state) m->state[0] = 0;
      return 0;
    case EM_RESTORE: {
      const uint32_t icon = ex_current_icon();
      // The drivers are opened only if the current icon is a video icon, so restoring at another
      // icon does not touch the devices.
      if (!is_video_icon(icon) || video_open() != 0) return 0;
      // A restored icon is started afresh, with the seek to its start frame and its triggers.
      vdo_start_icon(icon, 0);
      const VideoIconSettings set = video_icon_settings(icon);
      if (!set.concurrent && set.user_control) vdo_show_controller(icon);
      return 0;
    }
    case EM_FREE:
      video_close();
      close_controller();
      return 0;
    case EM_RESET:
      if (player_responds()) {
        video_send(VDM_RESET, 0);
        vdo_stop();
      }
      // The icon is forgotten even if the player does not answer; a pause, in contrast, leaves it
      // set.
      s.icon = 0;
      close_controller();
      return 0;
    case EM_PAUSE:
      if (player_responds()) vdo_stop();
      close_controller();
      return 0;
    case EM_RESUME: {
      const uint32_t icon = ex_current_icon();
      // Only a video icon that the engine is waiting at is resumed; it goes on without a seek.
      if (ex_kernel_state() != EXK_WAIT || !is_video_icon(icon)) return 0;
      vdo_start_icon(icon, 1);
      if (video_icon_settings(icon).user_control) vdo_show_controller(icon);
      return 0;
    }
    case EM_EDIT: {
      if (m->notice_kind != EX_EDIT_ICONS_DELETED || !s.icon) return 0;
      // The notice's record holds the set of the icons that go.
      const KeySet going = ex_edit_notice_set(m->notice);
      // The icon counts as gone if it is already invalid or is in the notice's set; the set's
      // handle may be empty and is tested before the lookup.
      const bool gone =
          !nd_is_valid_icon(s.icon) || (going.v && set32_contains(going, static_cast<int32_t>(s.icon)));
      if (!gone) return 0;
      if (video_is_ready()) {
        close_controller();
        if (video_check_ready(1) == 0) {
          video_remove_overlay();
          vdo_stop();
          video_send(VDM_VIDEO, 0);
        }
      }
      // Cleared even if video is not ready, so that later messages do not use the id of a deleted
      // icon.
      s.icon = 0;
      return 0;
    }
    case EM_WINDOW_SHOWN:
    case EM_WINDOW_MOVED:
      // The overlay's rectangle is in screen coordinates, so it has to be sent again when the
      // window appears or moves.
      if (s.overlay && s.icon) video_place_overlay(s.icon);
      return 0;
    case EM_WINDOW_DESTROYED:
      if (player_responds()) vdo_stop();
      // Outside the player's test, because the overlay has its own driver and its picture must go
      // even if the player is silent.
      video_remove_overlay();
      close_controller();
      return 0;
    default:
      return 0;
  }
}
