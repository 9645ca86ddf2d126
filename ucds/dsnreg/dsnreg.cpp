// The data-source registration library: kRvDBRegister adds, changes or
// removes an ODBC data source name through the ODBC installer.
#include <cstdint>
#include <cstring>
#include <string>

#include "win/kernel.h"
#include "win/odbcinst.h"
#include "win/user.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using ConfigDataSource = win::BOOL (*)(win::HWND, win::WORD, win::LPCSTR, win::LPCSTR);

constexpr const char kTitle[] = "ODBC Installer Error";
constexpr const char kInstaller[] = "ODBCCP32.DLL";

win::HMODULE g_installer;
ConfigDataSource g_config;
bool g_tried = false;

// The installer is the system's own library, loaded once by its system
// name; a file of that name elsewhere is never taken for it.
ConfigDataSource installer() {
  if (g_tried) return g_config;
  g_tried = true;
  g_installer = win::LoadLibraryA(kInstaller);
  if (!g_installer) {
    win::MessageBoxA(nullptr, "The ODBC installer DLL (ODBCCP32.DLL) is not installed on this system.",
                     kTitle, win::MB_OK | win::MB_ICONSTOP);
    return nullptr;
  }
  g_config = reinterpret_cast<ConfigDataSource>(win::GetProcAddress(g_installer, "SQLConfigDataSource"));
  if (!g_config) {
    char program[win::MAX_PATH] = "";
    win::GetModuleFileNameA(nullptr, program, sizeof program);
    std::string text = std::string("The program ") + program +
                       ", or one of its DLLs attempted to call the function SQLConfigDataSource which is not "
                       "supported in the loaded ODBC installer DLL (" +
                       kInstaller + ").  Press OK to proceed.";
    win::MessageBoxA(nullptr, text.c_str(), kTitle, win::MB_OK | win::MB_ICONSTOP);
  }
  return g_config;
}

// The attribute list "KEY=value;KEY=value[;]" in the installer's form:
// each pair ended by a NUL and one more NUL after the last. The caller's
// text is left as it is.
std::string installer_attributes(const char* list) {
  std::string out = list ? list : "";
  for (char& c : out)
    if (c == ';') c = '\0';
  if (!out.empty() && out.back() != '\0') out += '\0';
  out += '\0';
  if (out.size() == 1) out += '\0';  // an empty list is two NULs
  return out;
}

}  // namespace

// 1 when the installer did the request (add, change or remove a user or
// system data source), else 0.
EXPORT uint8_t kRvDBRegister(int16_t request, const char* driver, const char* list) {
  const std::string attributes = installer_attributes(list);
  ConfigDataSource config = installer();
  if (!config) return 0;
  return config(nullptr, static_cast<win::WORD>(request), driver, attributes.c_str()) ? 1 : 0;
}

EXPORT win::BOOL DllMain(win::HINSTANCE, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_DETACH && g_installer) {
    win::FreeLibrary(g_installer);
    g_installer = nullptr;
    g_config = nullptr;
    g_tried = false;
  }
  return win::TRUE;
}
