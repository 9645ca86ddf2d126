// Paste Special without OLE: entries by format, and the dialog that lists
// the offered formats the clipboard holds.
#include "media/olepaste.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dlgrun.h"
#include "frame/str.h"
#include "media/olecont.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/ole.h"

namespace {

// Turns a list of clipboard formats into paste entries and lets the user pick one of those the
// clipboard holds. ole_paste_special builds the entries in a Run, collects the available ones in
// its shown list and hands the Run's address to the dialog as its creation parameter.
// paste_procedure ends with the chosen list position plus one, which is mapped back through shown
// to a format. The editor's format is shared state and has to be set before the entries are built,
// or it is skipped like an unknown one.
constexpr int kList = 100, kResult = 102, kPaste = 103;
constexpr int kHelp = 9;

uint32_t g_editor_format = 0;

// List positions index shown directly, so the strings must stay in the order they were added. With
// entries text, DIB and bitmap of which only text and bitmap are available, shown is {0, 2};
// picking the second row ends the dialog with 2, and shown[1] leads to the bitmap entry.
struct Run {
  OlePasteEntry entries[OLE_PASTE_MAX_ENTRIES];
  int count = 0;
  int shown[OLE_PASTE_MAX_ENTRIES];  // list position -> entry
  int shown_count = 0;
};

bool name_entry(uint32_t format, OlePasteEntry* e) {
  int text = 0;
  if (format == g_editor_format && format != 0)
    text = 7180;
  else if (format == win::CF_TEXT)
    text = 7010;
  else if (format == win::CF_DIB)
    text = 7012;
  else if (format == win::CF_BITMAP)
    text = 7013;
  else if (format == win::CF_METAFILEPICT)
    text = 7015;
  // Nothing has been written to the entry yet, so the caller can use the same slot for the next
  // format.
  if (!text) return false;
  *e = OlePasteEntry{};
  e->format = format;
  // The medium also decides how ole_paste_special tests for the format; the editor's own format
  // counts as global memory, like text and DIB.
  e->medium = format == win::CF_BITMAP         ? win::TYMED_GDI
              : format == win::CF_METAFILEPICT ? win::TYMED_MFPICT
                                               : win::TYMED_HGLOBAL;
  // Without the string resource the format's number serves as the name, so the row is not blank.
  if (!str_load_resource(e->name, sizeof e->name, text, 0))
    std::snprintf(e->name, sizeof e->name, "%u", format);
  std::memcpy(e->result, e->name, sizeof e->result);
  return true;
}

void show_result(win::HWND w, const Run* r) {
  // Without a selection the answer is negative (LB_ERR), and the result text is then emptied.
  const auto at = static_cast<int>(win::SendDlgItemMessageA(w, kList, win::LB_GETCURSEL, 0, 0));
  const char* text = at >= 0 && at < r->shown_count ? r->entries[r->shown[at]].result : "";
  win::SetDlgItemTextA(w, kResult, text);
}

win::INT_PTR paste_procedure(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  dlg_track_window(w, msg, wp, lp);
  // Null until WM_INITDIALOG stores the pointer, so a case that uses it must not run earlier.
  auto* r = reinterpret_cast<Run*>(win::GetWindowLongPtrA(w, win::DWLP_USER));
  switch (msg) {
    case win::WM_INITDIALOG: {
      r = reinterpret_cast<Run*>(lp);
      win::SetWindowLongPtrA(w, win::DWLP_USER, lp);
      win::CheckDlgButton(w, kPaste, win::BST_CHECKED);
      for (int i = 0; i < r->shown_count; ++i)
        win::SendDlgItemMessageA(w, kList, win::LB_ADDSTRING, 0,
                                 reinterpret_cast<win::LPARAM>(r->entries[r->shown[i]].name));
      win::SendDlgItemMessageA(w, kList, win::LB_SETCURSEL, 0, 0);
      win::EnableWindow(win::GetDlgItem(w, win::IDOK), r->shown_count > 0);
      show_result(w, r);
      return win::TRUE;
    }
    case win::WM_COMMAND: {
      const int id = win::LOWORD(wp);
      if (id == kList && win::HIWORD(wp) == win::LBN_SELCHANGE) {
        show_result(w, r);
      } else if (id == win::IDOK || (id == kList && win::HIWORD(wp) == win::LBN_DBLCLK)) {
        const auto at = static_cast<int>(win::SendDlgItemMessageA(w, kList, win::LB_GETCURSEL, 0, 0));
        // The position is raised by one because 0 means cancelled; without a selection the dialog
        // stays open.
        if (at >= 0 && at < r->shown_count) win::EndDialog(w, at + 1);
      } else if (id == win::IDCANCEL) {
        win::EndDialog(w, 0);
      } else if (id == kHelp) {
        ole_dialog_help();
      } else {
        return win::FALSE;
      }
      return win::TRUE;
    }
    default:
      return win::FALSE;
  }
}

}  // namespace

void ole_set_editor_clip_format(uint32_t format) {
  g_editor_format = format;
}
uint32_t ole_editor_clip_format() {
  return g_editor_format;
}

int ole_paste_entries(const uint32_t* formats, OlePasteEntry* out, int room) {
  int n = 0;
  // The index advances just for formats that got an entry, so the output has no gaps; a null list
  // gives 0.
  for (const uint32_t* f = formats; f && *f && n < room; ++f)
    if (name_entry(*f, &out[n])) ++n;
  return n;
}

uint32_t ole_paste_special(const uint32_t* formats, win::HGLOBAL* icon) {
  if (icon) *icon = nullptr;
  auto* r = new Run();
  r->count = ole_paste_entries(formats, r->entries, OLE_PASTE_MAX_ENTRIES);
  // The clipboard's data object says which offered formats are there.
  win::IDataObject* data = nullptr;
  // When the clipboard cannot be opened this way, shown stays empty and the dialog still runs,
  // with its OK button disabled.
  if (win::OleGetClipboard(&data) == win::S_OK && data) {
    for (int i = 0; i < r->count; ++i) {
      const OlePasteEntry& e = r->entries[i];
      const bool memory = e.medium == win::TYMED_HGLOBAL;
      const win::FORMATETC f{e.format, nullptr, win::DVASPECT_CONTENT, -1, e.medium};
      if (memory ? data->QueryGetData(&f) == win::S_OK : win::IsClipboardFormatAvailable(e.format) != 0)
        r->shown[r->shown_count++] = i;
    }
    data->Release();
  }
  ole_set_current_dialog(OLE_PASTE_HELP_CONTEXT);
  const win::INT_PTR chosen =
      dlg_run_modal_proc(OLE_PASTE_DIALOG, win::HWND{}, paste_procedure, reinterpret_cast<win::LPARAM>(r));
  ole_set_current_dialog(0);
  // Cancelling (0) and a failed dialog (a negative answer) both give 0. The format is read before
  // the Run is deleted.
  const uint32_t format =
      chosen >= 1 && chosen <= r->shown_count ? r->entries[r->shown[chosen - 1]].format : 0;
  delete r;
  return format;
}
