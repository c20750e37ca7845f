#!/usr/bin/env bash
# Installs what the Java binding's build and tests need, and nothing that is
# already there (scripts/java-test.sh runs it first):
#
#   openjdk-17-jdk-headless  javac/java/javap/jar and jni.h (CMake's FindJava,
#                            UseJava and FindJNI find them)
#   junit5                   JUnit 5: the Jupiter API the tests compile against
#                            and the console launcher that runs them
#                            (/usr/share/java/junit-platform-console-standalone.jar)
#   the library's own build dependencies, through scripts/setup-deps.sh
#
# Usage: scripts/setup-java-deps.sh
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/setup-deps.sh" --no-host-packages \
  --packages "cmake g++ make binutils openjdk-17-jdk-headless junit5"

[ -f /usr/share/java/junit-platform-console-standalone.jar ] || {
  echo "setup-java-deps: error: junit5's console launcher is missing" >&2
  exit 1
}
echo "setup-java-deps: done"
