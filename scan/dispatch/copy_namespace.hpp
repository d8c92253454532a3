// The scans are compiled once for each copy (CMakeLists.txt: the baseline,
// and on x86-64 an AVX2 copy whose files are built with AVX2's instructions),
// each time into the namespace that TOVRAKEL_COPY names. The inline functions
// of the scans' headers lie in that namespace, so that no copy calls a
// function built for another: the linker keeps one body of an inline
// function of a given name, and a body built for AVX2 cannot run on the
// baseline, nor pass a 32-byte vector the way that baseline code expects.
// Files compiled outside a copy, the tests among them, see the baseline's.
#pragma once

#ifndef TOVRAKEL_COPY
#define TOVRAKEL_COPY baseline_copy
#endif

// The copy's name, as its tables give it.
#define TOVRAKEL_COPY_NAME_OF(copy) #copy
#define TOVRAKEL_COPY_NAME_OF_MACRO(copy) TOVRAKEL_COPY_NAME_OF(copy)
#define TOVRAKEL_COPY_NAME TOVRAKEL_COPY_NAME_OF_MACRO(TOVRAKEL_COPY)
