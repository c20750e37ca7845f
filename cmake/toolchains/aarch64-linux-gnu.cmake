# Toolchain for 64-bit ARM Linux (Debian architecture arm64) with Debian's
# gcc cross compiler aarch64-linux-gnu-gcc/g++ (package g++-aarch64-linux-gnu).
#
# Programs built with it run under qemu-user: CMake's cross-compiling
# emulator is qemu-aarch64 with the cross C library in /usr/aarch64-linux-gnu,
# so gtest_discover_tests and CTest start every test program through it.
# The emulated loader is told to take its libraries from that same cross C
# library first: where Debian's multiarch arm64 libc6 is also installed
# (/lib/aarch64-linux-gnu, e.g. pulled in by an arm64 compiler runtime), the
# cross loader would otherwise find that libc of another build first, and the
# mismatched pair deadlocks at the first thread a test starts.
#
# yyjson is looked up in the prefix that scripts/setup-deps.sh --arch arm64
# unpacks (override with -DTALVO_CROSS_PREFIX=...). Nothing is looked up in
# the host's own library directories.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(TALVO_CROSS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.deps/arm64/prefix"
    CACHE PATH "Root of the unpacked arm64 packages (yyjson)")
get_filename_component(_talvo_cross_prefix "${TALVO_CROSS_PREFIX}" ABSOLUTE)

set(CMAKE_FIND_ROOT_PATH "${_talvo_cross_prefix}" /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TALVO_QEMU_AARCH64 qemu-aarch64)
if(TALVO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${TALVO_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu;-E;LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib")
endif()

set(TALVO_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from source")
