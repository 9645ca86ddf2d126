// Entry points that the library-loading tests look up by name and by ordinal.
extern "C" __attribute__((visibility("default"))) int testlib_add(int a, int b) {
  return a + b;
}
extern "C" __attribute__((visibility("default"))) int ordinal_5() {
  return 5;
}
