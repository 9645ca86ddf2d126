// Discovery of video drivers and ports, and taking the setup's choice.
#include "media/vdoscan.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "frame/dll_w.h"
#include "frame/fspglue.h"
#include "frame/ini_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "win/comm.h"

namespace {

// Turns the driver files beside the program into a flat list of devices, tests which serial ports
// can be opened, and makes a choice from that list the current video state. Scanning loads a
// driver just long enough to ask for its devices, so the list holds text and numbers but no live
// entry. Taking a choice therefore loads the drivers again from their paths. It works on a copy of
// the shared state, which is stored and written to the settings once player and overlay have both
// answered.
constexpr int kMessageSetup = 19;
constexpr int kWordLoad = 2;
constexpr int kWordCommunicate = 3;
constexpr int kWordMemory = 4;

// Leaves the file empty and the number 0; video_setup_take turns the empty file into an empty
// driver path.
VideoDriverEntry none_entry(int16_t device_class) {
  VideoDriverEntry e;
  e.device_class = device_class;
  str_copy_bounded(e.name, "None", sizeof e.name);
  return e;
}

// Callers append a pattern or file name directly, so the text has to end in a backslash.
std::string program_folder() {
  char folder[VDO_PATH_SIZE + 1];
  ut_program_folder(folder, sizeof folder, 1);
  return folder;
}

}  // namespace

// Asks the driver with a null instance, as no device is open yet. A driver that fails the first
// question or has another version adds nothing and still answers 0, so the scan goes on to the
// next file. Numbers run from the count down to 1: two players and one overlay give player 2,
// player 1, overlay 1.
int video_add_driver_devices(std::vector<VideoDriverEntry>* list, VdoEntryProc entry, const char* file) {
  VdoDriverInfo info{};
  if (entry(nullptr, VDM_INFO, reinterpret_cast<intptr_t>(&info)) != 0 || info.version != VDO_DRIVER_VERSION)
    return 0;
  try {
    for (int pass = 0; pass < 2; ++pass) {
      const int16_t device_class = pass == 0 ? VDO_CLASS_PLAYER : VDO_CLASS_OVERLAY;
      const int count = pass == 0 ? info.players : info.overlays;
      for (int n = count; n > 0; --n) {
        VideoDriverEntry e;
        e.device_class = device_class;
        e.file = file;
        e.number = static_cast<int16_t>(n);
        VdoNameRecord record{};
        record.number = e.number;
        record.device_class = device_class;
        entry(nullptr, VDM_NAME, reinterpret_cast<intptr_t>(&record));
        // The driver may fill the whole field without a terminator, so the bytes are copied whole
        // and the end is written here.
        std::memcpy(e.name, record.name, VDO_NAME_SIZE);
        e.name[VDO_NAME_SIZE] = 0;
        if (device_class == VDO_CLASS_PLAYER) {
          VdoPlayerDetails details{};
          details.number = e.number;
          entry(nullptr, VDM_DETAILS, reinterpret_cast<intptr_t>(&details));
          e.keep_out = details.keep_out;
        } else {
          // The request carries the device number in its first bytes and the answer comes back in
          // the same buffer; memcpy reads the field at its offset without needing alignment.
          uint8_t details[VDO_OVERLAY_KEEP_OUT_AT + 4 + 16] = {};
          std::memcpy(details, &e.number, sizeof e.number);
          entry(nullptr, VDM_OVERLAY_DETAILS, reinterpret_cast<intptr_t>(details));
          std::memcpy(&e.keep_out, details + VDO_OVERLAY_KEEP_OUT_AT, sizeof e.keep_out);
        }
        list->push_back(std::move(e));
      }
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int video_scan_drivers(std::vector<VideoDriverEntry>* list) {
  list->clear();
  try {
    list->push_back(none_entry(VDO_CLASS_PLAYER));
    list->push_back(none_entry(VDO_CLASS_OVERLAY));
  } catch (const std::bad_alloc&) {
    return 1;
  }
  const std::string folder = program_folder();
  win::WIN32_FIND_DATAA found{};
  win::HANDLE h = win::FindFirstFileA((folder + "*.vdr").c_str(), &found);
  if (h == win::INVALID_HANDLE_VALUE) return 0;
  int status = 0;
  do {
    if (found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string path = folder + found.cFileName;
    // A driver whose path the settings cannot hold whole is not offered.
    if (path.size() > static_cast<size_t>(VDO_PATH_SIZE)) continue;
    FilePath* fp = nullptr;
    if (fsp_new_from_text(path.c_str(), &fp) != 0) {
      fsp_free(fp);
      continue;
    }
    // The check comes first because loading a library already runs its code.
    win::HMODULE library = dll_is_trusted_library(fp) ? dll_load_library(fp) : nullptr;
    fsp_free(fp);
    if (!library) continue;
    ProcBinding binding{};
    if (dll_bind_proc(&binding, library, 0, "vdo_entry") == 0 && binding.entry)
      status = video_add_driver_devices(list, reinterpret_cast<VdoEntryProc>(binding.entry), found.cFileName);
    // Nothing in the list points into the library, since names and numbers were copied, so it can
    // be unloaded here.
    dll_free_library(library);
  } while (status == 0 && win::FindNextFileA(h, &found));
  win::FindClose(h);
  return status;
}

int video_probe_ports(const char* configured_port, int ports[4]) {
  int count = 0;
  for (int n = 1; n <= 4; ++n) {
    const char name[] = {'C', 'O', 'M', static_cast<char>('0' + n), 0};
    win::HANDLE h = win::CreateFileA(name, win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr,
                                     win::OPEN_EXISTING, win::FILE_FLAG_OVERLAPPED, win::HANDLE{});
    bool available = false;
    if (h != win::INVALID_HANDLE_VALUE) {
      available = win::SetupComm(h, 64, 512) != 0;
      win::CloseHandle(h);
    } else if (win::GetLastError() == win::ERROR_ALREADY_EXISTS && configured_port &&
               std::strlen(configured_port) >= 4 && configured_port[3] == name[3]) {
      // Held by our own driver on the configured port.
      available = true;
    }
    // Packed from the front: with only COM1 and COM3 usable, ports starts with 1, 3 and the answer
    // is 2.
    if (available) ports[count++] = n;
  }
  return count;
}

int video_setup_take(const std::vector<VideoDriverEntry>& list, int player, int overlay, const char* port) {
  VideoState& s = video_state();
  if (player < 0 || overlay < 0 || static_cast<size_t>(player) >= list.size() ||
      static_cast<size_t>(overlay) >= list.size() || !port) {
    show_message(kMessageSetup, kWordMemory);
    return 0;
  }
  const VideoDriverEntry& p = list[player];
  const VideoDriverEntry& o = list[overlay];
  // Changes go into a copy, so the refusals before the switch leave the shared state as it was.
  VideoState next = s;
  const std::string folder = program_folder();
  next.player_path[0] = next.overlay_path[0] = 0;
  for (const VideoDriverEntry* e : {&p, &o}) {
    if (e->file.empty() || folder.size() + e->file.size() <= static_cast<size_t>(VDO_PATH_SIZE)) continue;
    // Never a cut path: it could load some other file.
    show_message(kMessageSetup, kWordLoad, (folder + e->file).c_str());
    return 0;
  }
  if (!p.file.empty()) str_copy_bounded(next.player_path, (folder + p.file).c_str(), VDO_PATH_SIZE + 1);
  if (!o.file.empty()) str_copy_bounded(next.overlay_path, (folder + o.file).c_str(), VDO_PATH_SIZE + 1);
  str_copy_bounded(next.player_name, p.name, VDO_NAME_SIZE + 1);
  str_copy_bounded(next.overlay_name, o.name, VDO_NAME_SIZE + 1);
  str_copy_bounded(next.port, port, VDO_PORT_SIZE + 1);
  // The copy still holds the blocks of the previous devices, so both are emptied before the new
  // numbers go in.
  next.player_block = next.overlay_block = VideoDeviceBlock{};
  vdo_block_set_device(&next.player_block, p.number);
  vdo_block_set_device(&next.overlay_block, o.number);

  video_switch_to(nullptr);
  const int loaded = video_driver_load(&next);
  const char* failed_name = nullptr;
  if (loaded != 0) {
    video_free_drivers(&next);
    show_message(kMessageSetup, kWordLoad, loaded == 4 ? next.player_path : next.overlay_path);
  } else {
    // Set ahead of the calls, so that after a failure it names the device that did not answer.
    failed_name = next.player_name;
    int answer = next.player(&next.player_block, VDM_OPEN, reinterpret_cast<intptr_t>(next.port));
    if (answer == 0) answer = next.player(&next.player_block, VDM_STATUS, 0);
    if (answer == 0) {
      failed_name = next.overlay_name;
      answer = next.overlay(&next.overlay_block, VDM_OVERLAY_OPEN, 0);
      uint8_t details[VDO_OVERLAY_DETAILS_SIZE] = {};
      if (answer == 0)
        answer = next.overlay(&next.overlay_block, VDM_OVERLAY_DETAILS, reinterpret_cast<intptr_t>(details));
      int32_t can_key = 0;
      std::memcpy(&can_key, details + VDO_OVERLAY_CHROMA_AT, sizeof can_key);
      next.no_chroma_key = can_key == 0;
    }
    if (answer == 0) {
      s = next;
      video_write_settings(&s);
      return 1;
    }
    next.player(&next.player_block, VDM_CLOSE, 0);
    next.overlay(&next.overlay_block, VDM_OVERLAY_CLOSE, 0);
    video_free_drivers(&next);
    show_message(kMessageSetup, kWordCommunicate, failed_name);
  }
  // Reached after a failed load or a failed answer, when the settings have not been written.
  s.player = s.overlay = vdo_failing_driver;
  return 0;
}
