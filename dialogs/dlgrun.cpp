// Framework dialogs at run: classes, translation, opening, closing, modal
// runs, the broadcast and the blocking queries.
#include "dialogs/dlgrun.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogs/dlgans.h"
#include "dialogs/dlgcalc.h"
#include "dialogs/dlgcalcw.h"
#include "dialogs/dlgcolor.h"
#include "dialogs/dlgctl.h"
#include "dialogs/dlgdecis.h"
#include "dialogs/dlgexprt.h"
#include "dialogs/dlggeo.h"
#include "dialogs/dlgidesc.h"
#include "dialogs/dlgitems.h"
#include "dialogs/dlgkeywd.h"
#include "dialogs/dlglink2.h"
#include "dialogs/dlgpack.h"
#include "dialogs/dlgpal.h"
#include "dialogs/dlgstyle.h"
#include "dialogs/dlgsvc.h"
#include "dialogs/dlgtrans.h"
#include "dialogs/dlgwin.h"
#include "engine/keynames.h"
#include "frame/message.h"
#include "frame/qnctl3d.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wnd_w.h"
#include "shell/cusbit.h"
#include "shell/cussel.h"
#include "shell/custbutt.h"
#include "shell/custtab.h"
#include "shell/pending.h"
#include "shell/tbar.h"
#include "shell/windoid.h"
#include "shell/wlist.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind_w.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/gdi_text.h"
#include "win/kernel.h"
#include "win/user.h"

using namespace win;

namespace {

// Turns window messages into DialogEvent records and carries framework dialogs through opening,
// running and closing. Each of the three window classes creates a record at WM_NCCREATE, sends
// messages through translate (the modeless ones through activation first) and releases the record
// at WM_NCDESTROY. Modeless and modal dialogs share init_window and closing_events, so both see
// the same events in the same order. Which windows a dialog blocks follows from its answer to
// DLGE_MODALITY. g_creating must hold the dialog number during the creating call, because the
// record is made inside it.
constexpr int kMsgDialog = 9;
constexpr int kCannotDisplay = 1;
constexpr int kNoMemoryOrMorx = 2;
constexpr int kBlockingFirst = 220;
constexpr int kBlockingLast = 231;
constexpr int kSeditEnter = 97;  // a single-line edit's Enter notification
constexpr int kBitmapButtonItem = 99;
constexpr int kFirstUserMessage = 101;
constexpr int kLastUserMessage = 110;

// The modeless dialog activated last. It is cleared when that dialog is deactivated or destroyed,
// and dlg_current_modeless still checks the handle before giving it out.
HWND g_last_active;
HBRUSH g_prompt_brush;
HFONT g_double_byte_font;
// The template number of the framework dialog window being created, and
// the one dlg_track_window enters the next dialog it meets as.
int g_creating = 0;
int g_tracking = 0;
// Floating dialogs hidden while the program is inactive.
std::vector<HWND> g_woid_hidden;

// What dlg_run_modal hands to modal_dialog_proc through WM_INITDIALOG. A null position asks for
// the default place.
struct ModalStart {
  int dialog;
  int32_t param;
  const POINT* position;
  int32_t param2;
};

// Compares class names without regard to case; a null window matches nothing.
bool class_is(HWND w, const char* name) {
  char cls[32] = "";
  return w && GetClassNameA(w, cls, sizeof cls) && str_compare_nocase(cls, name) == 0;
}

// An event to the window's handler, holding its record; the other fields
// as given by `fill`.
template <typename Fill>
int32_t event_with(HWND w, int event, Fill fill) {
  DlgRecordUse use(w);
  DlgWindowRecord* r = use.record();
  // A window without a record answers 0, which callers cannot tell from a handler's own 0. The
  // standard fields are set before fill runs, so fill may replace them.
  if (!r) return 0;
  DialogEvent e = dlg_make_event(r->dialog, w, r->param);
  fill(e);
  return dlg_dispatch_event(event, &e);
}

int32_t simple_event(HWND w, int event) {
  return event_with(w, event, [](DialogEvent&) {});
}

int32_t command_event(HWND w, int item, int notify) {
  return event_with(w, DLGE_COMMAND, [&](DialogEvent& e) {
    e.item = item;
    e.notify = notify;
  });
}

int32_t may_act(HWND w, int item, int notify) {
  return event_with(w, DLGE_MAY_ACT, [&](DialogEvent& e) {
    e.item = item;
    e.notify = notify;
  });
}

// The dialog's default push button: its first button child of the
// default-button style.
HWND default_push_button(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (class_is(c, "button") && (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c;
  return HWND{};
}

bool is_push_button(HWND c) {
  // Button types are numbers within the masked bits, not separate flags, so the whole type must be
  // compared.
  const DWORD type = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void remember_focus(HWND dialog, HWND control) {
  // activation gives the focus back to this control when the dialog becomes active again.
  if (DlgWindowRecord* r = dlg_get_record(dialog)) r->focus_item = control;
}

// A click reported by a push button: event 27 may refuse it.
void click(HWND dialog, int item, bool ask) {
  if (ask && !may_act(dialog, item, 2)) return;
  command_event(dialog, item, 2);
}

// Maps each control class's own notification codes to the framework's numbers: 2 for a click, 3
// for a double click, 4 for a change, 5 and 6 for focus gained and lost. The first class that
// matches decides, and codes it does not map are dropped; a control of no listed class has its
// code passed on unchanged.
void translate_command(HWND w, WPARAM wp, LPARAM lp) {
  const int id = LOWORD(static_cast<uint32_t>(wp));
  const int code = HIWORD(static_cast<uint32_t>(wp));
  const HWND ctl = handle_from<HWND>(static_cast<uint32_t>(lp));
  if (!ctl) {
    // The keyboard's Enter without a control stands for the default button.
    int item = id;
    if (id == IDOK) {
      // If the default button has the number 5, Enter is reported as a click on item 5. Without a
      // default button, or when it is OK itself, the item stays IDOK.
      const HWND def = default_push_button(w);
      if (def && GetDlgCtrlID(def) != IDOK) item = GetDlgCtrlID(def);
    }
    click(w, item, true);
    return;
  }
  const int ctl_id = GetDlgCtrlID(ctl);
  if (class_is(ctl, "button") || id == kBitmapButtonItem) {
    if (code != BN_CLICKED) return;
    // The bitmap button stands for OK whatever control carries it. Push buttons alone are asked
    // about first; check boxes and radio buttons have already changed by the time they report.
    click(w, id == kBitmapButtonItem ? IDOK : id, is_push_button(ctl));
    return;
  }
  if (class_is(ctl, "edit") || class_is(ctl, "calcedit") || class_is(ctl, "sedit")) {
    int notify = 0;
    if (code == EN_CHANGE) notify = 4;
    if (code == EN_SETFOCUS) {
      remember_focus(w, ctl);
      notify = 5;
    }
    if (code == EN_KILLFOCUS) notify = 6;
    // Enter in a single-line edit is reported like a click, so a handler sees notify 2 from an
    // item that is not a button.
    if (code == kSeditEnter && class_is(ctl, "sedit")) notify = 2;
    if (notify) command_event(w, id, notify);
    return;
  }
  if (class_is(ctl, "combobox")) {
    // Focus in a combo box is remembered but not reported, unlike focus in a list box, which also
    // sends 5.
    if (code == CBN_SETFOCUS) remember_focus(w, ctl);
    if (code == CBN_SELCHANGE) command_event(w, id, 4);
    if (code == CBN_DBLCLK) command_event(w, id, 3);
    return;
  }
  if (class_is(ctl, "listbox") || class_is(ctl, "buttonlistbox")) {
    const int notify = code == LBN_SELCHANGE   ? 4
                       : code == LBN_DBLCLK    ? 3
                       : code == LBN_SETFOCUS  ? 5
                       : code == LBN_KILLFOCUS ? 6
                                               : 0;
    if (code == LBN_SETFOCUS) remember_focus(w, ctl);
    if (notify) command_event(w, id, notify);
    return;
  }
  if (class_is(ctl, CUSBIT_CLASS) || class_is(ctl, O_CUSBIT_CLASS)) {
    const int notify = code == 1 ? 4 : code == 3 ? 3 : code == 2 ? 2 : 0;
    if (notify) command_event(w, id, notify);
    return;
  }
  if (class_is(ctl, CUSTBUTT_CLASS)) {
    const int notify = code == 1 ? 2 : code == 2 ? 11 : code == 3 ? 12 : code == 4 ? 10 : 0;
    if (notify) command_event(w, ctl_id, notify);
    return;
  }
  if (class_is(ctl, "BmpButt")) {
    if (code == BN_CLICKED) command_event(w, ctl_id, 2);
    return;
  }
  if (class_is(ctl, CUSTTAB_CLASS)) {
    // For tabs the command's id is the page picked, not the control, so the control is named by
    // ctl_id below.
    if (code != TCN_PICK) return;
    const int current = static_cast<int>(SendMessageA(ctl, TCM_GET_CURRENT, 0, 0));
    if (id == current) return;
    // The dialog may refuse to leave a page. With no current page there is nothing to leave, so no
    // question is put.
    if (current && !may_act(w, ctl_id, 2)) return;
    event_with(w, DLGE_SHOW_PAGE, [&](DialogEvent& e) {
      // The old page goes in the high word and the new one in the low word: moving from page 3 to
      // page 5 gives 0x00030005.
      e.value = static_cast<int32_t>((static_cast<uint32_t>(current) << 16) | static_cast<uint16_t>(id));
    });
    return;
  }
  if (class_is(ctl, CUSSEL_CLASS)) {
    const int notify = code == CSN_LBUTTONDOWN ? 11
                       : code == CSN_LBUTTONUP ? 10
                       : code == CSN_MOUSEMOVE ? 12
                       : code == CSN_SETFOCUS  ? 5
                       : code == CSN_KILLFOCUS ? 6
                       : code == CSN_KEY       ? 13
                                               : 0;
    if (!notify) return;
    event_with(w, DLGE_COMMAND, [&](DialogEvent& e) {
      e.item = ctl_id;
      e.notify = notify;
      // The cast keeps the sign, so a stored word of 0xFFFE arrives as -2.
      e.a = static_cast<int16_t>(GetWindowWord(ctl, CUSSEL_LPARAM));
      e.b = static_cast<int16_t>(GetWindowWord(ctl, CUSSEL_LPARAM + 2));
      // For a key, the virtual key is joined with the modifier keys, which are read now rather
      // than stored with the notification.
      if (notify == 13)
        e.value = static_cast<int32_t>(key_from_virtual(GetWindowWord(ctl, CUSSEL_WPARAM), key_modifiers()));
    });
    return;
  }
  // Other controls report their commands as they are.
  command_event(w, id, code);
}

// On double-byte systems but the Japanese, the dialog and its items show
// in a font of the system's character set made from the standard
// variable-pitch font.
void set_double_byte_font(HWND w) {
  if (!str_double_byte() || str_language_letter() == 'J') return;
  // Made once and shared by every dialog until dlg_shutdown deletes it; a failure here leaves the
  // dialog in its own font.
  if (!g_double_byte_font) {
    LOGFONTA lf{};
    if (!GetObjectA(GetStockObject(ANSI_VAR_FONT), sizeof lf, &lf)) return;
    // A negative height asks for the character height without internal leading. The empty face
    // name lets Windows choose a face that suits the character set.
    lf.lfHeight = -12;
    lf.lfFaceName[0] = 0;
    lf.lfCharSet = static_cast<BYTE>(str_system_font_charset());
    g_double_byte_font = CreateFontIndirectA(&lf);
    if (!g_double_byte_font) return;
  }
  const auto font = static_cast<WPARAM>(g_double_byte_font.v);
  SendMessageA(w, WM_SETFONT, font, FALSE);
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    SendMessageA(c, WM_SETFONT, font, FALSE);
}

// Translation common to the three classes: true when handled (answer set).
bool translate(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* answer) {
  *answer = 0;
  switch (msg) {
    case WM_INITDIALOG:
      // False lets the message go on to DefDlgProcA, which calls the dialog procedure.
      set_double_byte_font(w);
      return false;
    case WM_MOVE:
    case WM_SIZE: {
      DlgRecordUse use(w);
      DlgWindowRecord* r = use.record();
      // A handler that moves or sizes its own window causes these messages again from inside the
      // event. The busy flag drops the nested ones, which could otherwise recurse without end.
      if (!r || r->busy) return false;
      r->busy = 1;
      if (msg == WM_MOVE) {
        const RECT at = dlg_item_rect_in_main(w);
        event_with(w, DLGE_MOVED, [&](DialogEvent& e) {
          e.a = at.left;
          e.b = at.top;
        });
      } else {
        event_with(w, DLGE_SIZED, [&](DialogEvent& e) {
          e.a = LOWORD(static_cast<uint32_t>(lp));
          e.b = HIWORD(static_cast<uint32_t>(lp));
          e.value = wp == SIZE_MAXIMIZED ? 1 : 0;
        });
      }
      // The flag is written to the record after the event has run, so use must stay in scope until
      // here.
      r->busy = 0;
      return false;
    }
    case WM_CLOSE:
      // Reporting this as handled keeps DefDlgProcA from acting on the close box; whether the
      // dialog closes is up to its handler.
      simple_event(w, DLGE_CLOSE_BOX);
      return true;
    case WM_GETMINMAXINFO: {
      DlgRecordUse use(w);
      DlgWindowRecord* r = use.record();
      auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
      if (!r || r->busy || !mm) return false;
      // The handler writes its limits straight into the structure Windows passed, so no result
      // needs copying back.
      event_with(w, DLGE_MAX_SIZE, [&](DialogEvent& e) { e.data = &mm->ptMaxTrackSize; });
      event_with(w, DLGE_MIN_SIZE, [&](DialogEvent& e) { e.data = &mm->ptMinTrackSize; });
      return false;
    }
    case WM_COMMAND: {
      DlgRecordUse use(w);
      // Controls can send commands while the window has no record; those go to the default
      // handling.
      if (!use.record()) return false;
      translate_command(w, wp, lp);
      return true;
    }
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // Windows may ask for item sizes before WM_INITDIALOG, while the controls are being created.
      // That works because the record exists from WM_NCCREATE on.
      if (!mi || !dlg_get_record(w)) return false;
      dlg_measure_owner_item(w, mi);
      *answer = TRUE;
      return true;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      if (!di || !dlg_get_record(w)) return false;
      dlg_draw_owner_item(w, di);
      *answer = TRUE;
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
      const int event = msg == WM_LBUTTONDOWN ? DLGE_BUTTON_DOWN
                        : msg == WM_LBUTTONUP ? DLGE_BUTTON_UP
                                              : DLGE_MOUSE_MOVE;
      event_with(w, event, [&](DialogEvent& e) {
        // Mouse positions are signed: with the mouse captured, a point left of the window arrives
        // as 0xFFFF and must become -1.
        e.a = static_cast<int16_t>(LOWORD(static_cast<uint32_t>(lp)));
        e.b = static_cast<int16_t>(HIWORD(static_cast<uint32_t>(lp)));
        e.value = static_cast<int32_t>(wp & (MK_CONTROL | MK_SHIFT | MK_LBUTTON));
      });
      return false;
    }
    case WM_CTLCOLORSTATIC: {
      const HWND ctl = handle_from<HWND>(static_cast<uint32_t>(lp));
      if (!class_is(ctl, "prompt")) return false;
      const HDC dc = handle_from<HDC>(static_cast<uint32_t>(wp));
      // Prompts are shown in reverse, with the window colour for the text and the text colour
      // behind it.
      SetTextColor(dc, GetSysColor(COLOR_WINDOW));
      SetBkColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      // Windows paints with the returned brush but does not delete it, so one brush serves all
      // prompts until dlg_shutdown.
      if (!g_prompt_brush) g_prompt_brush = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
      *answer = static_cast<LRESULT>(g_prompt_brush.v);
      return true;
    }
    case WM_CTLCOLOREDIT:
      tbar_mark_stale(0);
      return false;
    default:
      return false;
  }
}

// Activation of the modeless classes: true when handled.
bool activation(HWND w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* answer) {
  *answer = 0;
  if (msg == WM_ACTIVATE) {
    // A dialog that loses activation clears g_last_active only if it is still the one recorded, so
    // it cannot wipe out another that took its place. False is returned so DefDlgProcA can do its
    // own focus handling.
    const int active = LOWORD(static_cast<uint32_t>(wp)) != WA_INACTIVE;
    if (active)
      g_last_active = w;
    else if (g_last_active == w)
      g_last_active = HWND{};
    event_with(w, DLGE_ACTIVATION, [&](DialogEvent& e) { e.value = active; });
    return false;
  }
  if (msg == WM_Q5_ACTIVATE_CHILD) {
    const int active = wp ? 1 : 0;
    DlgRecordUse use(w);
    DlgWindowRecord* r = use.record();
    if (!r) return false;
    const HWND main = wnd_main_window();
    // Applies to children of the main window and to pop-ups it owns. The remembered control may
    // have been destroyed since, hence the IsWindow test.
    if (active && (GetParent(w) == main || GetWindow(w, GW_OWNER) == main)) {
      g_last_active = w;
      if (r->focus_item && IsWindow(r->focus_item)) SetFocus(r->focus_item);
    } else if (!active) {
      const HWND f = GetFocus();
      // Saved on the way out, and only if the focus is inside this dialog, so that the next
      // activation can restore it.
      if (f && IsChild(w, f)) r->focus_item = f;
    }
    event_with(w, DLGE_ACTIVATION, [&](DialogEvent& e) { e.value = active; });
    return true;
  }
  // Messages WM_USER + 101 to WM_USER + 110 become ten consecutive events: WM_USER + 103 is sent
  // as DLGE_USER_FIRST + 2. The handler's answer becomes the message's result.
  if (msg >= WM_USER + kFirstUserMessage && msg <= WM_USER + kLastUserMessage) {
    *answer = event_with(w, DLGE_USER_FIRST + static_cast<int>(msg - WM_USER - kFirstUserMessage),
                         [&](DialogEvent& e) {
                           e.a = LOWORD(static_cast<uint32_t>(lp));
                           e.b = HIWORD(static_cast<uint32_t>(lp));
                           e.word = static_cast<int32_t>(wp);
                         });
    return true;
  }
  if (msg == WM_Q5_MOUSE_QUERY) {
    const HWND under = handle_from<HWND>(static_cast<uint32_t>(wp));
    // With the mouse over a tool dialog the answer is 0 and this dialog's handler is not asked.
    if (under && dlg_is_dialog(under) && dlg_modality(under) == 2) {
      *answer = 0;
      return true;
    }
    *answer =
        event_with(w, DLGE_MOUSE_OVER_BELOW, [&](DialogEvent& e) { e.word = static_cast<int32_t>(wp); });
    return true;
  }
  return false;
}

// Creation and destruction of the record, before any other handling.
bool record_life(HWND w, UINT msg) {
  // Refusing WM_NCCREATE makes the window's creation fail, so no dialog runs without a record.
  if (msg == WM_NCCREATE) return dlg_record_create(w, g_creating);
  if (msg == WM_NCDESTROY) {
    // Forgets the handle everywhere it is kept, since Windows may give the same value to a later
    // window.
    if (g_last_active == w) g_last_active = HWND{};
    g_woid_hidden.erase(std::remove(g_woid_hidden.begin(), g_woid_hidden.end(), w), g_woid_hidden.end());
    dlg_record_release(w);
  }
  return true;
}

LRESULT dialog_class_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!record_life(w, msg)) return FALSE;
  LRESULT answer = 0;
  if (msg != WM_NCCREATE && wnd_child_common_proc(w, msg, wp, lp, &answer)) return answer;
  if (activation(w, msg, wp, lp, &answer)) return answer;
  if (translate(w, msg, wp, lp, &answer)) return answer;
  if (msg == WM_INITDIALOG && ctl3d_loaded()) simple_event(w, DLGE_MAY_SUBCLASS_3D);
  return DefDlgProcA(w, msg, wp, lp);
}

// Leaves out activation, so a modal dialog does not become g_last_active. The 3D event is also
// missing here because modal_dialog_proc sends it; sending it in both places would ask twice.
LRESULT modal_class_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!record_life(w, msg)) return FALSE;
  LRESULT answer = 0;
  if (translate(w, msg, wp, lp, &answer)) return answer;
  return DefDlgProcA(w, msg, wp, lp);
}

// Floating tool dialogs: hidden while the program is inactive, and their
// caption never drawn inactive on the NT line.
LRESULT woid_class_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (!record_life(w, msg)) return FALSE;
  // A floating palette among the others: hidden around message boxes, and
  // the main window keeps its active caption while one is active.
  if (msg == WM_NCCREATE) windoid_mark(w);
  if (msg == WM_NCDESTROY) windoid_unmark(w);
  LRESULT answer = 0;
  // The context-help cursor comes first.
  if (msg != WM_NCCREATE && msg != WM_NCDESTROY && hh_filter_message(w, msg, wp, lp, &answer)) return answer;
  if (msg == WM_ACTIVATEAPP) {
    // The list holds only the dialogs hidden here, so one that was already hidden when the program
    // went inactive is not shown on return. SW_SHOWNOACTIVATE brings them back without taking the
    // activation.
    auto at = std::find(g_woid_hidden.begin(), g_woid_hidden.end(), w);
    if (!wp && IsWindowVisible(w)) {
      if (at == g_woid_hidden.end()) g_woid_hidden.push_back(w);
      ShowWindow(w, SW_HIDE);
    } else if (wp && at != g_woid_hidden.end()) {
      g_woid_hidden.erase(at);
      ShowWindow(w, SW_SHOWNOACTIVATE);
    }
  }
  if (msg == WM_NCACTIVATE && ut_is_windows_nt() && !wp) return DefDlgProcA(w, msg, TRUE, lp);
  if (activation(w, msg, wp, lp, &answer)) return answer;
  if (translate(w, msg, wp, lp, &answer)) return answer;
  if (msg == WM_INITDIALOG && ctl3d_loaded()) simple_event(w, DLGE_MAY_SUBCLASS_3D);
  return DefDlgProcA(w, msg, wp, lp);
}

// Three parallel lists in which one index stands for one window. Only add_seen appends, to all
// three at once, so they stay the same length.
struct KindsSeen {
  std::vector<HWND> windows;
  std::vector<int> kinds;
  std::vector<uint32_t> data;
};

void add_seen(KindsSeen* seen, HWND window, int kind, uint32_t data) {
  // A child window can turn up in both enumerations; the first meeting counts, which keeps its
  // place in the stacking order.
  if (std::find(seen->windows.begin(), seen->windows.end(), window) != seen->windows.end()) return;
  seen->windows.push_back(window);
  seen->kinds.push_back(kind);
  seen->data.push_back(data);
}

// The registered windows, the main window's children from the bottom of the
// stacking order up first, then the others (owned pop-ups) by entry.
KindsSeen registered() {
  KindsSeen seen;
  wl_enum_child_windows(
      [](HWND window, int kind, uint32_t data, void* user) {
        add_seen(static_cast<KindsSeen*>(user), window, kind, data);
        return 1;
      },
      &seen);
  wl_enum_by_entry(
      [](HWND window, int kind, uint32_t data, int32_t*, void* user) {
        add_seen(static_cast<KindsSeen*>(user), window, kind, data);
        return 1;
      },
      &seen);
  return seen;
}

// The windows below a dialog in the stacking order, but for tool dialogs
// that block nothing.
// When enabling again, a window that another open blocking dialog above it
// keeps disabled stays so.
void enable_below(HWND w, bool on) {
  // Needed only when enabling: the other open dialogs that answer 0 to DLGE_MODALITY.
  std::vector<HWND> blockers;
  if (on) {
    const KindsSeen seen = registered();
    for (size_t i = 0; i < seen.windows.size(); ++i)
      if (seen.windows[i] != w && dlg_is_template(seen.kinds[i]) && IsWindow(seen.windows[i]) &&
          dlg_modality(seen.windows[i]) == 0)
        blockers.push_back(seen.windows[i]);
  }
  for (HWND h = GetWindow(w, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (dlg_is_dialog(h) && dlg_modality(h) == 2) continue;
    bool held = false;
    // With blocking dialogs A above B above a window C, closing A enables B, because no other
    // blocker lies above it, but leaves C disabled because it is below B.
    for (HWND b : blockers)
      for (HWND below = GetWindow(b, GW_HWNDNEXT); below && !held; below = GetWindow(below, GW_HWNDNEXT))
        held = below == h;
    if (!held) EnableWindow(h, on ? TRUE : FALSE);
  }
}

// Step 3 of closing a modeless dialog, also undoing a failed opening.
void take_down(HWND w, DialogEvent* e) {
  // Must come before the window is destroyed: its place in the stacking order is needed for the
  // walk, and Windows needs an enabled window to activate next.
  if (!dlg_modality(w)) enable_below(w, true);
  // Taken off the list before the broadcast below, so the closing dialog is not among those told.
  wl_unregister_window(w);
  const DialogEvent closed = *e;
  if (GetParent(w) && GetParent(w) == wnd_main_window())
    wnd_destroy_child(w);
  else
    DestroyWindow(w);
  DialogEvent note = closed;
  // 0 tells the other dialogs of a closing, 1 of an opening.
  note.value = 0;
  dlg_broadcast_event(DLGE_OPENED_OR_CLOSED, &note);
}

// dlg_init_window: the parameters, the opening block, the place and the
// contents; false (event 4 sent, the opening block freed) when any step
// fails.
bool init_window(HWND w, int32_t param, int32_t param2, const POINT* position) {
  DlgRecordUse use(w);
  DlgWindowRecord* r = use.record();
  if (!r) return false;
  // Stored before any event is sent, since event_with copies param from the record into each
  // event.
  r->param = param;
  r->param2 = param2;
  if (!dlg_alloc_open_block(w)) return false;
  if (position) {
    event_with(w, DLGE_PLACE, [&](DialogEvent& e) {
      e.a = position->x;
      e.b = position->y;
    });
  } else {
    simple_event(w, DLGE_PLACE_DEFAULT);
  }
  // An answer of 0 from any of these steps stops the ones after it. DLGE_LOAD can therefore rely
  // on the dialog having been created and its tabs filled.
  bool ok = simple_event(w, DLGE_CREATE) != 0;
  ok = ok && event_with(w, DLGE_FILL_TABS, [&](DialogEvent& e) {
               e.item = 0;
               e.value = r->dialog;
             }) != 0;
  ok = ok && simple_event(w, DLGE_LOAD) != 0;
  if (ok) {
    simple_event(w, DLGE_OPENED);
    return true;
  }
  // Sent whichever step failed, so a handler must cope with DLGE_END when its DLGE_CREATE did not
  // succeed.
  simple_event(w, DLGE_END);
  dlg_free_open_block(w);
  return false;
}

INT_PTR modal_dialog_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  (void)wp;
  if (msg == WM_INITDIALOG) {
    const auto* start = reinterpret_cast<const ModalStart*>(lp);
    if (ctl3d_loaded()) simple_event(w, DLGE_MAY_SUBCLASS_3D);
    if (!start || !init_window(w, start->param, start->param2, start->position)) {
      // -1 is also what DialogBoxParamA returns when it cannot create the dialog, so dlg_run_modal
      // shows one message for both.
      EndDialog(w, -1);
      return FALSE;
    }
    // A modal dialog joins the list only once its contents are loaded, whereas a modeless one is
    // registered before init_window.
    wl_register_window(w, start->dialog, static_cast<uint32_t>(start->param));
    return TRUE;
  }
  if (msg == WM_DESTROY) wl_unregister_window(w);
  return FALSE;
}

// Closing's first two steps: the events and the opening block.
void closing_events(HWND w, int button, int cancel) {
  DlgRecordUse use(w);
  DlgWindowRecord* r = use.record();
  if (!r) return;
  // Moving the focus to the button makes an edit field that had it report the loss (notify 6)
  // while the record and the opening block still exist, before the closing events.
  if (HWND b = GetDlgItem(w, button)) SetFocus(b);
  if (button == IDCANCEL) tb_ime_cancel(w);
  if (button == IDCANCEL && cancel) simple_event(w, DLGE_CANCELLED);
  event_with(w, DLGE_CLOSING, [&](DialogEvent& e) { e.item = button; });
  event_with(w, DLGE_END, [&](DialogEvent& e) { e.item = button; });
  // Freed last, so handlers can still use the opening block during DLGE_CLOSING and DLGE_END.
  dlg_free_open_block(w);
}

bool blocking_kind(int kind) {
  // Window kinds 220 to 231, both ends included, count as blocking without being asked.
  return kind >= kBlockingFirst && kind <= kBlockingLast;
}

// Puts one question to a dialog and returns its handler's answer. Number and parameter come from
// the window list rather than the record, so the dialog should be registered. A null window or one
// that is not a dialog gives 0.
int32_t request(HWND w, int event, int32_t value, void* data) {
  if (!w || !dlg_is_dialog(w)) return 0;
  DlgRecordUse use(w);
  DialogEvent e =
      dlg_make_event(static_cast<int16_t>(wl_window_kind(w)), w, static_cast<int32_t>(wl_window_data(w)));
  e.value = value;
  e.data = data;
  return dlg_dispatch_event(event, &e);
}

}  // namespace

bool dlg_register_classes(HINSTANCE instance) {
  struct Kind {
    const char* name;
    WNDPROC proc;
  };
  for (const Kind& k : {Kind{DLG_CLASS, dialog_class_proc}, Kind{DLG_MODAL_CLASS, modal_class_proc},
                        Kind{DLG_WOID_CLASS, woid_class_proc}}) {
    WNDCLASSA known{};
    // A class that is already known is skipped, so a repeated call does not fail.
    if (GetClassInfoA(instance, k.name, &known)) continue;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = k.proc;
    // DefDlgProcA keeps its own data in the window's extra bytes, so this size must cover what it
    // needs as well as the framework's part.
    wc.cbWndExtra = DLG_WINDOW_BYTES;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
    wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = k.name;
    if (!RegisterClassA(&wc)) return false;
  }
  return true;
}

// The control classes must exist before a template that uses them is opened. If any registration
// fails, 0 is returned and no dialog has been registered.
int dlg_init() {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!dlg_register_classes(instance)) return 0;
  // The control classes the dialogs' items use, the item layer's among them.
  if (!custbutt_register(instance) || !custtab_register(instance) || !cusbit_register(instance) ||
      !cussel_register(instance) || !dlgctl_register_classes())
    return 0;
  dlgans_register();
  dlgdecis_register();
  dlgpack_register();
  dlgexprt_install();
  dlgkeywd_register();
  dlgidesc_register();
  dlglink2_register();
  dlgcalc_register();
  dlgcolor_register();
  dlgcalcw_register();
  dlgtrans_register();
  dlgpal_register();
  dlgstyle_register();
  return 1;
}

void dlg_shutdown() {
  // Both handles are set back to null after deletion, so a later use would make them afresh rather
  // than draw with a dead handle.
  if (g_prompt_brush) DeleteObject(g_prompt_brush);
  g_prompt_brush = HBRUSH{};
  if (g_double_byte_font) DeleteObject(g_double_byte_font);
  g_double_byte_font = HFONT{};
  dlg_geo_free();
  g_last_active = HWND{};
}

int dlg_template_resource(int dialog) {
  // With the version 4 shell, dialog 101 uses template 3101. Only the resource differs; the record
  // and the window list keep 101.
  if (dialog >= 100 && dialog <= 102 && ut_has_v4_shell()) return dialog + 3000;
  return dialog;
}

HWND dlg_create_dialog(HINSTANCE module, int dialog, HWND owner, DLGPROC procedure) {
  const HWND w = CreateDialogParamA(module, MAKEINTRESOURCE(dialog), owner, procedure, 0);
  if (w && wizard_mode()) wiz_bring_to_front(w);
  return w;
}

HWND dlg_create_window(int dialog) {
  const int before = g_creating;
  // WM_NCCREATE arrives inside the call below and reads this number. The earlier value is put back
  // afterwards, so a dialog created in the middle of another's creation does not disturb it.
  g_creating = dialog;
  const HWND w =
      dlg_create_dialog(GetModuleHandleA(nullptr), dlg_template_resource(dialog), wnd_main_window(), nullptr);
  g_creating = before;
  return w;
}

HWND dlg_open_modeless(int dialog, int32_t param, const POINT* position, int32_t param2) {
  return dlg_open_modeless_behind(dialog, param, position, param2, HWND{});
}

HWND dlg_open_modeless_behind(int dialog, int32_t param, const POINT* position, int32_t param2, HWND behind) {
  const HWND w = dlg_create_window(dialog);
  if (!w) {
    show_message(kMsgDialog, kCannotDisplay);
    return HWND{};
  }
  // Registered before the broadcast, so the new dialog receives its own opening notice too, ahead
  // of init_window.
  wl_register_window(w, dialog, static_cast<uint32_t>(param));
  if (behind)
    wnd_place_behind(w, behind);
  else
    wnd_bring_to_front(w);
  // Has to follow the stacking above, because enable_below works on whatever lies below the dialog
  // at that moment.
  if (!dlg_modality(w)) enable_below(w, false);
  DialogEvent opened = dlg_make_event(static_cast<int16_t>(dialog), w, param);
  opened.value = 1;
  dlg_broadcast_event(DLGE_OPENED_OR_CLOSED, &opened);
  if (!init_window(w, param, param2, position)) {
    DialogEvent e = dlg_make_event(static_cast<int16_t>(dialog), w, param);
    // Undoes everything done so far: it enables the windows below, unregisters and destroys the
    // dialog, and broadcasts a closing to match the opening already announced.
    take_down(w, &e);
    show_message(kMsgDialog, kNoMemoryOrMorx);
    return HWND{};
  }
  ShowWindow(w, SW_SHOW);
  simple_event(w, DLGE_SHOWN);
  // The handler may close the dialog in answer to DLGE_SHOWN, so the handle is checked before it
  // is returned.
  return IsWindow(w) ? w : HWND{};
}

void dlg_show_front(HWND window) {
  if (!window) return;
  wnd_bring_to_front(window);
  ShowWindow(window, SW_SHOW);
}

void dlg_hide(HWND window) {
  if (window) ShowWindow(window, SW_HIDE);
}

void dlg_close_modeless(HWND window, int button, int cancel) {
  DlgRecordUse use(window);
  DlgWindowRecord* r = use.record();
  if (!r) return;
  // Made while the dialog is still whole, as take_down needs the number and parameter for its
  // closing notice.
  DialogEvent e = dlg_make_event(r->dialog, window, r->param);
  closing_events(window, button, cancel);
  take_down(window, &e);
}

// Closes the first window of that kind as if Cancel had been pressed, DLGE_CANCELLED included.
// False means there was none, or that it has no record.
bool dlg_close_by_kind(int dialog) {
  const HWND w = wl_first_window_of_kind(dialog);
  if (!w || !dlg_get_record(w)) return false;
  dlg_close_modeless(w, IDCANCEL, 1);
  return true;
}

int dlg_run_modal(int dialog, int32_t param, const POINT* position, int32_t param2) {
  // May live on the stack, since DialogBoxParamA returns only after the dialog has ended.
  ModalStart start{dialog, param, position, param2};
  const int before = g_creating;
  g_creating = dialog;
  HWND owner = GetActiveWindow();
  if (!owner) owner = wnd_main_window();
  const INT_PTR result =
      DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(dlg_template_resource(dialog)), owner,
                      modal_dialog_proc, reinterpret_cast<LPARAM>(&start));
  g_creating = before;
  // A result of -1 given to dlg_end_modal would look like a failure here and bring up the message.
  if (result == -1) show_message(kMsgDialog, kCannotDisplay);
  return static_cast<int>(result);
}

void dlg_end_modal(HWND window, int button, int result, int cancel) {
  DlgRecordUse use(window);
  if (!use.record()) return;
  closing_events(window, button, cancel);
  // The events go out first, while the window is intact. EndDialog leads to WM_DESTROY, where
  // modal_dialog_proc unregisters the window; unlike a modeless dialog, no closing is broadcast.
  EndDialog(window, result);
}

// Runs a dialog that has its own procedure, without a record or framework events. The number is
// kept in g_tracking so that dlg_track_window can register the window under it, and the earlier
// one is put back for nested runs.
INT_PTR dlg_run_modal_proc(int dialog, HWND owner, DLGPROC procedure, LPARAM start) {
  const int before = g_tracking;
  g_tracking = dialog;
  const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(dialog),
                                         owner ? owner : wnd_main_window(), procedure, start);
  g_tracking = before;
  return result;
}

void dlg_track_window(HWND window, UINT msg, WPARAM /*wp*/, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // For WM_INITDIALOG, lp is the start value given to dlg_run_modal_proc, so that becomes the
    // window's data in the list.
    wl_register_window(window, g_tracking, static_cast<uint32_t>(lp));
  } else if (msg == WM_DESTROY) {
    wl_unregister_window(window);
  }
}

void dlg_broadcast_event(int event, const DialogEvent* record) {
  // The register may change while the events run: they go to the dialogs
  // open when the broadcast began that are still open.
  const KindsSeen seen = registered();
  for (size_t i = 0; i < seen.windows.size(); ++i) {
    const HWND w = seen.windows[i];
    // A handler may have closed this window and its handle may have been reused, so the kind must
    // still match the one noted at the start.
    if (!dlg_is_template(seen.kinds[i]) || !IsWindow(w) || wl_window_kind(w) != seen.kinds[i]) continue;
    DlgRecordUse use(w);
    DialogEvent e = record ? *record : DialogEvent{};
    // Number, window and parameter are replaced by the receiver's own. A handler sees itself in
    // these fields, not the dialog the broadcast is about; the rest of the record arrives as
    // given.
    e.dialog = static_cast<int16_t>(seen.kinds[i]);
    e.window = w;
    e.param = static_cast<int32_t>(seen.data[i]);
    dlg_dispatch_event(event, &e);
  }
}

// 0 means the dialog blocks the windows below it, 2 that it is a tool dialog blocking nothing.
// Since request also gives 0 for a window that is not a dialog, callers must check that first.
int32_t dlg_modality(HWND window) {
  return request(window, DLGE_MODALITY, 0, nullptr);
}

bool dlg_blocking_open() {
  const KindsSeen seen = registered();
  for (size_t i = 0; i < seen.windows.size(); ++i) {
    if (blocking_kind(seen.kinds[i])) return true;
    // Any answer but 2 counts as blocking here, which is wider than the test for 0 in
    // enable_below.
    if (dlg_is_template(seen.kinds[i]) && dlg_modality(seen.windows[i]) != 2) return true;
  }
  return false;
}

int dlg_blocks_close() {
  return dlg_blocking_open() ? 1 : 0;
}

// kinds is a list ended by 0, and a null pointer means an empty list. Windows that are neither
// framework dialogs nor of a blocking kind are ignored.
bool dlg_other_kinds_open(const int* kinds) {
  const KindsSeen seen = registered();
  for (int kind : seen.kinds) {
    if (!dlg_is_template(kind) && !blocking_kind(kind)) continue;
    bool listed = false;
    for (const int* k = kinds; k && *k; ++k) listed = listed || *k == kind;
    if (!listed) return true;
  }
  return false;
}

HWND dlg_current_modeless() {
  return g_last_active && IsWindow(g_last_active) ? g_last_active : HWND{};
}

int dlg_focus_in_edit(HWND dialog) {
  return dialog && dlg_focus_is_edit(dialog) ? 1 : 0;
}

// Like the small functions after it, this returns the handler's answer, so 0 can mean a refusal,
// an unhandled event or no dialog at all. Here the question sent is 0.
int32_t dlg_edit_state(HWND window) {
  return request(window, DLGE_EDIT_STATE, 0, nullptr);
}
int32_t dlg_edit_state(HWND window, int32_t question) {
  return request(window, DLGE_EDIT_STATE, question, nullptr);
}
int32_t dlg_get_text_style(HWND window, void* style) {
  return request(window, DLGE_GET_TEXT_STYLE, 0, style);
}
int32_t dlg_set_text_style(HWND window, void* style_and_mask) {
  return request(window, DLGE_SET_TEXT_STYLE, 0, style_and_mask);
}
int32_t dlg_set_font(HWND window, const char* name) {
  // The record's data pointer is not const, so the cast is needed; a handler must only read the
  // name.
  return request(window, DLGE_SET_FONT, 0, const_cast<char*>(name));
}
int32_t dlg_set_font_size(HWND window, int32_t size) {
  return request(window, DLGE_SET_FONT_SIZE, size, nullptr);
}
int32_t dlg_get_color(HWND window) {
  return request(window, DLGE_GET_COLOR, 0, nullptr);
}
int32_t dlg_set_color(HWND window, int32_t color) {
  return request(window, DLGE_SET_COLOR, color, nullptr);
}
int32_t dlg_toggle_antialias(HWND window) {
  return request(window, DLGE_TOGGLE_ANTIALIAS, 0, nullptr);
}
int32_t dlg_grid_changed(HWND window, int32_t state) {
  return request(window, DLGE_GRID_CHANGED, state, nullptr);
}
int32_t dlg_edit_command(HWND window, int event) {
  // Only the events from DLGE_CUT to DLGE_SELECT_ALL may be sent this way, so a caller cannot set
  // off an opening or closing event through it.
  if (event < DLGE_CUT || event > DLGE_SELECT_ALL) return 0;
  return request(window, event, 0, nullptr);
}
int dlg_handles_tab(HWND window) {
  return request(window, DLGE_HANDLES_TAB, 0, nullptr) ? 1 : 0;
}
int32_t dlg_before_item_read(HWND window) {
  return request(window, DLGE_BEFORE_ITEM_READ, 0, nullptr);
}
