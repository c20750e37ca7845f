/*
 * no_getrandom: runs a command with the getrandom system call failing with
 * ENOSYS, as on kernels before 3.17 or in a sandbox that refuses it, so that
 * a library built to draw its hash keys with getrandom (TALVO_KEY_GETRANDOM)
 * has none (bench/nokey.sh).
 *
 *   no_getrandom COMMAND [ARG...]
 *
 * A seccomp filter, inherited by the command, answers every getrandom call
 * of the machine's own system-call table with ENOSYS; every other call is
 * allowed. Linux on x86-64, i386 and arm64.
 */
#define _GNU_SOURCE

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define NG_ARCH AUDIT_ARCH_X86_64
#elif defined(__i386__)
#define NG_ARCH AUDIT_ARCH_I386
#elif defined(__aarch64__)
#define NG_ARCH AUDIT_ARCH_AARCH64
#else
#error "no_getrandom: unknown system-call architecture"
#endif

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: no_getrandom COMMAND [ARG...]\n");
        return 2;
    }
    struct sock_filter f[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NG_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {(unsigned short)(sizeof f / sizeof f[0]), f};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
        perror("no_getrandom: seccomp");
        return 2;
    }
    execvp(argv[1], argv + 1);
    perror(argv[1]);
    return 127;
}
