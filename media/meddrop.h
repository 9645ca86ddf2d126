// Files dropped from the desktop onto map, library, presentation and main
// windows: the drop target each such window gets, the list of dropped files
// read from the drop block (checked against its bytes), what the dragged
// files are and the feedback symbol they show, and the drop that imports
// them into the icon under the point or as new icons at the paste hand, into
// the display open for editing, or opens a dropped piece.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/fspglue.h"
#include "store/node.h"
#include "win/shell.h"
#include "win/user.h"

// Feedback symbols of the map and library windows.
constexpr int MEDDROP_SYMBOL_PICTURE = 502;
constexpr int MEDDROP_SYMBOL_MOVIE = 513;
constexpr int MEDDROP_SYMBOL_SOUND = 514;
constexpr int MEDDROP_SYMBOL_SEVERAL = 582;
// Key state bits of a drag.
constexpr uint32_t MEDDROP_KEY_RIGHT = 2;
constexpr uint32_t MEDDROP_KEY_SHIFT = 4;
// The drop answers.
constexpr uint32_t MEDDROP_EFFECT_NONE = 0;
constexpr uint32_t MEDDROP_EFFECT_COPY = 1;
constexpr uint32_t MEDDROP_EFFECT_LINK = 4;
constexpr int MEDDROP_NAME_MAX = 260;

struct VokDropTarget {
  win::HWND window = nullptr;
  win::WNDPROC old_proc = nullptr;
  uint32_t key_state = 0, key_at_enter = 0;
  bool entered = false;
  uint32_t categories = 0;
  IconId highlighted = 0;
  int symbol = 0;
  win::POINT last{};
};

// The dropped files of a drop block: the names that fit, at most 260
// characters each, of regular files (folders and devices are skipped).
// 8006 when the block holds no such file or is not a file list.
struct DroppedFileList {
  std::vector<std::string> names;
  size_t next = 0;
};
int meddrop_files_open(win::HDROP drop, DroppedFileList* list);
// The next file as a new path object (the caller frees it); 8006 at the end.
int meddrop_next_file(DroppedFileList* list, FilePath** path);
void meddrop_files_close(DroppedFileList* list);

// The categories of the files (their OR, 256 more for two or more; 32 for
// a right-button drag) and the symbol a map window shows for them (0:
// refused).
uint32_t meddrop_classify(const DroppedFileList& list, uint32_t key_state);
int meddrop_symbol(uint32_t categories);

// The window's drop target (null for a window that cannot take one); the
// platform's file drops reach it from then on. Revoking gives the window
// back its own handling and frees the target.
void* meddrop_register(win::HWND window);
void meddrop_revoke(void* target);

// A whole drag over the target: enter and over at the point, then the drop
// of the files with the key state. The effect (none, copy or link) and the
// last import's answer are handed out.
int meddrop_play(VokDropTarget* target, const DroppedFileList& files, win::POINT point, uint32_t key_state,
                 uint32_t* effect);
