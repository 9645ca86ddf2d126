// Serial ports over the host's terminal devices (see win/comm.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/kernel_file.h"
#include "win/comm.h"
#include "win/kernel.h"
#include "win/kernel_testing.h"

namespace win {

namespace {

// Must stay below 10, because comm_port_number() reads a single digit.
constexpr int kPorts = 4;

// What GetCommState and GetCommTimeouts give back, per open port.
struct PortState {
  // Compared with the handle's present descriptor on lookup, so a record left under a reused
  // handle value is not taken for the new file.
  int fd = -1;
  // The settings as last accepted, or as read from the device at opening; GetCommState copies this
  // without asking the device.
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
};

std::map<uint32_t, PortState>& ports() {
  // Allocated once and never destroyed, so threads still running at exit find the map and its lock
  // intact.
  static auto* p = new std::map<uint32_t, PortState>;
  return *p;
}
// ReadFile and CloseHandle look here from any thread.
std::mutex& ports_lock() {
  static auto* m = new std::mutex;
  return *m;
}

// The state of an open port's handle; null with ERROR_INVALID_HANDLE.
PortState* port_of(HANDLE h) {
  const int fd = descriptor_of(h);
  std::lock_guard<std::mutex> lock(ports_lock());
  auto it = ports().find(h.v);
  if (fd < 0 || it == ports().end() || it->second.fd != fd || !::isatty(fd)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Map entries do not move when other ports are added, so the pointer holds after the lock is
  // dropped, until comm_forget() erases this handle.
  return &it->second;
}

struct Speed {
  DWORD baud;
  speed_t code;
};
constexpr Speed kSpeeds[] = {{110, B110},       {300, B300},      {600, B600},       {1200, B1200},
                             {2400, B2400},     {4800, B4800},    {9600, B9600},     {19200, B19200},
                             {38400, B38400},   {57600, B57600},  {115200, B115200}, {230400, B230400},
                             {460800, B460800}, {921600, B921600}};

// An exact match is required; for any other rate *code is left unset and the result is false.
bool speed_code(DWORD baud, speed_t* code) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) {
      *code = s.code;
      return true;
    }
  }
  return false;
}

// A non-empty Q5W_COM1 to Q5W_COM4 overrides the device path. Without one, ports count from 1 and
// devices from 0, so port 1 is /dev/ttyS0.
std::string port_device(int port) {
  const std::string name = "Q5W_COM" + std::to_string(port);
  if (const char* v = std::getenv(name.c_str()); v && *v) return v;
  return "/dev/ttyS" + std::to_string(port - 1);
}

// The line settings the device has now; a speed of no table entry reads
// as 0.
DCB dcb_of(const termios& t) {
  DCB d{};
  d.DCBlength = sizeof d;
  // Only the output speed is read; apply_dcb() sets both directions alike.
  const speed_t code = ::cfgetospeed(&t);
  for (const Speed& s : kSpeeds)
    if (s.code == code) d.BaudRate = s.baud;
  d.fBinary = 1;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      d.ByteSize = 5;
      break;
    case CS6:
      d.ByteSize = 6;
      break;
    case CS7:
      d.ByteSize = 7;
      break;
    default:
      d.ByteSize = 8;
      break;
  }
  // PARODD has meaning only while PARENB is set, so the enable bit is tested first.
  d.Parity = !(t.c_cflag & PARENB) ? NOPARITY : (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  d.fParity = d.Parity != NOPARITY;
  d.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  return d;
}

// The timeouts that read as the device's VMIN and VTIME do now.
COMMTIMEOUTS timeouts_of(const termios& t) {
  COMMTIMEOUTS c{};
  // In line-by-line mode VMIN and VTIME do not govern reads, so all timeouts are reported as zero.
  if (t.c_lflag & ICANON) return c;
  const DWORD tenths = t.c_cc[VTIME];
  // VTIME counts tenths of a second: VMIN 0 with VTIME 5 reads as a total constant of 500 ms,
  // which apply_timeouts() turns back into the same pair. VMIN 1 with VTIME 0 gives all zeros, a
  // wait without limit.
  if (t.c_cc[VMIN] == 0 && tenths == 0)
    c.ReadIntervalTimeout = MAXDWORD;
  else if (t.c_cc[VMIN] == 0)
    c.ReadTotalTimeoutConstant = tenths * 100;
  else
    c.ReadIntervalTimeout = tenths * 100;
  return c;
}

// How a timeout setting reads: return at once with what is there, wait a
// while for the first byte and return with it, wait for the first byte and
// then until the line falls quiet for the interval, or the tty's own VMIN
// and VTIME rule for each read.
enum class ReadRule { Now, FirstByte, Interval, Tty };

// The combinations are tested from special to general. An interval of 20 with zero totals is
// Interval, but the same interval with a constant of 100 falls through to Tty.
ReadRule rule_of(const COMMTIMEOUTS& c) {
  if (c.ReadIntervalTimeout == MAXDWORD && c.ReadTotalTimeoutMultiplier == 0 &&
      c.ReadTotalTimeoutConstant == 0)
    return ReadRule::Now;
  if (c.ReadIntervalTimeout == MAXDWORD && c.ReadTotalTimeoutMultiplier == MAXDWORD &&
      c.ReadTotalTimeoutConstant > 0 && c.ReadTotalTimeoutConstant < MAXDWORD)
    return ReadRule::FirstByte;
  if (c.ReadIntervalTimeout > 0 && c.ReadIntervalTimeout != MAXDWORD && c.ReadTotalTimeoutMultiplier == 0 &&
      c.ReadTotalTimeoutConstant == 0)
    return ReadRule::Interval;
  return ReadRule::Tty;
}

// Rounds up to tenths and keeps the result within 1 to 255: 0 would turn the timer off and 255 is
// the most a control character holds. So 0 ms gives 1, 250 ms gives 3 and 30000 ms gives 255.
cc_t tenths_of(uint64_t ms) {
  const uint64_t tenths = (ms + 99) / 100;
  return static_cast<cc_t>(tenths < 1 ? 1 : tenths > 255 ? 255 : tenths);
}

bool apply_dcb(int fd, const DCB& d) {
  speed_t code;
  // Everything is checked before the device is touched. The size check also guards the kSizes
  // index below, and mark or space parity and one and a half stop bits are refused.
  if (!speed_code(d.BaudRate, &code) || d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > EVENPARITY ||
      (d.StopBits != ONESTOPBIT && d.StopBits != TWOSTOPBITS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  ::cfmakeraw(&t);
  // CLOCAL ignores the modem control lines, so a cable without carrier detect still works; CREAD
  // enables the receiver.
  t.c_cflag |= CLOCAL | CREAD;
  // The old size, parity and stop bits have to be cleared first, as the new ones are only OR-ed
  // in.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[d.ByteSize - 5];
  if (d.Parity != NOPARITY) t.c_cflag |= PARENB | (d.Parity == ODDPARITY ? PARODD : 0);
  if (d.StopBits == TWOSTOPBITS) t.c_cflag |= CSTOPB;
  ::cfsetispeed(&t, code);
  ::cfsetospeed(&t, code);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

// Changes VMIN and VTIME alone and writes the other settings back as read.
bool apply_timeouts(int fd, const COMMTIMEOUTS& c) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  switch (rule_of(c)) {
    case ReadRule::Now:
      t.c_cc[VMIN] = 0;
      t.c_cc[VTIME] = 0;
      break;
    case ReadRule::FirstByte:
      t.c_cc[VMIN] = 0;
      t.c_cc[VTIME] = tenths_of(c.ReadTotalTimeoutConstant);
      break;
    case ReadRule::Interval:
      // The first read waits for a byte; ReadFile times the gaps after it.
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      break;
    case ReadRule::Tty:
      if (c.ReadIntervalTimeout == 0 && c.ReadTotalTimeoutConstant == 0 &&
          c.ReadTotalTimeoutMultiplier == 0) {
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
      } else {
        t.c_cc[VMIN] = 0;
        // The device does not know how many bytes a read will ask for, so the multiplier counts
        // once here; comm_read_rule() applies it per byte. The sum is made in 64 bits so that two
        // large values cannot wrap.
        t.c_cc[VTIME] = tenths_of(uint64_t{c.ReadTotalTimeoutConstant} + c.ReadTotalTimeoutMultiplier);
      }
      break;
  }
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

}  // namespace

bool comm_port_number(const char* name, int* port) {
  if (!name) return false;
  if (name[0] == '\\' && name[1] == '\\' && name[2] == '.' && name[3] == '\\') name += 4;
  // The tests run left to right and stop at the first mismatch, so a short name is never read past
  // its terminator. The last one refuses longer names such as COM10.
  if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M' || name[3] < '1' || name[3] > '0' + kPorts ||
      name[4] != 0)
    return false;
  *port = name[3] - '0';
  return true;
}

HANDLE open_comm_port(int port, DWORD access, DWORD disposition) {
  if (disposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string host = port_device(port);
  // O_NOCTTY keeps the port from becoming the process's controlling terminal, and O_NONBLOCK keeps
  // the open from waiting for a carrier.
  const int fd = ::open(host.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  termios t{};
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
    // A device node without a port behind it.
    ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The lock gives a port one user at a time: a second open, in this process or another that takes
  // the same lock, fails at once with ERROR_ALREADY_EXISTS. Closing the descriptor releases it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    SetLastError(ERROR_ALREADY_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  // The device keeps its line settings until SetCommState or
  // SetCommTimeouts asks for others: opening a port only to see that it is
  // there (the setup's probe) must not change a console or modem on it.
  // The descriptor stays non-blocking: ReadFile and WriteFile wait on it
  // with poll, within the port's timeouts.
  PortState state;
  state.fd = fd;
  state.dcb = dcb_of(t);
  state.timeouts = timeouts_of(t);
  HANDLE h = adopt_host_descriptor(fd, access, host);
  // Until a handle exists the descriptor belongs to this function, so each failure path closes it.
  if (h == INVALID_HANDLE_VALUE) {
    ::close(fd);
    return h;
  }
  {
    // The record is keyed by the handle value, so it can be stored only after the handle has been
    // made.
    std::lock_guard<std::mutex> lock(ports_lock());
    ports()[h.v] = state;
  }
  SetLastError(ERROR_SUCCESS);
  return h;
}

// Translates the stored timeouts into the limits for one read of count bytes. False means the
// handle is not a recorded port; no last error is set.
bool comm_read_rule(HANDLE h, int fd, DWORD count, CommRead* read) {
  std::lock_guard<std::mutex> lock(ports_lock());
  auto it = ports().find(h.v);
  if (it == ports().end() || it->second.fd != fd) return false;
  const COMMTIMEOUTS& c = it->second.timeouts;
  switch (rule_of(c)) {
    case ReadRule::Now:
      *read = CommRead{true, false, 0, 0};
      break;
    case ReadRule::FirstByte:
      *read = CommRead{false, true, c.ReadTotalTimeoutConstant, 0};
      break;
    case ReadRule::Interval:
      *read = CommRead{false, false, 0, c.ReadIntervalTimeout};
      break;
    // The total grows with the request: a multiplier of 2, a constant of 50 and 100 bytes give 250
    // ms. An interval of MAXDWORD is passed on as 0.
    case ReadRule::Tty:
      *read =
          CommRead{false, false, uint64_t{c.ReadTotalTimeoutMultiplier} * count + c.ReadTotalTimeoutConstant,
                   c.ReadIntervalTimeout == MAXDWORD ? 0 : c.ReadIntervalTimeout};
      break;
  }
  return true;
}

// Uses the same formula for writes, in 64 bits; with both write timeouts at zero the result is 0.
bool comm_write_rule(HANDLE h, int fd, DWORD count, uint64_t* write_ms) {
  std::lock_guard<std::mutex> lock(ports_lock());
  auto it = ports().find(h.v);
  if (it == ports().end() || it->second.fd != fd) return false;
  const COMMTIMEOUTS& c = it->second.timeouts;
  *write_ms = uint64_t{c.WriteTotalTimeoutMultiplier} * count + c.WriteTotalTimeoutConstant;
  return true;
}

// Drops the record only and does not close the descriptor. An unknown handle is ignored.
void comm_forget(HANDLE h) {
  std::lock_guard<std::mutex> lock(ports_lock());
  ports().erase(h.v);
}

// The queue sizes are checked for zero but not applied to the device.
BOOL SetupComm(HANDLE port, DWORD in_queue, DWORD out_queue) {
  if (!port_of(port)) return FALSE;
  if (in_queue == 0 || out_queue == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL GetCommState(HANDLE port, DCB* dcb) {
  PortState* p = port_of(port);
  if (!p) return FALSE;
  if (!dcb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *dcb = p->dcb;
  return TRUE;
}

BOOL SetCommState(HANDLE port, const DCB* dcb) {
  PortState* p = port_of(port);
  if (!p) return FALSE;
  if (!dcb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The order matters: apply_dcb() puts the line into raw mode, which resets VMIN and VTIME, so
  // the port's timeouts are applied again afterwards. The record changes only when both steps
  // succeed.
  if (!apply_dcb(p->fd, *dcb) || !apply_timeouts(p->fd, p->timeouts)) return FALSE;
  p->dcb = *dcb;
  // The stored length is always the real size, whatever the caller put there.
  p->dcb.DCBlength = sizeof(DCB);
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
  PortState* p = port_of(port);
  if (!p) return FALSE;
  if (!timeouts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *timeouts = p->timeouts;
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
  PortState* p = port_of(port);
  if (!p) return FALSE;
  if (!timeouts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The device comes first, so a failure leaves the recorded timeouts as they were.
  if (!apply_timeouts(p->fd, *timeouts)) return FALSE;
  p->timeouts = *timeouts;
  return TRUE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
  PortState* p = port_of(port);
  if (!p) return FALSE;
  // The abort flags act like the clear flags: either discards the queued bytes for its direction.
  const bool in = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
  const bool out = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
  // Without a known flag there is nothing to flush, and the call still succeeds.
  if (!in && !out) return TRUE;
  if (::tcflush(p->fd, in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return TRUE;
}

// Both pointers are optional. The error mask is always reported as zero; the status carries the
// bytes received but not yet read and those not yet sent.
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status) {
  PortState* p = port_of(port);
  if (!p) return FALSE;
  if (errors) *errors = 0;
  if (status) {
    int in = 0, out = 0;
    // A driver that cannot report a count is treated as having an empty queue.
    if (::ioctl(p->fd, FIONREAD, &in) != 0) in = 0;
    if (::ioctl(p->fd, TIOCOUTQ, &out) != 0) out = 0;
    *status = COMSTAT{0, static_cast<DWORD>(in), static_cast<DWORD>(out)};
  }
  return TRUE;
}

namespace test {
// Counts the records that comm_forget() has not yet removed.
size_t comm_port_records() {
  std::lock_guard<std::mutex> lock(ports_lock());
  return ports().size();
}

namespace {
std::vector<int>& silent_far_ends() {
  static auto* v = new std::vector<int>;
  return *v;
}
}  // namespace

// Creates a pseudo-terminal and returns the path of its near side, or an empty string on failure.
// The far side is kept open but never written to, so a read on the near side has to run into its
// timeouts.
std::string open_silent_terminal() {
  const int far = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (far < 0) return {};
  char name[128];
  // The near side can be opened only after it has been granted and unlocked.
  if (::grantpt(far) != 0 || ::unlockpt(far) != 0 || ::ptsname_r(far, name, sizeof name) != 0) {
    ::close(far);
    return {};
  }
  std::lock_guard<std::mutex> lock(ports_lock());
  silent_far_ends().push_back(far);
  return name;
}

// Closing the far ends hangs up the terminals, so this belongs after the reads that depend on
// their silence.
void close_silent_terminals() {
  std::lock_guard<std::mutex> lock(ports_lock());
  for (int fd : silent_far_ends()) ::close(fd);
  silent_far_ends().clear();
}
}  // namespace test

}  // namespace win
