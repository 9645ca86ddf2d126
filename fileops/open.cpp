// Opening a piece into its slot, new pieces and their defaults, and the
// helpers of the current piece's names.
#include "fileops/open.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/color.h"
#include "display/color_w.h"
#include "display/dispobj.h"
#include "engine/exrec.h"
#include "engine/exvalues.h"
#include "engine/pending.h"
#include "engine/xv.h"
#include "expr/evxvert.h"
#include "expr/sysvar.h"
#include "fileops/cllibs.h"
#include "fileops/close.h"
#include "fileops/clwin.h"
#include "fileops/oserr.h"
#include "fileops/q4conv.h"
#include "fileops/save.h"
#include "fileops/tempfile.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/main2_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "frame/version.h"
#include "frame/wndpt.h"
#include "media/olecont.h"
#include "shell/cmddisp.h"
#include "shell/mapwin.h"
#include "shell/mark.h"
#include "shell/mndyn.h"
#include "shell/pending.h"
#include "shell/stdfil_w.h"
#include "shell/wind_a.h"
#include "store/ndattr.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "text/spell.h"
#include "toolbox/tbattrib.h"

namespace {
CurrentPieceRecord g_record;
int g_cur_file = 0;
bool g_piece_open = false;
int g_pending_conversion = 0;
bool g_presentation_only = false;
win::HWND g_presentation{};
win::RECT g_presentation_client{};

constexpr int kOpenTitle = 1;    // string 1264 + 1
constexpr int kPieceFilter = 9;  // string 6758 + 9
constexpr int kKindNewFile = 205;
constexpr int kKindGuideObjects = 204;
constexpr int kMsgLocked = 14;
constexpr int kMsgFileError = 15;
constexpr int kMsgNoRoomToEdit = 50;
constexpr int kMsgRemovable = 52;
constexpr int kStrUntitled = 1508;
constexpr int kStrContinue = 50;
constexpr int kStrExtensions = 1472;
constexpr int16_t kTagTitle = 20;
constexpr int16_t kTagWaitLabel = 22;
constexpr int16_t kTagWaitLabelText = 23;
constexpr int16_t kTagShellVersion = 59;
constexpr uint32_t kMinimumMemory = 0x10000;
constexpr int64_t kMinimumDiskToEdit = 0x4fff;
constexpr int64_t kNewFileRoom = 20480;
constexpr IconAttrKey kRecordsWanted = 0x2000308;
constexpr IconAttrKey kRecordsReady = 0x2080410;

// The folders of the system variable SearchPath, ";"-separated.
const char* search_path_text() {
  static std::string text;
  text.clear();
  // By its number: a look-up by name would build the names' index, kept
  // from then on, for a file merely not found where it was.
  ExprValue v;
  ev_init_value(&v);
  ex_get_variable(0, SV_SEARCH_PATH, 0, &v);
  text = ev_value_as_text(&v);
  ev_free_value(&v);
  for (char& c : text) {
    if (c == ',') c = ';';
  }
  return text.c_str();
}

OpenEngineHooks& engine() {
  static OpenEngineHooks hooks{ex_resume_records, ex_start_records, ex_stop, ex_save_state, search_path_text};
  return hooks;
}

std::string text_of(const PathObject* path) {
  char text[FSP_BUFFER] = "";
  if (path) fsp_get_text(path, text, sizeof text);
  return text;
}
std::string display_of(const PathObject* path) {
  char text[FSP_BUFFER] = "";
  if (path) fsp_get_display_text(path, text, sizeof text, 0);
  return text;
}

uint64_t memory_left() {
  win::MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  win::GlobalMemoryStatus(&status);
  return status.dwAvailPhys;
}

int64_t disk_free(const PathObject* path) {
  return fsp_free_space(path);
}

bool is_read_only_file(const PathObject* path) {
  const std::string text = text_of(path);
  const win::DWORD attributes = win::GetFileAttributesA(text.c_str());
  return attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_READONLY);
}

void set_path(FilePath** place, const char* text) {
  fsp_free(*place);
  *place = nullptr;
  if (text && *text) fsp_new_from_text(text, place);
}

void root_put_u16_pair(IconId root, int16_t tag, uint16_t first, uint16_t second) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8),
                            static_cast<uint8_t>(second), static_cast<uint8_t>(second >> 8)};
  nd_put_block(root, tag, bytes, sizeof bytes);
}

void report_open_error(const char* display_name, int error) {
  show_message(kMsgFileError, 1, display_name, oserr_error_text(error));
}

// The engine's records of the piece: restored, or started afresh when the
// author asks (button held) or when there are none to restore.
int open_learner_records(const char* records_path, int flags, bool button_held, const char* name) {
  bool restart = false;
  if (button_held) {
    // Restarting throws the learner's saved work away: ask first.
    restart = show_message(OPEN_MSG_RESTART_RECORDS, name) == 1;
    if (!restart) return 0;
  } else {
    const int r = engine().restore ? engine().restore(records_path, flags & OPEN_RESTORE_FORCE) : 0;
    if (r == 0) return 0;
    if (r == 1223) return r;
    if (r != 3 && r != 5001 && r != 5002) return r;
    restart = true;
  }
  if (!engine().start) return 0;
  const bool wanted = nd_get_attr(nd_make_id(1, 1), kRecordsWanted) != 0;
  if (wanted && records_path && *records_path) {
    FilePath* p = nullptr;
    if (fsp_new_from_text(records_path, &p) == 0) {
      fs_delete_file(p);
      fs_take_error();
    }
    fsp_free(p);
  }
  return engine().start(wanted ? records_path : nullptr);
}
}  // namespace

OpenEngineHooks& open_engine_hooks() {
  return engine();
}

CurrentPieceRecord& open_current_piece() {
  return g_record;
}
int cur_piece_file() {
  return g_cur_file;
}
void cur_piece_set_file(int file) {
  g_cur_file = file;
}
int open_piece_is_open() {
  return g_piece_open ? 1 : 0;
}
void open_set_piece_open(int open) {
  g_piece_open = open != 0;
}
int open_root_map_has_icons() {
  if (!g_piece_open || !g_cur_file || !nd_file_is_open(g_cur_file)) return 0;
  return nd_child_list_count(nd_make_id(g_cur_file, 1), ND_LIST_MAIN) > 0 ? 1 : 0;
}
int open_piece_display_path(char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (!g_piece_open || !g_record.path || nd_file_is_untitled(g_record.file)) return 0;
  std::snprintf(out, static_cast<size_t>(size), "%s", text_of(g_record.path).c_str());
  return out[0] ? 1 : 0;
}

uint32_t open_text_fingerprint(const char* drive, const char* folder, const char* type, const char* name) {
  uint32_t value = 0;
  uint32_t n = 0;
  for (const char* text : {drive, folder, type, name}) {
    for (const char* c = text ? text : ""; *c; ++c, ++n)
      value ^= static_cast<uint32_t>(static_cast<uint8_t>(*c)) << (8 * (n % 4));
  }
  return value;
}

uint32_t open_path_fingerprint(const PathObject* path) {
  char root[FSP_BUFFER] = "", folder[FSP_BUFFER] = "", name[FSP_BUFFER] = "";
  uint8_t type[8] = {};
  if (!path) return 0;
  fsp_get_root(path, root, sizeof root);
  fsp_get_folder(path, folder, sizeof folder);
  fsp_get_name(path, name, sizeof name);
  fsp_get_type(path, type);
  char type_text[4] = {static_cast<char>(type[0]), static_cast<char>(type[1]), static_cast<char>(type[2]), 0};
  return open_text_fingerprint(root, folder, type_text, name);
}

int open_extension(int kind, char* out, int size) {
  return str_load_resource(out, size, kStrExtensions, kind);
}

int open_name_with_extension(const char* path, int kind, char* out, int size) {
  static const int kKinds[] = {0, 12, 3, 1, 13};
  if (kind < 0 || kind > 4 || !out || size <= 0) return 8004;
  FilePath* p = nullptr;
  if (int r = fsp_new_from_text(path, &p)) return r;
  char base[FSP_BUFFER] = "", ext[16] = "";
  fsp_get_base_name(p, base, sizeof base);
  fsp_free(p);
  open_extension(kKinds[kind], ext, sizeof ext);
  std::snprintf(out, static_cast<size_t>(size), "%s.%s", base, ext);
  return 0;
}

int open_piece_title(char* out, int size, int full) {
  if (!out || size <= 0) return 8004;
  out[0] = '\0';
  if (!g_record.path || nd_file_is_untitled(g_record.file)) {
    return str_load_resource(out, size, kStrUntitled, 0) > 0 ? 0 : 7004;
  }
  char name[FSP_BUFFER] = "", ext[16] = "";
  fsp_get_name(g_record.path, name, sizeof name);
  g_record.path->GetExtension(ext, sizeof ext);
  bool strip = !full;
  if (strip) {
    strip = false;
    for (int kind : {0, 1, 9}) {
      char known[16] = "";
      open_extension(kind, known, sizeof known);
      if (ext[0] && str_compare_nocase(ext, known) == 0) strip = true;
    }
  }
  if (strip) fsp_get_base_name(g_record.path, name, sizeof name);
  std::snprintf(out, static_cast<size_t>(size), "%s", name);
  return 0;
}

void open_file_title(char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (g_cur_file && nd_file_is_open(g_cur_file) &&
      nd_get_str(nd_make_id(g_cur_file, 1), kTagTitle, out, static_cast<uint16_t>(size)) && out[0])
    return;
  open_piece_title(out, size, 0);
}

void open_set_file_title(const char* text) {
  if (!g_cur_file || !nd_file_is_open(g_cur_file)) return;
  const IconId root = nd_make_id(g_cur_file, 1);
  char name[FSP_BUFFER] = "";
  open_piece_title(name, sizeof name, 0);
  if (!text || !*text || std::strcmp(text, name) == 0) {
    nd_delete_block(root, kTagTitle);
  } else {
    nd_put_str(root, kTagTitle, text);
  }
}

int open_left_button_down() {
  return (win::GetAsyncKeyState(win::VK_LBUTTON) & 0x8000) ? 1 : 0;
}

void open_warn_removable(const PathObject* path) {
  if (path && fs_drive_type(path) == win::DRIVE_REMOVABLE) show_message(kMsgRemovable);
}

int open_locate_file(const char* path, FilePath** out) {
  if (!out) return 0;
  *out = nullptr;
  FilePath* p = nullptr;
  if (!path || fsp_new_from_text(path, &p) != 0) return 0;
  if (fs_file_exists(p)) {
    *out = p;
    return 1;
  }
  const char* folders = engine().search_path ? engine().search_path() : nullptr;
  FilePath* found = nullptr;
  if (folders && *folders && fs_search_folder_list(p, folders, &found)) {
    fsp_free(p);
    *out = found;
    return 1;
  }
  if (g_record.path) {
    char folder[FSP_BUFFER] = "", name[FSP_BUFFER] = "";
    fsp_get_folder(g_record.path, folder, sizeof folder);
    fsp_get_name(p, name, sizeof name);
    FilePath* here = nullptr;
    if (fsp_new_from_folder(folder, &here) == 0 && fsp_set_name(here, name) == 0 && fs_file_exists(here)) {
      fsp_free(p);
      *out = here;
      return 1;
    }
    fsp_free(here);
  }
  fsp_free(p);
  fs_take_error();
  return 0;
}

int open_record_file(CurrentPieceRecord* record, int library, int keep_read_only, const char* display_name,
                     int* converted, int* temporary) {
  if (converted) *converted = 0;
  if (temporary) *temporary = 0;
  if (!record || !record->path) return 8004;
  std::string shown = display_name && *display_name ? display_name : display_of(record->path);
  if (!fs_file_exists(record->path)) {
    fs_take_error();
    // A missing library is looked for by the library code, which asks.
    if (!library) report_open_error(shown.c_str(), 2);
    return 2;
  }
  record->fingerprint = open_path_fingerprint(record->path);
  // A packaged file is never written: the runtime only reads it.
  bool writing = !keep_read_only && !g_presentation_only && !is_read_only_file(record->path);
  bool warn_shared = false;
  bool converted_once = g_presentation_only;
  const uint32_t signature = library ? (g_presentation_only ? RM_SIG_PACKAGED_LIBRARY : RM_SIG_LIBRARY)
                                     : (g_presentation_only ? RM_SIG_PACKAGED_PIECE : RM_SIG_PIECE);
  int error = 0;
  for (;;) {
    // Another running copy holding the file open for writing would
    // overwrite this copy's saves, or have its own overwritten. A library
    // it holds is still read here, as one in another author's hands is:
    // only a writer would clash with it.
    if (int elsewhere = library && !writing ? 0 : file_open_elsewhere(record->path, 0)) {
      if (library) {
        writing = false;
        warn_shared = true;
        continue;
      }
      error = elsewhere;
      break;
    }
    RecordFileOpen request{record->path, record->file, 0, ut_record_file_header, signature, 0};
    // A piece or library of an earlier version is converted into a new
    // file; the converted copy itself needs nothing more.
    q4_offer_conversion(!converted_once);
    int r = nd_file_open(record->file, &request, writing, ut_record_file_header, signature);
    q4_offer_conversion(false);
    const bool full_disk = r == 112;
    if (writing && (r == 5 || r == 112)) {
      // Not writable after all, or no room to work in: only reading is left.
      if (r == 5) {
        writing = false;
        continue;
      }
    }
    if (r == 0 || full_disk) {
      if (r == 0 && memory_left() < kMinimumMemory) {
        show_message(kMsgFileError, 4, shown.c_str());
        nd_file_close(record->file);
        return 8;
      }
      const int64_t free_bytes = disk_free(record->path);  // -1: not known
      const bool room = free_bytes < 0 || free_bytes > kMinimumDiskToEdit;
      if (!writing || (room && !full_disk)) {
        // A library that only reading could open is first said to be in
        // another author's hands; every file open for reading only is then
        // said to be locked, and the author may still turn it down.
        if (warn_shared) show_message(kMsgLocked, 3);
        if (!writing && !g_presentation_only && show_message(kMsgLocked, 1) != 1) {
          nd_file_close(record->file);
          return 5;
        }
        break;
      }
      if (r == 0) nd_file_close(record->file);
      char drive[FSP_BUFFER] = "";
      fsp_get_root(record->path, drive, sizeof drive);
      if (show_message(kMsgNoRoomToEdit, drive) != 1) return 112;
      writing = false;
      continue;
    }
    if (r == 2 || r == 3 || r == 1005) {
      if (library) return r;
      error = r;
      break;
    }
    if (r == RM_ERR_OLD_VERSION && !converted_once) {
      // An earlier version: a converted copy in a new file is opened in its
      // place, and the author's file is left as it was. A library's entry
      // takes the copy's path from the caller.
      FilePath* made = nullptr;
      int report = 1;
      const int kind = library ? Q4_LIBRARY : Q4_PIECE;
      const int c = q4_convert_file(record->path, kind, record->file, &made, &report);
      if (c) {
        if (!report) return c;
        error = c == RM_ERR_NEW_VERSION ? RM_ERR_OLD_VERSION : c;
        break;
      }
      fsp_free(record->path);
      record->path = made;
      record->fingerprint = open_path_fingerprint(record->path);
      shown = display_of(record->path);
      converted_once = true;
      if (converted) *converted = 1;
      writing = !keep_read_only;
      continue;
    }
    if (r == RM_ERR_UNREADABLE) {
      error = r;
      break;
    }
    if (library && writing) {
      writing = false;
      warn_shared = true;
      continue;
    }
    error = r;
    break;
  }
  if (error) {
    report_open_error(shown.c_str(), error);
    return error;
  }
  open_warn_removable(record->path);
  if (!library && !g_presentation_only) menu_update_recent_files(text_of(record->path).c_str());
  return 0;
}

int open_into_piece_slot(const char* path, const char* records_path, int flags) {
  // The slot holds one piece: the open one is closed (with its question)
  // by the caller first, never overwritten here.
  if (g_piece_open) return 8017;
  const bool held = !records_path && open_left_button_down();
  set_path(&g_record.path, path);
  if (!g_record.path) return 8;
  g_pending_conversion = 0;
  g_record.file = 1;
  int converted = 0, temporary = 0;
  // The piece is the current file while it loads, so that what is kept only
  // for the current piece (variables, title hashes, the flowline marks) is
  // read with it.
  const int was_current = cur_piece_file();
  cur_piece_set_file(g_record.file);
  int error = open_record_file(&g_record, 0, 0, nullptr, &converted, &temporary);
  const bool opened = error == 0;
  if (error) cur_piece_set_file(was_current);
  if (!error) {
    cur_piece_set_file(g_record.file);
    const IconId root = nd_make_id(g_record.file, 1);
    if (nd_get_len(root, kTagShellVersion) == 0)
      root_put_u16_pair(root, kTagShellVersion, 0, static_cast<uint16_t>(g_record.file));
    g_piece_open = true;
    // Relative library paths are taken from the piece's folder.
    clib_open_file_libraries(g_record.file, 0, 0, 1);
    // The libraries whose windows were open when the piece was saved.
    clwnd_reopen_windows(win::HWND{});
    char records[FSP_BUFFER] = "";
    if (records_path && *records_path) {
      std::snprintf(records, sizeof records, "%s", records_path);
    } else {
      ex_records_path(text_of(g_record.path).c_str(), nullptr, records, sizeof records);
    }
    set_path(&g_record.records_path, records);
    char name[FSP_BUFFER] = "";
    open_piece_title(name, sizeof name, 1);
    error = open_learner_records(records, flags, held, name);
    if (error == 1223) {
      cl_close_file_record(&g_record);
      return error;
    }
    if (error) report_open_error(display_of(g_record.path).c_str(), error);
  }
  if (error) {
    if (engine().reset) engine().reset();
    if (opened) {
      cl_close_file_record(&g_record);
    } else {
      fsp_free(g_record.path);
      fsp_free(g_record.records_path);
      g_record = CurrentPieceRecord{};
    }
    g_piece_open = false;
    return error;
  }
  // A piece opened under the presentation window goes on with the
  // engine's current calculation, unless the caller starts it itself.
  const bool rerun = g_presentation && !(flags & OPEN_NO_RECALC);
  if (g_presentation_only) {
    if (rerun) ex_rerun_current_calc();
    return 0;
  }
  // The caption and border sizes the piece asks of the system, and the
  // movie player its movies may need (started once, when the settings
  // allow).
  wnd_force_old_metrics();
  main_start_quicktime();
  // The windows stand where they stood when the piece was saved (around
  // the presentation window already open when a running piece jumped
  // here), unless the author held the button to open the piece bare; the
  // display editor takes the piece's current attributes.
  wind_restore_layout(held ? 0 : 1, (flags & OPEN_FROM_PRESENTATION) ? 1 : 0);
  tb_load_settings();
  spell_load_word_lists(1, 0);
  const IconId root = nd_make_id(g_record.file, 1);
  if (!map_window_of(root)) map_open_window(root, win::HWND{});
  // A piece jumped to from the running presentation shows on its own
  // background there.
  if (flags & OPEN_FROM_PRESENTATION) dobj_set_background_color(color_file_background());
  color_install_file_palette();
  if (rerun) ex_rerun_current_calc();
  if (ole_is_available()) ole_open_document();
  return 0;
}

void sim_register_for_open(win::HWND window) {
  g_presentation = window;
  sim_take_client_rect(window);
}
void sim_take_client_rect(win::HWND window) {
  if (!window || window != g_presentation) return;
  win::GetClientRect(window, &g_presentation_client);
}
void sim_unregister_for_open(win::HWND window) {
  if (window != g_presentation) return;
  g_presentation = win::HWND{};
  g_presentation_client = win::RECT{};
}
win::HWND open_registered_presentation(win::RECT* client) {
  if (client) *client = g_presentation_client;
  return g_presentation;
}

void open_set_presentation_only(int on) {
  g_presentation_only = on != 0;
}
int open_presentation_only() {
  return g_presentation_only ? 1 : 0;
}

int open_path(const char* path) {
  return open_into_piece_slot(path, nullptr, 0) == 0 ? 1 : 0;
}

int open_check_piece_file(const char* path) {
  FilePath* p = nullptr;
  if (!path || fsp_new_from_text(path, &p) != 0 || !p) {
    fsp_free(p);
    return 0;
  }
  const std::string shown = display_of(p);
  int error = fs_file_exists(p) ? 0 : 2;
  fs_take_error();
  fsp_free(p);
  if (!error) error = ut_record_file_check_path(path);
  fs_take_error();
  if (!error) return 1;
  report_open_error(shown.c_str(), error);
  return 0;
}

int open_file_dialog_loop(win::HWND owner) {
  (void)owner;
  if (g_piece_open && !cl_close_piece(0)) return 0;
  for (;;) {
    FilePath* chosen = nullptr;
    FileDialogRequest request;
    request.title_number = kOpenTitle;
    request.filter_number = kPieceFilter;
    request.folder_kind = 1;
    request.result = &chosen;
    request.default_ext_number = 0;
    request.use_default_ext = 1;
    if (stdfil_open_dialog(&request) != 1 || !chosen) {
      fsp_free(chosen);
      return 0;
    }
    const std::string text = text_of(chosen);
    fsp_free(chosen);
    if (open_path(text.c_str())) return 1;
  }
}

int open_create_record_file(CurrentPieceRecord* record, int type) {
  if (!record || !record->path) return 8004;
  const uint32_t signature = type == 1 ? RM_SIG_LIBRARY : type == 2 ? RM_SIG_MODEL : RM_SIG_PIECE;
  record->fingerprint = open_path_fingerprint(record->path);
  int error = file_open_elsewhere(record->path, 1);
  if (!error && fs_file_exists(record->path) && is_read_only_file(record->path)) error = 5;
  fs_take_error();
  FilePath* temp = nullptr;
  bool made = false;
  if (!error) error = fs_make_folder(record->path);
  if (!error) {
    // The new file is made beside the target and renamed over it once it is
    // whole, so that a failure leaves whatever was at the path as it was.
    temp = fo_temp_beside(record->path);
    const win::DWORD e = temp ? 0 : fs_take_error();
    error = temp ? 0 : e ? static_cast<int>(e) : 8;
    made = temp != nullptr;
  }
  if (!error) {
    const int64_t free_bytes = disk_free(temp);
    if (free_bytes >= 0 && free_bytes < kNewFileRoom) error = 112;
  }
  if (!error && memory_left() < static_cast<uint64_t>(kNewFileRoom)) error = 8;
  if (!error) {
    RecordFileOpen request{temp, record->file, RM_OPEN_WRITE, ut_record_file_header, signature, 1};
    error = nd_file_create(&request, record->file);
    if (!error) {
      error = nd_file_save(record->file, 0);
      const int closed = nd_file_close(record->file);
      if (!error) error = closed;
    }
  }
  if (!error) error = fs_replace_file(temp, record->path);
  if (!error) {
    RecordFileOpen request{record->path, record->file, 0, ut_record_file_header, signature, 0};
    error = nd_file_open(record->file, &request, true, ut_record_file_header, signature);
    made = false;
  }
  if (error) {
    show_message(kMsgFileError, 2, oserr_error_text(error));
    if (made) fs_delete_file(temp);
  }
  fsp_free(temp);
  fs_take_error();
  return error;
}

int open_init_new_piece(CurrentPieceRecord* record, int skip_records) {
  static const struct {
    IconAttrKey key;
    int32_t value;
  } kDefaults[] = {
      {0x2000204, 1}, {0x2000102, 1}, {0x20004f0, 3}, {0x20a0640, 1}, {0x20a0780, 1}, {0x20a0102, 1},
      {0x2010640, 0}, {0x2080003, 0}, {0x2020520, 1}, {0x2020410, 1}, {0x2020308, 1}, {0x2080520, 0},
  };
  const IconId root = nd_make_id(record->file, 1);
  char label[64] = "";
  str_load_resource(label, sizeof label, kStrContinue, 0);
  nd_put_str(root, kTagWaitLabel, label);
  nd_put_str(root, kTagWaitLabelText, label);
  root_put_u16_pair(root, kTagShellVersion, ut_has_v4_shell() ? 6 : 0, static_cast<uint16_t>(record->file));
  for (const auto& d : kDefaults) nd_set_attr(root, d.key, d.value);
  if (skip_records) return 0;
  char records[FSP_BUFFER] = "";
  char name[FSP_BUFFER] = "";
  fsp_get_name(record->path, name, sizeof name);
  ex_records_path(text_of(record->path).c_str(), name, records, sizeof records);
  set_path(&record->records_path, records);
  if (engine().start) {
    if (record->records_path) {
      fs_delete_file(record->records_path);
      fs_take_error();
    }
    if (int r = engine().start(records)) {
      show_message(kMsgFileError, 6, oserr_error_text(r));
      return r;
    }
  }
  nd_set_attr(root, kRecordsReady, 1);
  return 0;
}

int open_new_piece(const char* path) {
  fsp_free(g_record.path);
  g_record.path = nullptr;
  if (path && *path) {
    fsp_new_from_text(path, &g_record.path);
  } else {
    g_record.path = fsp_new_temp();
  }
  if (!g_record.path) return 8;
  g_record.file = 1;
  // Current while it is made, as a piece that is opened is: what is kept
  // only for the current piece (the standard buttons' looks) is set up
  // with it.
  const int was_current = cur_piece_file();
  cur_piece_set_file(g_record.file);
  if (int r = open_create_record_file(&g_record, 0)) {
    cur_piece_set_file(was_current);
    fsp_free(g_record.path);
    g_record = CurrentPieceRecord{};
    return r;
  }
  g_piece_open = true;
  const bool untitled = !path || !*path;
  nd_file_set_untitled(g_record.file, untitled);
  nd_file_set_temporary(g_record.file, untitled);
  if (int r = open_init_new_piece(&g_record, 0)) {
    cl_close_file_record(&g_record);
    return r;
  }
  nd_file_set_changed(g_record.file, false);
  mark_reset();
  if (!g_presentation_only) main_start_quicktime();
  return 0;
}

int open_new_piece_command(win::HWND owner, int offer_new_file) {
  (void)owner;
  if (g_piece_open && !cl_close_piece(0)) return 0;
  if (open_new_piece(nullptr) != 0) return 0;
  spell_load_word_lists(1, 0);
  const IconId root = nd_make_id(g_record.file, 1);
  if (!map_window_of(root)) map_open_window(root, win::HWND{});
  if (offer_new_file) {
    // The New File dialog, then the guide objects to start from. Opened
    // here rather than through the New File command, which itself makes
    // the piece through this routine.
    wind_open(kKindNewFile, 0, nullptr);
    wind_open(kKindGuideObjects, 0, nullptr);
  }
  return 1;
}
