# Cross build for 64-bit Arm (Debian arm64) with Debian's cross compiler
# (g++-aarch64-linux-gnu); the tests run under qemu-user-static.
#   cmake -S . -B build/cross-aarch64 --toolchain cmake/toolchain-aarch64-linux-gnu.cmake
# or the preset cross-aarch64.
set(RANDVEEG_CROSS_TRIPLET aarch64-linux-gnu)
set(RANDVEEG_CROSS_QEMU qemu-aarch64-static)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
