// Moving and copying user variables between files and icons, and carrying
// the variables an icon uses along with a copy of the icon.
#include <map>
#include <string>
#include <vector>

#include "frame/mem32_w.h"
#include "store/backref.h"
#include "store/ndattr.h"
#include "store/ndworld.h"
#include "store/record.h"
#include "store/ref.h"
#include "store/ut_internal.h"
#include "store/utils.h"

namespace {

constexpr int16_t kTagIconValues = 87, kTagIconDescriptions = 86;

bool is_file_context(uint32_t holder) {
  return (holder & 0xFFFFu) == 0;
}
int file_of(uint32_t holder) {
  return static_cast<int>(holder >> 16);
}
uint32_t file_holder(uint32_t holder) {
  return holder & 0xFFFF0000u;
}

std::string stored_name(int file, int number) {
  char name[UT_NAME_MAX * 2 + 1];
  ut_stored_name(nd_make_id(file, 0), number, name, sizeof name);
  return name;
}

// The numbers of the variables with a value entry in a context.
std::vector<int> numbers_used(uint32_t context) {
  std::vector<int> numbers;
  ut_for_each_variable_used(
      context,
      [](uint32_t, int number, const char*, void* u) {
        static_cast<std::vector<int>*>(u)->push_back(number);
        return 1;
      },
      &numbers);
  return numbers;
}

int copy_description(uint32_t from, int number, uint32_t to, int to_number) {
  win::HGLOBAL d = ut_variable_description(from, number);
  const int r = ut_set_description(to, to_number, d);
  if (d) mem_free(d);
  return r;
}

// The number of a name's entry in a file, writing the name alone when the
// file has none: a copy held by an icon, or a reference to a deleted
// variable, names the variable without making it exist in the file.
int name_entry(int file, const char* name) {
  if (!ut_name_ok(name)) return 0;
  if (const int n = ut_lookup_name(nd_make_id(file, 0), name)) return n;
  bool existed = false;
  const int n = ut_take_number(file, name, &existed);
  if (!n || ut_set_variable_name(nd_make_id(file, 0), n, name, 0) != 0) return 0;
  return n;
}

// Copies the value and description of (from, number) into a holder under
// a name: see ut_copy_variable.
int copy_entry(uint32_t from, int number, uint32_t to, int overwrite, const char* name, int* out) {
  *out = 0;
  if (!ut_has_value(from, number)) return UT_ERR_NOT_USER;
  const std::string own = name ? std::string(name) : stored_name(file_of(from), number);
  if (!ut_name_ok(own.c_str())) return UT_ERR_NOT_USER;
  const int file = file_of(to);
  if (!nd_file_entry(file) || !nd_file_entry(file)->attached) return UT_ERR_NOT_USER;
  if (!is_file_context(to)) {
    if (!nd_is_valid_icon(to)) return UT_ERR_NOT_USER;
    const int m = name_entry(file, own.c_str());
    if (!m) return UT_ERR_NOT_USER;
    *out = m;
    if (ut_has_value(to, m) && !overwrite) return 0;
    if (int r = ut_copy_cell(from, number, to, m)) return r;
    return copy_description(from, number, to, m);
  }
  int m = ut_find_variable(0, file, own.c_str());
  if (m && (!overwrite || ut_variable_kind(m) != 1)) {
    *out = m;
    return 0;
  }
  const bool made = m == 0;
  if (made) {
    m = ut_create_variable(file_holder(to), own.c_str(), nullptr, nullptr);
    if (!m) return UT_ERR_NOT_USER;
  }
  int r = ut_copy_cell(from, number, file_holder(to), m);
  if (r == 0) r = copy_description(from, number, file_holder(to), m);
  if (r != 0) {
    if (made) ut_delete_variable(0, file_holder(to), m);
    return r;
  }
  ut_tell_engine(file_holder(to), m);
  *out = m;
  return 0;
}

}  // namespace

int ut_move_variable(uint32_t context, uint32_t source, int number, uint32_t target, const char* name,
                     int* new_number) {
  if (new_number) *new_number = 0;
  if (file_of(source) == file_of(target)) {
    if (ut_rename_variable(context, source, number, name) != 0) return UT_ERR_NOT_USER;
    if (new_number) *new_number = number;
    return 0;
  }
  if (ut_variable_kind(number) != 1 || !ut_has_value(file_holder(source), number) || !ut_name_ok(name))
    return UT_ERR_NOT_USER;
  if (ut_find_variable(context, file_of(target), name)) return UT_ERR_NOT_USER;
  int made = 0;
  if (copy_entry(file_holder(source), number, file_holder(target), 0, name, &made) != 0)
    return UT_ERR_NOT_USER;
  // The icons that use it stay in their own file, where a reference can
  // name only that file's variables: they keep the old number, now a
  // deleted variable whose name comes back to it if it is made again.
  ut_delete_variable(context, file_holder(source), number);
  if (new_number) *new_number = made;
  return 0;
}

int ut_copy_variable(uint32_t source, int number, uint32_t target, int* new_number, int overwrite,
                     const char* name) {
  int m = 0;
  const int r = ut_variable_kind(number) == 1 ? copy_entry(source, number, target, overwrite, name, &m)
                                              : UT_ERR_NOT_USER;
  if (new_number) *new_number = r == 0 ? m : 0;
  return r;
}

int ut_copy_all_variables(uint32_t source, uint32_t target) {
  struct All {
    uint32_t target;
    int error;
  } all{target, 0};
  const int stopped = ut_for_each_variable_used(
      source,
      [](uint32_t context, int number, const char*, void* u) {
        auto* a = static_cast<All*>(u);
        int m = 0;
        a->error = copy_entry(context, number, a->target, 1, nullptr, &m);
        return a->error == 0 ? 1 : 0;
      },
      &all);
  if (all.error) return all.error;
  return stopped ? UT_ERR_NOT_USER : 0;
}

int ut_delete_icon_variables(uint32_t icon) {
  if (is_file_context(icon) || !nd_is_valid_icon(icon)) return RM_ERR_BAD_ARGUMENT;
  const std::vector<int> numbers = numbers_used(icon);
  int first = 0;
  // Each copy goes with the long text it owns.
  for (int n : numbers) {
    const int r = ut_store_value(icon, n, nullptr);
    if (r && !first) first = r;
  }
  for (int16_t tag : {kTagIconValues, kTagIconDescriptions, BK_TAG_ICON_VARS}) {
    const int r = nd_delete_block(icon, tag);
    if (r && !first) first = r;
  }
  return first;
}

int ut_copy_icon_variables(uint32_t source, uint32_t target) {
  if (!nd_is_valid_icon(source) || !nd_is_valid_icon(target)) return UT_ERR_NOT_USER;
  struct Carry {
    int from, to;
    std::map<int, int> numbers;  // source number -> target number
    bool failed = false;
    // The target's number for a source number: 0 when it cannot be carried.
    int map(int number) {
      if (from == to) return number;
      auto it = numbers.find(number);
      if (it != numbers.end()) return it->second;
      const std::string name = stored_name(from, number);
      int m = number;  // a number without a name carries nothing
      if (!name.empty()) {
        if (ut_has_value(nd_make_id(from, 0), number)) {
          if (copy_entry(nd_make_id(from, 0), number, nd_make_id(to, 0), 0, nullptr, &m) != 0) m = 0;
        } else {
          m = name_entry(to, name.c_str());
        }
      }
      numbers[number] = m;
      return m;
    }
  } carry{nd_id_file(source), nd_id_file(target), {}, false};

  // The icon's own copies of variables.
  for (int n : numbers_used(source)) {
    int m = n;
    if (carry.from != carry.to) {
      const std::string name = stored_name(carry.from, n);
      if (name.empty()) continue;  // nothing names it in the other file
      m = name_entry(carry.to, name.c_str());
    }
    if (!m || ut_copy_cell(source, n, target, m) != 0 || copy_description(source, n, target, m) != 0)
      return UT_ERR_NOT_USER;
  }
  if (carry.from == carry.to) return 0;

  // The references: the copy's data still names the source file's numbers.
  // The copy is not yet in its place in the tree, where some of its
  // references are found (a response's), so the walk's marks of what the
  // icon refers to are put back as they came with the copy.
  const int16_t refers = nd_get_attr(target, 2), text_icon = nd_get_attr(target, 0x2030102);
  nd_set_attr(target, 2, 1);  // walked whatever the mark says
  const int stopped = ref_walk_icon_refs(
      target,
      [](RefRecord* r, void* u) {
        auto* c = static_cast<Carry*>(u);
        if (r->kind != REF_VARIABLE || ut_variable_kind(r->sub) != 1) return 1;
        const int m = c->map(r->sub);
        if (!m) {
          c->failed = true;
          return 0;
        }
        r->sub = static_cast<int16_t>(m);
        return 1;
      },
      &carry);
  nd_set_attr(target, 2, refers);
  const int16_t type = nd_icon_type(target);
  if (type == ND_DISPLAY || type == ND_INTERACTION) nd_set_attr(target, 0x2030102, text_icon);
  return stopped || carry.failed ? UT_ERR_NOT_USER : 0;
}
