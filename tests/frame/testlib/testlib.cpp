// A small library that the library-loading tests load by path.
extern "C" __attribute__((visibility("default"))) int q5_test_answer() {
  return 42;
}
extern "C" __attribute__((visibility("default"))) int q5_test_twice(int x) {
  return 2 * x;
}
