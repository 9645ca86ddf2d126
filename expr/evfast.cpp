// The execution form of code blocks: decoding a block once, fusing the
// common loop steps, resolving user variables to their slots, and the cache
// of forms by block.
#include "expr/evfast.h"

#include <cstring>
#include <unordered_map>

#include "expr/ev_sfunc.h"
#include "expr/evparse.h"
#include "store/utils.h"

namespace {

int g_fast_mode = EV_FAST_LOOPS;
// Forms by the address of the block's bytes; an entry whose bytes differ
// from the block's is decoded again. Evaluations in progress keep their
// form alive when the cache lets it go.
std::unordered_map<const uint8_t*, std::shared_ptr<FastProgram>> g_cache;
constexpr size_t kCacheLimit = 256;
// Straight blocks already found sound, with the bytes they had then. The
// check walks every instruction and token, which for short code costs about
// as much as running it, and a calculation icon runs the same block each
// time the flowline reaches it.
std::unordered_map<const uint8_t*, std::vector<uint8_t>> g_sound;
constexpr size_t kSoundLimit = 256;

uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool is_system_number(int16_t number) {
  const uint16_t n = static_cast<uint16_t>(number);
  return n >= 8193 && n <= 12288;
}

// The block's instructions, read once.
struct Decoder {
  const uint8_t* b;
  uint32_t size;
  FastProgram& p;
  std::vector<int16_t> op, operand;
  std::vector<bool> target;

  const uint8_t* data(uint32_t i) const { return b + static_cast<uint16_t>(operand[i]); }
  VariableRef ref(uint32_t i) const {
    VariableRef r;
    std::memcpy(&r, data(i), 6);
    return r;
  }
  bool is(uint32_t i, int16_t o) const { return i < p.count && op[i] == o; }
  // No jump lands inside instructions i+1 .. i+n-1, and all n exist.
  bool whole(uint32_t i, uint32_t n) const {
    if (i + n > p.count) return false;
    for (uint32_t k = i + 1; k < i + n; ++k) {
      if (target[k]) return false;
    }
    return true;
  }
  bool is_int_push(uint32_t i) const { return is(i, OP_PUSH_SMALL) || is(i, OP_PUSH_INT); }
  int32_t int_of(uint32_t i) const {
    if (op[i] == OP_PUSH_SMALL) return operand[i];
    int32_t x;
    std::memcpy(&x, data(i), 4);
    return x;
  }
  // A push of a user variable's value that copies it (no view).
  bool is_user_push(uint32_t i) const {
    return is(i, OP_PUSH_VAR) && !is_system_number(ref(i).number) &&
           !ev_only_read_by_call(b, p.begin + 4 * (i + 1), p.begin + 4 * p.count);
  }
  bool is_user_ref(uint32_t i) const { return is(i, OP_PUSH_REF) && !is_system_number(ref(i).number); }

  std::vector<uint16_t> symbol_offsets;
  // The evaluation's index of the symbol named at the offset; false past
  // the limit.
  bool symbol_of(uint16_t offset, uint16_t* id) {
    for (size_t k = 0; k < symbol_offsets.size(); ++k) {
      if (symbol_offsets[k] == offset) {
        *id = static_cast<uint16_t>(k);
        return true;
      }
    }
    if (symbol_offsets.size() >= static_cast<size_t>(FAST_SYMBOLS_MAX)) return false;
    symbol_offsets.push_back(offset);
    p.symbols = static_cast<int>(symbol_offsets.size());
    *id = static_cast<uint16_t>(symbol_offsets.size() - 1);
    return true;
  }

  uint16_t var_of(uint32_t i) {
    ExprValue cell;
    ev_set_varref(ref(i), &cell);
    for (size_t k = 0; k < p.vars.size(); ++k) {
      if (std::memcmp(&p.vars[k].ref, &cell, sizeof cell) == 0) return static_cast<uint16_t>(k);
    }
    FastVar v;
    v.ref = cell;
    v.number = static_cast<uint16_t>(ref(i).number);
    p.vars.push_back(v);
    return static_cast<uint16_t>(p.vars.size() - 1);
  }

  // Cells taken and left by an instruction; false for jumps and the end.
  bool effect(uint32_t i, int* pops, int* pushes) const {
    switch (op[i]) {
      case OP_PUSH_REAL:
      case OP_PUSH_STRING:
      case OP_PUSH_SMALL:
      case OP_PUSH_INT:
      case OP_PUSH_VAR:
      case OP_PUSH_REF:
      case OP_PUSH_STRING_HIGH:
      case OP_PUSH_STRING_MAPPED:
      case OP_PUSH_SYMBOL:
      case OP_NEW_LIST:
      case OP_NEW_PROPLIST:
        *pops = 0, *pushes = 1;
        return true;
      case OP_UNARY:
      case OP_ASSIGN_VAR:
      case OP_ICON_VAR:
      case OP_ICON_REF:
        *pops = 1, *pushes = 1;
        return true;
      case OP_BINARY:
      case OP_DROP_BELOW:
      case OP_LIST_APPEND:
      case OP_INDEX:
      case OP_ASSIGN_REF:
        *pops = 2, *pushes = 1;
        return true;
      case OP_RELATION:
        *pops = 2, *pushes = 2;
        return true;
      case OP_PROP_APPEND:
      case OP_STORE_INDEX:
        *pops = 3, *pushes = 1;
        return true;
      case OP_POP:
        *pops = 1, *pushes = 0;
        return true;
      case OP_CALL: {
        int16_t d[2];
        std::memcpy(d, data(i), 4);
        *pops = d[0] < 0 ? 0 : d[0], *pushes = 1;
        return true;
      }
      case OP_DUP: {
        const int n = operand[i] < 0 ? -operand[i] : operand[i];
        *pops = n, *pushes = 2 * n;
        return true;
      }
      default:
        return false;
    }
  }
  // Where the straight code that leaves the one cell on top before
  // instruction k begins; -1 when it cannot be told.
  int start_of_value(uint32_t k) const {
    int need = 1;
    for (int j = static_cast<int>(k) - 1; j >= 0; --j) {
      int pops = 0, pushes = 0;
      if (!effect(static_cast<uint32_t>(j), &pops, &pushes)) return -1;
      need -= pushes;
      if (need < 0) return -1;
      need += pops;
      if (need == 0) return j;
    }
    return -1;
  }
  // The reference pushed below the value that instruction k takes.
  int ref_below_value(uint32_t k, int values) const {
    int at = static_cast<int>(k);
    for (int v = 0; v < values; ++v) {
      at = start_of_value(static_cast<uint32_t>(at));
      if (at < 0) return -1;
    }
    const int r = start_of_value(static_cast<uint32_t>(at));
    return r >= 0 && r == at - 1 && is_user_ref(static_cast<uint32_t>(r)) ? r : -1;
  }
  // A counting loop's variable from the jump to its first assignment: the
  // loop pushes the reference, a copy of it and the first value.
  int loop_ref(int jump, uint32_t to) const {
    if (jump < 0 || !is(static_cast<uint32_t>(jump), OP_JUMP) ||
        static_cast<uint16_t>(operand[static_cast<uint32_t>(jump)]) != to)
      return -1;
    const int first = start_of_value(static_cast<uint32_t>(jump));
    if (first < 2 || !is(static_cast<uint32_t>(first - 1), OP_DUP) ||
        operand[static_cast<uint32_t>(first - 1)] != 1)
      return -1;
    return is_user_ref(static_cast<uint32_t>(first - 2)) ? first - 2 : -1;
  }

  // The second operand of a fused instruction: a number, a user variable or
  // a symbol.
  bool operand_of(uint32_t i, FastInsn* f, bool symbols) {
    if (is_int_push(i)) {
      f->from = FX_FROM_CELL;
      ev_set_integer(int_of(i), &f->cell);
      return true;
    }
    if (is_user_push(i)) {
      f->from = FX_FROM_VAR;
      f->var2 = var_of(i);
      return true;
    }
    if (symbols && is(i, OP_PUSH_SYMBOL) && symbol_of(static_cast<uint16_t>(operand[i]), &f->var2)) {
      f->from = FX_FROM_SYMBOL;
      f->offset = static_cast<uint16_t>(operand[i]);
      return true;
    }
    return false;
  }

  // The fused or single instruction at i; answers how many it covers.
  uint32_t decode_at(uint32_t i, FastInsn* f) {
    f->first = static_cast<uint16_t>(i);
    // var := var ^ "literal"
    if (whole(i, 6) && is_user_ref(i) && is(i + 1, OP_PUSH_VAR) &&
        std::memcmp(data(i), data(i + 1), 6) == 0 &&
        (is(i + 2, OP_PUSH_STRING) || is(i + 2, OP_PUSH_STRING_HIGH)) && is(i + 3, OP_BINARY) &&
        operand[i + 3] == 35 && is(i + 4, OP_ASSIGN_REF) && is(i + 5, OP_POP)) {
      const uint16_t at = static_cast<uint16_t>(operand[i + 2]);
      f->op = FX_APPEND;
      f->var = var_of(i);
      f->offset = at;
      f->length = static_cast<uint16_t>(strnlen(reinterpret_cast<const char*>(b + at), size - at));
      return 6;
    }
    // var := var ^ other ^ "literal", as a text is built from numbers
    if (whole(i, 8) && is_user_ref(i) && is(i + 1, OP_PUSH_VAR) &&
        std::memcmp(data(i), data(i + 1), 6) == 0 && is_user_push(i + 2) &&
        std::memcmp(data(i), data(i + 2), 6) != 0 && is(i + 3, OP_BINARY) && operand[i + 3] == 35 &&
        (is(i + 4, OP_PUSH_STRING) || is(i + 4, OP_PUSH_STRING_HIGH)) && is(i + 5, OP_BINARY) &&
        operand[i + 5] == 35 && is(i + 6, OP_ASSIGN_REF) && is(i + 7, OP_POP)) {
      const uint16_t at = static_cast<uint16_t>(operand[i + 4]);
      f->op = FX_APPEND_VAR;
      f->var = var_of(i);
      f->from = FX_FROM_VAR;
      f->var2 = var_of(i + 2);
      f->offset = at;
      f->length = static_cast<uint16_t>(strnlen(reinterpret_cast<const char*>(b + at), size - at));
      return 8;
    }
    // A counting loop's next value: DUP 1, DUP -1, 1, + or -.
    if (whole(i, 4) && is(i, OP_DUP) && operand[i] == 1 && is(i + 1, OP_DUP) && operand[i + 1] == -1 &&
        is(i + 2, OP_PUSH_SMALL) && operand[i + 2] == 1 && is(i + 3, OP_BINARY) &&
        (operand[i + 3] == 5 || operand[i + 3] == 6)) {
      const int r = loop_ref(static_cast<int>(i) - 1, i + 4);
      if (r >= 0) {
        f->op = FX_STEP;
        f->var = var_of(static_cast<uint32_t>(r));
        f->operand = operand[i + 3] == 5 ? 1 : -1;
        return 4;
      }
    }
    // Its assignment and test: ASSIGN_REF, the bound, the relation, the
    // drop of the value and the exit.
    if (whole(i, 5) && is(i, OP_ASSIGN_REF) && is(i + 2, OP_RELATION) && is(i + 3, OP_DROP_BELOW) &&
        is(i + 4, OP_JUMP_FALSE)) {
      const int r = loop_ref(static_cast<int>(i) - 5, i);
      if (r >= 0 && operand_of(i + 1, f, false)) {
        f->op = FX_TEST;
        f->var = var_of(static_cast<uint32_t>(r));
        f->operand = operand[i + 2];
        f->target = static_cast<uint16_t>(operand[i + 4]);
        return 5;
      }
      f->from = FX_FROM_CELL;
    }
    // var := ... op ...: the operator, the assignment and the drop.
    if (whole(i, 3) && is(i, OP_BINARY) && is(i + 1, OP_ASSIGN_REF) && is(i + 2, OP_POP)) {
      const int r = ref_below_value(i + 1, 1);
      if (r >= 0) {
        f->op = FX_BINARY_ASSIGN;
        f->operand = operand[i];
        f->var = var_of(static_cast<uint32_t>(r));
        return 3;
      }
    }
    if (whole(i, 4) && is_int_push(i) && is(i + 1, OP_BINARY) && is(i + 2, OP_ASSIGN_REF) &&
        is(i + 3, OP_POP)) {
      const int r = ref_below_value(i + 2, 1);
      if (r >= 0) {
        f->op = FX_CELL_ASSIGN;
        ev_set_integer(int_of(i), &f->cell);
        f->operand = operand[i + 1];
        f->var = var_of(static_cast<uint32_t>(r));
        return 4;
      }
    }
    if (whole(i, 3) && is_user_push(i) && is_int_push(i + 1) && is(i + 2, OP_BINARY)) {
      f->op = FX_VAR_BINARY;
      f->var = var_of(i);
      ev_set_integer(int_of(i + 1), &f->cell);
      f->operand = operand[i + 2];
      return 3;
    }
    if (whole(i, 3) && is_user_push(i) && is(i + 2, OP_INDEX)) {
      const uint16_t var = var_of(i);
      if (operand_of(i + 1, f, true)) {
        f->op = FX_INDEX_VAR;
        f->var = var;
        return 3;
      }
    }
    if (whole(i, 2) && is_int_push(i) && is(i + 1, OP_BINARY)) {
      f->op = FX_BINARY_CELL;
      ev_set_integer(int_of(i), &f->cell);
      f->operand = operand[i + 1];
      return 2;
    }
    // var := var ...: the reference and the value, unless the value starts
    // a larger step of its own.
    if (whole(i, 2) && is_user_ref(i) && is(i + 1, OP_PUSH_VAR) &&
        std::memcmp(data(i), data(i + 1), 6) == 0) {
      FastInsn next;
      if (decode_at(i + 1, &next) == 1 && next.op == FX_PUSH_VAR) {
        f->op = FX_PUSH_REF_VAR;
        f->var = var_of(i);
        ev_set_varref(ref(i), &f->cell);
        return 2;
      }
    }
    if (whole(i, 2) && is(i, OP_ASSIGN_REF) && is(i + 1, OP_POP)) {
      const int r = ref_below_value(i, 1);
      f->count = 2;
      if (r < 0) return 2;  // interpreted, which does the drop as well
      f->op = FX_ASSIGN_POP;
      f->var = var_of(static_cast<uint32_t>(r));
      return 2;
    }
    if (whole(i, 2) && is(i, OP_STORE_INDEX) && is(i + 1, OP_POP)) {
      const int r = ref_below_value(i, 2);
      if (r >= 0) {
        f->op = FX_STORE_INDEX;
        f->var = var_of(static_cast<uint32_t>(r));
        return 2;
      }
    }
    switch (op[i]) {
      case OP_END:
        f->op = FX_END;
        break;
      case OP_PUSH_SMALL:
      case OP_PUSH_INT:
        f->op = FX_PUSH_CELL;
        ev_set_integer(int_of(i), &f->cell);
        break;
      case OP_PUSH_REAL: {
        double d;
        std::memcpy(&d, data(i), 8);
        f->op = FX_PUSH_CELL;
        ev_set_real(d, &f->cell);
        break;
      }
      case OP_PUSH_REF:
        f->op = FX_PUSH_CELL;
        ev_set_varref(ref(i), &f->cell);
        break;
      case OP_PUSH_STRING:
      case OP_PUSH_STRING_HIGH:
        f->op = FX_PUSH_TEXT;
        f->offset = static_cast<uint16_t>(operand[i]);
        break;
      case OP_PUSH_SYMBOL:
        if (symbol_of(static_cast<uint16_t>(operand[i]), &f->var2)) {
          f->op = FX_PUSH_SYMBOL;
          f->offset = static_cast<uint16_t>(operand[i]);
        }
        break;
      case OP_PUSH_VAR:
        if (is_user_push(i)) {
          f->op = FX_PUSH_VAR;
          f->var = var_of(i);
        }
        break;
      case OP_BINARY:
        f->op = FX_BINARY;
        f->operand = operand[i];
        break;
      case OP_POP:
        f->op = FX_POP;
        break;
      case OP_JUMP:
        f->op = FX_JUMP;
        f->target = static_cast<uint16_t>(operand[i]);
        break;
      case OP_JUMP_FALSE:
        f->op = FX_JUMP_FALSE;
        f->target = static_cast<uint16_t>(operand[i]);
        break;
      case OP_CALL: {
        int16_t d[2];
        std::memcpy(d, data(i), 4);
        f->op = FX_CALL;
        f->operand = d[0] < 0 ? 0 : d[0];
        f->var = static_cast<uint16_t>(d[1]);
        break;
      }
      case OP_AND_JUMP:
      case OP_OR_JUMP:
        f->op = FX_AND_JUMP;
        f->operand = op[i] == OP_AND_JUMP ? 1 : 0;
        f->target = static_cast<uint16_t>(operand[i]);
        break;
      default:
        break;
    }
    return 1;
  }

  void decode() {
    const uint32_t n = p.count;
    op.resize(n);
    operand.resize(n);
    target.assign(n + 1, false);
    for (uint32_t i = 0; i < n; ++i) {
      op[i] = static_cast<int16_t>(rd16(b + p.begin + 4 * i));
      operand[i] = static_cast<int16_t>(rd16(b + p.begin + 4 * i + 2));
      if (op[i] == OP_JUMP || op[i] == OP_JUMP_FALSE || op[i] == OP_AND_JUMP || op[i] == OP_OR_JUMP) {
        const uint16_t t = static_cast<uint16_t>(operand[i]);
        if (t < n) target[t] = true;
      }
    }
    p.fast_of.assign(n + 1, -1);
    for (uint32_t i = 0; i < n;) {
      FastInsn f;
      const uint32_t covered = decode_at(i, &f);
      f.count = static_cast<uint16_t>(covered);
      p.fast_of[i] = static_cast<int32_t>(p.code.size());
      p.code.push_back(f);
      i += covered;
    }
    FastInsn end;
    end.op = FX_END;
    end.first = static_cast<uint16_t>(n);
    end.count = 0;
    p.fast_of[n] = static_cast<int32_t>(p.code.size());
    p.code.push_back(end);
    // A step followed by its test runs as one instruction when the loop
    // jumps back; the test stays for the loop's first entry.
    for (size_t k = 0; k + 1 < p.code.size(); ++k) {
      FastInsn& step = p.code[k];
      const FastInsn& test = p.code[k + 1];
      if (step.op != FX_STEP || test.op != FX_TEST || step.var != test.var) continue;
      const int16_t by = step.operand;
      const uint16_t first = step.first, count = step.count;
      step = test;
      step.op = FX_LOOP;
      step.length = static_cast<uint16_t>(by);
      step.first = first;
      step.count = count;
    }
    // The variables are all known now: instructions point at theirs.
    for (FastInsn& f : p.code) {
      if (f.op == FX_CALL) continue;
      if (f.var < p.vars.size()) f.v = &p.vars[f.var];
      if (f.from == FX_FROM_VAR && f.var2 < p.vars.size()) f.v2 = &p.vars[f.var2];
    }
    // Jumps go to the form's instructions; past the end is the end.
    for (FastInsn& f : p.code) {
      if (f.op != FX_JUMP && f.op != FX_JUMP_FALSE && f.op != FX_AND_JUMP && f.op != FX_TEST &&
          f.op != FX_LOOP)
        continue;
      const uint32_t t = static_cast<uint32_t>(f.target);
      const int32_t to = t < n ? p.fast_of[t] : p.fast_of[n];
      if (to < 0) {
        f.op = FX_ORIGINAL;  // cannot happen with fusing kept off jump targets
        continue;
      }
      f.target = to;
    }
  }
};

}  // namespace

namespace {
// Whether a block jumps back anywhere (read within its size: the block is
// not known to be sound yet).
bool has_loop(const uint8_t* block, uint32_t size) {
  if (size < static_cast<uint32_t>(CODE_HEADER_SIZE)) return false;
  const uint32_t begin = ev_code_begin(block), end = ev_code_end(block);
  if (begin > end || end > size) return false;
  for (uint32_t at = begin; at + 4 <= end; at += 4) {
    const int16_t op = static_cast<int16_t>(rd16(block + at));
    if ((op == OP_JUMP || op == OP_JUMP_FALSE) && rd16(block + at + 2) <= (at - begin) / 4) return true;
  }
  return false;
}

bool known_sound(const uint8_t* block, uint32_t size) {
  auto it = g_sound.find(block);
  return it != g_sound.end() && it->second.size() == size && std::memcmp(it->second.data(), block, size) == 0;
}

// Checks a block that is to be interpreted, and remembers it when sound.
bool note_if_sound(const uint8_t* block, uint32_t size) {
  if (!ev_code_is_sound(block, size)) {
    g_sound.erase(block);
    return false;
  }
  if (g_sound.size() >= kSoundLimit) g_sound.clear();
  g_sound[block].assign(block, block + size);
  return true;
}
}  // namespace

bool ev_only_read_by_call(const uint8_t* b, uint32_t at, uint32_t end) {
  int above = 0;  // cells pushed on top of the one in question
  for (int steps = 0; steps < 12 && at + 4 <= end; ++steps, at += 4) {
    const int16_t op = static_cast<int16_t>(rd16(b + at));
    const uint8_t* data = b + rd16(b + at + 2);
    switch (op) {
      case OP_PUSH_REAL:
      case OP_PUSH_STRING:
      case OP_PUSH_STRING_HIGH:
      case OP_PUSH_STRING_MAPPED:
      case OP_PUSH_SMALL:
      case OP_PUSH_INT:
      case OP_PUSH_SYMBOL:
        ++above;
        break;
      case OP_PUSH_VAR: {
        VariableRef ref;
        std::memcpy(&ref, data, 6);
        if (is_system_number(ref.number)) return false;
        ++above;
        break;
      }
      case OP_CALL: {
        int16_t d[2];
        std::memcpy(d, data, 4);
        const int argc = d[0] < 0 ? 0 : d[0];
        if (!sysfunc_reads_arguments_only(static_cast<uint16_t>(d[1]))) return false;
        if (argc > above) return true;
        above -= argc - 1;  // its arguments give way to its result
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

bool ev_fast_program(const uint8_t* block, uint32_t size, std::shared_ptr<FastProgram>* out) {
  out->reset();
  // Straight code is interpreted without a form of its own.
  if (g_fast_mode != EV_FAST_ALWAYS && known_sound(block, size)) return true;
  if (g_fast_mode == EV_FAST_OFF || (g_fast_mode == EV_FAST_LOOPS && !has_loop(block, size)))
    return note_if_sound(block, size);
  auto it = g_cache.find(block);
  if (it != g_cache.end()) {
    // The same bytes: sound as they were when decoded.
    const std::vector<uint8_t>& bytes = it->second->bytes;
    if (bytes.size() == size && std::memcmp(bytes.data(), block, size) == 0) {
      *out = it->second;
      return true;
    }
    g_cache.erase(it);
  }
  if (!ev_code_is_sound(block, size)) return false;
  auto program = std::make_shared<FastProgram>();
  program->bytes.assign(block, block + size);
  program->begin = ev_code_begin(block);
  program->count = (ev_code_end(block) - program->begin) / 4;
  Decoder{block, size, *program, {}, {}, {}, {}}.decode();
  if (g_cache.size() >= kCacheLimit) g_cache.clear();
  g_cache.emplace(block, program);
  *out = std::move(program);
  return true;
}

void ev_fast_resolve(FastProgram& program, IconId context) {
  const uint32_t file = context & 0xFFFF0000u;
  uint32_t running = ex_running_stamp();
  const uint32_t layout = ut_layout_stamp();
  if (program.file == file && program.running_stamp == running && program.layout_stamp == layout) return;
  // Making one variable's cell may move those found before it: again until
  // nothing moves.
  do {
    running = ex_running_stamp();
    for (FastVar& v : program.vars) v.slot = ex_running_slot(context, v.number);
  } while (running != ex_running_stamp());
  program.file = file;
  program.running_stamp = running;
  program.layout_stamp = layout;
}

int ev_set_fast_form(int mode) {
  const int before = g_fast_mode;
  g_fast_mode = mode;
  g_cache.clear();
  g_sound.clear();
  return before;
}

void ev_fast_forget() {
  g_cache.clear();
  g_sound.clear();
}
