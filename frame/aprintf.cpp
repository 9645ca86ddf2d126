// The program's own formatter.
//
// Arguments are read in two passes: the first walks the format to learn, for
// every argument position, whether it is a pointer or a 32-bit number; the
// arguments are then fetched once in order with those kinds, and the second
// pass writes the output. This keeps positional forms (an argument named by
// number, or positional mode) well defined for mixed argument kinds.
#include "frame/aprintf.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kMaxArgs = 64;

PfHooks g_hooks;

enum class ArgKind : uint8_t { kNone, kNumber, kPointer };

struct Directive {
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int position = 0;  // 0: the next argument
  char conversion = 0;
  const char* end = nullptr;  // first character after the directive
};

// Parses the directive after a '%' at p. Returns false for a conversion
// letter that is not one of the formatter's (the '%' is then plain text).
bool parse_directive(const char* p, Directive* d) {
  if (*p == '#') {
    d->alternate = true;
    ++p;
  }
  if (*p == '0') {
    d->zero = true;
    ++p;
  }
  int width = 0;
  while (*p >= '0' && *p <= '9') {
    if (width < 100000) width = width * 10 + (*p - '0');
    ++p;
  }
  if (*p == '$') {
    d->position = width;
    width = 0;
    ++p;
    if (*p == '0') {
      d->zero = true;
      ++p;
    }
    while (*p >= '0' && *p <= '9') {
      if (width < 100000) width = width * 10 + (*p - '0');
      ++p;
    }
  }
  d->width = width > 1024 ? 1024 : width;
  if (*p == 'l' || *p == 'L') ++p;
  switch (*p) {
    case '%':
    case 'c':
    case 'C':
    case 'd':
    case 'D':
    case 'u':
    case 'U':
    case 'x':
    case 'X':
    case 'k':
    case 'K':
    case 's':
    case 'S':
    case 'P':
    case 'p':
    case 'v':
      d->conversion = *p;
      d->end = p + 1;
      return true;
    default:
      return false;
  }
}

// How many arguments a conversion takes and of which kind.
int arg_count(char conversion) {
  switch (conversion) {
    case '%':
      return 0;
    case 'p':
      return 2;
    default:
      return 1;
  }
}

ArgKind arg_kind(char conversion) {
  switch (conversion) {
    case 's':
    case 'S':
    case 'P':
    case 'v':
      return ArgKind::kPointer;
    default:
      return ArgKind::kNumber;
  }
}

union ArgValue {
  uint32_t number;
  const void* pointer;
};

// Walks the format's directives and calls visit(directive, first argument
// index) for each; `next` follows the rules of sequential and positional
// argument numbering.
template <class Visit>
void walk_directives(const char* format, Visit visit) {
  const char* p = format;
  bool positional = false;
  if (p[0] == '%' && p[1] == '$') {
    positional = true;
    p += 2;
  }
  int next = 1;
  while (*p) {
    if (*p != '%') {
      visit(p, nullptr, 0);
      ++p;
      continue;
    }
    Directive d;
    if (!parse_directive(p + 1, &d)) {
      visit(p, nullptr, 0);  // the '%' is an ordinary character
      ++p;
      continue;
    }
    int count = arg_count(d.conversion);
    int index = 0;
    if (count > 0) {
      if (d.position > 0) {
        index = d.position;
        next = d.position + count;
      } else if (positional) {
        index = 2;
      } else {
        index = next;
        next += count;
      }
    }
    visit(p, &d, index);
    p = d.end;
  }
}

struct Output {
  char* out;
  int room;  // characters that still fit before the NUL
  int written;
  void put(char c) {
    if (room <= 0) return;
    *out++ = c;
    --room;
    ++written;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
};

void put_number(Output* o, const Directive& d, uint32_t magnitude, bool negative, int base,
                const char* prefix) {
  char digits[16];
  int n = 0;
  do {
    unsigned digit = magnitude % static_cast<unsigned>(base);
    digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    magnitude /= static_cast<unsigned>(base);
  } while (magnitude);
  if (negative) o->put('-');
  if (prefix) o->put(prefix);
  for (int i = n; i < d.width; ++i) o->put(d.zero ? '0' : ' ');
  while (n) o->put(digits[--n]);
}

void put_hex8(Output* o, uint32_t v) {
  for (int shift = 28; shift >= 0; shift -= 4) {
    unsigned digit = (v >> shift) & 0xF;
    o->put(static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10));
  }
}

}  // namespace

namespace {

// The kind of every argument position the format names (pass 1); the
// highest position is returned.
int argument_kinds(const char* format, ArgKind* kinds) {
  int max_index = 0;
  walk_directives(format, [&](const char*, const Directive* d, int index) {
    if (!d || index <= 0) return;
    int count = arg_count(d->conversion);
    for (int i = 0; i < count; ++i) {
      int k = index + i;
      if (k > kMaxArgs) return;
      if (kinds[k] == ArgKind::kNone) kinds[k] = arg_kind(d->conversion);
      if (k > max_index) max_index = k;
    }
  });
  return max_index;
}

int format_values(char* buffer, int size, const char* format, const ArgValue* values);

}  // namespace

int pf_vformat(char* buffer, int size, const char* format, va_list args) {
  if (!buffer || size <= 0) return 0;
  if (!format) format = "<null>";
  ArgKind kinds[kMaxArgs + 2] = {};
  const int max_index = argument_kinds(format, kinds);
  ArgValue values[kMaxArgs + 2] = {};
  va_list ap;
  va_copy(ap, args);
  for (int i = 1; i <= max_index; ++i) {
    if (kinds[i] == ArgKind::kPointer) {
      values[i].pointer = va_arg(ap, const void*);
    } else {
      values[i].number = va_arg(ap, uint32_t);
    }
  }
  va_end(ap);
  return format_values(buffer, size, format, values);
}

int pf_format_words(char* buffer, int size, const char* format, const uintptr_t* words, int count) {
  if (!buffer || size <= 0) return 0;
  if (!format) format = "<null>";
  ArgKind kinds[kMaxArgs + 2] = {};
  const int max_index = argument_kinds(format, kinds);
  ArgValue values[kMaxArgs + 2] = {};
  // Positions past the words given read as 0 and a null pointer.
  for (int i = 1; i <= max_index && i <= count; ++i) {
    if (kinds[i] == ArgKind::kPointer)
      values[i].pointer = reinterpret_cast<const void*>(words[i - 1]);
    else
      values[i].number = static_cast<uint32_t>(words[i - 1]);
  }
  return format_values(buffer, size, format, values);
}

namespace {

int format_values(char* buffer, int size, const char* format, const ArgValue* values) {
  // Pass 2: the output.
  Output o{buffer, size - 1, 0};
  walk_directives(format, [&](const char* at, const Directive* d, int index) {
    if (!d) {
      o.put(*at);
      return;
    }
    auto number = [&](int k) -> uint32_t { return (k >= 1 && k <= kMaxArgs) ? values[k].number : 0; };
    auto pointer = [&](int k) -> const void* {
      return (k >= 1 && k <= kMaxArgs) ? values[k].pointer : nullptr;
    };
    switch (d->conversion) {
      case '%':
        o.put('%');
        break;
      case 'c':
      case 'C':
        o.put(static_cast<char>(number(index) & 0xFF));
        break;
      case 'd':
      case 'D': {
        auto v = static_cast<int32_t>(number(index));
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        put_number(&o, *d, magnitude, v < 0, 10, nullptr);
        break;
      }
      case 'u':
      case 'U':
        put_number(&o, *d, number(index), false, 10, nullptr);
        break;
      case 'x':
      case 'X':
        put_number(&o, *d, number(index), false, 16, d->alternate ? "0x" : nullptr);
        break;
      case 'k':
      case 'K': {
        uint32_t kb = static_cast<uint32_t>((static_cast<uint64_t>(number(index)) + 1023) / 1024);
        Directive plain;
        put_number(&o, plain, kb, false, 10, nullptr);
        if (d->alternate) o.put('K');
        break;
      }
      case 's':
      case 'S':
      case 'P': {
        const char* s = static_cast<const char*>(pointer(index));
        o.put(s ? s : "<null>");
        break;
      }
      case 'p':
        put_hex8(&o, number(index + 1));
        o.put(':');
        put_hex8(&o, number(index));
        break;
      case 'v': {
        const void* value = pointer(index);
        if (!value) {
          o.put("<null>");
          break;
        }
        // The value's text goes straight into the output; the nested call
        // formats into its own buffer, so this call's state stays intact.
        int n = g_hooks.value_text ? g_hooks.value_text(o.out, o.room + 1, value) : 0;
        if (n < 0) n = 0;
        if (n > o.room) n = o.room;
        o.out += n;
        o.room -= n;
        o.written += n;
        break;
      }
      default:
        break;
    }
  });
  *o.out = '\0';
  return o.written;
}

}  // namespace

int pf_format(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = pf_vformat(buffer, size, format, args);
  va_end(args);
  return n;
}

PfHooks& pf_hooks() {
  return g_hooks;
}
