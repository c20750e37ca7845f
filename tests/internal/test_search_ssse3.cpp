// The byte-search cases of test_search.cpp with the block classifier's SSSE3
// form, the table lookup of each byte's low nibble that Android's x86-64
// targets run: tests/CMakeLists.txt builds this file with -mssse3 on x86-64
// (elsewhere it repeats the compile-time forms).
#include "test_search.cpp"

#if defined(__x86_64__) && !defined(__SSSE3__)
#error "test_search_ssse3.cpp is meant to be built with -mssse3 on x86-64"
#endif
