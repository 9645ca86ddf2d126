// Value cells: storage forms, conversions between kinds, truth, equality and
// order.
#include <cmath>

#include "expr/evliteral.h"
#include "expr_test_util.h"
#include "store/rmlru.h"
#include "store/store_test_util.h"

namespace {

using expr_test::ExprTest;
using ValueTest = ExprTest;

TEST(StringLiteral, QuotesAndBackslashesAreEscapedAtAnyLength) {
  const struct {
    std::string text, literal;
  } cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\media\\clip.mov", "\"C:\\\\media\\\\clip.mov\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ev_string_literal(c.text), c.literal) << c.text;
  // Every character escaped still fits: nothing is cut.
  const std::string many(600, '\\');
  // 600 backslashes double to 1200 characters, and the two enclosing quotes bring the literal to
  // 1202.
  EXPECT_EQ(ev_string_literal(many), "\"" + std::string(1200, '\\') + "\"");
}

TEST_F(ValueTest, ZeroCellIsTheEmptyStringAndShortTextsStayInline) {
  ExprValue zero{};
  EXPECT_TRUE(ev_is_empty(&zero));
  EXPECT_EQ(text_of(zero), "");
  // Emptiness depends on the kind as well as the contents: an integer zero is a value, so it must
  // not pass for the empty string.
  ExprValue i = num(0);
  EXPECT_FALSE(ev_is_empty(&i));

  // The number at offset 4 counts the closing NUL. Seven characters give 8 and still fit in the
  // cell; eight characters give 9 and go to a block of their own.
  ExprValue seven = str("abcdefg");
  EXPECT_EQ(ev_string_form(&seven), VS_INLINE);
  EXPECT_EQ(ev_get_i32(&seven, 4), 8);
  ExprValue eight = str("abcdefgh");
  EXPECT_EQ(ev_string_form(&eight), VS_BLOCK);
  EXPECT_EQ(ev_get_i32(&eight, 4), 9);
  // The locked pointer is read before the matching unlock, which has to come before the cell is
  // freed below.
  EXPECT_STREQ(ex_lock_value_text(&eight), "abcdefgh");
  ex_unlock_value_text(&eight);

  // A copy of any form is a fresh cell that owns its text.
  ExprValue copy;
  EXPECT_EQ(ev_copy_value(&copy, &eight), 0);
  // The source is freed before the copy is read, so a copy that merely shared the block would fail
  // here.
  ev_free_value(&eight);
  EXPECT_EQ(text_of(copy), "abcdefgh");
  ev_free_value(&copy);

  const char literal[] = "a literal of compiled code";
  ExprValue borrowed;
  ev_set_string_borrowed(&borrowed, literal);
  ExprValue owned;
  // Copying a borrowed cell makes a real block for the 26 characters, so the copy doesn't depend
  // on how long the literal lives.
  ev_copy_value(&owned, &borrowed);
  EXPECT_EQ(ev_string_form(&owned), VS_BLOCK);
  EXPECT_EQ(text_of(owned), literal);
  ev_free_value(&owned);
  ev_free_value(&borrowed);  // owns nothing
}

TEST_F(ValueTest, StringHandleMovesShortTextsInline) {
  ExprValue v;
  // The result is the text size with its NUL: 5 + 1 = 6 here, 13 + 1 = 14 for the longer text, and
  // 1 for a null handle, which yields the empty string. The test hands each handle over and does
  // not free it itself.
  EXPECT_EQ(ev_set_string_handle(&v, str_new_handle("short")), 6);
  EXPECT_EQ(ev_string_form(&v), VS_INLINE);
  EXPECT_EQ(text_of(v), "short");
  EXPECT_EQ(ev_set_string_handle(&v, str_new_handle("a longer text")), 14);
  EXPECT_EQ(ev_string_form(&v), VS_BLOCK);
  ev_free_value(&v);
  EXPECT_EQ(ev_set_string_handle(&v, nullptr), 1);
  EXPECT_TRUE(ev_is_empty(&v));
}

TEST_F(ValueTest, OutOfMemoryKeepsSevenCharacters) {
  // The one allocation that the long text needs is made to fail. The setter then reports 0 and
  // keeps what fits inline, the first seven characters including the trailing blank, so the cell
  // stays valid and there is no block to free.
  win::test::fail_next_allocations(1);
  ExprValue v;
  EXPECT_EQ(ev_set_string(&v, "a text that needs a block"), 0);
  EXPECT_EQ(ev_string_form(&v), VS_INLINE);
  EXPECT_EQ(text_of(v), "a text ");
}

struct StringConversion {
  const char* text;
  // The kind asked for. It differs from the resulting kind just for VK_NUMBER, where the text
  // itself decides between integer and real.
  int kind;
  int result_kind;
  // Held as a double so that one table serves both kinds; the integers listed here are exact in a
  // double.
  double value;
};

TEST_F(ValueTest, StringsConvertToNumbers) {
  // An integer stops at the first character that can't belong to it, so "  -42abc" gives -42, and
  // it saturates, so 99999999999 gives 2147483647. With VK_NUMBER, "1e5" becomes the integer 1,
  // because the exponent alone does not make it a real, while 12345678901 is too large for 32 bits
  // and becomes a real.
  const StringConversion cases[] = {
      {"yes", VK_INTEGER, VK_INTEGER, 1},
      {"YES", VK_INTEGER, VK_INTEGER, 1},
      {"On", VK_INTEGER, VK_INTEGER, 1},
      {"off", VK_INTEGER, VK_INTEGER, 0},
      {"On ", VK_INTEGER, VK_INTEGER, 0},  // the blank makes it no word
      {"tru", VK_INTEGER, VK_INTEGER, 0},
      {"  -42abc", VK_INTEGER, VK_INTEGER, -42},
      {"+7", VK_INTEGER, VK_INTEGER, 7},
      {"x12", VK_INTEGER, VK_INTEGER, 0},
      {"99999999999", VK_INTEGER, VK_INTEGER, 2147483647},
      {"2.5", VK_REAL, VK_REAL, 2.5},
      {"yes", VK_REAL, VK_REAL, 0},  // no boolean words for reals
      {" -1.5e2", VK_REAL, VK_REAL, -150},
      {"junk", VK_REAL, VK_REAL, 0},
      {"10", VK_NUMBER, VK_INTEGER, 10},
      {"1e5", VK_NUMBER, VK_INTEGER, 1},
      {"123456789", VK_NUMBER, VK_INTEGER, 123456789},
      {"12345678901", VK_NUMBER, VK_REAL, 12345678901.0},
      {"3.25", VK_NUMBER, VK_REAL, 3.25},
      {"true", VK_NUMBER, VK_INTEGER, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExprValue v = str(c.text);
    // The conversion changes the cell in place and returns the kind it reached. No row ends as
    // text, so nothing is left to free afterwards.
    EXPECT_EQ(ev_convert_value(&v, c.kind), c.result_kind);
    // Fatal on a mismatch, because the branch below picks the accessor by the expected kind and
    // would read the payload as the wrong type.
    ASSERT_EQ(v.kind, c.result_kind);
    if (c.result_kind == VK_INTEGER)
      EXPECT_EQ(ev_integer(&v), static_cast<int32_t>(c.value));
    else
      EXPECT_DOUBLE_EQ(ev_real(&v), c.value);
  }
}

TEST_F(ValueTest, RegionalDecimalMarkMakesARealThatReadsUpToTheMark) {
  // The regional mark takes part in choosing between integer and real, but the digits are still
  // read up to the comma. "1,5" therefore becomes a real with the value 1.0, not 1.5 and not the
  // integer 1.
  g_intl.decimal_char = ',';
  ExprValue v = str("1,5");
  EXPECT_EQ(ev_convert_value(&v, VK_NUMBER), VK_REAL);
  EXPECT_DOUBLE_EQ(ev_real(&v), 1.0);
}

TEST_F(ValueTest, NumbersConvertToTextIntegersAndSymbols) {
  struct Case {
    ExprValue value;
    const char* text;
    int32_t integer;
  };
  // Reals lose their fraction toward zero, so -2.7 gives -2. A real beyond 32 bits wraps instead
  // of saturating as text does: 5000000000 - 4294967296 = 705032704.
  const Case cases[] = {
      {num(-17), "-17", -17},
      {real(3.0), "3", 3},
      {real(0.5), "0.5", 0},
      {real(-2.7), "-2.7", -2},
      {real(2.7), "2.7", 2},
      {real(1.0 / 3.0), "0.33333333333", 0},
      {real(5e9), "5000000000", static_cast<int32_t>(static_cast<uint32_t>(5000000000ll))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_of(c.value), c.text);
    ExprValue v = c.value;
    ev_convert_value(&v, VK_INTEGER);
    EXPECT_EQ(ev_integer(&v), c.integer);
    // The first conversion overwrote the cell, so the symbol conversion starts again from the
    // original. Plain assignment is enough here, since number cells own nothing.
    v = c.value;
    ev_convert_value(&v, VK_SYMBOL);
    EXPECT_EQ(v.kind, VK_SYMBOL);
    // A number turned into a symbol keeps its integer as the symbol's id, with no lookup by name:
    // 3.0 becomes symbol 3.
    EXPECT_EQ(ev_integer(&v), c.integer);
  }
  ExprValue i = num(4);
  ev_convert_value(&i, VK_REAL);
  EXPECT_EQ(i.kind, VK_REAL);
  EXPECT_EQ(ev_real(&i), 4.0);
}

TEST_F(ValueTest, SymbolsRoundTripThroughText) {
  ExprValue s = sym("abc");
  EXPECT_EQ(text_of(s), "#abc");
  ExprValue t = str("#abc");
  ev_convert_value(&t, VK_SYMBOL);
  EXPECT_EQ(t.kind, VK_SYMBOL);
  EXPECT_EQ(ev_integer(&t), ev_integer(&s));
  // A symbol's name ends at the blank, so "abc def" gives the same id as "abc". The leading # in
  // the case above is likewise not part of the name.
  ExprValue plain = str("abc def");
  ev_convert_value(&plain, VK_SYMBOL);
  EXPECT_EQ(ev_integer(&plain), ev_integer(&s));
  ExprValue empty = str("");
  ev_convert_value(&empty, VK_SYMBOL);
  // Id 0 stands for no name at all.
  EXPECT_EQ(ev_integer(&empty), 0);
  ExprValue as_int = sym("abc");
  ev_convert_value(&as_int, VK_INTEGER);
  // The way back from symbol to integer yields 0 and not the id, although an integer becomes a
  // symbol with its number unchanged.
  EXPECT_EQ(ev_integer(&as_int), 0);
  ExprValue as_real = sym("abc");
  ev_convert_value(&as_real, VK_REAL);
  EXPECT_EQ(ev_real(&as_real), 0.0);
}

TEST_F(ValueTest, ListKindsConvertToTextZeroAndOtherLists) {
  ExprValue r;
  ev_init_value(&r);
  // The call turns r into the cell that holds the new rectangle. The returned pointer is good for
  // direct access, while r is what gets freed later.
  ListObjectBase* rect = list_new_object(VK_RECT, 0, &r);
  ASSERT_NE(rect, nullptr);
  const int32_t numbers[4] = {0, 0, 10, 20};
  static_cast<FixedList*>(rect)->SetAll(numbers);
  ExprValue copy;
  ev_copy_value(&copy, &r);
  // The copy gives up its hold on the rectangle and becomes a plain integer, so it needs no free.
  // The original must still print in full afterwards.
  ev_convert_value(&copy, VK_INTEGER);
  EXPECT_EQ(copy.kind, VK_INTEGER);
  EXPECT_EQ(ev_integer(&copy), 0);
  EXPECT_EQ(text_of(r), "rect(0, 0, 10, 20)");

  // A rectangle to a linear list keeps its four numbers; a list of six to a
  // point takes the first two.
  ev_copy_value(&copy, &r);
  EXPECT_EQ(ev_convert_value(&copy, VK_LIST), VK_LIST);
  EXPECT_EQ(text_of(copy), "[0, 0, 10, 20]");
  ev_free_value(&copy);
  ev_free_value(&r);

  ExprValue l = list_of({num(3), num(4), num(5), num(6), num(7), num(8)});
  EXPECT_EQ(ev_convert_value(&l, VK_POINT), VK_POINT);
  EXPECT_EQ(text_of(l), "point(3, 4)");
  ev_free_value(&l);

  ExprValue n = num(5);
  // A number has no properties to carry over, so the result is an empty property list and the 5 is
  // dropped.
  EXPECT_EQ(ev_convert_value(&n, VK_PROPLIST), VK_PROPLIST);
  EXPECT_EQ(text_of(n), "[:]");
  ev_free_value(&n);
}

TEST_F(ValueTest, Truth) {
  struct Case {
    ExprValue value;
    int32_t truth;
  };
  // The table below takes a bitwise copy of this cell without a reference of its own, so the list
  // is freed once, through l, after the loop.
  ExprValue l = list_of({});
  // Reals are tested as reals: 1e-300 is true although it would truncate to integer 0. NaN is
  // true, a symbol is false, and a list is true even when empty.
  const Case cases[] = {
      {str("yes"), 1}, {str("no"), 0}, {str("12"), 1}, {str("0"), 0},   {str(""), 0},
      {num(0), 0},     {num(-3), 1},   {real(0.0), 0}, {real(-0.0), 0}, {real(1e-300), 1},
      {real(NAN), 1},  {sym("x"), 0},  {l, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ExprValue v;
    // The truth test replaces its cell with the integer 0 or 1. It works on a proper copy so that
    // the table row and the list it refers to stay intact.
    ev_copy_value(&v, &cases[i].value);
    EXPECT_EQ(ev_to_boolean(&v), cases[i].truth);
    EXPECT_EQ(v.kind, VK_INTEGER);
    EXPECT_EQ(ev_integer(&v), cases[i].truth);
  }
  ev_free_value(&l);
}

TEST_F(ValueTest, EqualityAndOrderAcrossKinds) {
  ExprValue a = list_of({num(1)});
  ExprValue b = list_of({num(1), num(2)});
  ExprValue a2;
  // Both cells refer to the same list, which is what makes the last row equal.
  ev_copy_value(&a2, &a);
  struct Case {
    ExprValue x, y;
    bool equal;
    int order;
  };
  // Equality and order are separate questions, and order 0 does not imply equal: 1 and "1" order
  // alike but are unequal. In the row with 10 and "9" the texts are compared, and '1' comes before
  // '9', so the result is -1 although 10 is the larger number.
  const Case cases[] = {
      {num(1), num(1), true, 0},
      {num(1), real(1.0), false, 0},  // different kinds are never equal
      {num(1), str("1"), false, 0},   // but they order alike
      {real(1.5), num(2), false, -1},
      {str("a"), str("A"), false, 1},
      {str("abc"), str("abd"), false, -1},
      {str("long text one"), str("long text one"), true, 0},
      {sym("a"), str("#a"), false, 0},
      {num(10), str("9"), false, -1},  // number against text compares texts
      {str("zzz"), a, false, -1},      // non-lists come before lists
      {a, b, false, -1},               // lists by element count
      {a, a2, true, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ev_values_equal(&cases[i].x, &cases[i].y), cases[i].equal);
    EXPECT_EQ(ev_compare_order(&cases[i].x, &cases[i].y), cases[i].order);
    // Swapping the operands must flip the sign; a comparison without this symmetry would make
    // sorting depend on the initial order.
    EXPECT_EQ(ev_compare_order(&cases[i].y, &cases[i].x), -cases[i].order);
  }
  ExprValue ref;
  ev_set_varref(VariableRef{3, 0, 0}, &ref);
  // A variable reference is unequal even to itself.
  EXPECT_FALSE(ev_values_equal(&ref, &ref));
  // The texts belong to the rows and are freed here. Lists are left out because a stands in three
  // rows; freeing it per row would drop more references than a and a2 hold. They are released once
  // per cell below.
  for (const auto& c : cases) {
    ExprValue x = c.x, y = c.y;
    if (x.kind == VK_STRING) ev_free_value(&x);
    if (y.kind == VK_STRING) ev_free_value(&y);
  }
  ev_free_value(&a);
  ev_free_value(&a2);
  ev_free_value(&b);
}

// While an evaluation keeps symbol texts, comparing more symbols than it
// keeps never mixes one text up with another.
TEST_F(ValueTest, SymbolsOrderByTheirOwnTextsWhileTextsAreKept) {
  // The call returns the previous setting, which the last line puts back so that later tests are
  // unaffected.
  const int held = ev_hold_symbol_names(1);
  const char* names[] = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"};
  for (int i = 0; i < 8; i += 2) {
    ExprValue a = sym(names[i]), b = sym(names[i + 1]);
    EXPECT_EQ(ev_compare_order(&a, &b), -1);
  }
  // s1 comes back after seven other names have been used, when its kept text may have been
  // replaced. Both operand orders are tried, and a mixed-up text would show as 0 or as the wrong
  // sign.
  for (const char* other : {"s9", "t1", "t2"}) {
    SCOPED_TRACE(other);
    ExprValue a = sym("s1"), b = sym(other);
    EXPECT_EQ(ev_compare_order(&a, &b), -1);
    EXPECT_EQ(ev_compare_order(&b, &a), 1);
  }
  ev_hold_symbol_names(held);
}

TEST_F(ValueTest, TextToRealAndExtendedReals) {
  EXPECT_DOUBLE_EQ(ev_text_to_real("12.75"), 12.75);
  // This reader accepts an exponent and ignores what follows the number. Overflow gives HUGE_VAL,
  // and an empty text gives 0.
  EXPECT_DOUBLE_EQ(ev_text_to_real("1e3x"), 1000.0);
  EXPECT_EQ(ev_text_to_real("1e999"), HUGE_VAL);
  EXPECT_EQ(ev_text_to_real(""), 0.0);

  struct Case {
    uint8_t bytes[10];
    double value;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0},
      {{0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0xC0}, -3.0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}, HUGE_VAL},
      // 1 + 2^-63: rounds to 1.0 in a double.
      {{1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0},
  };
  for (const auto& c : cases) {
    // Starts at -1, which no row expects, so a call that leaves the output untouched fails.
    double out = -1;
    ev_extended_to_double(c.bytes, &out);
    EXPECT_EQ(out, c.value);
  }
}

TEST_F(ValueTest, ListSeparatorIsProgramWide) {
  EXPECT_EQ(ev_get_list_separator(), 0);
  ExprValue l = list_of({num(1), num(2)});
  EXPECT_EQ(text_of(l), "[1, 2]");
  // The setter returns the separator it replaces, and 0 means that none was set, in which case
  // lists are written with a comma. Putting 0 back below is needed because the setting outlives
  // this test.
  EXPECT_EQ(ev_set_list_separator(';'), 0);
  EXPECT_EQ(text_of(l), "[1; 2]");
  EXPECT_EQ(ev_set_list_separator(0), ';');
  ev_free_value(&l);
}

}  // namespace

// Texts kept in piece records are read in place; a damaged one without its
// NUL reads as empty, and reading it leaves every other hold on the record.
struct RecordTextTest : store_test::StoreTest {};

TEST_F(RecordTextTest, ReadingARecordTextGivesBackOnlyItsOwnHolds) {
  ASSERT_EQ(open(1, "texts.q5"), 0);
  for (const bool whole : {true, false}) {
    const RecordId id = rm_make_id(1, rm_new_record(rm_make_id(1, 0)));
    // 64 bytes fill their block, so the damaged text has no NUL after it.
    store_test::Bytes bytes(64, 'x');
    // With a NUL at index 5 the text reads as "xxxxx"; without it, all 64 bytes are x and the text
    // must read as empty.
    if (whole) bytes[5] = 0;
    ASSERT_EQ(put(id, 58, bytes), 0);
    ASSERT_TRUE(rm_get_record(id));  // the hold of someone else
    // The cell is assembled by hand, with the form in the first payload byte and the record id
    // split over two 16-bit fields. An id of 0x00010005 would put 0x0005 at offset 8 and 0x0001 at
    // offset 10.
    ExprValue v{};
    v.kind = VK_STRING;
    v.payload[0] = VS_RECORD;
    ev_put_u16(&v, 8, static_cast<uint16_t>(id & 0xFFFF));
    ev_put_u16(&v, 10, static_cast<uint16_t>(id >> 16));
    EXPECT_STREQ(ex_lock_value_text(&v), whole ? "xxxxx" : "");
    ex_unlock_value_text(&v);
    const uint16_t index = rm_cache_find(id, nullptr);
    ASSERT_NE(index, 0);
    // One use is left, the hold taken above. A count of 2 would mean the read kept its own hold,
    // and 0 that it gave back a hold belonging to someone else.
    EXPECT_EQ(rm_cache_entry(index)->use, 1) << whole;
    rm_release_record(id, 0);
  }
  rm_close_file(1);
}
