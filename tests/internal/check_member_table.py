#!/usr/bin/env python3
"""The member table's build refuses the rows it cannot read.

  check_member_table.py CXX SOURCE INCLUDE_DIR...

Compiles SOURCE (src/talvo.cpp) as it is (it must compile) and then once for
each case below, with one row of kMembers changed into a misfit; each of
those must fail to compile with the message of the check that refuses it
(a change may break more than one; that one must be among them), never
compile silently. -fsyntax-only: the table is built while the file is
checked, so nothing is generated."""
import os
import subprocess
import sys
import tempfile

# (what the change makes, the refusing check's message, text of the row as
# written, the row changed)
CASES = [
    ("a kAlongside source on a row without flags", "of parse flags only",
     '{"streamType",     kTrack,      kText,          kExt,',
     '{"streamType",     kTrack,      kText,          0,   '),
    ("a kFirstAccepted source on a row without flags", "of parse flags only",
     '{"newFeedURL",     kRoot,       kURL,           kExt,',
     '{"newFeedURL",     kRoot,       kURL,           0,   '),
    ("a condition (when, is) on a row without flags", "of parse flags only",
     '{"nextPageURL",    kRoot,       kURL,           kExt,',
     '{"nextPageURL",    kRoot,       kURL,           0,   '),
    ("a kAppend source on a row without flags", "of parse flags only",
     '{"url",            kTranscript, kURL,           kExt,',
     '{"url",            kTranscript, kURL,           0,   '),
    ("a kMarkup member without flags", "of parse flags only",
     '{"description",    kTrack,      kMarkup,        kTxt,',
     '{"description",    kTrack,      kMarkup,        0,   '),
    ("a kAlongside source whose member is not in its scope", "kAlongside source without",
     'kExt, kAbsentNull,    kOneValue,\n'
     '     {{"enclosure", kOpenTag, kAlongside, "type", nullptr, nullptr, /* with */ "streamURL"}}},',
     'kExt, kAbsentNull,    kOneValue,\n'
     '     {{"enclosure", kOpenTag, kAlongside, "type", nullptr, nullptr, /* with */ "streamURI"}}},'),
    ("an attribute on a closing tag", "name, tag or attribute",
     'kExt, kAbsentNull,    kOneValue,\n     {{"guid", kCloseTag, kFirstNonEmpty}}',
     'kExt, kAbsentNull,    kOneValue,\n     {{"guid", kCloseTag, kFirstNonEmpty, "href"}}'),
    ("a member of a lower flag after one of a higher flag", "lower flag after",
     '{"guid",           kTrack,      kText,          kExt,',
     '{"guid",           kTrack,      kText,          kTxt,'),
    ("a kAbsentInherit member whose root member is of another kind", "kind, list, entry or absent",
     '{"explicit",       kTrack,      kMark,          kExt, kAbsentInherit,',
     '{"explicit",       kTrack,      kCount,         kExt, kAbsentInherit,'),
    ("a kBegin source on a row without flags", "of parse flags only",
     '{"type",           kAltEnclosure, kText,        kMus,',
     '{"type",           kAltEnclosure, kText,        0,   '),
    ("an entry scope whose first source on an opening tag does not start its entries",
     "an entry's start",
     '{{"podcast:liveItem", kOpenTag, kBegin, "status"}}',
     '{{"podcast:liveItem", kOpenTag, kLast, "status"}}'),
    ("a second source that starts the entries of one scope", "an entry's start",
     '{{"podcast:liveItem", kOpenTag, kLast, "start"}}',
     '{{"podcast:liveItem", kOpenTag, kBegin, "start"}}'),
    ("a kSrcset source in a scope without a kSrcWidth member", "an entry's start",
     '{"width",          kTrackImage, kSrcWidth,      kMus, kAbsentEmpty,   kOneValue, {}},',
     '{"width",          kTrackImage, kUint,          kMus, kAbsentEmpty,   kOneValue,\n'
     '     {{"podcast:images", kOpenTag, kLast, "width"}}},'),
    ("a kept value (kKeepNull) of a root member", "an entry's start",
     '{"medium",         kRoot,       kText,          kMus, kAbsentNull,',
     '{"medium",         kRoot,       kText,          kMus, kKeepNull,  '),
    ("a kStrings list of a scope with a second member", "an entry's start",
     '{"podcast:source", kOpenTag, kLast, "url"}}},',
     '{"podcast:source", kOpenTag, kLast, "url"}}},\n'
     '    {"rel",            kSource,     kText,          kMus, kAbsentNull,    kOneValue,\n'
     '     {{"podcast:source", kOpenTag, kLast, "rel"}}},'),
    ("a kFolded member of two words", "kind, list, entry or absent",
     '{{"podcast:liveItem", kOpenTag, kBegin, "status"}}},',
     '{{"podcast:liveItem", kOpenTag, kBegin, "status"}}, kTrueYes, 2},'),
    ("a member of an object scope that reads an element", "kind, list, entry or absent",
     '{"charset",        kReport,     kCharset,       kRep, kAbsentEmpty,   kOneValue, {}},',
     '{"charset",        kReport,     kText,          kRep, kAbsentEmpty,   kOneValue, '
     '{{"title", kCloseTag, kLast}}},'),
]


def compile_text(cxx, text, includes):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "talvo.cpp")
        with open(path, "w") as f:
            f.write(text)
        cmd = [cxx, "-std=c++17", "-fsyntax-only"] + ["-I" + d for d in includes] + [path]
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return r.returncode, r.stdout


def main():
    cxx, source, includes = sys.argv[1], sys.argv[2], [d for d in sys.argv[3:] if d]
    with open(source) as f:
        text = f.read()
    failures = 0
    rc, out = compile_text(cxx, text, includes)
    if rc != 0:
        print("the source as it is does not compile:\n" + out[-2000:])
        return 1
    for what, message, row, changed in CASES:
        if text.count(row) != 1:
            print("%s: the row %r is not in the source once" % (what, row))
            failures += 1
            continue
        rc, out = compile_text(cxx, text.replace(row, changed), includes)
        if rc == 0:
            print("%s: compiled" % what)
            failures += 1
        elif message not in out:
            print("%s: failed without the message %r:\n%s" % (what, message, out[-2000:]))
            failures += 1
        else:
            print("%s: refused" % what)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
