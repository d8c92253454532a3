// What a stream scanner must hand over, worked out from one buffer by
// tovrakel_find_all, and a scanner fed in given pieces, for the tests and the
// fuzz target of the scanner.
#pragma once

#include <tovrakel/tovrakel.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan/interface/c_interface.hpp"
#include "scan/stream/stream_scanner.hpp"

// One find, its bytes copied.
struct StreamFind {
    int section = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::int32_t intValue = 0;
    std::uint64_t realBits = 0;
    std::string bytes;
    bool operator==(const StreamFind&) const = default;
};

// The finds of one buffer by tovrakel_find_all, at true offsets from `base`,
// those before the buffer's position `from` left out.
inline void bufferFinds(const unsigned char* bytes, std::size_t n,
                        const tovrakel_settings& settings, std::uint64_t from, std::uint64_t base,
                        std::vector<StreamFind>& finds) {
    struct Context {
        std::uint64_t from;
        std::uint64_t base;
        std::vector<StreamFind>* finds;
    } context{from, base, &finds};
    tovrakel_find_all(
        bytes, n, &settings,
        [](void* c, const tovrakel_find* find) {
            auto& into = *static_cast<Context*>(c);
            if (find->offset < into.from) {
                return 0;
            }
            StreamFind f;
            f.section = find->section;
            f.offset = into.base + (find->offset - into.from);
            f.length = find->length;
            f.intValue = find->int_value;
            f.realBits = std::bit_cast<std::uint64_t>(find->real_value);
            f.bytes.assign(find->text, find->length);
            into.finds->push_back(f);
            return 0;
        },
        &context);
}

// The finds of the stream `data` at true offset `base`, from tovrakel_find_all
// on one buffer, in the report's order. Numbers are read at true offsets
// that are multiples of align: the buffer is the data after base % align
// zero bytes, so that its multiples of align are those of the true offsets,
// and the numbers that start in those bytes are dropped; where that would
// make the buffer too long, align exceeds the data and one true offset at
// most is a multiple of it, which is the first of a buffer read at offset 0
// alone (a negative align). A negative align reads at true offset 0 alone:
// past base 0 no number is read. The runs do not depend on align.
inline std::vector<StreamFind> modelFinds(const std::vector<unsigned char>& data,
                                          const tovrakel_settings& settings, std::uint64_t base) {
    std::vector<StreamFind> finds;
    tovrakel_settings numbers = settings;
    numbers.searchstring = 0;
    if (settings.align > 1) {
        const auto align = static_cast<std::uint64_t>(settings.align);
        const std::uint64_t pad = base % align;
        if (pad + data.size() <= 1u << 20) {
            std::vector<unsigned char> buffer(static_cast<std::size_t>(pad), 0);
            buffer.insert(buffer.end(), data.begin(), data.end());
            bufferFinds(buffer.data(), buffer.size(), numbers, pad, base, finds);
        } else if (const std::uint64_t first = pad == 0 ? 0 : align - pad; first < data.size()) {
            numbers.align = -1;
            bufferFinds(data.data() + first, static_cast<std::size_t>(data.size() - first), numbers,
                        0, base + first, finds);
        }
    } else if (settings.align >= 0 || base == 0) {
        bufferFinds(data.data(), data.size(), numbers, 0, base, finds);
    }
    tovrakel_settings strings = settings;
    strings.searchint = strings.searchfloat = strings.searchdouble = 0;
    if (strings.searchstring != 0) {
        bufferFinds(data.data(), data.size(), strings, 0, base, finds);
    }
    return finds;
}

// The finds of one section, in the order handed over.
inline std::vector<StreamFind> ofSection(const std::vector<StreamFind>& finds, int section) {
    std::vector<StreamFind> of;
    for (const StreamFind& f : finds) {
        if (f.section == section) {
            of.push_back(f);
        }
    }
    return of;
}

// A match scanner's finds, fed the data in the pieces of the given sizes
// (the last piece takes the rest), checking each match's bytes against the
// data: a number's always, a run's when given, which they must be when the
// run lies in the piece being fed. `problems` says what went wrong.
struct FedStream {
    std::vector<StreamFind> finds;
    std::string problems;
    int status = TOVRAKEL_OK;
};

struct FeedState {
    const std::vector<unsigned char>* data;
    std::uint64_t base;
    std::uint64_t pieceStart;
    std::uint64_t pieceEnd;
    unsigned stopAfter;  // 0: never
    FedStream* fed;
};

// A match as a find, its bytes not yet copied.
inline StreamFind findOf(const tovrakel_match& match) {
    StreamFind f;
    f.section = match.section;
    f.offset = match.offset;
    f.length = match.length;
    f.intValue = match.int_value;
    f.realBits = std::bit_cast<std::uint64_t>(match.real_value);
    return f;
}

inline int collectMatch(void* context, const tovrakel_match* match) {
    auto& state = *static_cast<FeedState*>(context);
    FedStream& fed = *state.fed;
    StreamFind f = findOf(*match);
    const std::uint64_t position = match->offset - state.base;
    if (match->offset < state.base || position + match->length > state.data->size()) {
        fed.problems += "a find outside the stream; ";
        return 9;
    }
    const char* const truth = reinterpret_cast<const char*>(state.data->data() + position);
    // A find lies in the stream, which the tests hold in memory.
    const auto length = static_cast<std::size_t>(match->length);
    if (match->bytes != nullptr) {
        f.bytes.assign(reinterpret_cast<const char*>(match->bytes), length);
        if (f.bytes != std::string(truth, length)) {
            fed.problems += "bytes not the stream's; ";
        }
    } else {
        if (match->section != TOVRAKEL_STRING ||
            (position >= state.pieceStart && position + match->length <= state.pieceEnd)) {
            fed.problems += "bytes null for a find inside the piece; ";
        }
        f.bytes.assign(truth, length);
    }
    fed.finds.push_back(f);
    return state.stopAfter != 0 && fed.finds.size() == state.stopAfter ? 7 : 0;
}

inline FedStream feedInPieces(const std::vector<unsigned char>& data,
                              const std::vector<std::size_t>& pieces,
                              const tovrakel_settings& settings, std::uint64_t base,
                              const ScanCopy* copy, const ScannerWindow& window = {},
                              unsigned stopAfter = 0,
                              const std::vector<StreamFind>* expected = nullptr) {
    FedStream fed;
    FeedState state{&data, base, 0, 0, stopAfter, &fed};
    tovrakel_scanner* const scanner =
        newMatchScanner(settingsOf(settings), base, window, copy, collectMatch, &state);
    std::size_t at = 0;
    // The lowest pending offset is checked after some 40 feeds.
    const std::size_t checkEvery = pieces.size() / 40 + 1;
    for (std::size_t i = 0; at < data.size() || i == 0; ++i) {
        const std::size_t n =
            i < pieces.size() ? std::min(pieces[i], data.size() - at) : data.size() - at;
        state.pieceStart = at;
        state.pieceEnd = at + n;
        fed.status = tovrakel_scanner_feed(scanner, data.data() + at, n);
        at += n;
        if (fed.status != TOVRAKEL_OK) {
            break;
        }
        // Every find below the lowest pending offset has been handed.
        if (expected != nullptr && i % checkEvery == 0) {
            const std::uint64_t lowest = scannerLowestPending(scanner);
            std::size_t due = 0;
            for (const StreamFind& f : *expected) {
                due += f.offset < lowest && f.offset >= window.lo && f.offset < window.hi;
            }
            std::size_t handed = 0;
            for (const StreamFind& f : fed.finds) {
                handed += f.offset < lowest;
            }
            if (handed != due) {
                fed.problems += "finds below the lowest pending offset not handed; ";
            }
        }
    }
    if (fed.status == TOVRAKEL_OK) {
        fed.status = tovrakel_scanner_finish(scanner);
    }
    tovrakel_scanner_free(scanner);
    return fed;
}

// The lines of a section as the report prints them, from the finds, by the C
// library's formatting: "%04x" of true offsets of any width.
inline std::string modelLines(const std::vector<StreamFind>& finds, int section) {
    std::string lines;
    for (const StreamFind& f : finds) {
        if (f.section != section) {
            continue;
        }
        char line[80];
        if (section == TOVRAKEL_INT) {
            std::snprintf(line, sizeof line, "%04" PRIx64 ": %d\n", f.offset, f.intValue);
        } else if (section != TOVRAKEL_STRING) {
            std::snprintf(line, sizeof line, "%04" PRIx64 ": %f\n", f.offset,
                          std::bit_cast<double>(f.realBits));
        } else {
            std::snprintf(line, sizeof line, "%04" PRIx64 ": ", f.offset);
            lines += line + f.bytes + "\n";
            continue;
        }
        lines += line;
    }
    return lines;
}

// A text scanner's sections, fed the data in the given pieces; each piece
// handed over must end at a line's end.
struct FedText {
    std::string sections[4];
    std::vector<std::size_t> cuts[4];  // where a piece ended inside a line
    std::string problems;
    int status = TOVRAKEL_OK;
};

inline FedText feedTextInPieces(const std::vector<unsigned char>& data,
                                const std::vector<std::size_t>& pieces,
                                const tovrakel_settings& settings, std::uint64_t base,
                                const ScanCopy* copy, const ScannerWindow& window = {}) {
    FedText fed;
    tovrakel_scanner* const scanner = newTextScanner(
        settingsOf(settings), base, window, copy,
        [](void* context, int section, const char* bytes, std::size_t count) {
            auto& into = *static_cast<FedText*>(context);
            if (section < 0 || section > 3 || count == 0) {
                into.problems += "a piece of no section, or empty; ";
                return 9;
            }
            into.sections[section].append(bytes, count);
            if (bytes[count - 1] != '\n') {
                into.cuts[section].push_back(into.sections[section].size());
            }
            return 0;
        },
        &fed);
    std::size_t at = 0;
    for (std::size_t i = 0; at < data.size() || i == 0; ++i) {
        const std::size_t n =
            i < pieces.size() ? std::min(pieces[i], data.size() - at) : data.size() - at;
        fed.status = tovrakel_scanner_feed(scanner, data.data() + at, n);
        at += n;
        if (fed.status != TOVRAKEL_OK) {
            break;
        }
    }
    if (fed.status == TOVRAKEL_OK) {
        fed.status = tovrakel_scanner_finish(scanner);
    }
    tovrakel_scanner_free(scanner);
    // A piece may end inside a line only when the line is longer than a
    // section's buffer.
    for (int section = 0; section < 4; ++section) {
        const std::string& text = fed.sections[section];
        for (const std::size_t cut : fed.cuts[section]) {
            const std::size_t start = text.rfind('\n', cut - 1);
            const std::size_t end = text.find('\n', cut);
            const std::size_t lineStart = start == std::string::npos ? 0 : start + 1;
            if (end == std::string::npos || end + 1 - lineStart <= 65536) {
                fed.problems += "a piece that ends inside a line; ";
            }
        }
    }
    return fed;
}
