#include "allmorn_main.h"

int main(int argc, char** argv) { return morn::all::runAllmorn(argc, argv); }

#ifdef __SANITIZE_ADDRESS__
// libemf2svg leaks a few bytes on every conversion; that is the library's,
// and the sanitizer build should report only ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libemf2svg\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
