#!/usr/bin/env python3
"""Writes, or checks, the Android presets of CMakePresets.json from the ABI
table cmake/android/abis.txt: for each ABI the NDK presets android-<abi>
(configure and build) and the presets of the Debian-LLVM build
android-debian-<abi> (configure, build and test). Every other preset, and
the hidden android-base that the NDK presets inherit, stays as written.

    android-presets.py --check   exit 1, naming the presets, when the file
                                 differs from what the table gives
    android-presets.py --write   rewrite the file so

The file is written as json.dumps(indent=2) writes it, with a final newline.
"""
import argparse
import json
import os
import sys

import android_abis

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
PRESETS = os.path.join(ROOT, "CMakePresets.json")
YYJSON = "${sourceDir}/../shared/deps/yyjson-0.12.0"


def generated(abis):
    """{section: [preset, ...]} of the table's ABIs, in the file's order."""
    ndk = [{"name": f"android-{a}",
            "displayName": f"Android {a} (NDK; yyjson compiled in, JNI glue; untested here)",
            "inherits": "android-base",
            "binaryDir": f"${{sourceDir}}/build-android-{a}",
            "cacheVariables": {"ANDROID_ABI": a}} for a in abis]
    debian = [{"name": f"android-debian-{a}",
               "displayName": f"Android {a}, API 24, Debian clang-19 and the generated sysroot "
                              f"(scripts/setup-android-deps.sh), yyjson compiled in from "
                              f"../shared/deps/yyjson-0.12.0; library and JNI glue, ELF checks",
               "inherits": "base",
               "binaryDir": f"${{sourceDir}}/build-android-debian-{a}",
               "toolchainFile": "${sourceDir}/cmake/toolchains/android24-debian.cmake",
               "cacheVariables": {"TALVO_ANDROID_ABI": a, "TALVO_BUILD_TESTS": "OFF", "TALVO_BUILD_JAVA": "ON",
                                  "TALVO_YYJSON_SOURCE_DIR": YYJSON}} for a in abis]
    build = [{"name": f"android-{a}", "configurePreset": f"android-{a}", "jobs": 4} for a in abis]
    build += [{"name": f"android-debian-{a}", "configurePreset": f"android-debian-{a}", "jobs": 4} for a in abis]
    test = [{"name": f"android-debian-{a}", "configurePreset": f"android-debian-{a}",
             "output": {"outputOnFailure": True},
             "execution": {"jobs": 4, "timeout": 300, "noTestsAction": "error"}} for a in abis]
    return {"configurePresets": ndk + debian, "buildPresets": build, "testPresets": test}


def is_abi_preset(p):
    return p["name"].startswith("android-") and p["name"] != "android-base"


def rebuilt(doc, abis):
    """doc with each section's ABI presets replaced, where the first of them stood."""
    out = dict(doc)
    for section, presets in generated(abis).items():
        old = doc.get(section, [])
        at = next((i for i, p in enumerate(old) if is_abi_preset(p)), len(old))
        kept = [p for p in old if not is_abi_preset(p)]
        at = len([p for p in old[:at] if not is_abi_preset(p)])
        out[section] = kept[:at] + presets + kept[at:]
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    args = ap.parse_args()
    with open(PRESETS, encoding="utf-8") as f:
        text = f.read()
    doc = json.loads(text)
    want = json.dumps(rebuilt(doc, android_abis.names()), indent=2) + "\n"
    if args.write:
        if want != text:
            with open(PRESETS, "w", encoding="utf-8") as f:
                f.write(want)
        print("android-presets: CMakePresets.json written from cmake/android/abis.txt")
        return
    if want != text:
        have = {(s, p["name"]): p for s in generated([]) for p in doc.get(s, []) if is_abi_preset(p)}
        should = {(s, p["name"]): p for s, ps in generated(android_abis.names()).items() for p in ps}
        differ = sorted(f"{s} {n}" for k in set(have) | set(should) if have.get(k) != should.get(k)
                        for s, n in [k]) or ["the order of the presets"]
        sys.exit("android-presets: CMakePresets.json is not what cmake/android/abis.txt gives "
                 "(scripts/android-presets.py --write): " + ", ".join(differ))
    print("android-presets: CMakePresets.json agrees with cmake/android/abis.txt")


if __name__ == "__main__":
    main()
