// Guide-object icons: the lock that keeps a wizard's flowline closed, the
// flags a model's guide objects carry for their insertion, and the wizard
// file named in block 81.
#include "shell/guideobj.h"

#include <cstdio>
#include <cstring>

#include "frame/fs_w.h"
#include "frame/fsp.h"
#include "frame/fsp_w.h"
#include "store/ndgroup.h"
#include "store/ndworld.h"

namespace {

// Reads and sets the lock, insert flags and wizard path of guide-object icons. Apart from the lock
// search, which starts from an icon of any type, the functions that take an icon check with
// is_guide that it is a valid guide object and change nothing otherwise. gd_rebase_wizard_path
// builds on the getter and setter here to mend a path after a paste.
constexpr int kPathMax = 261;

bool is_guide(IconId icon) {
  return nd_is_valid_icon(icon) && nd_icon_type(icon) == ND_GUIDE;
}

bool exists(const char* text) {
  FilePath* path = fs_new_path();
  if (!path) return false;
  const bool there = path->SetText(text) == 0 && fs_file_exists(path) == 1;
  fs_release_path(path);
  return there;
}

}  // namespace

IconId gd_locked_container(IconId icon, bool from_parent) {
  int levels = 0;
  for (IconId a = from_parent ? nd_parent(icon) : icon; a && levels < 32768; a = nd_parent(a), ++levels) {
    if (nd_icon_type(a) == ND_GUIDE && nd_get_attr(a, GD_ATTR_LOCKED)) return a;
  }
  return 0;
}

bool gd_runs_wizard_on_insert(IconId icon) {
  return is_guide(icon) && nd_get_attr(icon, GD_ATTR_RUN_ON_INSERT) != 0;
}

bool gd_lock_on_insert(IconId icon) {
  if (!is_guide(icon) || !nd_get_attr(icon, GD_ATTR_LOCK_ON_INSERT)) return false;
  nd_set_attr(icon, GD_ATTR_LOCKED, 1);
  return true;
}

int gd_get_wizard_path(IconId icon, char* buffer, int size) {
  if (size <= 0) return 0;
  // The buffer is emptied before the read and closed after it, so strlen stays inside it whatever
  // the read leaves there.
  buffer[0] = 0;
  if (!is_guide(icon)) return 0;
  nd_get_str(icon, GD_TAG_WIZARD_PATH, buffer, static_cast<uint16_t>(size > 65535 ? 65535 : size));
  buffer[size - 1] = 0;
  return static_cast<int>(std::strlen(buffer));
}

int gd_set_wizard_path(IconId icon, const char* path) {
  if (!is_guide(icon)) return 0;
  // Null or empty text removes the block instead of storing an empty path.
  if (!path || !path[0]) return nd_delete_block(icon, GD_TAG_WIZARD_PATH);
  return nd_put_str(icon, GD_TAG_WIZARD_PATH, path);
}

bool gd_rebase_wizard_path(IconId icon, const FilePathBase* source) {
  char stored[kPathMax] = {};
  if (!source || !source->HasText() || !gd_get_wizard_path(icon, stored, sizeof stored) || exists(stored))
    return false;
  FilePath* wizard = fs_new_path();
  FilePath* beside = fs_new_path();
  bool moved = false;
  char name[kPathMax] = {};
  // Each step runs if the ones before it succeeded. With x:\old\wiz.a stored and y:\new\piece.b as
  // source, the name wiz.a takes the place of piece.b, and y:\new\wiz.a is stored if that file
  // exists.
  if (wizard && beside && wizard->SetText(stored) == 0 && wizard->GetName(name, sizeof name) == 0 &&
      name[0] && beside->SetText(source->Text()) == 0 && beside->SetName(name) == 0 &&
      fs_file_exists(beside) == 1) {
    moved = gd_set_wizard_path(icon, beside->Text()) == 0;
  }
  if (wizard) fs_release_path(wizard);
  if (beside) fs_release_path(beside);
  return moved;
}
