// Header values of received mail: encoded-word decoding, address parsing
// and field lists take any bytes, fail only with the library's exception,
// and keep to their 255-character texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ucds/smtp/mailmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (smtp::DecodeEncodedWords(text).size() > 255) std::abort();
  try {
    smtp::TpxMailAddress a = smtp::ParseAddress(text);
    if (a.Address().size() > 255 || a.Name().size() > 255) std::abort();
  } catch (const smtp::Exception&) {
  }
  smtp::TpxHeaders h;
  for (size_t i = 0, e; i <= text.size(); i = e + 1) {
    e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    h.Lines.push_back(text.substr(i, e - i));
  }
  std::vector<std::string> items;
  h.GetFieldList("To", &items);
  for (const std::string& item : items) {
    if (item.empty() || item.size() > 255) std::abort();
  }
  if (h.GetFieldValue("Subject").size() > 255) std::abort();
  smtp::TpxMessage m;
  try {
    m.ReadHeaders(h);
  } catch (const smtp::Exception&) {
  }
  const size_t before = h.Lines.size();
  h.DeleteField("To");
  if (h.Lines.size() > before) std::abort();
  return 0;
}
