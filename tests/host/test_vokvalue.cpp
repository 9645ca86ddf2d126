// Component values, lists and handles as a component meets them: through
// the services object's interfaces, asked for on the host callback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../expr/expr_test_util.h"
#include "frame/aprintf.h"
#include "host/pending_vok.h"
#include "host/vokfdata.h"
#include "host/vokhndl.h"
#include "host/vokhost.h"
#include "host/voklist.h"
#include "host/vokvalue.h"

namespace {

// Sets up a host with the built-in entry points on top of the expression fixture and holds one
// reference to each of eight interfaces queried from the host's callback. The short accessors give
// their operation tables, and the helpers make, print and release values through them.
struct ServicesTest : expr_test::ExprTest {
  VokHost* host = nullptr;
  VokInterface* value_face = nullptr;
  VokInterface* utils_face = nullptr;
  VokInterface* list_face = nullptr;
  VokInterface* linear_face = nullptr;
  VokInterface* prop_face = nullptr;
  VokInterface* handle_face = nullptr;
  VokInterface* detach_face = nullptr;
  VokInterface* coerce_face = nullptr;

  // The base fixture comes up first and goes down last. The host is created, started, given its
  // built-in entry points and finished before its callback is queried. An ASSERT leaves at the
  // first failure, so later interface pointers can still be null in TearDown.
  void SetUp() override {
    ExprTest::SetUp();
    ASSERT_EQ(vok_host_create(nullptr, nullptr, &CLSID_VokAppServices, 3, &host), VOK_OK);
    ASSERT_EQ(vok_host_start(host), VOK_OK);
    ASSERT_EQ(vok_host_add_builtin(host, vok_host_entry_points()), VOK_OK);
    ASSERT_EQ(vok_host_finish(host, nullptr, nullptr), VOK_OK);
    // This pointer is borrowed from the host and not queried, so it has no release of its own.
    VokInterface* cb = vok_iface(host->callback);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokDvValue, &value_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokDvUtils, &utils_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokDvList, &list_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokDvLinearList, &linear_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokDvPropList, &prop_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokHandleMemory, &handle_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokHandleDetach, &detach_face), VOK_OK);
    ASSERT_EQ(vok_unk_query(cb, &IID_IVokDvValueCoercion, &coerce_face), VOK_OK);
  }
  void TearDown() override {
    // The interfaces belong to the host's services, so their references are given back before the
    // host is destroyed.
    for (VokInterface* f :
         {value_face, utils_face, list_face, linear_face, prop_face, handle_face, detach_face, coerce_face})
      if (f) vok_unk_release(f);
    vok_host_destroy(&host);
    ExprTest::TearDown();
  }
  // The value operations are one member of a larger table, so they are picked out of it. The other
  // accessors use their tables whole.
  const VokValueOps& V() { return reinterpret_cast<const VokDvValueOps*>(value_face->ops)->value; }
  const VokDvListOps& L() { return *reinterpret_cast<const VokDvListOps*>(list_face->ops); }
  const VokDvLinearListOps& LL() { return *reinterpret_cast<const VokDvLinearListOps*>(linear_face->ops); }
  const VokDvPropListOps& P() { return *reinterpret_cast<const VokDvPropListOps*>(prop_face->ops); }
  const VokHandleMemoryOps& H() { return *reinterpret_cast<const VokHandleMemoryOps*>(handle_face->ops); }

  // An integer value carries its number in its data field and owns no block, so the tests can drop
  // one without a release.
  VokValue integer(int32_t x) {
    VokValue v{};
    EXPECT_EQ(V().value_from_integer(value_face, x, &v), VOK_OK);
    return v;
  }
  // The operation takes the double as two 32-bit halves, the low one first: 3.5 has the bits
  // 0x400C000000000000, so it is passed as 0 and 0x400C0000. The value owns a block and has to be
  // released.
  VokValue real(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    VokValue v{};
    EXPECT_EQ(V().value_from_float(value_face, uint32_t(bits), uint32_t(bits >> 32), &v), VOK_OK);
    return v;
  }
  VokValue string(const char* text) {
    VokValue v{};
    EXPECT_EQ(V().value_from_string(value_face, text, &v), VOK_OK);
    return v;
  }
  // Two steps are needed: the name is turned into a symbol number, and the number is then wrapped
  // in a value.
  VokValue symbol(const char* name) {
    uint32_t s = 0;
    EXPECT_EQ(V().symbol_from_string(value_face, name, &s), VOK_OK);
    VokValue v{};
    EXPECT_EQ(V().value_from_symbol(value_face, s, &v), VOK_OK);
    return v;
  }
  // The release also sets the kind to 0 in the caller's variable, so releasing the same variable
  // again is harmless. A plain struct copy of it is not cleared and goes on naming what was
  // released.
  void release(VokValue& v) { EXPECT_EQ(V().release_value(value_face, &v), VOK_OK); }
  std::string text(const VokValue& v) {
    char buffer[256];
    vok_value_to_text(buffer, sizeof buffer, &v);
    return buffer;
  }
  // Looks up the reference count of the list object that the value names, without adding to it. A
  // value whose object cannot be found gives -1, which no live list can have.
  int32_t refs(const VokValue& v) {
    ExprValue cell;
    list_refer_to(int32_t(v.data), &cell);
    ListEntry e{};
    return list_entry(&cell, &e) ? e.references : -1;
  }
};

TEST_F(ServicesTest, AFloatLivesInAMovableBlockNamedByItsHandle) {
  VokValue v = real(3.5);
  EXPECT_EQ(v.kind, VOK_KIND_FLOAT);
  // The data field is the handle of the block, not the number. The block is exactly the eight
  // bytes of a double.
  const win::HGLOBAL block = win::handle_from<win::HGLOBAL>(v.data);
  ASSERT_EQ(win::GlobalSize(block), 8u);
  double d = 0;
  std::memcpy(&d, win::GlobalDeref(block), 8);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(V().float_from_value(value_face, &v, &d), VOK_OK);
  EXPECT_EQ(d, 3.5);
  // A copy owns a block of its own; releasing one leaves the other.
  VokValue copy = v;
  // The copy is made in place: the variable starts as a struct copy naming the same block and
  // leaves with a new one. Without this call both variables would release one block.
  EXPECT_EQ(V().copy_value(value_face, &copy), VOK_OK);
  EXPECT_NE(copy.data, v.data);
  release(v);
  EXPECT_EQ(V().float_from_value(value_face, &copy, &d), VOK_OK);
  EXPECT_EQ(d, 3.5);
  release(copy);
  release(copy);  // a second release finds kind 0
  EXPECT_EQ(copy.kind, 0u);
}

TEST_F(ServicesTest, DeadOrMadeUpHandlesAnswerTheKindsErrorAndTouchNothing) {
  VokValue f = real(2.0);
  VokValue s = string("abc");
  // These struct copies are taken before the release, because it clears the kind in the originals.
  // They keep the handles of blocks that no longer exist.
  VokValue stale_f = f, stale_s = s;
  release(f);
  release(s);
  // Three sorts of bad handle are tried for both kinds: one already freed, one never given out,
  // and zero.
  const VokValue made_up[] = {stale_f,
                              stale_s,
                              {VOK_KIND_FLOAT, 0x7fff1234},
                              {VOK_KIND_STRING, 0x7fff1234},
                              {VOK_KIND_FLOAT, 0},
                              {VOK_KIND_STRING, 0}};
  for (const VokValue& bad : made_up) {
    SCOPED_TRACE(bad.data);
    // The outputs start with values other than the cleared ones, so a zero or null afterwards was
    // written by the call. The text buffer is the exception: a refused string leaves it as it was.
    double d = 9;
    int32_t i = 9;
    uint32_t n = 9;
    char buffer[8] = "xxxxxxx";
    const char* p = "x";
    if (bad.kind == VOK_KIND_FLOAT) {
      // The error follows what was asked for, not what is wrong with the handle: the same bad
      // float answers VOK_E_BADARG as a float and VOK_E_NOTINTEGER as an integer.
      EXPECT_EQ(V().float_from_value(value_face, &bad, &d), VOK_E_BADARG);
      EXPECT_EQ(d, 0.0);
      EXPECT_EQ(V().integer_from_value(value_face, &bad, &i), VOK_E_NOTINTEGER);
      EXPECT_EQ(i, 0);
    } else {
      EXPECT_EQ(V().string_length_from_value(value_face, &bad, &n), VOK_E_NOTSTRING);
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(V().string_from_value(value_face, &bad, buffer, sizeof buffer), VOK_E_NOTSTRING);
      EXPECT_STREQ(buffer, "xxxxxxx");
      EXPECT_EQ(V().lock_string_value(value_face, &bad, &p), VOK_E_NOTSTRING);
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(V().unlock_string_value(value_face, &bad), VOK_E_NOTSTRING);
    }
    VokValue copy = bad;
    EXPECT_NE(V().copy_value(value_face, &copy), VOK_OK);
    ExprValue e;
    // Even with take, a refused value gives an empty cell, so there is nothing in it to free.
    EXPECT_EQ(vok_value_to_expr(&copy, &e, 1), VOK_E_BADARG);
    EXPECT_TRUE(ev_is_empty(&e));
    // Released, it is only cleared.
    EXPECT_EQ(V().release_value(value_face, &copy), VOK_OK);
    EXPECT_EQ(copy.kind, 0u);
  }
  // A live block that holds no NUL is no text either.
  win::HGLOBAL raw = win::GlobalAlloc(win::GMEM_MOVEABLE, 4);
  // With no NUL among the bytes, the search for the end of the text has to be bounded by the
  // block's size.
  std::memset(mem_deref(raw), 'a', 4);
  // This value is put together by hand around a block the test allocated, so the block is freed
  // directly and not by releasing the value.
  VokValue unended{VOK_KIND_STRING, raw.v};
  uint32_t n = 0;
  EXPECT_EQ(V().string_length_from_value(value_face, &unended, &n), VOK_E_NOTSTRING);
  win::GlobalFree(raw);
}

TEST_F(ServicesTest, AccessorsByKind) {
  int32_t i = 0;
  // Floats are cut towards zero, not rounded: -2.7 gives -2, where rounding down would give -3,
  // and 3.9 gives 3.
  VokValue a = real(-2.7), b = real(3.9);
  EXPECT_EQ(V().integer_from_value(value_face, &a, &i), VOK_OK);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(V().integer_from_value(value_face, &b, &i), VOK_OK);
  EXPECT_EQ(i, 3);
  VokValue s = string("abcdef");
  EXPECT_EQ(V().integer_from_value(value_face, &s, &i), VOK_E_NOTINTEGER);
  // A buffer of four takes three letters and the NUL, and the cut text still answers VOK_OK. A
  // caller who needs all of it asks for the length first: 6 here, so 7 bytes.
  char four[4] = "zzz";
  EXPECT_EQ(V().string_from_value(value_face, &s, four, sizeof four), VOK_OK);
  EXPECT_STREQ(four, "abc");
  uint32_t len = 0;
  EXPECT_EQ(V().string_length_from_value(value_face, &s, &len), VOK_OK);
  EXPECT_EQ(len, 6u);
  uint32_t sym = 7;
  // A value of the wrong kind is refused and the output is zeroed, so the 7 does not survive. The
  // point and the rectangle below are cleared in the same way, and OR-ing their fields checks them
  // all at once.
  EXPECT_EQ(V().symbol_from_value(value_face, &s, &sym), VOK_E_BADARG);
  EXPECT_EQ(sym, 0u);
  VokPoint pt{1, 1};
  EXPECT_EQ(V().point_from_value(value_face, &s, &pt), VOK_E_NOTPOINT);
  EXPECT_EQ(pt.v | pt.h, 0);
  VokRect rc{1, 1, 1, 1};
  EXPECT_EQ(V().rect_from_value(value_face, &s, &rc), VOK_E_NOTRECT);
  EXPECT_EQ(rc.top | rc.left | rc.bottom | rc.right, 0);
  uint32_t none = 5;
  // An empty name is refused with the out-of-memory result, not with the bad-argument one.
  EXPECT_EQ(V().symbol_from_string(value_face, "", &none), VOK_E_NOMEMORY);
  // The symbol's name ends at the space: "Done later" is accepted and read back as "Done".
  EXPECT_EQ(V().symbol_from_string(value_face, "Done later", &sym), VOK_OK);
  char name[16];
  EXPECT_EQ(V().string_from_symbol(value_face, sym, name, sizeof name), VOK_OK);
  EXPECT_STREQ(name, "Done");
  EXPECT_EQ(V().string_from_symbol(value_face, 99999, name, sizeof name), VOK_E_BADARG);
  for (VokValue* v : {&a, &b, &s}) release(*v);
}

TEST_F(ServicesTest, PointsAndRectanglesKeepTheirElementOrder) {
  // The record has v 10 and h 20, but in the list the horizontal part comes first: element 1 is 20
  // and element 2 is 10. The rectangle's 1, 2, 3, 4 likewise turn into rect(2, 1, 4, 3), each pair
  // swapped. Reading them back has to undo this exactly.
  const VokPoint p{10, 20};
  VokValue pv{};
  ASSERT_EQ(V().value_from_point(value_face, &p, &pv), VOK_OK);
  const VokRect r{1, 2, 3, 4};
  VokValue rv{};
  ASSERT_EQ(V().value_from_rect(value_face, &r, &rv), VOK_OK);
  int32_t type = 0;
  EXPECT_EQ(V().get_value_type(value_face, &rv, &type), VOK_OK);
  EXPECT_EQ(type, VOK_TYPE_RECT);
  EXPECT_EQ(V().get_value_type(value_face, &pv, &type), VOK_OK);
  EXPECT_EQ(type, VOK_TYPE_POINT);
  ExprValue e, item;
  // Converted without take, so the value stays usable for the reading back below, and both it and
  // the cell have to be freed.
  ASSERT_EQ(vok_value_to_expr(&pv, &e, 0), VOK_OK);
  EXPECT_EQ(e.kind, VK_POINT);
  ASSERT_EQ(list_get(&e, 1, &item), 0);
  EXPECT_EQ(ev_integer(&item), 20);
  ASSERT_EQ(list_get(&e, 2, &item), 0);
  EXPECT_EQ(ev_integer(&item), 10);
  ev_free_value(&e);
  ASSERT_EQ(vok_value_to_expr(&rv, &e, 0), VOK_OK);
  EXPECT_EQ(ev_value_as_text(&e), "rect(2, 1, 4, 3)");
  ev_free_value(&e);
  VokPoint back{};
  EXPECT_EQ(V().point_from_value(value_face, &pv, &back), VOK_OK);
  EXPECT_EQ(back.v, 10);
  EXPECT_EQ(back.h, 20);
  VokRect rback{};
  EXPECT_EQ(V().rect_from_value(value_face, &rv, &rback), VOK_OK);
  EXPECT_EQ(std::memcmp(&rback, &r, sizeof r), 0);
  release(pv);
  release(rv);
}

TEST_F(ServicesTest, ConversionsCountListReferences) {
  VokValue list{};
  ASSERT_EQ(L().new_list(list_face, &list), VOK_OK);
  ASSERT_EQ(refs(list), 1);
  // A struct copy that is not counted as a reference. It lets the count be looked up after take
  // has cleared the original, and it must not be released.
  const VokValue held = list;
  // With take both ways: the reference moves and comes back.
  ExprValue e;
  // With take the cell receives the value's own reference: the value becomes empty and the count
  // stays at 1.
  ASSERT_EQ(vok_value_to_expr(&list, &e, 1), VOK_OK);
  EXPECT_EQ(list.kind, 0u);
  EXPECT_EQ(refs(held), 1);
  ASSERT_EQ(vok_value_from_expr(&e, &list, 1), VOK_OK);
  EXPECT_TRUE(ev_is_empty(&e));
  EXPECT_EQ(list.data, held.data);
  EXPECT_EQ(refs(list), 1);
  // Without take: one more each way.
  ASSERT_EQ(vok_value_to_expr(&list, &e, 0), VOK_OK);
  EXPECT_EQ(refs(list), 2);
  VokValue other{};
  ASSERT_EQ(vok_value_from_expr(&e, &other, 0), VOK_OK);
  // Three holders now share the list: the first value, the cell and the second value. Freeing the
  // cell and releasing the second value bring the count back to 1.
  EXPECT_EQ(refs(list), 3);
  ev_free_value(&e);
  release(other);
  EXPECT_EQ(refs(list), 1);
  VokValue copy = list;
  // Copying a list value adds a reference to the same object, unlike a float, whose copy gets a
  // block of its own.
  EXPECT_EQ(V().copy_value(value_face, &copy), VOK_OK);
  EXPECT_EQ(refs(list), 2);
  release(copy);
  release(list);
  EXPECT_EQ(list_live_count(), 0);
}

TEST_F(ServicesTest, StringsConvertWithAndWithoutTake) {
  VokValue s = string("a text longer than eight bytes");
  ExprValue e;
  // Without take the text then exists twice, and the cell is freed on its own. With take, further
  // down, the source is emptied and only the cell is left to pass on.
  ASSERT_EQ(vok_value_to_expr(&s, &e, 0), VOK_OK);
  EXPECT_EQ(s.kind, VOK_KIND_STRING) << "kept without take";
  EXPECT_EQ(ev_value_as_text(&e), "a text longer than eight bytes");
  ev_free_value(&e);
  ASSERT_EQ(vok_value_to_expr(&s, &e, 1), VOK_OK);
  EXPECT_EQ(s.kind, 0u);
  VokValue back{};
  ASSERT_EQ(vok_value_from_expr(&e, &back, 1), VOK_OK);
  EXPECT_TRUE(ev_is_empty(&e));
  char buffer[64];
  EXPECT_EQ(V().string_from_value(value_face, &back, buffer, sizeof buffer), VOK_OK);
  EXPECT_STREQ(buffer, "a text longer than eight bytes");
  release(back);
  ExprValue var;
  ev_set_varref(VariableRef{1, 1, 0}, &var);
  // A variable reference has no form as a component value, so it is refused.
  EXPECT_EQ(vok_value_from_expr(&var, &back, 0), VOK_E_BADARG);
  // No conversion knows kind 11. The cell is left empty on the refusal, as with a dead handle.
  VokValue unknown{11, 0x20};
  EXPECT_EQ(vok_value_to_expr(&unknown, &e, 0), VOK_E_BADARG);
  EXPECT_TRUE(ev_is_empty(&e));
}

TEST_F(ServicesTest, TextForms) {
  VokValue sym = symbol("done"), str = string("abc"), neg = integer(-5), real_v = real(3.5);
  // An unknown kind is still printed, with the kind in decimal and the data in hexadecimal: 11 and
  // 0x20 give "<11, 20>".
  const VokValue odd{11, 0x20};
  EXPECT_EQ(text(sym), "#done");
  EXPECT_EQ(text(str), "\"abc\"");
  EXPECT_EQ(text(neg), "-5");
  EXPECT_EQ(text(odd), "<11, 20>");
  EXPECT_EQ(text(real_v), "3.5");
  VokValue list{};
  ASSERT_EQ(L().new_list(list_face, &list), VOK_OK);
  VokValue five = integer(5);
  ASSERT_EQ(L().append_value(list_face, &list, &five), VOK_OK);
  // The list gets a copy of the string, so the original is still released separately at the end.
  // Inside a list a string keeps its quotes.
  ASSERT_EQ(L().append_value(list_face, &list, &str), VOK_OK);
  EXPECT_EQ(text(list), "[5, \"abc\"]");
  // The formatter's %v writes the same.
  char buffer[64];
  // The formatter takes the text for %v from this hook, so the hook is set before the format is
  // used.
  pf_hooks().value_text = vok_value_text;
  pf_format(buffer, sizeof buffer, "v=%v", &sym);
  EXPECT_STREQ(buffer, "v=#done");
  // The two integers are left out because they own nothing.
  for (VokValue* v : {&sym, &str, &real_v, &list}) release(*v);
}

TEST_F(ServicesTest, CoercionConvertsACopy) {
  const auto* co = reinterpret_cast<const VokDvValueCoercionOps*>(coerce_face->ops);
  VokValue s = string("42"), out{};
  // The result goes to a separate value and the source is only read, so both may need a release.
  ASSERT_EQ(co->coerce_value(coerce_face, &s, VOK_TYPE_INTEGER, &out), VOK_OK);
  EXPECT_EQ(out.kind, VOK_KIND_INTEGER);
  EXPECT_EQ(int32_t(out.data), 42);
  VokValue n = integer(7);
  // The output is overwritten without a release first, which is fine here because it held an
  // integer. The string and the float it holds next are released before the variable is used
  // again.
  ASSERT_EQ(co->coerce_value(coerce_face, &n, VOK_TYPE_STRING, &out), VOK_OK);
  EXPECT_EQ(text(out), "\"7\"");
  release(out);
  ASSERT_EQ(co->coerce_value(coerce_face, &n, VOK_TYPE_FLOAT, &out), VOK_OK);
  EXPECT_EQ(text(out), "7");
  release(out);
  // Not every pair of types converts: an integer does not become a symbol, and the call says so.
  EXPECT_EQ(co->coerce_value(coerce_face, &n, VOK_TYPE_SYMBOL, &out), VOK_E_BADARG);
  EXPECT_EQ(text(s), "\"42\"") << "the source is unchanged";
  release(s);
}

TEST_F(ServicesTest, TheUtilsInterfaceOffersTheValueOperationsFromSlotEight) {
  // The table is read as a plain array of slots, the way a caller sees it who knows only slot
  // numbers. The value operations start at slot 8, so value_from_integer is slot 8 + 14 = 22 and
  // get_value_type is slot 8 + 2 = 10. Moving an operation within the table breaks such callers.
  const VokOp* ops = utils_face->ops;
  using FromInteger = VokResult (*)(VokInterface*, int32_t, VokValue*);
  using Type = VokResult (*)(VokInterface*, const VokValue*, int32_t*);
  VokValue v{};
  EXPECT_EQ(reinterpret_cast<FromInteger>(ops[8 + 14])(utils_face, 12, &v), VOK_OK);
  EXPECT_EQ(v.kind, VOK_KIND_INTEGER);
  int32_t type = 0;
  EXPECT_EQ(reinterpret_cast<Type>(ops[8 + 2])(utils_face, &v, &type), VOK_OK);
  EXPECT_EQ(type, VOK_TYPE_INTEGER);
  using One = VokResult (*)(VokInterface*, uint32_t);
  EXPECT_EQ(reinterpret_cast<One>(ops[30])(utils_face, 0), VOK_E_NOTIMPL);
  EXPECT_EQ(reinterpret_cast<One>(ops[34])(utils_face, 0), VOK_OK) << "the reserved two-argument operation";
  EXPECT_EQ(reinterpret_cast<One>(ops[47])(utils_face, 0), VOK_OK);
}

// ---- Lists ----

TEST_F(ServicesTest, LinearListPositions) {
  VokValue list{};
  ASSERT_EQ(LL().new_list(linear_face, &list), VOK_OK);
  // Kept to show that no operation changes the caller's value: the list grows and shrinks in
  // place, under the same kind and data.
  const VokValue held = list;
  VokValue five = integer(5), seven = integer(7), nine = integer(9);
  ASSERT_EQ(LL().append_value(linear_face, &list, &five), VOK_OK);
  ASSERT_EQ(LL().append_value(linear_face, &list, &seven), VOK_OK);
  EXPECT_EQ(LL().count_elements(linear_face, &list), 2);
  // The result expected of get also holds for set, as neither accepts a position without an
  // element. Insert has its own, because it accepts one position more.
  struct Case {
    int32_t position;
    VokResult get, insert;
  };
  VokValue out{};
  // Positions 0, 1, the count and the count + 1; an insert is taken back.
  for (const Case& c : {Case{0, VOK_E_BADARG, VOK_E_BADARG}, Case{1, VOK_OK, VOK_OK}, Case{2, VOK_OK, VOK_OK},
                        Case{3, VOK_E_BADARG, VOK_OK}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(LL().get_value_at(linear_face, &list, c.position, &out), c.get);
    if (c.get == VOK_OK) release(out);
    EXPECT_EQ(out.kind, 0u);
    // Setting at position 3 of two elements is refused; it does not append.
    EXPECT_EQ(LL().set_value_at(linear_face, &list, c.position, &nine), c.get);
    // Deletes the element after the position, so 0 and 1 remove elements 1 and 2, while 2 and 3
    // point past the end. The insert that follows puts a 9 in the gap, which keeps the count at 2
    // but gradually replaces the 5 and the 7.
    EXPECT_EQ(LL().delete_at(linear_face, &list, c.position + 1), c.position < 2 ? VOK_OK : VOK_E_BADARG);
    if (c.position < 2) {
      EXPECT_EQ(LL().insert_value_at(linear_face, &list, c.position + 1, &nine), VOK_OK);
    }
    EXPECT_EQ(LL().insert_value_at(linear_face, &list, c.position, &nine), c.insert);
    if (c.insert == VOK_OK) {
      EXPECT_EQ(LL().delete_at(linear_face, &list, c.position), VOK_OK);
    }
    EXPECT_EQ(LL().count_elements(linear_face, &list), 2);
    EXPECT_EQ(std::memcmp(&list, &held, sizeof list), 0) << "the same object and reference";
    EXPECT_EQ(refs(list), 1);
  }
  // The list is now [9, 9]: put 5 and 7 back and look them up.
  ASSERT_EQ(LL().set_value_at(linear_face, &list, 1, &five), VOK_OK);
  ASSERT_EQ(LL().set_value_at(linear_face, &list, 2, &seven), VOK_OK);
  ASSERT_EQ(LL().get_value_at(linear_face, &list, 2, &out), VOK_OK);
  EXPECT_EQ(int32_t(out.data), 7);
  int32_t at = 5;
  // There is no 9 in the list at this point. A failed search sets the position to 0, which is no
  // valid position since elements count from 1.
  EXPECT_EQ(LL().get_pos(linear_face, &list, &nine, &at), VOK_E_BADARG);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(LL().get_pos(linear_face, &list, &seven, &at), VOK_OK);
  EXPECT_EQ(at, 2);
  // The position just after the end inserts there.
  EXPECT_EQ(LL().insert_value_at(linear_face, &list, 3, &nine), VOK_OK);
  EXPECT_EQ(text(list), "[5, 7, 9]");
  release(list);
}

TEST_F(ServicesTest, AppendedValuesStayTheCallers) {
  VokValue list{}, s = string("a long text kept by the caller"), f = real(1.25);
  ASSERT_EQ(L().new_list(list_face, &list), VOK_OK);
  const VokValue s_before = s, f_before = f;
  ASSERT_EQ(L().append_value(list_face, &list, &s), VOK_OK);
  ASSERT_EQ(L().append_value(list_face, &list, &f), VOK_OK);
  // These are the eight bytes of the value record, kind and handle, not the text or the number.
  // Append must neither clear them nor point them at the list's copy.
  EXPECT_EQ(std::memcmp(&s, &s_before, 8), 0);
  EXPECT_EQ(std::memcmp(&f, &f_before, 8), 0);
  release(list);  // the list's copies go; the caller's values stay readable
  char buffer[64];
  EXPECT_EQ(V().string_from_value(value_face, &s, buffer, sizeof buffer), VOK_OK);
  EXPECT_STREQ(buffer, "a long text kept by the caller");
  release(s);
  release(f);
}

TEST_F(ServicesTest, PropertyLists) {
  VokValue pl{};
  ASSERT_EQ(P().new_prop_list(prop_face, &pl), VOK_OK);
  VokValue a = symbol("a"), b = symbol("b"), c = symbol("c"), one = integer(1), two = integer(2);
  ASSERT_EQ(P().add_prop(prop_face, &pl, &a, &one), VOK_OK);
  ASSERT_EQ(P().add_prop(prop_face, &pl, &b, &two), VOK_OK);
  EXPECT_EQ(P().count_props(prop_face, &pl), 2);
  VokValue prop{}, value{};
  ASSERT_EQ(P().get_prop_at(prop_face, &pl, 2, &prop, &value), VOK_OK);
  EXPECT_EQ(text(prop), "#b");
  EXPECT_EQ(text(value), "2");
  EXPECT_EQ(P().get_prop_at(prop_face, &pl, 3, &prop, &value), VOK_E_BADARG);
  // Both outputs are emptied on a bad position, although the call before had filled them.
  EXPECT_EQ(prop.kind | value.kind, 0u);
  int32_t at = 0;
  // On a property list this looks at values: 2 is the value of the second entry, while the
  // property #b is not found.
  EXPECT_EQ(P().get_pos(prop_face, &pl, &two, &at), VOK_OK) << "searches the values";
  EXPECT_EQ(at, 2);
  EXPECT_EQ(P().get_pos(prop_face, &pl, &b, &at), VOK_E_BADARG);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(P().get_prop_value(prop_face, &pl, &c, &value), VOK_E_BADARG);
  // Setting a property that is absent adds an entry, where getting it is an error. For one that is
  // present, as #a below, the value is replaced and the count stays the same.
  EXPECT_EQ(P().set_prop_value(prop_face, &pl, &c, &two), VOK_OK);
  EXPECT_EQ(P().count_props(prop_face, &pl), 3) << "an entry added";
  EXPECT_EQ(P().set_prop_value(prop_face, &pl, &a, &two), VOK_OK);
  EXPECT_EQ(text(pl), "[#a:2, #b:2, #c:2]");
  EXPECT_EQ(P().delete_prop(prop_face, &pl, &a), VOK_OK);
  EXPECT_EQ(P().delete_prop(prop_face, &pl, &a), VOK_E_BADARG);
  EXPECT_EQ(P().insert_prop_at(prop_face, &pl, 1, &a, &one), VOK_OK);
  // Replaces property and value together and does not look for the same property elsewhere: the
  // entry #c:2 becomes #b:1, and #b is then in the list twice.
  EXPECT_EQ(P().set_prop_at(prop_face, &pl, 3, &b, &one), VOK_OK);
  EXPECT_EQ(text(pl), "[#a:1, #b:2, #b:1]");
  EXPECT_EQ(P().delete_at(prop_face, &pl, 3), VOK_OK);
  ASSERT_EQ(L().get_prop_name_at(list_face, &pl, 1, &prop), VOK_OK);
  EXPECT_EQ(text(prop), "#a");
  EXPECT_EQ(refs(pl), 1);
  for (VokValue* v : {&pl, &prop, &value}) release(*v);
}

TEST_F(ServicesTest, PropertyListPositions) {
  VokValue pl{};
  ASSERT_EQ(P().new_prop_list(prop_face, &pl), VOK_OK);
  VokValue a = symbol("a"), b = symbol("b"), z = symbol("z"), one = integer(1), two = integer(2);
  ASSERT_EQ(P().add_prop(prop_face, &pl, &a, &one), VOK_OK);
  ASSERT_EQ(P().add_prop(prop_face, &pl, &b, &two), VOK_OK);
  // Positions 0, 1, the count and the count + 1; each change is taken back.
  for (int32_t at : {0, 1, 2, 3}) {
    SCOPED_TRACE(at);
    // The list has two entries at the start of each round, so only positions 1 and 2 name an
    // entry. Inserting also accepts 3, the place just after the end.
    const VokResult inside = at >= 1 && at <= 2 ? VOK_OK : VOK_E_BADARG;
    VokValue prop{}, value{};
    EXPECT_EQ(P().get_prop_at(prop_face, &pl, at, &prop, &value), inside);
    // A refused get leaves an empty value, and releasing that is harmless, so no test of the
    // result is needed before the variable is used again.
    vok_value_release(&prop);
    vok_value_release(&value);
    EXPECT_EQ(L().get_prop_name_at(list_face, &pl, at, &prop), inside);
    vok_value_release(&prop);
    EXPECT_EQ(P().set_prop_at(prop_face, &pl, at, &z, &one), inside);
    EXPECT_EQ(P().insert_prop_at(prop_face, &pl, at, &z, &one), at >= 1 ? VOK_OK : VOK_E_BADARG);
    if (at >= 1) {
      EXPECT_EQ(P().delete_at(prop_face, &pl, at), VOK_OK);
    }
    if (inside == VOK_OK) {
      // The set above replaced this entry with #z:1, so the original is written back: #a:1 at
      // position 1, #b:2 at position 2.
      EXPECT_EQ(P().set_prop_at(prop_face, &pl, at, at == 1 ? &a : &b, at == 1 ? &one : &two), VOK_OK);
    }
    EXPECT_EQ(P().delete_at(prop_face, &pl, at + 1), at + 1 <= 2 ? VOK_OK : VOK_E_BADARG);
    if (at + 1 <= 2) {
      // The entry removed was the one after the position, so at 0 it was #a:1 and at 1 it was
      // #b:2. It goes back where it stood, and the text compared below must be the same after
      // every round.
      EXPECT_EQ(P().insert_prop_at(prop_face, &pl, at + 1, at == 0 ? &a : &b, at == 0 ? &one : &two), VOK_OK);
    }
    EXPECT_EQ(text(pl), "[#a:1, #b:2]");
    EXPECT_EQ(refs(pl), 1);
  }
  release(pl);
}

TEST_F(ServicesTest, ListOperationsRefuseTheOtherKindAndNonLists) {
  VokValue list{}, pl{}, x = integer(1), out{};
  ASSERT_EQ(L().new_list(list_face, &list), VOK_OK);
  ASSERT_EQ(L().new_prop_list(list_face, &pl), VOK_OK);
  ASSERT_EQ(P().add_prop(prop_face, &pl, &x, &x), VOK_OK);
  // Operations for linear lists refuse a property list and the other way round. The values passed
  // are good, so the refusals are due to the kind of list.
  EXPECT_EQ(L().append_value(list_face, &pl, &x), VOK_E_BADARG);
  EXPECT_EQ(LL().insert_value_at(linear_face, &pl, 1, &x), VOK_E_BADARG);
  EXPECT_EQ(L().get_value_at(list_face, &pl, 1, &out), VOK_E_BADARG);
  EXPECT_EQ(L().add_prop(list_face, &list, &x, &x), VOK_E_BADARG);
  EXPECT_EQ(L().get_prop_value(list_face, &list, &x, &out), VOK_E_BADARG);
  EXPECT_EQ(P().insert_prop_at(prop_face, &list, 1, &x, &x), VOK_E_BADARG);
  EXPECT_EQ(L().count_elements(list_face, &list), 0);
  // The count has no way to report an error, so 0 can mean an empty list, a value that is no list,
  // or a list that is gone.
  EXPECT_EQ(L().count_elements(list_face, &x), 0) << "an integer is no list";
  EXPECT_EQ(dv_get_at(&x, 1, &out), VOK_E_BADARG);
  // The find functions return the position itself, counted from 1, with 0 for not found. Looking
  // for a property in a linear list finds nothing.
  EXPECT_EQ(dv_find_value(&pl, &x), 1);
  EXPECT_EQ(dv_find_prop(&list, &x), 0);
  // Either kind: count, delete and find.
  EXPECT_EQ(LL().delete_at(linear_face, &pl, 1), VOK_OK);
  EXPECT_EQ(P().count_props(prop_face, &pl), 0);
  // A list value whose object is gone is refused without harm.
  VokValue gone = list;
  // The copy took no reference of its own, so this release ends the object while the copy still
  // names it.
  release(list);
  EXPECT_EQ(L().append_value(list_face, &gone, &x), VOK_E_BADARG);
  EXPECT_EQ(L().count_elements(list_face, &gone), 0);
  release(pl);
}

// ---- Handles ----

TEST_F(ServicesTest, HandleTableGrowsToItsLimitAndReusesOldestFreedFirst) {
  // A handle of size 0 is a real entry with its own number, since 0 is what a failed allocation
  // returns. Its size is reported as 0 although there is a block behind it that can be locked.
  const uint32_t zero = H().new_handle(handle_face, 0);
  ASSERT_NE(zero, 0u);
  EXPECT_EQ(H().get_handle_size(handle_face, zero), 0u);
  void* p = H().lock_handle(handle_face, zero);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(win::GlobalSize(win::GlobalHandle(p)), 8u) << "size 0 gives an 8-byte block";
  H().unlock_handle(handle_face, zero);
  std::vector<uint32_t> got{zero};
  // Handles are numbered from 1 without gaps and the first is already taken, so the loop starts at
  // 1 and the last number equals the limit.
  for (int i = 1; i < VOK_HANDLES_MAX; ++i) got.push_back(H().new_handle(handle_face, 4));
  EXPECT_EQ(got.back(), uint32_t(VOK_HANDLES_MAX));
  EXPECT_EQ(H().new_handle(handle_face, 4), 0u) << "the table is full";
  H().free_handle(handle_face, 5);
  H().free_handle(handle_face, 3);
  H().free_handle(handle_face, 3);     // not in use: ignored
  H().free_handle(handle_face, 9000);  // out of range: ignored
  // 5 was freed before 3, so 5 comes back first. The ignored second free of 3 must not put it in
  // the queue again, or one number would go to two owners.
  EXPECT_EQ(H().new_handle_clear(handle_face, 4), 5u);
  EXPECT_EQ(H().new_handle(handle_face, 4), 3u);
  for (uint32_t h = 1; h <= VOK_HANDLES_MAX; ++h) H().free_handle(handle_face, h);
  EXPECT_EQ(vok_handle_table(handle_face)->used, 0);
}

TEST_F(ServicesTest, HandlesResizeDetachAndBecomeStringValues) {
  const auto* d = reinterpret_cast<const VokHandleDetachOps*>(detach_face->ops);
  const uint32_t h = H().new_handle_clear(handle_face, 3);
  ASSERT_NE(h, 0u);
  // The resize answers 1 for success and 0 for failure. Six bytes are just enough for "hello" and
  // its NUL.
  EXPECT_EQ(H().resize_handle(handle_face, h, 6), 1u);
  EXPECT_EQ(H().get_handle_size(handle_face, h), 6u);
  // The pointer is asked for after the resize and used only until the unlock, since the block may
  // move in between.
  std::memcpy(H().lock_handle(handle_face, h), "hello", 6);
  H().unlock_handle(handle_face, h);
  // The next number was never given out. Each operation refuses it in its own way, with 0 or a
  // null pointer, and the count of used entries stays at 1.
  EXPECT_EQ(H().resize_handle(handle_face, h + 1, 6), 0u);
  EXPECT_EQ(H().lock_handle(handle_face, h + 1), nullptr);
  EXPECT_EQ(d->detach_handle(detach_face, h + 1), 0u) << "a free entry";
  EXPECT_EQ(vok_handle_table(handle_face)->used, 1);
  VokValue v{};
  // The block passes from the table to the value without being copied by the test: the handle's
  // entry becomes free, so the handle must not be used or freed afterwards, and the value's
  // release is what gives the block back.
  ASSERT_EQ(V().value_from_string_handle(value_face, h, &v), VOK_OK);
  EXPECT_EQ(text(v), "\"hello\"");
  EXPECT_EQ(H().get_handle_size(handle_face, h), 0u) << "the entry went with the detach";
  EXPECT_EQ(vok_handle_table(handle_face)->used, 0);
  release(v);  // the value owned the block
  EXPECT_NE(H().get_available_memory(handle_face), 0u);
}

}  // namespace
