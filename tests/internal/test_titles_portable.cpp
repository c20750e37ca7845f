// The cases of test_titles.cpp with the SSE2 path compiled out: the word
// loop that every other target runs.
#define TALVO_NO_SIMD 1
#include "test_titles.cpp"
