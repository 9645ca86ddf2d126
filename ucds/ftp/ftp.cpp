// The FTP library's module and its nineteen functions. Each one but
// FtpOpen, FtpClose, FtpStatus and FtpResult only starts an operation on a
// session and returns; the piece polls FtpStatus until it stops answering
// 1, while the host's message loop carries the socket events to the
// session's hidden window.
//
// There is no TLS: the command set has no AUTH, so the user id and the
// password go over the connection in the clear. The password leaves the
// session as soon as it is sent and is never traced.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ucds/ftp/ftpsess.h"
#include "win/kernel.h"
#include "win/winsock.h"

// Turns each library call into work for the session engine: it checks the arguments and the
// session's state, fills the session record and queues FTP commands. The helpers simple, transfer
// and listing share one order: trace, check, begin, test the texts, then copy and queue. A failed
// check leaves the session as it was, but after begin a failure has to go through refuse or reset,
// or the session would stay busy. The engine sends a queued command as soon as no other waits for
// its reply, and the later ones follow as replies come in. Sessions sit in a shared table.
#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace ftp;

namespace {

// An abort still waiting for its answer counts as busy even with no operation set. That is the
// state after a failed or timed-out transfer, when the ABOR reply could otherwise be taken for the
// answer to a new command.
bool busy(const Session* s) {
  return s->op != OP_NONE || s->pending == CMD_ABOR;
}

// The common checks: identifier, session, control connection, busy.
int32_t check(int32_t id, Session** out, bool need_control, bool async) {
  // Identifiers are the table index plus one, so 0 is never a session and the negative test also
  // covers error codes passed back in.
  if (id < 1 || id > kSessions) return FTP_BAD_ID;
  Session* s = session(id);
  if (!s) return FTP_NOT_OPEN;
  if (need_control && s->control == win::INVALID_SOCKET) return FTP_NOT_CONNECTED;
  if (async && busy(s)) return FTP_BUSY;
  *out = s;
  // The out pointer is set on this path alone; after any other answer the caller's pointer is
  // still null.
  return FTP_OK;
}

// A text that can go into a command: present, not empty when required,
// within `max` characters, and without a line break that would end the
// command early and start another.
bool text_ok(const char* t, size_t max, bool required) {
  if (!t) return false;
  const size_t n = std::strlen(t);
  if (required && n == 0) return false;
  return n <= max && command_safe(t);
}

// Stores at most size - 1 characters and always ends the field: with size 4, "abcdef" becomes
// "abc". A null text empties the field. The size must be at least 1, as size - 1 would wrap round
// at 0.
void copy(char* field, size_t size, const char* t) {
  const size_t n = t ? std::min(std::strlen(t), size - 1) : 0;
  if (n) std::memcpy(field, t, n);
  field[n] = 0;
}

void trace_call(const char* name, int32_t id) {
  trace_line(name);
  trace_number("ftpID", id);
}

// Ends an operation that begin has already marked as running. Clearing the operation lets the next
// call pass the busy test, and the code is both returned and left as the status for a later
// FtpStatus.
int32_t refuse(Session* s, int32_t code) {
  s->op = OP_NONE;
  s->status = code;
  trace_number("refused", code);
  return code;
}

// Starts an operation of one command with a remote path.
int32_t simple(const char* name, int32_t id, const char* path, int32_t op, int32_t cmd) {
  trace_call(name, id);
  if (path) trace_text("remotePath", path);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, true, true)) return r;
  begin(s, op);
  s->result[0] = 0;
  // A null path means a command without an argument; an empty one is an error here, since text_ok
  // is told the text is required.
  if (path) {
    if (!text_ok(path, kPathMax, true)) return refuse(s, FTP_BAD_TEXT);
    copy(s->remote, sizeof s->remote, path);
  }
  cmd_queue(s, cmd);
  return FTP_RUNNING;
}

// Retrieve, store and append: the remote path and local file, the data
// connection, binary type.
int32_t transfer(const char* name, int32_t id, const char* remote, const char* local, int32_t op,
                 int32_t cmd) {
  trace_call(name, id);
  trace_text("remotePath", remote);
  trace_text("localPath", local);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, true, true)) return r;
  begin(s, op);
  s->result[0] = 0;
  if (!text_ok(remote, kPathMax, true) || !text_ok(local, kPathMax, true)) return refuse(s, FTP_BAD_TEXT);
  copy(s->remote, sizeof s->remote, remote);
  // The field named second holds the local path in a transfer, and file_open reads it from there,
  // so it must be filled before the call below.
  copy(s->second, sizeof s->second, local);
  if (op == OP_RETRIEVE) {
    if (file_open(s) != FTP_OK) return refuse(s, FTP_LOCAL_FILE);
    if (!data_init(s)) {
      file_discard(s);
      return refuse(s, FTP_SOCKET_ERROR);
    }
  } else {
    if (!data_init(s)) return refuse(s, FTP_SOCKET_ERROR);
    if (file_open(s) != FTP_OK) {
      // This close may itself finish the operation as successful, because no command is pending
      // yet. The refuse after it then puts the real code in place, so the order matters.
      data_close(s, true);
      return refuse(s, FTP_LOCAL_FILE);
    }
  }
  copy(s->type, sizeof s->type, "I");
  // PORT can go out at once; TYPE and the transfer command wait in the queue. line_end sends the
  // next one when the server accepts the one before, and an error reply empties the queue, so no
  // transfer starts after a refused PORT.
  cmd_queue(s, CMD_PORT);
  cmd_queue(s, CMD_TYPE);
  cmd_queue(s, cmd);
  return FTP_RUNNING;
}

int32_t listing(const char* name, int32_t id, const char* path, int32_t op, int32_t cmd) {
  trace_call(name, id);
  trace_text("remotePath", path);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, true, true)) return r;
  begin(s, op);
  s->result[0] = 0;
  // With no local file open, data_read puts the listing straight into the result text, starting at
  // this position.
  s->data_pos = 0;
  // An empty path is allowed: the command is then sent without an argument.
  if (!text_ok(path, kPathMax, false)) return refuse(s, FTP_BAD_TEXT);
  copy(s->remote, sizeof s->remote, path);
  if (!data_init(s)) return refuse(s, FTP_SOCKET_ERROR);
  copy(s->type, sizeof s->type, "A");
  cmd_queue(s, CMD_PORT);
  cmd_queue(s, CMD_TYPE);
  cmd_queue(s, cmd);
  return FTP_RUNNING;
}

// The port of the port text: its decimal value, else the service of that
// name, else the FTP port.
uint16_t port_of(const char* text) {
  // "2121" gives 2121. "ftp" gives 0 and "70000" is out of range, so both go on to the service
  // lookup.
  const long v = std::strtol(text, nullptr, 10);
  if (v > 0 && v <= 65535) return static_cast<uint16_t>(v);
  // The service entry holds its port in network order, hence the ntohs; FtpConnect turns the
  // result back with htons.
  if (const win::servent* sv = win::getservbyname(text, "tcp"))
    return win::ntohs(static_cast<uint16_t>(sv->s_port));
  return 21;
}

}  // namespace

EXPORT win::BOOL DllMain(win::HINSTANCE self, win::DWORD reason, void*) {
  if (reason == win::DLL_PROCESS_ATTACH) library_load(self);
  if (reason == win::DLL_PROCESS_DETACH) library_unload();
  return win::TRUE;
}

EXPORT int32_t FtpOpen() {
  trace_line(">>FtpOpen");
  win::WSADATA wsa{};
  // Each open session holds one WSAStartup. Every failure below must give it back with WSACleanup,
  // and session_close does so for a session that was opened.
  if (const int e = win::WSAStartup(0x0101, &wsa)) {
    trace_number("WSAStartup failed", e);
    return FTP_NO_WINSOCK;
  }
  if (wsa.wVersion != 0x0101) {
    win::WSACleanup();
    return FTP_WINSOCK_VERSION;
  }
  int slot = -1;
  for (int i = 0; i < kSessions && slot < 0; ++i)
    if (!table()[i]) slot = i;
  if (slot < 0) {
    win::WSACleanup();
    trace_line("FtpOpen: every session is in use");
    return FTP_NO_SLOT;
  }
  Session* s = session_make();
  if (!s) {
    win::WSACleanup();
    return FTP_NO_MEMORY;
  }
  // From here on window_proc can find the session by its window. Slot 0 is handed out as
  // identifier 1.
  table()[slot] = s;
  trace_number("ftpID", slot + 1);
  return slot + 1;
}

EXPORT int32_t FtpClose(int32_t id) {
  trace_call(">>FtpClose", id);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, false, false)) return r;
  session_close(s);
  return FTP_OK;
}

EXPORT int32_t FtpConnect(int32_t id, const char* server, const char* port, const char* user,
                          const char* password) {
  trace_call(">>FtpConnect", id);
  trace_text("server", server);
  trace_text("port", port);
  trace_text("userid", user);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, false, false)) return r;
  // A connected session must be disconnected first: a new socket stored over the old one would
  // lose its handle.
  if (s->control != win::INVALID_SOCKET) return FTP_CONNECTED;
  if (busy(s)) return FTP_BUSY;
  begin(s, OP_CONNECT);
  if (!text_ok(server, sizeof s->server - 1, true) || !text_ok(port, sizeof s->port - 1, false) ||
      !text_ok(user, sizeof s->user - 1, false) || !text_ok(password, sizeof s->password - 1, false)) {
    // Undoes begin by clearing the whole record except the window, so the caller can try again
    // with better texts.
    reset(s);
    return FTP_BAD_TEXT;
  }
  copy(s->server, sizeof s->server, server);
  copy(s->port, sizeof s->port, port);
  copy(s->user, sizeof s->user, user);
  copy(s->password, sizeof s->password, password);
  win::sockaddr_in to{};
  to.sin_family = win::AF_INET;
  to.sin_port = win::htons(port_of(s->port));
  to.sin_addr.s_addr = win::inet_addr(s->server);
  // inet_addr gives this value for anything that is not a dotted address, so a host name is looked
  // up instead. gethostbyname blocks the caller until the lookup ends.
  if (to.sin_addr.s_addr == win::INADDR_NONE) {
    const win::hostent* h = win::gethostbyname(s->server);
    if (!h || !h->h_addr_list || !h->h_addr_list[0]) {
      reset(s);
      s->status = FTP_NO_HOST;
      return FTP_NO_HOST;
    }
    std::memcpy(&to.sin_addr.s_addr, h->h_addr_list[0], 4);
  }
  // Kept for data_accept, which compares the address of an incoming data connection with it.
  s->peer = to;
  s->control = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
  // Selecting the events first makes the socket non-blocking, so connect normally reports
  // WSAEWOULDBLOCK and the outcome arrives later as FD_CONNECT. The login then starts with the
  // server's 220 greeting.
  if (s->control == win::INVALID_SOCKET ||
      win::WSAAsyncSelect(s->control, s->window, kControlMessage, win::FD_CONNECT) == win::SOCKET_ERROR ||
      (win::connect(s->control, reinterpret_cast<const win::sockaddr*>(&to), sizeof to) ==
           win::SOCKET_ERROR &&
       win::WSAGetLastError() != win::WSAEWOULDBLOCK)) {
    trace_number("FtpConnect: socket error", win::WSAGetLastError());
    // reset zeroes the status too, so the code has to be stored after it.
    reset(s);
    s->status = FTP_SOCKET_ERROR;
    return FTP_SOCKET_ERROR;
  }
  s->status = FTP_RUNNING;
  return FTP_RUNNING;
}

EXPORT int32_t FtpDisconnect(int32_t id) {
  return simple(">>FtpDisconnect", id, nullptr, OP_DISCONNECT, CMD_QUIT);
}

EXPORT int32_t FtpRetrieve(int32_t id, const char* remote, const char* local) {
  return transfer(">>FtpRetrieve", id, remote, local, OP_RETRIEVE, CMD_RETR);
}

EXPORT int32_t FtpStore(int32_t id, const char* remote, const char* local) {
  return transfer(">>FtpStore", id, remote, local, OP_STORE, CMD_STOR);
}

EXPORT int32_t FtpAppend(int32_t id, const char* remote, const char* local) {
  return transfer(">>FtpAppend", id, remote, local, OP_APPEND, CMD_APPE);
}

EXPORT int32_t FtpDelete(int32_t id, const char* remote) {
  // A null name becomes an empty one, which simple refuses. Passed on as null it would mean "no
  // argument", and DELE would go out with whatever path the record still held.
  return simple(">>FtpDelete", id, remote ? remote : "", OP_DELETE, CMD_DELE);
}

EXPORT int32_t FtpRename(int32_t id, const char* from, const char* to) {
  trace_call(">>FtpRename", id);
  trace_text("fromName", from);
  trace_text("toName", to);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, true, true)) return r;
  begin(s, OP_RENAME);
  s->result[0] = 0;
  if (!text_ok(from, kPathMax, true) || !text_ok(to, kPathMax, true)) return refuse(s, FTP_BAD_TEXT);
  copy(s->remote, sizeof s->remote, from);
  copy(s->second, sizeof s->second, to);
  // RNTO stays queued until the server answers RNFR with a 3xx reply; an error reply drops it.
  cmd_queue(s, CMD_RNFR);
  cmd_queue(s, CMD_RNTO);
  return FTP_RUNNING;
}

EXPORT int32_t FtpList(int32_t id, const char* path) {
  return listing(">>FtpList", id, path ? path : "", OP_LIST, CMD_LIST);
}

EXPORT int32_t FtpNameList(int32_t id, const char* path) {
  return listing(">>FtpNameList", id, path ? path : "", OP_NAME_LIST, CMD_NLST);
}

EXPORT int32_t FtpGetWorkingDir(int32_t id) {
  trace_call(">>FtpGetWorkingDir", id);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, true, true)) return r;
  begin(s, OP_PWD);
  s->result[0] = 0;
  // pwd_feed works one character at a time across reads, so its state and length must start from
  // zero for each request.
  s->pwd_state = 0;
  s->pwd_length = 0;
  cmd_queue(s, CMD_PWD);
  return FTP_RUNNING;
}

EXPORT int32_t FtpChangeWorkingDir(int32_t id, const char* path) {
  return simple(">>FtpChangeWorkingDir", id, path ? path : "", OP_CWD, CMD_CWD);
}

EXPORT int32_t FtpChangeParentDir(int32_t id) {
  return simple(">>FtpChangeParentDir", id, nullptr, OP_CDUP, CMD_CDUP);
}

EXPORT int32_t FtpRemoveDir(int32_t id, const char* path) {
  return simple(">>FtpRemoveDir", id, path ? path : "", OP_RMD, CMD_RMD);
}

EXPORT int32_t FtpMakeDir(int32_t id, const char* path) {
  return simple(">>FtpMakeDir", id, path ? path : "", OP_MKD, CMD_MKD);
}

EXPORT int32_t FtpAbort(int32_t id) {
  trace_call(">>FtpAbort", id);
  Session* s = nullptr;
  if (int32_t r = check(id, &s, true, false)) return r;
  // While connecting or logging in there is no transfer to abort, so the connection itself is
  // dropped and no reply is awaited.
  if (s->op == OP_CONNECT) {
    reset(s);
    s->status = FTP_OK;
    return FTP_OK;
  }
  // A retrieve's partial file goes before anything can complete it.
  file_discard(s);
  // With the operation cleared, data_close below does not finish it as a success.
  s->op = OP_NONE;
  data_close(s, true);
  // Forgets the pending command, without which ABOR would wait in the queue behind the very reply
  // it is meant to cut short.
  cmd_reset(s);
  begin(s, OP_ABORT);
  s->result[0] = 0;
  cmd_queue(s, CMD_ABOR);
  return FTP_RUNNING;
}

EXPORT int32_t FtpStatus(int32_t id) {
  const bool traced = trace_status_due();
  int32_t r;
  Session* s = nullptr;
  if (!(r = check(id, &s, true, false))) {
    // May reset the session, which is why the control socket is tested again below although check
    // has just passed it.
    check_silence(s);
    if (s->control == win::INVALID_SOCKET)
      r = FTP_NOT_CONNECTED;
    else
      r = s->pending != CMD_NONE && !s->quiet_abort ? FTP_RUNNING : s->status;
  }
  if (traced) {
    trace_call(">>FtpStatus", id);
    trace_number("status", r);
    // Has to come after trace_call, which sets the flag again through trace_line. Repeated polls
    // are thus traced once, until another line is written.
    trace_status_done();
  }
  return r;
}

// The result text as a movable block the host takes over; none for a
// session that cannot have one.
EXPORT uint32_t FtpResult(int32_t id) {
  trace_call(">>FtpResult", id);
  Session* s = nullptr;
  if (check(id, &s, true, false)) return 0;
  // One buffer shared by all calls and overwritten by each; the host gets its own copy in the
  // block below.
  static char text[kResultSize];
  result_text(s, text, sizeof text);
  const size_t n = std::strlen(text);
  // The extra byte is for the closing NUL, so even an empty result yields a block and 0 is left to
  // mean failure.
  const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, n + 1);
  char* p = h ? static_cast<char*>(win::GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) win::GlobalFree(h);
    return 0;
  }
  std::memcpy(p, text, n + 1);
  win::GlobalUnlock(h);
  return h.v;
}
