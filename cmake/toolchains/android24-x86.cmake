# Android x86, API 24, with Debian's clang-19 and a generated sysroot
# (see android24-debian.cmake).
set(TALVO_ANDROID_ABI x86)
include("${CMAKE_CURRENT_LIST_DIR}/android24-debian.cmake")
