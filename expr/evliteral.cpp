// A text written as a string literal of the expression language.
#include "expr/evliteral.h"

#include <cstdint>

#include "win/kernel.h"

std::string ev_string_literal(const std::string& text) {
  std::string out = "\"";
  out.reserve(text.size() * 2 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (win::IsDBCSLeadByte(uint8_t(c)) && i + 1 < text.size()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}
