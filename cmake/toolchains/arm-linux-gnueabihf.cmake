# Cross build for 32-bit ARM Linux (armhf); the tests run under qemu-user with
# the cross sysroot.
set(cross_triple arm-linux-gnueabihf)
set(cross_processor arm)
set(cross_emulator qemu-arm -L /usr/arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
