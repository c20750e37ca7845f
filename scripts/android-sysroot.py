#!/usr/bin/env python3
"""Writes the minimal Android API 24 sysroot that the Android builds link in.

For one ABI of cmake/android/abis.txt (arm64-v8a, armeabi-v7a, x86_64, x86) it
creates, under OUT:

  usr/include/<triple>/        -> musl's C headers for the architecture
  usr/include/jni.h            a copy of Android's own jni.h (Debian's
                               android-libnativehelper-dev), which the JNI
                               glue is compiled with
  usr/include/bionic-compat.h  force-included by the toolchain file: what
                               bionic's own headers would add to musl's
                               (__BIONIC__, which bionic's <sys/cdefs.h>
                               defines for every NDK build, and declarations
                               of bionic functions that musl lacks)
  usr/lib/<triple>/24/libc.so  stub shared objects that define exactly the
  usr/lib/<triple>/24/libm.so  symbols, with their version nodes (LIBC,
  usr/lib/<triple>/24/libdl.so LIBC_N), that the symbol list gives for the
                               ABI: the public API of Android's C library at
                               API level 24. A link that needs anything else
                               (getrandom, strtod_l, glibc's __*_chk entries)
                               fails for an undefined symbol.
  usr/lib/<triple>/24/crtbegin_so.o  the start file of a shared object, with
                               the .note.android.ident note for API 24,
                               __dso_handle and the unload hook that calls
                               __cxa_finalize, as Android's own
  usr/lib/<triple>/24/crtend_so.o    its (empty) counterpart
  usr/lib/<triple>/24/libgcc.a a linker script naming the compiler runtime
                               (libclang_rt.builtins-<arch>-android.a ->
                               Debian's libclang_rt.builtins for the
                               architecture), where clang's Android driver
                               asks for -lgcc, as the NDK does

(<triple> is the NDK's directory name, the ABI's triple in the table.) yyjson is
not part of it: the Android builds compile it into the library
(TALVO_YYJSON_SOURCE_DIR).

Nothing here is ever committed; scripts/setup-android-deps.sh writes it into
.deps/android/<abi>/sysroot. The stubs contain no code that runs: each
function is a bare return, each variable eight zero bytes.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import android_abis

API = 24
LIBS = ("libc.so", "libm.so", "libdl.so")


def read_symbols(path, arch):
    """{library: [(name, version, kind)]} for one architecture."""
    libs = {lib: [] for lib in LIBS}
    seen = set()
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 5:
                sys.exit(f"{path}:{lineno}: expected ARCH LIBRARY NAME VERSION KIND")
            a, lib, name, version, kind = fields
            if a != arch:
                continue
            if lib not in libs or kind not in ("func", "var"):
                sys.exit(f"{path}:{lineno}: unknown library or kind: {line}")
            if (lib, name) in seen:
                sys.exit(f"{path}:{lineno}: {name} listed twice for {lib}")
            seen.add((lib, name))
            libs[lib].append((name, version, kind))
    for lib, syms in libs.items():
        if not syms:
            sys.exit(f"{path}: no symbols of {lib} for {arch}")
    return libs


def run(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit("android-sysroot: failed: " + " ".join(cmd) + "\n" + r.stdout)


def stub_library(clang, target, lib, syms, ret, outdir, tmp):
    asm = [".text"]
    for name, _, kind in syms:
        if kind == "func":
            asm += [f".globl {name}", f".type {name}, %function", f"{name}:", f"  {ret}",
                    f".size {name}, .-{name}"]
    asm.append(".data")
    for name, _, kind in syms:
        if kind == "var":
            asm += [".balign 8", f".globl {name}", f".type {name}, %object", f".size {name}, 8",
                    f"{name}:", "  .zero 8"]
    asm.append('.section .note.GNU-stack,"",%progbits')
    src = os.path.join(tmp, lib + ".s")
    with open(src, "w") as f:
        f.write("\n".join(asm) + "\n")
    # Version script: each node lists its symbols; later nodes inherit from
    # LIBC, as in Android's own maps.
    nodes = []
    for name, version, _ in syms:
        if version not in nodes:
            nodes.append(version)
    script = []
    for i, node in enumerate(nodes):
        names = "".join(f"    {n};\n" for n, v, _ in syms if v == node)
        local = "  local:\n    *;\n" if i == 0 else ""
        parent = "" if i == 0 else " " + nodes[0]
        script.append(f"{node} {{\n  global:\n{names}{local}}}{parent};\n")
    vs = os.path.join(tmp, lib + ".map")
    with open(vs, "w") as f:
        f.write("".join(script))
    run([clang, f"--target={target}", "-shared", "-nostdlib", "-fuse-ld=lld",
         f"-Wl,-soname,{lib}", f"-Wl,--version-script={vs}", "-Wl,-z,max-page-size=16384",
         "-o", os.path.join(outdir, lib), src])


BIONIC_COMPAT_H = r"""/* Force-included into every Android build made with musl's C headers.
 * bionic's headers define __BIONIC__ (in <sys/cdefs.h>, which every libc
 * header includes), so code that tests it takes the same branch as in an NDK
 * build; and bionic declares functions that musl's headers do not have. Only
 * functions of bionic's API at level 24 belong here; the stub libraries
 * decide at link time what exists. */
#ifndef TALVO_BIONIC_COMPAT_H
#define TALVO_BIONIC_COMPAT_H
#define __BIONIC__ 1
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void arc4random_buf(void *buf, size_t n); /* <stdlib.h>, all API levels */
#ifdef __cplusplus
}
#endif
#endif
"""

CRTBEGIN_SO = r"""
/* Start file of a shared object for Android API %(api)d. */
extern void __cxa_finalize(void *);

/* Identifies this shared object's C++ atexit registrations. */
__attribute__((visibility("hidden"))) void *__dso_handle = &__dso_handle;

__attribute__((destructor)) static void on_unload(void) { __cxa_finalize(&__dso_handle); }

/* Android's compiler runtime deletes emulated TLS's pthread key on unload;
 * a runtime without that hook gets this empty one. */
__attribute__((weak, visibility("hidden"))) void __emutls_unregister_key(void) {}
__attribute__((destructor)) static void on_unload_late(void) { __emutls_unregister_key(); }

/* The ABI note: owner "Android", type 1, the API level the object is for. */
__asm__(".pushsection .note.android.ident,\"a\",%%note\n"
        ".balign 4\n"
        ".long 8\n"          /* namesz: "Android" and its NUL */
        ".long 4\n"          /* descsz */
        ".long 1\n"          /* type */
        ".asciz \"Android\"\n"
        ".long %(api)d\n"
        ".popsection\n");
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--abi", required=True, choices=android_abis.names())
    ap.add_argument("--out", required=True)
    ap.add_argument("--symbols", required=True, help="the bionic symbol list (ARCH LIBRARY NAME VERSION KIND)")
    ap.add_argument("--clang", default="clang-19")
    ap.add_argument("--builtins", help="libclang_rt.builtins archive of the architecture (default the ABI's "
                    "builtins in cmake/android/abis.txt)")
    ap.add_argument("--musl-include", help="musl's headers for the architecture (default the ABI's musl)")
    ap.add_argument("--objcopy", help="objcopy that reads ARM archives (32-bit ARM only; default the ABI's tools)")
    ap.add_argument("--jni-include", required=True, help="directory of Android's jni.h")
    args = ap.parse_args()

    row = android_abis.row(args.abi)
    arch, triple, ret, rt_arch = row["arch"], row["triple"], row["ret"], row["runtime"]
    target = f"{row['target']}{API}"
    args.builtins = args.builtins or row["builtins"]
    musl_dir = os.path.abspath(args.musl_include or row["musl"])
    jni_h = os.path.join(args.jni_include, "jni.h")
    for need in (os.path.join(musl_dir, "bits", "alltypes.h"), args.builtins, jni_h):
        if not os.path.exists(need):
            sys.exit(f"android-sysroot: missing {need}")
    libs = read_symbols(args.symbols, arch)

    out = os.path.abspath(args.out)
    if os.path.exists(out):
        shutil.rmtree(out)
    inc = os.path.join(out, "usr", "include")
    libdir = os.path.join(out, "usr", "lib", triple, str(API))
    os.makedirs(inc)
    os.makedirs(libdir)
    os.symlink(musl_dir, os.path.join(inc, triple))
    shutil.copy(jni_h, inc)
    with open(os.path.join(inc, "bionic-compat.h"), "w") as f:
        f.write(BIONIC_COMPAT_H)

    with tempfile.TemporaryDirectory() as tmp:
        for lib in LIBS:
            stub_library(args.clang, target, lib, libs[lib], ret, libdir, tmp)
        src = os.path.join(tmp, "crtbegin_so.c")
        with open(src, "w") as f:
            f.write(CRTBEGIN_SO % {"api": API})
        run([args.clang, f"--target={target}", "-fPIC", "-O2", "-ffreestanding", "-nostdinc",
             "-c", src, "-o", os.path.join(libdir, "crtbegin_so.o")])
        src = os.path.join(tmp, "crtend_so.s")
        with open(src, "w") as f:
            f.write('.section .note.GNU-stack,"",%progbits\n')
        run([args.clang, f"--target={target}", "-c", src, "-o", os.path.join(libdir, "crtend_so.o")])

    # The runtime under the NDK's name, and libgcc.a naming it by -l (a path
    # in a script inside the sysroot would be taken relative to the sysroot).
    builtins = f"libclang_rt.builtins-{rt_arch}-android.a"
    if arch == "arm":
        # Debian's ARM builtins are armhf's: the same ARMv7-A/VFPv3-D16 code,
        # and every __aeabi_* entry point the compiler calls takes its
        # arguments in core registers (the base calling convention of
        # armeabi-v7a); only their build attributes say "arguments in VFP
        # registers", which would make lld mark the whole library hard-float
        # (EF_ARM_ABI_FLOAT_HARD). The copy here has no attributes section.
        run([args.objcopy or row["tools"] + "objcopy", "--remove-section=.ARM.attributes", os.path.realpath(args.builtins),
             os.path.join(libdir, builtins)])
    else:
        os.symlink(os.path.realpath(args.builtins), os.path.join(libdir, builtins))
    with open(os.path.join(libdir, "libgcc.a"), "w") as f:
        f.write(f"/* The compiler runtime, under the name clang's Android driver links. */\n"
                f"INPUT(-l:{builtins})\n")
    counts = ", ".join(f"{lib} {len(libs[lib])}" for lib in LIBS)
    print(f"android-sysroot: {args.abi} ({target}) in {out}: {counts} symbols")


if __name__ == "__main__":
    main()
