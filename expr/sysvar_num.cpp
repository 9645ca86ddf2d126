// The evaluator of integer and logical system variables: what the program
// itself can answer (the window, the keyboard and mouse, the clock, icons of
// the store, constants), the engine's answers through its services, and the
// stored value for the rest.
#include <algorithm>
#include <climits>
#include <cstring>

#include "display/pending.h"
#include "display/screen_w.h"
#include "engine/exmovie.h"
#include "engine/exqueue.h"
#include "engine/exsearch.h"
#include "engine/exsound.h"
#include "engine/pending_vars.h"
#include "expr/sysvar.h"
#include "fileops/open.h"
#include "frame/dll_w.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "media/vdoicon.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/record.h"
#include "win/kernel.h"
#include "win/user.h"

namespace {

bool key_down(win::UINT vk) {
  return (win::GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0;
}

int32_t stored_integer(int number) {
  ExprValue v;
  ev_init_value(&v);
  ex_read_stored_variable(0, number, &v);
  ev_convert_value(&v, VK_INTEGER);
  return ev_integer(&v);
}

int date_part(int which) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  intl_split_date(&year, &month, &day, &hour, &minute, &second, intl_now_seconds());
  const int parts[] = {day, month, year, hour, minute, second};
  return parts[which];
}

// The media variables of a movie icon: its frame (from 1), whether it
// plays, its frame count and its rate.
int32_t movie_media(int number, IconId icon) {
  switch (number) {
    case 8367:
      return ex_movie_position(icon);
    case 8368:
      return ex_movie_playing(icon);
    case 8369:
      return ex_movie_length(icon);
    default:
      return ex_movie_rate(icon);
  }
}

// Of a sound icon: position and length in milliseconds, whether it is the
// sound playing, its rate in percent.
int32_t sound_media(int number, IconId icon) {
  const bool playing = ex_sound_is_playing() && ex_playing_sound_icon() == icon;
  switch (number) {
    case 8367: {
      uint32_t bytes = 0;
      return playing && ex_sound_position(&bytes) == 0
                 ? static_cast<int32_t>(std::min<uint32_t>(ex_sound_bytes_to_time(icon, bytes), INT32_MAX))
                 : 0;
    }
    case 8368:
      return playing ? 1 : 0;
    case 8369: {
      SoundInfo info;
      return ex_sound_info(icon, &info) == 0 ? static_cast<int32_t>(std::min<uint32_t>(
                                                   ex_sound_bytes_to_time(icon, info.length), INT32_MAX))
                                             : 0;
    }
    default:
      return playing ? ex_sound_rate_percent() : 100;
  }
}

}  // namespace

int32_t sysvar_numeric(int index, IconId icon) {
  const int number = SV_FIRST + index;
  const win::HWND window = scr_window();
  switch (number) {
    case 8235:    // WindowWidth
    case 8236: {  // WindowHeight
      win::RECT r{};
      if (!window || !win::GetClientRect(window, &r)) return 0;
      return number == 8235 ? r.right - r.left : r.bottom - r.top;
    }
    case 8239:    // CursorX
    case 8240: {  // CursorY
      win::POINT p{};
      win::GetCursorPos(&p);
      if (window) win::ScreenToClient(window, &p);
      return number == 8239 ? p.x : p.y;
    }
    case 8209:    // WindowLeft
    case 8307: {  // WindowTop
      win::POINT p{0, 0};
      if (!window || !win::ClientToScreen(window, &p)) return 0;
      return number == 8209 ? p.x : p.y;
    }
    case 8359:  // MatchCount
      return ex_match_count();
    case 8377:  // SearchPercentComplete
      return ex_search_percent();
    case 8321:  // SoundPlaying
      return ex_sound_is_playing();
    case 8349:  // MoviePlaying
      return ex_movie_playing(0);
    case 8404:  // SoundAvailable
      return ex_wave_out_devices();
    case 8407: {  // SoundBytes
      SoundInfo info;
      return icon && nd_icon_type(icon) == ND_SOUND && ex_sound_info(icon, &info) == 0
                 ? static_cast<int32_t>(std::min<uint32_t>(info.length, INT32_MAX))
                 : 0;
    }
    case 8367:    // MediaPosition
    case 8368:    // MediaPlaying
    case 8369:    // MediaLength
    case 8393: {  // MediaRate
      // Each player answers for its own icons; the others read the stored
      // value.
      static_assert(VDO_MEDIA_POSITION == 8367 && VDO_MEDIA_PLAYING == 8368 && VDO_MEDIA_LENGTH == 8369 &&
                    VDO_MEDIA_RATE == 8393);
      const int type = icon ? nd_icon_type(icon) : -1;
      if (type == ND_MOVIE) return movie_media(number, icon);
      if (type == ND_SOUND) return sound_media(number, icon);
      if (type == ND_VIDEO && nd_id_number(icon) >= 7 && nd_is_valid_icon(icon))
        return video_media_variable(number, icon);
      return stored_integer(number);
    }
    case 8296:  // VideoFrame
      return video_current_frame();
    case 8312:  // VideoDone
      return video_done();
    case 8313:  // VideoResponding
      return video_responding();
    case 8273:  // ShiftDown
      return key_down(win::VK_SHIFT);
    case 8314:  // ControlDown
    case 8274:  // CommandDown
      return key_down(win::VK_CONTROL);
    case 8275:  // AltDown
      return key_down(win::VK_MENU);
    case 8276:  // CapsLock
      return (win::GetKeyState(static_cast<int>(win::VK_CAPITAL)) & 1) != 0;
    case 8277:  // MouseDown
      return key_down(win::VK_LBUTTON);
    case 8354:  // RightMouseDown
      return key_down(win::VK_RBUTTON);
    case 8355:  // MiddleMouseDown
      return key_down(win::VK_MBUTTON);
    case 8382:  // ScreenWidth
      return win::GetSystemMetrics(win::SM_CXSCREEN);
    case 8383:  // ScreenHeight
      return win::GetSystemMetrics(win::SM_CYSCREEN);
    case 8253:  // Day
      return date_part(0);
    case 8255:  // Month
      return date_part(1);
    case 8256:  // Year
      return date_part(2);
    case 8292:  // Hour
      return date_part(3);
    case 8293:  // Minute
      return date_part(4);
    case 8294:  // Sec
      return date_part(5);
    case 8269:  // Machine
    case 8271:  // OSNumber
      return 3;
    case 8385:  // AppType
      return sysvar_program_type(0);
    case 8389:  // NetConnected
      return 0;
    case 8260:  // ExecutingIconID
    case 8380:  // IconID
      return static_cast<int32_t>(icon);
    case 8363:  // RootIcon
      return cur_piece_file() ? static_cast<int32_t>(nd_make_id(cur_piece_file(), 1)) : 0;
    case 8205:  // ChoiceNumber
    case 8227:  // PathSelected
      return icon ? nd_sibling_index(icon) : 0;
    case 8206:  // ChoiceCount
      return icon ? nd_child_count(icon) : 0;
    case 8356:  // PageCount
      return icon && nd_icon_type(icon) == ND_FRAMEWORK ? nd_child_count(icon) : 0;
    case 8287:  // ResponseType
      return icon ? nd_icon_subtype(icon) - 1 : 0;
    case 8304:  // Within
      return icon && ex_running_icon() && nd_is_within(ex_running_icon(), icon) ? 1 : 0;
    case 8210: {  // CorrectChoice
      constexpr IconAttrKey kStatus = 0x100020c;
      int position = 0;
      for (IconId c = icon ? nd_first_child(icon) : 0; c; c = nd_next_sibling(c)) {
        ++position;
        if (nd_get_attr(c, kStatus) == 1) return position;
      }
      return 0;
    }
    case 8302:  // MemoryAvailable
      return static_cast<int32_t>(mem_get_available());
    case 8301: {  // DiskBytes
      const int file = cur_piece_file();
      if (!file) return -1;
      const int64_t free_bytes = rm_free_disk_space(file);
      return free_bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(free_bytes);
    }
    case 8303:  // FileSize
      return cur_piece_file() ? rm_committed_length(cur_piece_file()) : 0;
    case 8326:  // WindowHandle
      return static_cast<int32_t>(window.v);
    case 8322:  // ScreenDepth
      return 32;
    case 8365:  // CalledFrom
      return static_cast<int32_t>(ex_called_from(icon));
    default:
      return stored_integer(number);
  }
}

int sysvar_program_type(int flag) {
  return flag && cpu_has_mmx() ? 5 : 2;
}
