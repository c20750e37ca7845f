# Android API 24 with Debian's LLVM instead of an NDK, for the ABI given as
# -DTALVO_ANDROID_ABI=<abi> (a row of cmake/android/abis.txt, which says
# everything this file needs of it: the NDK's triple, clang's target, the
# processor and the ABI's own compile flags).
#
#   compiler   clang-19 --target=<target>24 (Debian's clang-19), linked with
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
#              convention (softfp), as the NDK builds it (clang's defaults for
#              the target, and -mthumb from the table).
#   x86        i686 with SSSE3 as Android's x86 ABI; the library adds SSE2
#              arithmetic for doubles (CMakeLists.txt).
#
# CMAKE_SYSTEM_NAME is Linux, not Android: CMake's Android platform support
# wants an NDK. Only the library and the JNI glue are built for the target
# (the test programs are glibc programs; see scripts/android-test.sh).

# The compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVO_ANDROID_ABI)
set(_talvo_abi_table "${CMAKE_CURRENT_LIST_DIR}/../android/abis.txt")
if(NOT TALVO_ANDROID_ABI)
  message(FATAL_ERROR "TALVO_ANDROID_ABI is not set (-DTALVO_ANDROID_ABI=<abi>, an ABI of ${_talvo_abi_table})")
endif()
# The ABI's row: the columns are found by the names of the "#:" line. (';'
# and brackets, which would split or join CMake list items, stand in
# columns this file does not read; they are taken out first.)
file(READ "${_talvo_abi_table}" _talvo_text)
string(REGEX REPLACE "[][;]" "_" _talvo_text "${_talvo_text}")
string(REPLACE "\n" ";" _talvo_lines "${_talvo_text}")
set(_talvo_names "")
set(_talvo_row "")
foreach(_talvo_line IN LISTS _talvo_lines)
  if(_talvo_line MATCHES "^#:(.*)")
    string(REPLACE "|" ";" _talvo_names "${CMAKE_MATCH_1}")
    list(TRANSFORM _talvo_names STRIP)
  elseif(NOT _talvo_line MATCHES "^#" AND _talvo_line MATCHES "^ *([^ |]+) *[|]")
    if(CMAKE_MATCH_1 STREQUAL TALVO_ANDROID_ABI)
      string(REPLACE "|" ";" _talvo_row "${_talvo_line}")
      list(TRANSFORM _talvo_row STRIP)
    endif()
  endif()
endforeach()
if(NOT _talvo_row)
  message(FATAL_ERROR "TALVO_ANDROID_ABI '${TALVO_ANDROID_ABI}': no such ABI in ${_talvo_abi_table}")
endif()
foreach(_talvo_col triple target processor flags)
  list(FIND _talvo_names ${_talvo_col} _talvo_at)
  if(_talvo_at LESS 0)
    message(FATAL_ERROR "${_talvo_abi_table}: no column '${_talvo_col}'")
  endif()
  list(GET _talvo_row ${_talvo_at} _talvo_${_talvo_col})
  if(_talvo_${_talvo_col} STREQUAL "-")
    set(_talvo_${_talvo_col} "")
  endif()
endforeach()
# _talvo_triple: the NDK's directory name; _talvo_target: clang's target.
set(CMAKE_SYSTEM_PROCESSOR ${_talvo_processor})
set(_talvo_abi_flags "${_talvo_flags}")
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
