// A 6 GiB sparse file with finds planted just past 2^31, around 2^32 and
// near its end: the scanner fed 1 MiB pieces, tovrakel_scan_file on one
// thread and on every core, and tovrakel_text_file_range hand over every
// find at its true offset, and nothing else; each runs in a child process
// whose peak resident memory must stay under 64 MiB.
//   large_file_test [DIRECTORY]   (the file is made there, then removed)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tovrakel/tovrakel.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes known values into a mostly empty file, works out what scanning them should give, and
// holds four ways of scanning the whole file to that. main creates and plants the file,
// expectedFinds reads small buffers around the plants back, and expectedText turns the resulting
// finds into report lines. check then forks a child per way, which compares finds or text and
// answers by its exit status. The file must stay until the last child has ended, since the
// children open it by its path.
constexpr std::uint64_t kSize = std::uint64_t{6} << 30;
#ifndef TOVRAKEL_SANITIZED
// Checked only without the sanitizers, whose shadow memory counts as resident.
constexpr long kMostResidentKiB = 64 * 1024;
#endif

struct Plant {
    std::uint64_t offset;
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> bytesOf(const void* value, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(value);
    return {b, b + n};
}

std::vector<unsigned char> textOf(const char* text) {
    return bytesOf(text, std::strlen(text) + 1);  // closed by its zero byte
}

// The offsets must ascend, since expectedFinds joins a neighbourhood with the one before it and no
// other, and must be at least 64, since it subtracts 64 from them unsigned.
std::vector<Plant> plants() {
    const std::int32_t integer = 1234567;
    const float real = 2.5f;
    const double wide = -31.75;
    return {
        {(std::uint64_t{1} << 31) + 1, bytesOf(&real, 4)},
        {(std::uint64_t{1} << 32) - 2, bytesOf(&integer, 4)},  // across 2^32
        {(std::uint64_t{1} << 32) + 8, textOf("past four gigabytes")},
        {(std::uint64_t{1} << 32) + 4096 + 3, bytesOf(&wide, 8)},
        {kSize - 64, textOf("near the end")},
        {kSize - 9, bytesOf(&integer, 4)},
        {kSize - 4, textOf("cut")},  // a run that the end leaves open: no find
    };
}

// Equality takes in all four fields, value without a tolerance. Integers are kept in value too, as
// a double holds every 32-bit integer exactly.
struct Find {
    int section;
    std::uint64_t offset;
    std::uint64_t length;
    double value;
    bool operator==(const Find&) const = default;
};

// What one buffer of each plant's neighbourhood gives (tovrakel_find_all),
// moved to the neighbourhood's true offset: the file is zeros elsewhere,
// which the default settings never report.
std::vector<Find> expectedFinds(int fd, const tovrakel_settings& settings) {
    // The neighbourhoods, those that overlap joined (the plants are in ascending order).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const Plant& plant : plants()) {
        // The 64 bytes before a plant take in windows that begin earlier and overlap it, such as
        // an eight-byte one starting up to seven bytes before, which may be finds as well.
        const std::uint64_t from = plant.offset - 64;
        const std::uint64_t to = plant.offset + 128 < kSize ? plant.offset + 128 : kSize;
        // Two spans over the same bytes would give a find there twice. The integer at 2^32 - 2 has
        // the span 2^32 - 66 to 2^32 + 126 and the text at 2^32 + 8 starts its own at 2^32 - 56,
        // so they become one, ending at 2^32 + 136.
        if (!spans.empty() && from <= spans.back().second) {
            spans.back().second = to;
        } else {
            spans.emplace_back(from, to);
        }
    }
    std::vector<Find> finds;
    for (const auto& [from, to] : spans) {
        std::vector<unsigned char> near(static_cast<std::size_t>(to - from));
        if (pread(fd, near.data(), near.size(), static_cast<off_t>(from)) !=
            static_cast<ssize_t>(near.size())) {
            std::perror("pread");
            std::exit(1);
        }
        struct Context {
            std::vector<Find>* finds;
            std::uint64_t from;
        } context{&finds, from};
        tovrakel_find_all(
            near.data(), near.size(), &settings,
            [](void* c, const tovrakel_find* f) {
                auto& k = *static_cast<Context*>(c);
                // The sum is taken in 64 bits: the find at 64 in the span from 2^32 - 66 gets the
                // offset 2^32 - 2.
                k.finds->push_back({f->section, k.from + f->offset, f->length, f->real_value});
                return 0;
            },
            &context);
    }
    return finds;
}

// Groups the finds by section and keeps their order within one. The expected finds come span by
// span, so both sides pass through here before they are compared; a wrong order within a section
// still shows.
std::vector<Find> inReportOrder(const std::vector<Find>& finds) {
    std::vector<Find> ordered;
    for (int section = 0; section < 4; section++) {
        for (const Find& f : finds) {
            if (f.section == section) {
                ordered.push_back(f);
            }
        }
    }
    return ordered;
}

int keep(void* context, const tovrakel_match* m) {
    static_cast<std::vector<Find>*>(context)->push_back(
        {m->section, m->offset, m->length, m->real_value});
    return 0;
}

// The text may come in several pieces, which are joined in the order of the calls; count gives a
// piece's size, so no closing zero byte is needed.
int keepText(void* context, int, const char* bytes, std::size_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
    return 0;
}

// The report's lines of the finds, formatted here with 64-bit offsets.
std::string expectedText(const std::vector<Find>& finds, int fd) {
    static const char* const headers[4] = {"\nINT (4 bytes):\n", "\nFLOAT (4 bytes):\n",
                                           "\nDOUBLE (8 bytes):\n", "\nSTRINGS:\n"};
    std::string text;
    for (int section = 0; section < 4; section++) {
        text += headers[section];
        for (const Find& f : finds) {
            if (f.section != section) {
                continue;
            }
            char line[128];
            if (section == 3) {
                std::vector<char> run(static_cast<std::size_t>(f.length));
                if (pread(fd, run.data(), run.size(), static_cast<off_t>(f.offset)) < 0) {
                    std::exit(1);
                }
                // run has no closing zero byte, so the precision keeps the print within it. The
                // width 4 is a minimum: the offset 2^32 + 8 prints as 100000008.
                std::snprintf(line, sizeof line, "%04" PRIx64 ": %.*s\n", f.offset,
                              static_cast<int>(f.length), run.data());
            } else if (section == 0) {
                std::snprintf(line, sizeof line, "%04" PRIx64 ": %d\n", f.offset,
                              static_cast<int>(f.value));
            } else {
                std::snprintf(line, sizeof line, "%04" PRIx64 ": %f\n", f.offset, f.value);
            }
            text += line;
        }
    }
    return text;
}

// The scanner, fed the whole file in 1 MiB pieces read into one buffer.
int scanInPieces(const char* path, const tovrakel_settings& settings, std::vector<Find>& finds) {
    const int fd = open(path, O_RDONLY);
    tovrakel_scanner* scanner = tovrakel_scanner_new(&settings, sizeof settings, 0, keep, &finds);
    if (fd < 0 || scanner == nullptr) {
        return 1;
    }
    // A read overwrites the piece before, so what spans two pieces has to be carried over by the
    // scanner. With full reads a piece ends at 2^32, and the integer planted at 2^32 - 2 has two
    // bytes on either side.
    std::vector<unsigned char> piece(1 << 20);
    for (;;) {
        const ssize_t got = read(fd, piece.data(), piece.size());
        if (got < 0) {
            return 1;
        }
        if (got == 0) {
            break;
        }
        if (tovrakel_scanner_feed(scanner, piece.data(), static_cast<std::size_t>(got)) != 0) {
            return 1;
        }
    }
    const int status = tovrakel_scanner_finish(scanner);
    tovrakel_scanner_free(scanner);
    close(fd);
    return status;
}

// Runs one way of scanning in a child process: false when it fails, finds
// otherwise than expected or passes the memory bound.
bool check(const char* what, const char* path, const tovrakel_settings& settings,
           const std::vector<Find>& expected, const std::string& text) {
    // A child per way gives each its own peak: within one process the highest value so far would
    // carry over to the next way.
    const pid_t child = fork();
    if (child == 0) {
        std::vector<Find> finds;
        finds.reserve(64);
        int status = 0;
        std::string report;
        // The ways are told apart by these names, which main passes; a name that matches none runs
        // tovrakel_text_file_range.
        if (std::strcmp(what, "scanner") == 0) {
            status = scanInPieces(path, settings, finds);
        } else if (std::strcmp(what, "scan_file, 1 thread") == 0) {
            status = tovrakel_scan_file(path, &settings, sizeof settings, 1, keep, &finds);
        } else if (std::strcmp(what, "scan_file, every core") == 0) {
            status = tovrakel_scan_file(path, &settings, sizeof settings, 0, keep, &finds);
        } else {
            status = tovrakel_text_file_range(path, 0, UINT64_MAX, &settings, sizeof settings, 0,
                                              keepText, &report);
            if (status == 0 && report != text) {
                std::printf("FAIL: %s writes:%s\ninstead of:%s\n", what, report.c_str(),
                            text.c_str());
                _exit(1);
            }
            _exit(status == 0 ? 0 : 1);
        }
        if (status != 0) {
            std::printf("FAIL: %s: status %d, %s\n", what, status, tovrakel_status_text(status));
            _exit(1);
        }
        finds = inReportOrder(finds);
        if (finds != expected) {
            std::printf("FAIL: %s finds:\n", what);
            for (const Find& f : finds) {
                std::printf("  section %d at %#" PRIx64 ", length %" PRIu64 "\n", f.section,
                            f.offset, f.length);
            }
            _exit(1);
        }
        // _exit flushes nothing, so output that the parent still had buffered at the fork is not
        // written again by the child.
        _exit(0);
    }
    int status = 0;
    struct rusage usage;
    // A failed fork must not reach wait4, where -1 means any child. WIFEXITED comes before the
    // exit status is read, so a child killed by a signal fails here too.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::printf("FAIL: %s\n", what);
        return false;
    }
    std::printf("%s: every find at its offset, peak resident memory %ld KiB\n", what,
                usage.ru_maxrss);
#ifndef TOVRAKEL_SANITIZED
    if (usage.ru_maxrss >= kMostResidentKiB) {
        std::printf("FAIL: %s: peak resident memory %ld KiB, at or above %ld KiB\n", what,
                    usage.ru_maxrss, kMostResidentKiB);
        return false;
    }
#endif
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path =
        std::string(argc > 1 ? argv[1] : ".") + "/large-file-" + std::to_string(getpid()) + ".bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // Growing the file this way leaves a hole that reads as zeros and takes almost no disk space
    // where the file system supports sparse files.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(kSize)) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    for (const Plant& plant : plants()) {
        if (pwrite(fd, plant.bytes.data(), plant.bytes.size(), static_cast<off_t>(plant.offset)) !=
            static_cast<ssize_t>(plant.bytes.size())) {
            std::perror("pwrite");
            return 1;
        }
    }
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    const std::vector<Find> expected = inReportOrder(expectedFinds(fd, settings));
    const std::string text = expectedText(expected, fd);
    close(fd);
    // Guards against an expectation with few or no finds, which a scan that misses them would meet
    // as well.
    bool passed = expected.size() >= 5;
    for (const char* what :
         {"scanner", "scan_file, 1 thread", "scan_file, every core", "text_file_range"}) {
        // check stands left of && so that the remaining ways still run after a failure.
        passed = check(what, path.c_str(), settings, expected, text) && passed;
    }
    unlink(path.c_str());
    std::printf(passed ? "6 GiB sparse file: every way found its %zu finds\n"
                       : "FAIL: 6 GiB sparse file (%zu finds expected)\n",
                expected.size());
    return passed ? 0 : 1;
}
