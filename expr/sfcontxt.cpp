// The target functions over the current file's properties: GetFileProperty
// and SetFileProperty, through the file property table built on first use.
#include "expr/sfcontxt.h"

#include "expr/fileprop.h"
#include "store/node.h"

namespace {

FilePropertyBase* property_named(const ExprValue* v) {
  if (v->kind != VK_SYMBOL) return nullptr;
  FilePropertyTable* table = &fprop_table();
  if (!fprop_build(table)) return nullptr;
  return fprop_find(table, static_cast<uint32_t>(ev_integer(v)));
}

ExprValue* f_getfileproperty(ExprValue* cell, int argc, ExprValue* args) {
  ev_init_value(cell);
  if (argc != 1) return cell;
  if (FilePropertyBase* p = property_named(&args[0])) {
    if (!p->Get(cell)) ev_init_value(cell);
  }
  return cell;
}

int32_t f_setfileproperty(int argc, ExprValue* args) {
  if (argc != 2) return 0;
  FilePropertyBase* p = property_named(&args[0]);
  if (!p || !p->Set(&args[1])) return 0;
  nd_mark_changed(p->Owner());
  return 1;
}

}  // namespace

const SfBody kSfcontxtBodies[] = {
    {31325, sf_entry(f_getfileproperty)},
    {31326, sf_entry(f_setfileproperty)},
};
const int kSfcontxtBodyCount = static_cast<int>(sizeof kSfcontxtBodies / sizeof kSfcontxtBodies[0]);
