/*
 * fuzz_target.cpp - libFuzzer entry point. Built once per target with
 * TALVO_FUZZ_CHECK naming one of the checks of tests/support/props.h; a
 * failed property prints its description and aborts, so libFuzzer keeps the
 * input as a crash.
 */
#include <stdio.h>
#include <stdlib.h>

#include "props.h"

#ifndef TALVO_FUZZ_CHECK
#error "TALVO_FUZZ_CHECK must name a check function"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string err = talvo_props::TALVO_FUZZ_CHECK(data, size);
    if (!err.empty()) {
        fprintf(stderr, "PROPERTY FAILED: %s\n", err.c_str());
        abort();
    }
    return 0;
}
