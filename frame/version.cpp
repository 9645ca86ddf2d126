// The system version record, the program's version text and version stamp.
#include "frame/version.h"

#include <cstring>
#include <initializer_list>

#include "frame/aprintf.h"
#include "frame/dll_w.h"
#include "frame/mem32_w.h"
#include "frame/qnctl3d.h"
#include "frame/str.h"
#include "frame/swapfile.h"
#include "frame/syserror.h"
#include "win/resource.h"

namespace {

OsVersion* g_version = nullptr;
bool g_version_is_test = false;
bool g_stamp_read = false;
uint32_t g_stamp = 0;

constexpr int kOsTextBase = 7816;
constexpr int kProcessorWordBase = 7808;

void apply_platform(OsVersion* r, uint32_t platform) {
  if (platform == win::VER_PLATFORM_WIN32s) {
    r->win32s = 1;
  } else if (platform == win::VER_PLATFORM_WIN32_WINDOWS) {
    if (r->major >= 4 && r->minor >= 10)
      r->windows98 = 1;
    else
      r->windows95 = 1;
  } else if (platform == win::VER_PLATFORM_WIN32_NT) {
    r->nt = 1;
  }
}

}  // namespace

void ut_os_version_fill(OsVersion* r, const win::OSVERSIONINFOA* extended, uint32_t old_version) {
  std::memset(r, 0, sizeof *r);
  if (extended) {
    r->major = extended->dwMajorVersion;
    r->minor = extended->dwMinorVersion;
    apply_platform(r, extended->dwPlatformId);
  } else {
    r->major = old_version & 0xFF;
    r->minor = (old_version >> 8) & 0xFF;
    if (old_version & 0x80000000u) {
      if (r->major <= 3 && r->minor <= 11)
        r->win32s = 1;
      else
        apply_platform(r, win::VER_PLATFORM_WIN32_WINDOWS);
    } else {
      r->nt = 1;
    }
  }
  int index = r->windows95 ? 1 : r->windows98 ? 2 : r->nt ? 3 : r->win32s ? 4 : 0;
  // A platform the program does not know gets no text.
  if (index == 0) return;
  char format[128];
  if (!str_load_resource(format, sizeof format, kOsTextBase, index)) return;
  uint32_t minor = r->minor % 10 == 0 ? r->minor / 10 : r->minor;
  int n = pf_format(r->text, sizeof r->text, format, static_cast<int>(r->major), static_cast<int>(minor));
  r->text_length = n > 0 ? static_cast<uint32_t>(n) : 0;
}

const OsVersion* ut_os_version() {
  if (g_version) return g_version;
  auto* r = static_cast<OsVersion*>(mem_alloc_locked(sizeof(OsVersion), MEM_MOVABLE_ZERO));
  if (!r) return nullptr;
  win::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (win::GetVersionExA(&info))
    ut_os_version_fill(r, &info, 0);
  else
    ut_os_version_fill(r, nullptr, win::GetVersion());
  g_version = r;
  return r;
}

void ut_os_version_reset() {
  if (g_version) {
    if (g_version_is_test)
      delete g_version;
    else
      mem_free_locked(g_version);
  }
  g_version = nullptr;
  g_version_is_test = false;
}

void ut_os_version_set_for_test(const OsVersion* record) {
  ut_os_version_reset();
  if (!record) return;
  g_version = new OsVersion(*record);
  g_version_is_test = true;
}

int ut_has_v4_shell() {
  const OsVersion* v = ut_os_version();
  if (!v) return 0;
  return v->windows95 || v->windows98 || (v->nt && v->major >= 4) ? 1 : 0;
}

int ut_explorer_dialogs() {
  return ut_has_v4_shell();
}

int ut_is_windows_nt() {
  const OsVersion* v = ut_os_version();
  return v && v->nt ? 1 : 0;
}

int ut_os_first_word() {
  const OsVersion* v = ut_os_version();
  return v ? v->first_word : 0;
}

int ut_3d_look() {
  return ut_has_v4_shell() ? 1 : ctl3d_active();
}

void ut_os_version_text(char* buffer, int size) {
  if (!buffer || size <= 0) return;
  const OsVersion* v = ut_os_version();
  str_copy_bounded(buffer, v ? v->text : "", size);
}

void ut_version_text(char* buffer, int size, int with_processor) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  char version[256] = "";
  char part[128];
  for (int id : {3, 4, 1, 5, 6}) {
    if (str_load_resource(part, sizeof part, id, 0)) str_append_bounded(version, part, sizeof version);
  }
  char processor[128] = "";
  str_load_resource(processor, sizeof processor, kProcessorWordBase, with_processor && cpu_has_mmx() ? 5 : 2);
  char mark[64] = "";
  str_load_resource(mark, sizeof mark, str_double_byte() ? 9 : 8, 0);
  char format[64] = "";
  str_load_resource(format, sizeof format, 2, 0);
  if (!version[0] || !processor[0] || !format[0]) return;
  pf_format(buffer, size, format, version, processor, mark);
}

void ut_program_version_text(char* buffer, int size) {
  ut_version_text(buffer, size, 1);
}

uint32_t ut_version_stamp() {
  if (g_stamp_read) return g_stamp;
  win::HINSTANCE module = str_instance();
  win::HRSRC found = win::FindResourceA(module, win::MAKEINTRESOURCE(1), win::MAKEINTRESOURCE(260));
  win::HGLOBAL loaded = found ? win::LoadResource(module, found) : nullptr;
  const void* data = loaded ? win::LockResource(loaded) : nullptr;
  if (!data || win::SizeofResource(module, found) < 4) internal_error("%s, %d", "version", 632);
  std::memcpy(&g_stamp, data, 4);
  g_stamp_read = true;
  return g_stamp;
}

void ut_swap_signature_block(void* block) {
  swapfile_signature_block(block);
}
