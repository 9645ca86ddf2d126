// The OLE container with OLE off: start-up and documents, in-place answers,
// the once-per-command word that objects cannot be created here, queries on
// dragged and pasted data, the dialogs' help and the support helpers.
#include "media/olecont.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "frame/message.h"
#include "frame/syserror.h"
#include "shell/help.h"
#include "win/clipboard.h"
#include "win/kernel.h"

namespace {

// Ours: said once per command that would create or activate an object.
constexpr int kUnavailableMessage = 2140;
// One HIMETRIC unit is 0.01 mm and an inch is 25.4 mm, which gives 2540 units to the inch.
constexpr int kHimetricPerInch = 2540;
constexpr int kNameMax = 260;

// Raised by say_unavailable alone and reset nowhere, so ole_unavailable_said gives a running
// total, to be compared before and after a command.
int g_said = 0;
int g_dialog = 0;
uint32_t g_help_message = 0;

// The 0 is the answer that insert, paste and import pass straight on; ole_convert_object and
// ole_edit_links drop it and answer 1.
int say_unavailable() {
  ++g_said;
  show_message(kUnavailableMessage);
  return 0;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Asks for the whole content (index -1) in global memory alone, because ole_data_file_name reads
// the medium's hGlobal without looking at its type.
win::FORMATETC file_name_request() {
  return {ole_file_name_format(), nullptr, win::DVASPECT_CONTENT, -1, win::TYMED_HGLOBAL};
}

}  // namespace

namespace {
bool g_warning = true;
}  // namespace

int ole_warning_enabled() {
  return g_warning ? 1 : 0;
}
void ole_disable_warning() {
  g_warning = false;
}

int ole_start() {
  g_warning = true;
  // The host has no OLE runtime at all, so there is no support library to
  // look for and nothing to ask the author: objects stay as stored.
  if (win::OleInitialize(nullptr) < 0)
    trace_write("OLE", "OLE is not available on this system: OLE objects are shown as their stored picture.");
  return 0;
}
void ole_stop() {}
int ole_is_available() {
  return 0;
}
int ole_open_document() {
  return 1;
}
int ole_close_document() {
  return 1;
}
uint32_t ole_cf_embed_source() {
  return 0;
}
uint32_t ole_cf_embedded_object() {
  return 0;
}
uint32_t ole_cf_link_source() {
  return 0;
}
uint32_t ole_cf_file_name() {
  return 0;
}
uint32_t ole_cf_object_descriptor() {
  return 0;
}

int ole_close_active() {
  return 1;
}
int ole_object_present(DisplayObject*) {
  return 0;
}
int ole_focus_active() {
  return 0;
}
int ole_forward_palette_changed(uint32_t, win::WPARAM, win::LPARAM) {
  return 0;
}
void ole_ui_activate(DisplayObject*, int) {}
void ole_show_active() {}

int ole_insert_object(win::POINT) {
  return say_unavailable();
}
int ole_paste_object(win::POINT, uint32_t, win::HGLOBAL) {
  return say_unavailable();
}
int ole_import_object(DisplayList*, const char*, win::IDataObject*, int, int, int, win::HGLOBAL,
                      uint32_t* id) {
  if (id) *id = 0;
  return say_unavailable();
}
int ole_convert_object(DisplayObject* object) {
  // No object answers 0, with no message and no count.
  if (!object) return 0;
  say_unavailable();
  return 1;
}
int ole_edit_links() {
  say_unavailable();
  return 1;
}
int ole_unavailable_said() {
  return g_said;
}

int ole_has_links() {
  return 0;
}
int ole_selected_verb_count() {
  return 0;
}
int ole_selected_verb_name(int, char* out, int size) {
  if (out && size > 0) out[0] = 0;
  return 0;
}
int ole_selected_object_name(char* out, int size) {
  if (out && size > 0) out[0] = 0;
  return 0;
}

uint32_t ole_file_name_format() {
  // Registered at the first call; the function static then hands out the same number without
  // asking the platform again.
  static const uint32_t format = win::RegisterClipboardFormatA("FileName");
  return format;
}

int ole_data_has_file_name(win::IDataObject* data) {
  if (!data) return 0;
  const win::FORMATETC f = file_name_request();
  return data->QueryGetData(&f) == win::S_OK ? 1 : 0;
}

int ole_data_file_name(win::IDataObject* data, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied ahead of the later exits, so a caller with a usable buffer finds a terminated string
  // even when the answer is 0.
  buffer[0] = 0;
  if (!data) return 0;
  const win::FORMATETC f = file_name_request();
  win::STGMEDIUM m{};
  if (data->GetData(&f, &m) != win::S_OK) return 0;
  const auto n = static_cast<size_t>(win::GlobalSize(m.hGlobal));
  const auto* p = static_cast<const char*>(win::GlobalLock(m.hGlobal));
  int ok = 0;
  if (p) {
    // The text need not be terminated inside its block.
    size_t len = 0;
    while (len < n && p[len]) ++len;
    // Leaves a byte for the terminator: with a size of 261, a 300-byte name gives 260 bytes and
    // the 0.
    len = std::min(len, static_cast<size_t>(size - 1));
    std::memcpy(buffer, p, len);
    buffer[len] = 0;
    win::GlobalUnlock(m.hGlobal);
    ok = 1;
  }
  // The medium is ours once GetData succeeds, so it is released whether or not the lock worked,
  // and after the copy is done.
  win::ReleaseStgMedium(&m);
  return ok;
}

int ole_data_names_file(win::IDataObject* data, const char* text) {
  char name[kNameMax + 1];
  if (!text || !ole_data_file_name(data, name, sizeof name) || !name[0]) return 0;
  std::string file = name;
  // Cuts at the last separator: C:\media\Clip.AVI leaves Clip.AVI, and the colon also covers
  // C:Clip.AVI.
  const size_t cut = file.find_last_of("\\/:");
  if (cut != std::string::npos) file.erase(0, cut + 1);
  // A path that ends in a separator leaves nothing, and an empty string would be found in any
  // text.
  if (file.empty()) return 0;
  return lower(text).find(lower(file)) != std::string::npos ? 1 : 0;
}

bool ole_data_object_size(win::IDataObject*, win::SIZE* size, int, char* name, int name_size) {
  if (size) *size = win::SIZE{};
  if (name && name_size > 0) name[0] = 0;
  return false;
}

uint32_t ole_help_message() {
  // Zero stands for not yet registered, so a failed registration is tried again at the next call.
  if (!g_help_message) g_help_message = win::RegisterWindowMessageA("OLEUI_MSG_HELP");
  return g_help_message;
}
void ole_set_current_dialog(int help_context) {
  g_dialog = help_context;
}
int ole_current_dialog() {
  return g_dialog;
}
int ole_dialog_help() {
  if (!g_dialog) return 0;
  hh_show_context(g_dialog);
  return 1;
}

void XformSizeInHimetricToPixels(win::HDC dc, const win::SIZE* himetric, win::SIZE* pixels) {
  if (!himetric || !pixels) return;
  // Without a device context the screen's is borrowed; only a borrowed one is released, after both
  // resolutions are read.
  win::HDC screen = dc ? dc : win::GetDC(nullptr);
  const int x = win::GetDeviceCaps(screen, win::LOGPIXELSX);
  const int y = win::GetDeviceCaps(screen, win::LOGPIXELSY);
  if (!dc) win::ReleaseDC(nullptr, screen);
  // MulDiv multiplies in 64 bits and rounds to nearest: 1000 units at 96 pixels per inch give
  // 37.8, stored as 38.
  pixels->cx = win::MulDiv(himetric->cx, x, kHimetricPerInch);
  pixels->cy = win::MulDiv(himetric->cy, y, kHimetricPerInch);
}

char* OleStdCopyString(const char* text, void*) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  // Null on lack of memory as well as for no text. The array form has to match the delete[] in
  // OleStdFreeString.
  char* copy = new (std::nothrow) char[n];
  if (copy) std::memcpy(copy, text, n);
  return copy;
}
void OleStdFreeString(char* text, void*) {
  delete[] text;
}
