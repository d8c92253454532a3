// The deterministic benchmark inputs: `random` (seeded random bytes) or
// `structured` (records of integers, floats, big-endian doubles, short text
// and padding, as file formats and save files hold them).
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench_input {

inline void put(std::vector<unsigned char>& out, const void* value, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(value);
    out.insert(out.end(), bytes, bytes + size);
}

inline void appendRecord(std::vector<unsigned char>& out, std::mt19937_64& random) {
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

// The first `size` bytes of the input of that kind.
inline std::vector<unsigned char> makeInput(const std::string& kind, std::size_t size) {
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
    return out;
}

}  // namespace bench_input
