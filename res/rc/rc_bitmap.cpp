// bitmaps: blocks of text rows compiled into packed device-independent
// bitmaps (a 40-byte header, the colour table, then the rows from the bottom
// up, each padded to 4 bytes), the form the bitmap loader reads.
//   bitmap ID
//     bits 1|4|8|24                  (optional; by default the fewest of 1, 4
//                                     and 8 that hold the colours given)
//     color C RRGGBB                 (C: one character standing for the colour,
//                                     not # | or "; the table keeps the order given)
//     |ROW|                          (one line per row of pixels, top first)
//   end
// A bitmap is 1 to 4096 pixels wide and high; every row has the same width
// and uses only colours given. With 24 bits there is no colour table and each
// pixel is stored as blue, green, red. A 1-bit bitmap whose colours are black
// then white loads as a monochrome bitmap.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "res/rc/rc.h"

namespace q5rc {
namespace {

uint32_t parse_rgb(const Token& t, int line) {
  auto bad = [&] { return SourceError(line, "a bitmap colour is RRGGBB, not '" + t.text + "'"); };
  if (t.kind != Token::kWord || t.text.size() != 6) throw bad();
  uint32_t v = 0;
  for (char c : t.text) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) throw bad();
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

}  // namespace

void parse_bitmaps(const std::vector<Line>& lines, const Sink& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& head = lines[i];
    if (!head.tokens[0].is_word("bitmap") || head.tokens.size() != 2)
      throw SourceError(head.number, "expected 'bitmap ID'");
    Resource r;
    r.key.type = kTypeBitmap;
    r.line = head.number;
    parse_id(head.tokens[1], head.number, r.key);
    std::map<char, uint32_t> index;  // character -> place in the table
    std::vector<uint32_t> table;     // 0xRRGGBB, in the order given
    std::vector<std::pair<int, std::string>> rows;
    int bits = 0, bits_line = 0;
    for (const Line& l : block_body(lines, i, "the bitmap")) {
      const Token& what = l.tokens[0];
      if (what.is_word("color")) {
        if (l.tokens.size() != 3 || l.tokens[1].kind != Token::kWord || l.tokens[1].text.size() != 1 ||
            l.tokens[1].text[0] == '|')
          throw SourceError(l.number, "expected 'color C RRGGBB' with one character C other than '|'");
        if (!index.emplace(l.tokens[1].text[0], static_cast<uint32_t>(table.size())).second)
          throw SourceError(l.number, "colour '" + l.tokens[1].text + "' is given twice");
        table.push_back(parse_rgb(l.tokens[2], l.number));
      } else if (what.is_word("bits")) {
        if (bits_line) throw SourceError(l.number, "the bits are given twice");
        if (l.tokens.size() != 2) throw SourceError(l.number, "expected 'bits 1|4|8|24'");
        bits = static_cast<int>(parse_number(l.tokens[1], l.number, 1, 24));
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
          throw SourceError(l.number, "a bitmap has 1, 4, 8 or 24 bits a pixel");
        bits_line = l.number;
      } else if (what.kind == Token::kWord && what.text.size() >= 2 && what.text.front() == '|' &&
                 what.text.back() == '|' && l.tokens.size() == 1) {
        rows.emplace_back(l.number, what.text.substr(1, what.text.size() - 2));
      } else {
        throw SourceError(l.number, "expected 'bits N', 'color C RRGGBB' or a row |...|");
      }
    }
    if (rows.empty()) throw SourceError(head.number, "the bitmap has no rows");
    size_t width = rows[0].second.size();
    if (width < 1 || width > 4096 || rows.size() > 4096)
      throw SourceError(head.number, "a bitmap is 1 to 4096 pixels wide and high");
    if (!bits) bits = table.size() <= 2 ? 1 : table.size() <= 16 ? 4 : 8;
    if (bits != 24 && table.size() > (size_t{1} << bits))
      throw SourceError(
          bits_line ? bits_line : head.number,
          std::to_string(table.size()) + " colours do not fit in " + std::to_string(bits) + " bits");
    for (const auto& [at, row] : rows) {
      if (row.size() != width)
        throw SourceError(at, "every row is " + std::to_string(width) + " pixels wide");
      for (char c : row)
        if (!index.count(c)) throw SourceError(at, std::string("colour '") + c + "' is not given");
    }
    size_t stride = ((width * static_cast<size_t>(bits) + 31) / 32) * 4;
    size_t colors = bits == 24 ? 0 : table.size();
    put_u32(r.data, 40);
    put_u32(r.data, static_cast<uint32_t>(width));
    put_u32(r.data, static_cast<uint32_t>(rows.size()));  // positive: bottom row first
    put_u16(r.data, 1);
    put_u16(r.data, static_cast<uint32_t>(bits));
    put_u32(r.data, 0);  // uncompressed
    put_u32(r.data, static_cast<uint32_t>(stride * rows.size()));
    put_u32(r.data, 2835);  // 72 dots an inch
    put_u32(r.data, 2835);
    put_u32(r.data, static_cast<uint32_t>(colors));
    put_u32(r.data, 0);
    for (size_t k = 0; k < colors; ++k) put_u32(r.data, table[k]);  // blue, green, red, 0
    for (size_t y = rows.size(); y-- > 0;) {
      std::vector<unsigned char> line(stride, 0);
      const std::string& row = rows[y].second;
      for (size_t x = 0; x < width; ++x) {
        uint32_t v = index.at(row[x]);
        if (bits == 24) {
          uint32_t rgb = table[v];
          line[3 * x] = static_cast<unsigned char>(rgb & 0xFF);
          line[3 * x + 1] = static_cast<unsigned char>((rgb >> 8) & 0xFF);
          line[3 * x + 2] = static_cast<unsigned char>((rgb >> 16) & 0xFF);
        } else {
          size_t bit = x * static_cast<size_t>(bits);
          int shift = 8 - bits - static_cast<int>(bit % 8);  // the leftmost pixel in the high bits
          line[bit / 8] = static_cast<unsigned char>(line[bit / 8] | (v << shift));
        }
      }
      r.data.insert(r.data.end(), line.begin(), line.end());
    }
    out(std::move(r));
  }
}

}  // namespace q5rc
