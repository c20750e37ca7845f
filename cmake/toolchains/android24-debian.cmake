# Android API 24 with Debian's LLVM instead of an NDK (included by
# android24-<abi>.cmake for arm64-v8a, armeabi-v7a, x86_64 and x86, which
# set TALVO_ANDROID_ABI).
#
#   compiler   clang-19 --target=<triple>24 (Debian's clang-19), linked with
#              lld (lld-19). For API levels below 29 this target uses emulated
#              TLS (-femulated-tls): the per-thread last error goes through
#              __emutls_get_address, which the compiler runtime supplies.
#   runtime    Debian's libclang_rt.builtins for the architecture
#              (libclang-rt-19-dev; armhf's for armeabi-v7a), linked in
#              statically, through the
#              libgcc.a linker script of the sysroot (what clang's Android
#              driver asks for, as in the NDK).
#   sysroot    .deps/android/<abi>/sysroot, written by
#              scripts/setup-android-deps.sh (scripts/android-sysroot.py):
#              musl's C headers (with bionic-compat.h force-included), stubs of bionic's libc.so, libm.so and
#              libdl.so holding exactly the API-24 symbols with their version
#              nodes, the start files with the API-24 note, and Android's
#              own jni.h (from android-libnativehelper-dev), with which the
#              JNI glue is compiled.
#   yyjson     compiled into the library from its source tree
#              (TALVO_YYJSON_SOURCE_DIR; scripts/android-test.sh passes
#              ../shared/deps/yyjson-0.12.0).
#   armeabi-v7a  ARMv7-A, Thumb-2, VFPv3-D16 and NEON, the soft-float calling
#              convention (softfp), as the NDK builds it.
#   x86        i686 with SSSE3 as Android's x86 ABI; the library adds SSE2
#              arithmetic for doubles (CMakeLists.txt).
#
# CMAKE_SYSTEM_NAME is Linux, not Android: CMake's Android platform support
# wants an NDK. Only the library and the JNI glue are built for the target
# (the test programs are glibc programs; see scripts/android-test.sh).

if(NOT TALVO_ANDROID_ABI)
  message(FATAL_ERROR "TALVO_ANDROID_ABI is not set (arm64-v8a, armeabi-v7a, x86_64 or x86)")
endif()
# _talvo_triple: the NDK's directory name; _talvo_target: clang's target.
set(_talvo_abi_flags "")
if(TALVO_ANDROID_ABI STREQUAL "arm64-v8a")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(_talvo_triple aarch64-linux-android)
  set(_talvo_target aarch64-linux-android)
elseif(TALVO_ANDROID_ABI STREQUAL "armeabi-v7a")
  set(CMAKE_SYSTEM_PROCESSOR armv7-a)
  set(_talvo_triple arm-linux-androideabi)
  set(_talvo_target armv7a-linux-androideabi)
  # clang's defaults for this target are the ABI's: softfp, VFPv3-D16, NEON.
  set(_talvo_abi_flags "-mthumb")
elseif(TALVO_ANDROID_ABI STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(_talvo_triple x86_64-linux-android)
  set(_talvo_target x86_64-linux-android)
elseif(TALVO_ANDROID_ABI STREQUAL "x86")
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(_talvo_triple i686-linux-android)
  set(_talvo_target i686-linux-android)
else()
  message(FATAL_ERROR "TALVO_ANDROID_ABI '${TALVO_ANDROID_ABI}': arm64-v8a, armeabi-v7a, x86_64 or x86")
endif()
set(TALVO_ANDROID_API 24)

set(CMAKE_SYSTEM_NAME Linux)
set(TALVO_ANDROID_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../.deps/android/${TALVO_ANDROID_ABI}/sysroot"
    CACHE PATH "Generated Android sysroot (scripts/setup-android-deps.sh)")
get_filename_component(_talvo_sysroot "${TALVO_ANDROID_SYSROOT}" ABSOLUTE)
if(NOT EXISTS "${_talvo_sysroot}/usr/lib/${_talvo_triple}/${TALVO_ANDROID_API}/libc.so")
  message(FATAL_ERROR "no Android sysroot in ${_talvo_sysroot}: run scripts/setup-android-deps.sh")
endif()
set(CMAKE_SYSROOT "${_talvo_sysroot}")

find_program(TALVO_CLANG NAMES clang-19 REQUIRED)
find_program(TALVO_CLANGXX NAMES clang++-19 REQUIRED)
set(CMAKE_C_COMPILER "${TALVO_CLANG}")
set(CMAKE_CXX_COMPILER "${TALVO_CLANGXX}")
set(CMAKE_C_COMPILER_TARGET "${_talvo_target}${TALVO_ANDROID_API}")
set(CMAKE_CXX_COMPILER_TARGET "${_talvo_target}${TALVO_ANDROID_API}")

# Compiler checks must not link a program: there is no start file for one.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# As the NDK's toolchain file: stack protector, unwind tables; 16 KB
# alignment of every LOAD segment (Android 15 devices with 16 KB pages);
# no undefined symbols (the stubs decide what bionic offers at API 24).
# bionic-compat.h: what bionic's headers add to musl's (__BIONIC__ and the
# declarations of bionic functions musl lacks; see scripts/android-sysroot.py).
set(_talvo_android_cflags "${_talvo_abi_flags} -fstack-protector-strong -funwind-tables -fPIC -include ${_talvo_sysroot}/usr/include/bionic-compat.h")
set(CMAKE_C_FLAGS_INIT "${_talvo_android_cflags}")
set(CMAKE_CXX_FLAGS_INIT "${_talvo_android_cflags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -Wl,-z,max-page-size=16384 -Wl,--no-undefined -Wl,--build-id")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")
# libm is bionic's own library (the driver adds libc and libdl);
# --as-needed in the library's link keeps it only where referenced.
set(CMAKE_C_STANDARD_LIBRARIES "-lm" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lm" CACHE STRING "")
# The C++ driver's own libraries (libc++) are never wanted: the library links
# with the C driver and needs no C++ runtime.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
set(CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "")

# No RPATH/RUNPATH: Android's loader finds an app's libraries by itself.
set(CMAKE_SKIP_RPATH ON)

# Everything is looked up in the sysroot only.
set(CMAKE_FIND_ROOT_PATH "${_talvo_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_PATH "/usr/lib/${_talvo_triple}/${TALVO_ANDROID_API}")
