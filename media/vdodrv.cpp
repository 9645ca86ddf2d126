// Video disc player drivers: the video state, the substitute drivers,
// loading, opening, closing and the readiness question.
#include "media/vdodrv.h"

#include <cstring>

#include "frame/dll_w.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/str.h"

namespace {

constexpr const char* kSection = "Video";
constexpr int kMessageNoDevice = 18;
constexpr int kMessageNoneSelected = 208;
constexpr int kWordPlayer = 1;
constexpr int kWordOverlay = 2;
constexpr int kSettingsFileSize = 64;

VideoState g_state;
VideoHooks g_hooks;
// Whether the player (rather than the overlay) failed the last open: it
// picks the word of the question.
bool g_player_failed = false;

bool is_none(const char* name) {
  return str_compare_nocase_plain(name, "None") == 0;
}

bool configured(const char* name) {
  return name[0] && !is_none(name);
}

// The file name part of a path (after the last backslash, slash or colon).
const char* file_part(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// A driver's file name from the settings: a plain name in the program's
// folder, never a path that leads elsewhere.
bool plain_file_name(const char* name) {
  return name[0] && *file_part(name) && file_part(name) == name && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// Loads one driver library from a full path: the shared check for outside
// libraries first, then the library and its entry. Null on any failure.
VdoEntryProc load_entry(const char* path, win::HMODULE* library) {
  *library = nullptr;
  FilePath* fp = nullptr;
  if (fsp_new_from_text(path, &fp) != 0) {
    fsp_free(fp);
    return nullptr;
  }
  win::HMODULE h = dll_is_trusted_library(fp) ? dll_load_library(fp) : nullptr;
  fsp_free(fp);
  if (!h) return nullptr;
  ProcBinding binding{};
  if (dll_bind_proc(&binding, h, 0, "vdo_entry") != 0 || !binding.entry) {
    dll_free_library(h);
    return nullptr;
  }
  *library = h;
  return reinterpret_cast<VdoEntryProc>(binding.entry);
}

// Finds a device by name among the driver's devices of a class; its number
// goes into the block. False when the driver is not of our version or offers
// no such device.
bool find_device(VdoEntryProc entry, VideoDeviceBlock* block, int16_t device_class, const char* wanted) {
  VdoDriverInfo info{};
  if (entry(nullptr, VDM_INFO, reinterpret_cast<intptr_t>(&info)) != 0 || info.version != VDO_DRIVER_VERSION)
    return false;
  const int count = device_class == VDO_CLASS_PLAYER ? info.players : info.overlays;
  for (int n = count; n > 0; --n) {
    VdoNameRecord record{};
    record.number = static_cast<int16_t>(n);
    record.device_class = device_class;
    if (entry(nullptr, VDM_NAME, reinterpret_cast<intptr_t>(&record)) != 0) continue;
    char name[VDO_NAME_SIZE + 1];
    std::memcpy(name, record.name, VDO_NAME_SIZE);
    name[VDO_NAME_SIZE] = 0;
    if (str_compare_nocase_plain(name, wanted) == 0) {
      vdo_block_set_device(block, n);
      return true;
    }
  }
  return false;
}

void close_devices() {
  VideoState& s = g_state;
  if (s.player) s.player(&s.player_block, VDM_CLOSE, 0);
  if (s.overlay) s.overlay(&s.overlay_block, VDM_OVERLAY_CLOSE, 0);
}

}  // namespace

int vdo_block_device(const VideoDeviceBlock* block) {
  return block->bytes[4] | block->bytes[5] << 8;
}

void vdo_block_set_device(VideoDeviceBlock* block, int number) {
  block->bytes[4] = static_cast<uint8_t>(number & 0xFF);
  block->bytes[5] = static_cast<uint8_t>(number >> 8 & 0xFF);
}

int16_t vdo_inert_driver(VideoDeviceBlock* /*block*/, int16_t message, intptr_t argument) {
  int32_t* out = reinterpret_cast<int32_t*>(argument);
  switch (message) {
    case VDM_STATUS:
      if (out) *out = 1;
      break;
    case VDM_FRAME:
      if (out) *out = 0;
      break;
    case VDM_LAST_FRAME:
      if (out) *out = 65535;
      break;
    default:
      break;
  }
  return 0;
}

int16_t vdo_failing_driver(VideoDeviceBlock* block, int16_t message, intptr_t argument) {
  if (message == VDM_OPEN) {
    if (block) vdo_block_set_device(block, 1);
    return VDO_OPEN_FAILED;
  }
  return vdo_inert_driver(block, message, argument);
}

VideoState& video_state() {
  return g_state;
}

VideoHooks& video_hooks() {
  return g_hooks;
}

int video_init() {
  g_state = VideoState{};
  g_state.speed = 3;
  return 1;
}

bool video_port_valid(const char* port) {
  return port && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o') &&
         (port[2] == 'M' || port[2] == 'm') && port[3] >= '1' && port[3] <= '4' && port[4] == 0;
}

void video_read_settings(VideoState* s) {
  ini_read_string(s->port, VDO_PORT_SIZE + 1, kSection, "Port", "Printer Port");
  ini_read_string(s->player_name, VDO_NAME_SIZE + 1, kSection, "Player", "None");
  ini_read_string(s->overlay_name, VDO_NAME_SIZE + 1, kSection, "Overlay", "None");
  char file[kSettingsFileSize];
  char folder[VDO_PATH_SIZE + 1];
  ut_program_folder(folder, sizeof folder, 1);
  struct Driver {
    const char* key;
    char* path;
  } drivers[] = {{"PlayerDriver32", s->player_path}, {"OverlayDriver32", s->overlay_path}};
  for (const Driver& d : drivers) {
    d.path[0] = 0;
    ini_read_string(file, sizeof file, kSection, d.key, "");
    // Only a plain file name in the program's folder is taken: a path that
    // leads elsewhere leaves the device on the failing driver.
    if (!file[0] || !plain_file_name(file)) continue;
    // A path too long to hold is refused whole: a cut one could name some
    // other file.
    if (std::strlen(folder) + std::strlen(file) > static_cast<size_t>(VDO_PATH_SIZE)) continue;
    str_copy_bounded(d.path, folder, VDO_PATH_SIZE + 1);
    str_append_bounded(d.path, file, VDO_PATH_SIZE + 1);
  }
}

void video_write_settings(const VideoState* s) {
  ini_write_string(kSection, "Port", s->port);
  ini_write_string(kSection, "Player", s->player_name);
  ini_write_string(kSection, "PlayerDriver32", file_part(s->player_path));
  ini_write_string(kSection, "Overlay", s->overlay_name);
  ini_write_string(kSection, "OverlayDriver32", file_part(s->overlay_path));
}

int video_driver_load(VideoState* s) {
  int answer = 0;
  s->player_library = s->overlay_library = nullptr;
  if (is_none(s->player_name)) {
    s->player = vdo_inert_driver;
  } else {
    s->player = nullptr;
    // Only a port the setup offers reaches the driver: anything else (the
    // cut default "Prin" among them) leaves video off until the setup runs.
    if (s->player_name[0] && video_port_valid(s->port) && s->player_path[0])
      s->player = load_entry(s->player_path, &s->player_library);
    if (!s->player) {
      s->player = vdo_failing_driver;
      answer = 4;
    }
  }
  if (is_none(s->overlay_name)) {
    s->overlay = vdo_inert_driver;
  } else {
    s->overlay = nullptr;
    if (s->overlay_name[0] && s->overlay_path[0])
      s->overlay = load_entry(s->overlay_path, &s->overlay_library);
    if (!s->overlay) {
      s->overlay = vdo_failing_driver;
      if (answer == 0) answer = 5;
    }
  }
  return answer;
}

void video_free_drivers(VideoState* s) {
  if (s->player_library) dll_free_library(s->player_library);
  if (s->overlay_library) dll_free_library(s->overlay_library);
  s->player_library = s->overlay_library = nullptr;
}

bool video_is_ready() {
  return g_state.player && g_state.overlay;
}

bool video_is_off() {
  return g_state.player == vdo_failing_driver && g_state.overlay == vdo_failing_driver;
}

void video_switch_to(VdoEntryProc substitute) {
  close_devices();
  video_free_drivers(&g_state);
  g_state.player = g_state.overlay = substitute;
}

int video_open() {
  VideoState& s = g_state;
  if (video_is_ready()) return 0;
  const win::HWND controller = s.controller;
  s = VideoState{};
  s.speed = 3;
  s.controller = controller;
  video_read_settings(&s);
  const int loaded = video_driver_load(&s);
  if (loaded != 0) {
    g_player_failed = loaded == 4;
    video_free_drivers(&s);
    s.player = s.overlay = vdo_failing_driver;
    return loaded;
  }
  const bool player_found =
      s.player == vdo_inert_driver || find_device(s.player, &s.player_block, VDO_CLASS_PLAYER, s.player_name);
  const bool overlay_found = s.overlay == vdo_inert_driver ||
                             find_device(s.overlay, &s.overlay_block, VDO_CLASS_OVERLAY, s.overlay_name);
  int answer = 0;
  g_player_failed = !player_found;
  if (player_found && overlay_found) {
    answer = s.player(&s.player_block, VDM_OPEN, reinterpret_cast<intptr_t>(s.port));
    g_player_failed = answer != 0;
    if (answer == 0) answer = s.overlay(&s.overlay_block, VDM_OVERLAY_OPEN, 0);
    if (answer == 0) {
      uint8_t details[VDO_OVERLAY_DETAILS_SIZE] = {};
      answer = s.overlay(&s.overlay_block, VDM_OVERLAY_DETAILS, reinterpret_cast<intptr_t>(details));
      int32_t can_key = 0;
      std::memcpy(&can_key, details + VDO_OVERLAY_CHROMA_AT, sizeof can_key);
      s.no_chroma_key = can_key == 0;
      if (answer == 0) return 0;
    }
  }
  video_switch_to(vdo_failing_driver);
  return answer;
}

void video_close() {
  VideoState& s = g_state;
  if (video_is_ready() && s.player(&s.player_block, VDM_STATUS, 0) == 0) {
    s.player(&s.player_block, VDM_STOP, 0);
    s.player(&s.player_block, VDM_VIDEO, 0);
  }
  close_devices();
  video_free_drivers(&s);
  s.player = s.overlay = nullptr;
  s.icon = 0;
}

int video_check_ready(int report) {
  VideoState& s = g_state;
  if (!video_is_ready()) video_read_settings(&s);
  int question = 0;
  int code = 0;
  if (configured(s.player_name) || configured(s.overlay_name)) {
    if (video_is_off()) return 1;
    code = video_open();
    // A device that was not found leaves the failing driver in place, which
    // answers the status too: that is no player that responds.
    if (code == 0 && !video_is_off() && s.player(&s.player_block, VDM_STATUS, 0) == 0) return 0;
    if (!report) return 1;
    question = kMessageNoDevice;
  } else {
    if (video_is_off() || !report) return 1;
    question = kMessageNoneSelected;
  }
  const int choice = question == kMessageNoDevice
                         ? show_message(question, code == 4 || g_player_failed ? kWordPlayer : kWordOverlay)
                         : show_message(question);
  if (choice == 1 && g_hooks.setup_dialog) {
    close_devices();
    video_free_drivers(&s);
    s.player = s.overlay = nullptr;
    return g_hooks.setup_dialog();
  }
  // Without the setup dialog "Setup Video" can only go on without video.
  video_switch_to(vdo_failing_driver);
  return 2;
}

int video_setup() {
  video_open();
  close_devices();
  video_free_drivers(&g_state);
  g_state.player = g_state.overlay = nullptr;
  const int result = g_hooks.setup_dialog ? g_hooks.setup_dialog() : 2;
  if (result == 1) video_open();
  return result;
}

int16_t video_send(int16_t message, intptr_t argument) {
  VideoState& s = g_state;
  return s.player ? s.player(&s.player_block, message, argument) : 4;
}

int16_t video_send_overlay(int16_t message, intptr_t argument) {
  VideoState& s = g_state;
  return s.overlay ? s.overlay(&s.overlay_block, message, argument) : 5;
}

int16_t video_send_command(const char* command, int32_t wait, char* reply, int size) {
  if (reply && size > 0) reply[0] = 0;
  char buffer[VDO_REPLY_SIZE] = {};
  VdoSendRecord record{command ? command : "", wait, buffer};
  const int16_t answer = video_send(VDM_SEND, reinterpret_cast<intptr_t>(&record));
  if (answer != 0 || !reply || size <= 0 || !record.reply) return answer;
  // The driver may point the reply elsewhere: read at most 255 bytes of it.
  const size_t n = strnlen(record.reply, VDO_REPLY_SIZE - 1);
  const size_t kept = n < static_cast<size_t>(size - 1) ? n : static_cast<size_t>(size - 1);
  std::memcpy(reply, record.reply, kept);
  reply[kept] = 0;
  return answer;
}

int16_t video_send_chroma_key(int index, uint32_t colour) {
  if (g_state.no_chroma_key) return 0;
  VdoChromaRecord record{static_cast<int16_t>(index), 0, colour};
  return video_send_overlay(VDM_CHROMA_KEY, reinterpret_cast<intptr_t>(&record));
}
