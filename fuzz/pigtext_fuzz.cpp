// The importer's text service driven as an importer library might drive it:
// any sequence of messages with any values, each data block made from the
// input and exactly as long as the message says. The text object must stay
// within its limits and every packed record must read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/pigtext.h"
#include "frame/str.h"
#include "text/edpack.h"
#include "text/rtfread.h"
#include "text/tstyle.h"
#include "win/kernel.h"
#include "win/user_testing.h"

namespace {

// The same number opens the style table in ready() and goes in the high word given to
// pig_text_service_init, so the two must stay in step.
constexpr int kFile = 1;

// Library startup runs once per process, and its result is kept. The style table is closed and
// reopened on each call, so styles added by one input do not carry over to the next.
bool ready() {
  static bool ok = [] {
    win::test::use_private_runtime_folder();
    str_init_text("E");
    return ts_startup() != 0 && rtf_load_words() != 0;
  }();
  if (!ok) return false;
  ts_close_table(kFile);
  return ts_open_table(kFile) == 0;
}

// Reads past the end give zeros, so a message cut short by the end of the input is still sent.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Lowest byte first: 01 02 00 00 gives 513.
  int32_t number() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  // Up to n bytes of the input.
  std::string bytes(size_t n) {
    // at never passes size, so this subtraction cannot wrap.
    n = std::min(n, size - at);
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!ready()) return 0;
  Input in{data, size};
  PigTextService s;
  pig_text_service_init(&s, (static_cast<uint32_t>(kFile) << 16) | 1);
  s.options = in.byte() & PIG_TEXT_KEEP_EXPRESSIONS;
  for (int steps = 0; in.more() && steps < 200; ++steps) {
    // Message 24 reads files: it is left to the file tests.
    int message = in.byte() % 24;
    if (message == 0) message = 1;
    const int32_t value = in.number();
    switch (message) {
      case 2: {
        const std::string b = in.bytes(in.byte() * 64u + in.byte());
        // Only the upper end is capped, at the bytes really held; a negative value goes through as
        // it is.
        s.callback(&s, 2, std::min<int32_t>(value, static_cast<int32_t>(b.size())),
                   const_cast<char*>(b.data()));
        break;
      }
      case 4: {
        const std::string face = in.bytes(in.byte() % 80);
        // An even value sends no face name at all.
        PigTextFont f{(value & 1) ? face.c_str() : nullptr, in.number(), in.byte() & 1};
        s.callback(&s, 4, value, &f);
        break;
      }
      case 13: {
        // The count comes from its own byte, 0 to 119, and not from value, so it matches the
        // array.
        std::vector<int32_t> stops(in.byte() % 120);
        for (int32_t& t : stops) t = in.number();
        s.callback(&s, 13, static_cast<int32_t>(stops.size()), stops.empty() ? nullptr : stops.data());
        break;
      }
      case 16: {
        const std::string t = in.bytes(in.byte());
        PigTextMeasure m{t.c_str(), static_cast<int32_t>(t.size()), {}};
        s.callback(&s, 16, value, &m);
        break;
      }
      case 17:
      case 22: {
        int16_t out = 0;
        s.callback(&s, message, value, &out);
        break;
      }
      case 20: {
        win::RECT r{value, in.number(), in.number(), in.number()};
        s.callback(&s, 20, 0, &r);
        break;
      }
      case 21: {
        // The two halves of value become the first two fields: 0x00050002 gives 2 and 5.
        PigTextPack p{static_cast<int16_t>(value), static_cast<int16_t>(value >> 16), {}, 0};
        // A result of 1 hands over a record, which is freed here once its size and contents have
        // been checked.
        if (s.callback(&s, 21, 0, &p) == 1) {
          if (!p.record) __builtin_trap();
          const void* bytes = win::GlobalLock(p.record);
          if (!bytes || p.size > win::GlobalSize(p.record) || ed_stored_check(bytes, p.size) != 0)
            __builtin_trap();
          win::GlobalUnlock(p.record);
          win::GlobalFree(p.record);
        }
        break;
      }
      default:
        s.callback(&s, message, value, nullptr);
        break;
    }
    // Checked after each message, so a trap points at the message that broke the limit.
    if (s.text && (ed_text_length(s.text) < 0 || ed_text_length(s.text) > ED_MAX_TEXT)) __builtin_trap();
  }
  if (s.text) s.callback(&s, 3, 0, nullptr);
  return 0;
}
