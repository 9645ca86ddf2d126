// The bitmap region controls "cusbit" and "o_cusbit": one bitmap or icon
// with rectangle and grid regions whose clicks are reported to the parent.
// A grid keeps its selected cell and frames it ("cusbit" with a pen of the
// region's own, "o_cusbit" with a white XOR frame as wide as the gap).
#pragma once

#include <cstdint>

#include "win/user.h"

constexpr const char* CUSBIT_CLASS = "cusbit";
constexpr const char* O_CUSBIT_CLASS = "o_cusbit";
// Window style bits: press tracking, and ("cusbit") sizing to the bitmap.
constexpr win::DWORD CUSBIT_TRACK = 0x1;
constexpr win::DWORD CUSBIT_SIZE_TO_BITMAP = 0x2;
// Requests (WM_USER + n).
constexpr win::UINT CBB_SET_BITMAP = win::WM_USER + 1;
constexpr win::UINT CBB_LOAD_BITMAP = win::WM_USER + 2;
constexpr win::UINT CBB_SET_ICON = win::WM_USER + 3;
constexpr win::UINT CBB_LOAD_ICON = win::WM_USER + 4;
constexpr win::UINT CBB_GET_HANDLE = win::WM_USER + 5;
constexpr win::UINT CBB_REPLACE_BITMAP = win::WM_USER + 6;
constexpr win::UINT CBB_ADD_RECT = win::WM_USER + 7;
constexpr win::UINT CBB_ADD_GRID = win::WM_USER + 8;
constexpr win::UINT CBB_GET_VALUE = win::WM_USER + 9;
constexpr win::UINT CBB_SELECT = win::WM_USER + 10;

// The grid records of CBB_ADD_GRID.
struct CusbitGrid {
  win::RECT area;
  int32_t cell_width, cell_height;
  int32_t inset, pen_width;
  win::COLORREF pen_colour;
};
struct OCusbitGrid {
  win::RECT area;
  int32_t cell_width, cell_height, gap;
};

// The window bytes: the handle shown, the region list, the tracking flag
// and the is-icon flag.
constexpr int CUSBIT_HANDLE = 0, CUSBIT_REGIONS = 4, CUSBIT_TRACKING = 8, CUSBIT_IS_ICON = 12;

int cusbit_register(win::HINSTANCE instance);  // both classes
// The number of regions the control keeps (for tests).
int cusbit_region_count(win::HWND w);
