// The mail library's dial-up component: makes sure a dial-up connection
// exists before a socket resolves its server (using one that is up, or
// dialling the phone-book entry named in Service) and hangs up, when the
// socket closes, a connection it dialled itself. The Remote Access
// functions come from rasapi32.dll, loaded by name and looked up at each
// call, so that a missing library or function only makes it do nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ucds/smtp/kwsocket.h"
#include "win/ras.h"

namespace smtp {

class ERASError : public Exception {
 public:
  ERASError(const std::string& message, win::DWORD code) : Exception(message), Code(code) {}
  win::DWORD Code;
};

class TkwRas {
 public:
  TkwRas();
  ~TkwRas();
  TkwRas(const TkwRas&) = delete;
  TkwRas& operator=(const TkwRas&) = delete;

  const std::string& Service() const { return service_; }
  // Empty clears it; otherwise it must be a phone-book entry, and it can
  // change only while no connection is up (else a message box says why).
  void SetService(const std::string& name);
  std::string Password;
  bool RemovePassword = true;
  bool MinimizeAtConnect = false;
  bool ForceService = true;
  int TimeOut() const { return counter_.TimeOut; }
  void SetTimeOut(int seconds) { counter_.TimeOut = seconds; }

  std::function<void(TkwRas*, const std::string& status)> OnStatusChange;
  std::function<void(TkwRas*)> OnDisconnected;

  // Returns once a usable connection exists; ERASError, ECanceledError or
  // ETimedOutError when none could be made.
  void Dial();
  void HangUp();
  void Disconnect();
  void ResetState();
  void RefreshEntries();
  const std::vector<std::string>& Entries() const { return entries_; }
  bool Connected() const { return connected_; }
  bool DialledHere() const { return dialled_; }
  win::HRASCONN Handle() const { return handle_; }
  win::DWORD LastError() const { return last_error_; }

  // The text a dial state shows (empty for states without one).
  std::string StateText(win::DWORD state) const;
  // The message of an error: the system's text, or "RAS error no N".
  std::string ErrorText(win::DWORD code);

  // Tests hand in their own functions: a lookup by name (null: none) in
  // place of rasapi32.dll's; null goes back to the library.
  using Lookup = void* (*)(const char* name);
  static void SetLookupForTesting(Lookup lookup);

 private:
  static win::LRESULT window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  void on_dial_event(win::DWORD state, win::DWORD error);
  bool FindConnection();
  void* fn(const char* name) const;
  [[noreturn]] void raise(win::DWORD code);

  std::string service_;
  win::HRASCONN handle_{0xFFFFFFFFu};
  win::UINT dial_message_ = 0;
  win::HWND window_{};
  win::HMODULE module_{};
  win::DWORD last_error_ = 0;
  TTimeCounter counter_;
  bool hung_up_ = false, connected_ = false, dialled_ = false;
  std::vector<std::string> entries_;
};

}  // namespace smtp
