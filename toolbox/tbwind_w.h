// The Toolbox window (the small floating window that shows the icon area
// and the tool buttons while a display is open for editing), the edited
// window's message filter that turns the presentation window's messages
// into tool messages, the activation question other windows ask, and the
// input-method binding through which composed text reaches the tools.
#pragma once

#include <cstdint>

#include "toolbox/tbtools.h"
#include "win/user.h"
#include "win/user_ime.h"

constexpr const char* TB_TOOLBOX_CLASS = "Toolbox";
// Messages of the edited window and the Toolbox window.
constexpr win::UINT TB_MSG_ACTIVATED = win::WM_USER + 100;
constexpr win::UINT TB_MSG_NOTICE_A = win::WM_USER + 102;
constexpr win::UINT TB_MSG_NOTICE_B = win::WM_USER + 104;
constexpr win::UINT TB_MSG_COME_FORWARD = win::WM_USER + 111;
constexpr win::UINT TB_MSG_PALETTE_UPDATE = win::WM_USER + 112;
// The input-method library's name (string table).
constexpr int TB_IME_LIBRARY_STRING = 7798;

win::HWND tb_create_toolbox(win::POINT top_left, const char* title, uint32_t icon, int show);
// The Toolbox window's class goes (the window is gone); the next Toolbox
// window registers it again.
void tb_unregister_toolbox_class();
win::HWND tb_create_palette_window(win::HWND parent, const char* window_class, const char* title, int x,
                                   int y, int width, int height, int visible, int sizable);
win::LRESULT tb_toolbox_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
int tb_show_window_kind(int kind, int show);
int tb_post_palette_update();
int tb_filter_message(win::HWND window, win::UINT msg, win::LRESULT* result, win::WPARAM wp, win::LPARAM lp);
void tb_fill_mouse_record(win::WPARAM wp, win::LPARAM lp, ToolEvent* event);
void tb_set_tool_cursor();
int tb_query_activation(win::HWND window, win::HWND other);
// The Toolbox window's drag pen (grey, width 1).
win::HGDIOBJ tb_select_drag_pen(win::HDC dc);

// Input methods: 0 not tried, 1 tried and failed, 2 bound.
void tb_ime_load();
int tb_ime_state();
// A finished composition's text into the event; 1 when a string was made
// (free it with tb_ime_free_string).
int tb_ime_get_string(win::HWND window, win::LPARAM lp, ToolEvent* event);
void tb_ime_free_string(ToolEvent* event);
void tb_ime_cancel(win::HWND window);
void tb_ime_unload();
// The four entries bound by hand in place of the library's (tests).
struct TbImeEntries {
  win::HIMC (*get_context)(win::HWND);
  win::LONG (*get_string)(win::HIMC, win::DWORD, void*, win::DWORD);
  win::BOOL (*release_context)(win::HWND, win::HIMC);
  win::BOOL (*notify)(win::HIMC, win::DWORD, win::DWORD, win::DWORD);
};
void tb_ime_use_entries(const TbImeEntries& entries);
// The longest composition taken; a longer one gives no string.
constexpr int32_t TB_IME_MAX_LENGTH = 32000;
