// The dialog manager: dialogs made from templates, the modal loop,
// EndDialog and the default dialog procedure.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "controls/controls_internal.h"
#include "dialogs/dialog_internal.h"
#include "user/user_internal.h"
#include "win/dialogs_testing.h"
#include "win/gdi_text.h"
#include "win/kernel.h"

namespace win::dlg {

// v * num / den rounded half away from zero, as MulDiv does.
int mul_div(int v, int num, int den) {
  // The product is taken in 64 bits so that it cannot overflow an int. The half of `den` is added
  // with the sign of the product: 7 * 6 / 4 is 10.5 and gives (42 + 2) / 4 = 11, and -7 gives -11.
  // `den` must be positive; the callers here pass 4, 8 and 72.
  long long p = static_cast<long long>(v) * num;
  long long q = (p >= 0 ? p + den / 2 : p - den / 2) / den;
  return static_cast<int>(q);
}

void map_rect(const DialogState& s, RECT* r) {
  // A horizontal dialog unit is a quarter of base_x, a vertical one an eighth of base_y. As edges
  // are rounded and not sizes, equal widths may differ by a pixel: with base_x 6, units 0 to 1 map
  // to pixels 0 to 2, but units 1 to 2 map to 2 to 3.
  r->left = mul_div(r->left, s.base_x, 4);
  r->right = mul_div(r->right, s.base_x, 4);
  r->top = mul_div(r->top, s.base_y, 8);
  r->bottom = mul_div(r->bottom, s.base_y, 8);
}

namespace {

// The font a template names, at its point size on the 96-dpi screen.
HFONT make_dialog_font(const Template& t) {
  LOGFONTA lf{};
  // A negative height asks for the character height instead of the cell height. 8 points give 8 *
  // 96 / 72 = 10.67, so -11; a point size of 0 is taken as 8.
  lf.lfHeight = -mul_div(t.point_size ? t.point_size : 8, 96, 72);
  lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
  lf.lfItalic = t.italic;
  lf.lfCharSet = DEFAULT_CHARSET;
  // A longer face name is cut so that the last byte of the zeroed array stays as the terminator.
  size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, t.face.data(), n);
  return CreateFontIndirectA(&lf);
}

// Dialog base units of a font: its cell height, and the average width of
// the 52 letters rounded half up.
void font_base_units(HFONT font, int* x, int* y) {
  // Without a DC, `x` and `y` keep what the caller put there, which create_from_template relies on
  // for its fallback values.
  HDC dc = CreateCompatibleDC(HDC());
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm;
  SIZE sz{};
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Both outputs are written together or not at all. The width is halved last to round half up: an
  // extent of 338 gives 338 / 26 = 13 and (13 + 1) / 2 = 7, for an average of 6.5.
  if (GetTextMetricsA(dc, &tm) && GetTextExtentPoint32A(dc, kLetters, 52, &sz) && sz.cx > 0 &&
      tm.tmHeight > 0) {
    *x = (sz.cx / 26 + 1) / 2;
    *y = tm.tmHeight;
  }
  // The font must be out of the DC before it can be deleted later, so the old one goes back first.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Keyed by the handle's value. The records are held by pointer, so a DialogState keeps its address
// while the map grows, until drop_state or reset_dialogs frees it.
std::unordered_map<uint32_t, std::unique_ptr<DialogState>>& states() {
  static std::unordered_map<uint32_t, std::unique_ptr<DialogState>> m;
  return m;
}

// Messages whose answer is the dialog procedure's return value itself
// rather than DWL_MSGRESULT.
bool answers_directly(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    // The answer tells create_from_template whether to set the focus, so it has to come back
    // unchanged.
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

bool has_dialog_bytes(HWND h) {
  // A template may name a class of its own with fewer window bytes. The size test keeps the 4-byte
  // copies at DWL_MSGRESULT and DWL_DLGPROC inside the buffer.
  user::Window* w = user::wnd(h);
  return w && w->extra.size() >= static_cast<size_t>(DWL_USER + 4);
}

DLGPROC dialog_proc(HWND h, DialogState* s) {
  // The window bytes win over DialogState::proc, so a token changed there takes effect with the
  // next message. A zero token means no procedure, even if the state holds one.
  if (has_dialog_bytes(h)) {
    uint32_t token = 0;
    std::memcpy(&token, user::wnd(h)->extra.data() + DWL_DLGPROC, 4);
    if (token) return reinterpret_cast<DLGPROC>(user::proc_from_value(token));
    return nullptr;
  }
  return s ? s->proc : nullptr;
}

LONG msg_result(HWND h) {
  // Stays 0 for a window without the dialog bytes, so its procedure can only answer such messages
  // with 0.
  LONG v = 0;
  if (has_dialog_bytes(h)) std::memcpy(&v, user::wnd(h)->extra.data() + DWL_MSGRESULT, 4);
  return v;
}

// The first child with WS_TABSTOP that is visible and enabled.
HWND first_tab_stop(HWND dialog) {
  // A null start is not found among the items, so the search begins at the first of them.
  return GetNextDlgTabItem(dialog, HWND(), FALSE);
}

bool is_push_button(HWND w) {
  // The control is asked instead of its class, so a custom button that answers with one of these
  // codes counts too.
  LRESULT code = SendMessageA(w, WM_GETDLGCODE, 0, 0);
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Gives a push button the default look, and takes it from the others.
void show_default(HWND dialog, HWND button) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
    if ((code & DLGC_DEFPUSHBUTTON) && c != button) SendMessageA(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  // With a null button the loop above has only taken the default look away. A button that already
  // has it answers DLGC_DEFPUSHBUTTON and is not restyled.
  if (button && (SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
    SendMessageA(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

HWND default_button(HWND dialog) {
  // Asked by message and not read from the state, so that the dialog procedure can give its own
  // answer.
  LRESULT r = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(static_cast<uintptr_t>(r)) != DC_HASDEFID) return HWND();
  return GetDlgItem(dialog, LOWORD(static_cast<uintptr_t>(r)));
}

// Focus moved to `to` inside the dialog: a push button there becomes the
// default for the time being, elsewhere the dialog's own default returns.
void focus_changed(HWND dialog, HWND to) {
  if (to && is_push_button(to))
    show_default(dialog, to);
  else
    show_default(dialog, default_button(dialog));
}

void set_focus_item(HWND dialog, HWND to) {
  // Callers pass search results straight in; null leaves the focus where it is.
  if (!to) return;
  SetFocus(to);
  // Selecting all the text of an edit control on entry lets typing replace it.
  if (SendMessageA(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(to, EM_SETSEL, 0, -1);
  focus_changed(dialog, to);
}

RECT item_rect(const DialogState& s, const TemplateItem& it) {
  // Right and bottom are added up in dialog units before the mapping. Two items that touch in the
  // template then round their common edge to the same pixel and leave no gap.
  RECT r{it.x, it.y, it.x + it.cx, it.y + it.cy};
  map_rect(s, &r);
  return r;
}

}  // namespace

DialogState* state(HWND dialog) {
  auto it = states().find(dialog.v);
  return it == states().end() ? nullptr : it->second.get();
}

DialogState* make_state(HWND dialog) {
  // The record may exist already: DefDlgProcA makes it at WM_NCCREATE, and create_from_template
  // then fills in that same one.
  auto& slot = states()[dialog.v];
  if (!slot) slot = std::make_unique<DialogState>();
  return slot.get();
}

void drop_state(HWND dialog) {
  // Pointers got from state() for this dialog dangle after this. The font is not deleted here;
  // WM_NCDESTROY sees to that.
  states().erase(dialog.v);
}

void reset_dialogs() {
  states().clear();
}

HWND create_from_template(HINSTANCE instance, const Template& t, HWND owner, DLGPROC proc, LPARAM init,
                          bool modal) {
  ctl::ensure_classes();
  // The window's size depends on the base units, which are needed before there is a window to keep
  // a state for. They are copied into the real state after creation.
  DialogState probe;
  HFONT font;
  if (t.has_font) {
    // These values stand in when the font cannot be made or measured; font_base_units overwrites
    // them otherwise.
    base_units_for_points(t.point_size, &probe.base_x, &probe.base_y);
    font = make_dialog_font(t);
    if (font) font_base_units(font, &probe.base_x, &probe.base_y);
  } else {
    LONG units = GetDialogBaseUnits();
    // GetDialogBaseUnits packs the width in the low word and the height in the high word. With its
    // 8 by 16, a template width of 100 units becomes 200 pixels.
    probe.base_x = LOWORD(static_cast<uint32_t>(units));
    probe.base_y = HIWORD(static_cast<uint32_t>(units));
  }
  // The dialog is made hidden, so that it appears only after its controls exist and WM_INITDIALOG
  // has run.
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exstyle = t.exstyle;
  if (t.style & DS_MODALFRAME) exstyle |= WS_EX_DLGMODALFRAME;
  // A dialog inside another is navigated as part of it.
  if (t.style & DS_CONTROL) exstyle |= WS_EX_CONTROLPARENT;
  if (t.style & DS_SYSMODAL) exstyle |= WS_EX_TOPMOST;
  bool child = (style & WS_CHILD) != 0;
  // For a child dialog the owner is the parent window, without which it cannot exist.
  if (child && !owner) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HWND();
  }
  // The client area in pixels, then the window around it.
  RECT r{0, 0, t.cx, t.cy};
  map_rect(probe, &r);
  // Stays null for a child, because the menu argument of CreateWindowExA carries the control id
  // there.
  HMENU menu;
  if (!child && (t.menu_ordinal || !t.menu_name.empty()))
    menu = LoadMenuA(instance, t.menu_ordinal ? MAKEINTRESOURCE(t.menu_ordinal) : t.menu_name.c_str());
  // The frame grows the rectangle outwards, so left and top may turn negative. Only the
  // differences are used below.
  AdjustWindowRectEx(&r, style, menu ? TRUE : FALSE, exstyle);
  int x = mul_div(t.x, probe.base_x, 4), y = mul_div(t.y, probe.base_y, 8);
  int cx = r.right - r.left, cy = r.bottom - r.top;
  if (!child) {
    // Centred on the owner's window when that is visible, else on the screen. On a width of 800 a
    // dialog 300 wide starts at (800 - 300) / 2 = 250.
    if (t.style & DS_CENTER) {
      RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &area);
      x = area.left + (area.right - area.left - cx) / 2;
      y = area.top + (area.bottom - area.top - cy) / 2;
    } else if (owner && !(t.style & DS_ABSALIGN)) {
      // Template positions count from the owner's client area, while a top-level window is placed
      // in screen coordinates. DS_ABSALIGN or a missing owner leaves them as screen positions.
      POINT o{0, 0};
      ClientToScreen(owner, &o);
      x += o.x;
      y += o.y;
    }
  }
  // An ordinal wins over a name, and a template with neither gets the standard dialog class.
  std::string cls = t.class_name;
  LPCSTR class_arg = "#32770";
  if (t.class_ordinal)
    class_arg = MAKEINTRESOURCE(t.class_ordinal);
  else if (!cls.empty())
    class_arg = cls.c_str();
  HWND h = CreateWindowExA(exstyle, class_arg, t.caption.c_str(), style, x, y, cx, cy, owner,
                           child ? child_id_menu(0) : menu, instance, nullptr);
  if (!h) {
    // No window has taken over the menu and the font, so both are released here.
    if (menu) DestroyMenu(menu);
    if (font) DeleteObject(font);
    return HWND();
  }
  DialogState* s = make_state(h);
  s->font = font;
  s->own_font = static_cast<bool>(font);
  s->base_x = probe.base_x;
  s->base_y = probe.base_y;
  s->modal = modal;
  // The procedure is stored only now, so it does not see the messages sent during CreateWindowExA,
  // such as WM_NCCREATE.
  s->proc = proc;
  s->point_size = t.has_font ? t.point_size : 0;
  if (has_dialog_bytes(h)) {
    // The slot has four bytes, too few for a 64-bit pointer, so it holds a token that dialog_proc
    // turns back into the procedure.
    LONG token = user::proc_token(reinterpret_cast<WNDPROC>(proc));
    std::memcpy(user::wnd(h)->extra.data() + DWL_DLGPROC, &token, 4);
  }
  // The dialog procedure is in place by now and gets WM_SETFONT ahead of WM_INITDIALOG.
  if (t.has_font) SendMessageA(h, WM_SETFONT, static_cast<WPARAM>(s->font.v), FALSE);

  for (const TemplateItem& it : t.items) {
    // Making the previous control may have run program code that destroyed the dialog, so the
    // window and its state are looked up anew for each item.
    if (!IsWindow(h)) return HWND();
    s = state(h);
    RECT ir = item_rect(*s, it);
    // An unknown ordinal gives null, which counts below as a control that could not be made.
    const char* cname = it.class_ordinal ? class_of_ordinal(it.class_ordinal) : it.class_name.c_str();
    std::string title = it.title;
    // A title ordinal of 12 becomes the text "#12", the usual spelling of a numeric resource name.
    if (it.title_ordinal) title = "#" + std::to_string(it.title_ordinal);
    // The copy lives for one pass of the loop, so a control must take what it needs from the
    // creation data while it is being created.
    std::vector<BYTE> data = it.data;
    HWND c =
        cname ? CreateWindowExA(it.exstyle | WS_EX_NOPARENTNOTIFY, cname, title.c_str(), it.style | WS_CHILD,
                                ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top, h,
                                child_id_menu(it.id & 0xFFFF), instance, data.empty() ? nullptr : data.data())
              : HWND();
    if (!c) {
      // With DS_NOFAILCREATE a control that fails is left out; without it one failure gives up the
      // whole dialog.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(h);
      return HWND();
    }
    // Controls stay in template order: the first one is the top child.
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (t.has_font) SendMessageA(c, WM_SETFONT, static_cast<WPARAM>(s->font.v), FALSE);
  }
  if (!IsWindow(h)) return HWND();
  // The template's default push button is the dialog's default.
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
      s = state(h);
      // An id set earlier, for instance by DM_SETDEFID while the controls were made, is kept. Only
      // the first default button in template order is looked at.
      if (s && !s->has_def_id) {
        s->has_def_id = true;
        s->def_id = static_cast<UINT>(GetDlgCtrlID(c));
      }
      break;
    }
  HWND first = first_tab_stop(h);
  // WM_INITDIALOG carries the control that is due to get the focus, and null if there is no tab
  // stop.
  LRESULT focus = SendMessageA(h, WM_INITDIALOG, static_cast<WPARAM>(first.v), init);
  if (!IsWindow(h)) return HWND();
  // Nonzero leaves the focus to the manager. The tab stop is searched again because the procedure
  // may have disabled or hidden the first one.
  if (focus) {
    // The first tab stop, unless the procedure moved the focus itself.
    first = first_tab_stop(h);
    if (first) set_focus_item(h, first);
  }
  s = state(h);
  // A dialog ended inside WM_INITDIALOG must not flash up, so it stays hidden.
  if ((t.style & WS_VISIBLE) && s && !s->ended) ShowWindow(h, SW_SHOWNORMAL);
  return h;
}

INT_PTR run_modal(HWND dialog, HWND owner) {
  DialogState* s = state(dialog);
  if (!s) return -1;
  // Shows a modal dialog whose template lacks WS_VISIBLE. If it was ended during WM_INITDIALOG,
  // the loop is skipped too and the result is returned at once.
  if (!s->ended && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
  MSG m;
  bool quit = false;
  WPARAM quit_code = 0;
  // The state is fetched on each turn because a handler may have destroyed the dialog, and the old
  // pointer with it.
  while ((s = state(dialog)) && !s->ended) {
    // The owner hears when the dialog waits for input.
    if (owner && IsWindow(owner) && !PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE)) {
      SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, static_cast<LPARAM>(dialog.v));
      // The owner's handler may have ended or destroyed the dialog. Without this test GetMessageA
      // would wait on for a dialog that is already over.
      if (!(s = state(dialog)) || s->ended) break;
    }
    BOOL got = GetMessageA(&m, HWND(), 0, 0);
    if (got <= 0) {
      quit = true;
      quit_code = m.wParam;
      break;
    }
    // A message filter hook that takes the message ends its handling here.
    if (CallMsgFilterA(&m, MSGF_DIALOGBOX)) continue;
    // IsDialogMessageA dispatches what it accepts, so only messages for windows outside the dialog
    // are dispatched here.
    if (!IsDialogMessageA(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // -1 means that the dialog was destroyed without EndDialog, which took its state along.
  INT_PTR result = s ? s->result : -1;
  if (quit) {
    // The loop that asked to quit sees WM_QUIT again.
    PostQuitMessage(static_cast<int>(quit_code));
    if (s && !s->ended) result = 0;
    if (s) s->aborted = true;
  }
  // EndDialog has done this already on the normal path; here it covers WM_QUIT and a dialog
  // destroyed by a handler.
  if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace win::dlg

namespace win {
using namespace win::dlg;

static HWND modal_owner(HWND owner) {
  if (!owner) return HWND();
  // The owner may be a control inside a window, but it is the top-level window that has to stop
  // taking input.
  HWND root = GetAncestor(owner, GA_ROOT);
  return root ? root : owner;
}

INT_PTR dlg::dialog_box(HINSTANCE instance, const Template& t, HWND owner, DLGPROC proc, LPARAM init) {
  owner = modal_owner(owner);
  bool disabled = false;
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabled = true;
  }
  // The owner is disabled before this call, so it takes no input while WM_INITDIALOG runs.
  HWND h = create_from_template(instance, t, owner, proc, init, true);
  if (!h) {
    if (disabled) EnableWindow(owner, TRUE);
    return -1;
  }
  DialogState* s = state(h);
  // Set only after creation. If WM_INITDIALOG already called EndDialog, the owner is enabled by
  // run_modal instead.
  if (s) s->owner_disabled = disabled ? owner : HWND();
  // An owner that was disabled beforehand, say by another modal dialog, must stay so afterwards.
  // Passing null keeps run_modal from enabling it, and also from sending it WM_ENTERIDLE.
  return run_modal(h, disabled ? owner : HWND());
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc, LPARAM init) {
  Template t;
  // A template in memory carries no size: its fields are read up to the
  // largest size a template may have.
  if (!tmpl || !parse_template(static_cast<const BYTE*>(tmpl), 0x10000 * 4, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HWND();
  }
  return create_from_template(instance, t, owner, proc, init, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) {
  Template t;
  if (!load_template(instance, name, &t)) return HWND();
  return create_from_template(instance, t, owner, proc, init, false);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const void* tmpl, HWND owner, DLGPROC proc, LPARAM init) {
  Template t;
  if (!tmpl || !parse_template(static_cast<const BYTE*>(tmpl), 0x10000 * 4, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return dialog_box(instance, t, owner, proc, init);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) {
  Template t;
  if (!load_template(instance, name, &t)) return -1;
  return dialog_box(instance, t, owner, proc, init);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* s = state(dialog);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window is only marked and hidden here, since the handler that called may still be running
  // in it. run_modal destroys a modal dialog; a modeless one remains until the program destroys
  // it.
  s->ended = true;
  s->result = result;
  // The modal loop looks at the flag when its next message comes: make one
  // come, in case the dialog was ended from outside any message.
  if (s->modal) PostMessageA(dialog, WM_NULL, 0, 0);
  // The owner comes back before the dialog goes, so that it is activated.
  if (s->owner_disabled && IsWindow(s->owner_disabled)) EnableWindow(s->owner_disabled, TRUE);
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

LRESULT DefDlgProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  DialogState* s = state(h);
  // Gives a state to dialog-class windows made directly with CreateWindowExA too. Messages that
  // come before WM_NCCREATE find none, hence the null tests below.
  if (!s && msg == WM_NCCREATE) s = make_state(h);
  if (DLGPROC proc = dialog_proc(h, s)) {
    INT_PTR r = proc(h, msg, wp, lp);
    // The procedure may have destroyed the window, and the state and window bytes with it.
    if (!IsWindow(h)) return r;
    // Nonzero means handled, with the answer in DWL_MSGRESULT for most messages. Zero falls
    // through to the default handling below.
    if (r) return answers_directly(msg) ? r : msg_result(h);
  } else if (msg == WM_INITDIALOG) {
    // Without a procedure the manager is told to set the focus to the first tab stop.
    return TRUE;
  }
  s = state(h);
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_ERASEBKGND: {
      HDC dc(static_cast<uint32_t>(wp));
      // The dialog sends itself WM_CTLCOLORDLG so that its procedure can choose the background
      // brush.
      LRESULT b = SendMessageA(h, WM_CTLCOLORDLG, wp, static_cast<LPARAM>(h.v));
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, b ? HBRUSH(static_cast<uint32_t>(b)) : sys_color_brush_value(COLOR_3DFACE));
      return 1;
    }
    case WM_GETFONT:
      return s ? static_cast<LRESULT>(s->font.v) : 0;
    case WM_SETFONT:
      if (s) s->font = HFONT(static_cast<uint32_t>(wp));
      return 0;
    case DM_GETDEFID:
      if (s && s->has_def_id)
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s->def_id), DC_HASDEFID));
      return 0;
    case DM_SETDEFID:
      if (!s) return FALSE;
      s->has_def_id = true;
      s->def_id = static_cast<UINT>(wp);
      show_default(h, GetDlgItem(h, static_cast<int>(wp)));
      return TRUE;
    case DM_REPOSITION:
      return 0;
    case WM_NEXTDLGCTL: {
      HWND to;
      // A nonzero low word of lParam means wParam is the handle of the control; otherwise wParam
      // is a direction, nonzero for the previous tab stop.
      if (LOWORD(static_cast<uintptr_t>(lp)))
        to = HWND(static_cast<uint32_t>(wp));
      else
        to = GetNextDlgTabItem(h, GetFocus(), wp != 0);
      set_focus_item(h, to);
      return 0;
    }
    case WM_ACTIVATE:
      if (s && LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(h, f)) s->saved_focus = f;
      } else if (s) {
        // The saved control may have been destroyed or moved out meanwhile; the first tab stop
        // takes its place.
        HWND to = s->saved_focus && IsWindow(s->saved_focus) && IsChild(h, s->saved_focus)
                      ? s->saved_focus
                      : first_tab_stop(h);
        HWND f = GetFocus();
        // A focus that is already inside the dialog is left alone.
        if (to && !(f && IsChild(h, f))) set_focus_item(h, to);
      }
      return 0;
    case WM_SETFOCUS: {
      HWND to = s && s->saved_focus && IsWindow(s->saved_focus) ? s->saved_focus : first_tab_stop(h);
      if (to) set_focus_item(h, to);
      return 0;
    }
    case WM_SHOWWINDOW:
      // Hiding saves the focus as losing activation does, so that it can return to the same
      // control.
      if (!wp && s) {
        HWND f = GetFocus();
        if (f && IsChild(h, f)) s->saved_focus = f;
      }
      return DefWindowProcA(h, msg, wp, lp);
    case WM_CLOSE: {
      // Closing acts as a click on Cancel, and a disabled Cancel button blocks it. Without such a
      // button the command still goes out, with a null handle. The dialog itself stays until its
      // procedure acts on the command.
      HWND cancel = GetDlgItem(h, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(cancel.v));
      return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return DefWindowProcA(h, msg, wp, lp);
    case WM_NCDESTROY: {
      // Both fields are copied first, because drop_state frees the record `s` points to.
      bool own = s && s->own_font;
      HFONT f = s ? s->font : HFONT();
      drop_state(h);
      if (own && f) DeleteObject(f);
      return DefWindowProcA(h, msg, wp, lp);
    }
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

LONG GetDialogBaseUnits() {
  // The system font: 8 by 16 pixels at 96 dpi.
  return static_cast<LONG>(MAKELONG(8, 16));
}

BOOL MapDialogRect(HWND dialog, RECT* r) {
  DialogState* s = state(dialog);
  if (!s || !r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // With base units of 8 by 16, the rectangle 0, 0, 4, 8 becomes 0, 0, 8, 16.
  map_rect(*s, r);
  return TRUE;
}

}  // namespace win

namespace win::test {
HWND create_dialog_from_bytes(const void* data, size_t size, HWND owner) {
  dlg::Template t;
  if (!data || !dlg::parse_template(static_cast<const BYTE*>(data), size, &t)) return HWND();
  // With no procedure given, DefDlgProcA answers WM_INITDIALOG itself.
  return dlg::create_from_template(HINSTANCE(), t, owner, nullptr, 0, false);
}
}  // namespace win::test
