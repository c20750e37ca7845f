#!/usr/bin/env python3
"""Records the golden documents of tests/golden/, every flag set in one run.

For every feed of tests/corpus/ (*.xml, then *.rss, each in byte order of
the names) and for the generated 1,000-item feed (bench/gen_feed.py --items
1000), with the feed URL "https://feeds.example.org/<file name>/feed.xml":

  flags 0  talvo_parse_feed_json       tests/golden/documents.sha256, and
                                       docs/<file name>.json for documents
                                       of at most 1024 bytes
  flags N  talvo_parse_feed_json_ex    tests/golden/flags-N/ in the same
                                       layout, documents of at most 4096
                                       bytes kept whole

and tests/golden/inputs.sha256, the SHA-256 of the generated feed. The
documents are taken from the library through ctypes, exactly as returned.
tests/api/test_golden.cpp compares against them.

Usage:
  tests/golden/record.py LIBRARY [--flags N ...]
  tests/golden/record.py --commit COMMIT [--flags N ...]
  tests/golden/record.py LIBRARY --check

LIBRARY is the shared object to record from, or the build directory that
holds it. --commit compiles src/talvo.cpp as it stood at COMMIT (with the
header and version script of the work tree) and records from that, so that
the documents come from a chosen version rather than from whatever is being
changed. --flags records only those flag sets (default: all of FLAG_SETS).
--check writes nothing and fails unless a record would rewrite every file
as it is (the test command runs it on the library it built).
Re-record only for a deliberate change of output, and say in the commit
message which documents changed and why.
"""
import argparse
import ctypes
import hashlib
import os
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GOLDEN = os.path.join(ROOT, "tests", "golden")
CORPUS = os.path.join(ROOT, "tests", "corpus")
LIBRARY_NAME = "libhalvren-cadencia-feed-rss-parser.so"

# The flag sets that tests/api/test_golden.cpp checks, and the size up to
# which a document of each is also kept whole.
FLAG_SETS = (0, 1, 2, 3, 4, 5, 7, 12, 13)
WHOLE_UP_TO = {0: 1024}
WHOLE_UP_TO_EX = 4096


def die(msg):
    sys.exit("record.py: " + msg)


def compile_commit(commit, work):
    """Builds the library from src/talvo.cpp at commit; returns its path."""
    src = os.path.join(work, "talvo.cpp")
    with open(src, "wb") as f:
        f.write(subprocess.run(["git", "-C", ROOT, "show", commit + ":src/talvo.cpp"],
                               stdout=subprocess.PIPE, check=True).stdout)

    def pkg(opt, default):
        r = subprocess.run(["pkg-config", opt, "yyjson"], stdout=subprocess.PIPE, text=True)
        return shlex.split(r.stdout) if r.returncode == 0 else default

    lib = os.path.join(work, LIBRARY_NAME)
    subprocess.run(["g++", "-std=c++17", "-O2", "-fPIC", "-shared", "-fno-exceptions", "-fno-rtti",
                    "-I" + os.path.join(ROOT, "include"), "-I" + os.path.join(ROOT, "src"),
                    *pkg("--cflags", []), src, "-o", lib, *pkg("--libs", ["-lyyjson"]),
                    "-Wl,--version-script=" + os.path.join(ROOT, "src", "talvo.map")], check=True)
    return lib


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.lib.talvo_parse_feed_json.restype = ctypes.c_void_p
        self.lib.talvo_parse_feed_json.argtypes = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p)
        # A 1.0 library (an old commit) has no extended entry point.
        if hasattr(self.lib, "talvo_parse_feed_json_ex"):
            self.lib.talvo_parse_feed_json_ex.restype = ctypes.c_void_p
            self.lib.talvo_parse_feed_json_ex.argtypes = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                                          ctypes.c_uint)
        self.lib.talvo_free.argtypes = (ctypes.c_void_p,)

    def document(self, xml, url, flags):
        """The document's bytes; flags 0 through the 1.0 entry point."""
        if flags == 0:
            p = self.lib.talvo_parse_feed_json(xml, len(xml), url)
        elif hasattr(self.lib, "talvo_parse_feed_json_ex"):
            p = self.lib.talvo_parse_feed_json_ex(xml, len(xml), url, flags)
        else:
            die("a library without talvo_parse_feed_json_ex records flags 0 only")
        if not p:
            die("the library returned no document")
        try:
            return ctypes.string_at(p)
        finally:
            self.lib.talvo_free(p)


def feeds(work):
    """(file name, feed bytes) of every feed, in recording order."""
    names = sorted(n for n in os.listdir(CORPUS) if n.endswith(".xml"))
    names += sorted(n for n in os.listdir(CORPUS) if n.endswith(".rss"))
    out = []
    for n in names:
        with open(os.path.join(CORPUS, n), "rb") as f:
            out.append((n, f.read()))
    gen = os.path.join(work, "gen-1000.xml")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_feed.py"), "--items", "1000",
                    "-o", gen], check=True)
    with open(gen, "rb") as f:
        out.append(("gen-1000.xml", f.read()))
    return out


def record(lib, all_feeds, flags, root):
    out = root if flags == 0 else os.path.join(root, "flags-%d" % flags)
    docs = os.path.join(out, "docs")
    os.makedirs(docs, exist_ok=True)
    for n in os.listdir(docs):
        if n.endswith(".json"):
            os.remove(os.path.join(docs, n))
    whole_up_to = WHOLE_UP_TO.get(flags, WHOLE_UP_TO_EX)
    lines = []
    for name, xml in all_feeds:
        doc = lib.document(xml, ("https://feeds.example.org/%s/feed.xml" % name).encode(), flags)
        lines.append("%s  %s\n" % (hashlib.sha256(doc).hexdigest(), name))
        if len(doc) <= whole_up_to:
            with open(os.path.join(docs, name + ".json"), "wb") as f:
                f.write(doc)
    with open(os.path.join(out, "documents.sha256"), "w") as f:
        f.writelines(lines)
    return len(lines), out


def files_of(root):
    """Every recorded file below root (relative path -> bytes), of FLAG_SETS."""
    out = {}
    for flags in FLAG_SETS:
        d = root if flags == 0 else os.path.join(root, "flags-%d" % flags)
        rel = "" if flags == 0 else "flags-%d/" % flags
        names = ["documents.sha256"]
        if os.path.isdir(os.path.join(d, "docs")):
            names += ["docs/" + n for n in sorted(os.listdir(os.path.join(d, "docs"))) if n.endswith(".json")]
        for name in names:
            if os.path.isfile(os.path.join(d, name)):
                with open(os.path.join(d, name), "rb") as f:
                    out[rel + name] = f.read()
    with open(os.path.join(root, "inputs.sha256"), "rb") as f:
        out["inputs.sha256"] = f.read()
    return out


def check(lib, all_feeds, work):
    """Records into a scratch directory and compares with tests/golden."""
    scratch = os.path.join(work, "golden")
    os.makedirs(scratch)
    with open(os.path.join(scratch, "inputs.sha256"), "w") as f:
        f.write("%s  gen-1000.xml\n" % hashlib.sha256(all_feeds[-1][1]).hexdigest())
    for flags in FLAG_SETS:
        record(lib, all_feeds, flags, scratch)
    want, got = files_of(GOLDEN), files_of(scratch)
    bad = sorted(n for n in set(want) | set(got) if want.get(n) != got.get(n))
    dirs = sorted(n for n in os.listdir(GOLDEN) if n.startswith("flags-"))
    extra = [d for d in dirs if d not in ["flags-%d" % f for f in FLAG_SETS if f]]
    for n in bad:
        print("record.py: tests/golden/%s is %s" % (
            n, "not recorded" if n not in got else "missing" if n not in want else "not what the library gives"))
    for d in extra:
        print("record.py: tests/golden/%s is no flag set of FLAG_SETS" % d)
    if bad or extra:
        sys.exit(1)
    print("record.py: recording gives the %d files of tests/golden byte for byte" % len(want))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("library", nargs="?", help="the shared object, or the build directory holding it")
    ap.add_argument("--commit", help="compile src/talvo.cpp of this commit and record from it")
    ap.add_argument("--flags", type=int, nargs="+", choices=FLAG_SETS, default=list(FLAG_SETS))
    ap.add_argument("--check", action="store_true",
                    help="write nothing; exit 1 unless recording would rewrite tests/golden as it is")
    args = ap.parse_args()
    if (args.library is None) == (args.commit is None):
        die("give either LIBRARY or --commit COMMIT")
    with tempfile.TemporaryDirectory() as work:
        if args.commit:
            path = compile_commit(args.commit, work)
        else:
            path = os.path.abspath(args.library)
            if os.path.isdir(path):
                path = os.path.join(path, LIBRARY_NAME)
            if not os.path.isfile(path):
                die("no shared object at " + path)
        lib = Library(path)
        all_feeds = feeds(work)
        if args.check:
            check(lib, all_feeds, work)
            return
        inputs = "%s  gen-1000.xml\n" % hashlib.sha256(all_feeds[-1][1]).hexdigest()
        inputs_path = os.path.join(GOLDEN, "inputs.sha256")
        if len(set(args.flags)) < len(FLAG_SETS):
            # A partial record must match the generated feed of the others.
            with open(inputs_path) as f:
                if f.read() != inputs:
                    die("bench/gen_feed.py no longer writes the recorded feed: record every flag set")
        with open(inputs_path, "w") as f:
            f.write(inputs)
        for flags in sorted(set(args.flags)):
            n, out = record(lib, all_feeds, flags, GOLDEN)
            print("record.py: %d documents with flags %d into %s" % (n, flags, os.path.relpath(out, ROOT)))


if __name__ == "__main__":
    main()
