// The text clipboard and the input method switch.
#include "text/edclip.h"

#include <cstring>
#include <string>
#include <utility>

#include "frame/clp.h"
#include "frame/dll_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/waitcurs.h"
#include "text/edpack.h"
#include "text/edstycmd.h"
#include "text/edstyle.h"
#include "text/pending.h"
#include "text/scroll.h"
#include "toolbox/image.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"
#include "win/clipboard.h"
#include "win/kernel.h"

namespace {

using EnableEntry = int (*)(win::HWND window, int on);

struct InputMethods {
  LoadedLibrary library;
  EnableEntry enable = nullptr;
  bool bound = false;
  bool failed = false;
} g_ime;

// Every carriage return not already followed by a line feed gets one.
std::string with_line_feeds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

// The clipboard's bytes of a format, no further than its block holds (a
// block from another program need not end in a NUL).
bool read_block(uint32_t format, std::string* out) {
  const win::HANDLE h = clp_get_data(format);
  if (!h) return false;
  const win::HGLOBAL block(h.v);
  const auto size = static_cast<size_t>(win::GlobalSize(block));
  const auto* p = static_cast<const char*>(win::GlobalLock(block));
  if (!p) return false;
  out->assign(p, size);
  win::GlobalUnlock(block);
  clp_release_data(h);
  return true;
}

bool paste_own_format(TextHandle object) {
  std::string record;
  const uint32_t format = clp_register_format(ED_CLIP_FORMAT_NAME);
  if (!format || !read_block(format, &record) || record.empty()) return false;
  TextHandle target = object;
  if (!ed_unpack_into(record.data(), static_cast<uint32_t>(record.size()), &target, ed_file_number(object)))
    return false;
  if (ed_has_scroll_state(object)) {
    ed_request_reveal(object);
    ed_invalidate_layout(object);
  }
  return true;
}

bool paste_rich_text(TextHandle object) {
  const uint32_t format = clp_register_format(ED_RTF_FORMAT_NAME);
  if (!format) return false;
  const win::HANDLE h = clp_get_data(format);
  if (!h) return false;
  // Whatever part of the rich text arrived stands: a later page that could
  // not be stored must not bring the plain text in beside it.
  const int before = ed_text_length(object);
  const int result = rtf_import_block(object, win::HGLOBAL(h.v), img_current_icon(), 4);
  return result == 0 || ed_text_length(object) != before;
}

void paste_plain_text(TextHandle object) {
  std::string text;
  if (!read_block(win::CF_TEXT, &text)) return;
  text.resize(std::strlen(text.c_str()));  // up to its NUL, within the block
  bool cut = false;
  if (text.size() >= 32768) {
    text.resize(ED_PASTE_LIMIT);
    cut = true;
  }
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    plain += text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  // Cut to what the text object can hold, and say so: a text object keeps at
  // most 32,766 bytes, so a paste that would pass that is reported rather
  // than silently shortened.
  const int current = ed_text_length(object);
  if (static_cast<int>(plain.size()) + current > ED_PASTE_LIMIT) {
    plain.resize(static_cast<size_t>(ED_PASTE_LIMIT - current > 0 ? ED_PASTE_LIMIT - current : 0));
    cut = true;
  }
  if (cut) show_message(ED_PASTE_TOO_LONG_MESSAGE);
  if (!plain.empty()) ed_insert_text(object, plain.data(), static_cast<int>(plain.size()));
}

}  // namespace

void ed_copy(TextHandle object) {
  int start = 0, end = 0;
  ed_get_selection(object, &start, &end);
  if (!object || start == end || !clp_open()) return;
  if (start > end) std::swap(start, end);
  std::string selected(static_cast<size_t>(end - start) + 1, '\0');
  selected.resize(static_cast<size_t>(ed_copy_text_into(object, start, end, selected.data())));
  // Emptied even when the plain text cannot be made, so that no form of an
  // older copy stays beside the new ones.
  win::EmptyClipboard();
  const std::string plain = with_line_feeds(selected);
  if (win::HGLOBAL h = mem_new_copy(plain.c_str(), static_cast<uint32_t>(plain.size() + 1)))
    clp_set_data(win::CF_TEXT, win::HANDLE(h.v));
  uint32_t size = 0;
  if (const uint32_t own = clp_register_format(ED_CLIP_FORMAT_NAME)) {
    if (win::HGLOBAL record = ed_pack_range(object, start, end, 1, &size))
      clp_set_data(own, win::HANDLE(record.v));
  }
  if (const uint32_t rtf = clp_register_format(ED_RTF_FORMAT_NAME)) {
    if (win::HGLOBAL rich = rtf_export_selection(object, &size)) clp_set_data(rtf, win::HANDLE(rich.v));
  }
  win::CloseClipboard();
}

void ed_paste(TextHandle object) {
  if (!object || !clp_open()) return;
  waitcurs_begin();
  ed_delete_selection(object);
  // The richer forms only while the display editor is in charge; a text
  // entry field of a running piece takes plain text.
  const bool editor = tb_editor_current() != 0;
  if (!(editor && (paste_own_format(object) || paste_rich_text(object)))) paste_plain_text(object);
  win::CloseClipboard();
  waitcurs_end();
  ed_run_style_callbacks(object);
}

void ed_paste_and_fix(TextHandle object) {
  int before = 0, unused = 0;
  ed_get_selection(object, &before, &unused);
  ed_paste(object);
  int after = 0;
  ed_get_selection(object, &after, &unused);
  if (auto* r = static_cast<TextObject*>(win::GlobalLock(object))) {
    ed_repair_pasted_paragraphs(r, before, after);
    win::GlobalUnlock(object);
  }
}

int ed_bind_input_methods() {
  if (g_ime.bound) return 1;
  if (g_ime.failed) return 0;
  char path[260] = {};
  const win::UINT n = win::GetSystemDirectoryA(path, sizeof path - 16);
  std::string name = n ? std::string(path, n) + "\\WINNLS.DLL" : "WINNLS.DLL";
  lib_init(&g_ime.library);
  if (lib_load_text(&g_ime.library, name.c_str()) != 0) {
    g_ime.failed = true;
    return 0;
  }
  ProcBinding binding{};
  if (dll_bind_proc(&binding, g_ime.library.handle, 0, "WINNLSEnableIME") != 0 || !binding.entry) {
    lib_unload(&g_ime.library);
    g_ime.failed = true;
    return 0;
  }
  g_ime.enable = reinterpret_cast<EnableEntry>(binding.entry);
  g_ime.bound = true;
  return 1;
}

void ed_switch_input_method(int active) {
  if (ed_bind_input_methods() && g_ime.enable) g_ime.enable(win::HWND(), active ? 1 : 0);
}

void ed_unbind_input_methods() {
  if (g_ime.bound) lib_unload(&g_ime.library);
  g_ime = InputMethods{};
}
