#!/usr/bin/env bash
# Builds the Android AAR and the local Maven repository in one command:
# sets up the Android parts (scripts/setup-android-deps.sh), builds the
# library and the JNI glue for each ABI of cmake/android/abis.txt with
# their ELF checks, the jar and its javadoc on the host, then packs and checks
#
#   build-android-aar/talvo-<version>.aar
#   build-android-aar/repo/org/halvren/talvo/<version>/   (.aar, .pom,
#       -sources.jar, -javadoc.jar, checksums) and maven-metadata.xml
#
# It is scripts/android-test.sh without the test runs (which the test command
# does, and which end with the same packing). docs/android.md shows how an app
# takes the AAR from the repository.
#
# Usage: scripts/android-aar.sh [--no-setup]
set -euo pipefail
exec "$(dirname "${BASH_SOURCE[0]}")/android-test.sh" --no-run "$@"
