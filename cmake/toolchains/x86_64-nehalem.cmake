# A native x86-64 build whose tests run under qemu-user on a processor
# without AVX2 (Nehalem), so that the baseline versions of the scans run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-x86_64 -cpu Nehalem)
# The tests expect the baseline copy to be picked there.
set(TOVRAKEL_EMULATED_WITHOUT_AVX2 ON)
