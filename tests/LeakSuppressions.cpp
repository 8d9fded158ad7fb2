// Linked into every test of a sanitizer build. Fontconfig, which the window toolkit loads even on
// the offscreen platform, keeps its configuration for the life of the process and never frees it;
// the leak checker would fail every window test for it. Leaks of our own still fail.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
