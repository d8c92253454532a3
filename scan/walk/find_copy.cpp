// The finds of the report's lines, for tovrakel_find_all: the walks that the
// report takes, compiled in each copy, without the lines' text.
#include <bit>
#include <cstdint>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/dispatch/scan_copies.hpp"
#include "scan/strings/string_runs.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/numeric_walk.hpp"

namespace TOVRAKEL_COPY {

namespace {

// Hands over one find and keeps the receiver's answer in receiver.status, where any value but 0
// means stop. The find is passed by address and lives in the caller's frame, so the pointer holds
// only during the call.
[[gnu::always_inline]] inline bool deliver(FindReceiver& receiver, const tovrakel_find& find) {
    receiver.status = receiver.receive(receiver.context, &find);
    return receiver.status == 0;
}

// The finds of a batch of the section's matches; false once one was refused.
template <typename Bits, int Section>
[[gnu::always_inline]] inline bool deliverBatch(const InputData& input,
                                                const Matches<Bits>& matches,
                                                FindReceiver& receiver) {
    // Entries from count on may hold leftovers of whole-vector stores, so count alone bounds the
    // loop.
    for (unsigned k = 0; k < matches.count; ++k) {
        const std::uint32_t offset = matches.offsets[k];
        // The pointer leads to the bytes as they lie in the data, while the values below come from
        // matches.bits, already reversed when settings.swap is set.
        tovrakel_find find{Section, offset, sizeof(Bits),
                           0,       0.0,    reinterpret_cast<const char*>(input.bytes + offset)};
        if constexpr (Section == TOVRAKEL_INT) {
            // The pattern is read as two's complement: 0xFFFFFFFF gives -1, and -1.0 as the real
            // value, since a double holds every 32-bit integer exactly.
            find.int_value = static_cast<std::int32_t>(matches.bits[k]);
            find.real_value = find.int_value;
        } else if constexpr (Section == TOVRAKEL_FLOAT) {
            find.real_value = std::bit_cast<float>(matches.bits[k]);
        } else {
            find.real_value = std::bit_cast<double>(matches.bits[k]);
        }
        // A refusal drops the rest of the batch, and the false ends the walk through its flush
        // callback.
        if (!deliver(receiver, find)) {
            return false;
        }
    }
    return true;
}

// A numeric section's finds, with everything that it calls inlined.
template <typename Bits, BitRanges<Bits> (*Ranges)(const ScanSettings&), int Section>
[[gnu::flatten]] void numberFinds(const InputData& input, const ScanSettings& settings,
                                  FindReceiver& receiver) {
    // forEachBatch returns nothing, so a refusal reaches findSections through receiver.status
    // alone.
    forEachBatch<Bits>(input, settings, Ranges(settings), [&](const Matches<Bits>& matches) {
        return deliverBatch<Bits, Section>(input, matches, receiver);
    });
}

[[gnu::flatten]] void stringFinds(const InputData& input, const ScanSettings& settings,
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

}  // namespace

// Finds come section by section, not merged by offset: the same bytes can be delivered as an
// integer and again as a float. receiver.status must be 0 on entry, as the later sections are
// skipped otherwise.
void findSections(const InputData& input, const ScanSettings& settings, FindReceiver& receiver) {
    if (settings.searchint) {
        numberFinds<std::uint32_t, intRanges, TOVRAKEL_INT>(input, settings, receiver);
    }
    if (settings.searchfloat && receiver.status == 0) {
        numberFinds<std::uint32_t, floatRanges, TOVRAKEL_FLOAT>(input, settings, receiver);
    }
    if (settings.searchdouble && receiver.status == 0) {
        numberFinds<std::uint64_t, doubleRanges, TOVRAKEL_DOUBLE>(input, settings, receiver);
    }
    if (settings.searchstring && receiver.status == 0) {
        stringFinds(input, settings, receiver);
    }
}

// Without extern, a const at namespace scope would have internal linkage unless declared extern
// before.
extern const FindCopy kFinds = {TOVRAKEL_COPY_NAME, &findSections};

}  // namespace TOVRAKEL_COPY
