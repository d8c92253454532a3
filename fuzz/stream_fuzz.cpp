// Feeds arbitrary bytes under arbitrary settings to a stream scanner in
// pieces that the input chooses, at a base that it chooses, in each copy of
// the walks that this processor runs, as matches and as text: the finds
// must be those of one buffer of the whole stream (tovrakel_find_all), and
// the text their lines.
#include <tovrakel/tovrakel.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "tests/stream_model.hpp"
#include "tests/test_support.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "stream scanner: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t flags = 0;
    const ScanSettings settings = takeSettings(data, size, flags);
    // Bits 5 and 6 of the flags: the base's kind; then the pieces: a count
    // of up to 32 sizes of a byte each (0: one byte; a size past the data's
    // end takes the rest), then the data.
    std::uint64_t base = take<std::uint32_t>(data, size);
    if ((flags & 32) != 0) {
        base += std::uint64_t{1} << 32;
    }
    if ((flags & 64) != 0) {
        base = (std::uint64_t{1} << 32) - (base & 0xff);
    }
    const unsigned count = take<std::uint8_t>(data, size) % 33;
    std::vector<std::size_t> pieces;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned piece = take<std::uint8_t>(data, size);
        pieces.push_back(piece == 0 ? 1 : piece);
    }
    // Past the given sizes, the pieces repeat them.
    const std::vector<std::size_t> given = pieces;
    for (std::size_t fed = 0, i = 0; !given.empty() && fed < size; ++i) {
        if (i >= pieces.size()) {
            pieces.push_back(given[i % given.size()]);
        }
        fed += pieces[i];
    }
    const std::vector<unsigned char> bytes(data, data + size);
    const tovrakel_settings c = cSettingsOf(settings);
    const std::vector<StreamFind> expected = modelFinds(bytes, c, base);
    for (const ScanCopy* copy : runnableScans()) {
        const FedStream fed = feedInPieces(bytes, pieces, c, base, copy, {}, 0, &expected);
        require(fed.status == TOVRAKEL_OK, "status");
        require(fed.problems.empty(), fed.problems.c_str());
        for (int section = 0; section < 4; ++section) {
            require(ofSection(fed.finds, section) == ofSection(expected, section), "the finds");
        }
        if ((flags & 128) != 0) {
            const FedText text = feedTextInPieces(bytes, pieces, c, base, copy);
            require(text.status == TOVRAKEL_OK && text.problems.empty(), "the text's pieces");
            for (int section = 0; section < 4; ++section) {
                require(text.sections[section] == modelLines(expected, section), "the text");
            }
        }
    }
    return 0;
}
