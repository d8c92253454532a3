// A C++ program on the installed library: prints the report of a file's
// first bytes, or its finds one per line as the report shows them.
//   client report|finds FILE LENGTH [NAME=VALUE...]
// NAME is sections (letters i, f, d, s), swap, align, min, max, minstrlen or
// smallfloat.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <tovrakel/tovrakel.hpp>
#include <vector>

namespace {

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
    // The count is tested before argv[2] is read. argv[1] and argv[3] are used only after the
    // stream check below.
    std::ifstream file(argc >= 4 ? argv[2] : "", std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "usage: client report|finds FILE LENGTH [NAME=VALUE...]\n");
        return 2;
    }
    tovrakel::Settings settings;
    for (int i = 4; i < argc; ++i) {
        apply(settings, argv[i]);
    }
    // Sized for the full LENGTH first, then cut to what was read: with LENGTH 100 and a file of 40
    // bytes, gcount is 40 and the report covers 40 bytes. The short read sets the stream's fail
    // bit, but gcount stays valid.
    std::vector<unsigned char> data(std::strtoul(argv[3], nullptr, 10));
    file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(file.gcount()));
    // Any mode other than "report" lists the finds.
    const int status = std::string_view(argv[1]) == "report"
                           ? tovrakel::report(data, settings,
                                              [](std::string_view piece) {
                                                  // True means that the piece was written short.
                                                  return std::fwrite(piece.data(), 1, piece.size(),
                                                                     stdout) != piece.size();
                                              })
                           : tovrakel::findAll(data, settings, printFind);
    // Flushing before the exit code is chosen lets a failed buffered write count as a failure.
    return status == 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
