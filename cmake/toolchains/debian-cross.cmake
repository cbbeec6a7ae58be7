# What the cross toolchain files share: Debian's cross compiler for
# ADDREX_CROSS_TRIPLET, the target's multiarch libraries and pkg-config files
# (libncurses-dev:<arch> and the test libraries, under /usr/lib/<triplet>),
# and qemu-user to run what is built (the tests under ctest, the door that
# they start). scripts/cross installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ADDREX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ADDREX_CROSS_TRIPLET}-g++)
# Headers and libraries of the target only: the cross C library under
# /usr/<triplet>, the rest where multiarch puts it (CMake looks in
# /usr/lib/<triplet> as the compiler's library architecture).
set(CMAKE_FIND_ROOT_PATH /usr/${ADDREX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ADDREX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The emulated programs load the target's libraries where multiarch puts
# them (libstdc++6:<arch> for the tests, which link it). No -L: it would show
# them the cross compiler's tree in place of the root directory.
find_program(ADDREX_CROSS_QEMU ${ADDREX_CROSS_QEMU_NAME})
if(ADDREX_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ADDREX_CROSS_QEMU})
endif()
