// Libraries over dlopen: the module table (reference counted, handles of
// index and generation), the search for a library by name, procedures by
// name or ordinal, and the program's own module.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/kernel_file.h"
#include "kernel/kernel_path.h"
#include "kernel/kernel_sysnames.h"
#include "win/kernel_testing.h"

namespace win {

namespace {

struct Module {
  void* dl = nullptr;
  std::string host;  // the file it was loaded from
  int refs = 0;
  uint16_t gen = 0;
  bool live = false;
};

struct Modules {
  std::recursive_mutex mu;
  std::vector<Module> slots{2};  // slot 0 unused, slot 1 the program
  bool program_ready = false;
};

Modules& modules() {
  static Modules* m = new Modules;
  return *m;
}

std::string program_host() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return buf;
}

void ensure_program(Modules& m) {
  if (m.program_ready) return;
  Module& p = m.slots[1];
  p.dl = ::dlopen(nullptr, RTLD_NOW);
  p.host = program_host();
  p.refs = 1;
  p.gen = 1;
  p.live = true;
  m.program_ready = true;
}

HMODULE handle_of(const Modules& m, size_t index) {
  return HMODULE((static_cast<uint32_t>(m.slots[index].gen) << 16) | static_cast<uint32_t>(index));
}

// The slot index of a live module handle (null is the program), or 0.
size_t index_of(Modules& m, HMODULE h) {
  ensure_program(m);
  if (!h) return 1;
  size_t index = h.v & 0xFFFF;
  if (index > 0 && index < m.slots.size() && m.slots[index].live && m.slots[index].gen == (h.v >> 16))
    return index;
  return 0;
}

std::string leaf(const std::string& path, char sep) {
  size_t s = path.rfind(sep);
  return s == std::string::npos ? path : path.substr(s + 1);
}

// The names a library may have on disk: as given, and "NAME.so" for "NAME"
// or "NAME.DLL".
std::vector<std::string> name_forms(const std::string& name) {
  std::vector<std::string> forms{name};
  size_t sep = name.find_last_of("\\/:");
  std::string last = sep == std::string::npos ? name : name.substr(sep + 1);
  size_t dot = last.rfind('.');
  if (dot == std::string::npos) {
    forms.push_back(name + ".so");
  } else if (equal_nocase(last.substr(dot), ".dll")) {
    forms.push_back(name.substr(0, name.size() - 4) + ".so");
  }
  return forms;
}

bool regular_file(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HMODULE register_loaded(void* dl, const std::string& host) {
  Modules& m = modules();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  ensure_program(m);
  for (size_t i = 2; i < m.slots.size(); ++i) {
    if (m.slots[i].live && m.slots[i].dl == dl) {
      ++m.slots[i].refs;  // one dlopen per reference, undone by FreeLibrary
      return handle_of(m, i);
    }
  }
  size_t index = 0;
  for (size_t i = 2; i < m.slots.size(); ++i) {
    if (!m.slots[i].live) {
      index = i;
      break;
    }
  }
  if (index == 0) {
    if (m.slots.size() > 0xFFFF) {
      ::dlclose(dl);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    index = m.slots.size();
    m.slots.emplace_back();
  }
  Module& e = m.slots[index];
  e.gen = static_cast<uint16_t>((e.gen % 0xFFFF) + 1);
  e.dl = dl;
  e.host = host;
  e.refs = 1;
  e.live = true;
  return handle_of(m, index);
}

// The platform library's host handle (without a reference of its own).
void* platform_dl() {
  static void* dl = [] {
    std::string host = platform_library_host();
    void* h = host.empty() ? nullptr : ::dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);  // it stays loaded: the program links it
    return h;
  }();
  return dl;
}

using DllEntry = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// The library's own DllMain: a symbol of that name defined in the library
// itself, not one a library it depends on happens to export.
DllEntry entry_of(void* dl) {
  void* p = ::dlsym(dl, "DllMain");
  if (!p) return nullptr;
  link_map* lm = nullptr;
  Dl_info info{};
  if (::dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !::dladdr(p, &info)) return nullptr;
  if (lm->l_name && info.dli_fname && std::strcmp(lm->l_name, info.dli_fname) != 0) return nullptr;
  return reinterpret_cast<DllEntry>(p);
}

// The library learns its own module handle when it is first loaded; one
// that refuses to start is unloaded again.
HMODULE attach(HMODULE h, void* dl) {
  if (!h) return h;
  bool first = false;
  {
    Modules& m = modules();
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    size_t i = index_of(m, h);
    first = i > 1 && m.slots[i].refs == 1;
  }
  if (!first) return h;
  DllEntry entry = entry_of(dl);
  if (!entry || entry(h, DLL_PROCESS_ATTACH, nullptr)) return h;
  {
    Modules& m = modules();
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    size_t i = index_of(m, h);
    if (i > 1) {
      m.slots[i].live = false;
      m.slots[i].dl = nullptr;
      m.slots[i].host.clear();
      m.slots[i].refs = 0;
    }
  }
  ::dlclose(dl);
  SetLastError(ERROR_DLL_INIT_FAILED);
  return nullptr;
}

HMODULE load_host(const std::string& host) {
  if (!loadable_host_file(host)) return nullptr;
  void* dl = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);  // a library it needs is missing, or it failed to start
    return nullptr;
  }
  char real[PATH_MAX];
  HMODULE h = register_loaded(dl, ::realpath(host.c_str(), real) ? std::string(real) : host);
  if (!h) return h;
  return attach(h, dl);
}

std::string host_folder_of(const std::string& host) {
  size_t s = host.rfind('/');
  return s == std::string::npos ? std::string() : s == 0 ? std::string("/") : host.substr(0, s);
}

}  // namespace

HMODULE LoadLibraryExA(LPCSTR name, HANDLE /*reserved*/, DWORD /*flags*/) {
  if (!name || !*name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  switch (system_library(name)) {
    case SystemLibrary::Absent:
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    case SystemLibrary::Provided: {
      std::string host = platform_library_host();
      void* dl = host.empty() ? nullptr : ::dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
      if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      return register_loaded(dl, host);
    }
    case SystemLibrary::None:
      break;
  }
  std::vector<std::string> forms = name_forms(name);
  if (std::strpbrk(name, "\\/:")) {
    for (const std::string& f : forms) {
      std::string host = host_path(f.c_str());
      if (!host.empty() && regular_file(host)) return load_host(host);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::vector<std::string> folders;
  folders.push_back(host_folder_of(program_host()));
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) folders.push_back(cwd);
  folders.push_back(system_folder_host());
  folders.push_back(windows_folder_host());
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (const std::string& f : forms) {
      std::string host = resolve_parts(folder, {f}, 1);
      if (regular_file(host)) return load_host(host);
    }
  }
  // Last, the host's own search (library path, cache, system folders).
  for (const std::string& f : forms) {
    std::string u8 = cp1252_to_utf8(f);
    if (void* dl = ::dlopen(u8.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      std::string host = u8;
      link_map* lm = nullptr;
      if (::dlinfo(dl, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name && lm->l_name[0]) host = lm->l_name;
      return attach(register_loaded(dl, host), dl);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadLibraryA(LPCSTR name) {
  return LoadLibraryExA(name, nullptr, 0);
}

BOOL FreeLibrary(HMODULE module) {
  Modules& m = modules();
  void* dl = nullptr;
  bool detach = false;
  {
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    size_t i = module ? index_of(m, module) : 0;
    if (i == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (i == 1) return TRUE;  // the program stays
    dl = m.slots[i].dl;
    detach = m.slots[i].refs == 1 && m.slots[i].host != platform_library_host();
  }
  // The library's own code runs without the lock, and may load or free
  // libraries itself: the table is looked at afresh afterwards.
  if (detach) {
    if (DllEntry entry = entry_of(dl)) entry(module, DLL_PROCESS_DETACH, nullptr);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    const size_t i = index_of(m, module);
    if (i > 1) {
      Module& e = m.slots[i];
      if (--e.refs == 0) {
        e.live = false;
        e.dl = nullptr;
        e.host.clear();
      }
    }
  }
  ::dlclose(dl);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  void* dl = nullptr;
  {
    Modules& m = modules();
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    size_t i = index_of(m, module);
    if (i == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    dl = m.slots[i].dl;
  }
  if (!name) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  char ordinal[32];
  const char* symbol = name;
  if (IS_INTRESOURCE(name)) {
    std::snprintf(ordinal, sizeof ordinal, "ordinal_%u",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)));
    symbol = ordinal;
  }
  void* p = nullptr;
  if (!IS_INTRESOURCE(name) && dl == platform_dl()) p = platform_function(name);
  if (!p) p = ::dlsym(dl, symbol);
  if (!p) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

HMODULE GetModuleHandleA(LPCSTR name) {
  Modules& m = modules();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  ensure_program(m);
  if (!name) return handle_of(m, 1);
  if (system_library(name) == SystemLibrary::Provided) {
    // The system libraries are always there: the platform library, loaded
    // once under its own name.
    void* dl = platform_dl();
    for (size_t i = 2; i < m.slots.size(); ++i)
      if (m.slots[i].live && m.slots[i].dl == dl) return handle_of(m, i);
    HMODULE h = LoadLibraryExA(name, nullptr, 0);
    if (h) return h;
  }
  std::string wanted = name;
  std::replace(wanted.begin(), wanted.end(), '/', '\\');
  std::vector<std::string> forms = name_forms(leaf(wanted, '\\'));
  for (size_t i = 1; i < m.slots.size(); ++i) {
    if (!m.slots[i].live) continue;
    std::string file = utf8_to_cp1252(leaf(m.slots[i].host, '/'));
    for (const std::string& f : forms) {
      if (equal_nocase(f, file)) return handle_of(m, i);
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

namespace {
// A test may give the program another file name, so that files "beside the
// program" land in a folder of the test's own.
std::string& program_path_override() {
  static std::string path;
  return path;
}
}  // namespace

void test::set_program_path(const char* host_path) {
  program_path_override() = host_path ? host_path : "";
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string host;
  if (!module && !program_path_override().empty()) {
    host = program_path_override();
  } else {
    Modules& m = modules();
    std::lock_guard<std::recursive_mutex> lock(m.mu);
    size_t i = index_of(m, module);
    if (i == 0) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    host = m.slots[i].host;
  }
  std::string win;
  if (!windows_path(host, &win)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD n = copy_out(win, buffer, size);
  if (n < win.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return n;
}

void* module_host_handle(HMODULE module) {
  Modules& m = modules();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  size_t i = index_of(m, module);
  return i ? m.slots[i].dl : nullptr;
}

HMODULE module_from_host_handle(void* host_handle) {
  Modules& m = modules();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  ensure_program(m);
  for (size_t i = 1; i < m.slots.size(); ++i) {
    if (m.slots[i].live && m.slots[i].dl == host_handle) return handle_of(m, i);
  }
  return nullptr;
}

HMODULE module_from_address(const void* address) {
  Dl_info info{};
  if (!address || !::dladdr(address, &info) || !info.dli_fname) return nullptr;
  void* dl = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  Modules& m = modules();
  std::lock_guard<std::recursive_mutex> lock(m.mu);
  ensure_program(m);
  HMODULE found = nullptr;
  if (dl) {
    for (size_t i = 2; i < m.slots.size() && !found; ++i) {
      if (m.slots[i].live && m.slots[i].dl == dl) found = handle_of(m, i);
    }
    ::dlclose(dl);
  }
  if (!found) {
    // The program's own code: dladdr names the executable.
    char real[PATH_MAX];
    if (::realpath(info.dli_fname, real) && m.slots[1].host == real) found = handle_of(m, 1);
  }
  return found;
}

}  // namespace win
