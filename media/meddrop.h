// Files dropped from the desktop onto map, library, presentation and main
// windows: the drop target each such window gets, the list of dropped files
// read from the drop block (checked against its bytes), what the dragged
// files are and the feedback symbol they show, and the drop that imports
// them into the icon under the point or as new icons at the paste hand, into
// the display open for editing, or opens a dropped piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "components/viewer/vwcom.h"
#include "frame/fspglue.h"
#include "host/vokabi.h"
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

// The dropped files of a drop block: the names that fit, at most 260
// characters each, of regular files (folders and devices are skipped).
// 8006 when the block holds no such file or is not a file list.
struct DroppedFileList {
  std::vector<std::string> names;
  size_t next = 0;
};

// The answers of the drag steps besides 0.
constexpr uint32_t MEDDROP_E_ARGUMENT = 0x80040001u;
constexpr uint32_t MEDDROP_S_CANCELLED = 0x00040101u;
// The symbol a piece dragged over the main window shows.
constexpr int MEDDROP_SYMBOL_PIECE = 43;

enum class MedDropFamily { kNone, kPresentation, kMap, kMain };

struct VokDropTarget {
  win::HWND window = nullptr;
  win::WNDPROC old_proc = nullptr;
  uint32_t key_state = 0, key_at_enter = 0;
  // The dragged files, held from the enter to the leave or the drop.
  DroppedFileList files;
  bool holding = false;
  // The first over of a drag chooses the family and runs its enter; a
  // refused enter refuses the rest of the drag.
  bool entered = false, refused = false;
  MedDropFamily family = MedDropFamily::kNone;
  uint32_t categories = 0;
  IconId highlighted = 0;
  // Symbol feedback (map, library and main windows).
  win::HDC symbol_dc{};
  int symbol = 0, symbol_width = 0, symbol_height = 0;
  bool symbol_shown = false;
  win::POINT last{};
  // Rectangle feedback (presentation window): the outline of the dragged
  // object's size centred on the point.
  win::HDC rect_dc{};
  bool rect_shown = false, size_pending = false;
  win::POINT rect_last{};
  int drag_width = 0, drag_height = 0;
  // The last import's answer of the drop.
  int result = 0;
  // The target's interface, when it is an instance of the registry's
  // drop-target class (this is then its own data); none for a target made
  // without the registry.
  VokInterface* face = nullptr;
  // Whether the media services' drop services hold the target (else the
  // window's own procedure is replaced to take the drops).
  bool registered = false;
};

// The registry's drop-target class (host class VokDropTarget): a
// VokDropTarget is its instance's own data, IDropTarget its one interface,
// whose table goes on past the drag steps (slots 3 to 6) with the class's
// own operations. Points of slots 15 on are in the window's client area;
// the tests answer 1 or 0.
struct MedDropTargetOps {
  VwDropTargetOps drag;
  VokResult (*is_copy)(VokInterface* self);
  VokResult (*is_right_drag)(VokInterface* self);
  VokResult (*can_accept)(VokInterface* self);
  VokResult (*classify)(VokInterface* self, uint32_t* categories);
  VokResult (*drop_rect)(VokInterface* self, win::RECT* rect);
  VokResult (*answer_zero)(VokInterface* self);
  VokResult (*nothing)(VokInterface* self);
  VokResult (*has_symbol_feedback)(VokInterface* self);
  VokResult (*begin_symbol_feedback)(VokInterface* self, VwPoint point, int symbol);
  VokResult (*move_symbol_feedback)(VokInterface* self, VwPoint point);
  VokResult (*end_symbol_feedback)(VokInterface* self);
  // Presentation (slots 18 to 23: test, enter, over, leave, drop, import),
  // map (24 to 28), library (29 to 33) and main-window (34 to 38)
  // families. Enter and over answer 1 when they take the drag; drop the
  // last import's answer, or MEDDROP_S_CANCELLED when nothing was dropped.
  struct Family {
    VokResult (*test)(VokInterface* self);
    VokResult (*enter)(VokInterface* self, VwPoint point);
    VokResult (*over)(VokInterface* self, VwPoint point);
    VokResult (*leave)(VokInterface* self);
    VokResult (*drop)(VokInterface* self, VwPoint point);
  };
  Family presentation;
  VokResult (*presentation_import)(VokInterface* self, VwPoint point);
  Family map, library, main;
};
static_assert(offsetof(MedDropTargetOps, is_copy) == 7 * sizeof(void*));
static_assert(offsetof(MedDropTargetOps, presentation) == 18 * sizeof(void*));
static_assert(offsetof(MedDropTargetOps, map) == 24 * sizeof(void*));
static_assert(offsetof(MedDropTargetOps, main) == 34 * sizeof(void*));
static_assert(sizeof(MedDropTargetOps) == 39 * sizeof(void*));

// The operations of the class's interface (the count handed out), which
// the host's class table takes.
const VokOp* meddrop_target_ops(int* count);
// The target behind an interface of the class.
VokDropTarget* meddrop_target_of(VokInterface* face);

int meddrop_files_open(win::HDROP drop, DroppedFileList* list);
// The same for a data object of the media services: its first format named
// kVokCfFormat_DraggedFiles, counted and named by the drop services.
int meddrop_files_of(VokInterface* data, DroppedFileList* list);
// The next file as a new path object (the caller frees it); 8006 at the end.
int meddrop_next_file(DroppedFileList* list, FilePath** path);
void meddrop_files_close(DroppedFileList* list);

// The categories of the files (their OR, 256 more for two or more; 32 for
// a right-button drag) and the symbol a map window shows for them (0:
// refused).
uint32_t meddrop_classify(const DroppedFileList& list, uint32_t key_state);
int meddrop_symbol(uint32_t categories);

// Makes the window's drop target (an instance of the registry's class,
// else one of the program's own) and registers it with the media
// services' drop services, which hand it the files dropped on the window
// from then on (without the services the window's own procedure is
// replaced to take them). The handle of the registration, null for a
// window that cannot take one. Revoking gives the window back its own
// handling and frees the target.
void* meddrop_register(win::HWND window);
void meddrop_revoke(void* registration);
// The registered window's target, or null.
VokDropTarget* meddrop_target_for(win::HWND window);
// Before the host stops: the targets that are instances of its class
// become the program's own, taking drops through their windows'
// procedures, so that none outlives the host's memory.
void meddrop_host_stopping();

// The steps of a drag over the target, as the platform's drag loop calls
// them, with points on the screen and the key state (MEDDROP_KEY_*). Each
// answers 0, MEDDROP_E_ARGUMENT without files or effect, and the drop
// MEDDROP_S_CANCELLED when no family takes it. The effect is none, copy or
// link (Shift); while dragging, feedback is drawn in the window: a symbol
// for the dragged files, or the icon that would take them highlighted, or
// on the presentation window an outline.
uint32_t meddrop_drag_enter(VokDropTarget* target, const DroppedFileList* files, uint32_t key_state,
                            win::POINT screen, uint32_t* effect);
uint32_t meddrop_drag_over(VokDropTarget* target, uint32_t key_state, win::POINT screen, uint32_t* effect);
uint32_t meddrop_drag_leave(VokDropTarget* target);
uint32_t meddrop_drop(VokDropTarget* target, const DroppedFileList* files, uint32_t key_state,
                      win::POINT screen, uint32_t* effect);
bool meddrop_has_symbol_feedback(const VokDropTarget* target);
// The window the target serves, when it takes drops now (no blocking
// window open): the family that takes them.
MedDropFamily meddrop_family(const VokDropTarget* target);

// A whole drag over the target at a point of its client area: enter, one
// over, then the drop of the files with the key state. The effect (none,
// copy or link) and the last import's answer are handed out.
int meddrop_play(VokDropTarget* target, const DroppedFileList& files, win::POINT point, uint32_t key_state,
                 uint32_t* effect);
