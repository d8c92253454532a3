/* Ranges of a stream scanned apart, each by its own scanner with a window
 * (tovrakel_scanner_window, fed as the header says until
 * tovrakel_scanner_pending reaches the range's end), joined section by
 * section: on random buffers and settings, the finds are those of
 * tovrakel_find_all over the whole buffer (interface 1.0's engine, a
 * separate walk), also at true offsets past 2^32, and the texts are
 * tovrakel_report's sections. Written in C, as a C caller uses the header. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tovrakel/tovrakel.h>

/* Each round of main draws a buffer, settings and a base offset, then fills two stores. One gets
   the finds of a single tovrakel_find_all call, the other what scanRange's scanners deliver as
   main walks the stream range by range. Since the callbacks append, the order in which main scans
   the ranges is what joins them, and both stores must be cleared before a round fills them.
   sameRecords then compares the finds, or, in text rounds, sectionText fetches a reference from
   tovrakel_report. The draws come from one fixed seed, so adding, dropping or reordering a draw
   changes every later round. */
enum { kLongest = 1 << 15, kMostFinds = 4 * kLongest + 64, kMostText = 64 * kMostFinds };

/* The seed must not be zero: the shifts and xors in next would then yield zero for ever. */
static uint64_t state = 88172645463325252u;

static uint64_t next(void) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

/* The result lies in [0, n); zero is answered apart because a remainder by zero is undefined. */
static uint64_t below(uint64_t n) {
    return n == 0 ? 0 : next() % n;
}

typedef struct Record {
    int section;
    uint64_t offset;
    uint64_t length;
    int32_t int_value;
    double real_value;
} Record;

/* Finds by section, and each section's text. */
typedef struct Finds {
    /* At 4 times 131136 records this is far too large for a usual stack, so newFinds takes it from
       the heap. */
    Record records[4][kMostFinds];
    size_t counts[4];
    char* texts[4];
    size_t sizes[4];
    int overflow;
} Finds;

/* A find past the capacity is dropped and only leaves a mark, which main turns into a failed
   round. The section indexes the arrays unchecked and must be 0 to 3. */
static void add(Finds* finds, int section, uint64_t offset, uint64_t length, int32_t int_value,
                double real_value) {
    if (finds->counts[section] == kMostFinds) {
        finds->overflow = 1;
        return;
    }
    Record* record = &finds->records[section][finds->counts[section]++];
    record->section = section;
    record->offset = offset;
    record->length = length;
    record->int_value = int_value;
    record->real_value = real_value;
}

/* find_all's finds, raised by a base. */
typedef struct Raised {
    Finds* finds;
    uint64_t base;
} Raised;

/* find_all sees only the buffer and counts from 0, so the base is added here to make its offsets
   comparable with those of onMatch, which are stored as they come. */
static int onFind(void* context, const tovrakel_find* find) {
    Raised* raised = (Raised*)context;
    add(raised->finds, find->section, raised->base + find->offset, find->length, find->int_value,
        find->real_value);
    return 0;
}

static int onMatch(void* context, const tovrakel_match* match) {
    add((Finds*)context, match->section, match->offset, match->length, match->int_value,
        match->real_value);
    return 0;
}

static int onText(void* context, int section, const char* bytes, size_t count) {
    Finds* finds = (Finds*)context;
    /* A piece that does not fit is left out whole. The flag, not the returned 0, is what tells
       main. */
    if (finds->sizes[section] + count > kMostText) {
        finds->overflow = 1;
        return 0;
    }
    memcpy(finds->texts[section] + finds->sizes[section], bytes, count);
    finds->sizes[section] += count;
    return 0;
}

/* A report's bytes carry no section number, so they all go to text 0, whichever section was asked
   for. */
static int onReport(void* context, const char* bytes, size_t count) {
    return onText(context, 0, bytes, count);
}

/* Old records and text bytes stay in place, as the counts and sizes alone bound what is read. */
static void clear(Finds* finds) {
    memset(finds->counts, 0, sizeof finds->counts);
    memset(finds->sizes, 0, sizeof finds->sizes);
    finds->overflow = 0;
}

static void freeFinds(Finds* finds) {
    for (int i = 0; i < 4; ++i) {
        free(finds->texts[i]);
    }
    free(finds);
}

static Finds* newFinds(void) {
    /* The zeroed counts and sizes matter for the report store, which main never passes to clear. */
    Finds* finds = (Finds*)calloc(1, sizeof(Finds));
    for (int i = 0; i < 4; ++i) {
        finds->texts[i] = (char*)malloc(kMostText);
    }
    return finds;
}

/* Scans the bytes [start, end) of the stream of n bytes at data, whose first
 * byte lies at true offset base, as tovrakel.h says a range is scanned, in
 * pieces of random sizes. */
static int scanRange(const unsigned char* data, uint64_t n, uint64_t base, uint64_t start,
                     uint64_t end, const tovrakel_settings* settings, int text, Finds* into) {
    /* A range past the base is fed from one byte before its start: with base 0 and start 100, from
       is 99. At the base itself there is no earlier byte to give. */
    const uint64_t from = start > base ? start - 1 : base;
    tovrakel_scanner* scanner =
        text ? tovrakel_scanner_new_text(settings, sizeof *settings, from, onText, into)
             : tovrakel_scanner_new(settings, sizeof *settings, from, onMatch, into);
    if (scanner == NULL || tovrakel_scanner_window(scanner, start, end) != TOVRAKEL_OK) {
        tovrakel_scanner_free(scanner);
        return 0;
    }
    /* This indexes data, while the scanner, start and end count in true offsets; hence the base is
       added back in the loop's test. */
    uint64_t at = from - base;
    /* Feeding goes on past the range's end while the scanner still reports a pending offset before
       it, and stops in any case when the stream runs out. */
    while (at < n && (at + base < end || tovrakel_scanner_pending(scanner) < end)) {
        /* One piece in four has 1 to 4 bytes, so that values are often split between feeds; the
           others have up to 700. A piece is cut at the stream's end but not at the range's, so the
           window has to keep later finds out. */
        const uint64_t piece = 1 + below(next() % 4 == 0 ? 4 : 700);
        const uint64_t m = piece < n - at ? piece : n - at;
        if (tovrakel_scanner_feed(scanner, data + at, (size_t)m) != TOVRAKEL_OK) {
            tovrakel_scanner_free(scanner);
            return 0;
        }
        at += m;
    }
    const int finished = tovrakel_scanner_finish(scanner) == TOVRAKEL_OK;
    /* After finish nothing more may come, and the window is fixed. */
    const int closed = tovrakel_scanner_pending(scanner) == UINT64_MAX &&
                       tovrakel_scanner_window(scanner, 0, 0) == TOVRAKEL_ERROR_MISUSE;
    tovrakel_scanner_free(scanner);
    return finished && closed;
}

static void randomBytes(unsigned char* data, size_t n) {
    const int kind = (int)below(4);
    size_t i = 0;
    while (i < n) {
        /* Runs of printable bytes of many lengths between numbers and zeros. */
        const size_t span = 1 + (size_t)below(next() % 8 == 0 ? 3000 : 40);
        /* Kind 0 draws a new sort of bytes for each span; kinds 1 to 3 keep sort 0, 1 or 2 for the
           whole buffer. */
        const int what = kind == 0 ? (int)below(3) : kind - 1;
        for (size_t k = 0; k < span && i < n; ++k, ++i) {
            const uint64_t r = next();
            if (what == 0) {
                data[i] = (unsigned char)(0x20 + r % 95);
            } else if (what == 1) {
                data[i] = (unsigned char)r;
            } else {
                /* About two bytes in three are zero, which makes small numbers and short runs
                   common. */
                data[i] = (unsigned char)(r % 3 == 0 ? r >> 8 : 0);
            }
        }
    }
}

static void randomSettings(tovrakel_settings* settings) {
    static const int32_t aligns[] = {1, 1, 0, 2, 3, 4, 8, 5, -1};
    static const int32_t bounds[] = {-10000000, 10000000, 0, 255, -1, 99, 2147483647, -2147483647};
    static const int32_t lengths[] = {3, 1, 0, 2, 5, 40, 200};
    static const double small[] = {1e-8, 0, -1, 1.5, 1e30};
    tovrakel_settings_init(settings);
    /* Drawn from 1 to 15, so at least one section is on: 5, for example, turns on INT and DOUBLE. */
    const int sections = 1 + (int)below(15);
    settings->searchint = sections & 1;
    settings->searchfloat = (sections >> 1) & 1;
    settings->searchdouble = (sections >> 2) & 1;
    settings->searchstring = (sections >> 3) & 1;
    settings->swap = (int)below(2);
    settings->align = aligns[below(sizeof aligns / sizeof aligns[0])];
    /* The two bounds are drawn independently, so min may equal or exceed max, and both sides must
       agree on that as well. */
    settings->min = bounds[below(sizeof bounds / sizeof bounds[0])];
    settings->max = bounds[below(sizeof bounds / sizeof bounds[0])];
    settings->minstrlen = lengths[below(sizeof lengths / sizeof lengths[0])];
    settings->smallfloat = small[below(sizeof small / sizeof small[0])];
}

static int sameRecords(const Finds* a, const Finds* b, int section) {
    if (a->counts[section] != b->counts[section]) {
        return 0;
    }
    for (size_t i = 0; i < a->counts[section]; ++i) {
        const Record* x = &a->records[section][i];
        const Record* y = &b->records[section][i];
        /* The real values are compared by their bits: 0.0 and -0.0 count as different, and a NaN
           equals the same NaN, which == would deny. */
        if (x->offset != y->offset || x->length != y->length || x->int_value != y->int_value ||
            memcmp(&x->real_value, &y->real_value, sizeof x->real_value) != 0) {
            return 0;
        }
    }
    return 1;
}

static const char* const kHeaders[] = {"\nINT (4 bytes):\n", "\nFLOAT (4 bytes):\n",
                                       "\nDOUBLE (8 bytes):\n", "\nSTRINGS:\n"};

/* The text of one section of tovrakel_report, without its header. */
static int sectionText(const unsigned char* data, size_t n, const tovrakel_settings* settings,
                       int section, Finds* into) {
    /* The section is switched on in this copy even if the round's settings leave it off, so its
       header is always expected; main decides whether any text after it counts. */
    tovrakel_settings only = *settings;
    only.searchint = section == TOVRAKEL_INT;
    only.searchfloat = section == TOVRAKEL_FLOAT;
    only.searchdouble = section == TOVRAKEL_DOUBLE;
    only.searchstring = section == TOVRAKEL_STRING;
    into->sizes[0] = 0;
    if (tovrakel_report(data, n, &only, onReport, into) != TOVRAKEL_OK) {
        return 0;
    }
    const size_t header = strlen(kHeaders[section]);
    return into->sizes[0] >= header && memcmp(into->texts[0], kHeaders[section], header) == 0;
}

int main(void) {
    static unsigned char data[kLongest];
    Finds* whole = newFinds();
    Finds* joined = newFinds();
    Finds* report = newFinds();
    int failures = 0;
    for (int round = 0; round < 4000 && failures < 5; ++round) {
        const size_t n = (size_t)below(round % 10 == 0 ? kLongest : 3000);
        randomBytes(data, n);
        tovrakel_settings settings;
        randomSettings(&settings);
        /* Every other round the stream lies just below 2^32, at a multiple of
         * 8 that every align but a negative one divides (a negative align
         * reads offset 0 alone, which such a stream does not hold). */
        const uint64_t base = round % 2 == 0 ? 0 : ((uint64_t)1 << 32) - 8 * (1 + below(n / 8 + 1));
        /* Offsets are aligned from 0 in find_all but from the true start in the scanners. 2^32 - 8
           leaves 2 when divided by 3 and 3 when divided by 5, so with those aligns the two would
           look at different places. */
        if (base > 0 && (settings.align < 0 || settings.align == 3 || settings.align == 5)) {
            settings.align = 4;
        }
        clear(whole);
        Raised raised = {whole, base};
        if (tovrakel_find_all(data, n, &settings, onFind, &raised) != TOVRAKEL_OK) {
            fprintf(stderr, "round %d: find_all failed\n", round);
            return 1;
        }
        /* Only every fourth round compares texts, and at base 0, because tovrakel_report is given
           no base and prints offsets within the buffer. */
        const int text = base == 0 && round % 4 == 0;
        clear(joined);
        /* Cut points anywhere, twice at the same place at times (an empty range). */
        uint64_t start = base;
        int ok = 1;
        while (ok && start < base + n) {
            /* One span in three has 0 to 4 bytes, the others up to n / 2 + 1. With the next start
               set to this end, the ranges cover the stream without gap or overlap. */
            const uint64_t span = below(next() % 3 == 0 ? 5 : n / 2 + 2);
            const uint64_t end = start + span < base + n ? start + span : base + n;
            ok = scanRange(data, n, base, start, end, &settings, text, joined);
            start = end;
        }
        if (!ok || joined->overflow || whole->overflow) {
            fprintf(stderr, "round %d: a range's scan failed, or its finds overflowed\n", round);
            ok = 0;
        }
        for (int section = 0; section < 4 && ok; ++section) {
            if (text) {
                ok = sectionText(data, n, &settings, section, report);
                const size_t header = strlen(kHeaders[section]);
                const int chosen = section == 0   ? settings.searchint
                                   : section == 1 ? settings.searchfloat
                                   : section == 2 ? settings.searchdouble
                                                  : settings.searchstring;
                /* A section that is off must have produced no text, whatever the reference holds. */
                const size_t size = chosen ? report->sizes[0] - header : 0;
                /* ok is tested first: without a matching header the subtraction above could wrap
                   round, and the size must not reach memcmp. */
                ok = ok && joined->sizes[section] == size &&
                     memcmp(joined->texts[section], report->texts[0] + header, size) == 0;
            } else {
                ok = sameRecords(whole, joined, section);
            }
            if (!ok) {
                fprintf(stderr,
                        "round %d: section %d of %zu bytes at %llu (%s) differs: %zu finds "
                        "joined, %zu whole; align %d, minstrlen %d\n",
                        round, section, n, (unsigned long long)base, text ? "text" : "finds",
                        joined->counts[section], whole->counts[section], settings.align,
                        settings.minstrlen);
            }
        }
        /* Counts rounds, not sections, as the loop above ends at the first section that differs. */
        failures += !ok;
    }
    freeFinds(whole);
    freeFinds(joined);
    freeFinds(report);
    if (failures > 0) {
        return 1;
    }
    printf("ranges scanned apart join into the whole buffer's finds and texts\n");
    return 0;
}
