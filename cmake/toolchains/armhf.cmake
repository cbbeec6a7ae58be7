# 32-bit ARM with hardware floating point (Debian armhf: Raspberry Pi OS's
# 32-bit images, older boards), built on a PC with Debian's
# g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf --toolchain cmake/toolchains/armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ADDREX_CROSS_TRIPLET arm-linux-gnueabihf)
set(ADDREX_CROSS_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
