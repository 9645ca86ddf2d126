// A video disc driver for tests: one player ("Test Disc") that speaks a line
// protocol on its serial port, and one overlay ("Test Overlay") that keeps
// what it is told. Each player message is one line out ("SEEK 12") and one
// line back ("OK", a number, or a reply text). Built with
// TESTDISC_VERSION 3 it declares an interface version the host refuses;
// built with TESTDISC_NO_ENTRY it exports no entry at all.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/vdodrv.h"
#include "win/comm.h"
#include "win/kernel.h"

#ifndef TESTDISC_VERSION
#define TESTDISC_VERSION 2
#endif

namespace {

win::HANDLE g_port = win::INVALID_HANDLE_VALUE;
VdoOverlayWindow g_window{};
VdoChromaRecord g_chroma{};

bool write_line(const std::string& line) {
  const std::string out = line + "\n";
  win::DWORD written = 0;
  return win::WriteFile(g_port, out.data(), static_cast<win::DWORD>(out.size()), &written, nullptr) &&
         written == out.size();
}

// One reply line, without its end; false when none came in time.
bool read_line(std::string* line) {
  line->clear();
  for (;;) {
    char c = 0;
    win::DWORD got = 0;
    if (!win::ReadFile(g_port, &c, 1, &got, nullptr) || got == 0) return false;
    if (c == '\n') return true;
    if (c != '\r' && line->size() < 1024) line->push_back(c);
  }
}

// Sends a command and reads its reply: 0, or 1 when the player did not
// answer or said "ERR".
int16_t ask(const std::string& command, std::string* reply = nullptr) {
  if (g_port == win::INVALID_HANDLE_VALUE) return 1;
  std::string line;
  if (!write_line(command) || !read_line(&line) || line.rfind("ERR", 0) == 0) return 1;
  if (reply) *reply = line;
  return 0;
}

int16_t ask_number(const char* command, intptr_t argument) {
  std::string reply;
  const int16_t answer = ask(command, &reply);
  if (answer == 0 && argument) *reinterpret_cast<int32_t*>(argument) = static_cast<int32_t>(std::stol(reply));
  return answer;
}

int16_t open_port(const char* name) {
  if (g_port != win::INVALID_HANDLE_VALUE) return 1;
  g_port = win::CreateFileA(name, win::GENERIC_READ | win::GENERIC_WRITE, 0, nullptr, win::OPEN_EXISTING, 0,
                            win::HANDLE{});
  if (g_port == win::INVALID_HANDLE_VALUE) return 2;
  win::DCB dcb{};
  win::COMMTIMEOUTS timeouts{0, 0, 3000, 0, 3000};
  if (!win::SetupComm(g_port, 64, 512) || !win::GetCommState(g_port, &dcb) ||
      !win::SetCommState(g_port, &dcb) || !win::SetCommTimeouts(g_port, &timeouts) ||
      !win::PurgeComm(g_port, win::PURGE_RXCLEAR) || ask("HELLO") != 0) {
    win::CloseHandle(g_port);
    g_port = win::INVALID_HANDLE_VALUE;
    return 3;
  }
  return 0;
}

[[maybe_unused]] int16_t player(int16_t message, intptr_t argument) {
  char line[64];
  switch (message) {
    case VDM_OPEN:
      return open_port(reinterpret_cast<const char*>(argument));
    case VDM_CLOSE:
      if (g_port != win::INVALID_HANDLE_VALUE) {
        ask("BYE");
        win::CloseHandle(g_port);
        g_port = win::INVALID_HANDLE_VALUE;
      }
      return 0;
    case VDM_PLAY: {
      const auto* r = reinterpret_cast<const VdoPlayRecord*>(argument);
      std::snprintf(line, sizeof line, "PLAY %d %d %d", r->frame, r->normal ? 1 : 0, r->reverse ? 1 : 0);
      return ask(line);
    }
    case VDM_SEEK:
    case VDM_SPEED:
    case VDM_VIDEO:
    case VDM_FRAME_NUMBERS:
    case VDM_AUDIO: {
      static const char* const names[] = {"SEEK", "", "", "", "SPEED", "VIDEO", "FRAMES", "AUDIO"};
      std::snprintf(line, sizeof line, "%s %ld", names[message - VDM_SEEK], static_cast<long>(argument));
      return ask(line);
    }
    case VDM_STEP_FORWARD:
      return ask("STEP+");
    case VDM_STEP_BACKWARD:
      return ask("STEP-");
    case VDM_STOP:
      return ask("STOP");
    case VDM_RESET:
      return ask("RESET");
    case VDM_STATUS:
      return ask("STATUS");
    case VDM_FRAME:
      return ask_number("FRAME?", argument);
    case VDM_LAST_FRAME:
      return ask_number("LAST?", argument);
    case VDM_BUSY: {
      int32_t busy = 0;
      if (ask_number("BUSY?", reinterpret_cast<intptr_t>(&busy)) != 0) return 0;
      return busy ? 1 : 0;
    }
    case VDM_TEXT: {
      const auto* r = reinterpret_cast<const VdoTextRecord*>(argument);
      return ask("TEXT " + std::to_string(r->line) + " " + std::to_string(r->frame_numbers) + " " + r->text);
    }
    case VDM_SEND: {
      auto* r = reinterpret_cast<VdoSendRecord*>(argument);
      std::string reply;
      if (ask(std::string("SEND ") + r->command, &reply) != 0) return 1;
      std::snprintf(r->reply, VDO_REPLY_SIZE, "%s", reply.c_str());
      return 0;
    }
    default:
      return 0;
  }
}

[[maybe_unused]] int16_t overlay(int16_t message, intptr_t argument) {
  switch (message) {
    case VDM_OVERLAY_DETAILS: {
      // After opening: able to set a chroma key.
      auto* bytes = reinterpret_cast<uint8_t*>(argument);
      const int32_t can_key = 1;
      std::memcpy(bytes + VDO_OVERLAY_CHROMA_AT, &can_key, sizeof can_key);
      return 0;
    }
    case VDM_CHROMA_KEY:
      g_chroma = *reinterpret_cast<const VdoChromaRecord*>(argument);
      if (g_port != win::INVALID_HANDLE_VALUE)
        ask("CHROMA " + std::to_string(g_chroma.index) + " " + std::to_string(g_chroma.colour));
      return 0;
    case VDM_OVERLAY_WINDOW: {
      g_window = *reinterpret_cast<const VdoOverlayWindow*>(argument);
      char line[80];
      std::snprintf(line, sizeof line, "OVERLAY %d %d %d %d", g_window.left, g_window.top, g_window.right,
                    g_window.bottom);
      if (g_port != win::INVALID_HANDLE_VALUE) ask(line);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

#ifndef TESTDISC_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int16_t vdo_entry(VideoDeviceBlock* block, int16_t message,
                                                                    intptr_t argument) {
  switch (message) {
    case VDM_INFO: {
      auto* info = reinterpret_cast<VdoDriverInfo*>(argument);
      *info = VdoDriverInfo{TESTDISC_VERSION, 0, 1, 1};
      return 0;
    }
    case VDM_NAME: {
      auto* r = reinterpret_cast<VdoNameRecord*>(argument);
      if (r->number != 1) return 1;
      // The overlay's name runs past the 21 characters the host takes.
      std::strcpy(r->name,
                  r->device_class == VDO_CLASS_PLAYER ? "Test Disc" : "Test Overlay with a long name");
      return 0;
    }
    case VDM_DETAILS:
      return 0;
    default:
      break;
  }
  if (!block) {
    // Discovery's overlay details come without a block.
    return 0;
  }
  const bool is_overlay = message >= VDM_OVERLAY_OPEN;
  return is_overlay ? overlay(message, argument) : player(message, argument);
}
#else
extern "C" __attribute__((visibility("default"))) int16_t vdo_other_entry() {
  return 0;
}
#endif
