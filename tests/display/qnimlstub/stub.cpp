// A stand-in build of the image library for the binding tests: it exports
// every entry but the ordinal QNIML_OMIT names (0: none), each doing nothing.
#include <cstdint>

// Supplies a shared library's entry points as functions that take no arguments and return 0, each
// behind its own preprocessor test so that one build setting removes a single symbol. C linkage
// keeps the exported names unmangled, so a lookup by the plain string ordinal_1010 finds its
// function. Default visibility keeps the names exported even when the compiler is told to hide
// symbols.
#define QN_EXPORT extern "C" __attribute__((visibility("default")))

#if QNIML_OMIT != 1010
QN_EXPORT int32_t ordinal_1010() {
  return 0;
}
#endif
#if QNIML_OMIT != 1011
// The number in the condition and the one in the name must agree; the preprocessor cannot check
// that.
QN_EXPORT int32_t ordinal_1011() {
  return 0;
}
#endif
#if QNIML_OMIT != 1019
QN_EXPORT int32_t ordinal_1019() {
  return 0;
}
#endif
#if QNIML_OMIT != 1114
QN_EXPORT int32_t ordinal_1114() {
  return 0;
}
#endif
#if QNIML_OMIT != 1115
QN_EXPORT int32_t ordinal_1115() {
  return 0;
}
#endif
#if QNIML_OMIT != 1600
QN_EXPORT int32_t ordinal_1600() {
  return 0;
}
#endif
#if QNIML_OMIT != 1601
QN_EXPORT int32_t ordinal_1601() {
  return 0;
}
#endif
#if QNIML_OMIT != 1602
QN_EXPORT int32_t ordinal_1602() {
  return 0;
}
#endif
#if QNIML_OMIT != 1603
QN_EXPORT int32_t ordinal_1603() {
  return 0;
}
#endif
#if QNIML_OMIT != 1604
QN_EXPORT int32_t ordinal_1604() {
  return 0;
}
#endif
#if QNIML_OMIT != 1605
QN_EXPORT int32_t ordinal_1605() {
  return 0;
}
#endif
#if QNIML_OMIT != 1606
QN_EXPORT int32_t ordinal_1606() {
  return 0;
}
#endif
#if QNIML_OMIT != 1608
// The numbering has gaps: nothing stands between 1606 and 1608, so a QNIML_OMIT of 1607 removes no
// entry.
QN_EXPORT int32_t ordinal_1608() {
  return 0;
}
#endif
#if QNIML_OMIT != 1609
QN_EXPORT int32_t ordinal_1609() {
  return 0;
}
#endif
#if QNIML_OMIT != 1611
QN_EXPORT int32_t ordinal_1611() {
  return 0;
}
#endif
#if QNIML_OMIT != 1616
QN_EXPORT int32_t ordinal_1616() {
  return 0;
}
#endif
#if QNIML_OMIT != 1634
QN_EXPORT int32_t ordinal_1634() {
  return 0;
}
#endif
#if QNIML_OMIT != 1650
QN_EXPORT int32_t ordinal_1650() {
  return 0;
}
#endif
#if QNIML_OMIT != 1653
QN_EXPORT int32_t ordinal_1653() {
  return 0;
}
#endif
#if QNIML_OMIT != 1730
QN_EXPORT int32_t ordinal_1730() {
  return 0;
}
#endif
#if QNIML_OMIT != 1733
QN_EXPORT int32_t ordinal_1733() {
  return 0;
}
#endif
#if QNIML_OMIT != 1740
QN_EXPORT int32_t ordinal_1740() {
  return 0;
}
#endif
#if QNIML_OMIT != 1742
QN_EXPORT int32_t ordinal_1742() {
  return 0;
}
#endif
#if QNIML_OMIT != 2044
QN_EXPORT int32_t ordinal_2044() {
  return 0;
}
#endif
