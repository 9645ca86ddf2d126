// sftable functions|variables DEF TABLE.inc STRINGS.txt: turns the data file
// of the system functions (or system variables) into the records of their
// table and the string-table texts of their names and help texts.
#include <cstdio>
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
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

std::string c_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A text of the resource compiler's string files, with its escapes.
std::string res_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

int fail(const std::string& where, const std::string& why) {
  std::cerr << where << ": error: " << why << "\n";
  return 1;
}

}  // namespace

bool write_if_changed(const char* path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::ostringstream have;
  have << old.rdbuf();
  if (old && have.str() == text) return true;
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

int functions(char** argv) {
  const std::map<std::string, int> categories = {
      {"Math", 1},    {"Character", 2}, {"General", 3},   {"Time", 4},      {"Jump", 5},
      {"Video", 6},   {"Graphics", 7},  {"File", 8},      {"Framework", 9}, {"Icons", 10},
      {"OLE", 11},    {"Language", 12}, {"Platform", 13}, {"Network", 14},  {"List", 15},
      {"Target", 16}, {"CMI", 17},      {"97", 97},       {"99", 99}};
  const std::map<std::string, int> results = {{"string", 0}, {"integer", 1}, {"real", 2},
                                              {"symbol", 4}, {"number", 16}, {"value", 18}};
  std::ifstream in(argv[1]);
  if (!in) return fail(argv[1], "cannot be read");
  std::ostringstream table, strings;
  table << "// Generated from sysfunc.def by sftable; do not edit.\n";
  strings << "# Generated from sysfunc.def by sftable; do not edit.\n";
  std::string line;
  int line_number = 0, expected = 31000;
  while (std::getline(in, line)) {
    ++line_number;
    const std::string where = std::string(argv[1]) + ":" + std::to_string(line_number);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    if (f.size() != 10) return fail(where, "expected 10 fields");
    const int number = std::stoi(f[0]);
    if (number != expected) return fail(where, "functions must be numbered in order from 31000");
    ++expected;
    auto cat = categories.find(f[2]);
    if (cat == categories.end()) return fail(where, "unknown category " + f[2]);
    auto res = results.find(f[3]);
    if (res == results.end()) return fail(where, "unknown result kind " + f[3]);
    if (f[4] != "calc" && f[4] != "any") return fail(where, "use calc or any");
    const std::string signature = f[5] == "-" ? "" : f[5];
    for (char c : signature) {
      if (std::string("ALNOPQRSTVYalnopqrstvy.").find(c) == std::string::npos)
        return fail(where, std::string("unknown signature letter ") + c);
    }
    unsigned flags = 0;
    if (f[6] != "-") {
      for (char c : f[6]) {
        if (c == 'W')
          flags |= 1;
        else if (c == 'T')
          flags |= 2;
        else if (c == 'E')
          flags |= 4;
        else if (c == 'I')
          flags |= 8;
        else
          return fail(where, std::string("unknown flag ") + c);
      }
    }
    if (f[1].size() > 40) return fail(where, "names are at most 40 characters");
    table << "    {" << number << ", " << c_string(f[1]) << ", " << cat->second << ", " << res->second << ", "
          << (f[4] == "calc" ? 1 : 2) << ", " << c_string(signature) << ", " << flags << ", "
          << c_string(f[7]) << "},\n";
    const int i = number - 31000;
    if (!f[1].empty()) {
      strings << (8816 + i) << " " << res_string(f[1]) << "\n";
      if (!f[8].empty() || !f[9].empty())
        strings << (9328 + i) << " " << res_string(f[8] + "\r\n" + f[9]) << "\n";
    }
  }
  if (expected != 31331)
    return fail(argv[1], "expected 331 functions, found " + std::to_string(expected - 31000));
  // Written only when changed, so that the build does not redo its work.
  if (!write_if_changed(argv[2], table.str())) return fail(argv[2], "cannot be written");
  if (!write_if_changed(argv[3], strings.str())) return fail(argv[3], "cannot be written");
  return 0;
}

int variables(char** argv) {
  const std::map<std::string, int> kinds = {{"string", 0}, {"integer", 1},     {"real", 2},
                                            {"list", 7},   {"event value", 9}, {"logical", 17}};
  const std::map<std::string, int> categories = {
      {"Interaction", 1}, {"Decision", 2},  {"Time", 3},  {"General", 4},  {"Video", 5}, {"Graphics", 6},
      {"File", 7},        {"Framework", 8}, {"Icons", 9}, {"Network", 10}, {"CMI", 11},  {"99", 99}};
  const std::map<std::string, int> classes = {
      {"-", 0},    {"any icon", 1},  {"interaction", 2}, {"decision", 3},      {"response", 4},
      {"path", 5}, {"executing", 6}, {"framework", 7},   {"any, optional", 8}, {"guide object", 16}};
  std::ifstream in(argv[1]);
  if (!in) return fail(argv[1], "cannot be read");
  std::ostringstream table, strings;
  table << "// Generated from sysvar.def by sftable; do not edit.\n";
  strings << "# Generated from sysvar.def by sftable; do not edit.\n";
  std::string line;
  int line_number = 0, expected = 8193;
  while (std::getline(in, line)) {
    ++line_number;
    const std::string where = std::string(argv[1]) + ":" + std::to_string(line_number);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    if (f.size() != 10) return fail(where, "expected 10 fields");
    const int number = std::stoi(f[0]);
    if (number != expected) return fail(where, "variables must be numbered in order from 8193");
    ++expected;
    auto kind = kinds.find(f[2]);
    if (kind == kinds.end()) return fail(where, "unknown kind " + f[2]);
    auto cat = categories.find(f[3]);
    if (cat == categories.end()) return fail(where, "unknown category " + f[3]);
    auto cls = classes.find(f[4]);
    if (cls == classes.end()) return fail(where, "unknown @ class " + f[4]);
    if ((f[5] != "yes" && f[5] != "no") || (f[6] != "yes" && f[6] != "no"))
      return fail(where, "use yes or no");
    int watch = 0;
    long parameter = 0;
    if (f[7] != "-") {
      const size_t comma = f[7].find(',');
      watch = std::stoi(f[7].substr(0, comma));
      if (comma != std::string::npos) {
        std::string p = f[7].substr(comma + 1);
        while (!p.empty() && p[0] == ' ') p.erase(0, 1);
        if (p == "icon")
          parameter = -1;
        else if (p == "own id")
          parameter = number;
        else if (p.rfind("key ", 0) == 0)
          parameter = 65536 + std::stol(p.substr(4));
        else if (p.size() > 3 && p.compare(p.size() - 3, 3, " ms") == 0)
          parameter = std::stol(p.substr(0, p.size() - 3));
        else
          return fail(where, "unknown watch parameter " + p);
      }
    }
    if (f[1].size() > 40) return fail(where, "names are at most 40 characters");
    const int reference = cls->second | (f[5] == "yes" ? 0x40 : 0);
    table << "    {" << number << ", " << c_string(f[1]) << ", " << kind->second << ", " << cat->second
          << ", " << reference << ", " << watch << ", " << parameter << ", " << (f[6] == "yes" ? 1 : 0)
          << "},\n";
    const int j = number - 8193;
    if (!f[1].empty()) {
      strings << (9840 + j) << " " << res_string(f[1]) << "\n";
      if (!f[8].empty() || !f[9].empty())
        strings << (10352 + j) << " " << res_string(f[8] + "\r\n" + f[9]) << "\n";
    }
  }
  if (expected != 8439)
    return fail(argv[1], "expected 246 variables, found " + std::to_string(expected - 8193));
  if (!write_if_changed(argv[2], table.str())) return fail(argv[2], "cannot be written");
  if (!write_if_changed(argv[3], strings.str())) return fail(argv[3], "cannot be written");
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: sftable functions|variables DEF TABLE.inc STRINGS.txt\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "functions") return functions(argv + 1);
  if (mode == "variables") return variables(argv + 1);
  std::cerr << "sftable: unknown mode " << mode << "\n";
  return 2;
}
