// The read server's request: parse, settings, session start and the
// binary reply carrying the probability file.
#include "streaming/strmrd.h"

#include <cstring>

#include "streaming/strmbase.h"
#include "streaming/strmini.h"
#include "streaming/strmsess.h"

namespace strm {

// Answers one read request with a binary reply: a sanity number, a 16-bit code, a 16-bit message
// length, the message, then the piece's bytes and a newline. strmrd_run reads the settings, opens
// and checks the piece, then starts the session, and one code variable links these stages: each
// runs only while it is still STRM_OK. A refused name therefore never touches the session list,
// and file bytes are sent only when all the stages succeeded.
ReadRequest strmrd_parse(const std::string& text) {
  ReadRequest r;
  size_t amp = text.find('&');
  r.name = text.substr(0, amp);
  if (r.name.size() > kReadNameMax) r.ok = false;
  if (amp == std::string::npos) return r;
  const char* cursor = text.c_str() + amp + 1;
  // Parsing goes on after a refused pair, so the loop ends only if strm_parse_key_value moves the
  // cursor on even when it fails. A later id replaces an earlier one.
  while (*cursor) {
    std::string key, value;
    if (!strm_parse_key_value(&cursor, &key, &value, 63, kReadValueMax)) r.ok = false;
    if (strm_equal_nocase(key, "id") && !strm_parse_long(value, &r.id)) r.ok = false;
  }
  return r;
}

int strmrd_run(const std::string& program_path, const std::string& request, bool request_ok,
               win::HANDLE out) {
  const StrmFolders folders = strm_folders(program_path);
  strm_trace_begin(folders.prog, "STRMRD");
  strm_trace_text("request", request);

  StrmSettings settings;
  int code = folders.ok ? strm_read_settings(folders.prog, &settings) : STRM_ERR_INI_SYNTAX;
  const bool have_settings = folders.ok;

  ReadRequest req = strmrd_parse(request);
  win::HANDLE piece = win::INVALID_HANDLE_VALUE;
  if (code == STRM_OK) {
    if (!request_ok || !req.ok || !strm_piece_name_ok(req.name, kReadNameMax)) {
      code = STRM_ERR_BAD_REQUEST;
    } else {
      const std::string root = strm_resolved_folder(folders.data);
      for (int tries = 0;; ++tries) {
        piece = win::CreateFileA((folders.data + req.name).c_str(), win::GENERIC_READ,
                                 win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, nullptr, win::OPEN_EXISTING,
                                 win::FILE_ATTRIBUTE_NORMAL, win::HANDLE());
        // A piece that cannot be opened is not an error: code stays STRM_OK, the session still
        // starts and the reply carries no file bytes.
        if (piece == win::INVALID_HANDLE_VALUE) break;
        // The file that was opened, links resolved, must lie in the data
        // folder. A writer may replace it between the open and the check:
        // the handle then names a deleted file, and the new one is opened.
        win::SetLastError(0);
        if (strm_handle_inside(piece, root)) break;
        // The last error was cleared before the check, so a stale code cannot pass for a replaced
        // file. The ninth open, at tries 8, is the last.
        const bool replaced = win::GetLastError() == win::ERROR_FILE_NOT_FOUND;
        win::CloseHandle(piece);
        piece = win::INVALID_HANDLE_VALUE;
        if (!replaced || tries >= 8) {
          code = STRM_ERR_BAD_REQUEST;
          break;
        }
      }
    }
  }
  if (code == STRM_OK) {
    strm_trace_num("id", req.id);
    MarkovSessionMgr sessions(folders.prog);
    code = sessions.StartSession(req.id, &settings, strm_now());
  }

  std::string reply = "Content-Type: application/x-quillon-bin\n\n";
  strm_put32(&reply, kSessionSanity);
  std::string message;
  if (strm_error_message(code, have_settings ? &settings : nullptr, &message)) {
    strm_put16(&reply, static_cast<uint16_t>(code));
    strm_put16(&reply, static_cast<uint16_t>(message.size()));
    reply += message;
  } else {
    strm_put16(&reply, 0);
    strm_put16(&reply, 0);
  }
  bool sent = strm_write_all(out, reply.data(), reply.size());
  if (code == STRM_OK && piece != win::INVALID_HANDLE_VALUE) {
    char buf[65536];
    for (;;) {
      win::DWORD got = 0;
      if (!win::ReadFile(piece, buf, sizeof buf, &got, nullptr) || got == 0) break;
      if (sent) sent = strm_write_all(out, buf, got);
    }
  }
  // The piece can still be open here with an error in code, when StartSession failed.
  if (piece != win::INVALID_HANDLE_VALUE) win::CloseHandle(piece);
  if (sent) strm_write_all(out, "\n", 1);

  if (code != STRM_OK) {
    strm_trace_num("error", code);
    // Without folders no settings were read, so the error is logged whatever log_errors holds.
    if (!have_settings || settings.log_errors) strm_log_error(code, folders.prog);
  }
  strm_trace_end();
  return code;
}

}  // namespace strm
