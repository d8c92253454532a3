// A C++ program on the installed library: prints the report of a file's
// first bytes, or its finds one per line as the report shows them.
//   client report|finds FILE LENGTH [NAME=VALUE...]
// NAME is sections (letters i, f, d, s), swap, align, min, max, minstrlen or
// smallfloat.
//   client forms
// prints the language standard it was compiled at (the value of __cplusplus)
// and checks the forms of data and buffer that the wrapper takes.
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <tovrakel/tovrakel.hpp>
#include <type_traits>
#include <vector>
#if __cplusplus >= 202002L
#include <span>
#endif

namespace {

// What is not bytes is refused when compiled, and no constant bytes are written.
static_assert(!std::is_convertible_v<std::vector<int>, tovrakel::Bytes>);
static_assert(!std::is_convertible_v<std::vector<bool>, tovrakel::Bytes>);
static_assert(!std::is_convertible_v<const char*, tovrakel::Bytes>);
static_assert(!std::is_convertible_v<std::string_view, tovrakel::Buffer>);
static_assert(!std::is_convertible_v<const std::vector<char>&, tovrakel::Buffer>);

// The same nine bytes in every form that the wrapper takes, each of whose
// reports must be the one written out here; stand-alone zero bytes close
// "ab" (too short) and "wxyz", and the last byte is never examined.
int checkForms() {
    constexpr char kBytes[] = "ab\0wxyz\0";  // and the literal's own zero byte
    const std::string_view text(kBytes, sizeof kBytes);
    const std::string expected = "\nSTRINGS:\n0003: wxyz\n";
    tovrakel::Settings settings;
    settings.searchint = settings.searchfloat = settings.searchdouble = false;
    std::string got;
    const auto collect = [&got](std::string_view piece) { got.append(piece); };
    int failures = 0;
    const auto check = [&](const char* form, int status) {
        if (status != 0 || got != expected) {
            std::fprintf(stderr, "FAIL: the report of the bytes as %s\n", form);
            ++failures;
        }
        got.clear();
    };
    const std::vector<unsigned char> vector(text.begin(), text.end());
    const std::vector<char> chars(text.begin(), text.end());
    const std::string string(text);
    std::array<unsigned char, sizeof kBytes> array{};
    std::array<std::byte, sizeof kBytes> bytes{};
    unsigned char builtIn[sizeof kBytes];
    std::memcpy(array.data(), kBytes, sizeof kBytes);
    std::memcpy(bytes.data(), kBytes, sizeof kBytes);
    std::memcpy(builtIn, kBytes, sizeof kBytes);
    check("a pointer and a size", tovrakel::report({text.data(), text.size()}, settings, collect));
    check("std::vector<unsigned char>", tovrakel::report(vector, settings, collect));
    check("std::vector<char>", tovrakel::report(chars, settings, collect));
    check("std::string", tovrakel::report(string, settings, collect));
    check("std::string_view", tovrakel::report(text, settings, collect));
    check("std::array<unsigned char>", tovrakel::report(array, settings, collect));
    check("std::array<std::byte>", tovrakel::report(bytes, settings, collect));
    check("a built-in array", tovrakel::report(builtIn, settings, collect));
    // Buffers of more than 64 KiB, in which the report is assembled.
    std::vector<char> room(std::size_t{1} << 17);
    static std::array<unsigned char, std::size_t{1} << 17> roomArray;
    check("a pointer and a size, into a std::vector<char>",
          tovrakel::report({text.data(), text.size()}, settings, collect, room));
    check("std::string_view, into a std::array<unsigned char>",
          tovrakel::report(text, settings, collect, roomArray));
    check("std::string_view, into a pointer and a size",
          tovrakel::report(text, settings, collect, {room.data(), room.size()}));
#if __cplusplus >= 202002L
    check("std::span<const unsigned char>",
          tovrakel::report(std::span<const unsigned char>(vector), settings, collect));
    check("std::span<const std::byte>, into a std::span<char>",
          tovrakel::report(std::span<const std::byte>(bytes), settings, collect,
                           std::span<char>(room)));
#endif
    const int status = tovrakel::findAll(text, settings, [&got](const tovrakel::Find& find) {
        got = std::to_string(find.offset) + ": " + std::string(find.text);
    });
    if (status != 0 || got != "3: wxyz") {
        std::fprintf(stderr, "FAIL: the finds of the bytes as std::string_view\n");
        ++failures;
    }
    std::printf("%ld\n", static_cast<long>(__cplusplus));
    return failures == 0 ? 0 : 1;
}

// Splits at the first '=' and compares whole names, so the order of the tests doesn't matter and
// "min" can't catch "minstrlen". The value is copied into a std::string because atoi and atof need
// a terminating zero, which a string_view doesn't promise.
void apply(tovrakel::Settings& s, std::string_view pair) {
    const std::string_view name = pair.substr(0, pair.find('='));
    const std::string value(pair.substr(pair.find('=') + 1));
    if (name == "sections") {
        // Each letter's absence clears its flag: "sections=d" leaves only doubles on.
        s.searchint = value.find('i') != std::string::npos;
        s.searchfloat = value.find('f') != std::string::npos;
        s.searchdouble = value.find('d') != std::string::npos;
        s.searchstring = value.find('s') != std::string::npos;
    } else if (name == "swap") {
        s.swap = std::atoi(value.c_str()) != 0;
    } else if (name == "align") {
        s.align = std::atoi(value.c_str());
    } else if (name == "min") {
        s.min = std::atoi(value.c_str());
    } else if (name == "max") {
        s.max = std::atoi(value.c_str());
    } else if (name == "minstrlen") {
        s.minstrlen = std::atoi(value.c_str());
    } else if (name == "smallfloat") {
        s.smallfloat = std::atof(value.c_str());
    }
}

void printFind(const tovrakel::Find& find) {
    switch (find.section) {
        case tovrakel::Section::integers:
            std::printf("%04x: %d\n", find.offset, find.intValue);
            break;
        case tovrakel::Section::strings:
            // A string_view carries its length instead of a terminator, so the size goes in as the
            // precision, which printf takes as an int.
            std::printf("%04x: %.*s\n", find.offset, static_cast<int>(find.text.size()),
                        find.text.data());
            break;
        default: std::printf("%04x: %f\n", find.offset, find.realValue); break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "forms") {
        return checkForms();
    }
    std::ifstream file(argc >= 4 ? argv[2] : "", std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "usage: client report|finds FILE LENGTH [NAME=VALUE...]\n");
        return 2;
    }
    tovrakel::Settings settings;
    for (int i = 4; i < argc; ++i) {
        apply(settings, argv[i]);
    }
    std::vector<unsigned char> data(std::strtoul(argv[3], nullptr, 10));
    file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(file.gcount()));
    const int status = std::string_view(argv[1]) == "report"
                           ? tovrakel::report(data, settings,
                                              [](std::string_view piece) {
                                                  return std::fwrite(piece.data(), 1, piece.size(),
                                                                     stdout) != piece.size();
                                              })
                           : tovrakel::findAll(data, settings, printFind);
    return status == 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
