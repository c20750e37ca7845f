# Toolchain for 32-bit ARM Linux with glibc's hard-float ABI (Debian
# architecture armhf) with Debian's gcc cross compiler
# arm-linux-gnueabihf-gcc/g++ (package g++-arm-linux-gnueabihf).
#
# Code generation: ARMv7-A with NEON, the instruction set of Android's
# armeabi-v7a, so that the suite runs the library's 32-bit NEON byte scans
# (Debian's armhf baseline, VFPv3-D16 without NEON, would build the portable
# loops). Hard-float passes doubles in VFP registers; no value of the library
# depends on the calling convention.
#
# Programs built with it run under qemu-user: CMake's cross-compiling
# emulator is qemu-arm with the cross C library in /usr/arm-linux-gnueabihf,
# so gtest_discover_tests and CTest start every test program through it. As
# for arm64, the emulated loader takes its libraries from that cross C
# library first.
#
# yyjson is looked up in the prefix that scripts/setup-deps.sh --arch armhf
# unpacks (override with -DTALVO_CROSS_PREFIX=...). Nothing is looked up in
# the host's own library directories.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(_talvo_arch_flags "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${_talvo_arch_flags}")
# -Wno-psabi: gcc notes, at every use of a standard container of doubles,
# that the 32-bit ARM calling convention for them changed in gcc 7.1.
set(CMAKE_CXX_FLAGS_INIT "${_talvo_arch_flags} -Wno-psabi")

set(TALVO_CROSS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.deps/armhf/prefix"
    CACHE PATH "Root of the unpacked armhf packages (yyjson)")
get_filename_component(_talvo_cross_prefix "${TALVO_CROSS_PREFIX}" ABSOLUTE)

set(CMAKE_FIND_ROOT_PATH "${_talvo_cross_prefix}" /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TALVO_QEMU_ARM qemu-arm)
if(TALVO_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${TALVO_QEMU_ARM};-L;/usr/arm-linux-gnueabihf;-E;LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib")
endif()

set(TALVO_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from source")
