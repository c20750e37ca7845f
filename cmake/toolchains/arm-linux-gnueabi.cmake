# Toolchain for 32-bit ARM Linux with glibc's soft-float ABI (Debian
# architecture armel) with Debian's gcc cross compiler arm-linux-gnueabi-gcc/g++
# (package g++-arm-linux-gnueabi).
#
# Only scripts/android-test.sh uses it: the test programs that load the
# Android armeabi-v7a build of the library. armeabi-v7a passes doubles in
# core registers (softfp), as this ABI does; glibc's armhf ABI passes them in
# VFP registers and its loader refuses soft-float objects.
#
# Programs built with it run under qemu-arm -L /usr/arm-linux-gnueabi (the
# cross C library). yyjson is compiled from its source tree
# (TALVO_YYJSON_SOURCE_DIR); nothing is looked up in the host's own library
# directories.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# (The test programs are only ever run by scripts/android-test.sh, which
# starts qemu-arm itself with the Android build's libraries first.)

set(TALVO_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from source")
