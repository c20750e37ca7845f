#!/usr/bin/env python3
"""Writes the forwarding libc.so (and libm.so, libdl.so) that let glibc's
loader run code built for Android.

An Android build needs "libc.so" and friends and binds every C library
symbol to a bionic version node (malloc@LIBC). glibc's libc.so.6 has other
names for its nodes (malloc@@GLIBC_2.17), so its loader cannot bind those
references to it. The shim libraries built here carry bionic's sonames and
nodes and define each bionic symbol that the given Android objects
reference as a jump to glibc's function of the same meaning: nothing of
bionic is emulated, and the code under test is the Android machine code.

Only symbols whose interface is the same in bionic and glibc are forwarded
(FORWARD below). A referenced symbol that is not in that table stops the
script: its layout or behaviour has to be checked against glibc before a
forwarder may stand in for it. The one variable, bionic's __stack_chk_guard
(the stack-protector guard that 32-bit ARM code reads from libc.so), is
defined by the shim itself (VARIABLES below).

The 32-bit ABIs run on glibc's matching ones: x86 on i386's, armeabi-v7a on
the soft-float ARM ABI (Debian's armel, arm-linux-gnueabi), whose calling
convention is armeabi-v7a's (doubles in core registers); glibc's armhf
passes them in VFP registers and its loader refuses soft-float objects.

Usage: android-shim.py --abi ABI --out DIR --cc CC --glibc-libdir DIR
                       --symbols LIST ANDROID.so...
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

import android_abis

# bionic name -> glibc name. All take and return the same C types on Android
# and glibc, LP64 and ILP32 alike (size_t and long are the pointer's width in
# both; none of them takes a time_t or an off_t, whose 32-bit forms differ).
# pthread_once_t and pthread_key_t are 32-bit integers in both; a
# pthread_mutex_t is 40 bytes (4 on 32-bit ABIs) in bionic and 40 (x86_64),
# 48 (arm64) or 24 (32-bit) in glibc, all zero-initialised by
# PTHREAD_MUTEX_INITIALIZER; the only mutex here is the compiler runtime's,
# which was compiled against glibc's headers and so has glibc's size.
FORWARD = {
    **{n: n for n in """
        malloc calloc realloc free posix_memalign
        memchr memcmp memcpy memmove memset strchr strrchr strcmp strncmp strlen strnlen strstr
        strtod strtol strtoll strtoul strtoull snprintf vsnprintf sscanf
        abort __stack_chk_fail __cxa_finalize __cxa_atexit arc4random_buf
        pthread_once pthread_mutex_lock pthread_mutex_unlock
        pthread_key_create pthread_key_delete pthread_getspecific pthread_setspecific
        floor ceil trunc round fabs fmod modf pow exp log log10 sqrt
        """.split()},
    "__errno": "__errno_location",  # both return int* to the thread's errno
}
# Variables of bionic the shim defines: name -> (size, initial bytes). The
# guard only has to stay the same for the process's life.
VARIABLES = {
    "__stack_chk_guard": (4, "0x5eedc0de"),
}
# The jump to glibc's function is the ABI's "shim" column of
# cmake/android/abis.txt: its instructions, separated by ';', with {real} for
# glibc's function; directives that lead it (armeabi-v7a's .arm: the jumps
# are ARM code) are written once, at the top of each library. Each jump goes
# through the GOT or the PLT and so may use only what the calling convention
# leaves free at a function's entry (x16 on arm64, ip on 32-bit ARM, %eax on
# x86).
LIBS = ("libc.so", "libm.so", "libdl.so")


def run(cmd, capture=False):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit("android-shim: failed: " + " ".join(cmd) + "\n" + r.stdout)
    return r.stdout


def dynsyms(readelf, path):
    """[(name, version or '', is_default, defined)] of a shared object."""
    out = []
    for line in run([readelf, "--dyn-syms", "-W", path]).splitlines():
        f = line.split()
        if len(f) < 8 or not f[0].endswith(":"):
            continue
        m = re.match(r"^([^@]+)(@@?)?(.*)$", f[7])
        name, at, ver = m.group(1), m.group(2) or "", m.group(3)
        out.append((name, ver, at == "@@", f[6] != "UND"))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--abi", required=True, choices=android_abis.names())
    ap.add_argument("--out", required=True)
    ap.add_argument("--cc", required=True,
                    help="the C compiler (and its options) for glibc on the architecture, linking with lld")
    ap.add_argument("--readelf", default="readelf")
    ap.add_argument("--glibc-libdir", required=True, help="directory of glibc's libc.so.6 and libm.so.6")
    ap.add_argument("--symbols", required=True, help="the bionic API-24 list (ARCH LIBRARY NAME VERSION KIND)")
    ap.add_argument("objects", nargs="+", help="the Android shared objects to be run")
    args = ap.parse_args()
    row = android_abis.row(args.abi)
    arch, steps = row["arch"], [x.strip() for x in row["shim"].split(";")]
    lead = next((i for i, x in enumerate(steps) if not x.startswith(".")), len(steps))
    directives, jump = steps[:lead], steps[lead:]

    # Which bionic library holds each name@node.
    home = {}
    with open(args.symbols, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            a, lib, name, node, kind = line.split()
            if a == arch:
                home.setdefault((name, node), []).append((lib, kind))

    # The bionic symbols the Android objects reference.
    wanted = {}  # lib -> {name: node}
    for obj in args.objects:
        for name, ver, _, defined in dynsyms(args.readelf, obj):
            if defined or not ver or (name, ver) not in home:
                continue
            for lib, kind in home[(name, ver)]:
                if kind == "var" and name in VARIABLES:
                    wanted.setdefault(lib, {})[name] = ver
                    continue
                if kind != "func":
                    sys.exit(f"android-shim: {obj} uses the variable {name}@{ver}; no forwarder can stand in for it")
                if name not in FORWARD:
                    sys.exit(f"android-shim: {obj} uses {name}@{ver}, which has no forwarder: check that bionic's "
                             f"and glibc's {name} agree on this ABI and add it to FORWARD")
                wanted.setdefault(lib, {})[name] = ver

    # glibc's default version of each target.
    glibc = {}
    for so in ("libc.so.6", "libm.so.6"):
        for name, ver, default, defined in dynsyms(args.readelf, os.path.join(args.glibc_libdir, so)):
            if defined and default:
                glibc.setdefault(name, (so, ver))

    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for lib in LIBS:
            syms = wanted.get(lib, {})
            asm = [".text"] + directives
            nodes = ["LIBC"] + sorted({v for v in syms.values()} - {"LIBC"})
            for i, (name, node) in enumerate(sorted(syms.items())):
                if name in VARIABLES:
                    size, value = VARIABLES[name]
                    var = f"talvo_var_{i}"
                    asm += [".data", f".balign {size}", f".globl {var}", f".type {var}, %object",
                            f".size {var}, {size}", f"{var}:", f"  .long {value}",
                            f".symver {var}, {name}@@{node}", ".text"]
                    continue
                real = FORWARD[name]
                if real not in glibc:
                    sys.exit(f"android-shim: glibc has no {real} (for {name})")
                _, gver = glibc[real]
                fwd, ref = f"talvo_fwd_{i}", f"talvo_glibc_{i}"
                asm += [f".globl {fwd}", f".type {fwd}, %function", ".p2align 4", f"{fwd}:"]
                asm += ["  " + ins.format(real=ref) for ins in jump]
                asm += [f".size {fwd}, .-{fwd}",
                        f".symver {fwd}, {name}@@{node}",
                        f".symver {ref}, {real}@{gver}"]
            asm.append('.section .note.GNU-stack,"",%progbits')
            src = os.path.join(tmp, lib + ".s")
            with open(src, "w") as f:
                f.write("\n".join(asm) + "\n")
            script = []
            for i, node in enumerate(nodes):
                names = "".join(f"    {n};\n" for n, v in sorted(syms.items()) if v == node)
                body = (f"  global:\n{names}" if names else "") + ("  local:\n    *;\n" if i == 0 else "")
                script.append(f"{node} {{\n{body}}}{'' if i == 0 else ' LIBC'};\n")
            vs = os.path.join(tmp, lib + ".map")
            with open(vs, "w") as f:
                f.write("".join(script))
            run(shlex.split(args.cc) + ["-shared", "-nostartfiles", "-o", os.path.join(args.out, lib), src,
                 f"-Wl,--version-script={vs}", f"-Wl,-soname,{lib}", "-Wl,-z,now", "-fuse-ld=lld", "-lm"])
            listed = " ".join(f"{n}@{v}" for n, v in sorted(syms.items())) or "(nothing)"
            print(f"android-shim: {args.abi} {lib}: {listed}")


if __name__ == "__main__":
    main()
