// The video functions of the expression language (VideoDisplay to
// VideoSend): each makes video ready without questions and sends its
// messages to whatever driver is in place.
#include "media/vdofunc.h"

#include <cstdlib>
#include <string>

#include "display/color_w.h"
#include "display/screen_w.h"
#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "media/vdodrv.h"
#include "media/vdoicon.h"
#include "win/gdi.h"
#include "win/gdi_bitmap.h"

namespace {

// Setting 3 is the one that turns on the normal flag in the play record; the other settings play
// with the flag at 0.
constexpr int kNormalSpeed = 3;
constexpr int kMessageSetup = 19;
constexpr int kWordChromaKey = 5;

// A missing argument and one that is not an integer both come out as 0, so the functions below
// need no check of argc but cannot tell a missing argument from a given 0.
int32_t arg(int argc, ExprValue* args, int n) {
  return argc > n && args[n].kind == VK_INTEGER ? ev_integer(&args[n]) : 0;
}

int32_t f_videodisplay(int argc, ExprValue* args) {
  // The result is not looked at: when no driver could be loaded, video_send answers 4 instead of
  // calling an entry.
  video_open();
  video_send(VDM_VIDEO, arg(argc, args, 0) ? 1 : 0);
  return 0;
}

int32_t f_videosound(int argc, ExprValue* args) {
  video_open();
  const int channel = arg(argc, args, 0);
  if (channel >= 1 && channel <= 3) video_audio(channel, arg(argc, args, 1) != 0);
  return 0;
}

// The sign picks the direction and the size the speed: -3 sets speed 3 and plays in reverse to the
// start frame with the normal flag on, while 0 stops the player.
int32_t f_videospeed(int argc, ExprValue* args) {
  video_open();
  const int32_t speed = arg(argc, args, 0);
  if (std::abs(speed) > 5) return 0;
  if (speed > 0) {
    video_set_speed(speed);
    video_play_to(video_end_frame(), speed == kNormalSpeed, 0);
  } else if (speed < 0) {
    video_set_speed(-speed);
    video_play_to(video_start_frame(), -speed == kNormalSpeed, 1);
  } else {
    vdo_stop();
  }
  return 0;
}

int32_t f_videotext(int argc, ExprValue* args) {
  video_open();
  const std::string text = argc > 0 && args[0].kind == VK_STRING ? ev_value_as_text(&args[0]) : "";
  const uint32_t icon = video_current_icon();
  // The record points into `text`, which therefore has to outlive the send. Without a current icon
  // the frame-number flag is 0.
  VdoTextRecord r{text.c_str(), static_cast<int16_t>(arg(argc, args, 1)),
                  icon ? video_icon_settings(icon).frame_numbers : 0};
  video_send(VDM_TEXT, reinterpret_cast<intptr_t>(&r));
  return 0;
}

int32_t f_videopause(int, ExprValue*) {
  video_open();
  vdo_stop();
  return 0;
}

int32_t f_videoplay(int argc, ExprValue* args) {
  video_open();
  const int32_t frame = arg(argc, args, 0);
  // The direction comes from the frame the player is at: from 500, a target of 200 plays in
  // reverse and 800 plays forward. The comparison sees the frame as given; video_play_to limits it
  // to 1 to 65535 afterwards.
  video_play_to(frame, video_state().speed == kNormalSpeed, frame < video_current_frame());
  return 0;
}

int32_t f_videostep(int argc, ExprValue* args) {
  video_open();
  video_send(arg(argc, args, 0) ? VDM_STEP_BACKWARD : VDM_STEP_FORWARD, 0);
  return 0;
}

int32_t f_videoseek(int argc, ExprValue* args) {
  video_open();
  const int32_t frame = arg(argc, args, 0);
  // Frames start at 1, so 0, a negative number or a missing argument seeks to frame 1.
  video_send(VDM_SEEK, frame < 1 ? 1 : frame);
  return 0;
}

int32_t f_videochromakey(int argc, ExprValue* args) {
  video_open();
  if (!scr_window()) return 0;
  uint32_t colour = 0;
  // The first component lands in the lowest byte: 0xFFFF, 0x8000, 0 gives 0x0080FF.
  if (argc >= 3) {
    // Each component is given in 16 bits; its high byte is the colour's.
    for (int n = 0; n < 3; ++n) colour |= (static_cast<uint32_t>(arg(argc, args, n)) >> 8 & 0xFF) << (8 * n);
  } else {
    // With fewer than three arguments the first one is taken as the finished colour value.
    colour = static_cast<uint32_t>(arg(argc, args, 0));
  }
  video_chroma_key(colour);
  return 0;
}

win::HGLOBAL f_videosend(int argc, ExprValue* args) {
  video_open();
  const std::string command = argc > 0 && args[0].kind == VK_STRING ? ev_value_as_text(&args[0]) : "";
  char reply[VDO_REPLY_SIZE] = "";
  // A refused command and an empty reply look the same to the expression: both give a null handle.
  if (video_send_command(command.c_str(), arg(argc, args, 1), reply, sizeof reply) != 0 || !reply[0])
    return nullptr;
  // The reply buffer ends with this call, so the result is a copy, one byte longer than the text
  // for its NUL: "OK" takes 3 bytes.
  return mem_new_copy(reply, static_cast<uint32_t>(std::char_traits<char>::length(reply) + 1));
}

}  // namespace

namespace {

// The colour with its nearest index in a palette; an overlay that refuses
// it is named to the author.
int16_t send_chroma_key(win::HPALETTE palette, uint32_t colour) {
  // An overlay without a chroma key counts as success, so no message appears.
  if (video_state().no_chroma_key) return 0;
  const int index = static_cast<int>(win::GetNearestPaletteIndex(palette, colour));
  const int16_t answer = video_send_chroma_key(index, colour);
  if (answer != 0) show_message(kMessageSetup, kWordChromaKey, video_state().overlay_name);
  return answer;
}

win::HPALETTE system_palette() {
  return win::handle_from<win::HPALETTE>(win::GetStockObject(win::DEFAULT_PALETTE).v);
}

}  // namespace

int16_t video_chroma_key(uint32_t colour) {
  return send_chroma_key(system_palette(), colour);
}

int16_t video_set_chroma_key(uint32_t colour) {
  if (!scr_window()) return 0;
  const win::HPALETTE palette = color_current_palette();
  // Without a current palette the index is looked up in the system's stock palette, which must not
  // be deleted.
  return send_chroma_key(palette ? palette : system_palette(), colour);
}

const SfBody kVideoBodies[] = {
    {31063, sf_entry(f_videodisplay)}, {31064, sf_entry(f_videosound)}, {31065, sf_entry(f_videospeed)},
    {31087, sf_entry(f_videotext)},    {31134, sf_entry(f_videopause)}, {31135, sf_entry(f_videoplay)},
    {31136, sf_entry(f_videostep)},    {31137, sf_entry(f_videoseek)},  {31138, sf_entry(f_videochromakey)},
    {31139, sf_entry(f_videosend)},
};
const int kVideoBodyCount = sizeof kVideoBodies / sizeof kVideoBodies[0];
