// Q6SCN32.xmo: the bridge movie driver. The host sends its numbered
// messages through xmo_entry; each is forwarded to the player interface
// library, bound all or nothing when a movie opens. The same library is a
// user-code library whose four functions reach the open movies through the
// instance list.
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "host/xmomovie.h"
#include "importers/scn/scnbridge.h"
#include "media/xmodrv.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"

// Drives one movie per host cell. Message 4 binds the player library and stores a new instance in
// the cell, 10 loads a file, 22 gives it a stage, 16 starts play, 20 advances it step by step, and
// 5 and 6 take it down. The instance's state, stage and events fields decide which messages reach
// the player. The exported script functions have no cell; they find the same instances by icon
// number through a global list, so that list and the cells must agree on what is open.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One node per open movie. It refers to the instance without owning it, so message 6 unlinks the
// node before it deletes the instance.
struct ScnEntry {
  int32_t icon;
  ScnInstance* instance;
  ScnEntry* next;
};

win::HINSTANCE g_self;
// Shared by all movies: open_movie hands it to each new player, and VindleShowErrors changes it
// for open and later ones.
int16_t g_show_errors = 1;
int g_protected_filter = 0;  // message 3 alternates
int32_t g_last_frame = -1;   // the counter message 20 saw last
ScnEntry* g_list = nullptr;

constexpr const char* kPlayerFile = "scnp32.dll";
constexpr const char* kNames[SCN_PLY_COUNT] = {
#define SCN_PLY_NAME(name, result, params) #name,
    SCN_PLY_FUNCTIONS(SCN_PLY_NAME)
#undef SCN_PLY_NAME
};

// A string that cannot be loaded comes back empty, since the buffer starts out empty; a longer one
// is cut to 255 characters.
std::string load_string(int id) {
  char text[256] = "";
  win::LoadStringA(g_self, static_cast<win::UINT>(id), text, sizeof text);
  return text;
}

std::string own_folder() {
  char path[win::MAX_PATH] = "";
  const win::DWORD n = g_self ? win::GetModuleFileNameA(g_self, path, sizeof path) : 0;
  // A path that fills the whole buffer was cut short, so it counts as no path at all. Otherwise
  // the part up to and including the last backslash is kept: "C:\A\B.xmo" gives "C:\A\".
  std::string s(path, n < sizeof path ? n : 0);
  const size_t cut = s.find_last_of('\\');
  return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

// The player library with all its entries, or none with nothing loaded.
bool load_player(ScnInstance* in) {
  const std::string folder = load_string(SCN_STRING_FOLDER);
  // Without our own folder the name would be looked up in the current folder.
  const std::string own = own_folder();
  if (folder.empty() || own.empty()) return false;
  const std::string path = own + folder + "\\" + kPlayerFile;
  win::HMODULE library = win::LoadLibraryA(path.c_str());
  if (!library) return false;
  void* entries[SCN_PLY_COUNT];
  for (int i = 0; i < SCN_PLY_COUNT; ++i) {
    entries[i] = reinterpret_cast<void*>(win::GetProcAddress(library, kNames[i]));
    if (!entries[i]) {
      win::FreeLibrary(library);
      return false;
    }
  }
  // The names looked up and the members of ScnPlayerApi both expand from SCN_PLY_FUNCTIONS, so
  // entry i belongs to member i. Either list written by hand in another order would bind calls to
  // the wrong functions.
  std::memcpy(&in->api, entries, sizeof in->api);
  in->library = library;
  return true;
}

void list_add(int32_t icon, ScnInstance* in) {
  auto* e = new (std::nothrow) ScnEntry{icon, in, g_list};
  if (e) g_list = e;
}

// Walks the links rather than the nodes, so the head is unlinked the same way as any other node.
// An instance that is not listed changes nothing.
void list_remove(ScnInstance* in) {
  for (ScnEntry** at = &g_list; *at; at = &(*at)->next) {
    if ((*at)->instance == in) {
      ScnEntry* gone = *at;
      *at = gone->next;
      delete gone;
      return;
    }
  }
}

// New nodes go in at the head, so if two open movies share an icon number the one opened last is
// found.
ScnInstance* find_instance(int32_t icon) {
  for (ScnEntry* e = g_list; e; e = e->next)
    if (e->icon == icon) return e->instance;
  return nullptr;
}

// A string result in the user-code form: a movable block the host takes.
uint32_t text_block(const char* text) {
  // The count includes the terminator, so an empty text still gets a block of one byte. A return
  // of 0 means no memory.
  const size_t n = std::strlen(text) + 1;
  win::HGLOBAL h = win::GlobalAlloc(win::GHND, n);
  if (!h) return 0;
  std::memcpy(win::GlobalLock(h), text, n);
  win::GlobalUnlock(h);
  return h.v;
}

// The parameter is an address in the host's memory. Callers check it for null first; the byte copy
// asks no alignment of it.
template <typename T>
void put(intptr_t parameter, const T& value) {
  std::memcpy(reinterpret_cast<void*>(parameter), &value, sizeof value);
}

// Undoes what message 16 set up, in the player and in the instance. The movie stays loaded and can
// be played again.
void stop(ScnInstance* in) {
  in->api.PLYStopAnimating(in->player, 0);
  in->api.PLYSpecialCase(in->player, 0);
  in->play_start = 0;
  in->target = -1;
  in->state = SCN_LOADED;
}

// Leaves the instance, its library and its list node in place; only message 6 frees those. The
// zeroed player keeps a later message 6 from closing it twice, and the state makes message 10
// refuse another file.
void unload(ScnInstance* in) {
  if (in->player) in->api.PLYClose(in->player, 0);
  in->state = SCN_NO_MOVIE_STATE;
  in->player = 0;
}

int16_t open_movie(void** cell, intptr_t parameter) {
  if (!cell || !parameter) return SCN_FAILED;
  // A cell holds one movie. It must go through message 6, which empties it, before it can be
  // opened again.
  if (*cell) return SCN_CANNOT_OPEN;
  XmoOpenRecord open{};
  std::memcpy(&open, reinterpret_cast<const void*>(parameter), sizeof open);
  auto* in = new (std::nothrow) ScnInstance{};
  if (!in) return SCN_FAILED;
  if (!load_player(in)) {
    delete in;
    return SCN_FAILED;
  }
  uint8_t buffer[SCN_OPEN_BUFFER] = {};
  in->player = in->api.PLYOpen(open.parent, 0, buffer);
  if (!in->player) {
    // Nothing of a movie that did not open stays loaded.
    win::FreeLibrary(in->library);
    delete in;
    return SCN_CANNOT_OPEN;
  }
  const ScnPlayerApi& a = in->api;
  a.PLYSetProp(in->player, SCN_PROP_81, 1);
  a.PLYSetProp(in->player, SCN_PROP_80, 0);
  a.PLYSetProp(in->player, SCN_PROP_100, 1);
  a.PLYSetCallBack(in->player, open.callback, static_cast<int32_t>(open.icon));
  a.PLYVindleShowErrors(in->player, g_show_errors);
  a.PLYSetProp(in->player, SCN_PROP_96, 1);
  in->state = SCN_OPENED;
  in->target = -1;
  in->icon = static_cast<int32_t>(open.icon);
  *cell = in;
  list_add(in->icon, in);
  return SCN_DONE;
}

// Answers SCN_DONE while play goes on and SCN_FAILED once it is over. With target 11, counters up
// to 10 animate and 11 ends play, unless the player reports that it is holding there.
int16_t animate_step(ScnInstance* in) {
  const ScnPlayerApi& a = in->api;
  const int32_t f = a.PLYFrameCtr(in->player);
  g_last_frame = f;
  if (f == in->target) {
    if (a.PLYGetProp(in->player, SCN_PROP_HOLDING) != 0) {
      // At the target but held: the frame is not advanced and the state stays playing, so the next
      // message 20 comes through here again.
      a.PLYSetProp(in->player, SCN_PROP_HOLD, 1);
      return SCN_DONE;
    }
    stop(in);
    return SCN_FAILED;
  }
  // Also catches a step sent when nothing plays: the target is then -1, below any frame counter
  // from 0 up.
  if (f > in->target) {
    stop(in);
    return SCN_FAILED;
  }
  // The player stopped by itself, so only the instance's fields are reset, with no stop call.
  if (a.PLYAnimStopped(in->player) != 0) {
    in->play_start = 0;
    in->target = -1;
    in->state = SCN_LOADED;
    return SCN_FAILED;
  }
  a.PLYAnimate(in->player);
  // Message 16 starts one frame early. Started at counter 5, play begins from 4, and the special
  // case ends with the first step that brings the counter to 5 or more.
  if (in->play_start && a.PLYFrameCtr(in->player) >= in->play_start) {
    a.PLYSpecialCase(in->player, 0);
    in->play_start = 0;
  }
  return SCN_DONE;
}

// Messages 37 to 40 once the movie takes input.
int16_t key(ScnInstance* in, int16_t message, intptr_t parameter) {
  // The low 16 bits hold the key or character, bit 16 marks a virtual key code and bit 19 marks
  // Alt.
  const auto value = static_cast<uint32_t>(parameter);
  const uint32_t low = value & 0xFFFF;
  const bool virtual_key = (value & 0x10000) != 0;
  const bool alt = (value & 0x80000) != 0;
  if (message == 38) {
    in->api.PLYKeyFocus(in->player, low != 0 ? 1 : 0);
    return SCN_DONE;
  }
  ScnWindowMessage m{};
  if (message == 40) {
    // WM_CHAR carries the character itself, so the virtual key and Alt bits are not looked at.
    m.message = 0x102;
    m.wparam = low;
  } else {
    // WM_KEYDOWN for 37, WM_KEYUP for 39.
    m.message = message == 37 ? 0x100 : 0x101;
    if (virtual_key) {
      m.wparam = low;
      // Bit 24 of lparam is the extended key flag.
      m.lparam = 0x1000000;
    } else {
      const win::SHORT scan = win::VkKeyScanA(static_cast<win::CHAR>(low));
      // The keyboard layout has no key for this character, so there is no key message to send.
      if (scan == -1) return SCN_FAILED;
      // The high byte is the shift state. Where "A" is Shift with the A key, 0x141 becomes the key
      // code 0x41.
      m.wparam = static_cast<uint32_t>(scan) & 0xFF;
    }
    if (alt) m.lparam |= 0x20000000;
    // Bits 30 and 31 say the key was down and is now released, as Windows sets them for WM_KEYUP;
    // with Alt the value is 0xE0000000.
    if (message == 39) m.lparam |= 0xC0000000;
  }
  in->api.PLYKeyMsg(in->player, &m);
  return SCN_DONE;
}

int16_t driver_info(intptr_t parameter) {
  if (!parameter) return SCN_FAILED;
  char name[XMO_NAME_SIZE + 1] = "";
  if (win::LoadStringA(g_self, SCN_STRING_DRIVER, name, sizeof name) == 0) return SCN_FAILED;
  XmoDriverInfo info{};
  info.version = XMO_INTERFACE_VERSION;
  info.kinds = 2;
  // Copies the whole field, padding zeros included. A name of exactly XMO_NAME_SIZE characters
  // fills it without a terminator.
  std::memcpy(info.name, name, XMO_NAME_SIZE);
  put(parameter, info);
  return SCN_DONE;
}

int16_t kind_info(intptr_t parameter) {
  if (!parameter) return SCN_FAILED;
  XmoKindInfo kind{};
  // The host's record is read first so that fields other than the name and flags go back
  // unchanged.
  std::memcpy(&kind, reinterpret_cast<const void*>(parameter), sizeof kind);
  char name[XMO_NAME_SIZE + 1] = "";
  win::LoadStringA(g_self, SCN_STRING_PLAYER, name, sizeof name);
  std::memcpy(kind.name, name, XMO_NAME_SIZE);
  kind.flags = 4;
  put(parameter, kind);
  return SCN_DONE;
}

int16_t kind_filter(intptr_t parameter) {
  if (!parameter) return SCN_FAILED;
  XmoKindFilter filter{};
  win::LoadStringA(g_self, g_protected_filter ? SCN_STRING_FILTER_PROTECTED : SCN_STRING_FILTER,
                   filter.filter, XMO_FILTER_SIZE);
  // Successive calls give the plain filter, the protected one, then the plain one again. The
  // switch is global, not per caller, and a call with a null parameter does not advance it.
  g_protected_filter = !g_protected_filter;
  put(parameter, filter);
  return SCN_DONE;
}

int16_t capabilities(intptr_t parameter) {
  if (!parameter) return SCN_FAILED;
  XmoCapabilities c{};
  c.words[0] = 3;
  c.words[1] = 3;
  const int32_t values[10] = {0, 1, 1, 0, 0, 1, 1, 1, 0, 0};
  std::memcpy(c.values, values, sizeof values);
  put(parameter, c);
  return SCN_DONE;
}

}  // namespace

EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD reason, void*) {
  // The string loads and own_folder work from this handle; without it own_folder is empty and no
  // movie can open.
  if (reason == win::DLL_PROCESS_ATTACH) g_self = self;
  if (reason == win::DLL_PROCESS_DETACH) g_self = win::HINSTANCE{};
  return win::TRUE;
}

EXPORT int16_t xmo_entry(void** cell, int16_t message, intptr_t parameter) {
  ScnInstance* in = cell ? static_cast<ScnInstance*>(*cell) : nullptr;
  switch (message) {
    case 1:
      return driver_info(parameter);
    case 2:
      return kind_info(parameter);
    case 3:
      return kind_filter(parameter);
    case 4:
      return open_movie(cell, parameter);
    case 5:
      if (!in) return SCN_FAILED;
      unload(in);
      return SCN_DONE;
    case 6:
      if (!in) return SCN_FAILED;
      unload(in);
      // The library goes only after unload has called PLYClose, because the api pointers lead into
      // its code.
      win::FreeLibrary(in->library);
      list_remove(in);
      delete in;
      *cell = nullptr;
      return SCN_DONE;
    case 10: {
      if (!in) return SCN_FAILED;
      // Only an instance closed by message 5 is refused. A movie already loaded or playing may be
      // given a new file.
      if (in->state == SCN_NO_MOVIE_STATE) return SCN_WRONG_STATE;
      const char* const* names = reinterpret_cast<const char* const*>(parameter);
      if (!names || !names[0] || !in->api.PLYLoadFile(in->player, names[0], SCN_LOAD_FLAGS))
        return SCN_CANNOT_OPEN;
      in->target = -1;
      in->state = SCN_LOADED;
      return SCN_DONE;
    }
    case 11:
      return capabilities(parameter);
    default:
      break;
  }
  // Messages for a loaded movie.
  const bool known = (message >= 7 && message <= 23 && message != 8) || message == 25 ||
                     (message >= 27 && message <= 40) || message == 43;
  // Numbers such as 8, 24, 26, 41 and 42 end here, whatever the state of the movie.
  if (!known) return SCN_FAILED;
  if (!in) return SCN_FAILED;
  const ScnPlayerApi& a = in->api;
  const ScnPlayer p = in->player;
  // Input is sorted out before the general state check because its answers differ: a loaded movie
  // that is not playing swallows it with SCN_DONE. Message 5 leaves stage and events set, so an
  // unloaded movie can get as far as the player check.
  if (message == 43 || (message >= 37 && message <= 40)) {
    if (in->state == SCN_LOADED) return SCN_DONE;
    if (!in->stage) return SCN_WRONG_STATE;
    if (!in->events) return SCN_DONE;
    // An unloaded movie has no player to take input.
    if (!p) return SCN_FAILED;
    if (message != 43) return key(in, message, parameter);
    if (!parameter) return SCN_FAILED;
    XmoPassedMessage m{};
    std::memcpy(&m, reinterpret_cast<const void*>(parameter), sizeof m);
    a.PLYPassMessage(p, m.message, m.wparam, m.lparam);
    return SCN_DONE;
  }
  // Relies on the order of ScnState. Past this line the movie is loaded or playing, so p is a live
  // player.
  if (in->state < SCN_LOADED) return message == 20 ? SCN_FAILED : SCN_WRONG_STATE;
  const bool needs_stage = message == 17 || message == 18 || message == 19 || message == 20 ||
                           message == 23 || (message >= 27 && message <= 36);
  if (needs_stage && !in->stage) return SCN_WRONG_STATE;
  switch (message) {
    case 7: {
      if (!parameter) return SCN_FAILED;
      ScnConfigInfo info{};
      if (a.PLYGetConfigInfo(p, &info) != 0) return SCN_FAILED;
      uint16_t frames = 0, tempo = 0;
      std::memcpy(&frames, reinterpret_cast<const uint8_t*>(&info) + SCN_CONFIG_FRAMES, 2);
      std::memcpy(&tempo, reinterpret_cast<const uint8_t*>(&info) + SCN_CONFIG_TEMPO, 2);
      auto* out = reinterpret_cast<uint8_t*>(parameter);
      // The rectangle is moved to the origin: 10, 20, 330, 260 is reported as 0, 0, 320, 240,
      // followed by the frame count.
      const int32_t rect[5] = {0, 0, info.right - info.left, info.bottom - info.top, frames};
      const double t = tempo;
      std::memcpy(out, rect, sizeof rect);
      std::memcpy(out + offsetof(XmoMovieInfo, tempo), &t, sizeof t);
      return SCN_DONE;
    }
    case 9:
      // Kept here as well as in the player, because input messages are dropped on this copy
      // without asking the player.
      in->events = static_cast<int32_t>(parameter);
      a.PLYSetProp(p, SCN_PROP_EVENTS, parameter);
      return SCN_DONE;
    case 12:
      return SCN_DONE;
    case 13:
      a.PLYEnableSound(p, (parameter & 3) ? 1 : 0);
      return SCN_DONE;
    case 14:
      if (!parameter) return SCN_FAILED;
      // The host counts frames from 0 and the player from 1, so counter 1 is reported as 0.
      // Message 17 adds the 1 back.
      put(parameter, static_cast<int32_t>(a.PLYFrameCtr(p) - 1));
      return SCN_DONE;
    case 15: {
      if (!parameter) return SCN_FAILED;
      double tempo = 0;
      std::memcpy(&tempo, reinterpret_cast<const void*>(parameter), sizeof tempo);
      // A tempo outside the integers is none the player can take.
      if (!std::isfinite(tempo) || tempo >= 2147483647.0 || tempo <= -2147483648.0) return SCN_FAILED;
      // The fraction is cut off, so 12.9 becomes 12. The range test has to come first, as
      // converting a double that does not fit is undefined.
      a.PLYSetTempo(p, static_cast<int32_t>(tempo));
      return SCN_DONE;
    }
    case 16: {
      // The host's play record {frame to play to, forward}: the frame is
      // read from it, not taken from the record's address.
      if (!parameter) return SCN_FAILED;
      int32_t to = 0;
      std::memcpy(&to, reinterpret_cast<const void*>(parameter), sizeof to);
      const int32_t c = a.PLYFrameCtr(p);
      a.PLYGoToFrame(p, c - 1, SCN_GOTO_PLAY);
      a.PLYStartAnimating(p, SCN_START_FLAGS);
      a.PLYSpecialCase(p, 1);
      in->play_start = c;
      // The host's frame counts from 0: to play to frame 9 the target is 10, and animate_step
      // stops when the counter gets there.
      in->target = to + 1;
      in->state = SCN_PLAYING;
      return SCN_DONE;
    }
    case 17:
      a.PLYGoToFrame(p, static_cast<int32_t>(parameter) + 1, 0);
      return SCN_DONE;
    case 18:
      a.PLYGoToFrame(p, a.PLYFrameCtr(p) + static_cast<int32_t>(parameter), 0);
      return SCN_DONE;
    case 19:
      stop(in);
      return SCN_DONE;
    case 20:
      return animate_step(in);
    case 21:
      if (!parameter) return SCN_FAILED;
      put(parameter, static_cast<int32_t>(a.PLYGetProp(p, SCN_PROP_FRAME_RATE)));
      return SCN_DONE;
    case 22: {
      if (!parameter) return SCN_FAILED;
      XmoStageRecord stage{};
      std::memcpy(&stage, reinterpret_cast<const void*>(parameter), sizeof stage);
      a.PLYSetStage(p, reinterpret_cast<const void*>(parameter), 0);
      a.PLYActivatePlayer(p, stage.stage != 0 ? 1 : 0);
      // A stage of 0 takes the stage away: stepping, seeking, painting and the script functions
      // then refuse to work until another is set.
      in->stage = stage.stage;
      return SCN_DONE;
    }
    case 23: {
      if (!parameter) return SCN_FAILED;
      const void* paint = reinterpret_cast<const uint8_t*>(parameter) + 4;
      // Until the first step arrives the player stands one frame before the start. With play_start
      // 5, frame 5 is shown for this paint and the player is put back on 4, so the next step still
      // moves onto 5.
      if (in->play_start) {
        a.PLYGoToFrame(p, in->play_start, SCN_GOTO_PAINT);
        a.PLYUpdate(p, paint);
        a.PLYGoToFrame(p, in->play_start - 1, SCN_GOTO_PAINT);
      } else {
        a.PLYUpdate(p, paint);
      }
      return SCN_DONE;
    }
    case 25:
      a.PLYAllowPalette(p, static_cast<int32_t>(parameter));
      return SCN_DONE;
    default:  // 27 to 36: input events
      // SCN_DONE here means the player was not involved; SCN_FAILED below is the answer after the
      // event was released to it.
      if (in->state == SCN_LOADED || !in->events) return SCN_DONE;
      a.PLYEventRelease(p);
      return SCN_FAILED;
  }
}

// The user-code functions.

EXPORT uint16_t VindleTell(int32_t icon, const char* script) {
  ScnInstance* in = find_instance(icon);
  if (!in) return SCN_NO_MOVIE;
  if (!in->stage || !in->player) return static_cast<uint16_t>(SCN_WRONG_STATE);
  // A null script is sent as an empty one, so the player is never handed a null pointer.
  return static_cast<uint16_t>(in->api.PLYSendVindleScript(in->player, script ? script : ""));
}

EXPORT uint32_t VindleResult(int32_t icon) {
  ScnInstance* in = find_instance(icon);
  // Even with no movie to ask, the host gets a block to take over, as it does with a real result.
  if (!in || !in->stage || !in->player) return text_block("");
  return in->api.PLYGetVindleReturnString(in->player);
}

EXPORT uint32_t VindleError(uint16_t code) {
  if (code == SCN_NO_MOVIE) return text_block(load_string(SCN_STRING_NO_MOVIE).c_str());
  // The call carries no icon, so the movie opened last is asked to put the code into words.
  // SCN_NO_MOVIE is answered before this, since it needs no player.
  ScnInstance* in = g_list ? g_list->instance : nullptr;
  if (!in || !in->stage || !in->player) return text_block("");
  return in->api.PLYGetVindleErrorString(in->player, code);
}

EXPORT void VindleShowErrors(uint16_t show) {
  // Stored before the loop so that movies opened later get the setting too. Unloaded movies have
  // no player and are passed over.
  g_show_errors = static_cast<int16_t>(show);
  for (ScnEntry* e = g_list; e; e = e->next)
    if (e->instance->player) e->instance->api.PLYVindleShowErrors(e->instance->player, g_show_errors);
}
