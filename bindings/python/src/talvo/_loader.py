"""Finds and opens the shared object behind the package.

The environment variable ``TALVO_LIBRARY``, when set, names the library and
nothing else is tried: a path that does not exist or does not open is an
:class:`ImportError`. Otherwise the places are tried in this order, and the
first that opens wins:

1. built into the package: ``libhalvren-cadencia-feed-rss-parser.so`` beside
   this file, put there when the package is built from the library's source
   tree;
2. the installed library: the ``libdir`` that ``pkg-config`` reports for the
   package ``talvo``, then the dynamic loader's own search (``LD_LIBRARY_PATH``,
   the ``ld.so`` cache, the system library directories).

When none opens, :class:`ImportError` lists every place and why it failed.
"""

from __future__ import annotations

import os
import subprocess
from typing import Callable, List, Mapping, NamedTuple, Optional, Sequence, Tuple

LIBRARY_NAME = "libhalvren-cadencia-feed-rss-parser.so"
ENV_VAR = "TALVO_LIBRARY"
PKG_CONFIG_PACKAGE = "talvo"


class Loaded(NamedTuple):
    handle: object
    source: str  # "package", "pkg-config", "loader" or "environment"
    path: str


def _pkg_config_libdir(pkg_config: str) -> Tuple[Optional[str], str]:
    """(libdir, "") from pkg-config, or (None, why not)."""
    try:
        r = subprocess.run([pkg_config, "--variable=libdir", PKG_CONFIG_PACKAGE],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           universal_newlines=True, timeout=30)
    except FileNotFoundError:
        return None, "%s is not installed" % pkg_config
    except (OSError, subprocess.SubprocessError) as e:
        return None, "%s failed: %s" % (pkg_config, e)
    if r.returncode != 0:
        return None, "no package '%s' known to %s" % (PKG_CONFIG_PACKAGE, pkg_config)
    libdir = r.stdout.strip()
    if not libdir:
        return None, "%s reports no libdir for '%s'" % (pkg_config, PKG_CONFIG_PACKAGE)
    return libdir, ""


def locate(open_library: Callable[[str], object], package_dir: str,
           environ: Mapping[str, str] = os.environ, pkg_config: str = "pkg-config",
           loader_name: str = LIBRARY_NAME) -> Loaded:
    """Opens the library with ``open_library(path_or_name)`` from the first
    place that works (see the module text). ``open_library`` raises
    :class:`OSError` when a file cannot be opened. The other arguments name
    the places; tests point them elsewhere."""
    tried: List[str] = []

    def attempt(source: str, what: str, target: str) -> Optional[Loaded]:
        try:
            return Loaded(open_library(target), source, target)
        except OSError as e:
            tried.append("%s: %s: %s" % (what, target, e))
            return None

    def attempt_file(source: str, what: str, path: str) -> Optional[Loaded]:
        if os.path.exists(path):
            return attempt(source, what, path)
        tried.append("%s: %s: not present" % (what, path))
        return None

    # An explicit setting wins, and must name a library that opens.
    env_path = environ.get(ENV_VAR, "")
    if env_path:
        if not os.path.exists(env_path):
            raise ImportError("talvo: $%s names %s, which does not exist" % (ENV_VAR, env_path))
        try:
            return Loaded(open_library(env_path), "environment", env_path)
        except OSError as e:
            raise ImportError("talvo: $%s names %s, which does not open: %s"
                              % (ENV_VAR, env_path, e)) from e
    tried.append("$%s: not set" % ENV_VAR)

    # 1. Built into the package.
    got = attempt_file("package", "built into the package", os.path.join(package_dir, LIBRARY_NAME))
    if got:
        return got

    # 2. The installed library: pkg-config, then the loader's search path.
    libdir, why = _pkg_config_libdir(pkg_config)
    if libdir is None:
        tried.append("pkg-config: %s" % why)
    else:
        got = attempt_file("pkg-config", "pkg-config", os.path.join(libdir, LIBRARY_NAME))
        if got:
            return got
    got = attempt("loader", "the dynamic loader's search path", loader_name)
    if got:
        return got

    raise ImportError(not_found_text(tried))


def not_found_text(tried: Sequence[str]) -> str:
    lines = ["talvo: cannot load %s; tried, in this order:" % LIBRARY_NAME]
    lines += ["  %d. %s" % (k + 1, t) for k, t in enumerate(tried)]
    lines.append("Build the package from the library's source tree (pip install bindings/python), "
                 "install the library (cmake --install), or set %s to the path of the .so." % ENV_VAR)
    return "\n".join(lines)
