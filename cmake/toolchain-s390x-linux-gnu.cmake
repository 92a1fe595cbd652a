# Cross build for IBM Z (Debian s390x, big-endian) with Debian's cross
# compiler (g++-s390x-linux-gnu); tests run under qemu-user-static.
#   cmake -S . -B build/cross-s390x --toolchain cmake/toolchain-s390x-linux-gnu.cmake
# or the preset cross-s390x.
set(RANDVEEG_CROSS_TRIPLET s390x-linux-gnu)
set(RANDVEEG_CROSS_QEMU qemu-s390x-static)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
