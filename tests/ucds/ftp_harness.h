// What the FTP library's tests and benchmark share: the library's nineteen
// functions bound by name, a host-like wait that pumps the message queue
// between FtpStatus polls, and the test's FTP servers (pyftpdlib and the
// scripted one of tests/ucds/ftp_server.py) started and stopped around a
// test.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"

namespace ftp_test {

namespace fs = std::filesystem;

// A host path as a Windows path on the drive that maps `root` ("C:" is the
// host's root unless a test maps it elsewhere).
inline std::string win_path(const fs::path& host, const char* drive = "C:") {
  std::string s = drive + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct Library {
  using I = int32_t (*)(int32_t);
  using IS = int32_t (*)(int32_t, const char*);
  using ISS = int32_t (*)(int32_t, const char*, const char*);
  win::HMODULE lib{};
  int32_t (*Open)() = nullptr;
  I Close = nullptr, Disconnect = nullptr, GetWorkingDir = nullptr, ChangeParentDir = nullptr,
    Abort = nullptr, Status = nullptr;
  int32_t (*Connect)(int32_t, const char*, const char*, const char*, const char*) = nullptr;
  ISS Retrieve = nullptr, Store = nullptr, Append = nullptr, Rename = nullptr;
  IS Delete = nullptr, List = nullptr, NameList = nullptr, ChangeWorkingDir = nullptr, RemoveDir = nullptr,
     MakeDir = nullptr;
  uint32_t (*Result)(int32_t) = nullptr;

  template <class F>
  void bind(F* f, const char* name) {
    *f = reinterpret_cast<F>(win::GetProcAddress(lib, name));
  }
  // True when the library loaded and every function was found.
  bool load(const std::string& windows_path) {
    lib = win::LoadLibraryA(windows_path.c_str());
    if (!lib) return false;
    bind(&Open, "FtpOpen");
    bind(&Close, "FtpClose");
    bind(&Connect, "FtpConnect");
    bind(&Disconnect, "FtpDisconnect");
    bind(&Retrieve, "FtpRetrieve");
    bind(&Store, "FtpStore");
    bind(&Append, "FtpAppend");
    bind(&Delete, "FtpDelete");
    bind(&Rename, "FtpRename");
    bind(&List, "FtpList");
    bind(&NameList, "FtpNameList");
    bind(&GetWorkingDir, "FtpGetWorkingDir");
    bind(&ChangeWorkingDir, "FtpChangeWorkingDir");
    bind(&ChangeParentDir, "FtpChangeParentDir");
    bind(&RemoveDir, "FtpRemoveDir");
    bind(&MakeDir, "FtpMakeDir");
    bind(&Abort, "FtpAbort");
    bind(&Status, "FtpStatus");
    bind(&Result, "FtpResult");
    return Open && Close && Connect && Disconnect && Retrieve && Store && Append && Delete && Rename &&
           List && NameList && GetWorkingDir && ChangeWorkingDir && ChangeParentDir && RemoveDir && MakeDir &&
           Abort && Status && Result;
  }
  void unload() {
    if (lib) win::FreeLibrary(lib);
    lib = win::HMODULE();
  }

  // Dispatches what is queued, then sleeps until something comes (at most
  // `ms`), as the host's loop does between idle steps.
  static void pump(int ms = 20) {
    win::MSG m;
    while (win::PeekMessageA(&m, win::HWND(), 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(&m);
      win::DispatchMessageA(&m);
    }
    win::MsgWaitForMultipleObjects(0, nullptr, win::FALSE, static_cast<win::DWORD>(ms), win::QS_ALLINPUT);
  }
  // Polls FtpStatus between pumps until it stops answering 1 (or a guard
  // of `seconds` passes, when it answers 1).
  int32_t wait(int32_t id, int seconds = 20) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int32_t st;
    while ((st = Status(id)) == 1 && std::chrono::steady_clock::now() < until) pump();
    return st;
  }
  std::string result(int32_t id) const {
    const win::HGLOBAL h(Result(id));
    if (!h) return "<none>";
    const char* p = static_cast<const char*>(win::GlobalLock(h));
    std::string s = p ? p : "";
    win::GlobalUnlock(h);
    win::GlobalFree(h);
    return s;
  }
};

// A server of tests/ucds/ftp_server.py: pyftpdlib over a folder, or one of
// the scripted conversations. Stopped (and its log read) when it goes.
struct Server {
  std::string base, log_file, stop_file;
  int port = 0;

  static std::string unique_base() {
    static int n = 0;
    return (fs::temp_directory_path() /
            ("q5_ftp_server_" + std::to_string(win::GetCurrentProcessId()) + "_" + std::to_string(++n)))
        .string();
  }
  // mode "pyftpdlib" with the folder served, or a scenario name.
  bool start(const std::string& mode, const fs::path& folder = {}) {
    base = unique_base();
    log_file = base + ".log";
    stop_file = base + ".stop";
    const std::string port_file = base + ".port";
    std::error_code ec;
    for (const std::string& f : {port_file, log_file, stop_file, stop_file + ".go"}) fs::remove(f, ec);
    std::string line = std::string("/usr/bin/python3 \"") + Q5_SOURCE_DIR + "/tests/ucds/ftp_server.py\" \"" +
                       port_file + "\" \"" + log_file + "\" \"" + stop_file + "\" " + mode;
    if (!folder.empty()) line += " \"" + folder.string() + "\"";
    if (win::WinExec(line.c_str(), win::SW_HIDE) <= 31) return false;
    for (int i = 0; i < 1000; ++i) {
      std::ifstream f(port_file);
      if (f >> port && port > 0) {
        fs::remove(port_file, ec);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string port_text() const { return std::to_string(port); }
  // Lets a scripted server go on past its pause.
  void go() const { std::ofstream(stop_file + ".go") << "go"; }
  std::string log() const {
    std::ifstream f(log_file);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  ~Server() {
    if (base.empty()) return;
    std::ofstream(stop_file) << "stop";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    for (const std::string& f : {log_file, stop_file, stop_file + ".go"}) fs::remove(f, ec);
  }
};

}  // namespace ftp_test
