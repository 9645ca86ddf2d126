// Answers to requests from code inside the process (WM_USER+50 to the main window).
#include "frame/qap.h"

#include <cstring>
#include <string>

#include "engine/exobj.h"
#include "engine/pending.h"
#include "frame/main_w.h"

namespace {

// Serves numbered requests against a fixed-layout record: codes 1 to 3 look up a variable by name
// and write its text back, 4 returns a packed number without touching the record, and 5 hands the
// record on. A missing record where one is needed, or an unknown code, gives 0.
constexpr size_t kAnswerMax = 511;

}  // namespace

void qap_set_answer(QapRequestRecord* record, const char* value, bool is_string) {
  std::string out;
  if (is_string && value && *value) {
    size_t n = 0;
    while (n < kAnswerMax && value[n]) ++n;
    std::string v(value, n);
    out += '"';
    for (char c : v) {
      // The value a"b becomes "a\"b" with its outer quotes. An empty string value skips this
      // branch and is stored without quotes.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  } else if (value) {
    out = value;
  }
  // At most 511 characters and the NUL: the answer ends with the record.
  if (out.size() > kAnswerMax) out.resize(kAnswerMax);
  std::memcpy(reinterpret_cast<char*>(record) + offsetof(QapRequestRecord, answer), out.c_str(),
              out.size() + 1);
}

intptr_t qap_request(int request, void* record) {
  auto* r = static_cast<QapRequestRecord*>(record);
  switch (request) {
    case 1:
    case 2:
    case 3: {
      if (!r) return 0;
      char name[256];
      // Works on a copy because a long answer overwrites the name field; the forced NUL ends a
      // name that fills all 256 bytes.
      std::memcpy(name, r->name, sizeof name);
      name[sizeof name - 1] = '\0';
      char value[kAnswerMax + 1];
      int is_string = 0;
      int found = request == 1 ? ex_stored_variable_text(name, value, sizeof value, &is_string)
                               : ex_variable_text(name, value, sizeof value, &is_string);
      if (!found) return 0;
      qap_set_answer(r, value, is_string != 0);
      return 1;
    }
    case 4:
      // Three objects give 0x00AA0003: the count in the low word, 170 in the high word.
      return static_cast<intptr_t>((static_cast<uint32_t>(ex_display_object_count()) & 0xFFFF) |
                                   (170u << 16));
    case 5:
      if (!r) return 0;
      ex_list_icon_objects(record);
      return 1;
    default:
      return 0;
  }
}
