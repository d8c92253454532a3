// Writes a deterministic benchmark input: `random` (seeded random bytes) or
// `structured` (records of integers, floats, big-endian doubles, short text
// and padding, as file formats and save files hold them).
//   make_input random|structured SIZE FILE
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

void put(std::vector<unsigned char>& out, const void* value, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(value);
    out.insert(out.end(), bytes, bytes + size);
}

void appendRecord(std::vector<unsigned char>& out, std::mt19937_64& random) {
    static const char* const kWords[] = {"player", "level",   "forest", "gold",   "sword",
                                         "config", "version", "boot",   "kernel", "id"};
    const auto id = static_cast<std::int32_t>(random() % 100000);
    const auto count = static_cast<std::int32_t>(random() % 2000) - 1000;
    const float health = static_cast<float>(random() % 10000) / 100.0f;
    const double position = static_cast<double>(random() % 1000000) / 64.0;
    const std::uint64_t big = __builtin_bswap64(std::bit_cast<std::uint64_t>(position * 3.0));
    put(out, &id, 4);
    put(out, &count, 4);
    put(out, &health, 4);
    put(out, &big, 8);
    std::string text = kWords[random() % 10];
    text += ' ';
    text += kWords[random() % 10];
    put(out, text.c_str(), text.size() + 1);
    out.insert(out.end(), random() % 8, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_input random|structured SIZE FILE\n");
        return 2;
    }
    const std::string kind = argv[1];
    const auto size = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    std::mt19937_64 random(20261221);
    std::vector<unsigned char> out;
    out.reserve(size + 256);
    while (out.size() < size) {
        if (kind == "random") {
            const std::uint64_t word = random();
            put(out, &word, 8);
        } else {
            appendRecord(out, random);
        }
    }
    out.resize(size);
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
