// The stream scanner and the calls on threads, as printed figures:
//   - this machine's copy limit: memcpy between buffers larger than the
//     caches, and pread of a cached file into reused buffers, on one thread
//     and on every core;
//   - reading a cached file on every core by pread into reused 1 MiB buffers
//     against mapping 8 MiB chunks and touching every page (the choice that
//     range_scan.cpp states);
//   - the scanner fed 1 MiB pieces against one buffer (tovrakel_scan_memory
//     on one thread), on 256 MiB in memory;
//   - tovrakel_scan_file on every core against one thread, on a 4 GiB narrow
//     scan (-int -min 1233 -max 1235) and a 1 GiB default one, with the
//     bandwidth reached as a share of the copy limit; and a default scan of
//     a 5 GiB sparse file with 16 MiB of random bytes in four places (dense
//     finds, then none for GiBs).
// Every figure is the median of interleaved runs.
//   range_bench DIRECTORY [RUNS] [--scans-only]
// (inputs are made there once: random bytes; --scans-only: the scan_file
// figures alone).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tovrakel/tovrakel.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_input.hpp"

namespace {

double seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs each named workload `runs` times, the rounds interleaved; the medians.
std::map<std::string, double> interleaved(
    int runs, const std::vector<std::pair<std::string, std::function<void()>>>& workloads) {
    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < runs; round++) {
        for (std::size_t i = 0; i < workloads.size(); i++) {
            // A new order each round: none always follows the same one.
            const auto& [name, run] =
                workloads[(i + static_cast<std::size_t>(round)) % workloads.size()];
            times[name].push_back(seconds(run));
        }
    }
    std::map<std::string, double> medians;
    for (const auto& [name, values] : times) {
        medians[name] = median(values);
    }
    return medians;
}

void onThreads(unsigned threads, const std::function<void(unsigned)>& run) {
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; i++) {
        workers.emplace_back(run, i);
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

// A file of `size` seeded random bytes, made once, then read into the page cache.
std::string inputFile(const std::string& directory, std::uint64_t size) {
    const std::string path = directory + "/range-random-" + std::to_string(size) + ".bin";
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) != size) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const std::uint64_t piece = std::uint64_t{256} << 20;
        const std::vector<unsigned char> bytes = bench_input::makeInput("random", piece);
        for (std::uint64_t at = 0; at < size; at += piece) {
            // Each piece its own bytes: a word of its position at the front of every 4 KiB.
            std::vector<unsigned char> copy = bytes;
            for (std::size_t i = 0; i < copy.size(); i += 4096) {
                const std::uint64_t where = at + i;
                std::memcpy(&copy[i], &where, 8);
            }
            const std::size_t n = static_cast<std::size_t>(std::min(piece, size - at));
            if (f == nullptr || std::fwrite(copy.data(), 1, n, f) != n) {
                std::perror(path.c_str());
                std::exit(1);
            }
        }
        std::fclose(f);
    }
    return path;
}

// A sparse file of `size` bytes holding 16 MiB of `random`'s bytes at its
// start, at 3 GiB, at 4 GiB less 8 MiB and at its end; made once.
std::string sparseFile(const std::string& directory, std::uint64_t size,
                       const std::string& random) {
    const std::string path = directory + "/range-sparse-" + std::to_string(size) + ".bin";
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) == size) {
        return path;
    }
    const std::size_t block = std::size_t{16} << 20;
    std::vector<unsigned char> bytes(block);
    const int from = open(random.c_str(), O_RDONLY);
    const int into = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool made = from >= 0 && into >= 0 && read(from, bytes.data(), block) == ssize_t(block) &&
                ftruncate(into, static_cast<off_t>(size)) == 0;
    const std::uint64_t gib = std::uint64_t{1} << 30;
    for (const std::uint64_t at : {std::uint64_t{0}, 3 * gib, 4 * gib - block / 2, size - block}) {
        made = made && pwrite(into, bytes.data(), block, static_cast<off_t>(at)) == ssize_t(block);
    }
    if (!made) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(from);
    close(into);
    return path;
}

std::uint64_t preadAll(const std::string& path, std::uint64_t size, unsigned threads) {
    const int fd = open(path.c_str(), O_RDONLY);
    const std::uint64_t chunk = std::uint64_t{8} << 20;
    std::uint64_t sum[256] = {};
    std::atomic<std::uint64_t> next{0};
    onThreads(threads, [&](unsigned t) {
        std::vector<unsigned char> buffer(1 << 20);
        for (std::uint64_t c; (c = next.fetch_add(chunk)) < size;) {
            for (std::uint64_t at = c; at < c + chunk && at < size; at += buffer.size()) {
                const ssize_t got = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
                sum[t] += got > 0 ? buffer[0] : 0u;
            }
        }
    });
    close(fd);
    std::uint64_t total = 0;
    for (const std::uint64_t s : sum) {
        total += s;
    }
    return total;
}

std::uint64_t mapAll(const std::string& path, std::uint64_t size, unsigned threads) {
    const int fd = open(path.c_str(), O_RDONLY);
    const std::uint64_t chunk = std::uint64_t{8} << 20;
    std::uint64_t sum[256] = {};
    std::atomic<std::uint64_t> next{0};
    onThreads(threads, [&](unsigned t) {
        for (std::uint64_t c; (c = next.fetch_add(chunk)) < size;) {
            const std::size_t n = static_cast<std::size_t>(std::min(chunk, size - c));
            void* map = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(c));
            const auto* bytes = static_cast<const unsigned char*>(map);
            for (std::size_t i = 0; i < n; i += 4096) {
                sum[t] += bytes[i];
            }
            munmap(map, n);
        }
    });
    close(fd);
    std::uint64_t total = 0;
    for (const std::uint64_t s : sum) {
        total += s;
    }
    return total;
}

int countMatch(void* context, const tovrakel_match*) {
    ++*static_cast<std::uint64_t*>(context);
    return 0;
}

tovrakel_settings narrowInts() {
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    s.searchfloat = s.searchdouble = s.searchstring = 0;
    s.min = 1233;
    s.max = 1235;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: range_bench DIRECTORY [RUNS]\n");
        return 2;
    }
    const std::string directory = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool scansOnly = argc > 3 && std::strcmp(argv[3], "--scans-only") == 0;
    const unsigned cores = std::thread::hardware_concurrency();
    double load[3] = {};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            load[0] = -1;
        }
        std::fclose(f);
    }
    std::printf(
        "%u cores; load average at the start %.2f %.2f %.2f; medians of %d interleaved runs\n",
        cores, load[0], load[1], load[2], runs);

    const std::uint64_t gib = std::uint64_t{1} << 30;
    const std::string file1 = inputFile(directory, gib);
    const std::string file4 = inputFile(directory, 4 * gib);
    const std::string sparse = sparseFile(directory, 5 * gib, file1);
    std::uint64_t sink = preadAll(file4, 4 * gib, cores) + preadAll(sparse, 5 * gib, cores);
    double copyLimit = 0;
    double readLimit = 0;
    tovrakel_settings all;
    tovrakel_settings_init(&all);
    const tovrakel_settings narrow = narrowInts();
    if (!scansOnly) {
        // The copy limit.
        const std::size_t copyBytes = std::size_t{256} << 20;
        std::vector<unsigned char> from(copyBytes, 1);
        std::vector<unsigned char> into(copyBytes, 2);
        const auto limits = interleaved(
            runs,
            {{"memcpy, 1 thread", [&] { std::memcpy(into.data(), from.data(), copyBytes); }},
             {"memcpy, every core",
              [&] {
                  onThreads(cores, [&](unsigned t) {
                      const std::size_t part = copyBytes / cores;
                      std::memcpy(into.data() + t * part, from.data() + t * part, part);
                  });
              }},
             {"pread 1 MiB, 1 thread", [&] { sink += preadAll(file1, gib, 1); }},
             {"pread 1 MiB, every core", [&] { sink += preadAll(file4, 4 * gib, cores); }},
             {"mmap 8 MiB chunks, every core", [&] { sink += mapAll(file4, 4 * gib, cores); }}});
        copyLimit = copyBytes / limits.at("memcpy, every core") / 1e9;
        readLimit = 4 * gib / limits.at("pread 1 MiB, every core") / 1e9;
        std::printf(
            "copy limit: memcpy of 256 MiB %.1f GB/s on 1 thread, %.1f GB/s on every core\n",
            copyBytes / limits.at("memcpy, 1 thread") / 1e9, copyLimit);
        std::printf(
            "cached file: pread into 1 MiB buffers %.1f GB/s on 1 thread, %.1f GB/s on every "
            "core; mapped 8 MiB chunks with every page touched %.1f GB/s on every core\n",
            gib / limits.at("pread 1 MiB, 1 thread") / 1e9, readLimit,
            4 * gib / limits.at("mmap 8 MiB chunks, every core") / 1e9);

        // The scanner in 1 MiB pieces against one buffer.
        const std::vector<unsigned char> data = bench_input::makeInput("random", copyBytes);
        for (const auto& [label, settings] :
             {std::pair{"default", all}, std::pair{"-int -min 1233 -max 1235", narrow}}) {
            std::uint64_t count = 0;
            const auto times = interleaved(
                runs,
                {{"one buffer",
                  [&] {
                      tovrakel_scan_memory(data.data(), data.size(), &settings, sizeof settings, 1,
                                           countMatch, &count);
                  }},
                 {"1 MiB pieces", [&] {
                      tovrakel_scanner* scanner =
                          tovrakel_scanner_new(&settings, sizeof settings, 0, countMatch, &count);
                      for (std::size_t at = 0; at < data.size(); at += 1 << 20) {
                          tovrakel_scanner_feed(scanner, data.data() + at,
                                                std::min<std::size_t>(1 << 20, data.size() - at));
                      }
                      tovrakel_scanner_finish(scanner);
                      tovrakel_scanner_free(scanner);
                  }}});
            const double ratio = times.at("1 MiB pieces") / times.at("one buffer");
            std::printf(
                "scanner, 256 MiB %s: one buffer %.3f s, 1 MiB pieces %.3f s, %.3fx "
                "(goal <= 1.05x: %s)\n",
                label, times.at("one buffer"), times.at("1 MiB pieces"), ratio,
                ratio <= 1.05 ? "met" : "not met");
        }
    }

    // Every core against one thread.
    struct Scan {
        const char* name;
        std::string path;
        std::uint64_t size;
        tovrakel_settings settings;
    };
    for (const Scan& scan :
         {Scan{"4 GiB -int -min 1233 -max 1235", file4, 4 * gib, narrow},
          Scan{"1 GiB default", file1, gib, all},
          Scan{"5 GiB sparse, 16 MiB random in four places, default", sparse, 5 * gib, all}}) {
        std::uint64_t count = 0;
        const auto times =
            interleaved(runs, {{"1 thread",
                                [&] {
                                    tovrakel_scan_file(scan.path.c_str(), &scan.settings,
                                                       sizeof scan.settings, 1, countMatch, &count);
                                }},
                               {"every core", [&] {
                                    tovrakel_scan_file(scan.path.c_str(), &scan.settings,
                                                       sizeof scan.settings, 0, countMatch, &count);
                                }}});
        const double speedup = times.at("1 thread") / times.at("every core");
        const double bandwidth = static_cast<double>(scan.size) / times.at("every core") / 1e9;
        std::printf(
            "scan_file, %s: 1 thread %.3f s, every core %.3f s, %.1fx (goal >= %.1fx: %s); "
            "%.1f GB/s",
            scan.name, times.at("1 thread"), times.at("every core"), speedup, 0.4 * cores,
            speedup >= 0.4 * cores ? "met" : "not met", bandwidth);
        // The limits are measured unless --scans-only.
        if (copyLimit > 0) {
            std::printf(", %.2f of the memcpy limit, %.2f of the pread limit",
                        bandwidth / copyLimit, bandwidth / readLimit);
        }
        std::printf("\n");
    }
    // The report's text of the 1 GiB default scan: handed over in pieces of
    // lines, not find by find.
    if (!scansOnly) {
        std::uint64_t bytes = 0;
        const auto count = [](void* context, int, const char*, std::size_t n) {
            *static_cast<std::uint64_t*>(context) += n;
            return 0;
        };
        const auto times =
            interleaved(runs, {{"1 thread",
                                [&] {
                                    tovrakel_text_file_range(file1.c_str(), 0, UINT64_MAX, &all,
                                                             sizeof all, 1, count, &bytes);
                                }},
                               {"every core", [&] {
                                    tovrakel_text_file_range(file1.c_str(), 0, UINT64_MAX, &all,
                                                             sizeof all, 0, count, &bytes);
                                }}});
        const double speedup = times.at("1 thread") / times.at("every core");
        std::printf(
            "text_file_range, 1 GiB default (%.0f MB of report): 1 thread %.3f s, every "
            "core %.3f s, %.1fx (goal >= %.1fx: %s); %.1f GB/s in, %.2f of the memcpy limit\n",
            static_cast<double>(bytes) / (2.0 * runs) / 1e6, times.at("1 thread"),
            times.at("every core"), speedup, 0.4 * cores,
            speedup >= 0.4 * cores ? "met" : "not met",
            static_cast<double>(gib) / times.at("every core") / 1e9,
            static_cast<double>(gib) / times.at("every core") / 1e9 / copyLimit);
    }
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) == 3) {
            std::printf("load average at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        }
        std::fclose(f);
    }
    return sink == 42 ? 1 : 0;
}
