// The socket component: asynchronous Windows Sockets calls whose
// completions arrive at a hidden window, waits that let the queue run, and
// the reply reader and senders.
#include "ucds/smtp/kwsocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "ucds/smtp/kwras.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user.h"

namespace smtp {

namespace {

win::HINSTANCE g_texts{};

constexpr const char kWindowClass[] = "TkwSocketWindow";
constexpr long kEvents = win::FD_READ | win::FD_WRITE | win::FD_CONNECT | win::FD_CLOSE;
constexpr size_t kLineMax = 1024;  // bytes of a reply line kept
constexpr long kChunk = 2047;

std::map<win::UINT_PTR, TTimeCounter*>& counters() {
  static std::map<win::UINT_PTR, TTimeCounter*> m;
  return m;
}

std::map<win::UINT, TkwSocket*>& sockets_by_window() {
  static std::map<win::UINT, TkwSocket*> m;
  return m;
}

std::string dotted_text(const unsigned char* b) {
  char t[32];
  std::snprintf(t, sizeof t, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return t;
}

}  // namespace

void set_text_module(win::HINSTANCE module) {
  g_texts = module;
}

win::HINSTANCE text_module() {
  return g_texts;
}

std::string text(win::UINT id) {
  char b[512] = {};
  int n = win::LoadStringA(g_texts, id, b, sizeof b);
  return std::string(b, static_cast<size_t>(n > 0 ? n : 0));
}

// ---------------------------------------------------------------------------
// The time counter

TTimeCounter::TTimeCounter() = default;

TTimeCounter::~TTimeCounter() {
  Stop();
}

void TTimeCounter::Start() {
  left_ = TimeOut;
  if (timer_) return;
  timer_ = win::SetTimer(win::HWND(), 0, 1000, &TTimeCounter::tick);
  if (timer_) counters()[timer_] = this;
}

void TTimeCounter::Stop() {
  if (!timer_) return;
  win::KillTimer(win::HWND(), timer_);
  counters().erase(timer_);
  timer_ = 0;
}

void TTimeCounter::tick(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
  auto it = counters().find(id);
  if (it != counters().end()) it->second->on_tick();
}

void TTimeCounter::on_tick() {
  if (--left_ <= 0) TimedOut = true;
}

// ---------------------------------------------------------------------------
// The binding

void TkwWinsock::Load() {
  if (Loaded()) return;
  win::UINT old = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
  module_ = win::LoadLibraryA("wsock32.dll");
  win::SetErrorMode(old);
  if (module_.v <= 32) {
    module_ = win::HMODULE();
    throw EWinsockDLLError(text(SMTP_NOT_FOUND));
  }
}

void TkwWinsock::Unload() {
  if (!Loaded()) return;
  win::FreeLibrary(module_);
  module_ = win::HMODULE();
}

bool TkwWinsock::Available() {
  if (Loaded()) return true;
  try {
    Load();
  } catch (const EWinsockDLLError&) {
    return false;
  }
  Unload();
  return true;
}

void* TkwWinsock::lookup(const char* name) {
  if (!Loaded()) throw EWinsockDLLError(text(SMTP_NOT_LOADED));
  void* p = reinterpret_cast<void*>(win::GetProcAddress(module_, name));
  if (!p) {
    std::string f = text(SMTP_NO_FUNCTION);
    size_t at = f.find("%s");
    if (at != std::string::npos) f.replace(at, 2, name);
    throw EWinsockDLLError(f);
  }
  return p;
}

TkwWinsock& Winsock() {
  static TkwWinsock* w = new TkwWinsock;
  return *w;
}

long TMemoryStream::Read(char* buf, long n) {
  int64_t left = Size() - pos_;
  long k = static_cast<long>(std::max<int64_t>(0, std::min<int64_t>(n, left)));
  if (k > 0) std::memcpy(buf, Data.data() + pos_, static_cast<size_t>(k));
  pos_ += k;
  return k;
}

long TMemoryStream::Write(const char* buf, long n) {
  if (n <= 0) return 0;
  const size_t at = static_cast<size_t>(std::max<int64_t>(0, pos_));
  if (Data.size() < at + static_cast<size_t>(n)) Data.resize(at + static_cast<size_t>(n));
  std::memcpy(&Data[at], buf, static_cast<size_t>(n));
  pos_ = static_cast<int64_t>(at) + n;
  return n;
}

// ---------------------------------------------------------------------------
// The component

TkwSocket::TkwSocket() {
  static bool registered = false;
  if (!registered) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = &TkwSocket::window_proc;
    wc.lpszClassName = kWindowClass;
    registered = win::RegisterClassA(&wc) != 0;
  }
  window_ = win::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, win::HWND_MESSAGE, win::HMENU(),
                                 win::HINSTANCE(), nullptr);
  if (window_) sockets_by_window()[window_.v] = this;
}

TkwSocket::~TkwSocket() {
  if (window_) {
    sockets_by_window().erase(window_.v);
    win::DestroyWindow(window_);
  }
  // A destructor must not throw: a sockets library that lacks these calls
  // has nothing more to give back through them.
  try {
    if (socket_ != win::INVALID_SOCKET && Winsock().Loaded()) Winsock().closesocket(socket_);
    for (; startups_ > 0; --startups_)
      if (Winsock().Loaded()) Winsock().WSACleanup();
  } catch (const std::exception&) {
  }
  if (!TranscriptFile.empty()) {
    std::string all;
    for (const std::string& l : transcript_) all += l + "\r\n";
    win::HANDLE f = win::CreateFileA(TranscriptFile.c_str(), win::GENERIC_WRITE, 0, nullptr,
                                     win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
    if (f != win::INVALID_HANDLE_VALUE) {
      win::DWORD n = 0;
      win::WriteFile(f, all.data(), static_cast<win::DWORD>(all.size()), &n, nullptr);
      win::CloseHandle(f);
    }
  }
}

win::LRESULT TkwSocket::window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  auto it = sockets_by_window().find(w.v);
  if (it != sockets_by_window().end() &&
      (msg == WM_HOST_LOOKUP || msg == WM_SERVICE_LOOKUP || msg == WM_SOCKET_EVENT))
    return it->second->on_message(msg, lp);
  if (msg == win::WM_CLOSE) return 0;  // lives as long as its component
  return win::DefWindowProcA(w, msg, wp, lp);
}

win::LRESULT TkwSocket::on_message(win::UINT msg, win::LPARAM lp) {
  int error = TkwWinsock::ErrorOf(lp);
  error_code_ = error;
  error_ = error != 0;
  if (msg == WM_HOST_LOOKUP) {
    host_done_ = true;
  } else if (msg == WM_SERVICE_LOOKUP) {
    service_done_ = true;
  } else if (!error) {
    switch (TkwWinsock::EventOf(lp)) {
      case win::FD_READ:
        readable_ = true;
        break;
      case win::FD_WRITE:
        writable_ = true;
        break;
      case win::FD_CONNECT:
        connected_ = true;
        break;
      case win::FD_CLOSE:
        peer_closed_ = true;
        break;
      default:
        break;
    }
  }
  return 0;
}

void TkwSocket::Pump() {
  win::MSG m;
  while (win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) {
    if (m.message == win::WM_QUIT) {
      // Left for the program's own loop.
      win::PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    win::TranslateMessage(&m);
    win::DispatchMessageA(&m);
  }
}

template <class Done>
void TkwSocket::wait(Done done) {
  counter_.Start();
  for (;;) {
    Pump();
    if (done() || cancelled_ || counter_.TimedOut) break;
    // Nothing to do until the next message: a socket event, the counter's
    // second, or the user.
    win::WaitMessage();
  }
  counter_.Stop();
}

void TkwSocket::ResetState() {
  cancelled_ = false;
  counter_.TimedOut = false;
  lookup_ = win::HANDLE();
  error_ = false;
  error_code_ = 0;
  host_done_ = service_done_ = connected_ = readable_ = writable_ = peer_closed_ = false;
}

int TkwSocket::ReplyCode(const std::string& line) const {
  if (line.size() < 3) return -1;
  int v = 0;
  for (int i = 0; i < 3; ++i) {
    char c = line[static_cast<size_t>(i)];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string TkwSocket::HostPart() const {
  return Server.substr(0, Server.find(':'));
}

int TkwSocket::PortPart() const {
  size_t colon = Server.find(':');
  if (colon == std::string::npos) return 0;
  std::string rest = Server.substr(colon + 1);
  if (rest.empty() || rest.size() > 9) return 0;
  int v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v <= 0xFFFF ? v : 0;  // past 65535 no port: cut to 16 bits it would name another
}

void TkwSocket::SetWinsockLoaded(bool on) {
  if (on)
    Winsock().Load();
  else
    Winsock().Unload();
}

void TkwSocket::Open() {
  if (RAS) RAS->Dial();
  if (OnOpen) OnOpen(this);
  if (Server.empty()) RaiseSocketError(SMTP_SERVER_REQUIRED);
  if (!Winsock().Loaded()) Winsock().Load();
  if (Winsock().WSAStartup(0x0101, &data_) != 0) RaiseSocketError(SMTP_BAD_VERSION);
  ++startups_;
  ReadLocalName();
  ResolveHost();
  ResolvePort();
  CreateSocket();
}

void TkwSocket::ReadLocalName() {
  char b[512] = {};
  if (Winsock().gethostname(b, sizeof b) == 0)
    local_name_ = b;
  else
    local_name_ = HostPart();
}

void TkwSocket::forget_lookup() {
  lookup_ = win::HANDLE();
}

void TkwSocket::ResolveHost() {
  std::string host = HostPart().substr(0, 127);
  win::ULONG a = Winsock().inet_addr(host.c_str());
  if (a != win::INADDR_NONE) {
    address_ = a;
    dotted_ = dotted_text(reinterpret_cast<const unsigned char*>(&a));
    return;
  }
  std::memset(lookup_buf_, 0, sizeof lookup_buf_);
  lookup_ =
      Winsock().WSAAsyncGetHostByName(window_, WM_HOST_LOOKUP, host.c_str(), lookup_buf_, sizeof lookup_buf_);
  if (!lookup_) RaiseSocketError(Winsock().WSAGetLastError());
  wait([this] { return host_done_; });
  forget_lookup();
  if (error_) RaiseSocketError(error_code_);
  if (counter_.TimedOut) RaiseTimedOut();
  if (cancelled_) RaiseCanceled();
  Pump();
  auto* he = reinterpret_cast<win::hostent*>(lookup_buf_);
  if (!he->h_addr_list || !he->h_addr_list[0]) RaiseSocketError(SMTP_RESOLVE_FAILED);
  dotted_ = dotted_text(reinterpret_cast<const unsigned char*>(he->h_addr_list[0]));
  address_ = Winsock().inet_addr(dotted_.c_str());
  if (address_ == win::INADDR_NONE) RaiseSocketError(SMTP_RESOLVE_FAILED);
}

void TkwSocket::ResolvePort() {
  if (int p = PortPart()) {
    port_ = static_cast<win::USHORT>(p);
    return;
  }
  if (ServiceName.empty()) RaiseSocketError(SMTP_SERVICE_REQUIRED);
  if (cancelled_) RaiseCanceled();
  std::memset(lookup_buf_, 0, sizeof lookup_buf_);
  lookup_ = Winsock().WSAAsyncGetServByName(window_, WM_SERVICE_LOOKUP, ServiceName.c_str(), "tcp",
                                            lookup_buf_, sizeof lookup_buf_);
  if (lookup_) {
    wait([this] { return service_done_; });
    forget_lookup();
    if (!error_ && !counter_.TimedOut) {
      if (cancelled_) RaiseCanceled();
      auto* sv = reinterpret_cast<win::servent*>(lookup_buf_);
      port_ = Winsock().htons(static_cast<win::USHORT>(sv->s_port));
      return;
    }
  }
  // The lookup did not start, failed or timed out (and a time-out stays
  // set, so that the connection fails at once).
  error_ = false;
  error_code_ = 0;
  port_ = DefaultPort;
}

void TkwSocket::CreateSocket() {
  socket_ = Winsock().socket(win::AF_INET, win::SOCK_STREAM, 0);
  if (socket_ == win::INVALID_SOCKET) RaiseSocketError(Winsock().WSAGetLastError());
}

void TkwSocket::ConnectSocket() {
  if (cancelled_) RaiseCanceled();
  if (!Connected()) RaiseSocketError(SMTP_NOT_CONNECTED);
  win::sockaddr_in a{};
  a.sin_family = win::AF_INET;
  a.sin_port = Winsock().htons(port_);
  a.sin_addr.s_addr = address_;
  if (Winsock().WSAAsyncSelect(socket_, window_, WM_SOCKET_EVENT, kEvents) != 0)
    RaiseSocketError(Winsock().WSAGetLastError());
  if (Winsock().connect(socket_, reinterpret_cast<win::sockaddr*>(&a), sizeof a) != 0) {
    int e = Winsock().WSAGetLastError();
    if (e != win::WSAEWOULDBLOCK) RaiseSocketError(e);
  }
  // A connect that fails ends the wait with its error rather than waiting
  // out the time-out.
  wait([this] { return connected_ || error_; });
  if (cancelled_) RaiseCanceled();
  if (!connected_ && error_) RaiseSocketError(error_code_);
  if (counter_.TimedOut) RaiseTimedOut();
  if (OnAfterConnect) OnAfterConnect(this);
}

void TkwSocket::log(const std::string& line) {
  if (!TranscriptFile.empty()) transcript_.push_back(line);
}

int TkwSocket::ReadLine(std::string* line) {
  if (!Connected()) RaiseSocketError(SMTP_NOT_CONNECTED);
  wait([this] { return readable_ || error_; });
  if (cancelled_) RaiseCanceled();
  if (counter_.TimedOut) RaiseTimedOut();
  if (error_) RaiseSocketError(error_code_);
  readable_ = false;
  Pump();

  // One byte per recv, so that nothing after the line feed is taken. A
  // line longer than the buffer keeps its first bytes and is read on to
  // its line feed.
  std::string got;
  bool ended = false;
  int last = -1;
  counter_.Start();
  for (;;) {
    Pump();
    char c = 0;
    last = Winsock().recv(socket_, &c, 1, 0);
    if (last == win::SOCKET_ERROR) {
      int e = Winsock().WSAGetLastError();
      if (e != win::WSAEWOULDBLOCK && !cancelled_) RaiseSocketError(e);
    } else if (last == 1) {
      if (c == '\n')
        ended = true;
      else if (got.size() < kLineMax)
        got.push_back(c);
    }
    Pump();
    // A connection that ended with an error (a reset) ends the read too,
    // rather than waiting out the time-out.
    if (ended || cancelled_ || counter_.TimedOut || ((peer_closed_ || error_) && last == 0)) break;
    if (last != 1) win::WaitMessage();  // nothing there yet: wait for FD_READ or the second
  }
  counter_.Stop();
  int code = -1;
  std::string result;
  if (ended) {
    while (!got.empty() && (got.back() == '\r' || got.back() == '\n')) got.pop_back();
    result = got;
    code = ReplyCode(result);
  }
  if (counter_.TimedOut) RaiseTimedOut();
  if (cancelled_) RaiseCanceled();
  if (!ended && error_) RaiseSocketError(error_code_);
  *line = result;
  log(result);
  if (OnLineReceived) OnLineReceived(this, result);
  return code;
}

int TkwSocket::ReadReply() {
  int code = ReadLine(&last_reply_);
  if (code > 0 && last_reply_.size() > 3 && last_reply_[3] == '-') {
    for (;;) {
      Pump();
      if (peer_closed_ && !readable_) break;  // gone, and nothing left to read
      int c = ReadLine(&last_reply_);
      if (c == code && last_reply_.size() > 3 && last_reply_[3] == ' ') break;
      if (c == -1 && peer_closed_) break;
    }
  }
  return code;
}

void TkwSocket::SendLine(const std::string& line) {
  if (!Connected()) RaiseSocketError(SMTP_NOT_CONNECTED);
  std::string data = line + "\r\n";
  size_t at = 0;
  counter_.Start();
  while (at < data.size() && !counter_.TimedOut && !cancelled_) {
    Pump();
    int k = Winsock().send(socket_, data.data() + at, static_cast<int>(data.size() - at), send_flags_);
    if (k == win::SOCKET_ERROR) {
      int e = Winsock().WSAGetLastError();
      if (e != win::WSAEWOULDBLOCK && !cancelled_) RaiseSocketError(e);
      win::WaitMessage();  // until FD_WRITE or the second
    } else {
      at += static_cast<size_t>(k);
    }
    Pump();
  }
  counter_.Stop();
  if (counter_.TimedOut) RaiseTimedOut();
  if (cancelled_) RaiseCanceled();
  log(line);
  if (OnLineSent) OnLineSent(this, line);
}

void TkwSocket::SendStream(TStream& stream) {
  stream.Seek(0);
  log("Suppressing the message body");
  std::vector<char> b(static_cast<size_t>(kChunk));
  const int64_t size = stream.Size();
  for (;;) {
    long n = stream.Read(b.data(), kChunk);
    long at = 0;
    counter_.Start();
    while (at < n && !counter_.TimedOut && !cancelled_) {
      int k = Winsock().send(socket_, b.data() + at, static_cast<int>(n - at), send_flags_);
      if (k == win::SOCKET_ERROR) {
        int e = Winsock().WSAGetLastError();
        if (e != win::WSAEWOULDBLOCK && !cancelled_) RaiseSocketError(e);
        Pump();
        if (!counter_.TimedOut && !cancelled_) win::WaitMessage();
      } else {
        at += k;
        counter_.Start();  // bytes moved: the time-out counts afresh
      }
    }
    counter_.Stop();
    Pump();
    if (OnProgress) {
      int64_t pos = stream.Position();
      int perc = size > 0 ? static_cast<int>((pos * 100 + size / 2) / size) : 0;
      OnProgress(this, perc, pos);
    }
    if (n < kChunk || counter_.TimedOut || cancelled_) break;
  }
  if (counter_.TimedOut) RaiseTimedOut();
  if (cancelled_) RaiseCanceled();
  if (OnProgress) OnProgress(this, 0, 0);
}

void TkwSocket::Close() {
  if (socket_ != win::INVALID_SOCKET) {
    if (OnClosing) OnClosing(this);
    Winsock().closesocket(socket_);
    socket_ = win::INVALID_SOCKET;
    if (OnClosed) OnClosed(this);
  }
  if (RAS) RAS->Disconnect();
}

void TkwSocket::Cancel() {
  cancelled_ = true;
  if (OnCancel) OnCancel(this);
  if (lookup_) Winsock().WSACancelAsyncRequest(lookup_);
  Close();
}

void TkwSocket::RaiseSocketError(int number) {
  if (number == 0) return;
  counter_.Stop();
  std::string msg = text(static_cast<win::UINT>(number));
  if (msg.empty()) msg = "Error #" + std::to_string(number);
  if (OnError) OnError(this, msg);
  if (number == win::WSAECONNRESET) Close();
  throw ESocketError(msg);
}

void TkwSocket::RaiseTimedOut() {
  counter_.Stop();
  std::string msg = text(SMTP_TIMED_OUT);
  if (OnError) OnError(this, msg);
  if (lookup_) {
    Winsock().WSACancelAsyncRequest(lookup_);
    forget_lookup();
  }
  if (Winsock().WSAIsBlocking()) Winsock().WSACancelBlockingCall();
  Close();
  throw ETimedOutError(text(SMTP_TIMED_OUT));
}

void TkwSocket::RaiseCanceled() {
  counter_.Stop();
  std::string msg = text(SMTP_CANCELED);
  if (OnError) OnError(this, msg);
  throw ECanceledError(text(SMTP_CANCELED));
}

}  // namespace smtp
