// Prints, for each argument, how the tool reads it as an option value: the
// integer and the bits of the real number, one line each.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const double real = readReal(argv[i]);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &real, sizeof bits);
        std::printf("%" PRId32 " %016" PRIx64 "\n", readInteger(argv[i]), bits);
    }
    return 0;
}
