// Names for files made beside their target: the same folder, so that the
// rename over the target stays on one volume and is a single step.
#include "fileops/tempfile.h"

#include <cstdio>

#include "frame/fs_w.h"
#include "frame/fspglue.h"
#include "win/kernel.h"
#include "win/user_peers.h"

FilePath* fo_temp_beside(const FilePath* target) {
  static unsigned counter = 0;
  FilePath* path = target ? fsp_copy(target) : nullptr;
  if (!path) {
    fs_set_error(target ? 8 : 8004);
    return nullptr;
  }
  win::DWORD error = 80;  // every name tried was taken
  for (int tries = 0; tries < 1000; ++tries) {
    char name[40];
    // The process id keeps two running copies apart: the record manager
    // writing the new file may leave its name free for a moment, so being
    // first to create a name is not enough to keep it.
    std::snprintf(name, sizeof name, "~q5%lx-%05x.tmp",
                  static_cast<unsigned long>(win::GetCurrentProcessId()),
                  (win::GetTickCount() + ++counter) & 0xFFFFFu);
    if (const int r = fsp_set_name(path, name)) {
      error = static_cast<win::DWORD>(r);
      break;
    }
    // Made only where no file of that name exists: a name already there
    // gets error 80 and the next one is tried.
    if (fs_create_new_file(path) == 0) return path;
    error = fs_take_error();
    if (error != 80 && fs_file_exists(path) == 0) break;
  }
  fsp_free(path);
  // The reason the file could not be made (a folder that is gone or cannot
  // be written), for the caller to tell.
  fs_set_error(error ? error : 8);
  return nullptr;
}
