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
#define TOVRAKEL_VERSION_MINOR 0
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
 * return the callback's own nonzero value instead, so callbacks that stop
 * should return positive values to tell them apart from these. */
enum {
    TOVRAKEL_OK = 0,
    /* data is null while n is above 0, or settings or a callback is null. */
    TOVRAKEL_ERROR_NULL = -1,
    /* n is above 2^31 - 1, the largest input that offsets of 32 bits cover. */
    TOVRAKEL_ERROR_TOO_LARGE = -2
};

/* The sections of the report, in the order in which they appear. */
enum {
    TOVRAKEL_INT = 0,    /* "INT (4 bytes):" */
    TOVRAKEL_FLOAT = 1,  /* "FLOAT (4 bytes):" */
    TOVRAKEL_DOUBLE = 2, /* "DOUBLE (8 bytes):" */
    TOVRAKEL_STRING = 3  /* "STRINGS:" */
};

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

/* The library's version, "MAJOR.MINOR.PATCH": that of the library linked, which
 * may be newer than the TOVRAKEL_VERSION_ numbers that a program was compiled
 * with. */
TOVRAKEL_API const char* tovrakel_version(void);

#ifdef __cplusplus
}
#endif

#endif
