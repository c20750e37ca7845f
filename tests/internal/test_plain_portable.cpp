// The cases of test_plain.cpp with the SSE2/NEON paths compiled out: the
// loops a target without vector units (armeabi-v7a, old x86) runs.
#define TALVO_NO_SIMD 1
#include "test_plain.cpp"
