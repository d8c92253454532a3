// Each scan as the entry point of one copy (vector_targets.hpp), Avx2 true
// for the AVX2 copy where the target has one; each is instantiated in its
// scan's file, and the tables of scan_sections.cpp name them.
#pragma once

#include "scan/scan.hpp"

template <bool Avx2>
void scanIntCopy(const InputData& input, const Settings& settings, Sink& out);
template <bool Avx2>
void scanFloatCopy(const InputData& input, const Settings& settings, Sink& out);
template <bool Avx2>
void scanDoubleCopy(const InputData& input, const Settings& settings, Sink& out);
template <bool Avx2>
void scanStringsCopy(const InputData& input, const Settings& settings, unsigned char* textRun,
                     Sink& out);
