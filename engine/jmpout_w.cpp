// Jumps out of the running piece to other programs and documents.
#include "engine/jmpout_w.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "engine/exkernel.h"
#include "expr/eval.h"
#include "fileops/cllibs.h"
#include "fileops/close.h"
#include "fileops/open.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/message.h"
#include "frame/wnd_w.h"
#include "shell/stdfil_w.h"
#include "store/ndworld.h"
#include "win/shell.h"
#include "win/user.h"

namespace {

constexpr int kMsgExitAndStart = 104;
constexpr int kMsgShellError = 226;
constexpr int kAnswerYes = 1;
constexpr int kCloseForJumpOut = 2;
constexpr size_t kParametersMax = 360;
constexpr int kShellNotFound = 2;
constexpr int kShellNoAssociation = 31;
constexpr int kShellStarted = 32;  // above: success
constexpr int kByFallback = 33;
constexpr int kLocateTitle = 1;     // string 1264 + 1
constexpr int kAllFilesFilter = 8;  // string 6758 + 8

JmpOutHooks g_hooks;
// The programs and documents the learner has let start this session.
std::set<std::string> g_allowed;
// The request queued with the kernel. It is held here, not by the kernel:
// a request the kernel drops untaken (a reset, a restore) is freed by the
// next one queued, or at exit.
std::unique_ptr<JumpOutRequest> g_queued;

bool has_folder_text(const std::string& text) {
  return text.find_first_of("\\/:") != std::string::npos;
}

// The part after the last separator.
std::string name_of(const std::string& text) {
  const size_t cut = text.find_last_of("\\/:");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}
std::string folder_of(const std::string& text) {
  const size_t cut = text.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}
std::string extension_of(const std::string& text) {
  const std::string name = name_of(text);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// A path text as the request keeps it: the full path when it names a
// folder, else the name as given; false when it is no path at all.
bool parse(const char* given, std::string* out, int* has_folder) {
  out->clear();
  *has_folder = 0;
  if (!given || !*given) return true;
  FilePath* p = nullptr;
  if (fsp_new_from_text(given, &p) != 0 || !p) {
    fsp_free(p);
    return false;
  }
  char text[FSP_BUFFER] = {};
  *has_folder = has_folder_text(given) ? 1 : 0;
  const int r = *has_folder ? fsp_get_full_text(p, text, sizeof text) : fsp_get_name(p, text, sizeof text);
  fsp_free(p);
  if (r != 0 || !text[0]) return false;
  *out = text;
  return true;
}

// One argument of a command line, quoted as the command line is split:
// blanks group inside quotes, and backslashes before a quote are doubled.
std::string quoted(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\"") == std::string::npos) return text;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

bool file_exists(const std::string& text) {
  const win::DWORD a = win::GetFileAttributesA(text.c_str());
  return a != win::INVALID_FILE_ATTRIBUTES && !(a & win::FILE_ATTRIBUTE_DIRECTORY);
}

void set_current_folder(const std::string& folder) {
  if (folder.empty()) return;
  FilePath* p = nullptr;
  if (fsp_new_from_folder(folder.c_str(), &p) == 0 && p) fs_set_current_folder(p);
  fsp_free(p);
}

// The program started by its own command line, the document after it.
bool fallback(const JumpOutRequest& r) {
  if (r.program.empty()) return false;
  std::string program = r.program;
  if (!file_exists(program)) {
    if (!extension_of(program).empty()) return false;
    program += ".EXE";
    if (!file_exists(program)) return false;
  }
  std::string command = quoted(program);
  if (!r.document.empty()) command += " " + quoted(r.document);
  if (!r.additional.empty()) command += " " + r.additional;
  return win::WinExec(command.c_str(), win::SW_SHOW) > kShellStarted;
}

int shell(const char* operation, const std::string& file, const std::string& parameters,
          const std::string& folder) {
  const auto r = win::ShellExecuteA(wnd_main_window(), operation, file.c_str(),
                                    parameters.empty() ? nullptr : parameters.c_str(),
                                    folder.empty() ? nullptr : folder.c_str(), win::SW_SHOWNORMAL);
  return static_cast<int>(r.v);
}

int locate_with_dialog(const JumpOutRequest& request, std::string* chosen) {
  FilePath* path = nullptr;
  const std::string name = name_of(request.program.empty() ? request.document : request.program);
  FileDialogRequest d;
  d.title_number = kLocateTitle;
  d.filter_number = kAllFilesFilter;
  d.folder_kind = 1;
  d.initial_name = name.c_str();
  d.result = &path;
  const int ok = stdfil_open_dialog(&d) == 1 && path;
  if (ok) {
    char text[FSP_BUFFER] = {};
    fsp_get_full_text(path, text, sizeof text);
    *chosen = text;
  }
  fsp_free(path);
  return ok && !chosen->empty();
}

void run_later(int32_t, intptr_t) {
  const std::unique_ptr<JumpOutRequest> request = std::move(g_queued);
  if (request) jmp_out_now(*request);
}

}  // namespace

JmpOutHooks& jmp_out_hooks() {
  return g_hooks;
}

int jmp_is_program(const JumpOutRequest& request) {
  std::string ext = extension_of(request.program);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext.empty() || ext == "COM" || ext == "EXE" || ext == "BAT" || ext == "PIF" ? 1 : 0;
}

void jmp_out_forget_answers() {
  g_allowed.clear();
}

int jmp_shell_run(const JumpOutRequest& r) {
  if (r.program.empty() && r.document.empty()) return kShellNotFound;
  std::string program = r.program;
  if (!program.empty() && extension_of(program).empty()) program += ".EXE";
  const std::string folder = r.document_has_folder  ? folder_of(r.document)
                             : r.program_has_folder ? folder_of(r.program)
                                                    : "";
  // The document is one argument however many blanks its path holds.
  std::string parameters;
  if (!program.empty()) {
    if (!r.document.empty()) parameters = quoted(r.document);
    if (!r.additional.empty()) parameters += (parameters.empty() ? "" : " ") + r.additional;
    if (parameters.size() > kParametersMax) parameters.resize(kParametersMax);
  }
  auto call = [&] {
    if (r.print)
      return r.document.empty() ? shell("PRINT", program, parameters, folder)
                                : shell("PRINT", r.document, "", folder);
    return program.empty() ? shell("OPEN", r.document, "", folder)
                           : shell("OPEN", program, parameters, folder);
  };
  int result = call();
  if (result == kShellNoAssociation) return fallback(r) ? kByFallback : kShellNoAssociation;
  if (result == kShellNotFound) {
    set_current_folder(r.program_has_folder ? folder_of(r.program) : folder_of(r.document));
    result = call();
  }
  if (result <= kShellStarted && fallback(r)) return kByFallback;
  return result;
}

int jmp_out_now(const JumpOutRequest& given) {
  JumpOutRequest r = given;
  const std::string name = name_of(r.program.empty() ? r.document : r.program);
  // Unsaved changes are offered for saving before anything starts.
  CurrentPieceRecord& piece = open_current_piece();
  bool close_libraries = false;
  // The learner chose to leave the changes unsaved (still marked changed
  // after the question): once the piece is left for good, the main
  // window's close must not offer them again.
  bool declined = false;
  if (open_piece_is_open() && nd_file_is_changed(piece.file)) {
    if (!cl_close_file_ask(piece.file, piece.path, kCloseForJumpOut, name.c_str(), 1, r.return_after, 0, 1,
                           0))
      return 0;
    declined = nd_file_is_changed(piece.file) != 0;
    // The libraries were offered for saving with the piece. They close
    // only once the program has started and the learner leaves for it: a
    // piece that goes on (a return, a program not found) still uses them.
    close_libraries = !r.return_after;
  }
  // Nothing starts unasked: the learner agrees once to each program and
  // document for the session.
  const std::string key =
      std::to_string(r.print) + "|" + std::to_string(r.return_after) + "|" + r.program + "|" + r.document;
  if (!g_allowed.count(key)) {
    const int answer = show_message(r.return_after ? JMP_MSG_START_BESIDE : kMsgExitAndStart, name.c_str());
    if (answer != kAnswerYes) return 0;
    g_allowed.insert(key);
  }
  for (;;) {
    if (jmp_is_program(r)) {
      const int result = jmp_shell_run(r);
      if (result > kShellStarted) {
        if (close_libraries) clib_close_all();
        if (!r.return_after) {
          if (declined) nd_file_set_changed(piece.file, false);
          if (wnd_main_window()) win::PostMessageA(wnd_main_window(), win::WM_CLOSE, 0, 0);
        }
        return 1;
      }
      if (result != kShellNotFound) {
        show_message(kMsgShellError, result);
        return 0;
      }
    }
    set_current_folder(r.program_has_folder ? folder_of(r.program) : folder_of(r.document));
    std::string chosen;
    if (!(g_hooks.locate ? g_hooks.locate(r, &chosen) : locate_with_dialog(r, &chosen))) return 0;
    r.program = chosen;
    r.program_has_folder = has_folder_text(chosen) ? 1 : 0;
  }
}

int jmp_out(const char* program, const char* document, int print, int return_after) {
  auto r = std::make_unique<JumpOutRequest>();
  if (!parse(program, &r->program, &r->program_has_folder) ||
      !parse(document, &r->document, &r->document_has_folder))
    return 0;
  r->document_given = document && *document ? 1 : 0;
  r->print = print ? 1 : 0;
  r->return_after = return_after ? 1 : 0;
  // A refused post leaves the request already queued as it was.
  if (!ex_post_request(EXK_REQ_CALLBACK, 0, run_later, 0)) return 0;
  g_queued = std::move(r);
  ev_set_error(EV_STOPPED);
  return 1;
}
