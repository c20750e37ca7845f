#!/usr/bin/env python3
"""Holds the published schemas (docs/schema/) to the library's documents.

  check_documents.py LIBRARY

1. The schema files are what docs/schema/generate.py writes, and each is a
   valid draft 2020-12 schema.
2. Every flag value 0 to 15 is tried on the library (a document means the
   flag set is accepted): each accepted set has a schema, and no schema is
   there for a refused one.
3. The document of every corpus feed (tests/corpus/), of the generated
   1,000-item feed and of the feeds in tests/schema/feeds/, with each accepted
   flag set and the feed URL the goldens use, validates against its schema
   (python3-jsonschema). The schemas require each member and allow no other,
   so a member written but not in the schema, or in the schema but not
   written, fails here.
4. Across those documents every branch of each schema was taken: both types
   of each nullable member (a nullable object's too), both values of each
   boolean, each value of an enumeration, empty and non-empty lists. A schema branch no document takes
   is one this check has not held to the library.
"""
import ctypes
import json
import os
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    sys.exit("check_documents.py: no jsonschema module (Debian's python3-jsonschema; scripts/setup-deps.sh "
             "installs it)")

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCHEMA_DIR = os.path.join(ROOT, "docs", "schema")
sys.dont_write_bytecode = True
sys.path.insert(0, SCHEMA_DIR)
import generate  # noqa: E402  (docs/schema/generate.py)

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg)


def load_library(path):
    lib = ctypes.CDLL(path)
    lib.talvo_parse_feed_json_ex.restype = ctypes.c_void_p
    lib.talvo_parse_feed_json_ex.argtypes = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_uint)
    lib.talvo_free.argtypes = (ctypes.c_void_p,)
    lib.talvo_last_error.restype = ctypes.c_char_p
    return lib


def document(lib, xml, url, flags):
    """The parsed document, or None when the library returned none."""
    p = lib.talvo_parse_feed_json_ex(xml, len(xml), url, flags)
    if not p:
        return None
    try:
        return json.loads(ctypes.string_at(p))
    finally:
        lib.talvo_free(p)


def feeds():
    out = []
    for d in (os.path.join(ROOT, "tests", "corpus"), os.path.join(ROOT, "tests", "schema", "feeds")):
        for n in sorted(os.listdir(d)):
            if n.endswith((".xml", ".rss")):
                with open(os.path.join(d, n), "rb") as f:
                    out.append((n, f.read()))
    with tempfile.TemporaryDirectory() as work:
        gen = os.path.join(work, "gen-1000.xml")
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_feed.py"), "--items", "1000", "-o", gen],
                       check=True)
        with open(gen, "rb") as f:
            out.append(("gen-1000.xml", f.read()))
    return out


# --- branches ------------------------------------------------------------------

TYPE_TEST = {
    "null": lambda v: v is None,
    "boolean": lambda v: isinstance(v, bool),
    "string": lambda v: isinstance(v, str),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "array": lambda v: isinstance(v, list),
    "object": lambda v: isinstance(v, dict),
}


def resolve(root, sch):
    while "$ref" in sch:
        assert sch["$ref"].startswith("#/$defs/"), sch["$ref"]
        sch = root["$defs"][sch["$ref"][len("#/$defs/"):]]
    return sch


def alternative(root, alt):
    """The branch name of one alternative of an anyOf: its type."""
    t = resolve(root, alt)["type"]
    assert isinstance(t, str), alt
    return t


def branches(root, sch, path):
    """Every (path, branch) the schema has."""
    sch = resolve(root, sch)
    out = set()
    if "anyOf" in sch:  # an object or null
        for alt in sch["anyOf"]:
            out.add((path, alternative(root, alt)))
            out |= branches(root, alt, path)
        return out
    types = sch.get("type", [])
    types = [types] if isinstance(types, str) else types
    if "enum" in sch:
        out |= {(path, json.dumps(v)) for v in sch["enum"]}
    elif "boolean" in types:
        out |= {(path, "true"), (path, "false")}
    elif len(types) > 1:
        out |= {(path, t) for t in types}
    if "array" in types:
        out |= {(path, "empty list"), (path, "non-empty list")}
        out |= branches(root, sch["items"], path + "[]")
    for k, s in sch.get("properties", {}).items():
        out |= branches(root, s, path + "." + k)
    return out


def taken(root, sch, value, path, seen):
    """Adds the branches that value takes (value has validated)."""
    sch = resolve(root, sch)
    if "anyOf" in sch:
        for alt in sch["anyOf"]:
            t = alternative(root, alt)
            if TYPE_TEST[t](value):
                seen.add((path, t))
                taken(root, alt, value, path, seen)
        return
    types = sch.get("type", [])
    types = [types] if isinstance(types, str) else types
    if "enum" in sch or isinstance(value, bool):
        seen.add((path, json.dumps(value)))
    elif len(types) > 1:
        seen.update((path, t) for t in types if TYPE_TEST[t](value))
    if isinstance(value, list):
        seen.add((path, "non-empty list" if value else "empty list"))
        for v in value:
            taken(root, sch["items"], v, path + "[]", seen)
    if isinstance(value, dict):
        for k, v in value.items():
            if k in sch.get("properties", {}):
                taken(root, sch["properties"][k], v, path + "." + k, seen)


# --- the checks -------------------------------------------------------------------


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_documents.py LIBRARY")
    lib = load_library(sys.argv[1])

    # 1. the files are the generator's, and valid schemas
    wanted = generate.files()
    present = sorted(n for n in os.listdir(SCHEMA_DIR) if n.endswith(".schema.json"))
    schemas = {}
    for name in present:
        with open(os.path.join(SCHEMA_DIR, name)) as f:
            text = f.read()
        if wanted.get(name) != text:
            fail("%s is not what docs/schema/generate.py writes (run it)" % name)
        sch = json.loads(text)
        jsonschema.Draft202012Validator.check_schema(sch)
        schemas[name] = sch
    for name in sorted(set(wanted) - set(present)):
        fail("docs/schema/%s is missing (run docs/schema/generate.py)" % name)

    # 2. a schema for each accepted flag set, none for a refused one
    probe = b"<rss><channel><item><enclosure url='https://a.example/1.mp3'/></item></channel></rss>"
    accepted = [f for f in range(16) if document(lib, probe, b"https://a.example/feed.xml", f) is not None]
    for f in range(16):
        name = "playlist-flags-%d.schema.json" % f
        if f in accepted and name not in schemas:
            fail("the library accepts flags %d, and there is no docs/schema/%s" % (f, name))
        if f not in accepted and name in schemas:
            fail("docs/schema/%s describes flags %d, which the library refuses (%s)" % (
                name, f, lib.talvo_last_error().decode()))
    if list(generate.FLAG_SETS) != accepted:
        fail("FLAG_SETS of docs/schema/generate.py is %s, the library accepts %s" % (
            list(generate.FLAG_SETS), accepted))

    # 3. every document validates; 4. every branch is taken
    all_feeds = feeds()
    for f in accepted:
        name = "playlist-flags-%d.schema.json" % f
        if name not in schemas:
            continue
        sch = schemas[name]
        validator = jsonschema.Draft202012Validator(sch)
        seen = set()
        valid = 0
        for feed_name, xml in all_feeds:
            url = ("https://feeds.example.org/%s/feed.xml" % feed_name).encode()
            doc = document(lib, xml, url, f)
            if doc is None:
                fail("flags %d, %s: no document (%s)" % (f, feed_name, lib.talvo_last_error().decode()))
                continue
            errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path))
            for e in errors[:5]:
                fail("flags %d, %s: at /%s: %s" % (f, feed_name, "/".join(map(str, e.absolute_path)),
                                                   e.message[:300]))
            if not errors:
                valid += 1
                taken(sch, sch, doc, "$", seen)
        for path, branch in sorted(branches(sch, sch, "$") - seen):
            fail("flags %d: no document has %s at %s (tests/schema/feeds/ should give one)" % (f, branch, path))
        print("flags %d: %d of %d documents valid against %s" % (f, valid, len(all_feeds), name))

    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("every document of flags %s matches its schema" % ", ".join(map(str, accepted)))


if __name__ == "__main__":
    main()
