// The mail codings over any bytes: the quoted-printable, base64 and
// uuencode decoders fail only with the library's exception, and what the
// encoders make of the bytes decodes back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ucds/smtp/mailcode.h"
#include "ucds/smtp/mailutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t i = 0, e; i <= text.size(); i = e + 1) {
    e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(i, e - i));
  }
  try {
    smtp::TQuotedPrintable::Decode(lines);
  } catch (const smtp::Exception&) {
  }
  for (const std::string& l : lines) {
    try {
      smtp::DecodeBase64(l, l.size());
    } catch (const smtp::Exception&) {
    }
    try {
      if (smtp::DecodeUULine(l).size() > 63) std::abort();
    } catch (const smtp::Exception&) {
    }
    smtp::DecodeQPWord(l);
    if (smtp::IsUUBegin(l)) smtp::UUFileName(l);
  }
  // Round trips.
  if (smtp::DecodeBase64(smtp::EncodeBase64Line(text.data(), text.size()), text.size()) != text) std::abort();
  const std::string uu = text.substr(0, 45);
  if (smtp::DecodeUULine(smtp::EncodeUULine(uu.data(), uu.size())) != uu) std::abort();
  std::string flat = text.substr(0, smtp::TQuotedPrintable::kParagraphMax);
  for (char& c : flat)
    if (c == '\r' || c == '\n') c = ' ';
  std::vector<std::string> qp;
  smtp::TQuotedPrintable::Encode(flat, &qp);
  // A text whose last byte is 26 (the old end-of-file mark) gets no line end.
  const std::string ending = !flat.empty() && flat.back() == '\x1A' ? "" : "\r\n";
  if (!flat.empty() && smtp::TQuotedPrintable::Decode(qp) != flat + ending) std::abort();
  // Lines of a received message: nothing lost but the line breaks.
  smtp::TLineStream s;
  s.Data = text;
  s.Rewind();
  size_t kept = 0;
  for (std::string l = s.NextLine(); !s.AtEnd(); l = s.NextLine()) kept += l.size();
  size_t breaks = 0;
  for (char c : text)
    if (c == '\r' || c == '\n') ++breaks;
  if (kept + breaks != text.size()) std::abort();
  return 0;
}
