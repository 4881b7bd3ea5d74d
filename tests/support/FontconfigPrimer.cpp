// FontconfigPrimer.cpp — loads fontconfig's configuration before the first test of a GUI test program.
//
// Fontconfig's configuration parser keeps one pattern it never frees. Loaded by the first font
// a test asks for, it ends every test process in a leak report that the suppression then matches
// only after starting the symbolizer on the whole program: about 0.2 s of CPU per test. Loaded
// here with the leak checker off, it is not reported, and Qt finds the configuration loaded.
#include <fontconfig/fontconfig.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define SONAVO_TEST_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SONAVO_TEST_LEAK_CHECKER)
#define SONAVO_TEST_LEAK_CHECKER 1
#endif

#if defined(SONAVO_TEST_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>

namespace {

const bool kFontconfigPrimed = [] {
  __lsan_disable();
  const bool loaded = FcInit() == FcTrue;
  __lsan_enable();
  return loaded;
}();

}  // namespace
#endif
