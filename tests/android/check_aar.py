#!/usr/bin/env python3
"""Checks the AAR and the local Maven repository that scripts/android-aar.py
writes, unpacking both, for what can be checked without Gradle and the
Android Gradle plugin:

  1. the AAR holds exactly the expected entries (manifest, classes.jar,
     R.txt, proguard.txt, LICENSE and LICENSE.yyjson, jni/<abi>/ with the
     library and the glue for each of the four ABIs, the prefab package);
     LICENSE is the project's, LICENSE.yyjson yyjson's (--yyjson-license);
  2. AndroidManifest.xml: package org.halvren.talvo, minSdkVersion 24;
  3. classes.jar: only class files of Java 8 (major version 52), a class for
     each of the binding's sources among them, and a manifest whose
     Implementation-Version is the package's version;
  4. each .so passes the Android ELF checks of its ABI (check_android_elf.sh:
     NEEDED only bionic's libraries, API-24 symbols, note, 16 KB alignment,
     no ELF TLS), the library the export and import checks (check_abi.sh
     --yyjson-inside: the fifteen functions, no yyjson symbol, no I/O), the
     glue its export check (check_glue.sh); the prefab copy of the library is
     the jni/ one;
  5. prefab: prefab.json (schema 2, name, version), module.json (the
     library's name, what a CMake user gets as talvo::talvo), include/talvo.h
     and include/talvo/schema/ (docs/schema/) as in the project, abi.json of each ABI (its ABI, api 24, stl none,
     shared);
  6. proguard.txt is the binding's keep rule and keeps the native methods of
     the class whose name the glue registers them for;
  7. the repository: org/halvren/talvo/<version>/ with the AAR (the same
     bytes), a POM (group, artifact, version, packaging aar, the MIT
     license), a sources jar with the binding's sources, a javadoc jar with a
     page for each public class, the native debug symbols (the same bytes as
     native-debug-symbols.zip), and for every file .md5, .sha1 and .sha256
     that match; maven-metadata.xml naming the version;
  8. native-debug-symbols.zip beside the AAR: exactly <abi>/<library> and
     <abi>/<glue> for each ABI, each unstripped (a symbol table and DWARF
     debug information) and with a GNU build-id equal to that of the
     stripped copy the AAR ships in jni/<abi>/, so that the Play Console
     matches a crash's frames to it; the sizes of both are printed.

Usage: check_aar.py --out DIR --root PROJECT --yyjson-license FILE
       (READELF in the environment)
"""
import argparse
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "scripts"))
import android_abis  # noqa: E402  (the ABI table's reader, beside the scripts)

# Every ABI of cmake/android/abis.txt, in name order.
ABIS = tuple(sorted(android_abis.names()))
LIBRARY = "libhalvren-cadencia-feed-rss-parser.so"
GLUE = "libtalvo_jni.so"
ANDROID_NS = "{http://schemas.android.com/apk/res/android}"

failures = []


def fail(msg):
    failures.append(msg)
    print(f"FAIL: {msg}")


def expect(cond, msg):
    if not cond:
        fail(msg)
    return cond


def run_check(cmd, what):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        fail(f"{what}:\n{r.stdout}")
    return r.stdout


def binding_sources(root):
    """The binding's top-level types from its source tree: {name: public?}
    for each org/halvren/talvo/<name>.java, so that a class added to the
    binding is checked without this list being edited."""
    src = os.path.join(root, "bindings/java/src/main/java/org/halvren/talvo")
    types = {}
    for n in sorted(os.listdir(src)):
        if not n.endswith(".java"):
            continue
        name = n[:-len(".java")]
        with open(os.path.join(src, n), encoding="utf-8") as f:
            text = f.read()
        decl = re.search(r"^((?:public\s+)?)(?:(?:final|abstract)\s+)*(?:class|interface|enum)\s+" + name + r"\b",
                         text, re.M)
        if decl is None:
            sys.exit(f"FAIL: {n} declares no top-level type {name}")
        types[name] = bool(decl.group(1))
    if "Talvo" not in types:
        sys.exit(f"FAIL: no Talvo.java in {src}")
    return types


def build_id(path):
    """The GNU build-id of an ELF file, as readelf -n prints it, or None."""
    out = subprocess.run([os.environ.get("READELF", "readelf"), "-n", "-W", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    m = re.search(r"Build ID:\s*([0-9a-f]+)", out)
    return m.group(1) if m else None


def sections(path):
    out = subprocess.run([os.environ.get("READELF", "readelf"), "-S", "-W", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    return set(re.findall(r"\]\s+(\.\S+)", out))


def check_debug_symbols(zf, aar):
    """native-debug-symbols.zip against the libraries the AAR ships."""
    want = {f"{abi}/{so}" for abi in ABIS for so in (LIBRARY, GLUE)}
    got = set(zf.namelist())
    expect(got == want, f"native-debug-symbols.zip: expected {sorted(want)}, found {sorted(got)}")
    with tempfile.TemporaryDirectory() as tmp:
        for name in sorted(want & got):
            abi, so = name.split("/")
            full = os.path.join(tmp, "full-" + abi + "-" + so)
            shipped = os.path.join(tmp, "shipped-" + abi + "-" + so)
            with open(full, "wb") as f:
                f.write(zf.read(name))
            with open(shipped, "wb") as f:
                f.write(aar.read(f"jni/{abi}/{so}"))
            have = sections(full)
            expect(".symtab" in have and ".debug_info" in have,
                   f"native-debug-symbols.zip: {name} is stripped (no .symtab or .debug_info)")
            expect(".symtab" not in sections(shipped), f"jni/{abi}/{so} in the AAR is not stripped")
            ids = build_id(full), build_id(shipped)
            expect(ids[0] is not None and ids[0] == ids[1],
                   f"native-debug-symbols.zip: {name} has build-id {ids[0]}, the AAR's copy {ids[1]}")
            print(f"symbols: {name}: build-id {ids[0]}, {os.path.getsize(full)} bytes unstripped, "
                  f"{os.path.getsize(shipped)} bytes in the AAR")


def class_major(data):
    return int.from_bytes(data[6:8], "big") if data[:4] == b"\xca\xfe\xba\xbe" else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", required=True, help="the directory android-aar.py wrote")
    ap.add_argument("--root", required=True, help="the project's source tree")
    ap.add_argument("--yyjson-license", required=True, help="yyjson's LICENSE, which the AAR must carry")
    args = ap.parse_args()
    root = os.path.abspath(args.root)

    aars = [n for n in os.listdir(args.out) if re.fullmatch(r"talvo-[0-9]+\.[0-9]+\.[0-9]+\.aar", n)]
    if len(aars) != 1:
        sys.exit(f"FAIL: expected one talvo-<version>.aar in {args.out}, found {aars}")
    aar_path = os.path.join(args.out, aars[0])
    version = aars[0][len("talvo-"):-len(".aar")]
    with open(aar_path, "rb") as f:
        aar_bytes = f.read()
    aar = zipfile.ZipFile(io.BytesIO(aar_bytes))
    names = aar.namelist()

    # 1. layout
    module = "prefab/modules/talvo"
    want = {"AndroidManifest.xml", "classes.jar", "R.txt", "proguard.txt", "LICENSE", "LICENSE.yyjson",
            "prefab/prefab.json", f"{module}/module.json", f"{module}/include/talvo.h"}
    schema_dir = os.path.join(root, "docs/schema")
    schemas = sorted(n for n in os.listdir(schema_dir) if n.endswith(".schema.json"))
    expect(schemas, f"no schema in {schema_dir}")
    want |= {f"{module}/include/talvo/schema/{n}" for n in schemas}
    for abi in ABIS:
        want |= {f"jni/{abi}/{LIBRARY}", f"jni/{abi}/{GLUE}", f"{module}/libs/android.{abi}/abi.json",
                 f"{module}/libs/android.{abi}/{LIBRARY}"}
    expect(len(names) == len(set(names)), "the AAR has duplicate entries")
    missing, extra = sorted(want - set(names)), sorted(set(names) - want)
    expect(not missing, f"the AAR lacks {missing}")
    expect(not extra, f"the AAR has unexpected entries {extra}")
    print(f"layout: {len(names)} entries, version {version}")
    for entry, path in (("LICENSE", os.path.join(root, "LICENSE")), ("LICENSE.yyjson", args.yyjson_license)):
        with open(path, "rb") as f:
            expect(entry in names and aar.read(entry) == f.read(), f"the AAR's {entry} is not {path}")
    print("license: LICENSE (MIT) and LICENSE.yyjson in the AAR")

    # 2. manifest
    man = ET.fromstring(aar.read("AndroidManifest.xml"))
    expect(man.tag == "manifest" and man.get("package") == "org.halvren.talvo",
           f"AndroidManifest.xml: package is {man.get('package')!r}")
    sdk = man.find("uses-sdk")
    min_sdk = None if sdk is None else sdk.get(ANDROID_NS + "minSdkVersion")
    expect(min_sdk == "24", f"AndroidManifest.xml: minSdkVersion is {min_sdk!r}, expected 24")
    print(f"manifest: package {man.get('package')}, minSdkVersion {min_sdk}")

    # 3. classes.jar
    jar = zipfile.ZipFile(io.BytesIO(aar.read("classes.jar")))
    classes = [n for n in jar.namelist() if n.endswith(".class")]
    types = binding_sources(root)
    for t in types:
        expect(f"org/halvren/talvo/{t}.class" in classes, f"classes.jar lacks org/halvren/talvo/{t}.class")
    majors = {n: class_major(jar.read(n)) for n in classes}
    bad = {n: m for n, m in majors.items() if m != 52}
    expect(not bad, f"classes.jar: class files not of Java 8 (major 52): {bad}")
    jar_manifest = jar.read("META-INF/MANIFEST.MF").decode("utf-8") if "META-INF/MANIFEST.MF" in jar.namelist() else ""
    expect(f"Implementation-Version: {version}" in jar_manifest.splitlines(),
           f"classes.jar: the manifest does not carry Implementation-Version: {version}")
    print(f"classes.jar: {len(classes)} class files, major versions {sorted(set(majors.values()))}")

    # 4. ELF checks of every .so
    env = dict(os.environ)
    symbols = os.path.join(root, "cmake/android/bionic-api24.txt")
    with tempfile.TemporaryDirectory() as tmp:
        for abi in ABIS:
            d = os.path.join(tmp, abi)
            os.makedirs(d)
            for so in (LIBRARY, GLUE):
                if f"jni/{abi}/{so}" not in names:
                    continue
                path = os.path.join(d, so)
                with open(path, "wb") as f:
                    f.write(aar.read(f"jni/{abi}/{so}"))
                kind = "library" if so == LIBRARY else "glue"
                out = run_check(["sh", os.path.join(root, "tests/android/check_android_elf.sh"), path, abi, kind,
                                 symbols, android_abis.TABLE], f"{abi} {so}: Android ELF checks")
                needed = [l for l in out.splitlines() if l.startswith("NEEDED:")]
                if kind == "library":
                    run_check(["sh", os.path.join(root, "tests/abi/check_abi.sh"), "--yyjson-inside", path],
                              f"{abi} {so}: exports and imports")
                else:
                    run_check(["sh", os.path.join(root, "bindings/java/check_glue.sh"), path],
                              f"{abi} {so}: glue exports")
                print(f"elf: {abi} {so}: {needed[0] if needed else ''}")
            prefab_lib = f"{module}/libs/android.{abi}/{LIBRARY}"
            if prefab_lib in names and f"jni/{abi}/{LIBRARY}" in names:
                expect(aar.read(prefab_lib) == aar.read(f"jni/{abi}/{LIBRARY}"),
                       f"{prefab_lib} differs from jni/{abi}/{LIBRARY}")

    # 5. prefab
    pj = json.loads(aar.read("prefab/prefab.json"))
    expect(pj.get("schema_version") == 2 and pj.get("name") == "talvo" and pj.get("version") == version
           and pj.get("dependencies") == [], f"prefab.json: {pj}")
    mj = json.loads(aar.read(f"{module}/module.json"))
    lib_stem = LIBRARY[:-3]
    expect(mj.get("library_name") == lib_stem and mj.get("export_libraries") == []
           and mj.get("android", {}).get("library_name") == lib_stem, f"module.json: {mj}")
    with open(os.path.join(root, "include/talvo.h"), "rb") as f:
        expect(aar.read(f"{module}/include/talvo.h") == f.read(), "prefab's talvo.h is not include/talvo.h")
    for n in schemas:
        entry = f"{module}/include/talvo/schema/{n}"
        if entry in names:
            with open(os.path.join(schema_dir, n), "rb") as f:
                expect(aar.read(entry) == f.read(), f"{entry} is not docs/schema/{n}")
    for abi in ABIS:
        name = f"{module}/libs/android.{abi}/abi.json"
        if name not in names:
            continue
        aj = json.loads(aar.read(name))
        expect(aj.get("abi") == abi and aj.get("api") == 24 and aj.get("stl") == "none"
               and aj.get("static") is False and isinstance(aj.get("ndk"), int), f"{name}: {aj}")
    print(f"prefab: package {pj.get('name')} {pj.get('version')}, module talvo ({mj.get('library_name')}), "
          f"{len(ABIS)} ABIs at api 24, stl none")

    # 6. the keep rule, against the class the glue registers its methods for
    with open(os.path.join(root, "bindings/java/proguard-rules.pro"), "rb") as f:
        expect(aar.read("proguard.txt") == f.read(), "proguard.txt is not bindings/java/proguard-rules.pro")
    rules = aar.read("proguard.txt").decode("utf-8")
    glue = aar.read(f"jni/x86_64/{GLUE}") if f"jni/x86_64/{GLUE}" in names else b""
    registered = sorted(set(m.decode() for m in re.findall(rb"org/halvren/talvo/[A-Za-z0-9_$/]+", glue)))
    expect(registered, "no org/halvren/talvo class name in the glue")
    for cls in registered:
        if f"{cls}.class" not in classes:
            continue
        dotted = cls.replace("/", ".")
        keep = re.search(r"-keep\s+class\s+" + re.escape(dotted) + r"\s*\{[^}]*native\s+<methods>\s*;", rules)
        expect(keep is not None,
               f"proguard.txt does not keep the native methods of {dotted}, which the glue registers")
    print(f"keep rule: native methods of {', '.join(c.replace('/', '.') for c in registered)}")

    # 7. the repository
    base = os.path.join(args.out, "repo", "org", "halvren", "talvo")
    vdir = os.path.join(base, version)
    files = {f"talvo-{version}.aar", f"talvo-{version}.pom", f"talvo-{version}-sources.jar",
             f"talvo-{version}-javadoc.jar", f"talvo-{version}-native-debug-symbols.zip"}
    present = set(os.listdir(vdir)) if os.path.isdir(vdir) else set()
    sums = {f"{f}.{a}" for f in files for a in ("md5", "sha1", "sha256")}
    expect(present == files | sums, f"{vdir}: expected {sorted(files | sums)}, found {sorted(present)}")
    for f in sorted(files) + ["../maven-metadata.xml"]:
        path = os.path.normpath(os.path.join(vdir, f))
        if not os.path.isfile(path):
            fail(f"missing {path}")
            continue
        with open(path, "rb") as fh:
            data = fh.read()
        for algo in ("md5", "sha1", "sha256"):
            try:
                with open(f"{path}.{algo}") as fh:
                    got = fh.read().strip()
            except OSError:
                fail(f"missing {path}.{algo}")
                continue
            expect(got == hashlib.new(algo, data).hexdigest(), f"{path}.{algo} does not match the file")
    if os.path.isfile(os.path.join(vdir, f"talvo-{version}.aar")):
        with open(os.path.join(vdir, f"talvo-{version}.aar"), "rb") as fh:
            expect(fh.read() == aar_bytes, "the repository's AAR differs from the AAR beside it")
    pom_path = os.path.join(vdir, f"talvo-{version}.pom")
    if os.path.isfile(pom_path):
        pom = ET.parse(pom_path).getroot()
        ns = re.match(r"\{[^}]*\}", pom.tag)
        ns = ns.group(0) if ns else ""
        got = {k: pom.findtext(ns + k) for k in ("modelVersion", "groupId", "artifactId", "version", "packaging")}
        expect(got == {"modelVersion": "4.0.0", "groupId": "org.halvren", "artifactId": "talvo",
                       "version": version, "packaging": "aar"}, f"POM: {got}")
        expect(pom.find(ns + "dependencies") is None, "POM lists dependencies; the AAR has none")
        lic = [(l.findtext(ns + "name"), l.findtext(ns + "url")) for l in pom.iter(ns + "license")]
        expect(lic == [("MIT License", "https://opensource.org/licenses/MIT")], f"POM licenses: {lic}")
        print(f"pom: {got['groupId']}:{got['artifactId']}:{got['version']} packaging {got['packaging']}")
    src_path = os.path.join(vdir, f"talvo-{version}-sources.jar")
    if os.path.isfile(src_path):
        src = zipfile.ZipFile(src_path).namelist()
        want_src = {c[:-len(".class")] + ".java" for c in classes if "$" not in c}
        expect(want_src <= set(src), f"sources jar lacks {sorted(want_src - set(src))}")
    doc_path = os.path.join(vdir, f"talvo-{version}-javadoc.jar")
    if os.path.isfile(doc_path):
        doc = set(zipfile.ZipFile(doc_path).namelist())
        pages = ["index.html"] + [f"org/halvren/talvo/{t}.html" for t, public in types.items() if public]
        for page in pages:
            expect(page in doc, f"javadoc jar lacks {page}")
    meta_path = os.path.join(base, "maven-metadata.xml")
    if os.path.isfile(meta_path):
        meta = ET.parse(meta_path).getroot()
        expect(meta.findtext("groupId") == "org.halvren" and meta.findtext("artifactId") == "talvo"
               and version in [v.text for v in meta.iter("version")]
               and meta.findtext("versioning/release") == version, "maven-metadata.xml does not name the version")
    print(f"repository: {vdir}")

    # 8. the native debug symbols
    symbols_path = os.path.join(args.out, "native-debug-symbols.zip")
    if not os.path.isfile(symbols_path):
        fail(f"no {symbols_path}")
    else:
        with open(symbols_path, "rb") as fh:
            symbols_bytes = fh.read()
        repo_symbols = os.path.join(vdir, f"talvo-{version}-native-debug-symbols.zip")
        if os.path.isfile(repo_symbols):
            with open(repo_symbols, "rb") as fh:
                expect(fh.read() == symbols_bytes,
                       "the repository's native debug symbols differ from native-debug-symbols.zip")
        check_debug_symbols(zipfile.ZipFile(io.BytesIO(symbols_bytes)), aar)

    if failures:
        print(f"aar: {len(failures)} check(s) failed")
        sys.exit(1)
    print(f"aar: ok ({aar_path})")


if __name__ == "__main__":
    main()
