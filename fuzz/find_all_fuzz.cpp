// Calls tovrakel_find_all on arbitrary bytes under arbitrary settings, and
// now and then stops it after some finds: every find must lie in the data,
// belong to its section, come in the report's order, and read as the
// report's line in the plain reference implementation.
#include <tovrakel/tovrakel.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "tests/find_lines.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/test_support.hpp"

namespace {

struct Receiver {
    const unsigned char* data = nullptr;
    std::size_t n = 0;
    std::int32_t minstrlen = 0;
    unsigned stopAfter = 0;  // 0: never
    unsigned count = 0;
    int section = TOVRAKEL_INT;
    std::int64_t offset = -1;
    std::string lines;
};

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "find_all: %s\n", what);
        std::abort();
    }
}

int receive(void* context, const tovrakel_find* find) {
    auto& r = *static_cast<Receiver*>(context);
    require(find->section >= r.section && find->section <= TOVRAKEL_STRING, "section order");
    if (find->section != r.section) {
        r.section = find->section;
        r.offset = -1;
    }
    require(find->offset > r.offset, "offset order");
    r.offset = find->offset;
    const std::uint32_t width = find->section == TOVRAKEL_DOUBLE ? 8 : 4;
    require(find->section == TOVRAKEL_STRING
                ? find->length >= 1 && std::int64_t{find->length} >= r.minstrlen
                : find->length == width,
            "length");
    require(std::size_t{find->offset} + find->length <= r.n, "inside the data");
    require(find->text == reinterpret_cast<const char*>(r.data) + find->offset, "text");
    r.lines += findLine(*find);
    return ++r.count == r.stopAfter ? 3 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t flags = 0;
    const ScanSettings settings = takeSettings(data, size, flags);
    const unsigned stopAfter = (flags & 32) != 0 ? take<std::uint8_t>(data, size) : 0;
    // Exactly n bytes of data, so that any access beyond them is caught; n may be 0.
    auto* bytes = static_cast<unsigned char*>(std::malloc(size + (size == 0)));
    std::memcpy(bytes, data, size);

    const tovrakel_settings c = cSettingsOf(settings);
    Receiver receiver;
    receiver.data = bytes;
    receiver.n = size;
    receiver.minstrlen = settings.minstrlen;
    receiver.stopAfter = stopAfter;
    const int status = tovrakel_find_all(bytes, size, &c, receive, &receiver);
    const std::string expected =
        withoutHeaders(referenceSections(bytes, static_cast<std::int64_t>(size), settings));
    if (receiver.stopAfter != 0 && receiver.count == receiver.stopAfter) {
        require(status == 3, "the stop's status");
        require(expected.compare(0, receiver.lines.size(), receiver.lines) == 0,
                "the finds before the stop");
    } else {
        require(status == 0, "status");
        require(receiver.lines == expected, "the finds are the report's lines");
    }
    std::free(bytes);
    return 0;
}
