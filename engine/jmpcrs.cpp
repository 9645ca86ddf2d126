// Jumps between pieces, and the return and resume steps of a quit.
#include "engine/jmpcrs.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "display/fx.h"
#include "display/fxplugin.h"
#include "display/fxset.h"
#include "display/sim.h"
#include "engine/exkernel.h"
#include "engine/exmenu.h"
#include "engine/exrec.h"
#include "engine/exvalues.h"
#include "engine/exwind.h"
#include "engine/jmpstk.h"
#include "engine/xv.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/wndpt.h"
#include "shell/stdfil_w.h"
#include "shell/tbar.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/tag.h"
#include "store/utils.h"

namespace {

constexpr IconAttrKey kResumeSetting = nd_attr_key(2, 0, 3, 0x08);
// The transition a piece is left with (the root's type byte 7), and where
// its root keeps a transition component's display name, symbol and saved
// properties.
constexpr IconAttrKey kFileTransition = nd_attr_key(4, 7, 0, 1);
constexpr int16_t kTransitionName = 63, kTransitionSymbol = 64, kTransitionProperties = 65;
constexpr int kVariablesRoom = 1024;
constexpr int kJumpMessage = 28;
constexpr int kNoMemoryForVariables = 4;
constexpr int kNameMax = 63;
constexpr int kCloseForJump = 3;
// Modes of the open for the presentation: 6 a jump, 7 a return (resumed
// from the records whatever the piece's setting), 3 the piece left opened
// again after a failed jump.
constexpr int kOpenJump = OPEN_FROM_PRESENTATION | OPEN_NO_RECALC;
constexpr int kOpenReturn = kOpenJump | OPEN_RESTORE_FORCE;
constexpr int kOpenAgain = OPEN_FROM_PRESENTATION | OPEN_RESTORE_FORCE;
// What the open answers for a file that is no piece it can open.
constexpr int kNotAPiece = 5000;
constexpr int kOtherKind = 5004;
constexpr int kOpenTitle = 1;    // string 1264 + 1
constexpr int kPieceFilter = 9;  // string 6758 + 9
// The learner's names go with every jump.
constexpr const char* kAlwaysPassed[] = {"UserName", "FirstName", "OrigWorkingDirectory"};

JmpHooks g_hooks;

std::string text_of(const PathObject* p) {
  char text[FSP_BUFFER] = {};
  if (p) fsp_get_text(p, text, sizeof text);
  return text;
}

// The resume file of the folder a path names (its name is replaced).
FilePath* resume_file_of(const FilePath* folder) {
  FilePath* p = folder ? fsp_copy(folder) : nullptr;
  if (p) jmp_resume_path(p);
  return p;
}

// The running piece's records file (whose folder is the records folder),
// as a path of its own; the records file open now when the piece has none
// (its records may be kept in memory only).
FilePath* records_folder() {
  if (const FilePath* own = open_current_piece().records_path) return fsp_copy(own);
  FilePath* p = nullptr;
  const char* text = exrec_open_path();
  if (!text || !*text || fsp_new_from_text(text, &p) != 0) return nullptr;
  return p;
}

struct Passed {
  std::string name;
  ExprValue value;
};

void free_passed(std::vector<Passed>* passed) {
  for (Passed& p : *passed) ev_free_value(&p.value);
  passed->clear();
}

// The items of a variable list: split at commas, blanks before each name
// skipped (and after it, which no name can hold).
std::vector<std::string> list_items(const char* list) {
  std::vector<std::string> items;
  std::string item;
  auto finish = [&] {
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    if (!item.empty()) items.push_back(item);
    item.clear();
  };
  for (const char* p = list; *p; ++p) {
    if (*p == ',') {
      finish();
    } else if (!item.empty() || (*p != ' ' && *p != '\t')) {
      item.push_back(*p);
    }
  }
  finish();
  return items;
}

bool read_into(std::vector<Passed>* passed, const char* name, int number) {
  Passed p;
  p.name.assign(name, std::min<size_t>(std::strlen(name), kNameMax));
  ev_init_value(&p.value);
  ex_get_variable(0, number, 0, &p.value);
  try {
    passed->push_back(p);
  } catch (const std::bad_alloc&) {
    ev_free_value(&p.value);
    return false;
  }
  return true;
}

// The values the list names, read from the running piece: every user
// variable whose whole name matches an item, and the learner's names.
bool collect(const char* list, std::vector<Passed>* passed) {
  struct Walk {
    std::vector<std::string> items;
    std::vector<Passed>* passed;
    bool ok = true;
  } walk{list_items(list), passed};
  ut_for_each_name(
      nd_make_id(static_cast<uint16_t>(ex_running_file() ? ex_running_file() : 1), 0),
      [](uint32_t, int number, const char* name, void* user) {
        auto* w = static_cast<Walk*>(user);
        for (const std::string& item : w->items)
          if (jmp_name_matches(item.c_str(), name)) {
            if (!read_into(w->passed, name, number)) w->ok = false;
            break;
          }
        return w->ok ? 1 : 0;
      },
      &walk);
  for (const char* name : kAlwaysPassed)
    if (const int number = sysvar_lookup(name); number > 0 && walk.ok)
      walk.ok = read_into(passed, name, number);
  if (!walk.ok) free_passed(passed);
  return walk.ok;
}

// The values go to the variables of the same names in the piece now
// running; those it lacks are dropped.
void hand_over(std::vector<Passed>* passed) {
  const int file = ex_running_file() ? ex_running_file() : 1;
  for (Passed& p : *passed) {
    const int number = ut_find_variable(0, file, p.name.c_str());
    if (number > 0) ex_set_variable(0, number, 0, &p.value);
  }
  free_passed(passed);
}

// The presentation window's settings that a jump keeps when the next
// piece has the same: its title bar, menu bar and overlay menu and its
// rectangle.
struct WindowSettings {
  int title_bar = 1, menu_bar = 1, overlay_menu = 0;
  win::RECT rect{};
  bool operator==(const WindowSettings& o) const {
    return title_bar == o.title_bar && menu_bar == o.menu_bar && overlay_menu == o.overlay_menu &&
           rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
           rect.bottom == o.rect.bottom;
  }
};

WindowSettings window_settings() {
  WindowSettings s;
  if (auto property = wndpt_hooks().piece_property) {
    if (property(WND_PROP_SIZE_OPTION) < 0) return s;
    s.title_bar = property(WND_PROP_TITLE_BAR);
    s.menu_bar = property(WND_PROP_MENU_BAR);
    s.overlay_menu = property(WND_PROP_OVERLAY_MENU);
    wnd_presentation_stored_rect(property(WND_PROP_SIZE_OPTION), &s.rect);
  }
  return s;
}

int locate_with_dialog(const PathObject* wanted, FilePath** chosen) {
  char name[FSP_BUFFER] = {};
  if (wanted) fsp_get_name(wanted, name, sizeof name);
  FileDialogRequest request;
  request.title_number = kOpenTitle;
  request.filter_number = kPieceFilter;
  request.folder_kind = 1;
  request.initial_name = name;
  request.result = chosen;
  request.use_default_ext = 1;
  if (stdfil_open_dialog(&request) == 1 && *chosen) return 1;
  fsp_free(*chosen);
  *chosen = nullptr;
  return 0;
}

int locate(const PathObject* wanted, FilePath** chosen) {
  *chosen = nullptr;
  return g_hooks.locate ? g_hooks.locate(wanted, chosen) : locate_with_dialog(wanted, chosen);
}

// The records file of a piece in a records folder: the folder with the
// piece's name and the extension "rec".
std::string records_file(const PathObject* folder, const PathObject* piece) {
  char base[FSP_BUFFER] = {}, dir[FSP_BUFFER] = {};
  fsp_get_base_name(piece, base, sizeof base);
  if (fsp_get_folder(folder, dir, sizeof dir) != 0) dir[0] = '\0';
  std::string text = dir;
  if (!text.empty() && text.back() != '\\' && text.back() != '/') text.push_back('\\');
  return text + base + ".rec";
}

// The target as given, else (unless it is to be taken exactly) with the
// piece extension; null when neither exists.
FilePath* find_target(const PathObject* target, int exact) {
  FilePath* path = static_cast<FilePath*>(fsp_copy(target));
  if (!path || fs_file_exists(path)) return path;
  fs_take_error();
  if (!exact) {
    char name[FSP_BUFFER] = {};
    fsp_get_name(path, name, sizeof name);
    fsp_set_name(path, (std::string(name) + ".Q5P").c_str());
    if (fs_file_exists(path)) return path;
    fs_take_error();
  }
  fsp_free(path);
  return nullptr;
}

// Writes the open records file whole to a path.
void write_records_copy(const std::string& text) {
  FilePath* to = nullptr;
  if (fsp_new_from_text(text.c_str(), &to) == 0 && to) {
    FileCopyRequest copy{EXREC_SLOT, to, 0, 0};
    cl_write_file_copy(&copy);
  }
  fsp_free(to);
}

// The transition the caller appears through is the piece left's own; that
// piece is closed by then, so what the transition needs goes into the
// pending transition record first: its smoothness and duration, and for a
// transition component its symbol, display name and saved properties.
void keep_file_transition(IconId root, int number) {
  PendingTransition* p = nullptr;
  if (!fx_pending_lock(&p)) return;
  if (p->settings) mem_free(p->settings);
  *p = PendingTransition{};
  if (number == FX_PLUGIN) {
    nd_get_str(root, kTransitionSymbol, p->symbol, sizeof p->symbol);
    nd_get_str(root, kTransitionName, p->name, sizeof p->name);
    p->symbol[sizeof p->symbol - 1] = p->name[sizeof p->name - 1] = '\0';
    const uint16_t size = nd_get_len(root, kTransitionProperties);
    if (size > 0) {
      const win::HGLOBAL copy = nd_get_hand(root, kTransitionProperties);
      if (copy && copy != TAG_NO_MEMORY) {
        p->settings = copy;
        p->settings_size = size;
      }
    }
  }
  TransitionSettings settings{};
  fx_icon_settings(root, kTransitionName, &settings);
  p->smoothness = settings.chunk;
  p->duration = settings.duration;
  p->pending = 1;
  fx_pending_unlock();
}

int g_jumping = 0;

// Lets the toolbar show again however the jump ends, unless the piece
// then running keeps it away.
struct ToolbarHeldAway {
  ToolbarHeldAway() {
    ++g_jumping;
    tbar_allow(0);
  }
  ~ToolbarHeldAway() {
    --g_jumping;
    tbar_allow(1);
    ex_menu_settle_toolbar();
  }
};

}  // namespace

int jmp_in_progress() {
  return g_jumping > 0 ? 1 : 0;
}

JmpHooks& jmp_hooks() {
  return g_hooks;
}

int jmp_name_matches(const char* pattern, const char* name) {
  // Greedy matching with one point to go back to: the last "*" seen.
  const char *p = pattern, *n = name, *star = nullptr, *resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p &&
               std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return 0;
    }
  }
  while (*p == '*') ++p;
  return *p ? 0 : 1;
}

int jmp_to_piece(const PathObject* target, const PathObject* folder, const char* variables, int flags,
                 PathObject* left) {
  if (g_hooks.to_piece) return g_hooks.to_piece(target, folder, variables, flags, left);
  if (!target) return 0;
  std::vector<Passed> passed;
  if (variables && *variables && !collect(variables, &passed)) {
    show_message(kJumpMessage, kNoMemoryForVariables);
    return 0;
  }
  ToolbarHeldAway toolbar;
  if (flags & JMP_RESTART) ex_restart(0);
  ex_flush_display();

  CurrentPieceRecord& current = open_current_piece();
  FilePath* previous = current.path ? fsp_copy(current.path) : nullptr;
  FilePath* previous_records = current.records_path ? fsp_copy(current.records_path) : nullptr;
  if (left && previous) fsp_assign(left, previous);
  const WindowSettings before = window_settings();
  auto finish = [&](int answer) {
    free_passed(&passed);
    fsp_free(previous);
    fsp_free(previous_records);
    return answer;
  };
  const PathObject* records_folder_path = folder ? folder : previous ? previous : target;
  // The file is found while the piece left still runs: a learner who
  // cancels locating it goes on where they were.
  FilePath* path = find_target(target, flags & JMP_RESUME);
  if (!path && !locate(target, &path)) return finish(0);

  // The piece left is reopened where it stood should the jump fail, and a
  // return comes back to the calling point: its place is written now,
  // whatever its Resume setting, and onto disk when its records are kept
  // in memory only (a piece without the Resume setting). For a return the
  // records also go into the jump's records folder under the caller's
  // name, where the return looks for them.
  ex_save_state(1);
  if (exrec_is_open() && previous) {
    const std::string own = previous_records ? text_of(previous_records) : std::string();
    const std::string carried = (flags & JMP_RETURN) ? records_file(records_folder_path, previous) : "";
    const char* open_now = exrec_open_path();
    if (!*open_now && !own.empty()) write_records_copy(own);
    if (!carried.empty() &&
        str_compare_nocase_plain(carried.c_str(), *open_now ? open_now : own.c_str()) != 0)
      write_records_copy(carried);
  }
  if (open_piece_is_open()) {
    char name[FSP_BUFFER] = {};
    fsp_get_name(path, name, sizeof name);
    const int closing = cl_close_file_ask(current.file, current.path, kCloseForJump, name, 1,
                                          (flags & JMP_RETURN) ? 1 : 0, 0, 1, 0);
    if (!closing) {
      fsp_free(path);
      return finish(0);
    }
    cl_close_current_piece(0);
  }
  // The piece left's values go with it: the next piece starts from its own.
  ex_forget_running_values();

  // Should the jump fail, the piece left opens again and goes on.
  auto reopen = [&] {
    if (previous) {
      const std::string records = previous_records ? text_of(previous_records) : std::string();
      open_into_piece_slot(text_of(previous).c_str(), records.empty() ? nullptr : records.c_str(),
                           kOpenAgain);
    }
    return finish(0);
  };
  for (;;) {
    const std::string records = records_file(records_folder_path, path);
    const int r = open_into_piece_slot(text_of(path).c_str(), records.c_str(),
                                       (flags & JMP_FORCE_RESUME) ? kOpenReturn : kOpenJump);
    if (r == 0) break;
    FilePath* chosen = nullptr;
    if ((r == kNotAPiece || r == kOtherKind) && locate(path, &chosen)) {
      fsp_free(path);
      path = chosen;
      continue;
    }
    fsp_free(path);
    return reopen();
  }
  fsp_free(path);

  hand_over(&passed);
  // The presentation window stays when the new piece wants it as the old
  // one had it; otherwise it is made again to the new piece's settings.
  if (win::HWND window = sim_window()) {
    if (window_settings() == before)
      sim_place_window(window, 1);
    else
      sim_close_window(0);
  }
  sim_open_window(win::HWND{});
  ex_invalidate_stage();
  return finish(1);
}

int jmp_return(int restart) {
  FilePath *piece = nullptr, *folder = nullptr;
  char variables[kVariablesRoom] = {};
  if (!jmp_pop(&piece, &folder, variables, sizeof variables)) return 0;
  FilePath* resume = resume_file_of(folder);
  FilePath* left = fsp_new();
  const int file = ex_running_file();
  const IconId root = file ? nd_make_id(static_cast<uint16_t>(file), 1) : 0;
  const int transition = root ? nd_get_attr(root, kFileTransition) : 0;
  if (root) keep_file_transition(root, transition);
  const int flags = JMP_FORCE_RESUME | JMP_RESUME | (restart ? JMP_RESTART : 0);
  const int jumped = left && jmp_to_piece(piece, folder, variables[0] ? variables : nullptr, flags, left);
  if (jumped) {
    // The caller comes back through the transition the piece left has.
    ex_reset_transition();
    ex_put_pending_transition(transition);
    if (resume && fs_file_exists(resume)) fs_delete_file(resume);
  } else {
    jmp_push(piece, folder, variables[0] ? variables : nullptr);
  }
  for (FilePath* p : {piece, folder, resume, left})
    if (p) fsp_free(p);
  return 1;
}

void jmp_end_session(int code) {
  if (code < 1 || code > 3) return;
  FilePath* folder = records_folder();
  FilePath* resume = resume_file_of(folder);
  if (!resume) {
    if (folder) fsp_free(folder);
    return;
  }
  const int file = ex_running_file();
  const bool resumable = file && nd_get_attr(nd_make_id(file, 1), kResumeSetting);
  const FilePath* piece = open_current_piece().path;
  if ((jmp_stack_count() > 0 || resumable) && piece) {
    // The current piece goes on top for the file only: the stack in memory
    // stays as the calls left it.
    if (jmp_push(piece, folder, nullptr)) {
      jmp_save_resume(resume);
      FilePath *p = nullptr, *f = nullptr;
      char none[2] = {};
      if (jmp_pop(&p, &f, none, sizeof none)) {
        fsp_free(p);
        fsp_free(f);
      }
    }
  } else if (fs_file_exists(resume)) {
    fs_delete_file(resume);
  }
  fsp_free(resume);
  fsp_free(folder);
}
