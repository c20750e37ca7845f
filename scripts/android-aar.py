#!/usr/bin/env python3
"""Packs the Android library archive (AAR) and a local Maven repository.

From the Android builds of each ABI (the library and the JNI glue), the
host-built jar and the binding's sources it writes, under OUT:

  talvo-<version>.aar
      AndroidManifest.xml    package org.halvren.talvo, minSdkVersion 24
      classes.jar            the jar (Java 8 class files; its manifest
                             carries the version)
      jni/<abi>/             libhalvren-cadencia-feed-rss-parser.so and
                             libtalvo_jni.so, stripped: what the app's APK
                             gets in lib/<abi>/
      proguard.txt           the consumer keep rule (bindings/java/
                             proguard-rules.pro), which R8 applies to the app
      R.txt                  empty: the library has no Android resources
      LICENSE                the library's license (MIT)
      LICENSE.yyjson         yyjson's license (MIT), whose code the
                             libraries carry
      prefab/                the C library for NDK users of the app:
        prefab.json                      package "talvo", the version
        modules/talvo/module.json        library name
        modules/talvo/include/talvo.h
        modules/talvo/include/talvo/schema/playlist-flags-N.schema.json
                                         the JSON Schema of the document of
                                         each flag set (docs/schema/)
        modules/talvo/libs/android.<abi>/abi.json   api 24, stl none, shared
        modules/talvo/libs/android.<abi>/libhalvren-cadencia-feed-rss-parser.so
  native-debug-symbols.zip
      <abi>/libhalvren-cadencia-feed-rss-parser.so, <abi>/libtalvo_jni.so:
      the libraries as built, unstripped (symbol tables and debug
      information; the same build-ids as the stripped copies in the AAR), the
      layout the Play Console takes for an app's native debug symbols
  repo/org/halvren/talvo/
      maven-metadata.xml (+ checksums)
      <version>/talvo-<version>.aar, .pom (packaging aar, the MIT license),
                -sources.jar, -javadoc.jar, -native-debug-symbols.zip (the
                zip above, classifier native-debug-symbols), each with its
                .md5, .sha1 and .sha256

Archive entries are written in a fixed order with a fixed time stamp (the
last commit's, or SOURCE_DATE_EPOCH), so that the same inputs give the same
bytes.

Usage: android-aar.py --out DIR --jar talvo.jar --javadoc-dir DIR
                      --java-sources DIR --header include/talvo.h
                      --schema-dir docs/schema
                      --proguard bindings/java/proguard-rules.pro
                      --license LICENSE --yyjson-license YYJSON/LICENSE
                      --abi ABI=DIR[=STRIP] ...
  DIR holds the ABI's two .so files; STRIP is the strip program for it.
"""
import argparse
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import android_abis

GROUP = "org.halvren"
ARTIFACT = "talvo"
PACKAGE = "org.halvren.talvo"
MIN_SDK = 24
LIBRARY = "libhalvren-cadencia-feed-rss-parser.so"
GLUE = "libtalvo_jni.so"
PREFAB_MODULE = "talvo"
# The NDK major version prefab compares with the app's: the lowest one whose
# toolchain offers what the library needs (API 24, no C++ runtime).
PREFAB_NDK = 21
# The ABIs of cmake/android/abis.txt, in name order (the order of the AAR's
# jni/ and prefab folders).
ABIS = tuple(sorted(android_abis.names()))


def die(msg):
    sys.exit(f"android-aar: {msg}")


def stamp():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        r = subprocess.run(["git", "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True,
                           cwd=os.path.dirname(os.path.abspath(__file__)))
        epoch = r.stdout.strip() if r.returncode == 0 and r.stdout.strip() else "315532800"
    t = time.gmtime(max(int(epoch), 315532800))
    return t[:6]


class Zip:
    """A zip archive written in the order of add() with one time stamp."""

    def __init__(self, when):
        self.buf = io.BytesIO()
        self.zf = zipfile.ZipFile(self.buf, "w", zipfile.ZIP_DEFLATED)
        self.when = when

    def add(self, name, data, stored=False):
        info = zipfile.ZipInfo(name, self.when)
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
        self.zf.writestr(info, data)

    def bytes(self):
        self.zf.close()
        return self.buf.getvalue()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def jar_version(jar):
    with zipfile.ZipFile(jar) as z:
        manifest = z.read("META-INF/MANIFEST.MF").decode("utf-8")
    for line in manifest.splitlines():
        if line.startswith("Implementation-Version:"):
            return line.split(":", 1)[1].strip()
    die(f"{jar}: no Implementation-Version in META-INF/MANIFEST.MF")


def stripped(strip, path, tmp):
    out = os.path.join(tmp, f"{len(os.listdir(tmp))}-{os.path.basename(path)}")
    r = subprocess.run([strip, "--strip-all", "-o", out, path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        die(f"{strip} failed on {path}:\n{r.stdout}")
    return read(out)


def tree_files(root):
    """(archive name, path) of every file under root, sorted."""
    out = []
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(base, name)
            out.append((os.path.relpath(path, root).replace(os.sep, "/"), path))
    return out


def manifest_xml():
    return (f'<?xml version="1.0" encoding="utf-8"?>\n'
            f'<manifest xmlns:android="http://schemas.android.com/apk/res/android"\n'
            f'    package="{PACKAGE}">\n'
            f'    <uses-sdk android:minSdkVersion="{MIN_SDK}" />\n'
            f'</manifest>\n').encode()


def pom_xml(version):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<project>\n'
            f'  <modelVersion>4.0.0</modelVersion>\n'
            f'  <groupId>{GROUP}</groupId>\n'
            f'  <artifactId>{ARTIFACT}</artifactId>\n'
            f'  <version>{version}</version>\n'
            f'  <packaging>aar</packaging>\n'
            f'  <name>talvo</name>\n'
            f'  <description>Podcast RSS feed to JSON playlist parser: the C library '
            f'libhalvren-cadencia-feed-rss-parser.so for arm64-v8a, armeabi-v7a, x86 and x86_64 '
            f'(Android API 24), its Java binding and a prefab package of the C interface</description>\n'
            f'  <licenses>\n'
            f'    <license>\n'
            f'      <name>MIT License</name>\n'
            f'      <url>https://opensource.org/licenses/MIT</url>\n'
            f'      <distribution>repo</distribution>\n'
            f'      <comments>The libraries also carry yyjson\'s code (MIT License, '
            f'LICENSE.yyjson in the AAR)</comments>\n'
            f'    </license>\n'
            f'  </licenses>\n'
            f'</project>\n').encode()


def metadata_xml(version, when):
    updated = "%04d%02d%02d%02d%02d%02d" % when
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<metadata>\n'
            f'  <groupId>{GROUP}</groupId>\n'
            f'  <artifactId>{ARTIFACT}</artifactId>\n'
            f'  <versioning>\n'
            f'    <latest>{version}</latest>\n'
            f'    <release>{version}</release>\n'
            f'    <versions>\n'
            f'      <version>{version}</version>\n'
            f'    </versions>\n'
            f'    <lastUpdated>{updated}</lastUpdated>\n'
            f'  </versioning>\n'
            f'</metadata>\n').encode()


def write_with_sums(path, data):
    with open(path, "wb") as f:
        f.write(data)
    for algo in ("md5", "sha1", "sha256"):
        with open(f"{path}.{algo}", "w") as f:
            f.write(hashlib.new(algo, data).hexdigest())


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--jar", required=True, help="the host-built talvo.jar")
    ap.add_argument("--javadoc-dir", required=True, help="javadoc's output for the binding")
    ap.add_argument("--java-sources", required=True, help="bindings/java/src/main/java")
    ap.add_argument("--header", required=True)
    ap.add_argument("--schema-dir", required=True, help="docs/schema, whose *.schema.json go beside the header")
    ap.add_argument("--proguard", required=True)
    ap.add_argument("--license", required=True, help="the project's LICENSE")
    ap.add_argument("--yyjson-license", required=True, help="yyjson's LICENSE (its code is compiled in)")
    ap.add_argument("--abi", action="append", default=[], help="ABI=DIR[=STRIP]")
    args = ap.parse_args()

    builds = {}
    for arg in args.abi:
        parts = arg.split("=")
        if len(parts) not in (2, 3) or parts[0] not in ABIS:
            die(f"--abi {arg}: expected ABI=DIR[=STRIP] with ABI one of {', '.join(ABIS)}")
        builds[parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "strip")
    if not builds:
        die("no --abi given")
    for abi, (d, _) in builds.items():
        for so in (LIBRARY, GLUE):
            if not os.path.isfile(os.path.join(d, so)):
                die(f"{abi}: no {so} in {d}")

    version = jar_version(args.jar)
    when = stamp()
    out = os.path.abspath(args.out)
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)

    with tempfile.TemporaryDirectory() as tmp:
        libs = {abi: {so: stripped(strip, os.path.join(d, so), tmp) for so in (LIBRARY, GLUE)}
                for abi, (d, strip) in sorted(builds.items())}

    aar = Zip(when)
    aar.add("AndroidManifest.xml", manifest_xml())
    aar.add("classes.jar", read(args.jar))
    aar.add("R.txt", b"")
    aar.add("proguard.txt", read(args.proguard))
    aar.add("LICENSE", read(args.license))
    aar.add("LICENSE.yyjson", read(args.yyjson_license))
    for abi in sorted(libs):
        for so in (LIBRARY, GLUE):
            aar.add(f"jni/{abi}/{so}", libs[abi][so])
    aar.add("prefab/prefab.json", (json.dumps(
        {"schema_version": 2, "name": PREFAB_MODULE, "version": version, "dependencies": []},
        indent=2) + "\n").encode())
    module = f"prefab/modules/{PREFAB_MODULE}"
    library_name = LIBRARY[:-len(".so")]
    aar.add(f"{module}/module.json", (json.dumps(
        {"export_libraries": [], "library_name": library_name,
         "android": {"export_libraries": [], "library_name": library_name}}, indent=2) + "\n").encode())
    aar.add(f"{module}/include/{os.path.basename(args.header)}", read(args.header))
    for name in sorted(os.listdir(args.schema_dir)):
        if name.endswith(".schema.json"):
            aar.add(f"{module}/include/talvo/schema/{name}", read(os.path.join(args.schema_dir, name)))
    for abi in sorted(libs):
        aar.add(f"{module}/libs/android.{abi}/abi.json", (json.dumps(
            {"abi": abi, "api": MIN_SDK, "ndk": PREFAB_NDK, "stl": "none", "static": False},
            indent=2) + "\n").encode())
        aar.add(f"{module}/libs/android.{abi}/{LIBRARY}", libs[abi][LIBRARY])
    aar_bytes = aar.bytes()
    aar_name = f"{ARTIFACT}-{version}.aar"
    with open(os.path.join(out, aar_name), "wb") as f:
        f.write(aar_bytes)

    # The unstripped libraries, for symbolicating crash reports.
    symbols = Zip(when)
    for abi, (d, _) in sorted(builds.items()):
        for so in (LIBRARY, GLUE):
            symbols.add(f"{abi}/{so}", read(os.path.join(d, so)))
    symbols_bytes = symbols.bytes()
    with open(os.path.join(out, "native-debug-symbols.zip"), "wb") as f:
        f.write(symbols_bytes)

    sources = Zip(when)
    sources.add("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")
    for name, path in tree_files(args.java_sources):
        if name.endswith(".java"):
            sources.add(name, read(path))
    javadoc = Zip(when)
    javadoc.add("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")
    for name, path in tree_files(args.javadoc_dir):
        javadoc.add(name, read(path))

    base = os.path.join(out, "repo", *GROUP.split("."), ARTIFACT)
    vdir = os.path.join(base, version)
    os.makedirs(vdir)
    write_with_sums(os.path.join(vdir, aar_name), aar_bytes)
    write_with_sums(os.path.join(vdir, f"{ARTIFACT}-{version}.pom"), pom_xml(version))
    write_with_sums(os.path.join(vdir, f"{ARTIFACT}-{version}-sources.jar"), sources.bytes())
    write_with_sums(os.path.join(vdir, f"{ARTIFACT}-{version}-javadoc.jar"), javadoc.bytes())
    write_with_sums(os.path.join(vdir, f"{ARTIFACT}-{version}-native-debug-symbols.zip"), symbols_bytes)
    write_with_sums(os.path.join(base, "maven-metadata.xml"), metadata_xml(version, when))

    print(f"android-aar: {os.path.join(out, aar_name)} ({len(aar_bytes)} bytes; ABIs {' '.join(sorted(libs))})")
    for abi in sorted(libs):
        print(f"android-aar: {abi}: stripped {LIBRARY} {len(libs[abi][LIBRARY])} bytes, "
              f"{GLUE} {len(libs[abi][GLUE])} bytes")
    print(f"android-aar: {os.path.join(out, 'native-debug-symbols.zip')} ({len(symbols_bytes)} bytes)")
    print(f"android-aar: Maven repository {os.path.join(out, 'repo')} ({GROUP}:{ARTIFACT}:{version})")


if __name__ == "__main__":
    main()
