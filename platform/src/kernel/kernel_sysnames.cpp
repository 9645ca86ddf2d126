// Libraries known by a Windows system name (KERNEL32, USER32, GDI32, ...):
// they are this platform library, whose functions GetProcAddress finds by
// their Windows names; the few system libraries with no counterpart here
// stay absent.
#include "kernel/kernel_sysnames.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/kernel_internal.h"
#include "win/mapi.h"

namespace win {

namespace {

// Names without their extension.
constexpr const char* kProvided[] = {"KERNEL32", "KERNEL",   "USER32",  "USER",     "GDI32",   "GDI",
                                     "WINMM",    "MMSYSTEM", "IMM32",   "SHELL32",  "SHELL",   "COMDLG32",
                                     "COMMDLG",  "VERSION",  "VER",     "ADVAPI32", "SHLWAPI", "ODBCCP32",
                                     "WSOCK32",  "WINSOCK",  "RASAPI32"};
// The 3-D controls, mail and the old input-method switch: the program runs
// its paths for a missing library. MAPI32 is provided while the mail
// stand-in's opener is there (win/mapi.h).
constexpr const char* kAbsent[] = {"CTL3D32", "CTL3D", "CTL3DV2", "MAPI", "WINNLS"};

std::string base_name(const char* name) {
  std::string s(name);
  size_t cut = s.find_last_of("\\/:");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  size_t dot = s.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = s.substr(dot);
    if (equal_nocase(ext, ".dll") || equal_nocase(ext, ".drv") || equal_nocase(ext, ".exe"))
      s = s.substr(0, dot);
  }
  return s;
}

struct Table {
  std::once_flag once;
  std::map<std::string, void*> by_name;
};

Table& table() {
  static Table* t = new Table;
  return *t;
}

// "win::Name(...)" gives Name; others give "".
std::string windows_name(const char* mangled) {
  if (std::strncmp(mangled, "_ZN3win", 7) != 0) return std::string();
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (!d || status != 0) {
    std::free(d);
    return std::string();
  }
  std::string s(d);
  std::free(d);
  if (s.compare(0, 5, "win::") != 0) return std::string();
  size_t paren = s.find('(', 5);
  if (paren == std::string::npos) return std::string();
  std::string name = s.substr(5, paren - 5);
  // Windows Sockets keeps the lower-case names of the calls it took over.
  static const char* const kSockets[] = {
      "accept",     "bind",   "closesocket",   "connect",     "getpeername",  "getsockname",
      "getsockopt", "htonl",  "htons",         "inet_addr",   "inet_ntoa",    "ioctlsocket",
      "listen",     "ntohl",  "ntohs",         "recv",        "send",         "setsockopt",
      "shutdown",   "socket", "gethostbyname", "gethostname", "getservbyname"};
  for (const char* n : kSockets)
    if (name == n) return name;
  // Windows names: GetTickCount, timeGetTime; the platform's own helpers
  // (equal_nocase and such) are spelled with underscores.
  bool upper = false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::string();
    if (std::isupper(static_cast<unsigned char>(c))) upper = true;
  }
  return upper ? name : std::string();
}

// Reads the exported functions of namespace win from this library's own
// dynamic symbol table.
void build_table(Table& t) {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&LoadLibraryExA), &info) || !info.dli_fname) return;
  int fd = ::open(info.dli_fname, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  std::vector<uint8_t> b;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    b.resize(static_cast<size_t>(st.st_size));
    size_t at = 0;
    while (at < b.size()) {
      ssize_t k = ::read(fd, b.data() + at, b.size() - at);
      if (k <= 0) break;
      at += static_cast<size_t>(k);
    }
    b.resize(at);
  }
  ::close(fd);
  if (b.size() < sizeof(Elf64_Ehdr)) return;
  Elf64_Ehdr eh;
  std::memcpy(&eh, b.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > b.size() ||
      static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > b.size() - eh.e_shoff)
    return;
  std::vector<Elf64_Shdr> sh(eh.e_shnum);
  std::memcpy(sh.data(), b.data() + eh.e_shoff, sh.size() * sizeof(Elf64_Shdr));
  std::map<std::string, bool> global;  // names taken from a global symbol
  for (const Elf64_Shdr& s : sh) {
    if (s.sh_type != SHT_DYNSYM || s.sh_link >= sh.size()) continue;
    const Elf64_Shdr& strs = sh[s.sh_link];
    if (s.sh_offset > b.size() || s.sh_size > b.size() - s.sh_offset || strs.sh_offset > b.size() ||
        strs.sh_size > b.size() - strs.sh_offset)
      continue;
    size_t count = s.sh_size / sizeof(Elf64_Sym);
    for (size_t i = 0; i < count; ++i) {
      Elf64_Sym sym;
      std::memcpy(&sym, b.data() + s.sh_offset + i * sizeof sym, sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_name >= strs.sh_size)
        continue;
      const char* mangled = reinterpret_cast<const char*>(b.data() + strs.sh_offset + sym.st_name);
      if (!memchr(mangled, 0, strs.sh_size - sym.st_name)) continue;
      std::string name = windows_name(mangled);
      if (name.empty()) continue;
      bool is_global = ELF64_ST_BIND(sym.st_info) == STB_GLOBAL;
      auto g = global.find(name);
      if (g != global.end() && (g->second || !is_global))
        continue;  // the exported one wins over inline copies
      // The address as loaded: the same symbol looked up by the loader.
      void* p = ::dlsym(RTLD_DEFAULT, mangled);
      if (!p) p = static_cast<uint8_t*>(info.dli_fbase) + sym.st_value;
      t.by_name[name] = p;
      global[name] = is_global;
    }
  }
}

}  // namespace

SystemLibrary system_library(const char* name) {
  if (!name || !*name) return SystemLibrary::None;
  std::string base = base_name(name);
  if (equal_nocase(base, "MAPI32"))
    return mail_stand_in_present() ? SystemLibrary::Provided : SystemLibrary::Absent;
  for (const char* n : kAbsent)
    if (equal_nocase(base, n)) return SystemLibrary::Absent;
  for (const char* n : kProvided)
    if (equal_nocase(base, n)) return SystemLibrary::Provided;
  return SystemLibrary::None;
}

void* platform_function(const char* name) {
  Table& t = table();
  std::call_once(t.once, [&] { build_table(t); });
  auto it = t.by_name.find(name);
  return it == t.by_name.end() ? nullptr : it->second;
}

std::string platform_library_host() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&LoadLibraryExA), &info) || !info.dli_fname) return std::string();
  char real[PATH_MAX];
  return ::realpath(info.dli_fname, real) ? std::string(real) : std::string(info.dli_fname);
}

}  // namespace win
