// The loopback SMTP server of the mail library's tests
// (tests/ucds/smtp_server.py), started per conversation, and what it stored.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"
#include "win/user_peers.h"

namespace smtp_test {

struct Stored {
  std::vector<std::string> commands, data;
  bool early = false;
  // The message as Python's email package read it: main fields, body lines.
  std::map<std::string, std::string> fields;
  std::vector<std::string> body;
};

// A server with `options`; its port (0 when it did not come up) and the
// file it stores into.
inline int start_server(const std::string& options, std::string* store) {
  static int n = 0;
  std::string base = ::testing::TempDir() + "q5_smtp_server_" + std::to_string(win::GetCurrentProcessId()) +
                     "_" + std::to_string(++n);
  std::string port_file = base + ".port";
  *store = base + ".store";
  std::remove(port_file.c_str());
  std::remove(store->c_str());
  std::string line = std::string("/usr/bin/python3 \"") + Q5_SOURCE_DIR + "/tests/ucds/smtp_server.py\" \"" +
                     port_file + "\" \"" + *store + "\" \"" + (options.empty() ? "-" : options) + "\"";
  if (win::WinExec(line.c_str(), win::SW_HIDE) <= 31) return 0;
  for (int i = 0; i < 500; ++i) {
    std::ifstream f(port_file);
    int port = 0;
    if (f >> port && port > 0) {
      std::remove(port_file.c_str());
      return port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// What the server stored. A server that took a connection writes its store
// at once and ends it with "X" when the connection is over, so a store that
// exists is waited for until whole; none means the client never got in.
inline Stored read_store(const std::string& file) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    std::ifstream f(file);
    if (!f) {
      if (i < 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      break;
    }
    lines.clear();
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    if (!lines.empty() && lines.back() == "X") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Stored s;
  for (const std::string& line : lines) {
    if (line.rfind("C ", 0) == 0) s.commands.push_back(line.substr(2));
    if (line.rfind("D ", 0) == 0 || line == "D") s.data.push_back(line.size() > 2 ? line.substr(2) : "");
    if (line == "E") s.early = true;
    if (line.rfind("M ", 0) == 0) {
      size_t sp = line.find(' ', 2);
      s.fields[line.substr(2, sp - 2)] = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
    if (line.rfind("B ", 0) == 0 || line == "B") s.body.push_back(line.size() > 2 ? line.substr(2) : "");
  }
  std::remove(file.c_str());
  return s;
}

inline bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

}  // namespace smtp_test
