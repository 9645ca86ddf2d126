// Sanitizer settings built into every test program, so that they hold however
// the program is started (CTest, by hand, or from another test).
//
// Reports stop the program (the build also compiles without recovery), leak
// detection is on, and leaks inside host libraries that are not ours (the
// window system under SDL2, the font configuration fontconfig keeps for the
// process, the ODBC driver manager and its drivers, the Vorbis decoder state
// libsndfile drops on a damaged stream) are suppressed.
extern "C" {
const char* __asan_default_options();
const char* __ubsan_default_options();
const char* __lsan_default_suppressions();

// A test program that links components and also loads the library built
// from them holds two copies of their globals by design, which the
// one-definition check would report.
const char* __asan_default_options() {
#ifdef Q5_TEST_LOADS_ITS_OWN_COMPONENTS
  return "detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_odr_violation=0";
#else
  return "detect_leaks=1:halt_on_error=1:abort_on_error=0";
#endif
}
const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}
const char* __lsan_default_suppressions() {
  return "leak:libdbus\nleak:libX11\nleak:libSDL2\nleak:libfontconfig\nleak:libodbc\nleak:libsqlite3odbc\n"
         "leak:psqlodbc\nleak:libvorbis\n";
}
}
