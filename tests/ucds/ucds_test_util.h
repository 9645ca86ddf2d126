// What the tests of the user-code libraries share: the libraries loaded by
// their Windows paths, a window that records the variables a library sets,
// and private ODBC configuration files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/ucdtypes.h"
#include "test_folder.h"
#include "win/kernel.h"
#include "win/user.h"

namespace ucds_test {

namespace fs = std::filesystem;

// Drive C: is the host's root.
inline std::string windows_path(const fs::path& host) {
  std::string s = "C:" + host.string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

inline win::HMODULE load(const char* name) {
  return win::LoadLibraryA(windows_path(fs::path(Q5_UCDS_DIR) / name).c_str());
}

template <class F>
F entry(win::HMODULE m, const char* name) {
  return reinterpret_cast<F>(win::GetProcAddress(m, name));
}

inline std::string block_text(uint32_t handle) {
  win::HGLOBAL h(handle);
  const char* p = static_cast<const char*>(win::GlobalLock(h));
  std::string s = p ? std::string(p) : std::string();
  if (p) win::GlobalUnlock(h);
  win::GlobalFree(h);
  return s;
}

// A window standing in for the presentation window: it records every
// variable a library sets (name, text) and answers each request with 0.
struct Recorder {
  static std::vector<std::pair<std::string, std::string>>& sets() {
    static std::vector<std::pair<std::string, std::string>> s;
    return s;
  }
  static std::vector<uint32_t>& others() {
    static std::vector<uint32_t> o;
    return o;
  }
  win::HWND window;
  Recorder() {
    static bool registered = [] {
      win::WNDCLASSA wc{};
      wc.lpfnWndProc = [](win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
        if (msg == UCD_HM_SET_VARIABLE) {
          auto* r = reinterpret_cast<const UcdVarRequest*>(lp);
          std::string value =
              r->value.form == UCD_FORM_STRING && r->value.text ? r->value.text : "<not a text>";
          sets().push_back({r->name ? r->name : "", value});
          return 0;
        }
        if (msg >= 0x6000 && msg <= 0x60FF) {
          others().push_back(msg);
          return 0;
        }
        return win::DefWindowProcA(w, msg, wp, lp);
      };
      wc.lpszClassName = "UcdsRecorder";
      return win::RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    window = win::CreateWindowExA(0, "UcdsRecorder", "", win::WS_POPUP, 0, 0, 10, 10, win::HWND(),
                                  win::HMENU(), win::HINSTANCE(), nullptr);
    clear();
  }
  ~Recorder() { win::DestroyWindow(window); }
  static void clear() {
    sets().clear();
    others().clear();
  }
  int32_t handle() const { return static_cast<int32_t>(window.v); }
};

// A folder of its own with odbcinst.ini naming the drivers and odbc.ini
// files for user and system data sources; the driver manager is pointed at
// them, never at the machine's files.
struct OdbcFiles {
  fs::path dir;
  OdbcFiles() {
    dir = fs::temp_directory_path() / ("q5-odbc" + test_folder_suffix());
    fs::create_directories(dir / "user");
    std::ofstream(dir / "odbcinst.ini")
        << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" Q5_SQLITE3_ODBC_DRIVER
           "\nSetup=" Q5_SQLITE3_ODBC_DRIVER "\n\n[PostgreSQL ANSI]\nDriver=" Q5_PSQL_ODBC_DRIVER "\n";
    std::ofstream(dir / "odbc.ini");
    std::ofstream(dir / "user" / "odbc.ini");
    ::setenv("ODBCSYSINI", dir.c_str(), 1);
    ::setenv("ODBCINI", (dir / "user" / "odbc.ini").c_str(), 1);
    keep_driver_manager_loaded();
  }
  // The driver manager loads and unloads drivers as connections come and
  // go; held here for the whole run, they stay mapped, so that the leak
  // checker can name them in its reports (and tell their leaks from ours).
  static void keep_driver_manager_loaded() {
    static const bool held = [] {
      for (const char* lib : {"libodbc.so.2", "libodbcinst.so.2"}) EXPECT_TRUE(win::LoadLibraryA(lib)) << lib;
      for (const char* driver : {Q5_SQLITE3_ODBC_DRIVER, Q5_PSQL_ODBC_DRIVER})
        EXPECT_TRUE(win::LoadLibraryA(windows_path(driver).c_str())) << driver;
      return true;
    }();
    (void)held;
  }
  ~OdbcFiles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string user_ini() const { return read(dir / "user" / "odbc.ini"); }
  std::string system_ini() const { return read(dir / "odbc.ini"); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void add_user_dsn(const std::string& text) const {
    std::ofstream(dir / "user" / "odbc.ini", std::ios::app) << text;
  }
};

}  // namespace ucds_test
