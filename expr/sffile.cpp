// The file system functions: reading, writing and appending text files,
// listing, creating, renaming and deleting files and folders, and file
// kinds, with their outcome in IOStatus.
#include "expr/sffile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/exrec.h"
#include "engine/pending_vars.h"
#include "expr/sfstatus.h"
#include "expr/sysvar.h"
#include "frame/fs2_w.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/inet_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "host/inet.h"
#include "host/pending.h"
#include "win/kernel.h"

namespace {

constexpr int32_t kReadLimit = 30000;
constexpr int kInvalidPath = 1118;
constexpr int kUrlUnreadable = 5006;

void set_io(int code) {
  sf_set_io_status(code);
}

std::string arg_text(int argc, ExprValue* args, int i) {
  if (i >= argc || args[i].kind != VK_STRING) return std::string();
  const char* t = ex_lock_value_text(&args[i]);
  std::string s = t;
  ex_unlock_value_text(&args[i]);
  return s;
}

bool has_folder(const std::string& name) {
  return name.find('\\') != std::string::npos || name.find('/') != std::string::npos ||
         name.find(':') != std::string::npos;
}

// The folder of the learners' records, else the current folder.
std::string records_folder() {
  char buffer[262];
  if (ex_records_folder_text(buffer, sizeof buffer) > 0) return buffer;
  FilePath* here = fsp_new();
  std::string folder;
  if (here && fs_get_current_folder(0, here) == 0 && fsp_get_text(here, buffer, sizeof buffer) == 0)
    folder = buffer;
  if (here) fsp_free(here);
  if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
  return folder;
}

// A path for a name; a name without a folder goes into the records folder.
FilePath* path_for(const std::string& name, bool into_records, int* error) {
  *error = 0;
  if (name.size() > 260) {
    *error = kInvalidPath;
    return nullptr;
  }
  const std::string text = into_records && !has_folder(name) ? records_folder() + name : name;
  FilePath* p = nullptr;
  if (fsp_new_from_text(text.c_str(), &p) != 0 || !p || !fsp_is_valid(p)) {
    if (p) fsp_free(p);
    *error = kInvalidPath;
    return nullptr;
  }
  return p;
}

int last_error() {
  const win::DWORD e = fs_take_error();
  return e ? static_cast<int>(e) : 8;
}

// Writes the text with every CR as CR LF; 0 or the system error.
int write_text(FsFile f, const std::string& text) {
  size_t from = 0;
  while (from <= text.size()) {
    const size_t cr = text.find('\r', from);
    const size_t end = cr == std::string::npos ? text.size() : cr;
    const uint32_t n = static_cast<uint32_t>(end - from);
    if (n && fs_write_file(f, text.data() + from, n, FS_FROM_CURRENT, 0) != static_cast<int32_t>(n))
      return last_error();
    if (cr == std::string::npos) break;
    if (fs_write_file(f, "\r\n", 2, FS_FROM_CURRENT, 0) != 2) return last_error();
    from = cr + 1;
  }
  return 0;
}

std::string to_cr_lines(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r') {
      out.push_back('\r');
      if (p[1] == '\n') ++p;
    } else if (*p == '\n') {
      out.push_back('\r');
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

bool is_url(const std::string& s) {
  return inet_is_url_kind(s.c_str(), INET_HTTP | INET_FILE | INET_RTSP) != 0;
}

// A URL's data through the host's network reader: at most 32000 bytes, line
// ends made CR; the empty string with IOStatus 5006 when it cannot be read.
win::HGLOBAL fetch_url(const std::string& url) {
  constexpr uint32_t kUrlLimit = 32000;
  win::HGLOBAL block = nullptr;
  uint32_t count = 0;
  int failed = 1;
  const int r = inet_read_url(url.c_str(), &block, &count, &failed);
  if (r != 0 || failed || !block) {
    if (block) mem_free(block);
    set_io(kUrlUnreadable);
    return nullptr;
  }
  if (count > kUrlLimit) count = kUrlLimit;
  if (count > mem_get_size(block)) count = mem_get_size(block);
  std::string bytes(static_cast<const char*>(mem_lock(block)), count);
  mem_unlock(block);
  mem_free(block);
  return str_new_handle(to_cr_lines(bytes.c_str()).c_str());  // the text stops at a NUL
}

// ---- Handlers ----

// A temporary name beside the target, in the same folder; null with
// *error 8 when memory runs out, or kInvalidPath when the name does not fit
// in a path there (the target's own name would be used in its place).
FilePath* sibling(const FilePath* path, const char* suffix, int* error) {
  *error = 8;
  FilePath* t = fsp_copy(path);
  if (!t) return nullptr;
  char name[262];
  int r = fsp_get_name(path, name, sizeof name);
  if (r == 0) {
    std::string temp = std::string("~") + name + suffix;
    if (temp.size() > 250) temp = std::string("~q5w") + suffix;
    r = fsp_set_name(t, temp.c_str());
  }
  if (r != 0) {
    fsp_free(t);
    *error = r == 8 ? 8 : kInvalidPath;
    return nullptr;
  }
  *error = 0;
  return t;
}

// What a write stopped part way (a kill, a power cut) leaves beside the
// file: "~name.new", text that was never reported written, and from the
// earlier way of replacing, which set the file aside before renaming the new
// text in, "~name.old", the previous text. A file that is gone gets that
// text back; with `tidy` both leftovers are cleared away. 0, or the error
// that kept the previous text from coming back (both are then left).
int recover_leftovers(const FilePath* target, bool tidy) {
  int r = 0, r_old = 0;
  FilePath* temp = sibling(target, ".new", &r);
  FilePath* old = sibling(target, ".old", &r_old);
  if (!r) r = r_old;
  // Names that do not fit were never made: nothing can be left under them.
  if (r == kInvalidPath) r = 0;
  if (!temp || !old) {
    if (temp) fsp_free(temp);
    if (old) fsp_free(old);
    return r;
  }
  if (r == 0 && fs_file_exists(old)) {
    if (!fs_file_exists(target)) r = fs_replace_file(old, target);
    if (r == 0 && tidy) fs_delete_file(old);
  }
  if (r == 0 && tidy) fs_delete_file(temp);
  fs_take_error();
  fsp_free(temp);
  fsp_free(old);
  return r;
}

int32_t f_filetype(int argc, ExprValue* args) {
  const std::string name = arg_text(argc, args, 0);
  if (name.size() > 261) return 0;
  int error = 0;
  FilePath* p = path_for(name, false, &error);
  if (!p) return 0;
  const int kind = file_kind_from_extension(p);
  fsp_free(p);
  return kind;
}

win::HGLOBAL f_readextfile(int argc, ExprValue* args) {
  set_io(0);
  std::string name = arg_text(argc, args, 0);
  if (name.size() > 2047) name.resize(2047);
  if (is_url(name)) return fetch_url(name);
  int error = 0;
  FilePath* p = path_for(name, false, &error);
  if (!p) {
    set_io(error);
    return nullptr;
  }
  recover_leftovers(p, false);  // a write stopped between its renames
  int32_t size = fs_get_file_size(p);
  if (size < 0) {
    set_io(last_error());
    fsp_free(p);
    return nullptr;
  }
  if (size > kReadLimit - 1) size = kReadLimit;
  std::string bytes(static_cast<size_t>(size) + 1, '\0');
  FsFile f = fs_open_file(p, FS_MODE_READ);
  fsp_free(p);
  if (!f.handle && !f.tag) {
    set_io(last_error());
    return nullptr;
  }
  const int32_t got = fs_read_file(f, bytes.data(), static_cast<uint32_t>(size), FS_FROM_START, 0);
  if (got < 0) set_io(last_error());
  fs_close_file(f);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return str_new_handle(to_cr_lines(bytes.c_str()).c_str());  // the text stops at a NUL
}

win::HGLOBAL f_readurl(int argc, ExprValue* args) {
  set_io(0);
  std::string url = arg_text(argc, args, 0);
  if (url.size() > 2047) url.resize(2047);
  if (!is_url(url)) {
    set_io(kInvalidPath);
    return nullptr;
  }
  return fetch_url(url);  // the time-out is not used
}

// Posting belongs to the web player, outside the authoring application:
// nothing is sent.
win::HGLOBAL f_posturl(int, ExprValue*) {
  set_io(0);
  return nullptr;
}

// Replaces the file's text: the new text is written and flushed under a
// temporary name in the same folder, then renamed over the file in one step
// that flushes the folder. Whenever it stops, the file holds the old text
// or the new, never neither.
int write_replacing(FilePath* target, const std::string& text) {
  int r = recover_leftovers(target, true);
  if (r != 0) return r;
  FilePath* temp = sibling(target, ".new", &r);
  if (!temp) return r;
  r = fs_create_new_file(temp);
  FsFile f{};
  if (r == 0) {
    f = fs_open_file(temp, FS_MODE_READ_WRITE);
    if (!f.handle && !f.tag) r = last_error();
  }
  if (r == 0) {
    r = write_text(f, text);
    if (fs_flush_file(f) != 0 && r == 0) r = last_error();
    fs_close_file(f);
  }
  if (r == 0) r = fs_replace_file(temp, target);
  if (r != 0) fs_delete_file(temp);
  fs_take_error();
  fsp_free(temp);
  return r;
}

int32_t write_or_append(int argc, ExprValue* args, bool append) {
  const std::string name = arg_text(argc, args, 0), text = arg_text(argc, args, 1);
  int error = 0;
  FilePath* p = path_for(name, true, &error);
  if (!p) {
    set_io(error);
    return error;
  }
  int r = fs_prepare_removable(p, 1, 0);
  if (r == 0) {
    if (!append) {
      r = write_replacing(p, text);
    } else {
      r = recover_leftovers(p, true);
      const bool created = r == 0 && !fs_file_exists(p);
      if (created) {
        r = fs_create_new_file(p);
        if (r == static_cast<int>(win::ERROR_FILE_EXISTS)) r = 0;  // made meanwhile: appended to
      }
      FsFile f{};
      if (r == 0) {
        f = fs_open_file(p, FS_MODE_READ_WRITE);
        if (!f.handle && !f.tag) r = last_error();
      }
      if (r == 0) {
        const int32_t length = fs_get_length(f);
        int32_t at = length;
        if (length > 0) {
          char last = 0;
          if (fs_read_file(f, &last, 1, FS_FROM_START, length - 1) == 1 && last == 26) at = length - 1;
        }
        fs_seek_file(f, at, FS_FROM_START);
        r = write_text(f, text);
        if (at == length - 1) fs_set_length(f, static_cast<int32_t>(fs_seek_file(f, 0, FS_FROM_CURRENT)));
        // Reported done only once the text, and a new file's name, are on
        // the disk.
        if (fs_flush_file(f) != 0 && r == 0) r = last_error();
        fs_close_file(f);
        if (r == 0 && created) r = fs_flush_folder_of(p);
      }
    }
  }
  fsp_free(p);
  set_io(r);
  return r;
}

int32_t f_writeextfile(int argc, ExprValue* args) {
  return write_or_append(argc, args, false);
}
int32_t f_appendextfile(int argc, ExprValue* args) {
  return write_or_append(argc, args, true);
}

int32_t f_deletefile(int argc, ExprValue* args) {
  set_io(0);
  int error = 0;
  FilePath* p = path_for(arg_text(argc, args, 0), true, &error);
  if (!p) {
    set_io(error);
    return error;
  }
  const int r = fs_delete_file(p);
  fsp_free(p);
  const win::DWORD e = fs_take_error();
  set_io(r ? static_cast<int>(e ? e : static_cast<win::DWORD>(r)) : 0);
  return r;
}

int32_t f_createfolder(int argc, ExprValue* args) {
  std::string name = arg_text(argc, args, 0);
  if (!has_folder(name)) name = records_folder() + name;
  if (!name.empty() && name.back() != '\\' && name.back() != '/') name.push_back('\\');
  int error = 0;
  FilePath* p = path_for(name, false, &error);
  if (!p) {
    set_io(error);
    return error;
  }
  const int r = fs_make_folder(p);
  fsp_free(p);
  fs_take_error();
  set_io(r);
  return r;
}

int32_t f_renamefile(int argc, ExprValue* args) {
  int error = 0;
  FilePath* from = path_for(arg_text(argc, args, 0), true, &error);
  FilePath* to = from ? path_for(arg_text(argc, args, 1), true, &error) : nullptr;
  int r = error;
  if (from && to) {
    char folder[262];
    fsp_get_folder(from, folder, sizeof folder);
    fsp_set_folder(to, folder);
    r = fs_move_file(from, to);
    if (r) {
      const win::DWORD e = fs_take_error();
      if (e) r = static_cast<int>(e);
    }
  }
  if (from) fsp_free(from);
  if (to) fsp_free(to);
  set_io(r);
  return r;
}

win::HGLOBAL f_catalog(int argc, ExprValue* args) {
  set_io(0);
  std::string kinds = argc >= 2 ? arg_text(argc, args, 1) : "FD";
  str_upper(kinds.data());
  const bool files = kinds.find('F') != std::string::npos, folders = kinds.find('D') != std::string::npos;
  FilePath* folder = nullptr;
  if (fsp_new_from_folder(arg_text(argc, args, 0).c_str(), &folder) != 0 || !folder) {
    if (folder) fsp_free(folder);
    set_io(kInvalidPath);
    return nullptr;
  }
  if (!fs_volume_available(folder)) {
    fsp_free(folder);
    set_io(1005);
    return nullptr;
  }
  if (int r = fs_find_first_pattern(folder, "*.*")) {
    fsp_free(folder);
    set_io(r);
    return nullptr;
  }
  std::vector<std::string> names;
  FilePath* hit = fsp_new();
  int folder_flag = 0;
  while (hit && fs_find_next(hit, &folder_flag)) {
    char name[262];
    fsp_get_name(hit, name, sizeof name);
    if (!name[0] || name[0] == '.') continue;
    const bool is_folder = (folder_flag & 16) != 0;
    if (is_folder ? folders : files) names.emplace_back(name);
  }
  if (hit) fsp_free(hit);
  fsp_free(folder);
  // Sorted without regard to case, so that a piece sees the same order on
  // every machine.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return str_compare_nocase(a.c_str(), b.c_str()) < 0;
  });
  std::string out;
  for (const std::string& n : names) {
    if (out.size() + n.size() + 1 > 65503) {
      set_io(8);
      break;
    }
    if (!out.empty()) out.push_back('\r');
    out += n;
  }
  fs_take_error();
  return str_new_handle(out.c_str());
}

}  // namespace

const SfBody kSffileBodies[] = {
    {31097, sf_entry(f_filetype)},      {31061, sf_entry(f_readextfile)}, {31060, sf_entry(f_writeextfile)},
    {31084, sf_entry(f_appendextfile)}, {31096, sf_entry(f_deletefile)},  {31099, sf_entry(f_catalog)},
    {31100, sf_entry(f_createfolder)},  {31129, sf_entry(f_renamefile)},  {31193, sf_entry(f_readurl)},
    {31049, sf_entry(f_posturl)},
};
const int kSffileBodyCount = static_cast<int>(sizeof kSffileBodies / sizeof kSffileBodies[0]);
