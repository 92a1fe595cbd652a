# Cross build for 64-bit Windows with Debian's mingw-w64 compiler
# (g++-mingw-w64-x86-64-posix); the tests run under wine (wine64).
#   cmake -S . -B build/cross-windows --toolchain cmake/toolchain-x86_64-w64-mingw32.cmake
# or the preset cross-windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RANDVEEG_CROSS_TRIPLET x86_64-w64-mingw32)
# The posix flavour: its libstdc++ has std::thread (winpthreads), which
# GoogleTest's build wants.
set(CMAKE_CXX_COMPILER ${RANDVEEG_CROSS_TRIPLET}-g++-posix)
set(CMAKE_C_COMPILER ${RANDVEEG_CROSS_TRIPLET}-gcc-posix)
set(CMAKE_RC_COMPILER ${RANDVEEG_CROSS_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RANDVEEG_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every .exe runs alone: the C and C++ run-time libraries and winpthreads
# are linked in, so that no DLL of the compiler's has to lie beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under wine, in a prefix of the build's own (made on the
# first run), quiet and without a display: console programs need none.
# Without wine the build still works; only the tests cannot run.
find_program(RANDVEEG_WINE NAMES wine64 wine HINTS /usr/lib/wine)
if(RANDVEEG_WINE)
    set(RANDVEEG_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${RANDVEEG_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        ${RANDVEEG_WINE})
endif()
