#!/usr/bin/env bash
# Installs what the Java binding's build and tests need, and nothing that is
# already there (scripts/java-test.sh runs it first):
#
#   openjdk-17-jdk-headless  javac/java/javap/jar and jni.h (CMake's FindJava,
#                            UseJava and FindJNI find them)
#   junit5                   JUnit 5: the Jupiter API the tests compile against
#                            and the console launcher that runs them
#                            (/usr/share/java/junit-platform-console-standalone.jar)
#   libjetbrains-annotations-java  @Nullable/@NotNull of org.jetbrains.annotations,
#                            compile-time only (CLASS retention): the jar's
#                            nullability as Kotlin reads it
#   libjackson2-databind-java, libgoogle-gson-java
#                            two general JSON parsers, for the tests (the
#                            typed objects against their reading of the same
#                            document) and the benchmark only
#   the library's own build dependencies, through scripts/setup-deps.sh
#
# Usage: scripts/setup-java-deps.sh
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/setup-deps.sh" --no-host-packages \
  --packages "cmake g++ make binutils openjdk-17-jdk-headless junit5 libjetbrains-annotations-java libjackson2-databind-java libgoogle-gson-java"

[ -f /usr/share/java/junit-platform-console-standalone.jar ] || {
  echo "setup-java-deps: error: junit5's console launcher is missing" >&2
  exit 1
}
echo "setup-java-deps: done"
