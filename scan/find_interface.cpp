// tovrakel_find_all: the report's lines as records, found by the walks that
// the report takes, without their text.
#include <tovrakel/tovrakel.h>

#include <bit>

#include "scan/bit_ranges.hpp"
#include "scan/c_interface.hpp"
#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/string_runs.hpp"
#include "scan/vector_targets.hpp"

namespace {

bool deliver(FindReceiver& receiver, const tovrakel_find& find) {
    receiver.status = receiver.receive(receiver.context, &find);
    return receiver.status == 0;
}

// The finds of a batch of the section's matches; false once one was refused.
template <typename Bits, int Section>
bool deliverBatch(const InputData& input, const Matches<Bits>& matches, FindReceiver& receiver) {
    for (unsigned k = 0; k < matches.count; ++k) {
        const std::uint32_t offset = matches.offsets[k];
        tovrakel_find find{Section, offset, sizeof(Bits),
                           0,       0.0,    reinterpret_cast<const char*>(input.bytes + offset)};
        if constexpr (Section == TOVRAKEL_INT) {
            find.int_value = static_cast<std::int32_t>(matches.bits[k]);
            find.real_value = find.int_value;
        } else if constexpr (Section == TOVRAKEL_FLOAT) {
            find.real_value = std::bit_cast<float>(matches.bits[k]);
        } else {
            find.real_value = std::bit_cast<double>(matches.bits[k]);
        }
        if (!deliver(receiver, find)) {
            return false;
        }
    }
    return true;
}

template <bool Avx2, typename Bits, BitRanges<Bits> (*Ranges)(const tovrakel::Settings&),
          int Section>
[[gnu::always_inline]] inline void numberFinds(const InputData& input,
                                               const tovrakel::Settings& settings,
                                               FindReceiver& receiver) {
    forEachBatch<Avx2, Bits>(
        input, settings,
        Ranges(settings), [&](const Matches<Bits>& matches) __attribute__((always_inline)) {
            return deliverBatch<Bits, Section>(input, matches, receiver);
        });
}

void stringFinds(const InputData& input, const tovrakel::Settings& settings,
                 FindReceiver& receiver) {
    forEachRun(input, settings.minstrlen, [&](std::int64_t start, std::int64_t length) {
        const tovrakel_find find{TOVRAKEL_STRING,
                                 static_cast<std::uint32_t>(start),
                                 static_cast<std::uint32_t>(length),
                                 0,
                                 0.0,
                                 reinterpret_cast<const char*>(input.bytes + start)};
        return deliver(receiver, find);
    });
}

// The finds of the selected sections, each section's walk an entry point of
// the copy that Avx2 names.
template <bool Avx2>
void findInCopy(const InputData& input, const tovrakel::Settings& settings,
                FindReceiver& receiver) {
    if (settings.searchint) {
        runInCopy<Avx2, numberFinds<Avx2, std::uint32_t, intRanges, TOVRAKEL_INT>>(input, settings,
                                                                                   receiver);
    }
    if (settings.searchfloat && receiver.status == 0) {
        runInCopy<Avx2, numberFinds<Avx2, std::uint32_t, floatRanges, TOVRAKEL_FLOAT>>(
            input, settings, receiver);
    }
    if (settings.searchdouble && receiver.status == 0) {
        runInCopy<Avx2, numberFinds<Avx2, std::uint64_t, doubleRanges, TOVRAKEL_DOUBLE>>(
            input, settings, receiver);
    }
    if (settings.searchstring && receiver.status == 0) {
        runInCopy<Avx2, stringFinds>(input, settings, receiver);
    }
}

}  // namespace

void findSections(const InputData& input, const tovrakel::Settings& settings,
                  FindReceiver& receiver) {
#if TOVRAKEL_AVX2_COPY
    if (runsAvx2Copy()) {
        findInCopy<true>(input, settings, receiver);
        return;
    }
#endif
    findInCopy<false>(input, settings, receiver);
}

int tovrakel_find_all(const unsigned char* data, std::size_t n, const tovrakel_settings* settings,
                      tovrakel_find_fn on_find, void* context) {
    const int status = checkArguments(data, n, settings, on_find != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    FindReceiver receiver{on_find, context, 0};
    findSections(inputOf(data, n), settingsOf(*settings), receiver);
    return receiver.status;
}
