"""Shared set-up of the package's tests.

Environment (CTest sets it; run by hand, the defaults find a build in build/):
  TALVO_TOOL            the C command-line tool, whose output the package must
                        equal byte for byte (default: <repo>/build/tools/talvo)
  TALVO_CORPUS_DIR      the feed corpus (default: <repo>/tests/corpus)
  TALVO_EXPECT_LIBRARY  when set, the shared object the package must have
                        loaded (guards against testing another copy)
  TALVO_EXPECT_SOURCE   when set, the rule that must have found it
"""

import os
import pathlib

import pytest

import talvo

REPO = pathlib.Path(__file__).resolve().parents[3]


def pytest_report_header(config):
    return "talvo: %s, loaded from %s (found by: %s)" % (
        talvo.version(), talvo.library_path, talvo.library_source)


@pytest.fixture(scope="session", autouse=True)
def expected_library():
    want = os.environ.get("TALVO_EXPECT_LIBRARY")
    if want:
        assert os.path.exists(talvo.library_path) and os.path.samefile(talvo.library_path, want), \
            "loaded %s, expected %s" % (talvo.library_path, want)
    source = os.environ.get("TALVO_EXPECT_SOURCE")
    if source:
        assert talvo.library_source == source


def tool_path():
    path = os.environ.get("TALVO_TOOL") or str(REPO / "build" / "tools" / "talvo")
    if not os.access(path, os.X_OK):
        pytest.skip("the C tool is not built (%s); set TALVO_TOOL" % path)
    return path


def corpus_dir():
    return pathlib.Path(os.environ.get("TALVO_CORPUS_DIR") or REPO / "tests" / "corpus")


def corpus_feeds():
    d = corpus_dir()
    return sorted(p for p in d.iterdir() if p.is_file() and p.name != "README.md")
