// Opening and closing the libraries beside the piece.
#include "fileops/cllibs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fileops/cllink.h"
#include "fileops/close.h"
#include "fileops/cltable.h"
#include "fileops/open.h"
#include "fileops/oserr.h"
#include "fileops/pending.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/le.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "shell/mapdraw.h"
#include "shell/mapprev.h"
#include "shell/stdfil_w.h"
#include "store/ndgroup.h"
#include "store/ndlib.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"

namespace {

constexpr int kMsgLinkLimit = 79;
// Its words: open library "%s", and the limit of 20 open libraries.
constexpr int kWordOpenNamed = 1;
constexpr int kWordOpen = 2;
constexpr int kWordOpenLimit = 5;
// The save question's ending " before re-opening as read-only".
constexpr int kSaveAskReopening = 4;
constexpr int kMsgLostName = 67;
constexpr int kMsgError = 87;
constexpr int kMsgFileError = 15;
// Pairs of shown text and file pattern, divided by bars: the first pair lists only libraries, the
// second every file.
constexpr const char* kLibraryFilter = "Libraries|*.q5l|All files|*.*|";
constexpr int kFindLibrary = 1001;
constexpr int kFindMacintoshLibrary = 1003;
constexpr int kItemWhere = 200;
constexpr int kNameShown = 32;
// Slots 2 to 22 take libraries; 23 and up belong to the engine's learner
// data, the models and compaction.
constexpr int kLastLibrarySlot = 22;

// Indexed by record-file slot, which is the entry number plus 1 for a library opened here. Each
// record owns its `path`, so whoever replaces the path or resets the record frees the old one
// first.
CurrentPieceRecord g_records[CLIB_SLOTS];
// When set, it answers clib_close_all_ask in place of the loop over the open libraries.
ClibCloseAllHook g_close_all_hook = nullptr;

// Entry n opens in slot n + 1: entry 21 gets slot 22, the last one, while entry 22 would need slot
// 23 and is refused.
bool has_slot(int entry) {
  return entry + 1 <= kLastLibrarySlot;
}

// Redraws only icons that carry a library link, since only their look can change when a library
// opens or is found missing.
int relink_visit(IconId icon, void*) {
  if (nd_library_link(icon)) map_redraw_icon(icon);
  return 1;
}

// The Open dialog's part asking for a lost library: its question holds the
// library's name.
win::INT_PTR locate_dialog_proc(win::HWND window, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // The question is filled in before the message goes on to the common dialog procedure, which
  // still gets every message, this one included.
  if (msg == win::WM_INITDIALOG) {
    const FileDialogRequest* r = stdfil_current_request();
    const char* name = r && r->caller_data ? static_cast<const char*>(r->caller_data) : "";
    char format[256] = "";
    win::GetDlgItemTextA(window, kItemWhere, format, sizeof format);
    // The Macintosh form's %ls names the same narrow text here.
    std::string f = format;
    // The name is a char string, and a narrow snprintf would read the argument of %ls as wide
    // characters, so the first %ls becomes %s before formatting.
    if (size_t at = f.find("%ls"); at != std::string::npos) f.replace(at, 3, "%s");
    char text[512];
    std::snprintf(text, sizeof text, f.c_str(), name);
    win::SetDlgItemTextA(window, kItemWhere, text);
  }
  return stdfil_dialog_proc(window, msg, wp, lp);
}

}  // namespace

int cllibs_init() {
  return 1;
}

void clib_take_icons_from_piece_root(int slot) {
  // Earlier builds hung a library's icons on icon 1, a piece's root, where
  // neither the library window nor compaction looks: they join the root.
  const IconId from = nd_make_id(slot, 1), root = nd_make_id(slot, CLIB_ROOT_ICON);
  if (!nd_is_valid_icon(from) || !nd_is_valid_icon(root)) return;
  // The children are gathered before any is moved: unlinking an icon changes the sibling chain
  // that this loop follows.
  std::vector<IconId> icons;
  for (IconId i = nd_first_child_in(from, ND_LIST_MAIN); i; i = nd_next_sibling(i)) icons.push_back(i);
  if (icons.empty()) return;
  for (IconId icon : icons) {
    nd_unlink_icon(icon);
    // Count + 1 appends, so the icons keep their order: with 3 children already under the root,
    // the next one goes to position 4.
    nd_link_at(icon, root, ND_LIST_MAIN, nd_child_list_count(root, ND_LIST_MAIN) + 1);
  }
  nd_file_set_changed(slot, true);
}

// Refills a library root whose main list is empty from the icons the walk finds: the five types
// that libraries hold go under the root, other author icons are freed. A root that already has a
// child is left alone, so a second call does no harm to a filled library.
void clib_rebuild_root(int slot) {
  const IconId root = nd_make_id(slot, CLIB_ROOT_ICON);
  if (nd_first_child_in(root, ND_LIST_MAIN)) return;
  std::vector<IconId> keep, drop;
  // The callback captures nothing and gets a single user pointer, so both lists travel in one
  // pair. It only collects; the tree is changed after the walk has ended.
  std::pair<std::vector<IconId>*, std::vector<IconId>*> lists(&keep, &drop);
  nd_walk(
      root, 5,
      [](IconId icon, void* user) {
        auto* lists = static_cast<std::pair<std::vector<IconId>*, std::vector<IconId>*>*>(user);
        if (nd_id_number(icon) < ND_FIRST_AUTHOR_ICON) return 1;
        const int type = nd_icon_type(icon);
        const bool content = type == ND_DISPLAY || type == ND_INTERACTION || type == ND_CALC ||
                             type == ND_MOVIE || type == ND_SOUND;
        (content ? lists->first : lists->second)->push_back(icon);
        return 1;
      },
      &lists);
  // Kept icons move out first, so that none still hangs under a dropped icon when that one is
  // freed. Linking each at position 1 puts it before the earlier ones, so the root ends up in
  // reverse order of the walk.
  for (IconId icon : keep) {
    if (nd_parent(icon)) nd_unlink_icon(icon);
    nd_link_at(icon, root, ND_LIST_MAIN, 1);
  }
  for (IconId icon : drop) {
    if (nd_parent(icon)) nd_unlink_icon(icon);
    nd_free_icon(icon);
  }
  nd_file_set_changed(slot, true);
}

// The path stays the record's property: callers must not free it, nor hold it past a close or a
// change of path. Null for an entry that has no open file.
const FilePath* clib_library_path(int entry) {
  const int file = cl_open_file_id(entry);
  return file > 0 && file < CLIB_SLOTS ? g_records[file].path : nullptr;
}

void clib_set_library_path(int entry, const FilePath* path) {
  const int file = cl_open_file_id(entry);
  if (file <= 0 || file >= CLIB_SLOTS || !path) return;
  // Copied before the old path is freed, so `path` may be the record's own; when the copy fails
  // the record keeps what it had. The fingerprint is taken from the new path so that the two stay
  // in step.
  FilePath* copy = fsp_copy(path);
  if (!copy) return;
  fsp_free(g_records[file].path);
  g_records[file].path = copy;
  g_records[file].fingerprint = open_path_fingerprint(copy);
}

// Opens the entry's file in its slot if it is not open yet, then resolves the links of `file`
// against it; an entry already open goes straight to the resolving. Returns 0 or an error code.
// With `search`, the entry may be joined to another one and freed, so callers must check cl_entry
// again before using its number.
int clib_open_library(int file, const FilePath* path, int entry, int read_only, int search) {
  if (!cl_entry(entry) || !path) return 8004;
  FilePath* want = fsp_copy(path);
  if (!want) return 8;
  // Relative paths name files beside the piece.
  fsp_make_absolute_to_piece(want);
  int result = 0;
  if (!cl_open_file_id(entry) && !cl_entry_has_flag(entry, CL_INTERNAL) && search) {
    char text[FSP_BUFFER] = "";
    fsp_get_text(want, text, sizeof text);
    FilePath* found = nullptr;
    if (open_locate_file(text, &found) && found) {
      fsp_free(want);
      want = found;
    }
    // Two entries must not name one file. When the path found belongs to another entry, the links
    // and uses go over to that one, this entry is freed and the rest of the call works on the
    // other.
    const int other = cl_find_by_path(want);
    if (other && other != entry) {
      clib_move_links(file, entry, other);
      cl_add_use(other, cl_entry_use_count(entry));
      cl_free_entry(entry);
      entry = other;
    }
  }
  if (!cl_open_file_id(entry) && !cl_entry_has_flag(entry, CL_INTERNAL)) {
    const int slot = entry + 1;
    if (slot > kLastLibrarySlot) {
      // No record-file slot is left for this entry: the author is told so,
      // and no one asks where the library is.
      char name[FSP_BUFFER] = "";
      cl_open_file_name(entry, name, sizeof name);
      show_message(kMsgLinkLimit, kWordOpenNamed, kWordOpenLimit, name);
      fsp_free(want);
      return 8;
    }
    CurrentPieceRecord& record = g_records[slot];
    fsp_free(record.path);
    record = CurrentPieceRecord{};
    // The record now owns the path; `want` is cleared so that the free at the end does not release
    // it as well.
    record.path = want;
    want = nullptr;
    record.file = static_cast<int16_t>(slot);
    int converted = 0, temporary = 0;
    result = open_record_file(&record, 1, read_only, nullptr, &converted, &temporary);
    if (result) {
      fsp_free(record.path);
      record = CurrentPieceRecord{};
    } else {
      cl_set_entry_file(entry, slot);
      cl_entry_set_flag(entry, CL_UNTITLED, 0);
      nd_file_set_library(slot, true);
      // The record's path is stored, not the one passed in, because the search or a conversion may
      // have led to another file.
      cl_set_entry_path(entry, record.path, 0);
      // A converted copy is a new file: the piece names it from now on.
      if (converted && file > 0) nd_file_set_changed(file, true);
      clib_take_icons_from_piece_root(slot);
    }
  }
  fsp_free(want);
  fs_take_error();  // a missing library is no error of the next file call
  // The use count is rebuilt from nothing: with 3 uses, -3 is added, then relinking counts the
  // links it resolves. Without the reset, opening an entry again would count them twice. CL_LINKED
  // depends on the new count and so comes after it.
  if (cl_open_file_id(entry)) {
    clib_mark_unresolved(file, entry);
    cl_add_use(entry, -cl_entry_use_count(entry));
    clib_relink(file, entry);
    cl_entry_set_flag(entry, CL_LINKED, cl_entry_use_count(entry) > 0);
    // Runs while the flag is still set; the next line clears it, so the root is rebuilt once and
    // not at every later call.
    if (cl_entry_has_flag(entry, CL_REBUILD_ROOT)) clib_rebuild_root(cl_open_file_id(entry));
    cl_entry_set_flag(entry, CL_REBUILD_ROOT | CL_MACINTOSH, 0);
  }
  return result;
}

// Asks the author for a missing library until one opens (0), or until the dialog is cancelled or
// no slot is left (1). The entry may have been joined to another one and freed by the time it
// returns.
int clib_locate_library(int file, int entry) {
  if (!cl_entry(entry)) return 1;
  const bool mac = cl_entry_has_flag(entry, CL_MACINTOSH);
  char name[FSP_BUFFER] = "";
  if (mac)
    cl_entry_mac_name(entry, name, sizeof name);
  else
    cl_open_file_name(entry, name, sizeof name);
  name[kNameShown] = '\0';
  if (!name[0]) {
    // The names of the first links tell the author which library it was.
    std::string list;
    for (int link = 1; link <= 5; ++link) {
      LibraryLink l;
      if (!clib_get_link(file, link, &l)) continue;
      char n[128] = "";
      clib_get_link_name(file, link, n, sizeof n);
      std::string item = std::string(list.empty() ? "" : ", ") + "'" + n + "'";
      // The list stays under 256 characters: a name that would pass this is left out, though a
      // shorter one after it may still fit.
      if (list.size() + item.size() < 256) list += item;
    }
    show_message(kMsgLostName, 5, list.c_str());
  }
  for (;;) {
    FilePath* chosen = nullptr;
    FileDialogRequest request;
    request.template_id = mac ? kFindMacintoshLibrary : kFindLibrary;
    request.title_text = mac ? "Open Macintosh Library" : "Find Library";
    request.filter_text = kLibraryFilter;
    request.dialog_proc = locate_dialog_proc;
    request.caller_data = name;
    request.result = &chosen;
    if (stdfil_open_dialog(&request) != 1 || !chosen) {
      fsp_free(chosen);
      return 1;
    }
    int target = entry;
    // If the chosen file already has an entry, the lost entry's links and uses join it, and the
    // lost entry is freed.
    const int other = cl_find_by_path(chosen);
    if (other && other != entry) {
      clib_move_links(file, entry, other);
      cl_add_use(other, cl_entry_use_count(entry));
      cl_free_entry(entry);
      target = other;
    }
    cl_set_entry_path(target, chosen, 0);
    const int r = clib_open_library(file, chosen, target, 0, 1);
    fsp_free(chosen);
    if (r == 0) return 0;
    // After a join the former number is no longer valid, so the next round asks on behalf of the
    // joined entry. Without a slot no choice could succeed, so the loop ends.
    entry = target;
    if (!has_slot(entry)) return 1;
  }
}

// Goes through the entries of the link table, opens the library each one names and asks for those
// not found. Entry numbers can have gaps and an entry can vanish during its own turn, hence the
// repeated cl_entry checks.
int clib_open_file_libraries(int file, int keep_counts, int from_macintosh, int search) {
  int answer = 0;
  for (int n = 1; n <= cl_entry_count(); ++n) {
    if (!cl_entry(n)) continue;
    const int before = cl_entry_use_count(n);
    // An internal entry has no file of its own: it is given the piece's file and its links count
    // as resolved without anything being opened.
    if (cl_entry_has_flag(n, CL_INTERNAL)) {
      cl_set_entry_file(n, file);
      clib_mark_resolved(file, n);
      continue;
    }
    bool cancelled = false;
    // A piece from the Macintosh gets no attempt at its stored path; the flag makes
    // clib_locate_library use the Macintosh name and dialog.
    if (from_macintosh) {
      cl_entry_set_flag(n, CL_MACINTOSH, 1);
    } else if (FilePath* path = cl_open_file_new_path(n)) {
      const int r = clib_open_library(file, path, n, 0, search);
      // The author turned down converting an older library: it was found,
      // so it is not looked for again.
      cancelled = r == 100 || r == 1223 || r == 8015;
      fsp_free(path);
    }
    // The entry may have been joined to another one naming the same file.
    if (!cl_entry(n)) continue;
    if (!cl_open_file_id(n) && !cl_entry_has_flag(n, CL_DECLINED) && (from_macintosh || has_slot(n))) {
      answer = cancelled ? 1 : clib_locate_library(file, n);
      if (answer == 1) {
        // Not asked again while the file stays open; its links stay broken.
        if (cl_entry(n)) {
          cl_entry_set_flag(n, CL_DECLINED, 1);
          clib_mark_unresolved(file, n);
          // Sets the use count to the links the file really holds: with 4 links and a count of 1,
          // 3 is added. The vector has one element more than there are entries because entries are
          // numbered from 1.
          std::vector<int> links(static_cast<size_t>(cl_entry_count()) + 1, 0);
          clib_count_file_links(file, links);
          cl_add_use(n, links[static_cast<size_t>(n)] - cl_entry_use_count(n));
          cl_entry_set_flag(n, CL_LINKED, cl_entry_use_count(n) > 0);
        }
      } else {
        // Its stored reference changed.
        nd_file_set_changed(file, true);
      }
    }
    if (!cl_entry(n)) continue;
    // Unless the caller keeps the new counts, the count from before opening is put back: 5 before
    // and 3 after relinking adds 2.
    if (!keep_counts) cl_add_use(n, before - cl_entry_use_count(n));
  }
  if (file == cur_piece_file()) nd_walk(nd_make_id(file, 1), 1, relink_visit, nullptr);
  return answer;
}

namespace {

// The placement, sort column and view flags a library kept of its own
// entry when it was last saved.
void take_own_entry(int entry) {
  const int slot = cl_open_file_id(entry);
  // A library without such a record keeps the values its new entry was made with.
  const uint32_t number = slot ? nd_index_slot(slot, CL_IX_OWN_ENTRY) : 0;
  if (!number) return;
  const RecordId id = rm_make_id(slot, number);
  win::HGLOBAL h = rm_get_record(id);
  if (!h) return;
  // Both the stored size and the memory block must fit an entry before any of its fields are read;
  // a record of another size is ignored but still released below.
  if (rm_record_size(id, 1) == CL_ENTRY_SIZE && mem_get_size(h) >= CL_ENTRY_SIZE) {
    const uint8_t* own = static_cast<const uint8_t*>(mem_deref(h));
    std::memcpy(cl_entry(entry) + CL_OFF_WIN_X, own + CL_OFF_WIN_X, 10);
    // Setting flags only adds bits, so the view flags are all cleared first; otherwise one that is
    // off in the library's own entry would stay on.
    cl_entry_set_flag(entry, CL_VIEW_FLAGS, 0);
    cl_entry_set_flag(entry, le_get16(own) & CL_VIEW_FLAGS, 1);
  }
  rm_release_record(id, 0);
}

void library_shown(int entry) {
  clwnd_open_file_window(cl_open_file_id(entry));
  const int piece = cur_piece_file();
  if (piece) nd_walk(nd_make_id(piece, 1), 1, relink_visit, nullptr);
}

}  // namespace

// Uses the entry that already names the path, or makes one. Only an entry made here is freed on
// failure, since an older one may carry links. The stored placement is likewise taken only for a
// new entry, and before the window opens, so that it opens with it.
int clib_open_library_path(const FilePath* path) {
  if (!path) return 0;
  int entry = cl_find_by_path(path);
  const bool made = entry == 0;
  if (made) {
    entry = cl_new_entry(0, 0, nullptr);
    if (!entry) {
      show_message(kMsgError, 1);
      return 0;
    }
    cl_set_entry_path(entry, path, 1);
  }
  if (clib_open_library(cur_piece_file(), path, entry, 0, 0) != 0) {
    if (made) cl_free_entry(entry);
    return 0;
  }
  if (made) take_own_entry(entry);
  library_shown(entry);
  return 1;
}

// When the library comes back under the same entry number, opening has already resolved the links
// and only the redraw is left.
int clib_open_compacted(int old_entry, const FilePath* path) {
  if (!clib_open_library_path(path)) return 0;
  const int entry = cl_find_by_path(path);
  const int piece = cur_piece_file();
  if (entry && old_entry && entry != old_entry && piece) {
    // The links named the entry the library had before it closed: they are
    // moved to its new entry and resolved against the reopened library.
    clib_move_links(piece, old_entry, entry);
    clib_mark_unresolved(piece, entry);
    cl_add_use(entry, -cl_entry_use_count(entry));
    clib_relink(piece, entry);
    cl_entry_set_flag(entry, CL_LINKED, cl_entry_use_count(entry) > 0);
  }
  if (piece) clib_redraw_link_icons(piece, 0);
  return 1;
}

// A file that fails to open brings the dialog back; only cancelling ends the loop without a
// library.
int clib_open_library_dialog() {
  for (;;) {
    FilePath* chosen = nullptr;
    FileDialogRequest request;
    request.title_text = "Open Library";
    request.filter_text = kLibraryFilter;
    request.result = &chosen;
    if (stdfil_open_dialog(&request) != 1 || !chosen) {
      fsp_free(chosen);
      return 0;
    }
    const int opened = clib_open_library_path(chosen);
    fsp_free(chosen);
    if (opened) return 1;
  }
}

// Makes a library in a temporary file, marked untitled and temporary until it is saved under a
// name. Each failure frees the new entry, so no entry stays behind without a file.
int clib_new_library() {
  const int entry = cl_new_entry(0, 0, nullptr);
  if (!entry) {
    show_message(kMsgError, 1);
    return 0;
  }
  const int slot = entry + 1;
  if (!has_slot(entry)) {
    show_message(kMsgLinkLimit, kWordOpen, kWordOpenLimit);
    cl_free_entry(entry);
    return 0;
  }
  FilePath* temp = fsp_new_temp();
  if (!temp) {
    show_message(kMsgFileError, 2, oserr_error_text(8));
    cl_free_entry(entry);
    return 0;
  }
  CurrentPieceRecord& record = g_records[slot];
  fsp_free(record.path);
  record = CurrentPieceRecord{};
  // From here the record owns the temporary path, so a failed creation frees it through the
  // record.
  record.path = temp;
  record.file = static_cast<int16_t>(slot);
  if (open_create_record_file(&record, 1) != 0) {
    fsp_free(record.path);
    record = CurrentPieceRecord{};
    cl_free_entry(entry);
    return 0;
  }
  cl_set_entry_file(entry, slot);
  nd_file_set_untitled(slot, true);
  nd_file_set_temporary(slot, true);
  nd_file_set_library(slot, true);
  cl_set_entry_path(entry, temp, 1);
  cl_entry_set_flag(entry, CL_UNTITLED, 1);
  library_shown(entry);
  return 1;
}

// Returns 0 only when the author's answer to the save question stops the close. Mode 0 closes
// without asking; mode 4 closes only the file and keeps the entry and its window, so that the
// library can be opened again in the same slot; the other modes also free the entry.
int clib_close_library(int entry, int mode, int allow_cancel, int compact) {
  if (!cl_entry(entry)) return 1;
  const int slot = cl_open_file_id(entry);
  const bool internal = cl_entry_has_flag(entry, CL_INTERNAL);
  // Only the window goes while links still use the library; Save And
  // Compact closes it all the same, to open the compacted copy for them.
  if (mode == 5 && !compact && (internal || cl_entry_use_count(entry) > 0)) return 1;
  if (slot && !internal && slot < CLIB_SLOTS) {
    if (mode != 0 && mode != 4) {
      if (!cl_close_file_ask(slot, g_records[slot].path, mode, "", allow_cancel, 0, compact, 1, 0)) return 0;
    }
    // Reopening with the other access drops what was not saved.
    if (mode == 4 &&
        !cl_close_file_ask(slot, g_records[slot].path, kSaveAskReopening, "", allow_cancel, 0, 0, 1, 0))
      return 0;
    // A preview showing the library's picture holds its record.
    map_end_preview_of_file(slot);
    if (mode != 4) clwnd_destroy(clwnd_window_of_entry(entry));
    cl_close_file_record(&g_records[slot]);
  }
  if (mode != 4 && cl_entry(entry)) clwnd_destroy(clwnd_window_of_entry(entry));
  // Clearing the file marks the entry as not open, which clib_open_library needs to see before it
  // will open the file again.
  cl_set_entry_file(entry, 0);
  if (mode != 4) cl_free_entry(entry);
  return 1;
}

// Mode 0 asks nothing, so unsaved changes must have been dealt with before, as clib_close_all_ask
// does.
void clib_close_all() {
  for (int n = 1; n <= cl_entry_count(); ++n) {
    if (cl_entry(n)) clib_close_library(n, 0, 0, 0);
  }
}

// Only puts the save questions, skipping internal entries and those without an open file; records
// and entries stay until clib_close_library. The first refusal ends it with 0, and later libraries
// are not asked about.
int clib_close_all_ask(int mode) {
  if (g_close_all_hook) return g_close_all_hook(mode);
  for (int n = 1; n <= cl_entry_count(); ++n) {
    const int slot = cl_open_file_id(n);
    if (!slot || cl_entry_has_flag(n, CL_INTERNAL) || slot >= CLIB_SLOTS) continue;
    if (!cl_close_file_ask(slot, g_records[slot].path, 1, "", 1, 0, 0, mode == 2 ? 0 : 1, 0)) return 0;
  }
  return 1;
}

ClibCloseAllHook& clib_close_all_hook() {
  return g_close_all_hook;
}

// Returns 1 when the limit is reached, with a message if `show` is set. Without `one_more` a count
// equal to CL_MAX_LINKED is refused; with it that count still passes and CL_MAX_LINKED + 1 is the
// first refused.
int clib_check_link_limit(int entry, int one_more, int show) {
  const int linked = cl_count_entries(1);
  if (linked < CL_MAX_LINKED + (one_more ? 1 : 0)) return 0;
  if (show) {
    char name[FSP_BUFFER] = "";
    cl_open_file_name(entry, name, sizeof name);
    show_message(kMsgLinkLimit, cl_entry(entry) ? 3 : 4, 6, name);
  }
  return 1;
}

int clib_file_open_state(const char* path) {
  if (!path) return 2;
  for (int n = 1; n <= cl_entry_count(); ++n) {
    const int slot = cl_open_file_id(n);
    if (!slot || cl_entry_has_flag(n, CL_INTERNAL)) continue;
    // 2 means that this library is not the file, so the search goes on; any other answer is
    // returned at once. 2 is also the result for a null path or when no library matches.
    const int answer = rm_check_same_file(nullptr, slot, path);
    if (answer != 2) return answer;
  }
  return 2;
}

int clib_file_open_query(const char* path) {
  return clib_file_open_state(path);
}
