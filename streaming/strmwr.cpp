// The write server's request: POST bodies and base64 chunks, the chunk
// temporaries, ending the session and merging into the probability file.
#include "streaming/strmwr.h"

#include <algorithm>
#include <cstdio>

#include "streaming/probgraph.h"
#include "streaming/strmbase.h"
#include "streaming/strmini.h"
#include "streaming/strmsess.h"

namespace strm {

// Accepts an upload either whole in a POST body or as base64 chunks spread over several requests,
// and merges it into the piece's probability file. strmwr_run checks the request; write_chunk
// gathers chunks in a temporary file named after the session id until all of it is covered. Both
// ways then meet in finish_upload, which ends the session and merges only if that worked. Failures
// are collected in Context for the log and the return value, while the client gets the same reply
// in each case.
const char kWriteReply[] = "Content-Type: text/plain\nContent-Length: 19\n\nwrmarkov.exe done\n\n";

WriteRequest strmwr_parse(const std::string& text) {
  WriteRequest r;
  size_t amp = text.find('&');
  r.name = text.substr(0, amp);
  if (r.name.size() > kWriteNameMax) r.ok = false;
  if (amp == std::string::npos) return r;
  const char* cursor = text.c_str() + amp + 1;
  while (*cursor) {
    std::string key, value;
    if (!strm_parse_key_value(&cursor, &key, &value, 63, kWriteValueMax)) r.ok = false;
    // Points at the field that the key names, or is null for data and unknown keys; unknown keys
    // are ignored.
    int32_t* number = strm_equal_nocase(key, "id")       ? &r.id
                      : strm_equal_nocase(key, "total")  ? &r.total
                      : strm_equal_nocase(key, "offset") ? &r.offset
                      : strm_equal_nocase(key, "len")    ? &r.len
                                                         : nullptr;
    if (number) {
      if (!strm_parse_long(value, number)) r.ok = false;
      // Only the id may be negative. The later bounds checks count on offset being at least 0.
      if (number != &r.id && *number < 0) r.ok = false;
    } else if (strm_equal_nocase(key, "data")) {
      r.data = value;
      r.has_data = true;
    }
  }
  return r;
}

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // The padding sign '=' ends up here too, so decoding stops at it.
  return -1;
}

}  // namespace

std::string strm_base64_decode(const char* text, size_t size) {
  std::string out;
  size_t i = 0;
  while (i < size && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint32_t group = 0;
  int have = 0;
  for (; i < size; ++i) {
    int v = base64_value(text[i]);
    if (v < 0) break;
    // Each character adds 6 bits, and four make 24 bits, or three bytes: "TWFu" is 19, 22, 5, 46,
    // which gives 0x4D616E, "Man".
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>((group >> 8) & 0xFF));
      out.push_back(static_cast<char>(group & 0xFF));
      group = 0;
      have = 0;
    }
  }
  // Two characters left hold 12 bits, one byte and 4 spare bits: "TQ" gives 1232, and 1232 >> 4 is
  // 77, 'M'. Three hold 18 bits, two bytes and 2 spare. A single one holds too few bits for a byte
  // and is dropped.
  if (have == 2) {
    out.push_back(static_cast<char>(group >> 4));
  } else if (have == 3) {
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>((group >> 2) & 0xFF));
  }
  return out;
}

void ChunkRanges::add(uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  ranges.emplace_back(begin, end);
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<uint32_t, uint32_t>> joined;
  for (const auto& r : ranges) {
    // With <=, ranges that merely touch are joined as well: [0,100) and [200,300) plus [100,200)
    // become [0,300).
    if (!joined.empty() && r.first <= joined.back().second) {
      joined.back().second = std::max(joined.back().second, r.second);
    } else {
      joined.push_back(r);
    }
  }
  ranges.swap(joined);
}

uint32_t ChunkRanges::covered() const {
  uint32_t n = 0;
  // Correct only because add and decode keep the ranges from overlapping; a chunk sent twice is
  // counted once.
  for (const auto& r : ranges) n += r.second - r.first;
  return n;
}

// u32 characters covered, u32 total, u32 range count, then {u32 begin, u32 end}.
std::string ChunkRanges::encode() const {
  std::string b;
  strm_put32(&b, covered());
  strm_put32(&b, total);
  strm_put32(&b, static_cast<uint32_t>(ranges.size()));
  for (const auto& r : ranges) {
    strm_put32(&b, r.first);
    strm_put32(&b, r.second);
  }
  return b;
}

bool ChunkRanges::decode(const std::string& bytes) {
  ranges.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 12) return false;
  total = strm_get32(p + 4);
  uint32_t n = strm_get32(p + 8);
  // Each range covers at least one character, so there can be no more ranges than total. The size
  // must match exactly: one range takes 12 + 8 = 20 bytes.
  if (total > static_cast<uint32_t>(kMaxUploadTotal) || n > total || bytes.size() != 12 + 8 * size_t(n))
    return false;
  uint32_t last = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t b = strm_get32(p + 12 + 8 * i), e = strm_get32(p + 16 + 8 * i);
    // Ranges must be sorted, non-empty, free of overlap and within total. A failure here leaves
    // the earlier ranges in place, so the caller must reset the object.
    if (b < last || b >= e || e > total) return false;
    ranges.emplace_back(b, e);
    last = e;
  }
  return covered() == strm_get32(p);
}

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
  win::HANDLE h = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS,
                                   win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  if (h == win::INVALID_HANDLE_VALUE) return false;
  bool ok = strm_write_all(h, bytes.data(), bytes.size());
  // CloseHandle stands first so that the handle is closed even after a failed write.
  return win::CloseHandle(h) && ok;
}

struct Context {
  StrmFolders folders;
  StrmSettings settings;
  int dropped = 0;  // the code the upload was dropped with

  void drop(int code, const char* why) {
    strm_trace(why);
    // The first code is the one logged and returned; later ones are only traced. Nothing stops
    // here, so the caller has to return by itself.
    if (dropped == 0) dropped = code;
  }
};

// Stores one chunk; true when the upload is complete (its base64 text then
// in *text). Called with the temporary's lock held.
bool write_chunk(Context& c, const WriteRequest& r, const std::string& tmp, std::string* text) {
  const std::string len_path = tmp + ".len";
  ChunkRanges ranges;
  std::string bytes;
  // A missing or invalid .len file means that no upload is under way, and this chunk then starts a
  // new one.
  const bool known = strm_read_file(len_path, 1 << 20, &bytes) && ranges.decode(bytes);
  // The chunk is refused, but what has been gathered so far stays for chunks with the right total.
  if (known && ranges.total != static_cast<uint32_t>(r.total)) {
    c.drop(STRM_ERR_BAD_REQUEST, "chunk of another total");
    return false;
  }
  std::string body;
  auto lost = [&c]() {
    c.drop(STRM_ERR_BAD_REQUEST, "upload temporary lost");
    return false;
  };
  if (known &&
      !(strm_read_file(tmp, static_cast<size_t>(r.total), &body) && body.size() == size_t(r.total))) {
    return lost();
  }
  if (!known) {
    ranges = ChunkRanges{};
    ranges.total = static_cast<uint32_t>(r.total);
    // The buffer has its full size from the start, so chunks may arrive in any order. The ranges,
    // not the filler, tell which parts are there.
    body.assign(static_cast<size_t>(r.total), 'x');
  }
  // Relies on strmwr_run having checked that offset + len fits in total and that data holds at
  // least len characters. Data beyond len is ignored.
  body.replace(static_cast<size_t>(r.offset), static_cast<size_t>(r.len), r.data, 0,
               static_cast<size_t>(r.len));
  ranges.add(static_cast<uint32_t>(r.offset), static_cast<uint32_t>(r.offset + r.len));
  // The chunk reaches the temporary before the ranges claim it.
  if (!write_file(tmp, body)) return lost();
  if (ranges.covered() < ranges.total) {
    // If this write fails, the chunk is in the temporary but not on record, so it has to be sent
    // again.
    if (!write_file(len_path, ranges.encode())) c.drop(STRM_ERR_BAD_REQUEST, "chunk ranges not written");
    return false;
  }
  // Without its ranges the temporary no longer counts as an upload under way, so a later chunk for
  // this id starts afresh.
  win::DeleteFileA(len_path.c_str());
  *text = std::move(body);
  return true;
}

void merge(Context& c, const std::string& name, const std::string& upload) {
  if (upload.empty() || name.empty()) return;
  const std::string path = c.folders.data + name;
  ProbGraph graph(kGraphBaseUrl, kGraphBaseUrl, c.folders.data);
  // Held from the read of the old file to the write of the new one, so that two uploads for one
  // piece cannot overwrite each other's additions.
  win::HANDLE lock = strm_acquire_lock(path);
  if (lock == win::INVALID_HANDLE_VALUE) {
    c.drop(STRM_ERR_UPLOAD_LOCK, "probability file busy");
    return;
  }
  // An existing file must be the data folder's own, links resolved.
  win::HANDLE old =
      win::CreateFileA(path.c_str(), win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr,
                       win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
  // Stays true when the file cannot be opened; ReadProbsFromFile then decides whether the merge
  // goes on.
  bool inside = true;
  if (old != win::INVALID_HANDLE_VALUE) {
    inside = strm_handle_inside(old, strm_resolved_folder(c.folders.data));
    win::CloseHandle(old);
  }
  if (!inside) {
    c.drop(STRM_ERR_BAD_REQUEST, "probability file outside the data folder");
  } else if (graph.ReadProbsFromFile(path) != 0) {
    // Stopping here keeps an unreadable file from being replaced by this upload alone.
    c.drop(STRM_ERR_GRAPH_WRITE, "probability file unreadable");
  } else {
    graph.ReadProbsFromBuffer(upload.data(), upload.size());
    // Only recorded: the states that did fit are still written.
    if (graph.dropped_states() > 0) c.drop(STRM_ERR_GRAPH_FULL, "states past the count dropped");
    graph.WriteTextGraph();
    if (graph.WriteBinGraph(path) != 0) c.drop(STRM_ERR_GRAPH_WRITE, "probability file not written");
  }
  strm_release_lock(path, lock);
}

void finish_upload(Context& c, const WriteRequest& r, const std::string& upload) {
  MarkovSessionMgr sessions(c.folders.prog);
  // Ending the session first makes it the ticket for one merge: a repeated upload finds no session
  // and is dropped. The anonymous id always passes. If the merge fails afterwards, the session
  // stays ended.
  int e = sessions.EndSession(r.id, &c.settings);
  if (e != STRM_OK) {
    c.drop(e, "session not ended");
    return;
  }
  merge(c, r.name, upload);
}

bool read_body(win::HANDLE in, size_t length, std::string* out) {
  out->assign(length, '\0');
  size_t have = 0;
  // One read may return less than was asked for, so reading goes on until the length is reached,
  // the input ends or a read fails.
  while (have < length) {
    win::DWORD got = 0;
    if (!win::ReadFile(in, out->data() + have, static_cast<win::DWORD>(length - have), &got, nullptr) ||
        got == 0) {
      break;
    }
    have += got;
  }
  return have == length;
}

}  // namespace

int strmwr_run(const std::string& program_path, const std::string& request, bool request_ok,
               const WriteEnv& env, win::HANDLE in, win::HANDLE out) {
  Context c;
  c.folders = strm_folders(program_path);
  strm_trace_begin(c.folders.prog, "STRMWR");
  strm_trace_text("request", request);
  // The settings are wanted for the anonymous id and logging only; a faulty
  // file leaves the defaults.
  if (c.folders.ok) strm_read_settings(c.folders.prog, &c.settings);

  WriteRequest r = strmwr_parse(request);
  const bool post = strm_equal_nocase(env.method, "POST");
  if (!c.folders.ok || !request_ok || !r.ok || !strm_piece_name_ok(r.name, kWriteNameMax) ||
      !strm_parent_inside(c.folders.data, r.name)) {
    c.drop(STRM_ERR_BAD_REQUEST, "request refused");
  } else if (post) {
    int32_t length = 0;
    std::string body;
    // The length is limited before read_body allocates that many bytes. The body is merged as it
    // stands, without base64 decoding.
    if (!strm_parse_long(env.content_length, &length) || length <= 0 || length > kMaxPostBody ||
        !read_body(in, static_cast<size_t>(length), &body)) {
      c.drop(STRM_ERR_BAD_REQUEST, "POST body refused");
    } else {
      finish_upload(c, r, body);
    }
  } else if (!r.has_data) {
    c.drop(STRM_ERR_BAD_REQUEST, "FATAL ERROR: No encoded data and not POST--nothing to update");
  } else if (r.len <= 0 || r.total <= 0 || r.total > kMaxUploadTotal || r.data.size() < size_t(r.len) ||
             int64_t(r.offset) + r.len > r.total) {
    // The sum of offset and len is formed in 64 bits, because an offset of 2147483647 plus a len
    // of 10 would not fit in 32.
    c.drop(STRM_ERR_BAD_REQUEST, "chunk refused");
  } else {
    char name[32];
    // The name depends on the id alone, so an id can have one chunked upload under way; id 42 uses
    // td42.qgb and td42.qgb.len.
    std::snprintf(name, sizeof name, "td%ld.qgb", static_cast<long>(r.id));
    const std::string tmp = c.folders.data + name;
    win::HANDLE lock = strm_acquire_lock(tmp);
    if (lock == win::INVALID_HANDLE_VALUE) {
      c.drop(STRM_ERR_UPLOAD_LOCK, "upload temporary busy");
    } else {
      std::string text;
      // The lock is kept to the end, so a chunk sent again meanwhile cannot
      // start the finished upload over.
      if (write_chunk(c, r, tmp, &text)) {
        finish_upload(c, r, strm_base64_decode(text.data(), text.size()));
        // Removed even when finish_upload dropped the upload, so a new try must send all the
        // chunks again.
        win::DeleteFileA(tmp.c_str());
      }
      strm_release_lock(tmp, lock);
    }
  }

  // The terminating zero is left out. Content-Length 19 is the 17 characters of text and two
  // newlines.
  strm_write_all(out, kWriteReply, sizeof kWriteReply - 1);
  if (c.dropped != 0 && c.settings.log_errors && c.folders.ok) strm_log_error(c.dropped, c.folders.prog);
  strm_trace_end();
  return c.dropped;
}

}  // namespace strm
