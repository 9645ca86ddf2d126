// The variable-name check of the Variables window.
#include "dialogs/dlgvars.h"

#include <cstring>

#include "expr/ev_scan.h"
#include "frame/message.h"
#include "store/node.h"
#include "store/utils.h"

namespace {
constexpr int kNameMessage = 7;
constexpr int kNameMax = 40;
enum { kTooLong = 1, kNotIdentifier = 2, kReserved = 3, kExists = 4 };

int refuse(int show, int form) {
  if (show) show_message(kNameMessage, form, kNameMax);
  return 0;
}
}  // namespace

int dlgvars_check_name(uint32_t owner, char* name, int show) {
  if (!name) return 0;
  size_t n = std::strlen(name);
  while (n && name[n - 1] == ' ') name[--n] = '\0';
  size_t lead = 0;
  while (name[lead] == ' ') ++lead;
  if (lead) std::memmove(name, name + lead, n - lead + 1);
  n -= lead;
  if (n == 0) return 0;
  if (n > static_cast<size_t>(kNameMax)) return refuse(show, kTooLong);
  if (ev_name_length(name) != static_cast<int>(n)) return refuse(show, kNotIdentifier);
  if (ev_is_keyword(name)) return refuse(show, kReserved);
  if (owner && ut_find_variable(0, nd_id_file(owner), name)) return refuse(show, kExists);
  return 1;
}
