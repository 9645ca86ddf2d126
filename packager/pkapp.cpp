// The web packager's program: frame, map documents and dialogs.
#include "packager/pkapp.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "frame/mem32_w.h"
#include "packager/pkdoc.h"
#include "packager/pkpath.h"
#include "packager/pkscan.h"
#include "store/node.h"
#include "store/record.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialogs.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/kernel.h"
#include "win/resource.h"
#include "win/user_mdi.h"
#include "win/user_menu.h"

using namespace win;

namespace {

constexpr const char* kFrameClass = "BZFQMAIN";
constexpr const char* kDocClass = "BZFQDOC";
constexpr int kListId = 1011;
constexpr UINT kAboutCommand = 4001;
constexpr int kLineHeight = 16;

HINSTANCE g_instance;
HWND g_frame, g_client;
HACCEL g_accelerators;
// Owns the documents. An entry is made once the window exists and erased in its WM_DESTROY; code
// that may run outside that span must accept null from document_of.
std::map<uint32_t, std::unique_ptr<PkMapDoc>> g_documents;  // by document window
PkDialogHook g_hook = nullptr;

// The buffer starts empty, so a string missing from the resources gives an empty text. Longer
// strings are cut at 511 characters.
std::string text_of(int id) {
  char buffer[512] = "";
  LoadStringA(g_instance, static_cast<UINT>(id), buffer, sizeof buffer);
  return buffer;
}

// The size counts characters without the closing zero, hence the extra byte: a size of 4 reads up
// to four characters into five bytes. A control that does not exist gives an empty text.
std::string item_text(HWND dialog, int id, int size = 512) {
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  GetDlgItemTextA(dialog, id, buffer.data(), size + 1);
  return buffer.data();
}

// Called at the end of a dialog's WM_INITDIALOG, when its controls are already filled, so the hook
// may read them or answer the dialog.
void hook(HWND dialog, const char* name) {
  if (g_hook) g_hook(dialog, name);
}

// Falls back to the whole screen when there is no window to centre over. Over a window from 20 to
// 520, a dialog 300 wide gets its left edge at 20 + (500 - 300) / 2 = 120.
void centre_over(HWND dialog, HWND over) {
  RECT d, o;
  GetWindowRect(dialog, &d);
  if (over && IsWindow(over)) {
    GetWindowRect(over, &o);
  } else {
    o = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  const int w = d.right - d.left, h = d.bottom - d.top;
  SetWindowPos(dialog, HWND(), o.left + (o.right - o.left - w) / 2, o.top + (o.bottom - o.top - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}

// Selects the whole text so that typing replaces the refused value. Number 0 stands for no control
// to return to.
void select_item(HWND dialog, int id) {
  if (!id) return;
  SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
  SetFocus(GetDlgItem(dialog, id));
}

void warning_box(int id, const std::string& a, const std::string& b) {
  const std::string body = text_of(id) + "\r\n\r\n" + a + "\r\n\r\n" + b;
  MessageBoxA(g_frame, body.c_str(), text_of(36).c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

// "a|b|" to "a\0b\0\0".
std::string filter_of(int id) {
  std::string f = text_of(id);
  for (char& c : f)
    if (c == '|') c = '\0';
  // The last bar already became one zero; this adds the second, which tells the common dialogs
  // that the list of filters ends.
  f.push_back('\0');
  return f;
}

// Filter kind 1 uses string 42, kind 2 string 43, and other values show no filter. The path is
// written only when the user confirms.
bool open_dialog(std::string* path, int title, int filter_kind, const std::string& start) {
  char buffer[261] = "";
  const std::string filter = filter_kind == 1   ? filter_of(42)
                             : filter_kind == 2 ? filter_of(43)
                                                : std::string();
  const std::string folder = pk_folder_of(start);
  // The request keeps bare pointers into filter, folder and caption, so these must be named locals
  // that live until the dialog returns.
  const std::string caption = text_of(title);
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = g_frame;
  o.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  o.nFilterIndex = 1;
  o.lpstrFile = buffer;
  o.nMaxFile = sizeof buffer;
  o.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  o.lpstrTitle = caption.c_str();
  o.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&o)) return false;
  *path = buffer;
  return true;
}

bool save_dialog(std::string* path, int title, const std::string& default_path) {
  char buffer[261] = "";
  // Copies at most 260 characters into the zeroed buffer of 261, so the last byte stays zero even
  // when the default path is cut.
  std::strncpy(buffer, default_path.c_str(), sizeof buffer - 1);
  const std::string filter = filter_of(44);
  const std::string caption = text_of(title);
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = g_frame;
  o.lpstrFilter = filter.c_str();
  o.nFilterIndex = 1;
  o.lpstrFile = buffer;
  o.nMaxFile = sizeof buffer;
  o.lpstrTitle = caption.c_str();
  o.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  if (!GetSaveFileNameA(&o)) return false;
  *path = pk_lower(buffer);
  return true;
}

// ---- Segment Settings ----

struct SegmentChoice {
  // Both point at the caller's variables. They are written together on OK, after the size has
  // passed its test, so a cancelled dialog changes neither.
  std::string* prefix;
  uint32_t* size;
};

// The address of the SegmentChoice arrives with WM_INITDIALOG and is kept in the dialog's user
// data for the later messages. The record lives on the stack of the code that runs the modal
// dialog.
INT_PTR segment_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dialog, GWLP_USERDATA, lp);
      auto* c = reinterpret_cast<SegmentChoice*>(lp);
      SendDlgItemMessageA(dialog, 1000, EM_LIMITTEXT, 4, 0);
      SendDlgItemMessageA(dialog, 1001, EM_LIMITTEXT, 15, 0);
      SetDlgItemTextA(dialog, 1000, c->prefix->c_str());
      SetDlgItemTextA(dialog, 1001, std::to_string(*c->size).c_str());
      centre_over(dialog, g_frame);
      hook(dialog, "SEGMENTDLG");
      return TRUE;
    }
    case WM_COMMAND: {
      auto* c = reinterpret_cast<SegmentChoice*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
      if (LOWORD(wp) == IDOK && c) {
        const std::string size = item_text(dialog, 1001, 15);
        uint64_t n = 0;
        bool digits = !size.empty();
        // One character that is not a digit spoils the whole text, and adding stops there. At most
        // 15 characters are read, so the sum stays below 10 to the power 15 and cannot overflow 64
        // bits.
        for (char ch : size) {
          if (ch < '0' || ch > '9') digits = false;
          if (digits) n = n * 10 + static_cast<uint64_t>(ch - '0');
        }
        // Accepts 1000 to 2147483647. Otherwise the dialog stays open with the size selected, and
        // nothing has been stored: 999, "12a4" and an empty field all end here.
        if (!digits || n < 1000 || n > 0x7FFFFFFF) {
          MessageBoxA(dialog, text_of(28).c_str(), text_of(27).c_str(), MB_OK | MB_ICONQUESTION);
          select_item(dialog, 1001);
          return TRUE;
        }
        *c->size = static_cast<uint32_t>(n);
        *c->prefix = pk_lower(item_text(dialog, 1000, 4));
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// ---- Edit Line ----

struct EditLine {
  // The values go in as the starting contents and are not changed by the dialog; the line comes
  // out, and is set only when OK built one without a message.
  PkLineValues values;
  std::string line;
};

// The controls that come and go with the kind of line. A control added to the dialog for one kind
// must be listed here too, or show_items will not hide it for the others. Control 1020, the kind's
// name, stays visible and is therefore absent.
const int kAllItems[] = {1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033,
                         1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1043, 1044, 1045, 1046, 1047,
                         1048, 1049, 1050, 1054, 1055, 1056, 1057, 1058, 1059, 1060, 1061, 1062};

// Hiding comes first, so the result depends only on the list passed and not on what was visible
// before.
void show_items(HWND dialog, std::initializer_list<int> ids) {
  for (int id : kAllItems) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  for (int id : ids) ShowWindow(GetDlgItem(dialog, id), SW_SHOW);
}

// Shows the extra controls of one option: the check box for security, the address pair for input
// and output, the identifier pair for a unique id. Other values, such as CB_ERR when nothing is
// selected, leave all five hidden.
void show_option(HWND dialog, int option) {
  for (int id : {1057, 1058, 1059, 1060, 1061}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  if (option == PK_OPT_SECURITY) ShowWindow(GetDlgItem(dialog, 1059), SW_SHOW);
  if (option == PK_OPT_INPUT || option == PK_OPT_OUTPUT) {
    ShowWindow(GetDlgItem(dialog, 1057), SW_SHOW);
    ShowWindow(GetDlgItem(dialog, 1058), SW_SHOW);
  }
  if (option == PK_OPT_UNIQUE_ID) {
    ShowWindow(GetDlgItem(dialog, 1060), SW_SHOW);
    ShowWindow(GetDlgItem(dialog, 1061), SW_SHOW);
  }
}

// Fills and shows the controls that belong to the kind of line; read_edit_line is its counterpart.
// A field added here needs its control there as well.
void fill_edit_line(HWND dialog, const PkLineValues& v) {
  SetDlgItemTextA(dialog, 1020, pk_kind_word(v.kind));
  for (const char* p : pk_platforms)
    SendDlgItemMessageA(dialog, 1021, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  // The platform number is the position in the list, in the order of pk_platforms. A value of -1
  // leaves the box without a selection, and read_edit_line turns that back into -1.
  SendDlgItemMessageA(dialog, 1021, CB_SETCURSEL, static_cast<WPARAM>(v.platform), 0);
  for (int id = 46; id <= 49; ++id) {
    const std::string t = text_of(id);
    SendDlgItemMessageA(dialog, 1056, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
  // Control and greatest number of characters. These match the sizes read_edit_line passes to
  // item_text, so change both together; a larger limit here alone would let the user type text
  // that is then cut. Controls 1036 and 1038 have no entry and are read with the default size.
  const std::pair<int, int> limits[] = {{1026, 2},   {1028, 2},   {1023, 260}, {1034, 260},
                                        {1030, 260}, {1032, 260}, {1047, 4},   {1049, 4},
                                        {1054, 10},  {1058, 260}, {1040, 255}, {1061, 10}};
  for (auto [id, n] : limits) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(n), 0);
  switch (v.kind) {
    case PK_LINE_VER:
      show_items(dialog, {1026, 1027, 1028, 1029});
      SetDlgItemTextA(dialog, 1026, v.major.c_str());
      SetDlgItemTextA(dialog, 1028, v.minor.c_str());
      break;
    case PK_LINE_GET:
    case PK_LINE_PUT:
      show_items(dialog, {1023, v.kind == PK_LINE_GET ? 1025 : 1024});
      SetDlgItemTextA(dialog, 1023, v.directory.c_str());
      break;
    case PK_LINE_SEG:
      show_items(dialog, {1021, 1022, 1034, 1035, 1036, 1037, 1038, 1039});
      SetDlgItemTextA(dialog, 1034, v.file.c_str());
      SetDlgItemTextA(dialog, 1036, v.start.c_str());
      SetDlgItemTextA(dialog, 1038, v.length.c_str());
      break;
    case PK_LINE_BIN:
    case PK_LINE_LIB:
      // Both kinds share the two paths and the first check box; the other flags are shown for
      // PK_LINE_BIN only. They are filled in either case, so the hidden controls of a PK_LINE_LIB
      // line still hold its values when they are read back.
      if (v.kind == PK_LINE_BIN) {
        show_items(dialog, {1021, 1022, 1030, 1031, 1032, 1033, 1043, 1044, 1045, 1046, 1047, 1048, 1049,
                            1050, 1054, 1055});
      } else {
        show_items(dialog, {1021, 1022, 1030, 1031, 1032, 1033, 1043});
      }
      SetDlgItemTextA(dialog, 1030, v.server.c_str());
      SetDlgItemTextA(dialog, 1032, v.local.c_str());
      CheckDlgButton(dialog, 1043, v.flags.preempt ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, 1044, v.flags.recycle ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, 1045, v.flags.ondemand ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, 1046, v.flags.macbinary ? BST_CHECKED : BST_UNCHECKED);
      SetDlgItemTextA(dialog, 1047, v.flags.type.c_str());
      SetDlgItemTextA(dialog, 1049, v.flags.creator.c_str());
      SetDlgItemTextA(dialog, 1054, v.flags.length.c_str());
      break;
    case PK_LINE_OPT:
      show_items(dialog, {1021, 1022, 1056, 1062});
      SendDlgItemMessageA(dialog, 1056, CB_SETCURSEL, static_cast<WPARAM>(v.options.selected), 0);
      CheckDlgButton(dialog, 1059, v.options.security ? BST_CHECKED : BST_UNCHECKED);
      SetDlgItemTextA(dialog, 1058, v.options.url.c_str());
      SetDlgItemTextA(dialog, 1061, v.options.id.c_str());
      // Needed after show_items, which hid the controls of the options. Setting the selection by
      // message sends no CBN_SELCHANGE, so the dialog procedure would not do it.
      show_option(dialog, v.options.selected);
      break;
    case PK_LINE_COMMENT:
      show_items(dialog, {1040, 1041});
      SetDlgItemTextA(dialog, 1040, v.comment.c_str());
      break;
    default:
      show_items(dialog, {});
      break;
  }
}

PkLineValues read_edit_line(HWND dialog, const PkLineValues& start) {
  // Starting from the copy keeps what has no control, such as the kind and the original line. The
  // fields below are read whatever the kind is, so those whose controls were not filled come back
  // empty or unchecked.
  PkLineValues v = start;
  const LRESULT platform = SendDlgItemMessageA(dialog, 1021, CB_GETCURSEL, 0, 0);
  v.platform = platform == CB_ERR ? -1 : static_cast<int>(platform);
  v.major = item_text(dialog, 1026, 2);
  v.minor = item_text(dialog, 1028, 2);
  v.directory = item_text(dialog, 1023, 260);
  v.file = item_text(dialog, 1034, 260);
  v.start = item_text(dialog, 1036);
  v.length = item_text(dialog, 1038);
  v.server = item_text(dialog, 1030, 260);
  v.local = item_text(dialog, 1032, 260);
  v.flags.preempt = IsDlgButtonChecked(dialog, 1043) == BST_CHECKED;
  v.flags.recycle = IsDlgButtonChecked(dialog, 1044) == BST_CHECKED;
  v.flags.ondemand = IsDlgButtonChecked(dialog, 1045) == BST_CHECKED;
  v.flags.macbinary = IsDlgButtonChecked(dialog, 1046) == BST_CHECKED;
  v.flags.type = item_text(dialog, 1047, 4);
  v.flags.creator = item_text(dialog, 1049, 4);
  v.flags.length = item_text(dialog, 1054, 10);
  const LRESULT option = SendDlgItemMessageA(dialog, 1056, CB_GETCURSEL, 0, 0);
  v.options.selected = option == CB_ERR ? PK_OPT_NONE : static_cast<int>(option);
  v.options.security = IsDlgButtonChecked(dialog, 1059) == BST_CHECKED;
  v.options.url = item_text(dialog, 1058, 260);
  v.options.id = item_text(dialog, 1061, 10);
  v.comment = item_text(dialog, 1040, 255);
  return v;
}

INT_PTR edit_line_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  auto* e = reinterpret_cast<EditLine*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, GWLP_USERDATA, lp);
      fill_edit_line(dialog, reinterpret_cast<EditLine*>(lp)->values);
      centre_over(dialog, g_frame);
      hook(dialog, "EDITLINEDLG");
      return TRUE;
    case WM_COMMAND:
      // The record is unknown until WM_INITDIALOG has stored it, so a command that arrives earlier
      // is left alone.
      if (!e) return FALSE;
      if (LOWORD(wp) == 1056 && HIWORD(wp) == CBN_SELCHANGE) {
        show_option(dialog, static_cast<int>(SendDlgItemMessageA(dialog, 1056, CB_GETCURSEL, 0, 0)));
        return TRUE;
      }
      if (LOWORD(wp) == IDOK) {
        PkBuilt b = pk_build_line(read_edit_line(dialog, e->values));
        // A message number other than 0 means the line could not be built. The text is shown, the
        // control it concerns gets the focus, and the dialog stays open with the input as typed.
        if (b.message) {
          MessageBoxA(dialog, text_of(b.message).c_str(), text_of(15).c_str(), MB_OK | MB_ICONWARNING);
          select_item(dialog, b.item);
          return TRUE;
        }
        e->line = b.line;
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// ---- Progress of a job ----

constexpr const char* kThermometerClass = "PkThermometer";
// The one modeless progress dialog, null while no job shows progress. show_progress creates and
// destroys it, and pump passes it its keyboard messages.
HWND g_progress;
// Set by the Cancel button, cleared when a new progress dialog opens, and read by the job through
// the cancelled callback.
bool g_cancel_pressed = false;
std::map<uint32_t, std::pair<int, int>> g_thermometers;  // value, range by window

LRESULT thermometer_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    auto it = g_thermometers.find(w.v);
    // A bar without an entry, or with a range of 0, is drawn empty; the test also keeps the
    // division below from dividing by zero.
    if (it != g_thermometers.end() && it->second.second > 0) {
      RECT full = r;
      // Held to 0 up to the range so the bar stays inside its window, and 64 bits wide so that the
      // product with the width cannot overflow. A value of 30 out of 120 in a window 200 wide
      // fills 50.
      const int64_t value = std::clamp(it->second.first, 0, it->second.second);
      full.right = static_cast<LONG>(r.left + (r.right - r.left) * value / it->second.second);
      FillRect(dc, &full, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    EndPaint(w, &ps);
    return 0;
  }
  // Window handles can be reused, so an entry left behind could give a later bar an old value.
  if (msg == WM_NCDESTROY) g_thermometers.erase(w.v);
  return DefWindowProcA(w, msg, wp, lp);
}

INT_PTR progress_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    centre_over(dialog, g_frame);
    return TRUE;
  }
  // Only notes the wish and leaves the dialog open. The job stops when it next asks, and the
  // dialog goes when show_progress is called with a negative range.
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    g_cancel_pressed = true;
    return TRUE;
  }
  return FALSE;
}

// Lets the window system draw and take the Cancel button's click.
void pump() {
  MSG m;
  while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
    // The quit message belongs to the program's main loop, so it is posted again for that loop.
    // Leaving at once matters: another round here would just fetch it again.
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Gives the dialog its Tab, Enter and Escape keys. A message it has handled must not be
    // translated and dispatched a second time.
    if (g_progress && IsDialogMessageA(g_progress, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void show_progress(int id, const std::string& name, int value, int range) {
  // A negative range ends the display and may come when no dialog is open. Other calls open the
  // dialog if needed and then update it.
  if (range < 0) {
    if (g_progress) {
      // The frame is enabled before the dialog goes: if its owner were still disabled, Windows
      // would activate some other window, perhaps another program's.
      EnableWindow(g_frame, TRUE);
      DestroyWindow(g_progress);
    }
    g_progress = HWND();
    return;
  }
  if (!g_progress) {
    g_cancel_pressed = false;
    g_progress = CreateDialogParamA(g_instance, MAKEINTRESOURCE(227), g_frame, progress_proc, 0);
    if (!g_progress) return;
    // While a job runs only its Cancel button is live: the frame takes no
    // second job and cannot close under the running one.
    EnableWindow(g_frame, FALSE);
  }
  std::string status = text_of(id);
  // String 14 is the one status text that is completed with a name.
  if (id == 14) status += name + "...";
  SetDlgItemTextA(g_progress, 102, status.c_str());
  HWND bar = GetDlgItem(g_progress, 103);
  // The value is stored before the bar is invalidated, because pump dispatches the paint message
  // that reads it.
  g_thermometers[bar.v] = {value, range};
  InvalidateRect(bar, nullptr, TRUE);
  pump();
}

// ---- Documents ----

PkMapDoc* document_of(HWND w) {
  auto it = g_documents.find(w.v);
  return it == g_documents.end() ? nullptr : it->second.get();
}

HWND active_document() {
  return g_client ? HWND(static_cast<uint32_t>(SendMessageA(g_client, WM_MDIGETACTIVE, 0, 0))) : HWND();
}

// The selected indices in ascending order; empty when nothing is selected or the list box reports
// an error. Code that deletes lines relies on the order and walks it backwards.
std::vector<int> selection(HWND list) {
  const LRESULT n = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  if (n <= 0) return {};
  std::vector<int> items(static_cast<size_t>(n));
  const LRESULT got =
      SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(items.data()));
  items.resize(got > 0 ? static_cast<size_t>(got) : 0);
  std::sort(items.begin(), items.end());
  return items;
}

// Rebuilds the rows after the document's lines change. A select of -1, or one past the end, leaves
// nothing selected, as after deleting lines.
void refill(HWND document, int select) {
  HWND list = pk_document_list(document);
  PkMapDoc* doc = document_of(document);
  if (!list || !doc) return;
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < doc->lines.size(); ++i) {
    // The list box draws its own rows and keeps no strings, so the value passed is stored as the
    // row's data: the index into the document's lines. An insertion or deletion shifts those
    // indices, which is why the whole list is filled again.
    SendMessageA(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  if (select >= 0 && select < static_cast<int>(doc->lines.size())) {
    SendMessageA(list, LB_SETSEL, TRUE, select);
    SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(select), 0);
  }
  InvalidateRect(list, nullptr, TRUE);
}

bool clipboard_text(std::string* out) {
  // The clipboard is opened last, so a false answer here leaves nothing to close; after this line
  // the single exit closes it.
  if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(g_frame)) return false;
  bool ok = false;
  HANDLE h = GetClipboardData(CF_TEXT);
  if (h) {
    const SIZE_T size = GlobalSize(HGLOBAL(h.v));
    const char* p = static_cast<const char*>(GlobalLock(HGLOBAL(h.v)));
    // The block may be larger than its text, so the copy ends at the first zero and does not
    // depend on there being one. Blocks above PK_PASTE_MAX are refused whole, not cut, and the
    // output stays untouched.
    if (p && size <= PK_PASTE_MAX) {
      *out = std::string(p, strnlen(p, size));
      ok = true;
    }
    if (p) GlobalUnlock(HGLOBAL(h.v));
  }
  CloseClipboard();
  return ok;
}

// Whether the text went onto the clipboard (the clipboard then owns it).
bool put_clipboard(const std::string& text) {
  // The clipboard takes movable global memory, and CF_TEXT needs the closing zero, hence one byte
  // more than the text.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!block) return false;
  char* p = static_cast<char*>(GlobalLock(block));
  if (!p) {
    GlobalFree(block);
    return false;
  }
  std::memcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  if (!OpenClipboard(g_frame)) {
    GlobalFree(block);
    return false;
  }
  // Emptying also makes the frame the clipboard's owner, so it must come after opening and before
  // the new data is set.
  EmptyClipboard();
  const bool put = SetClipboardData(CF_TEXT, HANDLE(block.v)) != HANDLE{};
  CloseClipboard();
  // When setting the data failed, the block still belongs to this function. After a success it
  // must not be freed or written to.
  if (!put) GlobalFree(block);
  return put;
}

// Without asking, an empty path goes to pk_doc_save and the title stays. After asking, the title
// is taken from the document's path as it stands once saved. False covers a cancelled dialog as
// well as a failed save.
bool save_document(HWND document, bool ask) {
  PkMapDoc* doc = document_of(document);
  if (!doc) return false;
  std::string path;
  if (ask && !save_dialog(&path, 30, doc->path)) return false;
  std::string message;
  if (pk_doc_save(doc, path, &message) != 0) {
    MessageBoxA(g_frame, message.c_str(), text_of(15).c_str(), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (ask) SetWindowTextA(document, pk_name_of(doc->path).c_str());
  return true;
}

// The save prompt; false when the window is to stay open.
bool may_close(HWND document) {
  PkMapDoc* doc = document_of(document);
  if (!doc || !doc->modified) return true;
  char text[700];
  std::snprintf(text, sizeof text, text_of(25).c_str(), doc->path.c_str());
  const int answer = MessageBoxA(g_frame, text, text_of(12).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  // A save that fails keeps the window open, so the changes are not lost. Answering No falls
  // through and lets the window close without saving.
  if (answer == IDYES) return save_document(document, false);
  return true;
}

// Edits or inserts one line. A kind below -1 edits the line at the index; a kind from 0 up starts
// an empty line of that kind, with index -1 when the document has no lines.
void edit_line(HWND document, int index, int kind) {
  PkMapDoc* doc = document_of(document);
  if (!doc) return;
  PkLineValues v;
  if (kind < -1 && index >= 0) {
    v = pk_line_values(pk_parse_line(doc->lines[static_cast<size_t>(index)]));
    // The text as it stands travels along with the parsed values, so that the line can be rebuilt
    // with the original at hand.
    v.original = doc->lines[static_cast<size_t>(index)];
  } else {
    v.kind = kind;
  }
  std::string line;
  if (!pk_edit_line_dialog(g_frame, v, &line)) return;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (kind < -1) {
    pk_doc_replace_line(doc, index, line);
    refill(document, index);
  } else if (pk_doc_insert_line(doc, index, line)) {
    refill(document, index + 1);
  }
}

void document_command(HWND document, int id) {
  PkMapDoc* doc = document_of(document);
  HWND list = pk_document_list(document);
  if (!doc || !list) return;
  // Read once before any change; the indices are valid only until lines are added or removed.
  const std::vector<int> selected = selection(list);
  switch (id) {
    case 2016:
      if (selected.size() == 1) edit_line(document, selected[0], -2);
      break;
    case 2007:
    case 2008:
    case 2009:
    case 2010:
    case 2011:
    case 2012:
    case 2013:
    case 2014: {
      // The eight commands stand in the order of the kind numbers: 2007 gives 0 and 2014 gives 7.
      // A change to either order must be made in both.
      const int kind = id - 2007;
      if (doc->lines.empty()) {
        edit_line(document, -1, kind);
      } else if (selected.size() == 1) {
        edit_line(document, selected[0], kind);
      }
      break;
    }
    case 2015:
      for (auto it = selected.rbegin(); it != selected.rend(); ++it) pk_doc_delete_line(doc, *it);
      refill(document, -1);
      break;
    case 2006:
      // Index -1 means every row to LB_SETSEL.
      SendMessageA(list, LB_SETSEL, TRUE, -1);
      break;
    case 2002:
    case 2003:
      if (selected.empty()) break;
      // Cut takes the lines away only once they are on the clipboard.
      if (!put_clipboard(pk_doc_copy(*doc, selected))) {
        MessageBeep(0);
        break;
      }
      if (id == 2002) {
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) pk_doc_delete_line(doc, *it);
        refill(document, -1);
      }
      break;
    case 2004: {
      std::string text;
      // Needs exactly one selected line as the place to paste. With none or several the clipboard
      // is not even opened.
      if (selected.size() == 1 && clipboard_text(&text)) {
        pk_doc_paste(doc, selected[0], text);
        refill(document, selected[0]);
      }
      break;
    }
    default:
      break;
  }
}

void draw_line(const DRAWITEMSTRUCT* d) {
  // The list is a direct child of the document window, whose handle is the key to the document.
  HWND document = GetParent(d->hwndItem);
  PkMapDoc* doc = document_of(document);
  // An empty list has no row to draw, but it still shows the focus.
  if (d->itemID == static_cast<UINT>(-1)) {
    if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
    return;
  }
  const bool selected = (d->itemState & ODS_SELECTED) != 0;
  FillRect(d->hDC, &d->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetBkColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // The row's data is an index that may be out of date between a change of the lines and the
  // refill. A repaint in that gap then leaves the row blank instead of reading past the end.
  if (doc && d->itemData < doc->lines.size()) {
    static const int tabs[] = {30, 110, 200, 290, 380, 460, 520, 580, 1580};
    const std::string& line = doc->lines[d->itemData];
    // Tab stops are counted from the same left edge at which the text starts, so columns line up
    // from row to row. The 9 is the number of entries in tabs and must follow it.
    TabbedTextOutA(d->hDC, d->rcItem.left + 2, d->rcItem.top + 1, line.c_str(), static_cast<int>(line.size()),
                   9, tabs, d->rcItem.left + 2);
  }
  if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
}

LRESULT document_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      RECT r;
      GetClientRect(w, &r);
      // Placed at -1 and made 2 larger than the client area, so that the list's one-pixel border
      // falls outside what is visible. WM_SIZE repeats the same sums.
      HWND list =
          CreateWindowExA(0, "ListBox", "",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                              LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL,
                          -1, -1, r.right + 2, r.bottom + 2, w, child_id_menu(kListId), g_instance, nullptr);
      // An answer of -1 makes Windows give up creating the window, so a document window is not
      // left without its list.
      return list ? 0 : -1;
    }
    case WM_SIZE: {
      RECT r;
      GetClientRect(w, &r);
      MoveWindow(pk_document_list(w), -1, -1, r.right + 2, r.bottom + 2, TRUE);
      // The default MDI procedure also needs this message, for instance to keep a maximised child
      // in order.
      return DefMDIChildProcA(w, msg, wp, lp);
    }
    case WM_SETFOCUS:
      SetFocus(pk_document_list(w));
      return 0;
    case WM_MEASUREITEM:
      // Sent while the list is being created inside WM_CREATE, before the window has an entry in
      // g_documents; the height must therefore not depend on the document.
      reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = kLineHeight;
      return TRUE;
    case WM_DRAWITEM:
      draw_line(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == kListId) {
        if (HIWORD(wp) == LBN_DBLCLK) document_command(w, 2016);
        return 0;
      }
      document_command(w, LOWORD(wp));
      return 0;
    case WM_CLOSE:
      // Returning without the default procedure keeps the window open.
      if (!may_close(w)) return 0;
      return DefMDIChildProcA(w, msg, wp, lp);
    case WM_QUERYENDSESSION:
      return may_close(w);
    case WM_DESTROY:
      // Frees the document together with its window. Pointers got from document_of must not be
      // used after this.
      g_documents.erase(w.v);
      return DefMDIChildProcA(w, msg, wp, lp);
    default:
      return DefMDIChildProcA(w, msg, wp, lp);
  }
}

// ---- Frame ----

void enable_menu(HMENU menu) {
  HWND document = active_document();
  PkMapDoc* doc = document_of(document);
  HWND list = doc ? pk_document_list(document) : HWND();
  // Counted once, because several of the settings below depend on it.
  const size_t selected = list ? selection(list).size() : 0;
  auto set = [&](UINT id, bool on) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  set(1002, false);
  set(2001, false);
  set(1004, doc);
  set(1006, doc);
  set(2006, doc);
  set(1005, doc && doc->modified);
  set(2002, doc && selected >= 1);
  set(2003, doc && selected >= 1);
  set(2004, doc && selected == 1 && IsClipboardFormatAvailable(CF_TEXT));
  // The same condition as in document_command: one selected line to insert at, or a document with
  // no lines yet.
  for (UINT id = 2007; id <= 2014; ++id) set(id, doc && (selected == 1 || doc->lines.empty()));
  set(2015, doc && selected >= 1);
  set(2016, doc && selected == 1);
}

bool frame_may_close() {
  std::vector<HWND> children;
  // The handles are copied first because the save prompt runs its own message loop, during which
  // the map could change under an iterator.
  for (const auto& [v, doc] : g_documents) children.push_back(HWND(v));
  for (HWND c : children)
    if (!GetWindow(c, GW_OWNER) && !may_close(c)) return false;
  // Reached when no document refused. The first refusal ends the round, so later documents are not
  // asked about.
  return true;
}

LRESULT frame_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      // Other numbers must reach DefFrameProcA, which needs them for the window list: the
      // documents' own numbers there start at 1, as set in pk_app_startup.
      if ((id >= 1001 && id <= 1099) || (id >= 2001 && id <= 2016) || (id >= 3001 && id <= 3003)) {
        pk_frame_command(id);
        return 0;
      }
      return DefFrameProcA(w, g_client, msg, wp, lp);
    }
    case WM_INITMENUPOPUP:
      // A high word other than 0 marks the window's system menu, which holds none of these
      // commands.
      if (!HIWORD(lp)) enable_menu(HMENU(static_cast<uint32_t>(wp)));
      return 0;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == kAboutCommand) {
        DialogBoxParamA(
            g_instance, "ABOUTBOX", w,
            [](HWND d, UINT m, WPARAM p, LPARAM) -> INT_PTR {
              if (m == WM_INITDIALOG) {
                const std::string built = std::string(__DATE__) + "    " + __TIME__;
                SetDlgItemTextA(d, 1004, built.c_str());
                centre_over(d, g_frame);
                hook(d, "ABOUTBOX");
                return TRUE;
              }
              if (m == WM_COMMAND && (LOWORD(p) == IDOK || LOWORD(p) == IDCANCEL)) {
                EndDialog(d, 1);
                return TRUE;
              }
              return FALSE;
            },
            0);
        return 0;
      }
      return DefFrameProcA(w, g_client, msg, wp, lp);
    case WM_CLOSE:
      // The frame is destroyed only when all documents agree; a single Cancel keeps the program
      // running.
      if (frame_may_close()) DestroyWindow(w);
      return 0;
    case WM_QUERYENDSESSION:
      return frame_may_close();
    case WM_DESTROY:
      if (w == g_frame) PostQuitMessage(0);
      return 0;
    default:
      return DefFrameProcA(w, g_client, msg, wp, lp);
  }
}

bool register_classes(HINSTANCE instance) {
  WNDCLASSA frame{};
  frame.style = CS_HREDRAW | CS_VREDRAW;
  frame.lpfnWndProc = frame_proc;
  frame.hInstance = instance;
  frame.hIcon = LoadIconA(instance, MAKEINTRESOURCE(102));
  frame.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
  // A system colour used as a class brush is given as its number plus 1.
  frame.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_WINDOW + 1));
  frame.lpszMenuName = MAKEINTRESOURCE(1);
  frame.lpszClassName = kFrameClass;
  // Copied once the frame's fields are filled, so the icon, cursor and background carry over and
  // only the differences are set below. Without CS_DBLCLKS the window would get no double clicks.
  WNDCLASSA doc = frame;
  doc.style |= CS_DBLCLKS;
  doc.lpfnWndProc = document_proc;
  doc.lpszMenuName = nullptr;
  doc.cbWndExtra = sizeof(void*);
  doc.lpszClassName = kDocClass;
  WNDCLASSA bar{};
  bar.lpfnWndProc = thermometer_proc;
  bar.hInstance = instance;
  bar.hCursor = frame.hCursor;
  bar.lpszClassName = kThermometerClass;
  return RegisterClassA(&frame) && RegisterClassA(&doc) && RegisterClassA(&bar);
}

}  // namespace

// The order matters: the instance handle serves the string loading and dialogs, the classes must
// exist before the windows, and the MDI client needs the frame as its parent. False leaves
// whatever was already created to the caller.
bool pk_app_startup(HINSTANCE instance) {
  g_instance = instance;
  if (!register_classes(instance)) return false;
  g_frame = CreateWindowExA(
      0, kFrameClass, "Quillon Web Packager",
      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE,
      20, 20, 500, 400, HWND(), HMENU(), instance, nullptr);
  if (!g_frame) return false;
  RECT r;
  GetClientRect(g_frame, &r);
  // The third popup of the frame's menu receives the list of open documents, and the first
  // document window gets the number 1.
  CLIENTCREATESTRUCT ccs{GetSubMenu(GetMenu(g_frame), 2), 1};
  g_client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right,
                             r.bottom, g_frame, HMENU(), instance, &ccs);
  if (!g_client) return false;
  g_accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCE(101));
  HMENU sysmenu = GetSystemMenu(g_frame, FALSE);
  std::string about = text_of(45);
  if (about.empty()) about = "About...";
  if (sysmenu) {
    const int count = GetMenuItemCount(sysmenu);
    // The position of Close, before which the entry goes. If the menu has no Close, the count
    // stays and the entry is added at the end.
    int close_at = count;
    for (int i = 0; i < count; ++i)
      if (GetMenuItemID(sysmenu, i) == SC_CLOSE) close_at = i;
    InsertMenuA(sysmenu, static_cast<UINT>(close_at), MF_BYPOSITION | MF_STRING, kAboutCommand,
                about.c_str());
  }
  return true;
}

void pk_app_shutdown() {
  // Windows go before their classes, since a class cannot be unregistered while a window of it
  // exists. Destroying the frame also destroys the documents' windows, whose WM_DESTROY erases
  // their entries; the clear below covers what remains.
  if (g_frame && IsWindow(g_frame)) DestroyWindow(g_frame);
  g_documents.clear();
  g_frame = g_client = HWND();
  UnregisterClassA(kFrameClass, g_instance);
  UnregisterClassA(kDocClass, g_instance);
  UnregisterClassA(kThermometerClass, g_instance);
}

HWND pk_frame_window() {
  return g_frame;
}

HWND pk_client_window() {
  return g_client;
}

HWND pk_document_list(HWND document) {
  return document ? GetDlgItem(document, kListId) : HWND();
}

// Opens a map document in a new child window. Returns a null handle when the file cannot be opened
// or the window cannot be made; the document is then freed with its pointer.
HWND pk_open_map_window(const std::string& path) {
  auto doc = std::make_unique<PkMapDoc>();
  std::string message;
  if (pk_doc_open(doc.get(), path, &message) != 0) {
    if (!message.empty()) MessageBoxA(g_frame, message.c_str(), text_of(15).c_str(), MB_OK | MB_ICONWARNING);
    return HWND();
  }
  // A document may open and still have something to report; the message is shown and the window is
  // opened all the same.
  if (!message.empty()) MessageBoxA(g_frame, message.c_str(), text_of(15).c_str(), MB_OK | MB_ICONWARNING);
  const std::string title = pk_name_of(path);
  MDICREATESTRUCTA cs{kDocClass,
                      title.c_str(),
                      HANDLE(g_instance.v),
                      CW_USEDEFAULT,
                      CW_USEDEFAULT,
                      CW_USEDEFAULT,
                      CW_USEDEFAULT,
                      0,
                      0};
  // The document is known before the window's first messages ask for it.
  PkMapDoc* raw = doc.get();
  HWND w =
      HWND(static_cast<uint32_t>(SendMessageA(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&cs))));
  if (!w) return HWND();
  // Until this line document_of gives null for the new window, so the list created in WM_CREATE
  // stays empty. The refill must therefore follow.
  g_documents[w.v] = std::move(doc);
  (void)raw;
  refill(w, 0);
  return w;
}

// Carries out a menu command; pk_program_main calls it directly as well. Commands on a document do
// nothing when none is active.
void pk_frame_command(int id) {
  HWND document = active_document();
  switch (id) {
    case 1001: {
      PkUi ui = pk_dialog_ui();
      pk_package_for_web(ui, "");
      break;
    }
    case 1003: {
      std::string path;
      if (open_dialog(&path, 26, 2, "")) pk_open_map_window(path);
      break;
    }
    case 1004:
      // Goes through the window's own WM_CLOSE, so closing from the menu asks about unsaved
      // changes like the window's close box.
      if (document) SendMessageA(document, WM_CLOSE, 0, 0);
      break;
    case 1005:
    case 1006:
      if (document) save_document(document, id == 1006);
      break;
    case 1099:
      SendMessageA(g_frame, WM_CLOSE, 0, 0);
      break;
    case 3001:
      SendMessageA(g_client, WM_MDICASCADE, 0, 0);
      break;
    case 3002:
      SendMessageA(g_client, WM_MDITILE, MDITILE_VERTICAL, 0);
      break;
    case 3003:
      SendMessageA(g_client, WM_MDIICONARRANGE, 0, 0);
      break;
    default:
      if (id >= 2001 && id <= 2016 && document) document_command(document, id);
      break;
  }
}

bool pk_edit_line_dialog(HWND owner, const PkLineValues& values, std::string* line) {
  EditLine e{values, {}};
  // The call returns once the dialog is closed, so its record can live on the stack. A dialog that
  // could not be created gives a value other than 1 and counts as cancelled; the caller's line is
  // then unchanged.
  if (DialogBoxParamA(g_instance, "EDITLINEDLG", owner, edit_line_proc, reinterpret_cast<LPARAM>(&e)) != 1)
    return false;
  *line = e.line;
  return true;
}

// Bundles the dialogs as callbacks, so the packaging job can ask, warn and show progress through
// PkUi. The callbacks capture nothing and work on the globals above, so the frame should exist
// before they are called.
PkUi pk_dialog_ui() {
  PkUi ui;
  ui.choose_source = [](std::string* path) { return open_dialog(path, 9, 1, ""); };
  ui.choose_map = [](const std::string& def, std::string* path) { return save_dialog(path, 10, def); };
  ui.segment_settings = [](std::string* prefix, uint32_t* size) {
    SegmentChoice c{prefix, size};
    return DialogBoxParamA(g_instance, "SEGMENTDLG", g_frame, segment_proc, reinterpret_cast<LPARAM>(&c)) ==
           1;
  };
  ui.warning = [](int id, const std::string& a, const std::string& b) { warning_box(id, a, b); };
  ui.copy_outside = [](const std::vector<std::string>& paths) {
    std::string list;
    // One path a line, with the break put before each path but the first, so the list does not end
    // in an empty line.
    for (const std::string& p : paths) list += (list.empty() ? "" : "\r\n") + p;
    const std::string body = text_of(PK_STR_OUTSIDE) + "\r\n\r\n" + list;
    return MessageBoxA(g_frame, body.c_str(), text_of(36).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_TASKMODAL) == IDYES;
  };
  ui.cancelled = [] {
    // The job runs on the same thread as the windows, so a click on Cancel waits in the queue
    // until it is pumped. Without this the flag read next would miss it.
    pump();
    return g_cancel_pressed;
  };
  ui.progress = show_progress;
  ui.open_map = [](const std::string& path) { pk_open_map_window(path); };
  ui.scan = pk_scan_file;
  // Milliseconds since Windows started, in 32 bits: the count starts again at 0 after about 49.7
  // days.
  ui.unique_id = [] { return static_cast<uint32_t>(GetTickCount()); };
  return ui;
}

void pk_set_dialog_hook(PkDialogHook h) {
  g_hook = h;
}

int pk_program_main(HINSTANCE instance, const char* command_line) {
  // The memory budget, the file layer, the record manager and the icon
  // store, which the walk of a packaged file opens it through. The store's
  // hooks into the authoring application stay unset: each part they stand
  // for is then skipped and reports success.
  mem_set_budget();
  // Started from left to right, and the first failure ends the program with -1 before any window
  // appears.
  if (!fs_table_create() || !rm_startup() || !nd_files_init()) return -1;
  if (!pk_app_startup(instance)) return -1;
  std::string line = command_line ? command_line : "";
  bool any = false;
  size_t at = 0;
  // Blanks and tabs separate the names, and several in a row count as one: "a.map  b.map" opens
  // two windows. The test of end against at keeps trailing blanks from opening an empty name.
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) {
      any = true;
      pk_open_map_window(line.substr(at, end - at));
    }
    at = end;
  }
  // Started without a file name, the program goes straight to packaging; any name, even one that
  // fails to open, prevents that.
  if (!any) pk_frame_command(1001);
  MSG m;
  // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1 and would otherwise loop
  // with an unfilled message.
  while (GetMessageA(&m, HWND(), 0, 0) > 0) {
    // The frame's shortcuts come first, then those of the MDI client. A key either of them takes
    // must not be dispatched again as ordinary input.
    if (TranslateAcceleratorA(g_frame, g_accelerators, &m)) continue;
    if (TranslateMDISysAccel(g_client, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  // The documents go first, then the services in the reverse of their starting order: the icon
  // store before the record manager.
  g_documents.clear();
  nd_files_shutdown();
  rm_shutdown();
  return 0;
}
