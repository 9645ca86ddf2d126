// The math system functions.
#include "expr/sfmath.h"

#include <cmath>
#include <cstring>

#include "expr/list.h"

namespace {

// Supplies arithmetic to the expression evaluator through a table that pairs function numbers with
// bodies. Functions whose answer may be an integer or a real write it to a result cell; those with
// a fixed result type return int32_t or double. The real-valued ones read their arguments through
// arg_real, so a missing argument counts as 0.0. Minimum, maximum, sum and average share one walk
// over a list or the argument row. The only state kept between calls is the random generator's,
// which the seeding function replaces and every draw advances.
uint32_t g_random_state = 1;

// Anything not tagged real is read as an integer, so callers pass numbers or convert first, as
// best_of does.
double real_of(const ExprValue* v) {
  return v->kind == VK_REAL ? ev_real(v) : static_cast<double>(ev_integer(v));
}

ExprValue* number_abs(ExprValue* cell, int argc, ExprValue* args) {
  if (argc < 1) return cell;
  if (args[0].kind == VK_REAL)
    ev_set_real(std::fabs(ev_real(&args[0])), cell);
  else {
    // The negation is done unsigned because negating -2147483648 as a signed int would overflow;
    // that one value comes back unchanged.
    const int32_t x = ev_integer(&args[0]);
    ev_set_integer(x < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x, cell);
  }
  return cell;
}

// Drops the fraction and keeps the low 32 bits, so 4294967301.0 gives 5 and -2.7 gives -2. The
// range test must come first: converting a double that does not fit in 64 bits is undefined
// behaviour.
int32_t truncate32(double d) {
  if (std::isnan(d) || d >= 9.2e18 || d <= -9.2e18) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::trunc(d))));
}

int32_t integer_int(int argc, ExprValue* args) {
  if (argc < 1) return 0;
  return args[0].kind == VK_REAL ? truncate32(ev_real(&args[0])) : ev_integer(&args[0]);
}

double arg_real(int argc, ExprValue* args, int i) {
  return i < argc ? real_of(&args[i]) : 0.0;
}

// With 1.0 as the second argument, atan2 equals the plain arctangent, in radians.
double real_atan(int argc, ExprValue* args) {
  return std::atan2(arg_real(argc, args, 0), 1.0);
}
double real_cos(int argc, ExprValue* args) {
  return std::cos(arg_real(argc, args, 0));
}
double real_sin(int argc, ExprValue* args) {
  return std::sin(arg_real(argc, args, 0));
}
double real_tan(int argc, ExprValue* args) {
  return std::tan(arg_real(argc, args, 0));
}
// Raising 2 to x·log2(e) loses the product's rounding error times x: at 700
// the result was up to 256 units in the last place off. exp is exact to one.
double real_exp(int argc, ExprValue* args) {
  return std::exp(arg_real(argc, args, 0));
}
// The base 2 logarithm times ln 2 gives the natural one. Zero gives minus infinity and a negative
// number gives NaN; neither is filtered here.
double real_ln(int argc, ExprValue* args) {
  return std::log2(arg_real(argc, args, 0)) * 0.6931471805599453;
}
double real_exp10(int argc, ExprValue* args) {
  return std::pow(10.0, arg_real(argc, args, 0));
}
// Same method as real_ln, with log10(2) as the factor: 1000 has a base 2 logarithm of about 9.966,
// which becomes 3.
double real_log10(int argc, ExprValue* args) {
  return std::log2(arg_real(argc, args, 0)) * 0.30102999566398120;
}
// The sign is dropped before the root, so -9 gives 3 instead of NaN.
double real_sqrt(int argc, ExprValue* args) {
  return std::sqrt(std::fabs(arg_real(argc, args, 0)));
}
double real_asin(int argc, ExprValue* args) {
  return std::asin(arg_real(argc, args, 0));
}
double real_acos(int argc, ExprValue* args) {
  return std::acos(arg_real(argc, args, 0));
}

// NaN fails both comparisons and so gives 0.
int32_t integer_sign(int argc, ExprValue* args) {
  const double x = arg_real(argc, args, 0);
  return x < 0 ? -1 : (x > 0 ? 1 : 0);
}

// Scales by a power of ten, rounds half away from zero, and scales back. 2.345 with 1 decimal
// becomes 23.45, then 23.95, then 23, and gives 2.3. With -2 decimals, 1250 becomes 12.5, then 13,
// and gives 1300.
double real_round(int argc, ExprValue* args) {
  const double x = arg_real(argc, args, 0);
  double factor = 1.0;
  if (argc >= 2) {
    int32_t d = ev_integer(&args[1]);
    // The magnitude is taken unsigned so that -2147483648 has one too.
    uint32_t e = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
    double power = 1.0, square = 10.0;
    // Raises 10 to e by repeated squaring, so even a huge e takes at most 32 rounds. For e = 5
    // (binary 101) the power picks up 10 and then 10000.
    while (e) {
      if (e & 1) power *= square;
      square *= square;
      e >>= 1;
    }
    factor = d < 0 ? 1.0 / power : power;
  }
  double y = x * factor;
  // Past 2^52 a double has no fraction left to round, and a factor that
  // overflowed (or a product that did) would make the result infinite or
  // not a number: x is already as round as the decimals ask.
  if (!std::isfinite(y) || std::fabs(y) >= 4503599627370496.0) return x;
  // A factor that underflowed to 0 rounds everything to the nearest multiple
  // of a power of ten past any double: 0, not 0 divided by 0.
  if (factor == 0.0) return 0.0;
  // Adding half toward the value's own sign and then cutting the fraction rounds halves away from
  // zero: -2.5 becomes -3.0.
  y = y > 0 ? y + 0.5 : y - 0.5;
  double whole = 0;
  std::modf(y, &whole);
  return whole / factor;
}

ExprValue* number_mod(ExprValue* cell, int argc, ExprValue* args) {
  if (argc < 2) {
    ev_set_integer(0, cell);
    return cell;
  }
  // Two integers give an integer remainder with the dividend's sign: -7 and 3 give -1. One real
  // argument is enough to switch to fmod, where a zero divisor gives NaN instead of 0.
  if (args[0].kind == VK_INTEGER && args[1].kind == VK_INTEGER) {
    const int32_t x = ev_integer(&args[0]), y = ev_integer(&args[1]);
    // The one quotient that overflows has remainder 0.
    ev_set_integer(y == 0 || (y == -1) ? 0 : x % y, cell);
  } else {
    ev_set_real(std::fmod(real_of(&args[0]), real_of(&args[1])), cell);
  }
  return cell;
}

// Arguments are the two limits, in either order, and a step. Step 0 draws a real between the
// limits; otherwise the result is the low limit plus a whole number of steps. Each call advances
// the shared generator once.
ExprValue* number_random(ExprValue* cell, int argc, ExprValue* args) {
  double low = arg_real(argc, args, 0), high = arg_real(argc, args, 1);
  double units = std::fabs(arg_real(argc, args, 2));
  if (high < low) std::swap(low, high);
  if (units == 0.0) {
    // Dividing by 32767, the largest draw, lets the result reach both limits.
    const double r = sf_random_next() / 32767.0;
    ev_set_real(low + (high - low) * r, cell);
    return cell;
  }
  // k is the number of whole steps that fit, and top is the last value reachable. Limits 1 and 10
  // with step 4 give k = 2 and top = 9, so the results are 1, 5 and 9.
  double k = 0;
  std::modf((high - low) / units, &k);
  const double top = units * k + low;
  // Dividing by 32768 keeps r below 1. The range is widened by one step, so top gets as wide a
  // share of the draws as the other values: with 1, 10 and 4, x runs from 0 to just under 12 and
  // gives step 0, 1 or 2.
  const double r = sf_random_next() / 32768.0;
  const double x = (top - low + units) * r;
  double whole = 0;
  std::modf(x / units, &whole);
  const double result = whole * units + low;
  double fraction_part = std::modf(result, &whole);
  // A whole result is stored as an integer, even when the limits or step were reals. The size test
  // comes with it because the cast to int32_t needs a value in range.
  if (std::fabs(result) < 2147483647.0 && fraction_part == 0.0)
    ev_set_integer(static_cast<int32_t>(result), cell);
  else
    ev_set_real(result, cell);
  return cell;
}

// The values of an aggregate: a single list argument gives its top-level
// elements (a property list its values), else the arguments themselves.
template <class F>
void for_each_value(int argc, ExprValue* args, bool backward, F f) {
  // A lone list argument is opened up, and a list value without an object visits nothing. With two
  // or more arguments a list among them is passed to f as it is.
  if (argc == 1 && ev_is_list_kind(args[0].kind)) {
    ListObjectBase* o = list_object(&args[0]);
    if (!o) return;
    const bool props = args[0].kind == VK_PROPLIST || args[0].kind == VK_OBJECT;
    const int n = o->Count();
    for (int k = 0; k < n; ++k) {
      // List positions start at 1: with three elements, backward visits 3, 2, 1. Separate
      // arguments are visited in forward order whatever the flag says.
      const int i = backward ? n - k : k + 1;
      ExprValue e;
      ev_init_value(&e);
      if (props)
        static_cast<PropList*>(o)->values().GetAt(i, &e);
      else
        o->GetAt(i, &e);
      f(&e);
      // The element is released once f returns, so f must copy what it wants to keep.
      ev_free_value(&e);
    }
    return;
  }
  for (int i = 0; i < argc; ++i) f(&args[i]);
}

ExprValue* best_of(ExprValue* cell, int argc, ExprValue* args, bool smallest) {
  double best = smallest ? 2147483647.0 : -2147483648.0;
  bool found = false;
  ExprValue winner;
  ev_set_integer(0, &winner);
  for_each_value(argc, args, true, [&](ExprValue* v) {
    // Works on a copy, so the caller's value keeps its kind when text is converted to a number.
    ExprValue n;
    ev_copy_value(&n, v);
    if (n.kind != VK_INTEGER && n.kind != VK_REAL) ev_convert_value(&n, VK_NUMBER);
    const double x = real_of(&n);
    // The comparison is strict, so the first of two equal values visited wins; in a list, walked
    // from the back, that is the later one. The winner keeps its own kind, integer or real.
    if (smallest ? x < best : x > best) {
      best = x;
      ev_free_value(&winner);
      // Ownership of the copy passes to winner, so n is freed only on the other branch.
      winner = n;
      found = true;
    } else {
      ev_free_value(&n);
    }
  });
  *cell = winner;
  if (!found) ev_set_integer(0, cell);
  return cell;
}

ExprValue* number_min(ExprValue* cell, int argc, ExprValue* args) {
  return best_of(cell, argc, args, true);
}
ExprValue* number_max(ExprValue* cell, int argc, ExprValue* args) {
  return best_of(cell, argc, args, false);
}

void sum_and_count(int argc, ExprValue* args, int32_t* sum, int32_t* count) {
  // The sum is unsigned so that overflow wraps: 2147483647 plus 1 gives -2147483648.
  uint32_t s = 0;
  int32_t n = 0;
  for_each_value(argc, args, false, [&](ExprValue* v) {
    ExprValue x;
    ev_copy_value(&x, v);
    // Each value becomes an integer before it is added, so fractions do not build up across the
    // list.
    ev_convert_value(&x, VK_INTEGER);
    s += static_cast<uint32_t>(ev_integer(&x));
    ++n;
  });
  *sum = static_cast<int32_t>(s);
  *count = n;
}

int32_t integer_sum(int argc, ExprValue* args) {
  int32_t s = 0, n = 0;
  sum_and_count(argc, args, &s, &n);
  return s;
}

// The division drops the fraction: 3 and 4 average to 3. An empty list gives 0, not a division by
// zero.
int32_t integer_average(int argc, ExprValue* args) {
  int32_t s = 0, n = 0;
  sum_and_count(argc, args, &s, &n);
  return n ? static_cast<int32_t>(static_cast<int64_t>(s) / n) : 0;
}

ExprValue* number_number(ExprValue* cell, int argc, ExprValue* args) {
  ev_set_integer(0, cell);
  if (argc < 1) return cell;
  ev_copy_value(cell, &args[0]);
  ev_convert_value(cell, VK_NUMBER);
  // A value that does not convert to a number is released and answered as integer 0.
  if (cell->kind != VK_INTEGER && cell->kind != VK_REAL) {
    ev_free_value(cell);
    ev_set_integer(0, cell);
  }
  return cell;
}

double real_real(int argc, ExprValue* args) {
  if (argc < 1) return 0.0;
  ExprValue v;
  ev_copy_value(&v, &args[0]);
  ev_convert_value(&v, VK_REAL);
  const double d = v.kind == VK_REAL ? ev_real(&v) : 0.0;
  ev_free_value(&v);
  return d;
}

double real_fraction(int argc, ExprValue* args) {
  const double x = arg_real(argc, args, 0);
  return x - truncate32(x);
}

}  // namespace

// One step of the generator; unsigned arithmetic makes the state wrap modulo 2^32. From the
// starting state 1 the new state is 2745024, whose bits 16 to 30 give 41.
int sf_random_next() {
  g_random_state = g_random_state * 214013u + 2531011u;
  return static_cast<int>((g_random_state >> 16) & 0x7FFF);
}

// The same seed replays the same sequence, for number_random and for any other caller of
// sf_random_next.
void sf_random_seed(uint32_t seed) {
  g_random_state = seed;
}

// The numbers have gaps, so an entry is identified by its number and not by its position in the
// table.
const SfBody kSfmathBodies[] = {
    {31000, sf_entry(number_abs)},    {31001, sf_entry(integer_int)},  {31002, sf_entry(real_atan)},
    {31003, sf_entry(real_cos)},      {31004, sf_entry(real_sin)},     {31005, sf_entry(real_tan)},
    {31006, sf_entry(real_exp)},      {31007, sf_entry(real_ln)},      {31008, sf_entry(real_exp10)},
    {31009, sf_entry(real_log10)},    {31010, sf_entry(integer_sign)}, {31011, sf_entry(real_sqrt)},
    {31013, sf_entry(real_round)},    {31014, sf_entry(number_mod)},   {31042, sf_entry(number_random)},
    {31094, sf_entry(real_asin)},     {31095, sf_entry(real_acos)},    {31223, sf_entry(number_min)},
    {31224, sf_entry(number_max)},    {31232, sf_entry(integer_sum)},  {31233, sf_entry(integer_average)},
    {31234, sf_entry(real_fraction)}, {31237, sf_entry(real_real)},    {31238, sf_entry(number_number)},
};
const int kSfmathBodyCount = static_cast<int>(sizeof kSfmathBodies / sizeof kSfmathBodies[0]);
