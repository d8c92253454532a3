// The copy of the scans that a run picks is the one that this processor
// has, as the tests find out for themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scan/dispatch/scan.hpp"
#include "tests/test_support.hpp"

namespace {

TEST(ScanCopies, RunsTheCopyThatTheProcessorHas) {
    const bool avx2 = processorRunsAvx2Copy();
#if defined(TOVRAKEL_EMULATED_WITHOUT_AVX2)
    // The emulated processor has none of AVX2's instructions.
    ASSERT_FALSE(avx2);
#endif
    const ScanCopy* expected = avx2 && avx2Scans() != nullptr ? avx2Scans() : &baselineScans();
    EXPECT_STREQ(scansHere().name, expected->name);
    EXPECT_EQ(&scansHere(), expected);
#if defined(__x86_64__) && !defined(__ILP32__)
    EXPECT_NE(avx2Scans(), nullptr) << "x86-64 has an AVX2 copy";
#else
    EXPECT_EQ(avx2Scans(), nullptr);
#endif
}

// On x86 the plain copy is built too, and the tests run it beside the others;
// elsewhere the baseline is the plain code.
TEST(ScanCopies, ThePlainCopyRunsBesideTheOthersOnX86) {
    const std::vector<const ScanCopy*> copies = runnableScans();
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
    ASSERT_NE(plainScans(), nullptr);
    ASSERT_NE(plainFinds(), nullptr);
    EXPECT_STREQ(plainScans()->name, "plain_copy");
    EXPECT_NE(std::find(copies.begin(), copies.end(), plainScans()), copies.end());
#else
    EXPECT_EQ(plainScans(), nullptr);
    EXPECT_EQ(plainFinds(), nullptr);
#endif
}

}  // namespace
