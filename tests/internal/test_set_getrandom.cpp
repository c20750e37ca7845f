// The cases of test_set.cpp with the sets' keys drawn by getrandom, the
// source of Linux C libraries without arc4random_buf (musl, glibc before
// 2.36).
#define TALVO_KEY_GETRANDOM 1
#include "test_set.cpp"
