// The error-number tables and their string-table texts.
#include "fileops/oserr.h"

#include <cstdio>

#include "frame/str.h"

namespace {
constexpr int kUnknown = 7052;
constexpr int kBufferSize = 100;

struct Entry {
  int error;
  int string;
};
constexpr Entry kSystem[] = {
    {2, 7055},   {3, 7073},    {4, 7062},   {5, 7058},    {6, 7056},    {30, 7056}, {8, 7057},
    {14, 7057},  {1130, 7057}, {19, 7074},  {33, 7074},   {108, 7074},  {32, 7065}, {80, 7059},
    {112, 7063}, {160, 7061},  {193, 7054}, {1117, 7072}, {1118, 7088},
};
constexpr Entry kFile[] = {
    {0, 7053},    {4, 7062},    {5000, 7066}, {5001, 7067}, {5002, 7070}, {5003, 7071}, {5004, 7069},
    {5005, 7068}, {5007, 7068}, {5008, 7077}, {5009, 7075}, {5011, 7552}, {5012, 7553}, {5013, 7087},
    {6000, 7076}, {6002, 7094}, {7003, 7554}, {7004, 7555}, {8006, 7098}, {8008, 7089}, {8009, 7089},
    {8011, 7090}, {8012, 7091}, {8013, 7092}, {8016, 7095}, {8017, 7096}, {8018, 7097},
};

template <size_t N>
int lookup(const Entry (&table)[N], int number) {
  for (const Entry& e : table) {
    if (e.error == number) return e.string;
  }
  return 0;
}

void format(char* out, int string, int number) {
  char text[kBufferSize];
  if (str_load_resource(text, sizeof text, string, 0) <= 0) std::snprintf(text, sizeof text, "error %%d");
  std::snprintf(out, kBufferSize, text, number);
}
}  // namespace

const char* oserr_error_text(int number) {
  static char buffer[kBufferSize];
  const int string = lookup(kSystem, number);
  if (!string) return oserr_file_error_text(number);
  format(buffer, string, number);
  return buffer;
}

const char* oserr_file_error_text(int number) {
  static char buffer[kBufferSize];
  const int string = lookup(kFile, number);
  format(buffer, string ? string : kUnknown, number);
  return buffer;
}
