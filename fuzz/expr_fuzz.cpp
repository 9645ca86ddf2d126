// Calculations from arbitrary bytes: the first byte chooses a script or an
// expression and the regional marks, the rest is the text. What compiles
// must be a sound block that converts to the other byte order and back
// unchanged and whose text compiles again. The same bytes are also taken as
// a stored code block, which is only used when it checks out.
// Code that is safe to run (no loops, only calculating functions) runs
// interpreted and through the cached form, and both must agree on the
// result, the error, the variables and the status variables afterwards.
// With the first byte's top bit set the rest instead chooses the steps of a
// generated script (loops with small bounds, element stores, appends,
// Eval), which is run the same way, on request deep inside loops that run
// once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/pending_vars.h"
#include "expr/ev_sfunc.h"
#include "expr/eval.h"
#include "expr/evfast.h"
#include "expr/evparse.h"
#include "expr/list.h"
#include "expr/sysvar.h"
#include "frame/fspglue.h"
#include "frame/mem32_w.h"
#include "frame/str.h"
#include "frame/symdict.h"
#include "store/ndworld.h"
#include "store/node.h"
#include "store/record.h"
#include "store/utils.h"
#include "win/kernel_testing.h"

namespace {

// A piece of the variables on a temporary drive, the context icon 7 in it.
void open_piece(const std::vector<const char*>& names) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("q5expr-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  win::test::map_drive('X', dir.string().c_str());
  rm_startup();
  nd_files_init();
  FilePath* path = nullptr;
  fsp_new_from_text("X:\\vars.q5", &path);
  RecordFileOpen request{path, 1, RM_OPEN_WRITE, ut_record_file_header, RM_SIG_PIECE, 1};
  nd_file_create(&request, 1);
  fsp_free(path);
  nd_create_icon(1, ND_CALC, "Calc", 7);
  for (const char* name : names) ut_create_variable(nd_make_id(1, 0), name, nullptr, nullptr);
}

// The piece's variables: the first four as the text seeds know them, the
// rest for generated scripts.
const std::vector<const char*> kNames = {"x", "y", "my var", "list", "i", "j", "k",
                                         "n", "s", "t",      "p",    "u", "m", "w"};

bool g_ready = false;

void set_up() {
  mem_set_budget();
  str_init_text("E");
  sd_init();
  list_tables_init();
  sysfunc_table_init();
  sysvar_table_init();
  open_piece(kNames);
  ev_set_calc_context(1);
  // The checks of what may run look functions and variables up by name.
  if (sysfunc_lookup("ABS") != 31000 || sysvar_lookup("EvalStatus") <= 0) {
    std::fprintf(stderr, "lookups: %d %d\n", sysfunc_lookup("ABS"), sysvar_lookup("EvalStatus"));
    __builtin_trap();
  }
  g_ready = true;
}

void check_block(win::HGLOBAL code, bool statements, char dec, char sep) {
  const uint32_t size = mem_get_size(code);
  auto* b = static_cast<uint8_t*>(mem_lock(code));
  if (!ev_code_is_sound(b, size)) __builtin_trap();
  std::vector<uint8_t> before(b, b + size);
  if (!ev_swap_code(b, size, false) || !ev_swap_code(b, size, true)) __builtin_trap();
  if (std::memcmp(before.data(), b, size) != 0) __builtin_trap();
  mem_unlock(code);
  win::HGLOBAL text = ev_code_to_text(nd_make_id(1, 7), code);
  if (text) {
    win::HGLOBAL again = nullptr;
    int position = 0, length = 0;
    // The text form uses the regional marks, which here are the defaults.
    ev_compile(nd_make_id(1, 7), static_cast<const char*>(mem_deref(text)), &again, nullptr, statements, dec,
               sep, 0, &position, &length);
    if (again) mem_free(again);
    mem_free(text);
  }
}

// What a value reads as, with its kind (and a real's bits).
std::string shown(const ExprValue& v) {
  std::string out = std::to_string(v.kind) + ":";
  if (v.kind == VK_REAL) {
    char bits[32];
    const double d = ev_real(&v);
    uint64_t u;
    std::memcpy(&u, &d, 8);
    std::snprintf(bits, sizeof bits, "%llx:", static_cast<unsigned long long>(u));
    out += bits;
  }
  return out + ev_value_as_text(&v);
}

// The variables and the status variables as they read now.
std::string state() {
  std::string out;
  for (const char* name : kNames) {
    ExprValue v;
    ex_get_variable(nd_make_id(1, 7), ut_lookup_name(nd_make_id(1, 0), name), 0, &v);
    out += shown(v) + ",";
    ev_free_value(&v);
  }
  for (const char* name : {"EvalStatus", "IOStatus"}) {
    const int number = sysvar_lookup(name);
    if (number > 0) {
      ExprValue v;
      ev_init_value(&v);
      ex_get_variable(nd_make_id(1, 7), number, 0, &v);
      out += shown(v) + ",";
      ev_free_value(&v);
    }
  }
  return out;
}

// Starts a run from the same state: no running values, EvalStatus 0.
void fresh_state() {
  ex_forget_running_values();
  win::HGLOBAL reset = nullptr;
  int position = 0, length = 0;
  if (ev_compile(nd_make_id(1, 7), "Eval(\"0\")", &reset, nullptr, 0, '.', ',', 0, &position, &length) == 0) {
    ExprValue v;
    ev_eval_code(nd_make_id(1, 7), reset, &v, 0);
    ev_free_value(&v);
    mem_free(reset);
  }
}

// Runs the block interpreted and then through the cached form, each twice
// (the second run of the cached form comes from its cache), with the
// running values forgotten in between when asked; traps when the two
// disagree.
void run_both(win::HGLOBAL code, bool allow_assignments, bool forget_between) {
  std::string seen[2];
  for (int form = 0; form < 2; ++form) {
    ev_set_fast_form(form == 1 ? EV_FAST_ALWAYS : EV_FAST_OFF);
    fresh_state();
    for (int round = 0; round < 2; ++round) {
      ExprValue v;
      const int e = ev_eval_code(nd_make_id(1, 7), code, &v, allow_assignments ? 1 : 0);
      seen[form] += "error " + std::to_string(e) + " " + shown(v) + " | " + state() + "\n";
      ev_free_value(&v);
      if (ev_stack_depth() != 0) __builtin_trap();
      if (forget_between) ex_forget_running_values();
    }
  }
  ev_set_fast_form(EV_FAST_LOOPS);
  if (seen[0] != seen[1]) {
    std::fprintf(stderr, "interpreted:\n%s\ncached:\n%s\n", seen[0].c_str(), seen[1].c_str());
    __builtin_trap();
  }
}

// Whether the block may run here: no jumps back (no loops), calls only of
// functions that calculate from their arguments (nothing random, no files,
// no text evaluated), and of the system variables only the status ones.
bool safe_to_run(win::HGLOBAL code) {
  const auto* b = static_cast<const uint8_t*>(mem_deref(code));
  const uint32_t begin = ev_code_begin(b), end = ev_code_end(b);
  const int math = sysfunc_category(sysfunc_lookup("ABS")),
            chars = sysfunc_category(sysfunc_lookup("SubStr")),
            lists = sysfunc_category(sysfunc_lookup("ListCount"));
  const int eval_status = sysvar_lookup("EvalStatus"), io_status = sysvar_lookup("IOStatus");
  for (uint32_t at = begin, i = 0; at + 4 <= end; at += 4, ++i) {
    const int16_t op = static_cast<int16_t>(b[at] | b[at + 1] << 8);
    const uint16_t operand = static_cast<uint16_t>(b[at + 2] | b[at + 3] << 8);
    if ((op == OP_JUMP || op == OP_JUMP_FALSE || op == OP_AND_JUMP || op == OP_OR_JUMP) && operand <= i)
      return false;
    if (op == OP_ICON_VAR || op == OP_ICON_REF) return false;
    if (op == OP_PUSH_VAR || op == OP_PUSH_REF || op == OP_ASSIGN_VAR) {
      int16_t number;
      std::memcpy(&number, b + operand, 2);
      const int n = static_cast<uint16_t>(number);
      if (n >= 8193 && n <= 12288 && n != eval_status && n != io_status) return false;
    }
    if (op == OP_CALL) {
      int16_t d[2];
      std::memcpy(d, b + operand, 4);
      const int f = static_cast<uint16_t>(d[1]);
      if (f < SF_FIRST || f > SF_LAST || sysfunc_is_placeholder(f)) return false;
      const int c = sysfunc_category(f);
      if (c != math && c != chars && c != lists) return false;
      for (const char* name : {"Random", "Eval", "EvalAssign", "ArrayGet", "ArraySet", "RepeatString"}) {
        if (f == sysfunc_lookup(name)) return false;
      }
    }
  }
  return true;
}

// Choices read from the fuzzer's bytes; 0 once they run out.
struct Choices {
  const uint8_t* at;
  const uint8_t* end;
  int next(int n) { return at < end ? *at++ % n : 0; }
};

// Generated scripts: the loop counters i and j, k and m (of "repeat
// while", one per depth) and the bound n are only assigned by their loops
// and their own statements, so every loop ends after a few rounds; w, the
// counter of the loops around a script, is not assigned by the script.
struct Generator {
  Choices c;
  std::string out;
  int loops = 0;
  int calls = 0;

  const char* target() {
    static const char* const names[] = {"x", "y", "s", "t", "list", "p", "u"};
    return names[c.next(7)];
  }
  const char* readable() {
    static const char* const names[] = {"x", "y", "s", "t", "list", "p",         "u",
                                        "i", "j", "k", "m", "n",    "EvalStatus"};
    return names[c.next(13)];
  }
  std::string literal() {
    static const char* const texts[] = {"0",        "1",      "-3",       "7",         "2147483647",
                                        "65536",    "2.5",    "-0.25",    "1e300",     "\"\"",
                                        "\"abc\"",  "\"10\"", "\"2.5\"",  "#a",        "#b",
                                        "#B",       "\"#a\"", "[]",       "[1, 2, 3]", "[#a: 1, #b: \"x\"]",
                                        "[[1], 2]", "TRUE",   "\"x y z\""};
    return texts[c.next(23)];
  }
  std::string expr(int depth, bool no_texts = false) {
    const int pick = depth > 2 ? c.next(3) : c.next(12);
    switch (pick) {
      case 0: {
        std::string l = literal();
        if (no_texts && l.find('"') != std::string::npos) return "4";
        return l;
      }
      case 1:
      case 2:
        return readable();
      case 3:
      case 4:
      case 5: {
        static const char* const ops[] = {"+", "-", "*",  "/",  "^", "=", "<>",
                                          "<", ">", "<=", ">=", "&", "|", "**"};
        return "(" + expr(depth + 1, no_texts) + " " + ops[c.next(14)] + " " + expr(depth + 1, no_texts) +
               ")";
      }
      case 6:
        return std::string(c.next(2) ? "-" : "~") + "(" + expr(depth + 1, no_texts) + ")";
      case 7: {
        static const char* const lists[] = {"list", "p", "t", "s", "x"};
        const int k = c.next(4);
        const std::string index =
            k == 0 ? "#a" : (k == 1 ? "i" : (k == 2 ? std::to_string(c.next(5)) : expr(depth + 1, no_texts)));
        return std::string(lists[c.next(5)]) + "[" + index + "]";
      }
      case 8: {
        static const char* const one[] = {"ABS",       "INT",    "UpperCase", "CharCount",
                                          "ListCount", "String", "Number",    "Sign"};
        return std::string(one[c.next(8)]) + "(" + expr(depth + 1, no_texts) + ")";
      }
      case 9: {
        static const char* const two[] = {"MOD", "ValueAtIndex", "Find", "Min", "AddLinear"};
        return std::string(two[c.next(5)]) + "(" + expr(depth + 1, no_texts) + ", " +
               expr(depth + 1, no_texts) + ")";
      }
      case 10:
        if (no_texts || calls > 3) return "x";
        ++calls;
        return std::string(c.next(2) ? "Eval" : "EvalAssign") + "(\"" + eval_text(depth) + "\")";
      default:
        return "SubStr(" + expr(depth + 1, no_texts) + ", " + std::to_string(c.next(4)) + ", " +
               std::to_string(c.next(6)) + ")";
    }
  }
  // The text of an Eval: an expression without texts of its own, or an
  // assignment (refused by Eval, done by EvalAssign).
  std::string eval_text(int depth) {
    if (c.next(3) == 0) return std::string(target()) + " := " + expr(depth + 2, true);
    if (c.next(4) == 0) return "(1 +";  // does not compile
    return expr(depth + 2, true);
  }
  void line(int indent, const std::string& text) { out += std::string(2 * indent, ' ') + text + "\r\n"; }
  void statements(int indent, int count) {
    for (int k = 0; k < count && c.at < c.end; ++k) statement(indent);
  }
  void statement(int indent) {
    switch (c.next(10)) {
      case 0:
      case 1:
        line(indent, std::string(target()) + " := " + expr(0));
        break;
      case 2: {
        const char* v = target();
        line(indent, std::string(v) + " := " + v + " ^ " + (c.next(2) ? "\"ab\"" : "\"-\""));
        break;
      }
      case 3: {
        static const char* const lists[] = {"list", "p", "t", "s"};
        const int k = c.next(3);
        const std::string index =
            k == 0 ? "#" + std::string(c.next(2) ? "a" : "c") : (k == 1 ? "i" : std::to_string(c.next(6)));
        line(indent, std::string(lists[c.next(4)]) + "[" + index + "] := " + expr(1));
        break;
      }
      case 4:
      case 5: {
        if (loops >= 2) {
          line(indent, std::string(target()) + " := " + expr(0));
          break;
        }
        const char* counter = loops == 0 ? "i" : "j";
        ++loops;
        static const char* const starts[] = {"1", "0", "3", "1.5", "\"2\"", "n", "-2"};
        static const char* const ends[] = {"5", "10", "0", "n", "4.5", "\"3\"", "1"};
        const char* end = ends[c.next(7)];
        line(indent, std::string("repeat with ") + counter + " := " + starts[c.next(7)] +
                         (c.next(3) == 0 ? " down to " : " to ") + end);
        statements(indent + 1, 1 + c.next(3));
        if (c.next(4) == 0) line(indent + 1, std::string("if ") + expr(1) + " then exit repeat");
        if (c.next(4) == 0) line(indent + 1, std::string("if ") + expr(1) + " then next repeat");
        line(indent, "end repeat");
        --loops;
        break;
      }
      case 6:
        line(indent, "if " + expr(0) + " then");
        statements(indent + 1, 1 + c.next(2));
        if (c.next(2)) {
          line(indent, "else");
          statements(indent + 1, 1);
        }
        line(indent, "end if");
        break;
      case 7: {
        if (loops >= 2) {
          line(indent, std::string(target()) + " := " + expr(0));
          break;
        }
        const char* counter = loops == 0 ? "k" : "m";
        ++loops;
        line(indent, std::string(counter) + " := 0");
        line(indent, std::string("repeat while ") + counter + " < " + std::to_string(c.next(6)));
        line(indent + 1, std::string(counter) + " := " + counter + " + 1");
        statements(indent + 1, 1 + c.next(2));
        line(indent, "end repeat");
        --loops;
        break;
      }
      case 8: {
        static const char* const bounds[] = {"3", "0", "2.5", "\"4\"", "-1", "7"};
        line(indent, std::string("n := ") + bounds[c.next(6)]);
        break;
      }
      default:
        line(indent, std::string(target()) + " := " + readable());
        break;
    }
  }
};

void run_generated(const uint8_t* data, size_t size) {
  Generator g{Choices{data + 2, data + size}, {}, 0, 0};
  while (g.c.at < g.c.end && g.out.size() < 4000) g.statement(0);
  if (data[1] & 4) {
    // Inside loops that each keep a cell on the stack, 30 to 39 deep, so
    // that the script's own steps meet the stack's limit at every point.
    const int depth = 30 + (data[1] >> 3) % 10;
    std::string open, close;
    for (int k = 0; k < depth; ++k) {
      open += "repeat with w := 1 to 1\r\n";
      close += "end repeat\r\n";
    }
    g.out = open + g.out + close;
  }
  if (std::getenv("Q5_FUZZ_SHOW")) std::fprintf(stderr, "%s\n", g.out.c_str());
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  if (ev_compile(nd_make_id(1, 7), g.out.c_str(), &code, nullptr, 1, '.', ',', 0, &position, &length) != 0)
    return;
  run_both(code, !(data[1] & 1), data[1] & 2);
  mem_free(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) set_up();
  if (size < 1 || size > 40000) return 0;
  if (data[0] & 0x80) {
    if (size >= 2) run_generated(data, size);
    return 0;
  }
  const bool statements = data[0] & 1;
  const char dec = (data[0] & 2) ? ',' : '.';
  const char sep = (data[0] & 2) ? ';' : ',';
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // stops at a NUL inside
  win::HGLOBAL code = nullptr;
  int position = 0, length = 0;
  const int e =
      ev_compile(nd_make_id(1, 7), text.c_str(), &code, nullptr, statements, dec, sep, 0, &position, &length);
  if (e == 0) {
    if (!code) __builtin_trap();
    check_block(code, statements, '.', ',');
    if (safe_to_run(code)) run_both(code, !(data[0] & 4), data[0] & 8);
    mem_free(code);
  } else if (code || position < 0 || length < 0 || position > static_cast<int>(text.size())) {
    __builtin_trap();
  }
  // The bytes as a stored block.
  std::vector<uint8_t> block(data, data + size);
  if (ev_code_is_sound(block.data(), static_cast<uint32_t>(block.size()))) {
    win::HGLOBAL h = mem_new_copy(block.data(), static_cast<uint32_t>(block.size()));
    if (h) {
      win::HGLOBAL t = ev_code_to_text(nd_make_id(1, 7), h);
      if (t) mem_free(t);
      ev_swap_code(static_cast<uint8_t*>(mem_deref(h)), mem_get_size(h), false);
      mem_free(h);
    }
  }
  return 0;
}
