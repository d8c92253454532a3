# Cross build for 32-bit x86 Linux (i686). An x86-64 kernel runs its programs
# natively: the tests start them through the cross sysroot's dynamic loader.
set(cross_triple i686-linux-gnu)
set(cross_processor i686)
set(cross_emulator /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
