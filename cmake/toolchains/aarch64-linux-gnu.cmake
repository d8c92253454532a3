# Cross build for AArch64 Linux; the tests run under qemu-user with the cross sysroot.
set(cross_triple aarch64-linux-gnu)
set(cross_processor aarch64)
set(cross_emulator qemu-aarch64 -L /usr/aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
