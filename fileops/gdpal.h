// Model palettes: floating tool windows each showing the models of one
// category folder of the guide-object bank as a grid of icon symbols; a
// model dragged out is pasted at the point of a map window, icons dropped
// on one become a new model, and their folders and places are kept in the
// settings file.
#pragma once

#include <cstdint>
#include <string>

#include "store/node.h"
#include "win/user.h"

constexpr int GDPAL_WINDOW_KIND = 17;
constexpr int GDPAL_CELL_W = 28, GDPAL_CELL_H = 23, GDPAL_TOP = 3;
constexpr int GDPAL_DEFAULT_W = 560, GDPAL_DEFAULT_H = 23;
constexpr int GDPAL_NAME_MAX = 64;
constexpr int GDPAL_NEW_CATEGORY_DIALOG = 185;
// Menu commands of the context menu; categories are bank entry + 3.
enum : int { GDPAL_CMD_NEW_CATEGORY = 1, GDPAL_CMD_DELETE = 2, GDPAL_CMD_CATEGORY_BASE = 3 };

// ---- The grid ----
// Model n's cell (1-based) in a grid of that many columns.
win::RECT gdpal_cell_rect(int n, int columns);
// The model under a client point, 1-based (0 when none of the `items`).
int gdpal_model_at(int x, int y, int columns, int items);
// The columns for a proposed window client size while an edge is dragged
// (top or bottom: by rows), and the client size they give.
int gdpal_columns_for(int items, int width, int height, bool by_rows);
win::SIZE gdpal_client_size(int items, int columns);

// The drag cursor's resource number for a model of an icon type, with one
// icon or several at its top level (the icon palette's cursor of the type
// for one icon).
int gdpal_drag_cursor_number(int type, bool several);

// ---- Names ----
// A title cleaned for a file name: letters, digits, blanks, '-' and '_'
// kept, others '_', no leading dots, at most 64 characters, "Untitled"
// when nothing is left.
std::string gdpal_clean_name(const std::string& title);
// A new model path in the folder (ending in a backslash) from a title:
// "name.q5d", else name2 ... name999; 0 or 8006 when none is free (or the
// name would leave the folder).
int gdpal_new_model_path(const std::string& folder, const std::string& title, std::string* out);

// ---- Windows ----
int gdpal_open(const char* folder, const win::RECT* rect);
int gdpal_open_default();
int gdpal_restore_all();
int gdpal_save_all();
void gdpal_relayout_all();
void gdpal_close_all();
int gdpal_count();
struct ModelPalette;
ModelPalette* gdpal_from_window(win::HWND window);
// The palette's folder and title, its columns and model count.
std::string gdpal_folder(win::HWND window);
std::string gdpal_title(win::HWND window);
int gdpal_columns(win::HWND window);
int gdpal_items(win::HWND window);
// The model path of cell n (1-based) of a palette; empty when none.
std::string gdpal_model_path(win::HWND window, int n);
// Dragged icons dropped on a palette window: the map's selection becomes a
// new model in its folder. 0 or an error.
int gdpal_drop_selection(win::HWND window, IconId icon, win::POINT point);
// Switches a palette to the category of a bank entry.
int gdpal_show_category(win::HWND window, int entry);
// The context menu's commands, as the menu runs them (the remembered point
// for Delete Icon is client coordinates).
int gdpal_command(win::HWND window, int command, win::POINT point);

// Where tests stand in for the author: the New Category name (1 with the
// text, 0 cancelled) and the question before a model is deleted (1 OK).
struct GdpalHooks {
  int (*ask_category)(std::string* name) = nullptr;
  int (*confirm_delete)(const char* name) = nullptr;
  int (*do_action)(struct EditAction* action) = nullptr;  // cmd_do_action
  int (*close_editor)() = nullptr;                        // the display editor's commit; 0 refuses
};
GdpalHooks& gdpal_hooks();
win::LRESULT gdpal_window_proc(win::HWND w, uint32_t msg, win::WPARAM wp, win::LPARAM lp);
