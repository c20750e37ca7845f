# Android armeabi-v7a, API 24, with Debian's clang-19 and a generated sysroot
# (see android24-debian.cmake).
set(TALVO_ANDROID_ABI armeabi-v7a)
include("${CMAKE_CURRENT_LIST_DIR}/android24-debian.cmake")
