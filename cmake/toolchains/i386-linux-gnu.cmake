# Toolchain for 32-bit x86 Linux (Debian architecture i386).
#
# Compiler: Debian's gcc cross compiler i686-linux-gnu-gcc/g++ when present;
# otherwise the native gcc with -m32 (Debian's g++-multilib). Debian's
# gcc-multilib conflicts with every gcc cross compiler, so on a machine that
# also builds for arm64 only the i686 cross compiler can be installed; both
# are gcc 12 generating code for the same i386 ABI.
#
# Programs built with it run natively on an x86_64 kernel (Debian's
# libc6-i386 and lib32stdc++6 provide the 32-bit loader and runtime), so no
# emulator is needed.
#
# yyjson is looked up in the prefix that scripts/setup-deps.sh --arch i386
# unpacks (override with -DTALVO_CROSS_PREFIX=...). Nothing is looked up in
# the host's own library directories.

# Floating point: SSE2, as the 32-bit x86 Android ABI guarantees (SSSE3) and
# as its compiler uses. Debian's i386 baseline is x87, whose 80-bit registers
# keep excess precision across a running sum, so a feed's "totalDuration"
# could differ from the other ABIs in the last digit. The library target sets
# these flags itself on 32-bit x86; here they reach the test programs too,
# which compile the library's source into themselves.
set(_talvo_fp_flags "-msse2 -mfpmath=sse")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

find_program(TALVO_I686_GCC i686-linux-gnu-gcc)
find_program(TALVO_I686_GXX i686-linux-gnu-g++)
if(TALVO_I686_GCC AND TALVO_I686_GXX)
  set(CMAKE_C_COMPILER "${TALVO_I686_GCC}")
  set(CMAKE_CXX_COMPILER "${TALVO_I686_GXX}")
  set(CMAKE_C_FLAGS_INIT "${_talvo_fp_flags}")
  set(CMAKE_CXX_FLAGS_INIT "${_talvo_fp_flags}")
  set(_talvo_sysroot_dirs /usr/i686-linux-gnu)
else()
  set(CMAKE_C_COMPILER gcc)
  set(CMAKE_CXX_COMPILER g++)
  set(CMAKE_C_FLAGS_INIT "-m32 ${_talvo_fp_flags}")
  set(CMAKE_CXX_FLAGS_INIT "-m32 ${_talvo_fp_flags}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
  set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
  set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
  set(_talvo_sysroot_dirs /usr/lib32 /usr)
endif()

set(TALVO_CROSS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.deps/i386/prefix"
    CACHE PATH "Root of the unpacked i386 packages (yyjson)")
get_filename_component(_talvo_cross_prefix "${TALVO_CROSS_PREFIX}" ABSOLUTE)

set(CMAKE_FIND_ROOT_PATH "${_talvo_cross_prefix}" ${_talvo_sysroot_dirs})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GoogleTest is built from Debian's source package with this compiler; the
# installed libgtest is for the host.
set(TALVO_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from source")
