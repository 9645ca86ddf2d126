/* A stand-in for the 32-bit presentation runtime, built by the runtime test:
   a program file with an export directory and two group icons. */
__declspec(dllexport) int runtime_entry(void) { return 0; }
int main(void) { return runtime_entry(); }
