// The mail library's line-oriented TCP client: the exception classes, the
// one-second time counter, the run-time binding of Windows Sockets, and the
// socket component, whose waits let the thread's message queue run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "win/types.h"
#include "win/winsock.h"

namespace smtp {

// The exception classes: a message only.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class ESocketError : public Exception {
  using Exception::Exception;
};
class EServerError : public Exception {
  using Exception::Exception;
};
class ECanceledError : public Exception {
  using Exception::Exception;
};
class ETimedOutError : public Exception {
  using Exception::Exception;
};
class EWinsockDLLError : public Exception {
  using Exception::Exception;
};

// The numbers of the library's own texts.
enum : win::UINT {
  SMTP_TIMED_OUT = 57000,
  SMTP_CANCELED = 57001,
  SMTP_SERVER_REQUIRED = 57002,
  SMTP_BAD_VERSION = 57003,
  SMTP_RESOLVE_FAILED = 57004,
  SMTP_SERVICE_REQUIRED = 57005,
  SMTP_NOT_CONNECTED = 57008,
  SMTP_NO_FUNCTION = 57010,
  SMTP_NOT_LOADED = 57011,
  SMTP_NOT_FOUND = 57012,
};

// The module whose string table holds the library's texts (the library's
// own once loaded; the program's by default).
void set_text_module(win::HINSTANCE module);
win::HINSTANCE text_module();
// Text `id` of that string table; empty when there is none.
std::string text(win::UINT id);

// Counts a time-out down in whole seconds by a one-second timer, which
// only advances while the message queue runs.
class TTimeCounter {
 public:
  TTimeCounter();
  ~TTimeCounter();
  TTimeCounter(const TTimeCounter&) = delete;
  TTimeCounter& operator=(const TTimeCounter&) = delete;

  void Start();
  void Stop();
  int TimeOut = 60;
  bool TimedOut = false;  // cleared only by the owner
  int SecondsLeft() const { return left_; }

 private:
  static void tick(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD);
  void on_tick();
  win::UINT_PTR timer_ = 0;
  int left_ = 0;
};

// Windows Sockets bound at run time: wsock32.dll is loaded by name and each
// function is looked up by name at every call.
class TkwWinsock {
 public:
  ~TkwWinsock() { Unload(); }
  void Load();  // EWinsockDLLError "Winsock not found"
  void Unload();
  bool Loaded() const { return module_.v > 32; }
  bool Available();

  int closesocket(win::SOCKET s) { return fn<decltype(&win::closesocket)>("closesocket")(s); }
  int connect(win::SOCKET s, const win::sockaddr* a, int n) {
    return fn<decltype(&win::connect)>("connect")(s, a, n);
  }
  win::USHORT htons(win::USHORT v) { return fn<decltype(&win::htons)>("htons")(v); }
  win::ULONG inet_addr(const char* t) { return fn<decltype(&win::inet_addr)>("inet_addr")(t); }
  int recv(win::SOCKET s, char* b, int n, int f) { return fn<decltype(&win::recv)>("recv")(s, b, n, f); }
  int send(win::SOCKET s, const char* b, int n, int f) {
    return fn<decltype(&win::send)>("send")(s, b, n, f);
  }
  win::SOCKET socket(int af, int type, int proto) {
    return fn<decltype(&win::socket)>("socket")(af, type, proto);
  }
  win::hostent* gethostbyname(const char* n) { return fn<decltype(&win::gethostbyname)>("gethostbyname")(n); }
  int gethostname(char* n, int len) { return fn<decltype(&win::gethostname)>("gethostname")(n, len); }
  win::servent* getservbyname(const char* n, const char* p) {
    return fn<decltype(&win::getservbyname)>("getservbyname")(n, p);
  }
  int WSAStartup(win::WORD v, win::LPWSADATA d) { return fn<decltype(&win::WSAStartup)>("WSAStartup")(v, d); }
  int WSACleanup() { return fn<decltype(&win::WSACleanup)>("WSACleanup")(); }
  int WSAGetLastError() { return fn<decltype(&win::WSAGetLastError)>("WSAGetLastError")(); }
  win::BOOL WSAIsBlocking() { return fn<decltype(&win::WSAIsBlocking)>("WSAIsBlocking")(); }
  int WSACancelBlockingCall() { return fn<decltype(&win::WSACancelBlockingCall)>("WSACancelBlockingCall")(); }
  win::HANDLE WSAAsyncGetServByName(win::HWND w, win::UINT m, const char* n, const char* p, char* b,
                                    int len) {
    return fn<decltype(&win::WSAAsyncGetServByName)>("WSAAsyncGetServByName")(w, m, n, p, b, len);
  }
  win::HANDLE WSAAsyncGetHostByName(win::HWND w, win::UINT m, const char* n, char* b, int len) {
    return fn<decltype(&win::WSAAsyncGetHostByName)>("WSAAsyncGetHostByName")(w, m, n, b, len);
  }
  int WSACancelAsyncRequest(win::HANDLE h) {
    return fn<decltype(&win::WSACancelAsyncRequest)>("WSACancelAsyncRequest")(h);
  }
  int WSAAsyncSelect(win::SOCKET s, win::HWND w, win::UINT m, long e) {
    return fn<decltype(&win::WSAAsyncSelect)>("WSAAsyncSelect")(s, w, m, e);
  }

  // A notification's parts.
  static int ErrorOf(win::LPARAM lp) { return static_cast<int>((lp >> 16) & 0xFFFF); }
  static int EventOf(win::LPARAM lp) { return static_cast<int>(lp & 0xFFFF); }

 private:
  void* lookup(const char* name);
  template <class F>
  F fn(const char* name) {
    return reinterpret_cast<F>(lookup(name));
  }
  win::HMODULE module_{};
};

// The process's one binding.
TkwWinsock& Winsock();

// A stream of bytes the component sends whole.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Size() = 0;
  virtual int64_t Position() = 0;
  virtual void Seek(int64_t pos) = 0;
  virtual long Read(char* buf, long n) = 0;
  // Writes at the position, growing the stream; the bytes written.
  virtual long Write(const char* buf, long n) = 0;
};

class TMemoryStream : public TStream {
 public:
  std::string Data;
  int64_t Size() override { return static_cast<int64_t>(Data.size()); }
  int64_t Position() override { return pos_; }
  void Seek(int64_t pos) override { pos_ = pos; }
  long Read(char* buf, long n) override;
  long Write(const char* buf, long n) override;

 private:
  int64_t pos_ = 0;
};

class TkwRas;

class TkwSocket {
 public:
  // The hidden window's messages.
  static constexpr win::UINT WM_HOST_LOOKUP = 0x494;
  static constexpr win::UINT WM_SERVICE_LOOKUP = 0x495;
  static constexpr win::UINT WM_SOCKET_EVENT = 0x496;

  TkwSocket();
  virtual ~TkwSocket();
  TkwSocket(const TkwSocket&) = delete;
  TkwSocket& operator=(const TkwSocket&) = delete;

  std::string Server;
  std::string TranscriptFile;
  // Dial-up made sure of before the server is resolved and hung up at
  // Close; not owned, see RasRemoved.
  TkwRas* RAS = nullptr;
  void RasRemoved(const TkwRas* ras) {
    if (RAS == ras) RAS = nullptr;
  }
  win::USHORT DefaultPort = 0;
  std::string ServiceName;
  int TimeOut() const { return counter_.TimeOut; }
  void SetTimeOut(int seconds) { counter_.TimeOut = seconds; }

  // Events, called only when assigned.
  std::function<void(TkwSocket*)> OnOpen, OnAfterConnect, OnClosing, OnClosed, OnCancel;
  std::function<void(TkwSocket*, int perc, int64_t transferred)> OnProgress;
  std::function<void(TkwSocket*, std::string& msg)> OnError;
  std::function<void(TkwSocket*, const std::string&line)> OnLineSent, OnLineReceived;

  virtual void ResetState();
  virtual int ReplyCode(const std::string& line) const;
  virtual void Open();
  virtual void Close();
  virtual void Cancel();

  void ConnectSocket();
  // One line (without its CR LF) and its reply code.
  int ReadLine(std::string* line);
  // A reply, possibly of several lines; the code of its first line.
  int ReadReply();
  void SendLine(const std::string& text);
  void SendStream(TStream& stream);

  bool Connected() const { return socket_ != win::INVALID_SOCKET; }
  bool WinsockLoaded() const { return Winsock().Loaded(); }
  void SetWinsockLoaded(bool on);
  static bool WinsockAvailable() { return Winsock().Available(); }
  std::string HostPart() const;
  int PortPart() const;

  const std::string& LastReply() const { return last_reply_; }
  const std::string& LocalName() const { return local_name_; }
  win::ULONG ServerAddress() const { return address_; }
  const std::string& ServerDotted() const { return dotted_; }
  win::USHORT Port() const { return port_; }
  const std::vector<std::string>& Transcript() const { return transcript_; }
  bool TimedOut() const { return counter_.TimedOut; }
  bool Cancelled() const { return cancelled_; }

 protected:
  // Nothing for 0; else raises.
  void RaiseSocketError(int number);
  [[noreturn]] void RaiseTimedOut();
  [[noreturn]] void RaiseCanceled();
  // Lets the queue run once (what is waiting now).
  void Pump();

 private:
  static win::LRESULT window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  win::LRESULT on_message(win::UINT msg, win::LPARAM lp);
  // Runs the queue until `done` (or cancel or time-out) holds.
  template <class Done>
  void wait(Done done);
  void ReadLocalName();
  void ResolveHost();
  void ResolvePort();
  void CreateSocket();
  void forget_lookup();
  void log(const std::string& line);

  win::HWND window_{};
  win::WSADATA data_{};
  win::SOCKET socket_ = win::INVALID_SOCKET;
  win::HANDLE lookup_{};
  TTimeCounter counter_;
  win::ULONG address_ = 0;
  std::string dotted_;
  std::string local_name_;
  win::USHORT port_ = 0;
  int startups_ = 0;
  std::vector<std::string> transcript_;
  bool cancelled_ = false, host_done_ = false, service_done_ = false, connected_ = false;
  bool readable_ = false, writable_ = false, peer_closed_ = false, error_ = false;
  int error_code_ = 0;
  int send_flags_ = 0;
  std::string last_reply_;
  char lookup_buf_[1024] = {};
};

}  // namespace smtp
