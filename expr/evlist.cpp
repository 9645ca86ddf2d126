// Compiled code blocks as data: walking their instructions and tokens,
// checking them, turning them back into source text, rewriting their
// references, converting their byte order, and removing or restoring their
// token streams.
#include <cstring>
#include <string>

#include "expr/ev_scan.h"
#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "expr/sysvar.h"
#include "frame/intl_w.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "host/pending.h"
#include "host/ucdesc.h"
#include "store/ndworld.h"
#include "store/title.h"
#include "store/utils.h"

namespace {

// Block words are stored low byte first, whatever the host's own order is: bytes 34 12 hex read as
// 1234 hex.
uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void wr16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Reverses the n bytes in place by exchanging pairs from the outside in, so a second call on the
// same bytes restores them.
void swap_bytes(uint8_t* p, int n) {
  for (int i = 0; i < n / 2; ++i) std::swap(p[i], p[n - 1 - i]);
}

// The length of an opcode's data item; -1 for a NUL-terminated string, 0
// for none.
int data_length_of(int16_t op) {
  // An item's length is not stored in the block, so the walkers here depend on this table. An
  // opcode missing from it counts as having no data, and its operand is then taken as a plain
  // value, as with small integers and jumps.
  switch (op) {
    case OP_PUSH_REAL:
      return 8;
    case OP_PUSH_STRING:
    case OP_PUSH_STRING_HIGH:
    case OP_PUSH_STRING_MAPPED:
    case OP_PUSH_SYMBOL:
      return -1;
    case OP_PUSH_INT:
    case OP_CALL:
      return 4;
    // These five carry a 6-byte VariableRef. is_ref_op lists the same opcodes, and the two lists
    // have to change together.
    case OP_PUSH_VAR:
    case OP_PUSH_REF:
    case OP_ASSIGN_VAR:
    case OP_ICON_VAR:
    case OP_ICON_REF:
      return 6;
    default:
      return 0;
  }
}

bool is_ref_op(int16_t op) {
  return op == OP_PUSH_VAR || op == OP_PUSH_REF || op == OP_ASSIGN_VAR || op == OP_ICON_VAR ||
         op == OP_ICON_REF;
}

// Spelling of the tokens that carry no payload. Any other kind gives an empty string, so it adds
// nothing to the text.
const char* fixed_text(uint8_t kind) {
  switch (kind) {
    case TK_LPAREN:
      return "(";
    case TK_RPAREN:
      return ")";
    case TK_TIMES:
      return "*";
    case TK_DIVIDE:
      return "/";
    case TK_PLUS:
      return "+";
    case TK_MINUS:
      return "-";
    case TK_EQUAL:
      return "=";
    case TK_GREATER:
      return ">";
    case TK_LESS:
      return "<";
    case TK_LESS_EQUAL:
      return "<=";
    case TK_GREATER_EQUAL:
      return ">=";
    case TK_NOT_EQUAL:
      return "<>";
    case TK_AND:
      return "&";
    case TK_OR:
      return "|";
    case TK_NOT:
      return "~";
    case TK_ASSIGN:
      return ":=";
    case TK_FALSE:
      return "FALSE";
    case TK_TRUE:
      return "TRUE";
    case TK_CONCAT:
      return "^";
    case TK_TEST:
      return "Test";
    case TK_POWER:
      return "**";
    case TK_COLON:
      return ":";
    case TK_ON:
      return "ON";
    case TK_OFF:
      return "OFF";
    case TK_IF:
      return "if";
    case TK_THEN:
      return "then";
    case TK_ELSE:
      return "else";
    case TK_ENDKW:
      return "end";
    case TK_REPEAT:
      return "repeat";
    case TK_WHILE:
      return "while";
    case TK_EXIT:
      return "exit";
    case TK_NEXT:
      return "next";
    case TK_WITH:
      return "with";
    case TK_TO:
      return "to";
    case TK_DOWN:
      return "down";
    case TK_LBRACKET:
      return "[";
    case TK_RBRACKET:
      return "]";
    case TK_IN:
      return "in";
    default:
      return "";
  }
}

std::string text_resource(int id) {
  char buffer[64];
  // Starts empty, so the result is still a terminated string if the load writes nothing.
  buffer[0] = '\0';
  str_load_resource(buffer, sizeof buffer, id, 0);
  return buffer;
}

// String literals ask for full escapes, so tabs and line ends become backslash sequences. Icon
// titles pass false and have just quotes and backslashes escaped. The text a"b comes out as "a\"b"
// in both modes.
void append_quoted(std::string* out, const std::string& text, bool full_escapes) {
  out->push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (full_escapes && c == '\t') {
      *out += "\\t";
    } else if (full_escapes && c == '\n') {
      *out += "\\n";
    } else if (full_escapes && c == '\r') {
      *out += "\\r";
    } else if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

void append_variable(std::string* out, IconId context, const VariableRef& ref) {
  const int file = nd_id_file(context);
  // Read as unsigned, so a number above 32767 is not taken as negative in the range test below.
  const int n = static_cast<uint16_t>(ref.number);
  char name[64];
  name[0] = '\0';
  if (n >= SV_FIRST && n <= SV_LAST) {
    // System variables have names of their own; other numbers are looked up in the context icon's
    // file. A number that the file does not know is shown as a fixed resource text, so the
    // expression still prints.
    sysvar_name(n, name, sizeof name);
  } else if (!ut_variable_name(file, n, name, sizeof name)) {
    str_copy_bounded(name, text_resource(1236).c_str(), sizeof name);
  }
  *out += name;
  // With qualifier 1 the icon is computed by an expression whose tokens follow in the stream. Just
  // the @ is written here, and the caller's token loop prints the rest.
  if (ref.qualifier == 1) {
    out->push_back('@');
  } else if (ref.icon) {
    out->push_back('@');
    // The reference holds an icon number without its file, so the file of the context icon
    // completes the id.
    const IconId icon = nd_make_id(file, static_cast<uint16_t>(ref.icon));
    char title[ND_TITLE_MAX];
    title[0] = '\0';
    if (nd_is_valid_icon(icon))
      nd_get_title(icon, title, sizeof title);
    else
      str_copy_bounded(title, text_resource(1234).c_str(), sizeof title);
    append_quoted(out, title, false);
  }
}

void append_function(std::string* out, IconId context, int number) {
  char name[64];
  name[0] = '\0';
  if (number >= SF_FIRST && number <= SF_LAST) {
    // The ranges decide who knows the name: system functions here, user functions through the
    // context icon below. A nonzero answer there counts as failure and clears the name, which
    // selects the resource text.
    sysfunc_name(number, name);
  } else if (ucd_function_name(context, name, number) != 0) {
    name[0] = '\0';
  }
  *out += name[0] ? std::string(name) : text_resource(7715);
}

}  // namespace

uint32_t ev_code_total(const uint8_t* block) {
  return rd16(block);
}
uint32_t ev_code_begin(const uint8_t* block) {
  // The header stores the start of the instructions in units of 4 bytes, so they have to begin on
  // a multiple of 4: a stored 5 means byte 20.
  return 4u * rd16(block + 2);
}
uint32_t ev_token_offset(const uint8_t* block) {
  // Zero means that the block carries no token stream.
  return rd16(block + 4);
}
uint32_t ev_code_end(const uint8_t* block) {
  // Instructions run up to the tokens when there are some, otherwise to the end of the block.
  const uint32_t t = ev_token_offset(block);
  return t ? t : ev_code_total(block);
}

// Steps over one 4-byte instruction and finds its data item through the operand, which is then a
// byte offset from the block's start. The offset is not checked here, so the block must already be
// known to be sound. OP_END is returned like any other instruction; stopping there is the caller's
// task.
bool ev_next_instruction(const uint8_t* block, uint32_t* at, CodeInstruction* out, const uint8_t** data,
                         uint32_t* data_length) {
  if (data) *data = nullptr;
  if (data_length) *data_length = 0;
  if (*at + 4 > ev_code_end(block)) return false;
  const CodeInstruction i{static_cast<int16_t>(rd16(block + *at)),
                          static_cast<int16_t>(rd16(block + *at + 2))};
  *at += 4;
  if (out) *out = i;
  const int n = data_length_of(i.op);
  if (n != 0) {
    // Offsets are kept in a signed field but mean 0 to 65535: a stored -25536 is offset 40000.
    const uint32_t offset = static_cast<uint16_t>(i.operand);
    const uint8_t* d = block + offset;
    if (data) *data = d;
    if (data_length)
      *data_length = n > 0 ? static_cast<uint32_t>(n)
                           : static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(d)) + 1);
  }
  return true;
}

// A token with a payload is its kind byte, the payload, and the kind byte again; others are the
// kind byte alone. The integer 42 takes four bytes, gives a length of 2 and moves the position by
// 4. On false the position stays put, so a caller can look at the byte there to tell a proper end
// from a broken token.
bool ev_next_token(const uint8_t* stream, uint32_t size, uint32_t* at, uint8_t* kind, const uint8_t** data,
                   uint32_t* data_length) {
  if (data) *data = nullptr;
  if (data_length) *data_length = 0;
  if (*at >= size) return false;
  const uint8_t k = stream[*at];
  if (kind) *kind = k;
  if (k == TK_END) return false;
  uint32_t p = *at + 1;
  if (tk_has_text(k)) {
    // The closing byte is found by search, so the text itself cannot contain the byte of its own
    // kind.
    const void* end = std::memchr(stream + p, k, size - p);
    if (!end) return false;
    const uint32_t e = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - stream);
    if (data) *data = stream + p;
    if (data_length) *data_length = e - p;
    *at = e + 1;
    return true;
  }
  if (const int n = tk_data_size(k)) {
    // Payloads of fixed size may contain any byte, so the closing kind byte is expected at its
    // computed place and checked there.
    if (p + static_cast<uint32_t>(n) + 1 > size || stream[p + static_cast<uint32_t>(n)] != k) return false;
    if (data) *data = stream + p;
    if (data_length) *data_length = static_cast<uint32_t>(n);
    *at = p + static_cast<uint32_t>(n) + 1;
    return true;
  }
  *at = p;
  return true;
}

// Establishes what the walkers rely on: header offsets in order and inside the buffer, data items
// between header and instructions, and a token stream that ends properly. The size is tested first
// because the header is read right after.
bool ev_code_is_sound(const uint8_t* b, uint32_t size) {
  if (!b || size < CODE_HEADER_SIZE) return false;
  const uint32_t total = ev_code_total(b);
  const uint32_t begin = ev_code_begin(b);
  const uint32_t tokens = ev_token_offset(b);
  if (total > size || total < CODE_HEADER_SIZE || begin < CODE_HEADER_SIZE || begin > total) return false;
  if (tokens && (tokens < begin || tokens > total)) return false;
  const uint32_t end = ev_code_end(b);
  // Jump operands are instruction indexes, not byte offsets, so they are compared with this count.
  const uint32_t count = (end - begin) / 4;
  bool ended = false;
  for (uint32_t at = begin; at + 4 <= end && !ended;) {
    const CodeInstruction i{static_cast<int16_t>(rd16(b + at)), static_cast<int16_t>(rd16(b + at + 2))};
    at += 4;
    if (i.op == OP_END) {
      ended = true;
      break;
    }
    if (i.op < 0 || i.op > OP_DUP) return false;
    const int n = data_length_of(i.op);
    if (n != 0) {
      const uint32_t offset = static_cast<uint16_t>(i.operand);
      if (offset < CODE_HEADER_SIZE || offset >= begin) return false;
      if (n > 0 && offset + static_cast<uint32_t>(n) > begin) return false;
      // A string must find its NUL before the instructions begin, or strlen in ev_next_instruction
      // would run on past the data area.
      if (n < 0 && !std::memchr(b + offset, 0, begin - offset)) return false;
    }
    if (i.op >= OP_AND_JUMP && i.op <= OP_JUMP && (i.operand < 0 || static_cast<uint32_t>(i.operand) > count))
      return false;
  }
  if (!ended) return false;
  if (tokens) {
    uint32_t at = tokens;
    uint8_t k = 0;
    while (ev_next_token(b, total, &at, &k, nullptr, nullptr)) {
    }
    // The walk also stops at a malformed token; only a TK_END byte at the stopping place shows
    // that the stream was read to its end.
    if (at >= total || b[at] != TK_END) return false;
  }
  return true;
}

// Rebuilds the source from the tokens alone, so a block without them gives an empty text, while a
// null handle gives null. Names are looked up now, which means that a renamed variable or icon
// appears under its present name.
win::HGLOBAL ev_code_to_text(IconId context, win::HGLOBAL code) {
  if (!code) return nullptr;
  const uint32_t size = mem_get_size(code);
  const auto* b = static_cast<const uint8_t*>(mem_lock(code));
  std::string out;
  if (b && size >= CODE_HEADER_SIZE && ev_token_offset(b) && ev_code_total(b) <= size) {
    const uint32_t total = ev_code_total(b);
    const char decimal = g_intl.decimal_char ? g_intl.decimal_char : '.';
    const char separator = g_intl.list_char ? g_intl.list_char : ',';
    uint32_t at = ev_token_offset(b);
    uint8_t k = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    while (ev_next_token(b, total, &at, &k, &data, &length)) {
      // Tokens without a payload leave data null; the block's address with length 0 stands in,
      // because a string may not be built from a null pointer.
      const std::string text(reinterpret_cast<const char*>(data ? data : b), data ? length : 0);
      switch (k) {
        case TK_INTEGER:
          out += text;
          break;
        case TK_REAL:
          // Reals are kept with a point in the stream and shown with the decimal character of the
          // current settings.
          for (char c : text) out.push_back(c == '.' ? decimal : c);
          break;
        case TK_STRING:
        case TK_STRING_HIGH:
        case TK_STRING_MAPPED:
          append_quoted(&out, text, true);
          break;
        case TK_VARIABLE: {
          VariableRef ref;
          std::memcpy(&ref, data, 6);
          append_variable(&out, context, ref);
          break;
        }
        case TK_BLANK:
        case TK_BLANK_HIGH:
        case TK_BLANK_MAPPED:
          // A blank token that starts with a semicolon is a comment; the semicolon is replaced by
          // the two dashes of the source form.
          if (!text.empty() && text[0] == ';') {
            out += "--";
            out.append(text, 1, std::string::npos);
          } else if (text.size() == 1 && static_cast<unsigned char>(text[0]) == SCAN_CONTINUATION) {
            out.push_back(static_cast<char>(SCAN_CONTINUATION));
            out += "\r\n";
          } else {
            out += text;
          }
          break;
        case TK_FUNCTION: {
          int16_t n;
          // The payload can lie at an odd address, hence the copy instead of a direct read.
          std::memcpy(&n, data, 2);
          append_function(&out, context, static_cast<uint16_t>(n));
          break;
        }
        case TK_SYMBOL:
          out.push_back('#');
          out += text;
          break;
        case TK_SEPARATOR:
          out.push_back(separator);
          break;
        case TK_NEWLINE:
          out += "\r\n";
          break;
        default:
          out += fixed_text(k);
          break;
      }
    }
  }
  if (b) mem_unlock(code);
  return str_new_handle(out.c_str());
}

// Accepts one string token with nothing but blanks around it. A new line, an operator or a second
// string makes the answer false, as does a block whose tokens were removed, since the test never
// looks at instructions.
bool ev_code_is_string(win::HGLOBAL code) {
  if (!code) return false;
  const uint32_t size = mem_get_size(code);
  const auto* b = static_cast<const uint8_t*>(mem_lock(code));
  int strings = 0;
  bool other = false;
  if (b && size >= CODE_HEADER_SIZE && ev_token_offset(b) && ev_code_total(b) <= size) {
    uint32_t at = ev_token_offset(b);
    uint8_t k = 0;
    while (ev_next_token(b, ev_code_total(b), &at, &k, nullptr, nullptr)) {
      if (k == TK_STRING || k == TK_STRING_HIGH || k == TK_STRING_MAPPED)
        ++strings;
      else if (k != TK_BLANK && k != TK_BLANK_HIGH && k != TK_BLANK_MAPPED)
        other = true;
    }
  } else {
    other = true;
  }
  if (b) mem_unlock(code);
  return strings == 1 && !other;
}

namespace {
// 1 when the icon's code under the tag is a single string, 0 when it is
// other code, -1 when there is none.
int icon_code_string(IconId icon, int16_t tag) {
  // Three answers are needed so that both public predicates below can be false when the icon has
  // no code. The handle fetched here is also freed here.
  win::HGLOBAL code = icon ? nd_get_hand(icon, tag) : nullptr;
  if (!code) return -1;
  const int is = ev_code_is_string(code) ? 1 : 0;
  mem_free(code);
  return is;
}
}  // namespace

bool ev_icon_code_is_string(IconId icon, int16_t tag) {
  return icon_code_string(icon, tag) == 1;
}

bool ev_icon_code_is_not_string(IconId icon, int16_t tag) {
  return icon_code_string(icon, tag) == 0;
}

// The same reference occurs in the instructions and again in the tokens, so both are offered to
// the visitor; changing one side alone would make the displayed text disagree with what runs.
// Replacements have the same size and are written in place. A visitor that answers false ends the
// walk with result 0, and changes already written stay.
int ev_map_code_refs(win::HGLOBAL code, CodeRefVisit visit, void* user, bool* changed) {
  if (changed) *changed = false;
  if (!code || !visit) return 0;
  const uint32_t size = mem_get_size(code);
  auto* b = static_cast<uint8_t*>(mem_lock(code));
  int result = 1;
  if (!b || !ev_code_is_sound(b, size)) {
    result = 0;
  } else {
    auto offer = [&](uint8_t* p, int function) {
      VariableRef ref{};
      if (function) {
        // For functions just the number is filled in; the other fields stay zero.
        ref.number = static_cast<int16_t>(rd16(p));
      } else {
        std::memcpy(&ref, p, 6);
      }
      const VariableRef before = ref;
      if (!visit(&ref, function, user)) return false;
      if (std::memcmp(&before, &ref, sizeof ref) != 0) {
        if (function)
          wr16(p, static_cast<uint16_t>(ref.number));
        else
          std::memcpy(p, &ref, 6);
        if (changed) *changed = true;
      }
      return true;
    };
    uint32_t at = ev_code_begin(b);
    CodeInstruction i{};
    const uint8_t* data = nullptr;
    while (result && ev_next_instruction(b, &at, &i, &data, nullptr) && i.op != OP_END) {
      if (is_ref_op(i.op) && !offer(const_cast<uint8_t*>(data), 0)) result = 0;
      // A call's data item is the argument count and then the function number, so the number
      // starts 2 bytes in.
      if (i.op == OP_CALL && !offer(const_cast<uint8_t*>(data) + 2, 1)) result = 0;
    }
    if (result && ev_token_offset(b)) {
      uint32_t t = ev_token_offset(b);
      uint8_t k = 0;
      const uint8_t* d = nullptr;
      while (result && ev_next_token(b, ev_code_total(b), &t, &k, &d, nullptr)) {
        if (k == TK_VARIABLE && !offer(const_cast<uint8_t*>(d), 0)) result = 0;
        if (k == TK_FUNCTION && !offer(const_cast<uint8_t*>(d), 1)) result = 0;
      }
    }
  }
  if (b) mem_unlock(code);
  return result;
}

// Fields have to be in the host's order while they guide the walk. When reading, each is swapped
// before use; when writing, it is used first and swapped afterwards, with the header last of all.
bool ev_swap_code(uint8_t* b, uint32_t size, bool reading) {
  if (!b || size < CODE_HEADER_SIZE) return false;
  auto swap_header = [b] {
    for (int i = 0; i < 3; ++i) swap_bytes(b + 2 * i, 2);
  };
  if (reading) swap_header();
  const uint32_t total = ev_code_total(b), begin = ev_code_begin(b), tokens = ev_token_offset(b);
  if (total > size || total < CODE_HEADER_SIZE || begin < CODE_HEADER_SIZE || begin > total ||
      (tokens && (tokens < begin || tokens > total))) {
    // Not a block after all: leave it as it came.
    if (reading) swap_header();
    return false;
  }
  const uint32_t end = ev_code_end(b);
  for (uint32_t at = begin; at + 4 <= end; at += 4) {
    if (reading) {
      swap_bytes(b + at, 2);
      swap_bytes(b + at + 2, 2);
    }
    const int16_t op = static_cast<int16_t>(rd16(b + at));
    const uint32_t offset = rd16(b + at + 2);
    // Swapping twice would undo itself, so this relies on no two instructions sharing a data item.
    // The parser keeps to that by appending a new item for each instruction that needs one.
    if (data_length_of(op) > 0 && offset + static_cast<uint32_t>(data_length_of(op)) <= begin) {
      uint8_t* d = b + offset;
      if (op == OP_PUSH_REAL) {
        swap_bytes(d, 8);
      } else if (op == OP_PUSH_INT) {
        swap_bytes(d, 4);
      } else if (op == OP_CALL) {
        swap_bytes(d, 2);
        swap_bytes(d + 2, 2);
      } else {
        // A reference is three separate 16-bit words, so it is swapped word by word, not as one
        // 6-byte value.
        for (int w = 0; w < 3; ++w) swap_bytes(d + 2 * w, 2);
      }
    }
    if (!reading) {
      swap_bytes(b + at, 2);
      swap_bytes(b + at + 2, 2);
    }
    if (op == OP_END) break;
  }
  if (tokens) {
    uint32_t at = tokens;
    uint8_t k = 0;
    const uint8_t* d = nullptr;
    // Kind bytes and text have no byte order; just the binary payloads of variables and functions
    // are swapped. The walk uses the saved total and so does not depend on the header's state.
    while (ev_next_token(b, total, &at, &k, &d, nullptr)) {
      uint8_t* p = const_cast<uint8_t*>(d);
      if (k == TK_VARIABLE) {
        for (int w = 0; w < 3; ++w) swap_bytes(p + 2 * w, 2);
      } else if (k == TK_FUNCTION) {
        swap_bytes(p, 2);
      }
    }
  }
  if (!reading) swap_header();
  return true;
}

// Works because the tokens are the last part of a block: the total becomes the old token offset,
// and the offset becomes 0. A total of 120 with tokens at 80 turns into 80 and 0. The result is
// the number of bytes that remain; the token bytes themselves are not touched.
uint16_t ev_strip_tokens(uint8_t* header) {
  const uint16_t tokens = rd16(header + 4);
  if (tokens) {
    wr16(header, tokens);
    wr16(header + 4, 0);
  }
  return rd16(header);
}

// Inverse of ev_strip_tokens: with 80 and 0 in the header and a given total of 120, the tokens are
// again at 80. The token bytes must be placed there by the caller. A header that already has a
// token offset is left alone.
void ev_attach_tokens(uint8_t* header, uint16_t total) {
  if (rd16(header + 4) == 0) {
    wr16(header + 4, rd16(header));
    wr16(header, total);
  }
}
