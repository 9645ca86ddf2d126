// The text kinds: string tables, message resources and plain data.
#include <array>
#include <optional>

#include "res/rc/rc.h"

namespace q5rc {
namespace {

// Joins the quoted texts of a line from token index `from`.
std::string join_texts(const Line& line, size_t from, std::string_view what) {
  // At least one text token is required, but it may be empty: "" gives an empty string.
  if (from >= line.tokens.size()) throw SourceError(line.number, std::string(what) + " needs a quoted text");
  std::string text;
  for (size_t k = from; k < line.tokens.size(); ++k) {
    if (line.tokens[k].kind != Token::kText)
      throw SourceError(line.number, "'" + line.tokens[k].text + "' is not a quoted text");
    text += line.tokens[k].text;
  }
  return text;
}

void no_nul(const std::string& text, int line, std::string_view what) {
  // The escape \x00 can put a NUL in a quoted text. In a NUL-terminated field it would cut the
  // value short and shift all that follows.
  if (text.find('\0') != std::string::npos) throw SourceError(line, std::string(what) + " may not hold NUL");
}

Resource make(uint32_t type, int line) {
  Resource r;
  r.key.type = type;
  r.line = line;
  return r;
}

}  // namespace

// strings: one string per line, "ID TEXT...": the id, then one or more
// quoted texts that are joined. A line "+ TEXT..." continues the string
// before it, for long texts.
void parse_strings(const std::vector<Line>& lines, const Sink& out) {
  // The string being read; `open` while there is one.
  Resource current;
  // A string can't be handed out when its own line is read, since a '+' line may still extend it.
  // It stays open until the next numbered line or the end of the input. 5 "ab" "cd" followed by +
  // "ef" gives one resource with the data abcdef.
  bool open = false;
  std::string text;
  auto flush = [&] {
    if (!open) return;
    // The data is the bare text with no terminating NUL. After the move below, `current` must be
    // given a new value before reuse, which make() does for the next string.
    current.data.assign(text.begin(), text.end());
    out(std::move(current));
    open = false;
  };
  for (const Line& line : lines) {
    const Token& first = line.tokens[0];
    if (first.is_word("+")) {
      if (!open) throw SourceError(line.number, "'+' continues a string, but none comes before it");
      std::string more = join_texts(line, 1, "'+'");
      no_nul(more, line.number, "a string");
      text += more;
      continue;
    }
    if (first.kind != Token::kWord) throw SourceError(line.number, "a string line begins with its number");
    // Must run before `current` is replaced, or the string before this one would be lost.
    flush();
    current = make(kTypeString, line.number);
    open = true;
    // The token is known to be a word here, so parse_id takes its number path and a string can't
    // get a name.
    parse_id(first, line.number, current.key);
    text = join_texts(line, 1, "a string");
    no_nul(text, line.number, "a string");
  }
  flush();
}

// messages: blocks
//   message NUMBER
//     icon information|warning|error|question|NUMBER
//     buttons "LABEL1" ["LABEL2" ["LABEL3"]]
//     text "FORMAT"...          (repeated lines are joined)
//     word "WORD"...            (one word of the list per line, in order)
//   end
void parse_messages(const std::vector<Line>& lines, const Sink& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& head = lines[i];
    if (!head.tokens[0].is_word("message") || head.tokens.size() != 2)
      throw SourceError(head.number, "expected 'message NUMBER'");
    Resource r = make(kTypeMessage, head.number);
    parse_id(head.tokens[1], head.number, r.key);
    // Moves i to the 'end' line. `head` still refers to the first line of the block and serves the
    // errors about missing parts.
    std::vector<Line> body = block_body(lines, i, "the message");

    // The optionals tell "not given" from an empty or zero value, so a repeated or missing part
    // can be reported. The parts may come in any order.
    std::optional<int> icon;
    std::optional<std::array<std::string, 3>> labels;
    std::optional<std::string> format;
    std::vector<std::string> words;
    for (const Line& l : body) {
      const Token& what = l.tokens[0];
      if (what.is_word("icon")) {
        if (icon) throw SourceError(l.number, "the icon is given twice");
        if (l.tokens.size() != 2) throw SourceError(l.number, "expected 'icon STYLE'");
        static const char* kStyles[] = {"information", "warning", "error", "question"};
        // The style words stand for their index, so error is 2. Any other token has to be a number
        // in the signed 16-bit range.
        for (int s = 0; s < 4; ++s)
          if (l.tokens[1].is_word(kStyles[s])) icon = s;
        if (!icon) icon = static_cast<int>(parse_number(l.tokens[1], l.number, -32768, 32767));
      } else if (what.is_word("buttons")) {
        if (labels) throw SourceError(l.number, "the buttons are given twice");
        if (l.tokens.size() < 2 || l.tokens.size() > 4)
          throw SourceError(l.number, "a message has one to three buttons");
        // Creates three empty labels. Those the line doesn't give stay empty but are still
        // written, so the record has three label fields whatever the count.
        labels.emplace();
        for (size_t k = 1; k < l.tokens.size(); ++k) {
          if (l.tokens[k].kind != Token::kText)
            throw SourceError(l.number, "a button label is a quoted text");
          (*labels)[k - 1] = l.tokens[k].text;
          no_nul(l.tokens[k].text, l.number, "a button label");
        }
        // The shown buttons must take distinct places: a leading digit 1 to 3
        // names the place, otherwise label n takes place n.
        bool taken[3] = {false, false, false};
        bool any = false;
        for (int k = 0; k < 3; ++k) {
          const std::string& label = (*labels)[k];
          // An empty label takes no place but still counts in the numbering: "" "No" leaves place
          // 1 free and puts No at place 2.
          if (label.empty()) continue;
          any = true;
          int place = k;
          if (label[0] >= '0' && label[0] <= '9') {
            if (label[0] < '1' || label[0] > '3')
              throw SourceError(l.number, "a leading digit places the button: only 1, 2 and 3 are places");
            // The digit overrides the position and stays in the stored label. "2Yes" "No" fails:
            // the first label claims place 2 through its digit and the second claims it by
            // position.
            place = label[0] - '1';
          }
          if (taken[place]) throw SourceError(l.number, "two buttons take the same place");
          taken[place] = true;
        }
        if (!any) throw SourceError(l.number, "a message needs at least one button");
      } else if (what.is_word("text")) {
        std::string more = join_texts(l, 1, "'text'");
        no_nul(more, l.number, "the text");
        // Lines are joined with nothing between them, so a line break has to be written as \n. An
        // empty text "" still counts as given.
        format = format.value_or("") + more;
      } else if (what.is_word("word")) {
        std::string w = join_texts(l, 1, "'word'");
        no_nul(w, l.number, "a word");
        if (w.empty()) throw SourceError(l.number, "an empty word would end the word list");
        words.push_back(w);
      } else {
        throw SourceError(l.number, "expected icon, buttons, text or word, not '" + what.text + "'");
      }
    }
    if (!icon) throw SourceError(head.number, "the message has no icon");
    if (!labels) throw SourceError(head.number, "the message has no buttons");
    if (!format) throw SourceError(head.number, "the message has no text");
    // Checked after the whole block is read, because the word lines may come after the text that
    // uses them.
    bool uses_words = format->find("%m") != std::string::npos;
    for (const std::string& w : words) uses_words = uses_words || w.find("%m") != std::string::npos;
    if (uses_words && words.empty())
      throw SourceError(head.number, "the text chooses words with %m but there are none");

    // The record is the icon as u16, three labels, the format and the words, each text ending in
    // NUL, then one more NUL. The mask keeps the low 16 bits of a negative icon, so -1 is stored
    // as FF FF. A single button "OK" is stored as 4F 4B 00 00 00.
    put_u16(r.data, static_cast<uint32_t>(*icon) & 0xFFFF);
    for (const std::string& label : *labels) put_text(r.data, label, true);
    put_text(r.data, *format, true);
    for (const std::string& w : words) put_text(r.data, w, true);
    // An empty string closes the word list. This is why an empty word is refused above; without
    // any words this NUL follows the format directly.
    r.data.push_back(0);
    out(std::move(r));
  }
}

// data: blocks of bytes for any other type
//   data TYPE ID           (TYPE: a number 1-65535 or a quoted type name)
//     u8|u16|u32|i8|i16|i32 NUMBER...
//     text "TEXT"...        (the bytes of the texts, no NUL)
//     textz "TEXT"...       (the same followed by NUL)
//   end
void parse_data(const std::vector<Line>& lines, const Sink& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& head = lines[i];
    if (!head.tokens[0].is_word("data") || head.tokens.size() != 3)
      throw SourceError(head.number, "expected 'data TYPE ID'");
    Resource r = make(0, head.number);
    // parse_id fills the id and name of a key, so the type is read into a key of its own and then
    // moved to the type fields. A quoted type name thus follows the same rules as a resource name:
    // it is put in upper case, and "#10" means type 10.
    ResourceKey type;
    parse_id(head.tokens[1], head.number, type);
    if (type.name.empty()) {
      if (type.id == 0) throw SourceError(head.number, "type 0 does not exist");
      r.key.type = type.id;
    } else {
      r.key.type_name = type.name;
    }
    parse_id(head.tokens[2], head.number, r.key);
    // The range expression runs once, so block_body moves i past the body a single time. A block
    // without lines is accepted and gives a resource with no data.
    for (const Line& l : block_body(lines, i, "the data")) {
      const Token& what = l.tokens[0];
      static const struct {
        const char* word;
        int bytes;
        int64_t min, max;
      } kInts[] = {{"u8", 1, 0, 0xFF},   {"u16", 2, 0, 0xFFFF},     {"u32", 4, 0, 0xFFFFFFFF},
                   {"i8", 1, -128, 127}, {"i16", 2, -32768, 32767}, {"i32", 4, -2147483648LL, 2147483647}};
      bool done = false;
      for (const auto& k : kInts) {
        if (!what.is_word(k.word)) continue;
        if (l.tokens.size() < 2) throw SourceError(l.number, std::string(k.word) + " needs numbers");
        for (size_t t = 1; t < l.tokens.size(); ++t) {
          // The range check comes before the cast, so a value that doesn't fit is an error and
          // isn't cut off. A negative number keeps its two's complement bits, and bytes go out
          // lowest first: i16 -2 becomes 0xFFFFFFFE and is stored as FE FF.
          uint32_t v = static_cast<uint32_t>(parse_number(l.tokens[t], l.number, k.min, k.max));
          for (int b = 0; b < k.bytes; ++b)
            r.data.push_back(static_cast<unsigned char>((v >> (8 * b)) & 0xFF));
        }
        done = true;
      }
      // `done` carries the match out of the inner loop, where a continue would just go on to the
      // next table entry.
      if (done) continue;
      if (what.is_word("text") || what.is_word("textz")) {
        // textz adds one NUL after the joined line, not after each text: textz "a" "b" gives 61 62
        // 00. NUL bytes within the texts are allowed here, as this is plain data.
        put_text(r.data, join_texts(l, 1, "'" + what.text + "'"), what.is_word("textz"));
        continue;
      }
      throw SourceError(l.number,
                        "expected u8, u16, u32, i8, i16, i32, text or textz, not '" + what.text + "'");
    }
    out(std::move(r));
  }
}

}  // namespace q5rc
