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
