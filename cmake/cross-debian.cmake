# What the Debian cross toolchains have in common; included by the
# toolchain-<triplet>.cmake files after they set RANDVEEG_CROSS_TRIPLET,
# RANDVEEG_CROSS_QEMU and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${RANDVEEG_CROSS_TRIPLET}-g++)
# GoogleTest's project enables C as well (for its thread checks).
set(CMAKE_C_COMPILER ${RANDVEEG_CROSS_TRIPLET}-gcc)

# The target's libraries, headers and packages come from the cross
# compiler's own tree; the programs looked for (qemu, below) are the host's.
set(RANDVEEG_CROSS_SYSROOT /usr/${RANDVEEG_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${RANDVEEG_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under user-mode qemu, which finds the target's dynamic
# loader and libraries under -L. Programs that they start in turn (the
# end-to-end tests start the built binary) reach qemu through the kernel's
# binfmt_misc and find the same tree through QEMU_LD_PREFIX, which -E puts
# in the environment they inherit.
# Without qemu the build still works; only the tests cannot run.
find_program(RANDVEEG_CROSS_QEMU_PATH ${RANDVEEG_CROSS_QEMU})
if(RANDVEEG_CROSS_QEMU_PATH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RANDVEEG_CROSS_QEMU_PATH} -L ${RANDVEEG_CROSS_SYSROOT}
        -E QEMU_LD_PREFIX=${RANDVEEG_CROSS_SYSROOT})
endif()

# pkg-config must not hand the host's libraries to the target: it looks in
# the target's tree only, where Debian's multiarch packages for the target
# would put theirs.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${RANDVEEG_CROSS_TRIPLET}/pkgconfig:${RANDVEEG_CROSS_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
