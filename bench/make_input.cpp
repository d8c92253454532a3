// Writes a deterministic benchmark input (bench_input.hpp) into a file.
//   make_input random|structured SIZE FILE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_input.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_input random|structured SIZE FILE\n");
        return 2;
    }
    // Text without leading digits gives 0, which ends in an empty file and success.
    const auto size = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    const std::vector<unsigned char> out = bench_input::makeInput(argv[1], size);
    std::FILE* file = std::fopen(argv[3], "wb");
    // The order matters: fclose runs only after a full write, and its result counts because
    // buffered bytes may fail to reach the file until then.
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
        std::fclose(file) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
