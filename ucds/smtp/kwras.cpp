// The dial-up component: finding a connection that is up, dialling the
// service's phone-book entry and waiting for it while the queue runs, the
// notification window of the dial events, hanging up what it dialled.
#include "ucds/smtp/kwras.h"

#include <cstring>
#include <map>

#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"

namespace smtp {

namespace {

constexpr char kWindowClass[] = "TkwRasWindow";
constexpr win::HRASCONN kNoHandle{0xFFFFFFFFu};

TkwRas::Lookup g_lookup = nullptr;

std::map<uint32_t, TkwRas*>& windows() {
  static std::map<uint32_t, TkwRas*> w;
  return w;
}

using EnumEntries = win::DWORD (*)(win::LPCSTR, win::LPCSTR, win::RASENTRYNAMEA*, win::DWORD*, win::DWORD*);
using EnumConnections = win::DWORD (*)(win::RASCONNA*, win::DWORD*, win::DWORD*);
using GetProjectionInfo = win::DWORD (*)(win::HRASCONN, int, void*, win::DWORD*);
using HangUpFn = win::DWORD (*)(win::HRASCONN);
using GetDialParams = win::DWORD (*)(win::LPCSTR, win::RASDIALPARAMSA*, win::BOOL*);
using SetDialParams = win::DWORD (*)(win::LPCSTR, win::RASDIALPARAMSA*, win::BOOL);
using DialFn = win::DWORD (*)(void*, win::LPCSTR, win::RASDIALPARAMSA*, win::DWORD, void*, win::HRASCONN*);
using GetErrorString = win::DWORD (*)(win::UINT, win::LPSTR, win::DWORD);

void message(const char* text) {
  win::MessageBoxA(win::HWND(), text, "Error", win::MB_OK | win::MB_ICONERROR);
}

}  // namespace

void TkwRas::SetLookupForTesting(Lookup lookup) {
  g_lookup = lookup;
}

TkwRas::TkwRas() {
  counter_.TimeOut = 120;
  module_ = win::LoadLibraryA("rasapi32.dll");
  dial_message_ = win::RegisterWindowMessageA("RASDIALEVENT");
  static const bool registered = [] {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = &TkwRas::window_proc;
    wc.lpszClassName = kWindowClass;
    return win::RegisterClassA(&wc) != 0;
  }();
  (void)registered;
  window_ = win::CreateWindowExA(0, kWindowClass, "", win::WS_POPUP, 0, 0, 0, 0, win::HWND(), win::HMENU(),
                                 win::HINSTANCE(), nullptr);
  if (window_) windows()[window_.v] = this;
}

TkwRas::~TkwRas() {
  if (window_) {
    windows().erase(window_.v);
    win::DestroyWindow(window_);
  }
  if (module_) win::FreeLibrary(module_);
}

void* TkwRas::fn(const char* name) const {
  if (g_lookup) return g_lookup(name);
  return module_ ? reinterpret_cast<void*>(win::GetProcAddress(module_, name)) : nullptr;
}

std::string TkwRas::ErrorText(win::DWORD code) {
  char text[256] = {};
  // Loaded for the call, as when the component has let the library go.
  const win::HMODULE m = g_lookup ? win::HMODULE() : win::LoadLibraryA("rasapi32.dll");
  auto get = reinterpret_cast<GetErrorString>(
      g_lookup ? g_lookup("RasGetErrorStringA")
               : (m ? reinterpret_cast<void*>(win::GetProcAddress(m, "RasGetErrorStringA")) : nullptr));
  const bool found = get && get(code, text, sizeof text) == 0 && text[0];
  if (m) win::FreeLibrary(m);
  return found ? std::string(text) : "RAS error no " + std::to_string(code);
}

void TkwRas::raise(win::DWORD code) {
  last_error_ = code;
  throw ERASError(ErrorText(code), code);
}

void TkwRas::ResetState() {
  handle_ = kNoHandle;
  connected_ = hung_up_ = false;
  counter_.TimedOut = false;
}

void TkwRas::RefreshEntries() {
  entries_.clear();
  auto enumerate = reinterpret_cast<EnumEntries>(fn("RasEnumEntriesA"));
  if (!enumerate) return;
  std::vector<win::RASENTRYNAMEA> e(25);
  e[0].dwSize = sizeof(win::RASENTRYNAMEA);
  win::DWORD bytes = static_cast<win::DWORD>(e.size() * sizeof e[0]), count = 0;
  if (enumerate(nullptr, nullptr, e.data(), &bytes, &count) != 0) return;
  for (win::DWORD i = 0; i < count && i < e.size(); ++i) {
    e[i].szEntryName[win::RAS_MaxEntryName] = 0;
    entries_.push_back(e[i].szEntryName);
  }
}

void TkwRas::SetService(const std::string& name) {
  if (name.empty()) {
    service_.clear();
    return;
  }
  RefreshEntries();
  if (entries_.empty()) {
    message("TkwRas component was unable to detect\rRAS on your system.");
    return;
  }
  if (connected_) {
    message("This property can be set only before\restablishing the connection");
    return;
  }
  for (const std::string& e : entries_)
    if (e == name) {
      service_ = name;
      return;
    }
  message("Invalid service name");
  service_.clear();
}

bool TkwRas::FindConnection() {
  auto enumerate = reinterpret_cast<EnumConnections>(fn("RasEnumConnectionsA"));
  if (!enumerate) return false;
  std::vector<win::RASCONNA> c(10);
  c[0].dwSize = sizeof(win::RASCONNA);
  win::DWORD bytes = static_cast<win::DWORD>(c.size() * sizeof c[0]), count = 0;
  if (win::DWORD e = enumerate(c.data(), &bytes, &count)) raise(e);
  if (count > c.size()) count = static_cast<win::DWORD>(c.size());
  for (win::DWORD i = 0; i < count; ++i) {
    c[i].szEntryName[win::RAS_MaxEntryName] = 0;
    if (service_ == c[i].szEntryName && !(c[i].hrasconn == handle_)) {
      handle_ = c[i].hrasconn;
      return true;
    }
  }
  if (ForceService) return false;
  auto projection = reinterpret_cast<GetProjectionInfo>(fn("RasGetProjectionInfoA"));
  if (!projection) return false;
  for (win::DWORD i = 0; i < count; ++i) {
    win::RASPPPIPA ip{};
    ip.dwSize = sizeof ip;
    win::DWORD size = sizeof ip;
    if (win::DWORD e = projection(c[i].hrasconn, win::RASP_PppIp, &ip, &size)) raise(e);
    ip.szIpAddress[win::RAS_MaxIpAddress] = 0;
    if (ip.szIpAddress[0]) {
      handle_ = c[i].hrasconn;
      return true;
    }
  }
  return false;
}

void TkwRas::Dial() {
  if (service_.empty() || FindConnection()) {
    connected_ = true;
    dialled_ = false;
    return;
  }
  auto get = reinterpret_cast<GetDialParams>(fn("RasGetEntryDialParamsA"));
  auto set = reinterpret_cast<SetDialParams>(fn("RasSetEntryDialParamsA"));
  auto dial = reinterpret_cast<DialFn>(fn("RasDialA"));
  if (!get || !set || !dial) return;
  dialled_ = true;
  ResetState();
  last_error_ = 0;
  win::RASDIALPARAMSA p{};
  p.dwSize = sizeof p;
  std::strncpy(p.szEntryName, service_.c_str(), win::RAS_MaxEntryName);
  win::BOOL has_password = win::FALSE;
  if (win::DWORD e = get(nullptr, &p, &has_password)) raise(e);
  if (!has_password) {
    std::strncpy(p.szPassword, Password.c_str(), win::PWLEN);
    if (win::DWORD e = set(nullptr, &p, RemovePassword ? win::TRUE : win::FALSE)) raise(e);
  }
  win::HRASCONN h = kNoHandle;
  const win::DWORD started =
      dial(nullptr, nullptr, &p, 0xFFFFFFFFu, reinterpret_cast<void*>(static_cast<uintptr_t>(window_.v)), &h);
  std::memset(p.szPassword, 0, sizeof p.szPassword);
  handle_ = h;
  if (started) {
    HangUp();
    raise(started);
  }
  counter_.Start();
  for (;;) {
    win::MSG m;
    while (win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(&m);
      win::DispatchMessageA(&m);
    }
    if (connected_ || last_error_ || hung_up_ || counter_.TimedOut) break;
    win::WaitMessage();
  }
  counter_.Stop();
  if (last_error_) {
    const win::DWORD e = last_error_;
    HangUp();
    raise(e);
  }
  if (hung_up_) throw ECanceledError(text(SMTP_CANCELED));
  if (!connected_) throw ETimedOutError(text(SMTP_TIMED_OUT));
  if (MinimizeAtConnect) {
    win::Sleep(1000);
    if (win::HWND d = win::FindWindowA("#32770", nullptr))
      win::SendMessageA(d, win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
  }
}

void TkwRas::HangUp() {
  auto hang_up = reinterpret_cast<HangUpFn>(fn("RasHangUpA"));
  if (hang_up && dialled_ && !(handle_ == kNoHandle)) {
    hang_up(handle_);
    if (OnDisconnected) OnDisconnected(this);
  }
  connected_ = false;
  handle_ = kNoHandle;
}

void TkwRas::Disconnect() {
  HangUp();
  hung_up_ = true;
}

std::string TkwRas::StateText(win::DWORD state) const {
  win::UINT id = 0;
  const char* fallback = "";
  switch (state) {
    case 0:
      id = 120, fallback = "Initializing...";
      break;
    case 2:
    case 3:
    case 4:
      id = 122, fallback = "Dialing...";
      break;
    case 5:
    case 19:
      id = 124, fallback = "Verifying user name and password";
      break;
    case 14:
      id = 131, fallback = "User name and password verified";
      break;
    case 21:
      id = 128, fallback = "Logging on to Network";
      break;
    case win::RASCS_Connected:
      id = 129, fallback = "Successfully connected";
      break;
    default:
      return "";
  }
  char b[256] = {};
  if (module_ && !g_lookup && win::LoadStringA(module_, id, b, sizeof b) > 0) return b;
  return fallback;
}

// An error after the connection was made is kept (LastError) and ends the
// connection's use; nothing is raised here, since no caller of ours is
// beneath the message loop that brought the event.
void TkwRas::on_dial_event(win::DWORD state, win::DWORD error) {
  if (OnStatusChange) OnStatusChange(this, StateText(state));
  if (state == win::RASCS_Connected && !error) connected_ = true;
  if (error) {
    last_error_ = error;
    connected_ = false;
  }
}

win::LRESULT TkwRas::window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  auto it = windows().find(w.v);
  if (it != windows().end() && msg == it->second->dial_message_) {
    it->second->on_dial_event(static_cast<win::DWORD>(wp), static_cast<win::DWORD>(lp));
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

}  // namespace smtp
