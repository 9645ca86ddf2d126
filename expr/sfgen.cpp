// Beep, PressKey, MoveWindow, ResizeWindow, ShowWindow, ShowTitleBar,
// DisableCmdSpace, WaitMouseUp, ShowMenuBar, ShowTaskBar, Initialize,
// Application, TestPlatform, GetProperty, SetProperty, CloseWindow,
// SaveRecords, PrintScreen, FlushKeys, MediaPlay, MediaPause, MediaSeek,
// Trace, OldStyleScrollBars and SetKeyboardFocus.
#include "expr/sfgen.h"

#include <cstring>
#include <string>

#include "display/screen_w.h"
#include "display/sim.h"
#include "engine/exkernel.h"
#include "engine/exkey.h"
#include "engine/exmenu.h"
#include "engine/exmovie.h"
#include "engine/exobj.h"
#include "engine/exsound.h"
#include "engine/extask.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/keynames.h"
#include "engine/pending_sf.h"
#include "engine/pending_vars.h"
#include "engine/xv.h"
#include "expr/eval.h"
#include "expr/evexpr.h"
#include "expr/evxvert.h"
#include "frame/mem32_w.h"
#include "frame/utils_w.h"
#include "frame/wnd_w.h"
#include "media/pending.h"
#include "media/vdodrv.h"
#include "media/vdoicon.h"
#include "shell/pending.h"
#include "shell/pending_wizard.h"
#include "shell/ssb.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/node.h"
#include "toolbox/pending.h"
#include "toolbox/tbwind.h"
#include "win/user.h"
#include "win/user_messages.h"

namespace {

constexpr IconAttrKey kMenuBarAttr = 0x2010640;
// A video icon's user control: its floating controller opens with it.
constexpr IconAttrKey kUserControlAttr = 0x2000308;
constexpr int kKeyNameMax = 15;
constexpr uint32_t kMouseWaitMs = 50;

// An argument that was not given reads as empty text. The characters are copied before the value
// is unlocked, so the result does not depend on the lock.
std::string text_arg(int argc, ExprValue* args, int i) {
  if (i >= argc) return {};
  std::string s = ex_lock_value_text(&args[i]);
  ex_unlock_value_text(&args[i]);
  return s;
}

// Empty text is answered as a null handle; otherwise the block includes the closing NUL, so "ZEP "
// takes 5 bytes.
win::HGLOBAL text_result(const std::string& s) {
  return s.empty() ? nullptr : mem_new_copy(s.c_str(), static_cast<uint32_t>(s.size() + 1));
}

// Reads the attribute from icon number 1 of the current icon's file, or of the running file when
// there is no current icon.
int32_t menu_bar_attribute() {
  const IconId context = ev_current_icon();
  const int file = context ? nd_id_file(context) : ex_running_file();
  return nd_get_attr(nd_make_id(file, 1), kMenuBarAttr);
}

int32_t f_beep(int, ExprValue*) {
  ut_beep();
  return 0;
}

int32_t f_presskey(int argc, ExprValue* args) {
  std::string name = text_arg(argc, args, 0);
  // Longer names are cut to 15 characters before the lookup; a name that has no key code queues
  // nothing.
  if (name.size() > kKeyNameMax) name.resize(kKeyNameMax);
  if (name.empty()) return 0;
  if (const KeyCode code = key_name_to_code(name.c_str())) exk_queue_key(code);
  return 0;
}

int32_t f_movewindow(int argc, ExprValue* args) {
  const win::HWND w = scr_window();
  if (argc < 2 || !w) return 0;
  win::RECT frame{};
  wnd_get_frame_sizes(w, &frame);
  // The arguments come as top, then left, while wnd_move takes left first. Taking off the frame
  // puts the area inside it at the given point: with a left frame of 4, a left of 100 moves the
  // window to 96.
  wnd_move(w, ev_integer(&args[1]) - frame.left, ev_integer(&args[0]) - frame.top);
  return 0;
}

int32_t f_resizewindow(int argc, ExprValue* args) {
  const win::HWND w = scr_window();
  if (argc < 2 || !w) return 0;
  win::RECT frame{};
  wnd_get_frame_sizes(w, &frame);
  // The size asked for is that of the area inside the frame, so the frame is added: a height of
  // 480 with 30 above and 4 below gives 514.
  int32_t height = ev_integer(&args[1]) + frame.top + frame.bottom;
  // A shown menu bar adds its height only when the file's menu bar attribute is 0.
  if (ex_menu_bar_shown() && menu_bar_attribute() == 0) height += ex_menu_bar_height();
  wnd_resize(w, ev_integer(&args[0]) + frame.left + frame.right, height);
  return 0;
}

int32_t f_showwindow(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  if (!ev_integer(&args[0])) {
    sim_close_window(0);
    return 0;
  }
  sim_open_window(nullptr);
  // An instance a wizard is linked to, not started for a target icon of
  // its own, holds the piece here for the wizard.
  if (wizard_target().icon == 0 && wiz_link_flag()) ex_set_running(0);
  return 0;
}

int32_t f_noeffect(int, ExprValue*) {
  return 0;
}
win::HGLOBAL f_noeffect_text(int, ExprValue*) {
  return win::HGLOBAL{};
}

// Waits while the left button is held and no button message waits; the
// wait also ends when the window goes, the run stops or the user breaks,
// so that a release the window never saw cannot hold the piece for ever.
int32_t f_waitmouseup(int, ExprValue*) {
  // Brings the display up to date first, since the loop below may hold the piece for a long time.
  ex_flush_display();
  const win::HWND w = scr_window();
  // Remembered so that the loop can tell when the engine's running state changes under it.
  const int running = ex_engine_running();
  for (;;) {
    // The high bit is set while the button is down. Testing it first lets an already released
    // button return without waiting.
    if (!(win::GetAsyncKeyState(win::VK_LBUTTON) & 0x8000)) break;
    win::MSG m{};
    // The range takes in the left, right and middle button messages. The message is only looked
    // at, so it stays queued for the piece to handle.
    if (win::PeekMessageA(&m, nullptr, win::WM_LBUTTONDOWN, win::WM_MBUTTONDBLCLK, win::PM_NOREMOVE)) break;
    if (!w || scr_window() != w || !win::IsWindow(w) || ex_engine_running() != running) break;
    // A break is also raised as an evaluation error, so the caller learns that the wait was
    // stopped and not finished.
    if (ut_check_user_break()) {
      ev_set_error(EV_STOPPED);
      break;
    }
    // Wakes on new input or after 50 ms. The time limit matters because a stopped run or a lost
    // release may bring no message, and the tests above must still be repeated.
    win::MsgWaitForMultipleObjects(0, nullptr, false, kMouseWaitMs, win::QS_ALLINPUT);
    // Sent messages are handled by the peek; posted ones stay queued.
    win::PeekMessageA(&m, nullptr, 0, 0, win::PM_NOREMOVE);
  }
  return 0;
}

int32_t f_showmenubar(int argc, ExprValue* args) {
  if (argc >= 1) ex_show_menu_bar(ev_integer(&args[0]) ? 1 : 0, menu_bar_attribute());
  return 0;
}

int32_t f_showtaskbar(int argc, ExprValue* args) {
  if (argc >= 1) ex_show_task_bar(ev_integer(&args[0]) ? 1 : 0);
  return 0;
}

int32_t f_initialize(int argc, ExprValue* args) {
  // Without arguments everything is reset, and a failure is raised as out of memory. With
  // arguments only the variables named are reset.
  if (argc == 0) {
    const int r = ex_initialize_all();
    if (r) ev_set_error(EXPR_OUT_OF_MEMORY);
    return r;
  }
  const IconId context = ev_current_icon();
  for (int i = 0; i < argc; ++i) {
    // Only variable references can be reset; an argument of another kind is passed over and the
    // rest still count.
    if (args[i].kind != VK_VARREF) continue;
    // A reference qualified by an icon resets that icon's entry only.
    const VariableRef ref = ev_varref(&args[i]);
    // Icon 0 means that no single icon is named. A reference holds just the icon's 16-bit number,
    // so the file comes from the current icon; without one, the qualifier is dropped.
    const IconId icon = ref.qualifier == 1 || ref.icon == 0 || !context
                            ? 0
                            : nd_make_id(nd_id_file(context), static_cast<uint16_t>(ref.icon));
    ex_reset_variable(context, static_cast<uint16_t>(ref.number), icon);
  }
  return 0;
}

win::HGLOBAL f_application(int, ExprValue*) {
  return text_result("ZEP ");
}

ExprValue* f_testplatform(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  // Answers the second argument, whatever the others hold, or the integer 0 when it is missing.
  if (argc < 2)
    ev_set_integer(0, cell);
  else
    ev_copy_value(cell, &args[1]);
  return cell;
}

// The request handed to the display objects that hold outside windows.
struct WindowRequest {
  // These three point into the strings passed to window_walk and are good only while those strings
  // live.
  const char* window;
  const char* property;
  const char* value;
  // Filled in by the object that answers; it starts as null.
  win::HGLOBAL answer;
};

struct WindowWalk {
  int message;
  WindowRequest request;
  int32_t answered;
};

int visit_window_object(DisplayObject* o, EngineObjectTail*, void* data) {
  auto* w = static_cast<WindowWalk*>(data);
  DisplayMessageArgs a{};
  a.pointer = &w->request;
  w->answered = dobj_send(o, w->message, &a);
  // Returning 0 ends the walk at the first object that answers, and 1 passes the request on to the
  // next. So answered is nonzero after the walk only if some object took the request.
  return w->answered ? 0 : 1;
}

// Sends one request to the display objects in turn. Callers pass temporary strings, so after the
// return they may read only answered and request.answer, not the text pointers.
WindowWalk window_walk(int message, const std::string& window, const std::string& property,
                       const std::string& value) {
  WindowWalk w{message, {window.c_str(), property.c_str(), value.c_str(), nullptr}, 0};
  uint32_t icon = 0;
  int object = 0;
  ex_for_each_object(visit_window_object, &w, &icon, &object);
  return w;
}

win::HGLOBAL f_getproperty(int argc, ExprValue* args) {
  const WindowWalk w = window_walk(55, text_arg(argc, args, 0), text_arg(argc, args, 1), "");
  // Without an object that answered, the result is a null handle.
  return w.answered ? w.request.answer : nullptr;
}

int32_t f_setproperty(int argc, ExprValue* args) {
  window_walk(54, text_arg(argc, args, 0), text_arg(argc, args, 1), text_arg(argc, args, 2));
  return 0;
}

int32_t f_closewindow(int argc, ExprValue* args) {
  window_walk(56, text_arg(argc, args, 0), "", "");
  return 0;
}

int32_t f_saverecords(int argc, ExprValue* args) {
  // A missing argument is passed on as 0.
  ex_save_records_every(argc >= 1 ? ev_integer(&args[0]) : 0);
  return 0;
}

int32_t f_printscreen(int, ExprValue*) {
  // Nothing is printed while the kernel's paused flag is set or when the default printer does not
  // open.
  if (ex_kernel_paused_flag() || !prn_open_default()) return 0;
  // Pending drawing goes to the window first, or the print could lack it.
  ex_flush_display();
  prn_print_window(scr_window());
  return 0;
}

int32_t f_flushkeys(int, ExprValue*) {
  win::MSG m{};
  // Takes messages 0x100 to 0x108 off the queue, which covers key presses, releases and
  // characters, system keys included. The engine keeps its own key queue, emptied next; clearing
  // just one would let earlier keys through.
  while (win::PeekMessageA(&m, nullptr, win::WM_KEYDOWN, win::WM_KEYDOWN + 8, win::PM_REMOVE)) {
  }
  ex_flush_key_queue();
  return 0;
}

// A media icon the playback functions may act on; 0 otherwise.
IconId media_icon(int argc, ExprValue* args) {
  // While a toolbox editor is current the result is 0, so play, pause and seek do nothing.
  if (argc < 1 || tb_editor_current()) return 0;
  const auto id = static_cast<IconId>(ev_integer(&args[0]));
  // The low 16 bits are the icon's number within its file; numbers 1 to 6 are refused even when
  // valid.
  return nd_is_valid_icon(id) && (id & 0xFFFF) > 6 ? id : 0;
}

int32_t f_mediaplay(int argc, ExprValue* args) {
  const IconId id = media_icon(argc, args);
  if (!id) return 0;
  switch (nd_icon_type(id)) {
    case ND_MOVIE:
      ex_movie_play_icon(id);
      break;
    case ND_SOUND:
      ex_sound_play_icon(id);
      break;
    case ND_VIDEO:
      // Any result but 0 means that the video cannot be used, so neither the icon nor its
      // controller is started.
      if (video_open() != 0) break;
      vdo_start_icon(id, 0);
      if (nd_get_attr(id, kUserControlAttr) == 1) vdo_show_controller(id);
      break;
    default:
      break;
  }
  return 0;
}

int32_t f_mediapause(int argc, ExprValue* args) {
  const IconId id = media_icon(argc, args);
  if (!id || argc < 2) return 0;
  const int pause = ev_integer(&args[1]) ? 1 : 0;
  if (nd_icon_type(id) == ND_MOVIE) ex_movie_pause_icon(id, pause);
  if (nd_icon_type(id) == ND_SOUND) ex_sound_pause_icon(id, pause);
  // For video only a pause has an effect, and it stops the player; a zero argument does not start
  // it again.
  if (nd_icon_type(id) == ND_VIDEO && pause && video_open() == 0) vdo_stop();
  return 0;
}

int32_t f_mediaseek(int argc, ExprValue* args) {
  const IconId id = media_icon(argc, args);
  if (!id || argc < 2) return 0;
  const int32_t position = ev_integer(&args[1]);
  if (nd_icon_type(id) == ND_MOVIE) ex_movie_seek_frame(id, position);
  if (nd_icon_type(id) == ND_SOUND) ex_sound_seek_icon(id, position);
  // Video positions start at 1, so 0 or -5 seeks to 1. Movies and sounds get the position as
  // given.
  if (nd_icon_type(id) == ND_VIDEO && video_open() == 0) video_send(VDM_SEEK, position < 1 ? 1 : position);
  return 0;
}

int32_t f_getmovieinstance(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  return ex_movie_instance(static_cast<IconId>(ev_integer(&args[0])));
}

int32_t f_trace(int argc, ExprValue* args) {
  if (argc >= 1) dlgtrace_write_comment(text_arg(argc, args, 0).c_str());
  return 0;
}

// The argument is ignored: the old style is switched on whatever is passed, and the answer is 1.
int32_t f_oldstylescrollbars(int, ExprValue*) {
  ssb_set_old_style(1);
  return 1;
}

int32_t f_setkeyboardfocus(int argc, ExprValue* args) {
  if (argc != 1) return 0;
  // Climbs from the given icon through its parents until one can take the focus, so a display icon
  // inside an interaction gives it to the interaction. Reaching icon number 1 or an invalid icon
  // leaves the focus as it was.
  for (auto id = static_cast<IconId>(ev_integer(&args[0])); id && nd_is_valid_icon(id) && (id & 0xFFFF) != 1;
       id = nd_parent(id)) {
    const int type = nd_icon_type(id);
    if (type == ND_INTERACTION) {
      ex_set_focus_object(id, 2);
      return 0;
    }
    if (type == ND_MOVIE || type == ND_SPRITE) {
      ex_set_focus_object(id, 0);
      return 0;
    }
  }
  return 0;
}

}  // namespace

// Pairs each function number with its handler. sf_entry takes the three handler shapes used here:
// an integer result, a text handle, and a value written into a cell.
const SfBody kSfgenBodies[] = {
    {31051, sf_entry(f_beep)},
    {31055, sf_entry(f_presskey)},
    {31091, sf_entry(f_movewindow)},
    {31092, sf_entry(f_resizewindow)},
    {31260, sf_entry(f_showwindow)},
    {31111, sf_entry(f_noeffect)},
    {31130, sf_entry(f_noeffect_text)},
    {31017, sf_entry(f_waitmouseup)},
    {31108, sf_entry(f_showmenubar)},
    {31181, sf_entry(f_showtaskbar)},
    {31069, sf_entry(f_initialize)},
    {31071, sf_entry(f_application)},
    {31198, sf_entry(f_testplatform)},
    {31123, sf_entry(f_getproperty)},
    {31122, sf_entry(f_setproperty)},
    {31124, sf_entry(f_closewindow)},
    {31098, sf_entry(f_saverecords)},
    {31079, sf_entry(f_printscreen)},
    {31112, sf_entry(f_flushkeys)},
    {31168, sf_entry(f_mediaplay)},
    {31169, sf_entry(f_mediapause)},
    {31170, sf_entry(f_mediaseek)},
    {31178, sf_entry(f_trace)},
    {31179, sf_entry(f_getmovieinstance)},
    {31194, sf_entry(f_oldstylescrollbars)},
    {31240, sf_entry(f_setkeyboardfocus)},
};
// Worked out from the table, so a new row needs no change here.
const int kSfgenBodyCount = static_cast<int>(sizeof kSfgenBodies / sizeof kSfgenBodies[0]);
