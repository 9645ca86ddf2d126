// The session list: reading, writing, starting, resuming, ending and purging
// sessions under the list's lock.
#include "streaming/strmsess.h"

#include <algorithm>
#include <cstring>

#include "streaming/strmbase.h"
#include "win/user_peers.h"

namespace strm {

// Keeps the live sessions in one file: an 8-byte header of sanity number and count, then 8 bytes
// for each session's id and expiry. StartSession and EndSession take the lock, load the file into
// list_, change it there, write it back whole and unlock. ReadAll and WriteAll take no lock
// themselves, so a caller using them directly must hold it across both, or another process's
// change in between is lost.
MarkovSessionMgr::MarkovSessionMgr(const std::string& prog_folder)
    : prog_(prog_folder), path_(prog_folder + "sessions.lst"), lock_(win::INVALID_HANDLE_VALUE) {}

MarkovSessionMgr::~MarkovSessionMgr() {
  Unlock();
}

int MarkovSessionMgr::Lock() {
  // Locks are not counted: a second Lock succeeds at once, and a single Unlock releases it.
  if (lock_ != win::INVALID_HANDLE_VALUE) return STRM_OK;
  lock_ = strm_acquire_lock(path_);
  return lock_ == win::INVALID_HANDLE_VALUE ? STRM_ERR_LOCK : STRM_OK;
}

void MarkovSessionMgr::Unlock() {
  // Also runs with no lock held, as in the destructor after StartSession, so strm_release_lock
  // must accept INVALID_HANDLE_VALUE.
  strm_release_lock(path_, lock_);
  lock_ = win::INVALID_HANDLE_VALUE;
}

int MarkovSessionMgr::Parse(const unsigned char* bytes, size_t size, std::vector<StrmSession>* out) {
  out->clear();
  // Fewer than 4 bytes cannot show a sanity number and count as short; 4 to 7 bytes are short only
  // if the number is right.
  if (size < 8)
    return size < 4 || strm_get32(bytes) == kSessionSanity ? STRM_ERR_LIST_SHORT : STRM_ERR_LIST_SANITY;
  if (strm_get32(bytes) != kSessionSanity) return STRM_ERR_LIST_SANITY;
  int32_t count = static_cast<int32_t>(strm_get32(bytes + 4));
  if (count < 0) return STRM_ERR_LIST_SANITY;
  // Only whole records count. With 30 bytes and a count of 3, have is 22 / 8 = 2, so two records
  // are returned together with STRM_ERR_LIST_SHORT.
  size_t have = (size - 8) / 8;
  size_t n = std::min<size_t>(have, static_cast<size_t>(count));
  out->reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* r = bytes + 8 + 8 * i;
    out->push_back(StrmSession{strm_get32(r), strm_get32(r + 4)});
  }
  // Each record read goes to the head of the list.
  std::reverse(out->begin(), out->end());
  return n < static_cast<size_t>(count) ? STRM_ERR_LIST_SHORT : STRM_OK;
}

int MarkovSessionMgr::ReadAll() {
  list_.clear();
  win::HANDLE h =
      win::CreateFileA(path_.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
                       nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  // A missing list is an error, not an empty list, so sessions.lst must exist before the first
  // session can start.
  if (h == win::INVALID_HANDLE_VALUE) return STRM_ERR_LIST_OPEN;
  unsigned char head[8];
  win::DWORD got = 0;
  if (!win::ReadFile(h, head, sizeof head, &got, nullptr) || got < 8) {
    win::CloseHandle(h);
    return Parse(head, got, &list_);
  }
  int32_t count = static_cast<int32_t>(strm_get32(head + 4));
  // Tested before want is computed, since a negative count would turn into a huge size there.
  if (strm_get32(head) != kSessionSanity || count < 0) {
    win::CloseHandle(h);
    return STRM_ERR_LIST_SANITY;
  }
  // Read no further than the records the count promises, in pieces, so a
  // count that lies costs only the bytes that are there.
  std::string bytes(reinterpret_cast<const char*>(head), 8);
  size_t want = 8 + 8 * static_cast<size_t>(count);
  std::vector<char> buf(65536);
  while (bytes.size() < want) {
    win::DWORD part = static_cast<win::DWORD>(std::min(buf.size(), want - bytes.size()));
    if (!win::ReadFile(h, buf.data(), part, &got, nullptr) || got == 0) break;
    bytes.append(buf.data(), got);
  }
  win::CloseHandle(h);
  return Parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &list_);
}

int MarkovSessionMgr::WriteAll() {
  std::string bytes;
  bytes.reserve(8 + 8 * list_.size());
  strm_put32(&bytes, kSessionSanity);
  strm_put32(&bytes, static_cast<uint32_t>(list_.size()));
  // Written head first, while Parse reverses what it reads, so the order flips with each load and
  // save. Lookups go by id and do not depend on it.
  for (const StrmSession& s : list_) {
    strm_put32(&bytes, s.id);
    strm_put32(&bytes, s.expiry);
  }
  // Written beside the list and renamed over it, so that a failed or cut
  // write leaves the old list rather than a truncated one.
  const std::string tmp = path_ + "." + std::to_string(win::GetCurrentProcessId());
  win::HANDLE h = win::CreateFileA(tmp.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return STRM_ERR_LIST_OPEN;
  bool ok = strm_write_all(h, bytes.data(), bytes.size()) && win::FlushFileBuffers(h);
  // The file was opened without sharing, so it must be closed before it can be renamed.
  win::CloseHandle(h);
  if (!ok || !win::MoveFileExA(tmp.c_str(), path_.c_str(), win::MOVEFILE_REPLACE_EXISTING)) {
    win::DeleteFileA(tmp.c_str());
    return STRM_ERR_LIST_WRITE;
  }
  return STRM_OK;
}

void MarkovSessionMgr::PurgeTimedOutSessions(uint32_t now) {
  // A session lasts through its expiry second: one started at 1000 expires at 15400, is kept at
  // 15400 and goes at 15401.
  list_.erase(
      std::remove_if(list_.begin(), list_.end(), [now](const StrmSession& s) { return s.expiry < now; }),
      list_.end());
}

int MarkovSessionMgr::AddSession(uint32_t id, uint32_t expiry) {
  if (list_.size() >= kMaxLiveSessions) return STRM_ERR_MEMORY;
  list_.insert(list_.begin(), StrmSession{id, expiry});
  return STRM_OK;
}

long MarkovSessionMgr::FindSession(uint32_t id) const {
  for (size_t i = 0; i < list_.size(); ++i) {
    if (list_[i].id == id) return static_cast<long>(i);
  }
  return -1;
}

int MarkovSessionMgr::StartSession(int32_t id, const StrmSettings* settings, uint32_t now) {
  int e = Lock();
  if (e != STRM_OK) return e;
  e = ReadAll();
  // The anonymous id still needs a readable list but changes nothing in it. A short or damaged
  // list ends the start here and is not written back.
  if (e == STRM_OK && !(settings && settings->has_anonymous_id && settings->anonymous_id == id)) {
    const uint32_t key = static_cast<uint32_t>(id);
    long at = FindSession(key);
    // The search comes before the purge, so a session past its expiry but still listed is renewed
    // rather than added again. This also keeps ids unique.
    if (at >= 0) {
      list_[static_cast<size_t>(at)].expiry = now + kSessionTimeout;
    } else {
      // Purging first means that only live sessions count toward kMaxLiveSessions.
      PurgeTimedOutSessions(now);
      e = AddSession(key, now + kSessionTimeout);
    }
    if (e == STRM_OK) e = WriteAll();
  }
  Unlock();
  return e;
}

int MarkovSessionMgr::EndSession(int32_t id, const StrmSettings* settings) {
  if (settings && settings->has_anonymous_id && settings->anonymous_id == id) return STRM_OK;
  int e = Lock();
  if (e != STRM_OK) return e;
  e = ReadAll();
  if (e == STRM_OK) {
    long at = FindSession(static_cast<uint32_t>(id));
    // Expiry is not looked at: a timed-out session that no purge has removed can still be ended.
    if (at < 0) {
      e = STRM_ERR_NO_SESSION;
    } else {
      list_.erase(list_.begin() + at);
      e = WriteAll();
    }
  }
  Unlock();
  return e;
}

}  // namespace strm
