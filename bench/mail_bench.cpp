// The mail library's encoder and sender beside plain peers of the same
// output: a 1 MB body as quoted-printable and a 5 MB attachment as base64
// through the whole message encoder beside one table-driven loop each;
// sending 5 MB to a loopback sink through SendStream (2047-byte chunks, the
// queue let run between them) beside a blocking send loop on the same
// platform sockets; a 1 MB message through the SMTP client beside the same
// exchange over a blocking socket.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ucds/smtp/kwsocket.h"
#include "ucds/smtp/mailenc.h"
#include "ucds/smtp/mailsmtp.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/user.h"
#include "win/winsock.h"

namespace {

// Message encoding, raw socket sending and a whole SMTP exchange are each timed through the mail
// library and through a hand-written peer. The encoding peers first compare their output with the
// library's and refuse to run if it differs, so both sides do the same work. The sending
// benchmarks talk to local server processes that are started on first use and kept for the rest of
// the run, one for plain data and one for SMTP. Messages and test data are made outside the timed
// loops, from fixed seeds where they are random.
constexpr size_t kBytes = 5 * 1024 * 1024;

// Starts the server script in the given mode and returns the port it reports through a file, or 0
// when it does not start or stays silent for about 5 seconds.
int start_sink(const char* mode) {
  {
    std::string file = "/tmp/q5_mail_bench_" + std::string(mode) + "_" + std::to_string(win::GetTickCount());
    // A stale file of the same name would be read below as the new server's port.
    std::remove(file.c_str());
    std::string line = std::string("/usr/bin/python3 \"") + Q5_SOURCE_DIR + "/tests/ucds/line_server.py\" " +
                       mode + " \"" + file + "\"";
    // WinExec reports success with a value above 31.
    if (win::WinExec(line.c_str(), win::SW_HIDE) <= 31) return 0;
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(file);
      int p = 0;
      // The file may exist before the number is in it, so a read that fails or gives 0 is tried
      // again.
      if (f >> p && p > 0) {
        std::remove(file.c_str());
        return p;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
}

int sink_port() {
  // The static keeps a failed start as well: a port of 0 is remembered and no second attempt is
  // made.
  static int port = start_sink("sink");
  return port;
}

int smtp_sink_port() {
  static int port = start_sink("smtpsink");
  return port;
}

// ---------------------------------------------------------------------------
// Encoding

constexpr size_t kBodyBytes = 1024 * 1024;
constexpr size_t kAttachmentBytes = 5 * 1024 * 1024;

// Prose with some accented letters and "=" signs, lines of 40 to 200 bytes.
std::vector<std::string> body_lines() {
  std::mt19937 g(1);
  std::vector<std::string> lines;
  size_t total = 0;
  while (total < kBodyBytes) {
    std::string l;
    // Gives 40 to 199 characters. The inner loop adds exactly one per turn, so the line ends up at
    // n.
    const size_t n = 40 + g() % 160;
    while (l.size() < n) {
      const unsigned r = g() % 64;
      // Of 64 equally likely values one gives the accented letter, one the equals sign, eight a
      // space (2 to 9) and the remaining 54 a lower-case letter; 10, for example, gives 'k'.
      l += r == 0 ? '\xE9' : r == 1 ? '=' : r < 10 ? ' ' : static_cast<char>('a' + r % 26);
    }
    // The 2 stands for the line break added when the lines are joined. The text overshoots
    // kBodyBytes by at most 200 bytes.
    total += l.size() + 2;
    lines.push_back(l);
  }
  return lines;
}

const char kHex[] = "0123456789ABCDEF";

// The same quoted-printable lines, cut and escaped by table in one pass.
void plain_qp(const std::string& data, std::string& out) {
  // The table is filled on the first call and kept. Control characters, the equals sign and bytes
  // from 128 up are escaped.
  static const auto escape = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c < 32 || c == '=' || c >= 128;
    return t;
  }();
  // Writes one output line. With soft set it ends in an equals sign, which tells a decoder to join
  // it to the next line.
  auto piece = [&](const char* p, size_t n, bool soft) {
    for (size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      // A space is written as it is except at the end of a piece, since quoted-printable does not
      // allow a bare space at the end of a line.
      if (escape[c] || (c == ' ' && i + 1 == n)) {
        // Byte 0xE9 has the halves 14 and 9 and comes out as "=E9".
        out += '=';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
    if (soft) out += '=';
    out += "\r\n";
  };
  size_t i = 0;
  while (i < data.size()) {
    size_t e = data.find_first_of("\r\n", i);
    if (e == std::string::npos) e = data.size();
    size_t s = i;
    while (e - s >= 65) {
      // Looks backwards for a space to cut at, and the space itself begins the next piece. In a
      // 100-byte line whose last space up to position 65 is at 60, the first piece holds bytes 0
      // to 59 and the second the 40 from 60 on. The search stops before s: a cut there would give
      // an empty piece and the loop would not advance.
      size_t j = std::min(s + 65, e - 1), cut = 0;
      for (; j > s; --j)
        if (data[j] == ' ') {
          cut = j;
          break;
        }
      if (!cut) cut = s + 65;
      piece(data.data() + s, cut - s, true);
      s = cut;
    }
    // What remains is under 65 bytes and may be empty; an empty input line gives just a line
    // break.
    piece(data.data() + s, e - s, false);
    // A CR followed by LF counts as one break, so the pair does not produce an extra empty line.
    if (e < data.size() && data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n') ++e;
    i = e + 1;
  }
}

// The same base64 lines of 57 bytes, by table.
void plain_base64(const std::string& data, std::string& out) {
  static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t i = 0;
  for (;;) {
    // 57 bytes make 19 groups of three, so a full line has 76 characters.
    const size_t n = std::min<size_t>(57, data.size() - i);
    size_t k = 0;
    for (; k + 3 <= n; k += 3) {
      // Three bytes form a 24-bit number that is read out in four 6-bit steps. Bytes 1, 2 and 3
      // give the indexes 0, 16, 8 and 3, hence "AQID".
      const unsigned v = (p[i + k] << 16) | (p[i + k + 1] << 8) | p[i + k + 2];
      out += t[v >> 18];
      out += t[(v >> 12) & 63];
      out += t[(v >> 6) & 63];
      out += t[v & 63];
    }
    // One byte left over needs two characters and two equals signs; two bytes need three and one.
    // The 5 MB attachment leaves 20 bytes for its last line: six whole groups and two bytes over.
    if (n - k == 1) {
      const unsigned v = p[i + k] << 16;
      out += t[v >> 18];
      out += t[(v >> 12) & 63];
      out += "==";
    } else if (n - k == 2) {
      const unsigned v = (p[i + k] << 16) | (p[i + k + 1] << 8);
      out += t[v >> 18];
      out += t[(v >> 12) & 63];
      out += t[(v >> 6) & 63];
      out += '=';
    }
    out += "\r\n";
    i += n;
    // A short line ends the data. When the length is a multiple of 57, one more pass with n at 0
    // writes an empty line before this stops it.
    if (n < 57) break;
  }
}

// The static flag makes the message on the first call; later calls return the same object, so the
// library and its peer encode the same body.
smtp::TpxMessage& qp_message() {
  static smtp::TpxMessage m;
  static bool made = [] {
    m.Sender.SetAddress("ann@school.example");
    m.Recipients.AddAddress("bob@pupils.example", "Bob");
    m.CharSet = smtp::csISO8859;
    m.Body = body_lines();
    return true;
  }();
  (void)made;
  return m;
}

smtp::TpxMessage& base64_message() {
  static smtp::TpxMessage m;
  static bool made = [] {
    m.Sender.SetAddress("ann@school.example");
    m.Recipients.AddAddress("bob@pupils.example", "Bob");
    smtp::TpxAttItem& a = m.Attachments().Add();
    a.SetFileName("C:\\work\\video.bin");
    // The fixed seed gives the same bytes on every run, so results of different runs can be
    // compared.
    std::mt19937 g(2);
    a.Data.Data.resize(kAttachmentBytes);
    for (char& c : a.Data.Data) c = static_cast<char>(g());
    return true;
  }();
  (void)made;
  return m;
}

// The encoded body: what follows the first empty line after the part's
// own header lines.
std::string encoded_tail(smtp::TpxMessage& m) {
  smtp::TMemoryStream out;
  m.EncodeTo(out);
  return out.Data.substr(out.Data.find("\r\n\r\n") + 4);
}

void BM_EncodeQuotedPrintableBody(benchmark::State& state) {
  smtp::TpxMessage& m = qp_message();
  for (auto _ : state) {
    smtp::TMemoryStream out;
    m.EncodeTo(out);
    benchmark::DoNotOptimize(out.Data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(BM_EncodeQuotedPrintableBody)->Unit(benchmark::kMillisecond);

void BM_PlainQuotedPrintable(benchmark::State& state) {
  smtp::TpxMessage& m = qp_message();
  std::string text;
  // The last line gets its break too, so plain_qp ends on a finished line and adds nothing after
  // it.
  for (const std::string& l : m.Body) text += l + "\r\n";
  std::string check;
  plain_qp(text, check);
  if (check != encoded_tail(m)) return state.SkipWithError("the peer's output differs");
  for (auto _ : state) {
    std::string out;
    plain_qp(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(BM_PlainQuotedPrintable)->Unit(benchmark::kMillisecond);

void BM_EncodeBase64Attachment(benchmark::State& state) {
  smtp::TpxMessage& m = base64_message();
  for (auto _ : state) {
    smtp::TMemoryStream out;
    m.EncodeTo(out);
    benchmark::DoNotOptimize(out.Data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}
BENCHMARK(BM_EncodeBase64Attachment)->Unit(benchmark::kMillisecond);

void BM_PlainBase64(benchmark::State& state) {
  smtp::TpxMessage& m = base64_message();
  const std::string& data = m.Attachments().Items(0).Data.Data;
  std::string check;
  plain_base64(data, check);
  // Compared before the timing starts. A difference of a single byte, even in the line breaks,
  // skips the benchmark.
  if (check != encoded_tail(m)) return state.SkipWithError("the peer's output differs");
  for (auto _ : state) {
    std::string out;
    plain_base64(data, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAttachmentBytes));
}
BENCHMARK(BM_PlainBase64)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Sending

void BM_SendStream(benchmark::State& state) {
  int port = sink_port();
  if (!port) return state.SkipWithError("no sink");
  smtp::TMemoryStream body;
  body.Data.assign(kBytes, 'm');
  for (auto _ : state) {
    // Every pass uses a fresh socket, so connecting and closing are timed here just as in the
    // blocking peer.
    smtp::TkwSocket s;
    s.Server = "127.0.0.1:" + std::to_string(port);
    s.Open();
    s.ConnectSocket();
    s.SendStream(body);
    s.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_SendStream)->Unit(benchmark::kMillisecond);

void BM_BlockingSendLoop(benchmark::State& state) {
  int port = sink_port();
  if (!port) return state.SkipWithError("no sink");
  win::WSADATA d;
  // Winsock must be started before the first socket call and is paired with WSACleanup after the
  // loop. 0x0101 asks for version 1.1.
  win::WSAStartup(0x0101, &d);
  std::string body(kBytes, 'm');
  for (auto _ : state) {
    win::SOCKET c = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
    win::sockaddr_in a{};
    a.sin_family = win::AF_INET;
    a.sin_port = win::htons(static_cast<win::USHORT>(port));
    a.sin_addr.s_addr = win::inet_addr("127.0.0.1");
    if (win::connect(c, reinterpret_cast<win::sockaddr*>(&a), sizeof a) != 0)
      return state.SkipWithError("connect");
    size_t at = 0;
    while (at < body.size()) {
      // send may take fewer bytes than offered, so the loop goes on from where it stopped; zero or
      // a negative result ends the benchmark.
      int k = win::send(c, body.data() + at, static_cast<int>(body.size() - at), 0);
      if (k <= 0) return state.SkipWithError("send");
      at += static_cast<size_t>(k);
    }
    win::closesocket(c);
  }
  win::WSACleanup();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_BlockingSendLoop)->Unit(benchmark::kMillisecond);

// One 1 MB message through the SMTP client (encoded to its temporary
// file, dot-stuffed on the way out, replies read by the socket component
// with the queue let run) beside the same exchange over a plain blocking
// socket that encodes into memory and reads replies with recv.
void fill_message(smtp::TpxMessage& m) {
  m.Sender.SetAddress("tutor@school.test");
  m.Recipients.AddAddress("ann@school.test", "");
  m.SetSubject("bench");
  // A line of 70 letters and its break make 72 bytes, which gives 14,564 lines. Every hundredth,
  // starting with the first, begins with a dot, so that dot-stuffing has something to do.
  for (size_t n = 0; n < kBodyBytes; n += 72)
    m.Body.push_back((n % 7200 == 0 ? "." : "") + std::string(70, 'b'));
}

void BM_SmtpSendMessage(benchmark::State& state) {
  int port = smtp_sink_port();
  if (!port) return state.SkipWithError("no sink");
  smtp::TpxMessage m;
  fill_message(m);
  for (auto _ : state) {
    smtp::TpxSMTP c;
    c.Server = "127.0.0.1:" + std::to_string(port);
    // The client is given the message by pointer, so m is declared outside the loop and outlives
    // each client.
    c.MailMessage = &m;
    c.Send();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(BM_SmtpSendMessage)->Unit(benchmark::kMillisecond);

// The reply's code; -1 when the connection ends first.
int blocking_reply(win::SOCKET c) {
  // Reading one byte at a time takes nothing beyond the end of this reply, so no buffer has to be
  // carried over to the next call.
  std::string line;
  for (;;) {
    char ch;
    if (win::recv(c, &ch, 1, 0) != 1) return -1;
    if (ch != '\n') {
      line += ch;
      continue;
    }
    // A hyphen after the code marks a reply that goes on: "250-first" is dropped and "250 last"
    // supplies the result.
    if (line.size() > 3 && line[3] == '-') {
      line.clear();
      continue;
    }
    return line.size() >= 3 ? std::atoi(line.substr(0, 3).c_str()) : -1;
  }
}

bool blocking_send(win::SOCKET c, const std::string& data) {
  // Empty data sends nothing and counts as success.
  for (size_t at = 0; at < data.size();) {
    int k = win::send(c, data.data() + at, static_cast<int>(data.size() - at), 0);
    if (k <= 0) return false;
    at += static_cast<size_t>(k);
  }
  return true;
}

void BM_BlockingSmtpExchange(benchmark::State& state) {
  int port = smtp_sink_port();
  if (!port) return state.SkipWithError("no sink");
  smtp::TpxMessage m;
  fill_message(m);
  win::WSADATA d;
  win::WSAStartup(0x0101, &d);
  for (auto _ : state) {
    // The message is encoded anew on each pass because the client does so too.
    smtp::TMemoryStream text;
    m.EncodeTo(text);
    std::string stuffed;
    stuffed.reserve(text.Data.size() + text.Data.size() / 64);
    // True at the start of the text and after each line feed, where a dot is doubled: ".abc" goes
    // out as "..abc". Otherwise a line holding a single dot would end the message early.
    bool start = true;
    for (char ch : text.Data) {
      if (start && ch == '.') stuffed += '.';
      stuffed += ch;
      start = ch == '\n';
    }
    // Added after the stuffing so that its dot stays single. The break in front puts the dot on a
    // line of its own however the text ends.
    stuffed += "\r\n.\r\n";
    win::SOCKET c = win::socket(win::AF_INET, win::SOCK_STREAM, 0);
    win::sockaddr_in a{};
    a.sin_family = win::AF_INET;
    a.sin_port = win::htons(static_cast<win::USHORT>(port));
    a.sin_addr.s_addr = win::inet_addr("127.0.0.1");
    if (win::connect(c, reinterpret_cast<win::sockaddr*>(&a), sizeof a) != 0)
      return state.SkipWithError("connect");
    // The server speaks first, so its greeting is read before any command goes out. From here on
    // ok short-circuits: after the first failure nothing more is sent or read. A lost connection
    // gives -1, and -1 / 100 is 0, so it fails the tests for 2 as well.
    bool ok = blocking_reply(c) == 220;
    for (const char* cmd :
         {"HELO bench\r\n", "MAIL FROM:<tutor@school.test>\r\n", "RCPT TO:<ann@school.test>\r\n"})
      ok = ok && blocking_send(c, cmd) && blocking_reply(c) / 100 == 2;
    ok = ok && blocking_send(c, "DATA\r\n") && blocking_reply(c) == 354;
    ok = ok && blocking_send(c, stuffed) && blocking_reply(c) / 100 == 2;
    ok = ok && blocking_send(c, "QUIT\r\n") && blocking_reply(c) / 100 == 2;
    // Closed before ok is looked at, so a failed exchange gives up its socket too.
    win::closesocket(c);
    if (!ok) return state.SkipWithError("exchange");
  }
  win::WSACleanup();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodyBytes));
}
BENCHMARK(BM_BlockingSmtpExchange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
