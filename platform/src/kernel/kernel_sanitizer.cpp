// Leaks that host libraries keep for the life of the program (fontconfig's
// configuration, read at its start), left out of the leak checker's report
// when the program is built with the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libexpat\n";
}
#endif
