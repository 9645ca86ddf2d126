// Entry points that the library-loading tests look up by name and by ordinal.
extern "C" __attribute__((visibility("default"))) int testlib_add(int a, int b) {
  return a + b;
}
extern "C" __attribute__((visibility("default"))) int ordinal_5() {
  return 5;
}

// The loader's start and end calls are reported to the test program when it
// defines the hook; it may also have the start refused.
extern "C" void testlib_entry_seen(unsigned module, unsigned reason) __attribute__((weak));
extern "C" int testlib_refuse_start __attribute__((weak));
extern "C" __attribute__((visibility("default"))) int DllMain(unsigned module, unsigned reason, void*) {
  if (testlib_entry_seen) testlib_entry_seen(module, reason);
  return reason == 1 && &testlib_refuse_start && testlib_refuse_start ? 0 : 1;
}
