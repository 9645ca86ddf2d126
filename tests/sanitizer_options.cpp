// The sanitizers' options of the test programs, built in so that every way
// of running a test gets them: stop at the first report, leaks included,
// and pass over the leaks that host libraries keep (tests/lsan.supp).
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:halt_on_error=1:abort_on_error=0";
}
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}
extern "C" const char* __lsan_default_options() {
  return "suppressions=" Q5_LSAN_SUPPRESSIONS;
}
