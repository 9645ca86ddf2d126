// The media export's files (see export.h): names made from icon titles,
// the extension a format takes from the media-format service, BMP files
// from bitmaps, and the placing of each file so that a crash, a power cut
// or a cancel never leaves a partial file under an exported name and never
// writes outside the chosen folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "components/viewer/vwcom.h"
#include "engine/export.h"
#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "frame/str.h"
#include "host/pending_vok.h"
#include "host/vokstart.h"
#include "host/xtoolreg.h"
#include "store/title.h"
#include "win/kernel_fsextra.h"
#include "win/resource.h"
#include "win/user.h"

namespace {

// Turns icon titles into file names and puts finished bytes under them. ex_place_file writes the
// bytes to a temporary file in the target folder through write_new, then asks
// ex_unique_export_path for a name and renames the file to it, trying further names while others
// get there first. ex_export_name_prefix moves a job into a new subfolder until
// ex_export_restore_folder takes it back. The BMP functions check a bitmap and put a file header
// before it, and ex_format_extension supplies the ending that the names take.
constexpr size_t kWritePiece = 65536;
// Room for 258 bytes of title and the closing zero, which matches the cut of 258 in
// ex_unique_export_path.
constexpr int kTitleSize = 259;

bool unusable(unsigned char c) {
  static const char kBad[] = "\t\n\r\"`!#%&'()*+,/:;<=>?@[\\]{|}~";
  // The test for zero is needed because strchr also finds the terminator of kBad. Spaces, dots and
  // digits are not in the list, as ex_clean_name replaces them only on request.
  return c != 0 && std::strchr(kBad, c) != nullptr;
}

std::string join(const char* folder, const std::string& name) {
  std::string s = folder ? folder : "";
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  return s + name;
}

ExportRaceHook g_race_hook = nullptr;

void race(int moment, const std::string& path) {
  if (g_race_hook) g_race_hook(moment, path.c_str());
}

// Only a first look: another program can take the name right after it, so the callers still create
// or rename in a way that fails on an existing name.
bool taken(const std::string& path) {
  return win::PathNameInUseA(path.c_str()) != 0;
}

// The cleaned base name of an icon's title (string 1232 when it has none).
std::string base_name(IconId icon, int cut, int dots, int digits, int spaces) {
  char title[kTitleSize] = {};
  nd_get_title(icon, title, sizeof title);
  if (!title[0]) win::LoadStringA(win::HINSTANCE{}, EXP_STRING_UNTITLED, title, sizeof title);
  if (cut > 0 && static_cast<int>(std::strlen(title)) > cut) {
    // Never cut a double-byte character in half.
    int at = 0;
    // The cut counts bytes. With a cut of 4, one single-byte and two double-byte characters stop
    // at 3, since the next step would reach 5.
    while (at < cut) {
      const int step =
          str_double_byte() && win::IsDBCSLeadByte(static_cast<uint8_t>(title[at])) && title[at + 1] ? 2 : 1;
      if (at + step > cut) break;
      at += step;
    }
    title[at] = '\0';
  }
  ex_clean_name(title, dots, digits, spaces);
  return title;
}

std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Compares paths with ASCII letters in either case and both slashes taken as equal; other bytes
// must match exactly.
bool same_text(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == '/') x = '\\';
    if (y == '/') y = '\\';
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The real place of a folder, every link resolved.
std::string real_folder(const char* folder) {
  char buffer[1024] = {};
  const win::DWORD n = win::GetRealPathNameA(folder, buffer, sizeof buffer);
  // A result as large as the buffer means that the path did not fit; it gives an empty string,
  // like a failure.
  return n > 0 && n < sizeof buffer ? std::string(buffer) : std::string();
}

// Keeps a failed call from being reported as 0, which the callers read as success, when the system
// has recorded no error.
int last_error_or(int fallback) {
  const int e = static_cast<int>(win::GetLastError());
  return e ? e : fallback;
}

// Writes the bytes into a new file of exactly that name (never through a
// link, never over a file): 0 with the handle closed and everything
// flushed, or an error with the file removed again.
int write_new(ExportJob* job, IconId icon, const std::string& path, const uint8_t* bytes, size_t size,
              const std::string& expected_folder) {
  // CREATE_NEW makes the system itself refuse an existing name, with no gap between the check and
  // the creation.
  win::HANDLE h = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_NEW,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE{});
  // Leaves before the deletion at the end, because a file already bearing this name belongs to
  // someone else.
  if (h == win::INVALID_HANDLE_VALUE) return last_error_or(EXP_ERR_SHORT_WRITE);
  int r = 0;
  // The file must lie in the chosen folder itself, whatever the names on
  // its way resolved to.
  if (!expected_folder.empty()) {
    char final_path[1024] = {};
    // Asks for the place of the open handle, not of the path, so the answer concerns the very file
    // that will be written.
    const win::DWORD n = win::GetFinalPathNameByHandleA(h, final_path, sizeof final_path, 0);
    if (n == 0 || n >= sizeof final_path || !same_text(folder_of(final_path), expected_folder))
      r = EXP_ERR_PLACE;
  }
  size_t done = 0;
  while (r == 0 && done < size) {
    // Looked at before each piece of 64 KB, so a cancel takes effect within a large file; the
    // partial file is then deleted below.
    if (job && job->words[EXP_W_CANCEL]) {
      r = EXP_ERR_CANCELLED;
      break;
    }
    const size_t want = std::min(kWritePiece, size - done);
    win::DWORD wrote = 0;
    if (!win::WriteFile(h, bytes + done, static_cast<win::DWORD>(want), &wrote, nullptr) || wrote != want) {
      r = last_error_or(EXP_ERR_SHORT_WRITE);
      break;
    }
    done += want;
    if (job && size > kWritePiece) {
      // Worked out in 64 bits so that the product cannot overflow. A file of 200000 bytes reports
      // 32, 65 and 98; 100 is held back because the flush and the rename are still to come.
      const int percent = static_cast<int>(static_cast<uint64_t>(done) * 100 / size);
      if (percent < 100) ex_export_progress(job, icon, -1, percent);
    }
  }
  if (r == 0 && !win::FlushFileBuffers(h)) r = last_error_or(EXP_ERR_SHORT_WRITE);
  // The handle was opened without sharing, so it must be closed before the file can be deleted.
  win::CloseHandle(h);
  if (r != 0) win::DeleteFileA(path.c_str());
  return r;
}

}  // namespace

void ex_set_race_hook(ExportRaceHook hook) {
  g_race_hook = hook;
}

// Replaces in place and keeps the length. "Unit 1.2: A" becomes "Unit 1.2_ A" with the three
// options off and "Unit______A" with all of them on.
void ex_clean_name(char* text, int dots, int digits, int spaces) {
  if (!text) return;
  for (size_t i = 0; text[i]; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Both bytes of a pair are replaced together, since the second may have the value of an
    // ordinary character and must not be judged alone.
    if (str_double_byte() && win::IsDBCSLeadByte(c) && text[i + 1]) {
      text[i] = '_';
      text[++i] = '_';
      continue;
    }
    if (unusable(c) || (spaces && c == ' ') || (dots && c == '.') || (digits && c >= '0' && c <= '9'))
      text[i] = '_';
  }
}

int ex_unique_export_path(std::string* out, const char* folder, IconId icon, const char* extension,
                          int numbered, int spaces, int32_t* counter) {
  // Numbered names keep four bytes of the title before the four-digit number: "Intro" with counter
  // 7 and ".bmp" gives "Intr0007.bmp". Otherwise the names run "Intro.bmp", "Intro1.bmp",
  // "Intro2.bmp" from a counter of 0. The extension must bring its own dot.
  const std::string base = base_name(icon, numbered ? 4 : 258, 0, 0, spaces);
  int32_t n = counter ? *counter : 0;
  const char* ext = extension ? extension : "";
  for (int tries = 0; tries < EXP_MAX_TRIES; ++tries) {
    char name[400];
    if (numbered)
      std::snprintf(name, sizeof name, "%s%04ld%s", base.c_str(), static_cast<long>(n), ext);
    else if (tries == 0 && n == 0)
      std::snprintf(name, sizeof name, "%s%s", base.c_str(), ext);
    else
      std::snprintf(name, sizeof name, "%s%ld%s", base.c_str(), static_cast<long>(n), ext);
    ++n;
    const std::string path = join(folder, name);
    if (!taken(path)) {
      // The counter is left one past the number used, so the next call goes on from there and
      // ex_place_file does not get the same name again after a failed rename.
      if (counter) *counter = n;
      *out = path;
      return 0;
    }
  }
  if (counter) *counter = n;
  return EXP_ERR_PLACE;
}

int ex_export_name_prefix(ExportJob* job, IconId icon) {
  // Digits in the title are replaced as well, so a number at the end of the folder's name can only
  // come from the loop below.
  const std::string base = base_name(icon, 0, 1, 1, 1);
  // Saved before any change. A second call without ex_export_restore_folder between them would
  // save the extended folder instead of the chosen one.
  std::memcpy(job->saved_folder, job->folder, sizeof job->saved_folder);
  for (long n = 0; n < EXP_MAX_TRIES; ++n) {
    char name[300];
    if (n == 0)
      std::snprintf(name, sizeof name, "%s", base.c_str());
    else
      std::snprintf(name, sizeof name, "%s%ld", base.c_str(), n);
    const std::string path = join(job->folder, name);
    // The folder field must also hold the closing zero, so a path as long as the field is already
    // too long.
    if (path.size() >= sizeof job->folder) return EXP_ERR_PLACE;
    if (taken(path)) continue;
    // Made new here: an existing folder or link of the name is never used.
    if (!win::CreateDirectoryA(path.c_str(), nullptr)) {
      if (win::GetLastError() == win::ERROR_ALREADY_EXISTS) continue;
      return last_error_or(EXP_ERR_PLACE);
    }
    std::memcpy(job->folder, path.c_str(), path.size() + 1);
    return 0;
  }
  return EXP_ERR_PLACE;
}

void ex_export_restore_folder(ExportJob* job) {
  // An empty saved_folder means that there is nothing to take back, which makes a repeated call
  // harmless.
  if (!job->saved_folder[0]) return;
  std::memcpy(job->folder, job->saved_folder, sizeof job->folder);
  job->saved_folder[0] = '\0';
}

int ex_place_file(ExportJob* job, const ExportNaming& naming, const uint8_t* bytes, size_t size,
                  std::string* written) {
  const std::string expected = real_folder(naming.folder);
  if (expected.empty()) return last_error_or(EXP_ERR_PLACE);
  // The temporary name: hidden from the names the export gives, and new.
  std::string temp;
  int r = EXP_ERR_PLACE;
  // Only a name that is already taken leads to another round; other errors end the loop. If all
  // 100 names are in use, r is still EXP_ERR_PLACE.
  for (unsigned n = 0; n < 100; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "~q5export%08lx%02u.tmp",
                  static_cast<unsigned long>(win::GetTickCount()), n);
    temp = join(naming.folder, name);
    if (taken(temp)) continue;
    race(EXP_RACE_CREATE, temp);
    r = write_new(job, naming.icon, temp, bytes, size, expected);
    if (r == win::ERROR_FILE_EXISTS || r == win::ERROR_ALREADY_EXISTS) continue;
    break;
  }
  // No clean-up is needed here, as write_new has already removed what it could not finish.
  if (r != 0) return r;
  int32_t local = 0;
  int32_t* counter = naming.counter ? naming.counter : &local;
  std::string target;
  for (int tries = 0; tries < EXP_MAX_TRIES; ++tries) {
    r = ex_unique_export_path(&target, naming.folder, naming.icon, naming.extension, naming.numbered, 0,
                              counter);
    if (r != 0) break;
    // Never over a file: a name taken since it was chosen moves on.
    race(EXP_RACE_RENAME, target);
    // Without flags the move neither replaces a file nor copies between volumes; the temporary
    // file lies in the same folder, so a rename is enough.
    if (win::MoveFileExA(temp.c_str(), target.c_str(), 0)) {
      r = 0;
      break;
    }
    r = last_error_or(EXP_ERR_PLACE);
    if (r != win::ERROR_ALREADY_EXISTS && r != win::ERROR_FILE_EXISTS) break;
  }
  if (r != 0) {
    win::DeleteFileA(temp.c_str());
    return r;
  }
  // The new name must survive a power cut before anything links to it.
  FilePath* p = nullptr;
  if (fsp_new_from_text(target.c_str(), &p) != 0) return EXP_ERR_MEMORY;
  r = fs_flush_folder_of(p);
  fsp_free(p);
  if (r != 0) return r;
  *written = target;
  return 0;
}

int ex_bmp_file_bytes(const uint8_t* dib, size_t size, std::string* out) {
  if (!dib || size < sizeof(DibHeader)) return EXP_ERR_DATA;
  DibHeader h;
  std::memcpy(&h, dib, sizeof h);
  if (h.size < sizeof(DibHeader) || h.size > size || h.width <= 0 || h.height == 0 || h.planes != 1)
    return EXP_ERR_DATA;
  if (h.bit_count != 1 && h.bit_count != 4 && h.bit_count != 8 && h.bit_count != 16 && h.bit_count != 24 &&
      h.bit_count != 32)
    return EXP_ERR_DATA;
  if (h.compression == DIB_BITFIELDS && h.bit_count != 16 && h.bit_count != 32) return EXP_ERR_DATA;
  const uint64_t table = dib_color_table_size(&h);
  // Rows stored top-down have a negative height; widening before the negation keeps the lowest
  // 32-bit value from overflowing.
  const uint64_t rows = h.height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h.height)) : h.height;
  const bool plain = h.compression == DIB_RGB || h.compression == DIB_BITFIELDS;
  // For uncompressed bitmaps the size follows from width and depth, and the header's own field is
  // not consulted. For compressed ones that field is the only source, so zero is refused.
  const uint64_t image = plain ? uint64_t{dib_row_bytes(h.width, h.bit_count)} * rows : h.image_size;
  if (!plain && image == 0) return EXP_ERR_DATA;
  const uint64_t whole = uint64_t{h.size} + table + image;
  // No byte past what the bitmap holds goes into the file.
  if (whole > size || 14 + whole > 0xFFFFFFFFu) return EXP_ERR_DATA;
  std::string s(14 + whole, '\0');
  auto* p = reinterpret_cast<uint8_t*>(s.data());
  const uint32_t file_size = static_cast<uint32_t>(14 + whole);
  // The pixels begin after the 14-byte file header, the bitmap header and the colour table: 14 +
  // 40 + 1024 = 1078 for a 40-byte header with 256 four-byte colours.
  const uint32_t offset = static_cast<uint32_t>(14 + h.size + table);
  p[0] = 'B';
  p[1] = 'M';
  // Both numbers are stored low byte first. The four bytes between them keep the zeros that the
  // string was filled with.
  for (int i = 0; i < 4; ++i) {
    p[2 + i] = static_cast<uint8_t>(file_size >> (8 * i));
    p[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  std::memcpy(p + 14, dib, whole);
  *out = std::move(s);
  return 0;
}

int ex_write_bmp(win::HGLOBAL dib, const char* path) {
  if (!dib || !path) return EXP_ERR_DATA;
  const auto* p = static_cast<const uint8_t*>(win::GlobalLock(dib));
  if (!p) return EXP_ERR_DATA;
  std::string bytes;
  int r = ex_bmp_file_bytes(p, win::GlobalSize(dib), &bytes);
  // The bytes have been copied by now, so the memory need not stay locked during the slow write.
  win::GlobalUnlock(dib);
  if (r != 0) return r;
  const std::string folder = folder_of(path);
  // With no job there is no progress and no cancel; the file is created directly under the given
  // path, and an existing one makes the call fail.
  return write_new(nullptr, 0, path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                   real_folder(folder.empty() ? "." : folder.c_str()));
}

int ex_format_extension(const char* format, char* buffer, int size) {
  if (!buffer || size <= 0) return EXP_ERR_NO_EXTENSION;
  buffer[0] = '\0';
  if (!vok_host_object()) return vok_error_code(VOK_E_NOSERVICES);
  VokInterface* names = nullptr;
  VokResult vr =
      plugin_create_instance(vok_host_object(), &CLSID_VokMediaServices, &IID_IVokFormatNames, &names);
  if (vr != VOK_OK || !names) return vok_error_code(vr != VOK_OK ? vr : VOK_E_NOIFACE);
  const auto& ops = *reinterpret_cast<const VwFormatNamesOps*>(names->ops);
  VwFormatRecord record{};
  vr = ops.format_id(names, format ? format : "", &record);
  VokInterface* list = nullptr;
  if (vr == VOK_OK) vr = ops.extensions(names, &record, 1, &list);
  if (vr == VOK_OK && list) {
    const auto& lops = *reinterpret_cast<const VwExtensionListOps*>(list->ops);
    // Asks for the list's first extension only.
    vr = lops.item(list, 0, static_cast<uint32_t>(size), buffer);
    vok_unk_release(list);
  }
  vok_unk_release(names);
  // The buffer is emptied again, so a failed call leaves no half-written extension behind.
  if (vr != VOK_OK) {
    buffer[0] = '\0';
    return vok_error_code(vr);
  }
  // Used only when the services succeeded without giving an extension for this one format.
  if (!buffer[0] && format && std::strcmp(format, "kVokCfFormat_Q3Snd") == 0)
    std::snprintf(buffer, static_cast<size_t>(size), ".WAV");
  return buffer[0] ? 0 : EXP_ERR_NO_EXTENSION;
}
