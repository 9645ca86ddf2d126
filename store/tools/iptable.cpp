// iptable DEF TABLE.inc STRINGS.txt: turns the data file of the icon
// properties into the records of the property table and the string-table
// texts of their names, dialog labels, scripting names and option words.
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

std::string res_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool write_if_changed(const char* path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::ostringstream have;
  have << old.rdbuf();
  if (old && have.str() == text) return true;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

int fail(const std::string& where, const std::string& why) {
  std::cerr << where << ": error: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: iptable DEF TABLE.inc STRINGS.txt\n";
    return 2;
  }
  const std::vector<std::string> category_names = {"Decision", "Layout", "Miscellaneous", "Interaction",
                                                   "Screen",   "Timing", "Transitions"};
  const std::map<std::string, int> kinds = {
      {"transition", 1}, {"choice", 2}, {"expression", 3},      {"switch", 4},         {"calculation", 6},
      {"button", 7},     {"cursor", 8}, {"transition time", 9}, {"affected area", 10}, {"list", 11}};
  std::ifstream in(argv[1]);
  if (!in) return fail(argv[1], "cannot be read");
  std::ostringstream table, strings;
  table << "// Generated from iconprop.def by iptable; do not edit.\n";
  strings << "# Generated from iconprop.def by iptable; do not edit.\n";
  for (size_t c = 0; c < category_names.size(); ++c)
    strings << (8704 + c) << " " << res_string(category_names[c]) << "\n";
  strings << 8711 << " " << res_string("All") << "\n";
  strings << 7864 << " " << res_string("[internal]") << "\n";
  std::string line;
  int number = 0, expected = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::string where = std::string(argv[1]) + ":" + std::to_string(number);
    std::vector<std::string> f = split_tabs(line);
    if (f.size() != 8) return fail(where, "8 fields expected");
    if (std::stoi(f[0]) != expected) return fail(where, "entries must be numbered from 0 in order");
    int category = -1;
    for (size_t c = 0; c < category_names.size(); ++c) {
      if (category_names[c] == f[2]) category = static_cast<int>(c);
    }
    if (category < 0) return fail(where, "unknown category " + f[2]);
    auto kind = kinds.find(f[3]);
    if (kind == kinds.end()) return fail(where, "unknown kind " + f[3]);
    int flags = 0;
    for (char c : f[4]) {
      if (c == 'D')
        flags |= 1;
      else if (c == 'S')
        flags |= 2;
      else
        return fail(where, "unknown flag");
    }
    if ((flags & 2) && f[5] == "-") return fail(where, "a scripting property needs its name");
    table << "    {" << category << ", " << kind->second << ", " << flags << "},\n";
    const int i = expected;
    if (f[1] != "-") strings << (10864 + i) << " " << res_string(f[1]) << "\n";
    if (f[6] != "-") strings << (10931 + i) << " " << res_string(f[6]) << "\n";
    if (f[5] != "-") strings << (10998 + i) << " " << res_string(f[5]) << "\n";
    if (f[7] != "-") strings << (11065 + i) << " " << res_string(f[7]) << "\n";
    ++expected;
  }
  if (expected != 67) return fail(argv[1], "67 properties expected");
  if (!write_if_changed(argv[2], table.str()) || !write_if_changed(argv[3], strings.str()))
    return fail(argv[2], "cannot be written");
  return 0;
}
