// Received messages: the decoder takes any bytes, never reads outside
// them, and ends either with a filled message or with the error lines and
// the input kept whole; only a From, To, CC or BCC field that fails to
// parse may raise, with the library's exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ucds/smtp/maildec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  smtp::TMemoryStream s;
  s.Data.assign(reinterpret_cast<const char*>(data), size);
  smtp::TpxMessage m;
  try {
    smtp::DecodeFrom(m, s);
  } catch (const smtp::Exception&) {
    return 0;
  }
  // A failed decoding ends its body with the last of its three lines and
  // keeps the input as the last attachment (an input that carries that
  // line in its own text may end so without failing).
  const std::string last = "The original message will be stored as an attachment";
  const bool own_text = s.Data.find(last) != std::string::npos;
  if (!own_text && !m.Body.empty() && m.Body.back() == last) {
    const int n = m.Attachments().Count();
    if (n == 0) std::abort();
    const smtp::TpxAttItem& a = m.Attachments().Items(n - 1);
    if (a.FileName() != "original.eml" || a.Data.Data != s.Data) std::abort();
  }
  return 0;
}
