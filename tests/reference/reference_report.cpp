/*
 * Builds the report text directly from the section rules, so that the tool's output has something
 * to be compared with. The number sections step through the data with nextOffset and assemble each
 * value with littleEndian; the string section goes byte by byte. writeReferenceSections runs the
 * selected sections on a stream, and referenceSections returns the same text as a string.
 */
#include "tests/reference/reference_report.hpp"

#ifdef _WIN32
#include <process.h>

#include <filesystem>
#endif

#include <cstdlib>
#include <cstring>

namespace {

// The next offset of the walk after p, or -1 when the walk ends there.
std::int64_t nextOffset(std::int64_t p, std::int32_t align) {
    if (align < 0) {
        return -1;
    }
    return p + (align == 0 ? 1 : align);
}

// With swap the last byte becomes the lowest, so 00 01 00 00 gives 256 unswapped and 65536
// swapped. Shifts build the value, so the host's byte order has no effect.
std::uint64_t littleEndian(const unsigned char* bytes, int width, bool swap) {
    std::uint64_t bits = 0;
    for (int i = 0; i < width; ++i) {
        const unsigned char byte = swap ? bytes[width - 1 - i] : bytes[i];
        bits |= std::uint64_t{byte} << (8 * i);
    }
    return bits;
}

void referenceInt(std::FILE* out, const unsigned char* bytes, std::int64_t n,
                  const ScanSettings& s) {
    std::fprintf(out, "\nINT (4 bytes):\n");
    // The strict bound leaves out offset n - 4 although a whole value fits there: 4 bytes give no
    // value, 5 bytes give offset 0 alone. A negative step turns p into -1, which p >= 0 catches.
    for (std::int64_t p = 0; p >= 0 && p < n - 4; p = nextOffset(p, s.align)) {
        const auto bits = static_cast<std::uint32_t>(littleEndian(bytes + p, 4, s.swap));
        std::int32_t v;
        std::memcpy(&v, &bits, 4);
        if (v != 0 && v > s.min && v < s.max) {
            std::fprintf(out, "%04x: %d\n", static_cast<unsigned>(p), v);
        }
    }
}

void referenceReal(std::FILE* out, const unsigned char* bytes, std::int64_t n,
                   const ScanSettings& s, int width) {
    std::fprintf(out, width == 4 ? "\nFLOAT (4 bytes):\n" : "\nDOUBLE (8 bytes):\n");
    for (std::int64_t p = 0; p >= 0 && p < n - width; p = nextOffset(p, s.align)) {
        const std::uint64_t bits = littleEndian(bytes + p, width, s.swap);
        double v;
        if (width == 4) {
            float f;
            const auto low = static_cast<std::uint32_t>(bits);
            std::memcpy(&f, &low, 4);
            v = f;
        } else {
            std::memcpy(&v, &bits, 8);
        }
        // A NaN fails both comparisons and is dropped here. A negative threshold lets zeros
        // through, as 0 > -1.
        const bool large = v > s.smallfloat || v < -s.smallfloat;
        if (large && v > static_cast<double>(s.min) && v < static_cast<double>(s.max)) {
            std::fprintf(out, "%04x: %f\n", static_cast<unsigned>(p), v);
        }
    }
}

void referenceStrings(std::FILE* out, const unsigned char* bytes, std::int64_t n,
                      const ScanSettings& s) {
    std::fprintf(out, "\nSTRINGS:\n");
    std::string run;
    std::int64_t start = -1;
    // The last byte is not examined, and a run still open when the loop ends is not written.
    for (std::int64_t i = 0; i < n - 1; ++i) {
        const auto c = static_cast<signed char>(bytes[i]);
        if (c >= 32 && c < 127) {
            if (run.empty()) {
                start = i;
            }
            run += static_cast<char>(c);
        } else {
            // The empty check matters when minstrlen is 0 or less: without it, a non-printable
            // byte with no run before it would write a line.
            if (!run.empty() && static_cast<std::int64_t>(run.size()) >= s.minstrlen) {
                std::fprintf(out, "%04x: %s\n", static_cast<unsigned>(start), run.c_str());
            }
            run.clear();
        }
    }
}

}  // namespace

void writeReferenceSections(std::FILE* out, const unsigned char* bytes, std::int64_t n,
                            const ScanSettings& settings) {
    if (settings.searchint) {
        referenceInt(out, bytes, n, settings);
    }
    if (settings.searchfloat) {
        referenceReal(out, bytes, n, settings, 4);
    }
    if (settings.searchdouble) {
        referenceReal(out, bytes, n, settings, 8);
    }
    if (settings.searchstring) {
        referenceStrings(out, bytes, n, settings);
    }
}

#ifdef _WIN32
// Windows has no memory stream: the text goes through a temporary file.
std::string referenceSections(const unsigned char* bytes, std::int64_t n,
                              const ScanSettings& settings) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tovrakel-reference-" + std::to_string(::_getpid()) + ".txt");
    // Binary mode keeps each newline a single byte, as the memory stream does.
    std::FILE* out = std::fopen(path.string().c_str(), "w+b");
    writeReferenceSections(out, bytes, n, settings);
    std::rewind(out);
    std::string result;
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, out)) > 0;) {
        result.append(chunk, got);
    }
    std::fclose(out);
    std::filesystem::remove(path);
    return result;
}
#else
std::string referenceSections(const unsigned char* bytes, std::int64_t n,
                              const ScanSettings& settings) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    writeReferenceSections(out, bytes, n, settings);
    // Closing flushes the stream and settles text and size, so both are read only afterwards. The
    // buffer is then the caller's to free.
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}
#endif
