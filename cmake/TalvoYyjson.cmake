# Locates yyjson 0.12 and provides the imported target yyjson::yyjson.
#
# Default: an installed yyjson (Debian's libyyjson-dev, or the packages that
# scripts/setup-deps.sh extracts into .deps/prefix, found through
# CMAKE_PREFIX_PATH). Debian's package config carries no version file, so
# find_package() with a version cannot accept it; in that case the package is
# taken without a version and the version is read from yyjson.h instead.
#
# TALVO_FETCH_YYJSON=ON: yyjson 0.12.0 is built from its source repository as a
# static, position-independent library with hidden symbols and linked into the
# shared object, which then needs no libyyjson.so at run time. That route
# downloads the source at configure time and so cannot work on a machine
# without access to the source host; it is kept deliberately small and is not
# exercised by scripts/test.sh.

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

if(TALVO_FETCH_YYJSON)
  include(FetchContent)
  FetchContent_Declare(yyjson
    GIT_REPOSITORY https://github.com/ibireme/yyjson.git
    GIT_TAG        7871d321ff4cd8068c1f777c97975dc2fb640ab3 # 0.12.0
    GIT_SHALLOW    FALSE)
  # yyjson's own options: static library, nothing but the library itself.
  set(_talvo_saved_shared "${BUILD_SHARED_LIBS}")
  set(BUILD_SHARED_LIBS OFF)
  set(YYJSON_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(YYJSON_BUILD_FUZZER OFF CACHE BOOL "" FORCE)
  set(YYJSON_BUILD_MISC OFF CACHE BOOL "" FORCE)
  set(YYJSON_BUILD_DOC OFF CACHE BOOL "" FORCE)
  set(YYJSON_INSTALL OFF CACHE BOOL "" FORCE)
  FetchContent_MakeAvailable(yyjson)
  set(BUILD_SHARED_LIBS "${_talvo_saved_shared}")
  unset(_talvo_saved_shared)
  set_target_properties(yyjson PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
  # yyjson marks its functions with default visibility through yyjson_api;
  # defining that empty lets the hidden preset apply (the shared object's
  # version script keeps them local in any case).
  target_compile_definitions(yyjson PUBLIC "yyjson_api=")
  if(NOT TARGET yyjson::yyjson)
    add_library(yyjson::yyjson ALIAS yyjson)
  endif()
  set(TALVO_YYJSON_VERSION 0.12.0)
  set(TALVO_YYJSON_SOURCE "fetched 0.12.0, static")
  return()
endif()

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
    "yyjson ${TALVO_YYJSON_MIN_VERSION} was not found. Run scripts/setup-deps.sh "
    "(it installs or extracts it and prints the CMAKE_PREFIX_PATH to use), or "
    "configure with -DTALVO_FETCH_YYJSON=ON on a machine that can reach the "
    "yyjson source repository.")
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
unset(_talvo_yyjson_inc)
