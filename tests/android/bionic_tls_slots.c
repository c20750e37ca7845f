/*
 * Linked first into the glibc test programs that load an arm64 Android build
 * of the library (scripts/android-test.sh).
 *
 * Android's arm64 code reads its stack-protector guard from bionic's TLS slot
 * 5, the word at [tpidr_el0 + 0x28]. Under glibc that word lies in the static
 * TLS (glibc's 16-byte thread control block, then the executable's block),
 * where a thread-local variable of the test program could sit: a counter
 * that changed inside a protected function would look like a smashed stack. This object's initialised array comes first in the executable's TLS
 * (.tdata before .tbss, this object before the others on the link line), so
 * that the word is a constant guard in every thread, as bionic's is. The
 * constructor checks that the array landed there.
 */
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#define BIONIC_TLS_SLOT_STACK_GUARD 5

__attribute__((aligned(16))) __thread uintptr_t talvo_bionic_tls_slots[8] = {
    [BIONIC_TLS_SLOT_STACK_GUARD - 2] = (uintptr_t)0x5eedc0de2a5eed00ULL,
};

__attribute__((constructor)) static void check_slot_position(void) {
    char *tp;
    __asm__("mrs %0, tpidr_el0" : "=r"(tp));
    if ((char *)&talvo_bionic_tls_slots[BIONIC_TLS_SLOT_STACK_GUARD - 2] !=
        tp + 8 * BIONIC_TLS_SLOT_STACK_GUARD) {
        static const char msg[] =
            "bionic_tls_slots: the guard slot is not at tpidr_el0 + 0x28; link this object first\n";
        (void)!write(2, msg, sizeof msg - 1);
        abort();
    }
}
