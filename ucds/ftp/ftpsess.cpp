// The FTP session engine: commands queued and sent on the control
// connection, replies read byte by byte and acted on by their first digit,
// the data connection the library listens for (announced with PORT), the
// local file of a transfer, time-outs of silent servers, and the trace.
#include "ucds/ftp/ftpsess.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace ftp {

namespace {

// Runs each session as a state machine driven by messages to its hidden window. window_proc finds
// the session in this table and passes socket events on: control bytes go through reply_process to
// line_end, which settles the pending command and sends the next, while data events move bytes
// between the data socket and the local file or the result text. One command at a time awaits its
// reply. An operation with a data connection is finished when both its final reply has come and
// its sockets are closed, in either order. A one-second timer ends operations of silent servers.
Session* g_table[kSessions] = {};
win::HINSTANCE g_self;
// True only when this library registered the window class itself; library_unload unregisters it on
// that condition.
bool g_registered = false;

struct Trace {
  bool on = false;
  char path[win::MAX_PATH] = {};
  // Set by trace_line and cleared after a traced FtpStatus, so that a polling loop does not fill
  // the trace.
  bool status_due = false;
} g_trace;

constexpr char kFullQueue[] = "ERROR: Cmd Queue is FULL.  FtpCmdQueue returned -1.";

// The listener counts too: a transfer whose server has not connected yet still has its data side
// open. For commands without a data connection this is true from the start.
bool data_closed(const Session* s) {
  return s->listener == win::INVALID_SOCKET && s->data == win::INVALID_SOCKET;
}

bool sending_data(const Session* s) {
  return s->op == OP_STORE || s->op == OP_APPEND;
}

void heard(Session* s) {
  s->heard = win::GetTickCount();
}

void set_linger(win::SOCKET sock, bool abortive) {
  // Linger on with time 0 makes closesocket reset the connection and drop unsent data; linger off
  // lets the close finish in the background.
  win::linger l{static_cast<win::USHORT>(abortive ? 1 : 0), 0};
  win::setsockopt(sock, win::SOL_SOCKET, win::SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
}

// Shuts the send side, drops what is still coming and closes.
void close_connection(win::SOCKET* sock, bool abortive) {
  if (*sock == win::INVALID_SOCKET) return;
  set_linger(*sock, abortive);
  win::shutdown(*sock, win::SD_SEND);
  // Only what has come already is dropped: the drain never waits.
  win::ULONG on = 1;
  win::ioctlsocket(*sock, win::FIONBIO, &on);
  char scratch[512];
  // Ends on 0, on an error or when nothing is waiting. Bytes left unread at the close would make
  // TCP reset the connection instead of ending it in order.
  while (win::recv(*sock, scratch, sizeof scratch, 0) > 0) {
  }
  win::closesocket(*sock);
  *sock = win::INVALID_SOCKET;
}

void close_listener(Session* s) {
  if (s->listener == win::INVALID_SOCKET) return;
  set_linger(s->listener, true);
  win::closesocket(s->listener);
  s->listener = win::INVALID_SOCKET;
}

const char* command_name(int32_t cmd) {
  // The position in this list is the command's number, with CMD_QUIT last. A new command needs its
  // name at the same place, and window for it in format_command if it does not take the remote
  // path.
  static const char* const names[] = {"",     "DELE", "PASS", "PORT", "RETR", "STOR", "APPE",
                                      "TYPE", "RNFR", "RNTO", "USER", "ABOR", "LIST", "NLST",
                                      "PWD",  "CWD",  "CDUP", "RMD",  "MKD",  "QUIT"};
  return cmd >= 0 && cmd <= CMD_QUIT ? names[cmd] : "?";
}

// The command's text with its line end; the password goes out of the
// record as it goes into the buffer.
int format_command(Session* s, int32_t cmd) {
  const char* name = command_name(cmd);
  char* out = s->command;
  const size_t size = sizeof s->command;
  int n = 0;
  switch (cmd) {
    case CMD_PASS:
      n = std::snprintf(out, size, "PASS %s\r\n", s->password);
      std::memset(s->password, 0, sizeof s->password);
      break;
    case CMD_PORT: {
      // The address comes from the control connection and the port from the listener. The port is
      // split into two bytes: 5001 is sent as 19,137, since 19 * 256 + 137 = 5001.
      const uint32_t a = win::ntohl(s->local.sin_addr.s_addr);
      const uint16_t p = win::ntohs(s->listen_addr.sin_port);
      n = std::snprintf(out, size, "PORT %u,%u,%u,%u,%u,%u\r\n", (a >> 24) & 0xFF, (a >> 16) & 0xFF,
                        (a >> 8) & 0xFF, a & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      break;
    }
    case CMD_TYPE:
      n = std::snprintf(out, size, "TYPE %.1s\r\n", s->type);
      break;
    case CMD_RNTO:
      n = std::snprintf(out, size, "RNTO %s\r\n", s->second);
      break;
    case CMD_USER:
      n = std::snprintf(out, size, "USER %s\r\n", s->user);
      break;
    case CMD_ABOR:
    case CMD_PWD:
    case CMD_CDUP:
    case CMD_QUIT:
      n = std::snprintf(out, size, "%s\r\n", name);
      break;
    case CMD_LIST:
    case CMD_NLST:
      n = s->remote[0] ? std::snprintf(out, size, "%s %s\r\n", name, s->remote)
                       : std::snprintf(out, size, "%s\r\n", name);
      break;
    default:  // DELE, RETR, STOR, APPE, RNFR, CWD, RMD, MKD
      n = std::snprintf(out, size, "%s %s\r\n", name, s->remote);
      break;
  }
  // snprintf returns the length it needed, not what it stored. Cutting it to size - 1 keeps
  // cmd_send from reading past the buffer.
  if (n < 0 || static_cast<size_t>(n) >= size) n = static_cast<int>(size) - 1;
  return n;
}

void empty_result(Session* s) {
  s->result[0] = 0;
  s->data_pos = 0;
}

// A transfer that cannot go on: the local side is dropped, the server is
// told to abort, and `code` is what the piece reads once it has answered.
void fail_transfer(Session* s, int32_t code) {
  file_discard(s);
  empty_result(s);
  // Finishing before data_close matters: data_close would otherwise see a running operation and
  // could finish it as a success.
  finish(s, code);
  data_close(s, true);
  // Clears the pending command so that ABOR goes out at once. FtpStatus answers "running" until
  // the server has replied, then gives the code stored by finish.
  cmd_reset(s);
  cmd_queue(s, CMD_ABOR);
}

// Reads until nothing is waiting and picks the target anew each round: the open file of a
// retrieve, else the result text, else a scratch buffer.
void data_read(Session* s) {
  if (s->data == win::INVALID_SOCKET) return;
  for (;;) {
    int n;
    if (s->file) {
      n = win::recv(s->data, s->buffer, kResultSize, 0);
      if (n > 0) {
        win::DWORD written = 0;
        // A short write, as on a full disk, counts as a failure even when WriteFile reports
        // success.
        if (!win::WriteFile(s->file, s->buffer, static_cast<win::DWORD>(n), &written, nullptr) ||
            written != static_cast<win::DWORD>(n)) {
          trace_number("FtpDataRead: local write failed", static_cast<long>(win::GetLastError()));
          fail_transfer(s, FTP_LOCAL_FILE);
          return;
        }
      }
    } else if (s->data_pos < kResultSize - 1) {
      // One byte stays free for the closing NUL.
      n = win::recv(s->data, s->result + s->data_pos, kResultSize - 1 - s->data_pos, 0);
      if (n > 0) {
        s->data_pos += n;
        s->result[s->data_pos] = 0;
      }
    } else {
      // The result text is full. The rest is still read and dropped so that the server can send to
      // the end and give its final reply.
      char scratch[512];
      n = win::recv(s->data, scratch, sizeof scratch, 0);
    }
    if (n > 0) {
      heard(s);
      continue;
    }
    if (n < 0 && win::WSAGetLastError() != win::WSAEWOULDBLOCK)
      trace_number("FtpDataRead: recv error", win::WSAGetLastError());
    return;
  }
}

void data_write(Session* s) {
  // Sending needs both the server's 1xx reply and the data connection, which can come in either
  // order. line_end and data_accept both call here, and whichever comes second starts the
  // transfer.
  if (!s->may_send) return;
  while (s->data != win::INVALID_SOCKET) {
    if (s->data_pos >= s->data_count) {
      // The file is closed once its last block has been read, so no file and nothing left to send
      // means the end. Closing the connection is what tells the server so.
      if (!s->file) {
        data_close(s, false);
        return;
      }
      win::DWORD got = 0;
      if (!win::ReadFile(s->file, s->buffer, kResultSize, &got, nullptr)) {
        trace_number("FtpDataWrite: local read failed", static_cast<long>(win::GetLastError()));
        fail_transfer(s, FTP_LOCAL_FILE);
        return;
      }
      s->data_pos = 0;
      s->data_count = static_cast<int32_t>(got);
      // A short read marks the end of the file, but its block is still to be sent. A file of
      // exactly two full blocks takes a third read, which gets 0 bytes and closes it.
      if (got < static_cast<win::DWORD>(kResultSize)) file_close(s);
      continue;
    }
    const int n = win::send(s->data, s->buffer + s->data_pos, s->data_count - s->data_pos, 0);
    if (n == win::SOCKET_ERROR) {
      if (win::WSAGetLastError() == win::WSAEWOULDBLOCK) return;  // the next FD_WRITE goes on
      trace_number("FtpDataWrite: send error", win::WSAGetLastError());
      fail_transfer(s, FTP_SOCKET_ERROR);
      return;
    }
    // send may take only part of the block; the rest goes out on the next round.
    s->data_pos += n;
    heard(s);
  }
}

void data_accept(Session* s) {
  // One data connection per transfer: a late accept event finds the listener gone or the
  // connection made, and is ignored.
  if (s->control == win::INVALID_SOCKET || s->listener == win::INVALID_SOCKET ||
      s->data != win::INVALID_SOCKET)
    return;
  win::sockaddr_in from{};
  int len = sizeof from;
  const win::SOCKET d = win::accept(s->listener, reinterpret_cast<win::sockaddr*>(&from), &len);
  if (d == win::INVALID_SOCKET) {
    if (win::WSAGetLastError() == win::WSAEWOULDBLOCK) return;
    trace_number("FtpDataAccept: accept failed", win::WSAGetLastError());
    empty_result(s);
    finish(s, FTP_SOCKET_ERROR);
    data_close(s, true);
    return;
  }
  // Only the server may bring the data: anyone else who finds the port
  // first is turned away and the listener waits on.
  if (from.sin_addr.s_addr != s->peer.sin_addr.s_addr) {
    trace_text("FtpDataAccept: refused a connection from", win::inet_ntoa(from.sin_addr));
    set_linger(d, true);
    win::closesocket(d);
    return;
  }
  s->data = d;
  s->data_peer = from;
  const long events = sending_data(s) ? (win::FD_WRITE | win::FD_CLOSE) : (win::FD_READ | win::FD_CLOSE);
  // An accepted socket starts with the listener's event selection, so it needs its own for reading
  // or writing.
  if (win::WSAAsyncSelect(d, s->window, kDataMessage, events) == win::SOCKET_ERROR) {
    trace_number("FtpDataAccept: WSAAsyncSelect failed", win::WSAGetLastError());
    empty_result(s);
    finish(s, FTP_SOCKET_ERROR);
    data_close(s, true);
    return;
  }
  // From now on the data socket alone decides whether the data side is closed.
  close_listener(s);
  // Equal position and count make data_write start by reading the file.
  s->data_pos = 0;
  s->data_count = 0;
  heard(s);
  if (sending_data(s)) data_write(s);
}

void ctrl_connected(Session* s) {
  // Replaces the earlier choice of FD_CONNECT. No command is sent here: USER waits for the
  // greeting.
  if (win::WSAAsyncSelect(s->control, s->window, kControlMessage,
                          win::FD_READ | win::FD_WRITE | win::FD_CLOSE) == win::SOCKET_ERROR) {
    trace_number("FtpCtrlConnect: WSAAsyncSelect failed", win::WSAGetLastError());
    reset(s);
    s->status = FTP_SOCKET_ERROR;
    return;
  }
  // The local address of this connection is what PORT will announce later.
  int len = sizeof s->local;
  win::getsockname(s->control, reinterpret_cast<win::sockaddr*>(&s->local), &len);
  trace_line("FtpCtrlConnect: connected");
  heard(s);
}

void ctrl_read(Session* s) {
  char bytes[512];
  // One read per event is enough, as Winsock posts FD_READ again while bytes remain.
  const int n = win::recv(s->control, bytes, sizeof bytes, 0);
  if (n == win::SOCKET_ERROR) {
    if (win::WSAGetLastError() != win::WSAEWOULDBLOCK)
      trace_number("FtpCtrlRead: recv error", win::WSAGetLastError());
    return;
  }
  reply_process(s, bytes, n);
}

// Takes the quoted name out of the reply, where a doubled quote stands for one. From "/a""b" the
// states run 1, 2 and back to 1 at the doubled quote, 2 at the last quote, then 3 at the next
// character, leaving /a"b as the result.
void pwd_feed(Session* s, char c) {
  // 0 before the name, 1 in it, 2 after a quote in it, 3 after the name.
  auto append = [s](char ch) {
    if (s->pwd_length < kResultSize - 1) {
      s->result[s->pwd_length++] = ch;
      s->result[s->pwd_length] = 0;
    }
  };
  switch (s->pwd_state) {
    case 0:
      if (c == '"') s->pwd_state = 1;
      break;
    case 1:
      if (c == '"')
        s->pwd_state = 2;
      else if (c != '\r')
        append(c);
      break;
    case 2:
      if (c == '"') {
        append('"');
        s->pwd_state = 1;
      } else {
        s->pwd_state = 3;
      }
      break;
    default:
      break;
  }
}

void line_end(Session* s) {
  char code[4] = {s->reply_code[0], s->reply_code[1], s->reply_code[2], 0};
  trace_text("Reply", s->reply_line);
  // Kept in a local because the branches clear the pending command before they act on which one it
  // was.
  const int32_t cmd = s->pending;
  switch (code[0]) {
    case '2':
      // A positive answer nobody asked for (a late one after an abort) is
      // not the answer of what runs now.
      if (cmd == CMD_NONE) {
        // The greeting answers no command, so it is recognised here by its code while a connect is
        // running.
        if (std::strcmp(code, "220") == 0 && s->op == OP_CONNECT) cmd_queue(s, CMD_USER);
        return;
      }
      // Must be cleared before the cases below: cmd_send takes the next command from the queue
      // only when none is pending.
      s->pending = CMD_NONE;
      s->sent = 0;
      switch (cmd) {
        case CMD_USER:
        case CMD_PASS:
          // USER can be accepted without a password; finish then wipes the one that was never
          // sent.
          empty_result(s);
          finish(s, FTP_OK);
          break;
        case CMD_PORT:
        case CMD_TYPE:
          cmd_send(s);
          break;
        case CMD_ABOR:
          // Only an abort the caller asked for ends as a success. After a failed or timed-out
          // operation the status keeps its error code.
          if (s->op == OP_ABORT) s->status = FTP_OK;
          s->op = OP_NONE;
          s->quiet_abort = false;
          empty_result(s);
          data_close(s, true);
          cmd_send(s);
          break;
        case CMD_QUIT:
          empty_result(s);
          finish(s, FTP_OK);
          reset(s);
          break;
        case CMD_LIST:
        case CMD_NLST:
        case CMD_PWD:
          // If the data is still coming, the operation stays open with no pending command, and
          // data_close finishes it later. The result text is kept for these commands; the default
          // case empties it.
          if (data_closed(s)) finish(s, FTP_OK);
          break;
        default:
          empty_result(s);
          if (data_closed(s)) finish(s, FTP_OK);
          break;
      }
      return;
    case '3':
      s->pending = CMD_NONE;
      s->sent = 0;
      // RNTO is already queued and may go now that the server has accepted the old name.
      if (cmd == CMD_RNFR) cmd_send(s);
      if (cmd == CMD_USER) cmd_queue(s, CMD_PASS);
      return;
    case '4':
    case '5':
      // An error that answers nothing (a late timeout notice) must not
      // turn a finished operation into a failed one.
      if (cmd == CMD_NONE && s->op == OP_NONE) return;
      empty_result(s);
      // A refused login drops the connection; FtpStatus then answers FTP_NOT_CONNECTED.
      if (s->op == OP_CONNECT) {
        reset(s);
        return;
      }
      if (s->op == OP_RETRIEVE) file_discard(s);
      if (cmd != CMD_ABOR) {
        s->pending = CMD_NONE;
        s->sent = 0;
        finish(s, FTP_SERVER_ERROR);
        data_close(s, true);
        // Commands that built on the refused one must not go out: after a refused RNFR, the queued
        // RNTO is dropped here.
        cmd_reset(s);
        cmd_queue(s, CMD_ABOR);
      } else if (code[0] == '5') {
        // A server that refuses the abort has still answered it: the
        // session takes the next operation. (A 4xx here is the aborted
        // transfer's own reply; the abort's answer follows it.)
        s->pending = CMD_NONE;
        s->sent = 0;
      }
      return;
    case '1':
      // The 1xx reply is preliminary, so the command stays pending until its final reply.
      if (cmd == CMD_STOR || cmd == CMD_APPE) {
        s->may_send = true;
        data_write(s);
      }
      return;
    default:
      return;
  }
}

}  // namespace

Session** table() {
  return g_table;
}

Session* session(int id) {
  return id >= 1 && id <= kSessions ? g_table[id - 1] : nullptr;
}

// Compares pointers without reading through the given one, so it may be asked about a session
// already freed. Null is turned away first because empty slots are null.
bool is_session(const Session* s) {
  if (!s) return false;
  for (Session* t : g_table)
    if (t == s) return true;
  return false;
}

bool command_safe(const char* text) {
  for (const char* p = text; *p; ++p)
    if (*p == '\r' || *p == '\n') return false;
  return true;
}

bool cmd_queue(Session* s, int32_t cmd) {
  if (s->control == win::INVALID_SOCKET) {
    trace_line("FtpCmdQueue: no control socket");
    return false;
  }
  // One place in the ring stays unused, so that equal indices always mean empty. In a ring of 4,
  // read 0 and write 3 is full with three commands.
  if ((s->queue_write + 1) % kRingSize == s->queue_read) {
    trace_line(kFullQueue);
    return false;
  }
  s->queue[s->queue_write] = cmd;
  s->queue_write = static_cast<uint8_t>((s->queue_write + 1) % kRingSize);
  if (s->pending == CMD_NONE) cmd_send(s);
  return true;
}

// Does two jobs: with no command pending it starts the next queued one, otherwise it goes on with
// one sent in part. It is therefore harmless to call on any FD_WRITE.
void cmd_send(Session* s) {
  if (s->control == win::INVALID_SOCKET) return;
  if (s->pending == CMD_NONE) {
    if (s->queue_read == s->queue_write) return;
    const int32_t cmd = s->queue[s->queue_read];
    s->queue_read = static_cast<uint8_t>((s->queue_read + 1) % kRingSize);
    s->pending = cmd;
    s->sent = 0;
    // The text is made when the command is sent, not when it is queued, so the record's fields
    // must keep their values until then.
    s->command_length = format_command(s, cmd);
    if (cmd == CMD_PASS) {
      trace_text("FtpCmdSend", "PASS ****");
    } else {
      char shown[sizeof s->command];
      std::memcpy(shown, s->command, sizeof shown);
      // Leaves the line end out of the trace.
      shown[s->command_length >= 2 ? s->command_length - 2 : 0] = 0;
      trace_text("FtpCmdSend", shown);
    }
    heard(s);
  }
  // When the socket takes no more, the loop leaves with the position kept in sent, and the next
  // FD_WRITE resumes there.
  while (s->sent < s->command_length) {
    const int n = win::send(s->control, s->command + s->sent, s->command_length - s->sent, 0);
    if (n == win::SOCKET_ERROR) {
      if (win::WSAGetLastError() != win::WSAEWOULDBLOCK)
        trace_number("FtpCmdSend: send error", win::WSAGetLastError());
      return;
    }
    s->sent += n;
  }
  // Sent whole: the text (a password, perhaps) is not kept.
  std::memset(s->command, 0, sizeof s->command);
}

void cmd_reset(Session* s) {
  s->queue_read = s->queue_write = 0;
  s->pending = CMD_NONE;
  s->sent = 0;
  s->command_length = 0;
  s->quiet_abort = false;
  std::memset(s->command, 0, sizeof s->command);
}

bool data_init(Session* s) {
  if (s->control == win::INVALID_SOCKET || s->listener != win::INVALID_SOCKET ||
      s->data != win::INVALID_SOCKET)
    return false;
  const char* failed = nullptr;
  s->listener = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
  // Port 0 lets the system choose a free port; getsockname then reads the chosen one for PORT.
  win::sockaddr_in any{};
  any.sin_family = win::AF_INET;
  int len = sizeof s->listen_addr;
  if (s->listener == win::INVALID_SOCKET)
    failed = "socket";
  else if (win::WSAAsyncSelect(s->listener, s->window, kDataMessage, win::FD_ACCEPT) == win::SOCKET_ERROR)
    failed = "WSAAsyncSelect";
  else if (win::bind(s->listener, reinterpret_cast<const win::sockaddr*>(&any), sizeof any) ==
           win::SOCKET_ERROR)
    failed = "bind";
  else if (win::getsockname(s->listener, reinterpret_cast<win::sockaddr*>(&s->listen_addr), &len) ==
           win::SOCKET_ERROR)
    failed = "getsockname";
  else if (win::listen(s->listener, 5) == win::SOCKET_ERROR)
    failed = "listen";
  // Names the first step that failed; the chain above skips the steps after it.
  if (failed) {
    trace_number((std::string("FtpDataInit: ") + failed + " failed").c_str(), win::WSAGetLastError());
    data_close(s, true);
    return false;
  }
  // PORT announces the control connection's own address; the host's name
  // is looked up only to fill the listener's, and its absence harms no one.
  if (s->listen_addr.sin_addr.s_addr == 0) {
    char name[50] = {};
    const win::hostent* h = win::gethostname(name, sizeof name) == 0 ? win::gethostbyname(name) : nullptr;
    if (h && h->h_addr_list && h->h_addr_list[0])
      std::memcpy(&s->listen_addr.sin_addr.s_addr, h->h_addr_list[0], 4);
    else
      trace_text("FtpDataInit: the host name did not resolve", name);
  }
  return true;
}

// Closes the file, the listener and the data connection, and may finish the operation. Calling it
// with nothing open is allowed, since each step tests for that.
void data_close(Session* s, bool hard) {
  // What is still on its way belongs in the file, so it is read before the
  // file closes; a hard close drops it.
  if (!hard && s->data != win::INVALID_SOCKET && !sending_data(s)) data_read(s);
  file_close(s);
  close_listener(s);
  close_connection(&s->data, hard);
  // No pending command here means the final reply came before the data ended, so this close
  // completes the operation. If a command is still pending, line_end finishes it when the reply
  // arrives. The file must be closed by now, as finish may rename it.
  if (s->pending == CMD_NONE && s->status == FTP_RUNNING && s->op != OP_NONE) finish(s, FTP_OK);
}

// Returns the session to its state after session_make, with the same window and table slot, ready
// for a new connect. It does not call finish, so a caller that wants an error kept must set the
// status afterwards.
void reset(Session* s) {
  file_discard(s);
  close_listener(s);
  close_connection(&s->data, true);
  close_connection(&s->control, true);
  const win::HWND window = s->window;
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->window = window;
  // Zero is not the mark of an absent socket, so the three must be set again after the clearing.
  s->control = s->listener = s->data = win::INVALID_SOCKET;
}

void reply_process(Session* s, const char* bytes, int n) {
  if (n > 0) heard(s);
  // The position and code live in the session, so a reply split over several reads is put together
  // correctly.
  for (int i = 0; i < n; ++i) {
    const char c = bytes[i];
    const int32_t pos = s->reply_pos;
    if (c == '\n') {
      if (pos >= 3) line_end(s);
      // line_end may have reset or freed nothing: the record stays.
      s->reply_pos = 0;
      s->reply_line[0] = 0;
      continue;
    }
    if (pos < 3) {
      s->reply_code[pos] = c;
    } else if (pos == 3 && c == '-') {
      // Marks a line of a multi-line reply: "220-Welcome" gets a blank code, which line_end
      // ignores, and the last line, "220 ", is the one acted on.
      std::memcpy(s->reply_code, "   ", 3);
    } else if (pos > 3 && s->pending == CMD_PWD) {
      pwd_feed(s, c);
    }
    if (pos < static_cast<int32_t>(sizeof s->reply_line) - 1 && c != '\r') {
      s->reply_line[pos] = c;
      s->reply_line[pos + 1] = 0;
    }
    // Capped so that an endless line cannot overflow the counter; the value stays far beyond every
    // position tested above.
    if (pos < (1 << 30)) s->reply_pos = pos + 1;
  }
}

int32_t file_open(Session* s) {
  if (!s->second[0] || s->file) return FTP_LOCAL_FILE;
  const win::DWORD attributes = win::GetFileAttributesA(s->second);
  const bool named_other = attributes != win::INVALID_FILE_ATTRIBUTES &&
                           (attributes & (win::FILE_ATTRIBUTE_DIRECTORY | win::FILE_ATTRIBUTE_DEVICE)) != 0;
  if (named_other) return FTP_LOCAL_FILE;
  win::HANDLE h;
  if (sending_data(s)) {
    if (attributes == win::INVALID_FILE_ATTRIBUTES) return FTP_LOCAL_FILE;
    h = win::CreateFileA(s->second, win::GENERIC_READ, win::FILE_SHARE_READ, nullptr, win::OPEN_EXISTING, 0,
                         win::HANDLE());
  } else {
    // The folder of the target takes the temporary, so that the rename
    // stays on one disk and the old file is untouched until it is done.
    char folder[win::MAX_PATH] = {};
    // For c:\in\a.txt the folder becomes c:\in, for c:a.txt it is c: and for a bare a.txt it is
    // the current folder. A lone leading separator is kept as the root.
    std::strncpy(folder, s->second, sizeof folder - 1);
    char* cut = nullptr;
    for (char* p = folder; *p; ++p)
      if (*p == '\\' || *p == '/' || *p == ':') cut = p;
    if (!cut)
      std::strcpy(folder, ".");
    else if (*cut == ':')
      cut[1] = 0;
    else
      cut[cut == folder ? 1 : 0] = 0;
    // With 0 as its number argument this also creates the file, so a failed open below has to
    // delete it again.
    if (!win::GetTempFileNameA(folder, "ftp", 0, s->temp)) {
      s->temp[0] = 0;
      return FTP_LOCAL_FILE;
    }
    h = win::CreateFileA(s->temp, win::GENERIC_WRITE, 0, nullptr, win::CREATE_ALWAYS, 0, win::HANDLE());
    if (h == win::INVALID_HANDLE_VALUE) {
      win::DeleteFileA(s->temp);
      s->temp[0] = 0;
    }
  }
  if (h == win::INVALID_HANDLE_VALUE || !h) return FTP_LOCAL_FILE;
  // An open file is also the sign by which data_read and data_write know where the bytes go.
  s->file = h;
  s->data_pos = 0;
  return FTP_OK;
}

void file_close(Session* s) {
  if (!s->file) return;
  win::CloseHandle(s->file);
  s->file = win::HANDLE();
}

void file_discard(Session* s) {
  // Closed first, because the temporary is opened without sharing and could not be deleted while
  // open. A store has no temporary name, so its source file is only closed.
  file_close(s);
  if (s->temp[0]) {
    win::DeleteFileA(s->temp);
    s->temp[0] = 0;
  }
}

void begin(Session* s, int32_t op) {
  s->op = op;
  s->may_send = false;
  s->status = FTP_RUNNING;
  // Starts the silence count at the beginning of the operation, not at the last traffic before it.
  heard(s);
}

// Ends the operation and settles a retrieve's temporary file: renamed over the target on success,
// deleted on failure. Pending and queued commands are left to the caller.
void finish(Session* s, int32_t status) {
  if (s->op == OP_RETRIEVE) {
    if (status == FTP_OK && s->temp[0]) {
      file_close(s);
      if (win::MoveFileExA(s->temp, s->second, win::MOVEFILE_REPLACE_EXISTING)) {
        s->temp[0] = 0;
      } else {
        trace_number("FtpRetrieve: the file could not be placed", static_cast<long>(win::GetLastError()));
        // The transfer itself went well, but the caller must not read success when the file is not
        // in place.
        status = FTP_LOCAL_FILE;
        file_discard(s);
      }
    } else if (status != FTP_OK) {
      file_discard(s);
    }
  }
  if (s->op == OP_CONNECT) std::memset(s->password, 0, sizeof s->password);
  s->op = OP_NONE;
  s->status = status;
}

// Called by the window's timer and by FtpStatus; true when it ended something. An idle session is
// never timed out.
bool check_silence(Session* s) {
  if (s->control == win::INVALID_SOCKET || (s->op == OP_NONE && s->pending == CMD_NONE)) return false;
  // Counted as a signed span, so that a clock set back never ends anything.
  if (static_cast<int32_t>(win::GetTickCount() - s->heard) < static_cast<int32_t>(kSilenceMs)) return false;
  // A server that does not answer an abort either will not be sent another; the connection is
  // given up.
  if (s->op == OP_CONNECT || s->pending == CMD_ABOR) {
    trace_line("Time-out: the session is reset");
    reset(s);
    return true;
  }
  trace_line("Time-out: the operation is aborted");
  // Comes first, so that data_close cannot finish the retrieve and move a partial file into place.
  file_discard(s);
  empty_result(s);
  data_close(s, true);
  cmd_reset(s);
  finish(s, FTP_SOCKET_ERROR);
  cmd_queue(s, CMD_ABOR);
  // Set after cmd_reset, which clears it. It lets FtpStatus report the error at once while the
  // session stays busy until ABOR is answered.
  s->quiet_abort = true;
  heard(s);
  return true;
}

// Drops line feeds and keeps carriage returns, so lines end in a single CR. The output is cut to
// size - 1 characters and needs a size of at least 1.
void result_text(const Session* s, char* out, size_t size) {
  size_t n = 0;
  for (const char* p = s->result; *p && n + 1 < size; ++p)
    if (*p != '\n') out[n++] = *p;
  out[n] = 0;
}

Session* session_make() {
  auto* s = new (std::nothrow) Session();
  if (!s) return nullptr;
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->control = s->listener = s->data = win::INVALID_SOCKET;
  s->window = win::CreateWindowExA(0, kWindowClass, "", win::WS_MINIMIZE, 0, 0, 0, 0, win::HWND(),
                                   win::HMENU(), g_self, s);
  if (!s->window) {
    delete s;
    return nullptr;
  }
  // Fires once a second, so a silent server is noticed even when the host does not poll.
  win::SetTimer(s->window, 1, 1000, nullptr);
  return s;
}

void session_free(Session* s) {
  // Sockets close while the window still exists; reset keeps the window handle for the two calls
  // below.
  reset(s);
  win::KillTimer(s->window, 1);
  win::DestroyWindow(s->window);
  delete s;
}

void session_close(Session* s) {
  // The slot is emptied first, so messages sent while the window is destroyed find no session and
  // go to the default handler.
  for (Session*& t : g_table)
    if (t == s) t = nullptr;
  session_free(s);
  win::WSACleanup();
}

win::LRESULT window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  Session* s = nullptr;
  for (Session* t : g_table)
    if (t && t->window == w) s = t;
  // Also the path of messages that arrive during CreateWindowExA, before the session is in the
  // table.
  if (!s) return win::DefWindowProcA(w, msg, wp, lp);
  const win::SOCKET sock = static_cast<win::SOCKET>(wp);
  const int event = win::WSAGETSELECTEVENT(lp);
  if (msg == win::WM_TIMER) {
    check_silence(s);
    return 0;
  }
  if (msg == kControlMessage) {
    // An event of a socket closed since it was posted is stale.
    if (sock != s->control || s->control == win::INVALID_SOCKET) return 0;
    switch (event) {
      case win::FD_READ:
        ctrl_read(s);
        break;
      case win::FD_WRITE:
        cmd_send(s);
        break;
      case win::FD_CONNECT:
        if (win::WSAGETSELECTERROR(lp)) {
          trace_number("FtpCtrlConnect: connect failed", win::WSAGETSELECTERROR(lp));
          reset(s);
        } else {
          ctrl_connected(s);
        }
        break;
      case win::FD_CLOSE:
        trace_line("Received FD_CLOSE on control socket");
        // Losing the control connection ends everything, including a running transfer and its
        // partial file.
        reset(s);
        break;
      default:
        break;
    }
    return 0;
  }
  if (msg == kDataMessage) {
    if (sock == win::INVALID_SOCKET) return 0;
    if (sock == s->listener) {
      if (event == win::FD_ACCEPT) data_accept(s);
      return 0;
    }
    // Covers events still in the message queue for a data socket that has been closed or replaced.
    if (sock != s->data) return 0;
    switch (event) {
      case win::FD_READ:
        data_read(s);
        break;
      case win::FD_WRITE:
        data_write(s);
        break;
      case win::FD_CLOSE:
        trace_line("Received FD_CLOSE on data socket");
        // The soft close reads what is left before closing the file.
        data_close(s, false);
        break;
      default:
        break;
    }
    return 0;
  }
  return win::DefWindowProcA(w, msg, wp, lp);
}

void library_load(win::HINSTANCE self) {
  g_self = self;
  for (Session*& t : g_table) t = nullptr;
  win::WNDCLASSA existing{};
  if (!win::GetClassInfoA(self, kWindowClass, &existing)) {
    win::WNDCLASSA wc{};
    wc.lpfnWndProc = &window_proc;
    wc.cbWndExtra = 4;
    wc.hInstance = self;
    wc.lpszClassName = kWindowClass;
    g_registered = win::RegisterClassA(&wc) != 0;
  }
  g_trace = Trace();
  // Tracing is switched on by the mere presence of this file, looked for once at load; its content
  // is not read.
  const win::HANDLE marker = win::CreateFileA("c:\\ftptrace.on", win::GENERIC_READ, win::FILE_SHARE_READ,
                                              nullptr, win::OPEN_EXISTING, 0, win::HANDLE());
  if (marker != win::INVALID_HANDLE_VALUE && marker) {
    win::CloseHandle(marker);
    g_trace.on = true;
    std::strcpy(g_trace.path, "c:\\ftptrace.txt");
    trace_line("Trace File of DIV.U32");
  }
}

void library_unload() {
  // The sessions go first, because a window class cannot be unregistered while windows of it
  // exist.
  for (Session* t : g_table)
    if (t) session_close(t);
  g_trace = Trace();
  if (g_registered) win::UnregisterClassA(kWindowClass, g_self);
  g_registered = false;
}

namespace {
// Opens, appends and closes for each entry, keeping what is already in the file. Failures are
// ignored, so tracing never changes a call's outcome.
void trace_write(const char* text, size_t n) {
  if (!g_trace.on) return;
  const win::HANDLE f = win::CreateFileA(g_trace.path, win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                         win::OPEN_ALWAYS, 0, win::HANDLE());
  if (f == win::INVALID_HANDLE_VALUE || !f) return;
  win::SetFilePointer(f, 0, nullptr, win::FILE_END);
  win::DWORD written = 0;
  win::WriteFile(f, text, static_cast<win::DWORD>(n), &written, nullptr);
  win::CloseHandle(f);
}
}  // namespace

bool trace_on() {
  return g_trace.on;
}

void trace_line(const char* text) {
  if (!g_trace.on) return;
  std::string line = std::string(text ? text : "") + "\n";
  trace_write(line.data(), line.size());
  g_trace.status_due = true;
}

void trace_number(const char* name, long value) {
  if (!g_trace.on) return;
  const std::string line = std::string("\t") + name + " = " + std::to_string(value) + "\n";
  trace_write(line.data(), line.size());
}

void trace_text(const char* name, const char* text) {
  if (!g_trace.on) return;
  // A null text and an empty one look the same in the trace.
  const std::string line = std::string("\t") + name + " = '" + (text && *text ? text : "NULL") + "'\n";
  trace_write(line.data(), line.size());
}

bool trace_status_due() {
  return g_trace.on && g_trace.status_due;
}

void trace_status_done() {
  g_trace.status_due = false;
}

}  // namespace ftp
