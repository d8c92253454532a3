// Hot scan loops are compiled twice on x86-64 with GCC, for AVX2 and for the
// baseline, and the loader picks one by what the processor offers. Everything
// they call from the same file is inlined into each copy.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__gnu_linux__)
#define TOVRAKEL_VECTOR_CLONES [[gnu::target_clones("arch=x86-64-v3", "default"), gnu::flatten]]
#else
#define TOVRAKEL_VECTOR_CLONES [[gnu::flatten]]
#endif
