# Locates yyjson 0.12 and provides the targets the build links against:
#
#   yyjson::yyjson         the whole of yyjson, reader included: the test
#                          programs, the command-line tool (--pretty) and the
#                          fuzz targets read the library's documents back
#                          with it.
#   talvo_yyjson_library   what the shared object links: yyjson::yyjson
#                          itself, or yyjson's writer compiled into the
#                          shared object (below).
#
# Default: an installed yyjson (Debian's libyyjson-dev, or the packages that
# scripts/setup-deps.sh extracts into .deps/prefix, found through
# CMAKE_PREFIX_PATH), linked as a shared object. Debian's package config
# carries no version file, so find_package() with a version cannot accept it;
# in that case the package is taken without a version and the version is
# read from yyjson.h instead.
#
# TALVO_YYJSON_SOURCE_DIR=<dir> (yyjson's 0.12 release tree, holding
# src/yyjson.c and src/yyjson.h): yyjson is compiled from that tree into the
# shared object, which then needs no libyyjson.so at run time and imports no
# yyjson symbol. Only what the library calls goes in: yyjson's reader, its
# incremental reader and its JSON Pointer/Patch utilities are compiled out,
# every function sits in its own section and the link drops the unused ones
# (yyjson_mut_write_file and yyjson_mut_write_fp with them), so that the
# shared object imports no stdio function. The symbols are hidden (and the
# version script keeps them local in any case). The test programs then link
# a whole static yyjson built from the same tree. The Android builds and the
# Python wheel take this route.
#
# TALVO_FETCH_YYJSON=ON: the same, with the tree downloaded from yyjson's
# source repository (tag 0.12.0) at configure time; that needs network access
# and is not exercised by scripts/test.sh.

set(TALVO_YYJSON_MIN_VERSION 0.12)

function(_talvo_yyjson_header_version include_dirs out_var)
  set(version "")
  foreach(dir IN LISTS include_dirs)
    if(EXISTS "${dir}/yyjson.h")
      file(STRINGS "${dir}/yyjson.h" lines
           REGEX "^#define[ \t]+YYJSON_VERSION_(MAJOR|MINOR|PATCH)[ \t]+[0-9]+")
      set(major "")
      set(minor "")
      set(patch "")
      foreach(line IN LISTS lines)
        if(line MATCHES "YYJSON_VERSION_MAJOR[ \t]+([0-9]+)")
          set(major "${CMAKE_MATCH_1}")
        elseif(line MATCHES "YYJSON_VERSION_MINOR[ \t]+([0-9]+)")
          set(minor "${CMAKE_MATCH_1}")
        elseif(line MATCHES "YYJSON_VERSION_PATCH[ \t]+([0-9]+)")
          set(patch "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      if(NOT major STREQUAL "" AND NOT minor STREQUAL "")
        if(patch STREQUAL "")
          set(patch 0)
        endif()
        set(version "${major}.${minor}.${patch}")
        break()
      endif()
    endif()
  endforeach()
  set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

set(TALVO_YYJSON_SOURCE_DIR "" CACHE PATH
  "yyjson 0.12 source tree (src/yyjson.c) to compile into the shared object; empty: link the installed yyjson")

if(TALVO_FETCH_YYJSON AND TALVO_YYJSON_SOURCE_DIR STREQUAL "")
  include(FetchContent)
  FetchContent_Declare(yyjson
    GIT_REPOSITORY https://github.com/ibireme/yyjson.git
    GIT_TAG        7871d321ff4cd8068c1f777c97975dc2fb640ab3 # 0.12.0
    GIT_SHALLOW    FALSE
    # Sources only: the targets are defined below, not by yyjson's own
    # CMakeLists.txt (this subdirectory does not exist).
    SOURCE_SUBDIR  talvo-sources-only)
  FetchContent_MakeAvailable(yyjson)
  set(_talvo_yyjson_dir "${yyjson_SOURCE_DIR}")
  set(_talvo_yyjson_how "fetched")
elseif(NOT TALVO_YYJSON_SOURCE_DIR STREQUAL "")
  get_filename_component(_talvo_yyjson_dir "${TALVO_YYJSON_SOURCE_DIR}" ABSOLUTE)
  set(_talvo_yyjson_how "from ${_talvo_yyjson_dir}")
endif()

if(DEFINED _talvo_yyjson_dir)
  if(NOT EXISTS "${_talvo_yyjson_dir}/src/yyjson.c" OR NOT EXISTS "${_talvo_yyjson_dir}/src/yyjson.h")
    message(FATAL_ERROR
      "TALVO_YYJSON_SOURCE_DIR: no src/yyjson.c and src/yyjson.h in '${_talvo_yyjson_dir}' "
      "(yyjson's 0.12 release tree is wanted)")
  endif()
  _talvo_yyjson_header_version("${_talvo_yyjson_dir}/src" TALVO_YYJSON_VERSION)
  if(TALVO_YYJSON_VERSION STREQUAL "" OR TALVO_YYJSON_VERSION VERSION_LESS TALVO_YYJSON_MIN_VERSION
     OR NOT TALVO_YYJSON_VERSION VERSION_LESS 0.13)
    message(FATAL_ERROR
      "yyjson source in '${_talvo_yyjson_dir}' is version '${TALVO_YYJSON_VERSION}', 0.12 is wanted")
  endif()

  # The whole of yyjson, for the programs that read documents back. Built
  # only when one of them is.
  add_library(talvo_yyjson_full STATIC EXCLUDE_FROM_ALL "${_talvo_yyjson_dir}/src/yyjson.c")
  target_include_directories(talvo_yyjson_full SYSTEM PUBLIC "${_talvo_yyjson_dir}/src")
  set_target_properties(talvo_yyjson_full PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
  add_library(yyjson::yyjson ALIAS talvo_yyjson_full)

  # The part that goes into the shared object. The switches are PUBLIC so
  # that talvo.cpp is compiled against the same reduced header: a call of a
  # compiled-out function fails to compile instead of failing to link.
  add_library(talvo_yyjson_inside STATIC EXCLUDE_FROM_ALL "${_talvo_yyjson_dir}/src/yyjson.c")
  target_include_directories(talvo_yyjson_inside SYSTEM PUBLIC "${_talvo_yyjson_dir}/src")
  target_compile_definitions(talvo_yyjson_inside PUBLIC
    YYJSON_DISABLE_READER=1
    YYJSON_DISABLE_INCR_READER=1
    YYJSON_DISABLE_UTILS=1
    # yyjson marks its functions with default visibility through yyjson_api;
    # defining that empty lets the hidden preset apply.
    "yyjson_api=")
  target_compile_options(talvo_yyjson_inside PRIVATE -ffunction-sections -fdata-sections)
  set_target_properties(talvo_yyjson_inside PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
  add_library(talvo_yyjson_library INTERFACE)
  target_link_libraries(talvo_yyjson_library INTERFACE talvo_yyjson_inside)
  # Section garbage collection in the shared object's link.
  target_link_options(talvo_yyjson_library INTERFACE "LINKER:--gc-sections")

  set(TALVO_YYJSON_INSIDE ON)
  # yyjson's MIT license goes with every copy that carries its code.
  set(TALVO_YYJSON_LICENSE_FILE "${_talvo_yyjson_dir}/LICENSE")
  set(TALVO_YYJSON_SOURCE "${_talvo_yyjson_how}, compiled into the shared object (writer only)")
  unset(_talvo_yyjson_dir)
  unset(_talvo_yyjson_how)
  return()
endif()

set(TALVO_YYJSON_INSIDE OFF)

find_package(yyjson ${TALVO_YYJSON_MIN_VERSION} CONFIG QUIET)
if(NOT yyjson_FOUND)
  # Accept a package config without a version file; the header decides.
  find_package(yyjson CONFIG QUIET)
endif()

if(NOT TARGET yyjson::yyjson)
  # Last resort: header and library in the usual places.
  find_path(TALVO_YYJSON_INCLUDE_DIR yyjson.h)
  find_library(TALVO_YYJSON_LIBRARY NAMES yyjson)
  if(TALVO_YYJSON_INCLUDE_DIR AND TALVO_YYJSON_LIBRARY)
    add_library(yyjson::yyjson UNKNOWN IMPORTED)
    set_target_properties(yyjson::yyjson PROPERTIES
      IMPORTED_LOCATION "${TALVO_YYJSON_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${TALVO_YYJSON_INCLUDE_DIR}")
  endif()
endif()

if(NOT TARGET yyjson::yyjson)
  message(FATAL_ERROR
    "yyjson ${TALVO_YYJSON_MIN_VERSION} was not found. Either run "
    "scripts/setup-deps.sh (it installs or extracts it and prints the "
    "CMAKE_PREFIX_PATH to use), or compile yyjson into the library from its "
    "0.12 source tree with -DTALVO_YYJSON_SOURCE_DIR=<dir> "
    "(or -DTALVO_FETCH_YYJSON=ON on a machine that can reach yyjson's source "
    "repository; building the Python package, set TALVO_YYJSON_SOURCE_DIR=<dir> "
    "in pip's environment).")
endif()

get_target_property(_talvo_yyjson_inc yyjson::yyjson INTERFACE_INCLUDE_DIRECTORIES)
if(NOT _talvo_yyjson_inc)
  set(_talvo_yyjson_inc "")
endif()
_talvo_yyjson_header_version("${_talvo_yyjson_inc}" TALVO_YYJSON_VERSION)
if(TALVO_YYJSON_VERSION STREQUAL "")
  message(FATAL_ERROR
    "yyjson::yyjson found, but no yyjson.h with a version in '${_talvo_yyjson_inc}'")
endif()
if(TALVO_YYJSON_VERSION VERSION_LESS TALVO_YYJSON_MIN_VERSION)
  message(FATAL_ERROR
    "yyjson ${TALVO_YYJSON_VERSION} found in '${_talvo_yyjson_inc}', "
    "${TALVO_YYJSON_MIN_VERSION} or newer is needed (scripts/setup-deps.sh installs it)")
endif()
if(NOT TALVO_YYJSON_VERSION VERSION_LESS 0.13)
  message(WARNING
    "yyjson ${TALVO_YYJSON_VERSION}: the library is written and tested against 0.12")
endif()
set(TALVO_YYJSON_SOURCE "installed, ${_talvo_yyjson_inc}")
add_library(talvo_yyjson_library INTERFACE)
target_link_libraries(talvo_yyjson_library INTERFACE yyjson::yyjson)
unset(_talvo_yyjson_inc)
