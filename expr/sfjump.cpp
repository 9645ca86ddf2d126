// GoTo, Restart, Quit, QuitRestart, JumpFile, JumpFileReturn, ResumeFile,
// ResumeFileName, JumpOut, JumpOutReturn and JumpPrintReturn.
#include "expr/sfjump.h"

#include <cstring>

#include "engine/exkernel.h"
#include "engine/exrec.h"
#include "engine/jmpcrs.h"
#include "engine/jmpout_w.h"
#include "engine/jmpstk.h"
#include "engine/pending_vars.h"
#include "engine/xv.h"
#include "expr/eval.h"
#include "expr/evxvert.h"
#include "frame/fs_w.h"
#include "frame/mem32_w.h"
#include "frame/message.h"
#include "frame/str.h"
#include "store/node.h"
#include "store/tag.h"

namespace {

constexpr int kJumpMessage = 28;
constexpr int kNoFileName = 1;
constexpr int kStackFull = 5;
constexpr int kNoMemory = 6;
constexpr int16_t kReturnFlagTag = 4;
constexpr int16_t kVariablesTag = 3;
constexpr int kPathMax = 260;
constexpr int kVariablesMax = 400;

void stop_calculation() {
  ev_set_error(EV_STOPPED);
}

// A posted request stops the calculation; a refused one changes nothing.
bool post(int32_t kind, int32_t argument, ExRequestProc callback, intptr_t data) {
  if (!ex_post_request(kind, argument, callback, data)) return false;
  stop_calculation();
  return true;
}

std::string text_arg(int argc, ExprValue* args, int i) {
  if (i >= argc) return {};
  std::string s = ex_lock_value_text(&args[i]);
  ex_unlock_value_text(&args[i]);
  return s;
}

// The folder argument when given and not empty, else a copy of the current
// records folder; null when no path can be made.
FilePath* records_folder(const std::string& given, bool make_missing) {
  FilePath* folder = nullptr;
  if (!given.empty()) {
    fsp_new_from_folder(given.c_str(), &folder);
    if (folder && make_missing && !fs_file_exists(folder)) fs_make_folder(folder);
  } else {
    char current[kPathMax + 2] = {};
    ex_records_folder_text(current, sizeof current);
    fsp_new_from_folder(current, &folder);
  }
  return folder;
}

int32_t f_goto(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  const auto icon = static_cast<IconId>(ev_integer(&args[0]));
  if (!nd_is_valid_icon(icon) || (icon & 0xFFFF) <= 6 || icon == ex_running_icon()) return 0;
  post(EXK_REQ_JUMP, static_cast<int32_t>(icon), nullptr, 0);
  return 0;
}

int32_t f_restart(int, ExprValue*) {
  post(EXK_REQ_RESTART, 0, nullptr, 0);
  return 0;
}

void quit_later(int32_t option, intptr_t) {
  ex_quit(option & ~16, (option & 16) != 0);
}

int32_t f_quit(int argc, ExprValue* args) {
  post(EXK_REQ_CALLBACK, argc >= 1 ? ev_integer(&args[0]) : 0, quit_later, 0);
  return 0;
}

int32_t f_quitrestart(int argc, ExprValue* args) {
  post(EXK_REQ_CALLBACK, (argc >= 1 ? ev_integer(&args[0]) : 0) + 16, quit_later, 0);
  return 0;
}

// The engine runs this with the jump block once the calculation has ended.
void jump_later(int32_t, intptr_t data) {
  win::HGLOBAL block(static_cast<uint32_t>(data));
  FilePath *target = nullptr, *folder = nullptr;
  if (jmp_get_path_pair(block, &target, &folder) != 0) {
    show_message(kJumpMessage, kNoMemory);
    tag_free_list(block);
    return;
  }
  int32_t return_flag = 0;
  char variables[kVariablesMax + 1] = {};
  if (const auto* bytes = static_cast<const uint8_t*>(mem_lock(block))) {
    const uint32_t size = mem_get_size(block);
    tag_read(bytes, size, kReturnFlagTag, &return_flag, sizeof return_flag);
    tag_read_str(bytes, size, kVariablesTag, variables, sizeof variables);
    mem_unlock(block);
  }
  FilePath* left = fsp_new();
  const int flags = return_flag ? JMP_RETURN : 0;
  if (left && jmp_to_piece(target, folder, variables, flags, left) && return_flag &&
      !jmp_push(left, folder, variables))
    show_message(kJumpMessage, kStackFull);
  if (left) fsp_free(left);
  fsp_free(target);
  fsp_free(folder);
  tag_free_list(block);
}

int32_t jump_file(int argc, ExprValue* args, int32_t return_flag) {
  const std::string name = text_arg(argc, args, 0);
  FilePath* target = nullptr;
  char file_name[kPathMax + 1] = {};
  if (!name.empty() && name.size() <= kPathMax && fsp_new_from_text(name.c_str(), &target) == 0 && target)
    fsp_get_name(target, file_name, sizeof file_name);
  if (!file_name[0]) {
    if (target) fsp_free(target);
    show_message(kJumpMessage, kNoFileName);
    return 0;
  }
  FilePath* folder = records_folder(text_arg(argc, args, 2), true);
  win::HGLOBAL block = folder ? tag_new_list() : nullptr;
  if (block && jmp_put_path_pair(block, target, folder) != 0) {
    tag_free_list(block);
    block = nullptr;
  }
  fsp_free(target);
  if (folder) fsp_free(folder);
  if (!block) {
    show_message(kJumpMessage, kNoMemory);
    return 0;
  }
  bool ok = tag_put(block, kReturnFlagTag, &return_flag, sizeof return_flag);
  if (ok && argc >= 2) ok = tag_put_str(block, kVariablesTag, text_arg(argc, args, 1).c_str());
  if (!ok) {
    tag_free_list(block);
    show_message(kJumpMessage, kNoMemory);
    return 0;
  }
  if (!post(EXK_REQ_CALLBACK, 0, jump_later, static_cast<intptr_t>(block.v))) tag_free_list(block);
  return 0;
}

int32_t f_jumpfile(int argc, ExprValue* args) {
  return jump_file(argc, args, 0);
}

int32_t f_jumpfilereturn(int argc, ExprValue* args) {
  return jump_file(argc, args, 1);
}

// RESUME.QN0 in the records folder; null when no path can be made.
FilePath* resume_file(int argc, ExprValue* args) {
  FilePath* path = records_folder(text_arg(argc, args, 0), false);
  if (path) jmp_resume_path(path);
  return path;
}

void resume_later(int32_t, intptr_t data) {
  auto* path = reinterpret_cast<FilePath*>(data);
  if (jmp_load_resume(path)) {
    FilePath *target = nullptr, *folder = nullptr;
    char variables[kVariablesMax + 1] = {};
    // The file goes only once the jump it records has been made: a failed
    // jump keeps the learner's way back.
    if (jmp_pop(&target, &folder, variables, sizeof variables)) {
      FilePath* left = fsp_new();
      const int jumped = left && jmp_to_piece(target, folder, variables, JMP_RESUME, left);
      if (jumped) fs_delete_file(path);
      if (left) fsp_free(left);
      fsp_free(target);
      fsp_free(folder);
    }
  }
  fsp_free(path);
}

int32_t f_resumefile(int argc, ExprValue* args) {
  FilePath* path = resume_file(argc, args);
  if (path && !post(EXK_REQ_CALLBACK, 0, resume_later, reinterpret_cast<intptr_t>(path))) fsp_free(path);
  return 0;
}

win::HGLOBAL f_resumefilename(int argc, ExprValue* args) {
  FilePath* path = resume_file(argc, args);
  if (!path) return nullptr;
  FilePath* target = jmp_resume_target(path);
  fsp_free(path);
  if (!target) return nullptr;
  char name[kPathMax + 1] = {};
  fsp_get_name(target, name, sizeof name);
  fsp_free(target);
  return name[0] ? mem_new_copy(name, static_cast<uint32_t>(std::strlen(name) + 1)) : nullptr;
}

// JumpOut, JumpOutReturn and JumpPrintReturn: the program, the document
// (the third argument, a creator, has no meaning here).
int32_t jump_out(int argc, ExprValue* args, int print, int return_after) {
  const std::string program = text_arg(argc, args, 0);
  const std::string document = text_arg(argc, args, 1);
  jmp_out(program.c_str(), document.c_str(), print, return_after);
  return 0;
}
int32_t f_jumpout(int argc, ExprValue* args) {
  return jump_out(argc, args, 0, 0);
}
int32_t f_jumpoutreturn(int argc, ExprValue* args) {
  return jump_out(argc, args, 0, 1);
}
int32_t f_jumpprintreturn(int argc, ExprValue* args) {
  return jump_out(argc, args, 1, 1);
}

}  // namespace

const SfBody kSfjumpBodies[] = {
    {31090, sf_entry(f_goto)},
    {31056, sf_entry(f_restart)},
    {31043, sf_entry(f_quit)},
    {31057, sf_entry(f_quitrestart)},
    {31052, sf_entry(f_jumpfile)},
    {31088, sf_entry(f_jumpfilereturn)},
    {31106, sf_entry(f_resumefile)},
    {31107, sf_entry(f_resumefilename)},
    {31089, sf_entry(f_jumpout)},
    {31018, sf_entry(f_jumpoutreturn)},
    {31117, sf_entry(f_jumpprintreturn)},
};
const int kSfjumpBodyCount = static_cast<int>(sizeof kSfjumpBodies / sizeof kSfjumpBodies[0]);
