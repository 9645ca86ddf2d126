// The session list sessions.lst: which players are in a streaming session,
// read and written whole under its lock file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "streaming/strmini.h"
#include "win/kernel.h"

namespace strm {

constexpr uint32_t kSessionTimeout = 14400;
constexpr size_t kMaxLiveSessions = 100000;

struct StrmSession {
  uint32_t id;
  uint32_t expiry;  // seconds since 1970
};

class MarkovSessionMgr {
 public:
  explicit MarkovSessionMgr(const std::string& prog_folder);
  ~MarkovSessionMgr();
  MarkovSessionMgr(const MarkovSessionMgr&) = delete;
  MarkovSessionMgr& operator=(const MarkovSessionMgr&) = delete;

  int Lock();  // 0 or 1018
  void Unlock();
  int ReadAll();   // 0, 1003, 1019 or 1020; the list is in the file's reverse order
  int WriteAll();  // 0, 1003 or 1004

  // The read server's start or resumption, the write server's end; each
  // holds the lock around its read and write.
  int StartSession(int32_t id, const StrmSettings* settings, uint32_t now);
  int EndSession(int32_t id, const StrmSettings* settings);

  void PurgeTimedOutSessions(uint32_t now);
  int AddSession(uint32_t id, uint32_t expiry);  // 1009 past kMaxLiveSessions
  // The position of a session in the list, or -1.
  long FindSession(uint32_t id) const;

  // The records of a list file's bytes, head of the list first.
  static int Parse(const unsigned char* bytes, size_t size, std::vector<StrmSession>* out);

  const std::vector<StrmSession>& sessions() const { return list_; }
  const std::string& path() const { return path_; }

 private:
  std::string prog_;
  std::string path_;
  win::HANDLE lock_;
  std::vector<StrmSession> list_;  // head first
};

}  // namespace strm
