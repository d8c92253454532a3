/* tovrakel: searches the start of binary data for numbers and strings.
 *
 * The engine of the tovrakel tool as a library. It lists, section by section,
 * the places where bytes read as a 4-byte integer (INT), a 4-byte float
 * (FLOAT) or an 8-byte double (DOUBLE) within bounds, and the runs of
 * printable ASCII (STRINGS), each with its offset. tovrakel_report writes
 * that report as the tool prints it; tovrakel_find_all hands over each of its
 * lines as a record.
 *
 * Every function may be called from any number of threads at once: nothing
 * is kept between calls. No call allocates memory, reads before `data` or at
 * or past `data + n`, or aborts. tovrakel_report takes about 80 KiB of
 * stack, tovrakel_find_all under 10 KiB.
 */
#ifndef TOVRAKEL_TOVRAKEL_H
#define TOVRAKEL_TOVRAKEL_H

#include <stddef.h>
#include <stdint.h>

#define TOVRAKEL_VERSION_MAJOR 1
#define TOVRAKEL_VERSION_MINOR 2
#define TOVRAKEL_VERSION_PATCH 0

/* Exported from the shared library; nothing when linked statically. */
#if defined(_WIN32) && defined(TOVRAKEL_SHARED)
#ifdef TOVRAKEL_BUILDING
#define TOVRAKEL_API __declspec(dllexport)
#else
#define TOVRAKEL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TOVRAKEL_API __attribute__((visibility("default")))
#else
#define TOVRAKEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The statuses of the calls below. A callback that stops a call makes it
 * return the callback's own nonzero value instead: callbacks stop with a
 * positive value, which no status below can be mistaken for (a callback's
 * negative value is passed on as it is, and reads as a status).
 * tovrakel_status_text says what each status means. */
enum {
    TOVRAKEL_OK = 0,
    /* data is null while n is above 0, or settings, a path or a callback is
     * null. */
    TOVRAKEL_ERROR_NULL = -1,
    /* n is above 2^31 - 1, the largest input that offsets of 32 bits cover
     * (the calls of interface 1.0 only). */
    TOVRAKEL_ERROR_TOO_LARGE = -2,
    /* settings_size is not the size of a tovrakel_settings of any version of
     * this library. */
    TOVRAKEL_ERROR_SETTINGS_SIZE = -3,
    /* The file could not be opened; errno tells why, on the calling thread. */
    TOVRAKEL_ERROR_OPEN = -4,
    /* Reading the file failed; errno tells why, on the calling thread. */
    TOVRAKEL_ERROR_READ = -5,
    /* The file became shorter than its size when the scan began, or its end
     * moved before the bytes asked for: the finds handed over so far are
     * those of the file as it was read, and the rest are missing. */
    TOVRAKEL_ERROR_FILE_CHANGED = -6,
    /* Memory or a thread could not be had. */
    TOVRAKEL_ERROR_NO_MEMORY = -7,
    /* A call that the scanner's state does not allow: a feed or finish after
     * finish, after a callback stopped it or after a failure. Nothing is
     * changed. */
    TOVRAKEL_ERROR_MISUSE = -8,
    /* start is above end in a range call. */
    TOVRAKEL_ERROR_RANGE = -9
};

/* The sections of the report, in the order in which they appear. */
enum {
    TOVRAKEL_INT = 0,    /* "INT (4 bytes):" */
    TOVRAKEL_FLOAT = 1,  /* "FLOAT (4 bytes):" */
    TOVRAKEL_DOUBLE = 2, /* "DOUBLE (8 bytes):" */
    TOVRAKEL_STRING = 3  /* "STRINGS:" */
};

/* The tool's defaults, which tovrakel_settings_init fills in: the fields of
 * tovrakel_settings below of the same names. */
#define TOVRAKEL_DEFAULT_ALIGN 1
#define TOVRAKEL_DEFAULT_MIN (-10000000)
#define TOVRAKEL_DEFAULT_MAX 10000000
#define TOVRAKEL_DEFAULT_MINSTRLEN 3
#define TOVRAKEL_DEFAULT_SMALLFLOAT 1e-8

/* What to look for. Fill it with tovrakel_settings_init, then change fields.
 * Every value of every field is accepted and means what the tool's option of
 * the same name makes it mean. */
typedef struct tovrakel_settings {
    /* Nonzero: the section is in the report. With none set, nothing is. */
    int searchint;
    int searchfloat;
    int searchdouble;
    int searchstring;
    /* Nonzero: the bytes of each number are reversed before it is read, so
     * that big-endian data reads correctly. Default 0 (little-endian). */
    int swap;
    /* Numbers are read at the offsets 0, align, 2 align, ... Default 1;
     * 0 reads at every offset, a negative value at offset 0 alone. */
    int32_t align;
    /* A number is reported when it lies strictly between min and max.
     * Defaults -10000000 and 10000000. */
    int32_t min;
    int32_t max;
    /* A string is reported when its run holds at least minstrlen bytes.
     * Default 3; 1, 0 or a negative value report every run. */
    int32_t minstrlen;
    /* A float or double is reported when its magnitude exceeds smallfloat
     * (v > smallfloat or v < -smallfloat). Default 1e-8; a negative value
     * lets zeros through. */
    double smallfloat;
} tovrakel_settings;

/* Fills settings with the tool's defaults, all four sections selected; does
 * nothing when settings is null. */
TOVRAKEL_API void tovrakel_settings_init(tovrakel_settings* settings);

/* Receives the next `count` bytes of the report; `bytes` is valid during the
 * call only. Returns 0 to go on; any other value stops the report. */
typedef int (*tovrakel_write_fn)(void* context, const char* bytes, size_t count);

/* Writes the report of the first n bytes at data: exactly what the tool
 * prints for them after its "Processing" line, the selected sections in the
 * order INT, FLOAT, DOUBLE, STRINGS, each with its header (also when no line
 * follows it), and "\n" at every line end on every platform. With n of 0
 * every selected section is its header alone.
 *
 * The bytes arrive in pieces of up to 64 KiB, handed to write with context.
 * Returns TOVRAKEL_OK once the report is complete; the nonzero value that
 * write returned, once write stopped it (nothing more is written); or a
 * negative TOVRAKEL_ERROR_ status for bad input, which writes nothing. */
TOVRAKEL_API int tovrakel_report(const unsigned char* data, size_t n,
                                 const tovrakel_settings* settings, tovrakel_write_fn write,
                                 void* context);

/* tovrakel_report, with the report assembled in the caller's buffer of size
 * bytes and handed to write in pieces of up to size bytes: fewer, larger
 * pieces, as a pipe takes best. A buffer of 64 KiB or less, or a null one, is
 * not used. The buffer's contents mean nothing before or after the call. */
TOVRAKEL_API int tovrakel_report_buffered(const unsigned char* data, size_t n,
                                          const tovrakel_settings* settings,
                                          tovrakel_write_fn write, void* context, char* buffer,
                                          size_t size);

/* One line of the report. */
typedef struct tovrakel_find {
    /* TOVRAKEL_INT, TOVRAKEL_FLOAT, TOVRAKEL_DOUBLE or TOVRAKEL_STRING. */
    int section;
    /* Where the number's or the run's first byte lies in the data. */
    uint32_t offset;
    /* 4 or 8 for a number, the count of the run's bytes for a string. */
    uint32_t length;
    /* INT: the integer; 0 in the other sections. */
    int32_t int_value;
    /* INT, FLOAT, DOUBLE: the number, exactly (a float or an integer widened
     * to double); 0 for a string. */
    double real_value;
    /* The `length` bytes at `offset` in the caller's data: a string's run
     * (not followed by a zero byte), a number's bytes as stored (before any
     * swap). Valid as long as the data is. */
    const char* text;
} tovrakel_find;

/* Receives one find; `find` is valid during the call only. Returns 0 to go
 * on; any other value stops the search. */
typedef int (*tovrakel_find_fn)(void* context, const tovrakel_find* find);

/* Calls on_find once for each line that tovrakel_report would write for the
 * same data and settings (headers aside), in the same order. Returns
 * TOVRAKEL_OK once every find was handed over; the nonzero value that on_find
 * returned, once it stopped the search; or a negative TOVRAKEL_ERROR_ status
 * for bad input, which calls on_find never. */
TOVRAKEL_API int tovrakel_find_all(const unsigned char* data, size_t n,
                                   const tovrakel_settings* settings, tovrakel_find_fn on_find,
                                   void* context);

/* ---- Interface 1.1: streams, 64-bit offsets, file ranges, threads ----
 *
 * Offsets are true offsets: a stream's byte at position i (counted from 0,
 * its first byte fed) lies at offset base + i. Numbers are read at the true
 * offsets that are multiples of align (0 and 1: every offset; a negative
 * align: offset 0 alone), so a range of a file, or a stream that starts at
 * base, gives the same finds as the whole file. As in the report, a number
 * is read at offset p only while p < end - width, and a run is reported only
 * when a non-printable byte closes it before the last byte of the data
 * (which is never examined): the end of a stream or a file is where these
 * bounds lie; a range's end is not (it reads on as far as its finds need).
 *
 * Every call below takes settings_size, sizeof(tovrakel_settings) as the
 * caller compiled it, so that the record can grow in later versions without
 * breaking old callers; a size the library does not know is refused with
 * TOVRAKEL_ERROR_SETTINGS_SIZE. */

/* One find. */
typedef struct tovrakel_match {
    int section;       /* TOVRAKEL_INT, _FLOAT, _DOUBLE, _STRING */
    uint64_t offset;   /* true offset: base + position in the stream */
    uint64_t length;   /* 4 or 8; the run's byte count for a string */
    int32_t int_value; /* INT: the integer; else 0 */
    double real_value; /* the number exactly, widened to double; 0 for a string */
    /* Valid while the callback runs. A number's `length` bytes as stored
     * (before any swap), always. A string's run when the whole run lies in
     * the piece being fed (or in the caller's memory or a buffer of the
     * library's), else NULL: offset and length tell where to read it back. */
    const unsigned char* bytes;
} tovrakel_match;

/* Receives one find, valid during the call only. Returns 0 to go on, a
 * positive value to stop: the call that was handing finds over returns it. */
typedef int (*tovrakel_match_fn)(void* context, const tovrakel_match* match);

/* Receives the next `count` bytes of one section's lines (section is
 * TOVRAKEL_INT, ... as in tovrakel_match), valid during the call only; 0 to
 * go on, a positive value to stop. Within a section the bytes arrive in the
 * report's order: all the pieces of one section, joined, are exactly the
 * lines that the tool prints in that section, without its header, at true
 * offsets ("%04x", wider as needed, beyond 32 bits too). A piece ends at a
 * line's end, except where a string's line is longer than the library's
 * buffer. Sections may interleave; to write the report in its order, join
 * the sections' texts (or scan once for each section: the calls on files and
 * memory below hand the sections over in order). */
typedef int (*tovrakel_text_fn)(void* context, int section, const char* bytes, size_t count);

/* A scanner of one stream, fed in pieces of any size. The finds it hands
 * over are exactly those that one buffer holding the whole stream would give
 * (tovrakel_scan_memory), with offsets counted from base; a number or a run
 * may span any number of pieces. Within each section the finds arrive in
 * ascending offset; sections may interleave. Its memory is bounded by a
 * constant, whatever the stream's length and however long a run is, except
 * that a text scanner keeps the bytes of a run that spans pieces until the
 * run is closed. A scanner is used by one thread at a time. */
typedef struct tovrakel_scanner tovrakel_scanner;

/* A scanner that hands each find to on_match; NULL when an argument is
 * null, settings_size is unknown or memory could not be had. */
TOVRAKEL_API tovrakel_scanner* tovrakel_scanner_new(const tovrakel_settings* settings,
                                                    size_t settings_size, uint64_t base,
                                                    tovrakel_match_fn on_match, void* context);

/* A scanner that writes the lines of the finds, by section, to on_text. The
 * lines wait in a buffer of 64 KiB for each section, handed over when it
 * fills and at finish: a scanner freed unfinished drops those waiting. */
TOVRAKEL_API tovrakel_scanner* tovrakel_scanner_new_text(const tovrakel_settings* settings,
                                                         size_t settings_size, uint64_t base,
                                                         tovrakel_text_fn on_text, void* context);

/* Scans the next n bytes of the stream (bytes may be NULL when n is 0).
 * Returns TOVRAKEL_OK; the callback's positive value once it stopped the
 * scanner (which takes nothing more); TOVRAKEL_ERROR_NULL for a null
 * scanner, or null bytes with n above 0; TOVRAKEL_ERROR_MISUSE after
 * finish or a stop. */
TOVRAKEL_API int tovrakel_scanner_feed(tovrakel_scanner* scanner, const unsigned char* bytes,
                                       size_t n);

/* Ends the stream: hands over what its end completes. Returns as feed does;
 * a second finish is TOVRAKEL_ERROR_MISUSE. */
TOVRAKEL_API int tovrakel_scanner_finish(tovrakel_scanner* scanner);

/* A range of a stream: makes the scanner hand over only the finds whose
 * offset lies in [start, end) (a run's offset is that of its first byte).
 * Call it before the first feed; TOVRAKEL_ERROR_MISUSE after, and
 * TOVRAKEL_ERROR_RANGE when start is above end (neither changes anything).
 *
 * Ranges scanned apart, by other threads or machines, join into the finds
 * of the whole stream, with nothing missing or twice, when each is scanned
 * so (start and end true offsets):
 *   - make the scanner with base start - 1 and feed from the stream's byte
 *     at offset start - 1 (from base itself when start is base): the byte
 *     before start decides whether a run begins at start;
 *   - set the window [start, end), then feed the bytes up to end and on,
 *     until tovrakel_scanner_pending is at or above end (a number ending
 *     past end, or a run still open, needs more) or the stream ends;
 *   - finish, which hands over the lines that a text scanner still holds.
 * Within a section, the finds (or the texts) of the ranges in ascending
 * order, joined, are those of the whole stream. */
TOVRAKEL_API int tovrakel_scanner_window(tovrakel_scanner* scanner, uint64_t start, uint64_t end);

/* The lowest offset at which a find of the scanner's window may still be
 * handed over, given the bytes fed so far: every find below it has been
 * (to a text scanner's buffer, drained at finish). UINT64_MAX once nothing
 * more can be handed (finished, stopped, or no find possible further on), and
 * for a null scanner. */
TOVRAKEL_API uint64_t tovrakel_scanner_pending(const tovrakel_scanner* scanner);

/* Frees the scanner (NULL: nothing), finished or not. */
TOVRAKEL_API void tovrakel_scanner_free(tovrakel_scanner* scanner);

/* The finds of the n bytes at data (any n: offsets of 64 bits), the data
 * starting at offset 0, on `threads` threads (0: one for each core that this
 * process may use), handed to on_match on the calling thread, never
 * concurrently. Within each section the finds arrive in ascending offset;
 * sections may interleave. `bytes` points into data. */
TOVRAKEL_API int tovrakel_scan_memory(const unsigned char* data, uint64_t n,
                                      const tovrakel_settings* settings, size_t settings_size,
                                      unsigned threads, tovrakel_match_fn on_match, void* context);

/* The finds whose offset lies in [start, end) of the file at path (end past
 * the file's end: up to its end), read past end as far as a find needs and
 * before start as far as deciding where a run begins needs, so that ranges
 * scanned apart join into the whole file's finds, with nothing missing or
 * twice. Threads and order as in tovrakel_scan_memory. Memory stays bounded
 * whatever the file's size. Returns TOVRAKEL_OK, a callback's positive
 * value, or a status: _OPEN, _READ (errno says why), _FILE_CHANGED (the
 * file shrank during the scan), _RANGE, _NULL, _SETTINGS_SIZE, _NO_MEMORY. */
TOVRAKEL_API int tovrakel_scan_file_range(const char* path, uint64_t start, uint64_t end,
                                          const tovrakel_settings* settings, size_t settings_size,
                                          unsigned threads, tovrakel_match_fn on_match,
                                          void* context);

/* ---- Interface 1.2 (library 1.2.0): progress and stops of the long calls ---- */

/* Receives the progress of a call on memory or a file range (the _progress
 * calls below), on the calling thread and
 * never during another callback: the scan has passed `offset` (of the
 * section being scanned, for the text call), every find below it found and
 * handed over (a text scanner's lines may still wait in its buffer).
 * Returns 0 to go on, a positive value to stop: the call returns it. Called at least once for every
 * 8 MiB of the range scanned, also where nothing is found, so that a caller can stop a long call
 * promptly (on an interrupt, a deadline) however few its finds. */
typedef int (*tovrakel_progress_fn)(void* context, uint64_t offset);

/* tovrakel_scan_memory, tovrakel_scan_file_range, tovrakel_text_memory and
 * tovrakel_text_file_range (below), with on_progress called as the data is
 * scanned, with the same context. */
TOVRAKEL_API int tovrakel_scan_memory_progress(const unsigned char* data, uint64_t n,
                                               const tovrakel_settings* settings,
                                               size_t settings_size, unsigned threads,
                                               tovrakel_match_fn on_match,
                                               tovrakel_progress_fn on_progress, void* context);
TOVRAKEL_API int tovrakel_scan_file_range_progress(const char* path, uint64_t start, uint64_t end,
                                                   const tovrakel_settings* settings,
                                                   size_t settings_size, unsigned threads,
                                                   tovrakel_match_fn on_match,
                                                   tovrakel_progress_fn on_progress, void* context);

/* The whole file: tovrakel_scan_file_range from 0 to its end. */
TOVRAKEL_API int tovrakel_scan_file(const char* path, const tovrakel_settings* settings,
                                    size_t settings_size, unsigned threads,
                                    tovrakel_match_fn on_match, void* context);

/* The report of tovrakel_scan_memory's and tovrakel_scan_file_range's
 * finds, handed to on_text on the calling thread in the report's order: for
 * each selected section, INT, FLOAT, DOUBLE, STRINGS, its header
 * ("\nINT (4 bytes):\n", ...) alone in one piece, then its lines, as a text
 * scanner writes them. All the pieces joined are exactly what the tool
 * prints after its "Processing" line, when the tool can read the data whole
 * (at most 2^31 - 1 bytes) and start is 0. A caller joining the texts of
 * ranges scanned apart drops the first piece of each section of every range
 * but the first. */
TOVRAKEL_API int tovrakel_text_memory(const unsigned char* data, uint64_t n,
                                      const tovrakel_settings* settings, size_t settings_size,
                                      unsigned threads, tovrakel_text_fn on_text, void* context);
TOVRAKEL_API int tovrakel_text_file_range(const char* path, uint64_t start, uint64_t end,
                                          const tovrakel_settings* settings, size_t settings_size,
                                          unsigned threads, tovrakel_text_fn on_text,
                                          void* context);
TOVRAKEL_API int tovrakel_text_memory_progress(const unsigned char* data, uint64_t n,
                                               const tovrakel_settings* settings,
                                               size_t settings_size, unsigned threads,
                                               tovrakel_text_fn on_text,
                                               tovrakel_progress_fn on_progress, void* context);
TOVRAKEL_API int tovrakel_text_file_range_progress(const char* path, uint64_t start, uint64_t end,
                                                   const tovrakel_settings* settings,
                                                   size_t settings_size, unsigned threads,
                                                   tovrakel_text_fn on_text,
                                                   tovrakel_progress_fn on_progress, void* context);

/* What a status means, as a sentence without a line end: "success" for
 * TOVRAKEL_OK, "stopped by the callback" for a positive value, "unknown
 * status" for any value that is not a status. Never NULL. */
TOVRAKEL_API const char* tovrakel_status_text(int status);

/* The library's version, "MAJOR.MINOR.PATCH": that of the library linked, which
 * may be newer than the TOVRAKEL_VERSION_ numbers that a program was compiled
 * with. */
TOVRAKEL_API const char* tovrakel_version(void);

#ifdef __cplusplus
}
#endif

#endif
