# 64-bit ARM (Debian arm64: a Raspberry Pi 3, 4 or 5 with a 64-bit system),
# built on a PC with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ADDREX_CROSS_TRIPLET aarch64-linux-gnu)
set(ADDREX_CROSS_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
