// The FTP library's session engine: the table of sixteen sessions, each a
// record with its hidden notification window, a ring of eight queued
// commands, the reply interpreter, the active-mode data connection and the
// local file of a transfer, and the library's trace file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"
#include "win/winsock.h"

namespace ftp {

constexpr int kSessions = 16;
constexpr int kRingSize = 8;
constexpr int kResultSize = 30000;
constexpr int kPathMax = 255;
// Nothing heard for this long ends the operation under way.
constexpr uint32_t kSilenceMs = 60000;

constexpr win::UINT kControlMessage = win::WM_USER + 1;  // 0x401
constexpr win::UINT kDataMessage = win::WM_USER + 2;     // 0x402
constexpr char kWindowClass[] = "ftpWndClass";

enum Op : int32_t {
  OP_NONE = 0,
  OP_CONNECT = 1,
  OP_DISCONNECT = 2,
  OP_RETRIEVE = 3,
  OP_STORE = 4,
  OP_DELETE = 5,
  OP_RENAME = 6,
  OP_LIST = 7,
  OP_NAME_LIST = 8,
  OP_APPEND = 9,
  OP_PWD = 10,
  OP_CWD = 11,
  OP_CDUP = 12,
  OP_RMD = 13,
  OP_MKD = 14,
  OP_ABORT = 15,
};

enum Cmd : int32_t {
  CMD_NONE = 0,
  CMD_DELE = 1,
  CMD_PASS = 2,
  CMD_PORT = 3,
  CMD_RETR = 4,
  CMD_STOR = 5,
  CMD_APPE = 6,
  CMD_TYPE = 7,
  CMD_RNFR = 8,
  CMD_RNTO = 9,
  CMD_USER = 10,
  CMD_ABOR = 11,
  CMD_LIST = 12,
  CMD_NLST = 13,
  CMD_PWD = 14,
  CMD_CWD = 15,
  CMD_CDUP = 16,
  CMD_RMD = 17,
  CMD_MKD = 18,
  CMD_QUIT = 19,
};

// Status and return codes the exports answer.
enum Code : int32_t {
  FTP_RUNNING = 1,
  FTP_OK = 0,
  FTP_BUSY = -1,
  FTP_CONNECTED = -2,
  FTP_NOT_CONNECTED = -3,
  FTP_SERVER_ERROR = -4,
  FTP_BAD_ID = -5,
  FTP_NOT_OPEN = -6,
  FTP_BAD_TEXT = -7,
  FTP_NO_MEMORY = -8,
  FTP_NO_SLOT = -9,
  FTP_SOCKET_ERROR = -10,
  FTP_NO_WINSOCK = -11,
  FTP_WINSOCK_VERSION = -12,
  FTP_LOCAL_FILE = -14,
  FTP_NO_HOST = -15,
};

struct Session {
  char server[128];
  char port[64];
  char user[64];
  char password[64];
  char second[256];  // the local path of a transfer, or a rename's new name
  char remote[256];
  char type[2];
  uint8_t queue_read;
  uint8_t queue_write;
  int32_t queue[kRingSize];
  int32_t pending;
  int32_t sent;  // bytes of the pending command's text already sent
  int32_t command_length;
  char command[266];
  int32_t reply_pos;
  char reply_code[3];
  char reply_line[128];  // the start of the line, for the trace
  int32_t op;
  int32_t status;
  int32_t data_pos;
  int32_t data_count;
  char result[kResultSize];
  char buffer[kResultSize];  // the file transfer's
  int32_t pwd_state;
  int32_t pwd_length;
  win::HANDLE file;
  // A retrieve writes beside its target and renames over it when done.
  char temp[win::MAX_PATH];
  win::HWND window;
  win::SOCKET control, listener, data;
  win::sockaddr_in local, peer, listen_addr, data_peer;
  // The tick of the last byte heard (or the operation's start), and an
  // abort sent after a silence, whose answer nobody waits for.
  uint32_t heard;
  bool quiet_abort;
  // A store sends only once the server has answered its command with a
  // preliminary reply: some servers connect the data at PORT already.
  bool may_send;
};

// The table (slot + 1 is a session's identifier).
Session* session(int id);
Session** table();
bool is_session(const Session* s);

// Library life: the window class and the trace marker; closing every
// session.
void library_load(win::HINSTANCE self);
void library_unload();

// Sessions.
Session* session_make();  // record and window; null when either fails
void session_free(Session* s);
// Frees the session, empties its slot and lets Windows Sockets go.
void session_close(Session* s);

// The engine's steps.
bool cmd_queue(Session* s, int32_t cmd);
void cmd_send(Session* s);
void cmd_reset(Session* s);
bool data_init(Session* s);
void data_close(Session* s, bool hard);
void reset(Session* s);
void reply_process(Session* s, const char* bytes, int n);
// The local file: opened for reading (store, append) or into a temporary
// beside the target (retrieve); FTP_OK or FTP_LOCAL_FILE.
int32_t file_open(Session* s);
void file_close(Session* s);
// Drops a retrieve's temporary (the target stays as it was).
void file_discard(Session* s);
// Starts the operation: the silence counts from now.
void begin(Session* s, int32_t op);
// Ends the operation with `status`, placing a retrieved file.
void finish(Session* s, int32_t status);
// Ends what has waited too long: true when something ended.
bool check_silence(Session* s);
// The text FtpResult hands out: the result without line feeds.
void result_text(const Session* s, char* out, size_t size);
// Whether text can go into a command: no CR, LF.
bool command_safe(const char* text);

// The window procedure of the hidden windows.
win::LRESULT window_proc(win::HWND w, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

// Trace: a text line, a name and number, a name and text.
bool trace_on();
void trace_line(const char* text);
void trace_number(const char* name, long value);
void trace_text(const char* name, const char* text);
// Whether FtpStatus may be traced now (a text line came since the last).
bool trace_status_due();
void trace_status_done();

}  // namespace ftp
