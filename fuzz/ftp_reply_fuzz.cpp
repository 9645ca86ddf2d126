// The FTP library's reply interpreter fed arbitrary bytes as if they came
// from the server, with the first two bytes choosing the command awaiting
// its reply and the operation under way: it never reads or writes outside
// the session record, and the result stays a terminated text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ucds/ftp/ftpsess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  auto s = std::make_unique<ftp::Session>();
  std::memset(static_cast<void*>(s.get()), 0, sizeof *s);
  s->control = s->listener = s->data = win::INVALID_SOCKET;
  s->pending = data[0] % 20;
  s->op = data[1] % 16;
  s->status = ftp::FTP_RUNNING;
  // Fed in two pieces, so that a line may be split between reads.
  const size_t half = (size - 2) / 2;
  ftp::reply_process(s.get(), reinterpret_cast<const char*>(data + 2), static_cast<int>(half));
  ftp::reply_process(s.get(), reinterpret_cast<const char*>(data + 2 + half),
                     static_cast<int>(size - 2 - half));
  if (!std::memchr(s->result, 0, sizeof s->result)) std::abort();
  if (s->reply_pos < 0 || s->pwd_length < 0 || s->pwd_length >= ftp::kResultSize) std::abort();
  if (s->pending < 0 || s->pending > ftp::CMD_QUIT) std::abort();
  char text[ftp::kResultSize];
  ftp::result_text(s.get(), text, sizeof text);
  if (std::strchr(text, '\n')) std::abort();
  return 0;
}
