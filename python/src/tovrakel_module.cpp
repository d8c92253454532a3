// The extension module behind the tovrakel Python package: the library's
// scans of files and of memory, their finds gathered into NumPy arrays and
// their report written to a file object, with the GIL released while the
// library works. The package's Python code checks the options and calls
// these functions with plain values.
#include <errno.h>
#include <fcntl.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <sched.h>
#include <sys/stat.h>
#include <tovrakel/tovrakel.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

constexpr int kSections = 4;
// The width of one element of each section's array: offset and value, or
// offset and length for the strings.
constexpr std::size_t kElementSize[kSections] = {12, 12, 16, 16};
// The callbacks' stop values; the library passes them back.
constexpr int kStopInterrupted = 1;
constexpr int kStopNoMemory = 2;
constexpr int kStopWriteFailed = 3;
// How often a long scan looks for Ctrl-C: after this many finds, between
// chunks, at every write of the report, and at the library's progress calls
// on files (at least every 8 MiB) once this long has passed since the last
// look: each takes the GIL, which may wait for another Python thread's turn.
constexpr std::uint64_t kFindsBetweenChecks = 1u << 16;
constexpr std::chrono::milliseconds kTimeBetweenChecks{20};
constexpr std::size_t kReportPiece = std::size_t{1} << 20;
constexpr std::uint64_t kNoLimit = UINT64_MAX;

const char* const kHeaders[kSections] = {"\nINT (4 bytes):\n", "\nFLOAT (4 bytes):\n",
                                         "\nDOUBLE (8 bytes):\n", "\nSTRINGS:\n"};

// Whether Ctrl-C (or another signal handler) asks to stop; called without the
// GIL, which it takes for a moment. Leaves the handler's exception set.
bool signalPending() {
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

// signalPending, once kTimeBetweenChecks has passed since the last look.
bool signalPendingByNow(std::chrono::steady_clock::time_point& nextCheck) {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextCheck) {
        return false;
    }
    nextCheck = now + kTimeBetweenChecks;
    return signalPending();
}

unsigned threadCount(unsigned threads) {
    if (threads != 0) {
        return threads;
    }
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

tovrakel_settings settingsOf(const py::tuple& t) {
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    s.searchint = t[0].cast<bool>() ? 1 : 0;
    s.searchfloat = t[1].cast<bool>() ? 1 : 0;
    s.searchdouble = t[2].cast<bool>() ? 1 : 0;
    s.searchstring = t[3].cast<bool>() ? 1 : 0;
    s.swap = t[4].cast<bool>() ? 1 : 0;
    s.align = t[5].cast<std::int32_t>();
    s.min = t[6].cast<std::int32_t>();
    s.max = t[7].cast<std::int32_t>();
    s.minstrlen = t[8].cast<std::int32_t>();
    s.smallfloat = t[9].cast<double>();
    return s;
}

bool selected(const tovrakel_settings& s, int section) {
    const int flags[kSections] = {s.searchint, s.searchfloat, s.searchdouble, s.searchstring};
    return flags[section] != 0;
}

tovrakel_settings onlySection(const tovrakel_settings& s, int section) {
    tovrakel_settings one = s;
    one.searchint = section == TOVRAKEL_INT;
    one.searchfloat = section == TOVRAKEL_FLOAT;
    one.searchdouble = section == TOVRAKEL_DOUBLE;
    one.searchstring = section == TOVRAKEL_STRING;
    return one;
}

// A growing block of a section's elements. realloc moves large blocks by
// remapping their pages, so growing costs no copy and no second block.
struct Column {
    unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

bool append(Column& column, const void* element, std::size_t n) {
    if (column.capacity - column.size < n) {
        std::size_t capacity = std::max<std::size_t>(4096, column.capacity * 2);
        void* grown = std::realloc(column.data, capacity);
        if (grown == nullptr) {
            return false;
        }
        column.data = static_cast<unsigned char*>(grown);
        column.capacity = capacity;
    }
    std::memcpy(column.data + column.size, element, n);
    column.size += n;
    return true;
}

// What a scan gathers, and which finds of a library call it keeps: those at
// offsets in [keepFrom, keepTo), strings only when the byte after the run
// lies at or below lastClose.
struct Collector {
    Column columns[kSections];
    // The strings' bytes, for the rows of tovrakel.dask: a run missing from
    // the match (it spans the library's pieces) is read back from the file.
    bool wantText = false;
    std::string runBytes;
    std::vector<std::uint64_t> missingRuns;  // indexes of runs to read back
    std::uint64_t keepFrom = 0;
    std::uint64_t keepTo = kNoLimit;
    std::uint64_t lastClose = kNoLimit;
    std::uint64_t untilCheck = kFindsBetweenChecks;
    std::chrono::steady_clock::time_point nextCheck{};
    int stop = 0;
};

void freeColumns(Collector& c) {
    for (Column& column : c.columns) {
        std::free(column.data);
        column = Column{};
    }
}

int onMatch(void* context, const tovrakel_match* match) {
    Collector& c = *static_cast<Collector*>(context);
    if (match->offset < c.keepFrom || match->offset >= c.keepTo) {
        return 0;
    }
    unsigned char element[16];
    std::memcpy(element, &match->offset, 8);
    std::size_t n = kElementSize[match->section];
    switch (match->section) {
        case TOVRAKEL_INT: std::memcpy(element + 8, &match->int_value, 4); break;
        case TOVRAKEL_FLOAT: {
            float value = static_cast<float>(match->real_value);
            std::memcpy(element + 8, &value, 4);
            break;
        }
        case TOVRAKEL_DOUBLE: std::memcpy(element + 8, &match->real_value, 8); break;
        default:
            if (match->length > c.lastClose || match->offset > c.lastClose - match->length) {
                return 0;
            }
            std::memcpy(element + 8, &match->length, 8);
            break;
    }
    if (!append(c.columns[match->section], element, n)) {
        c.stop = kStopNoMemory;
        return kStopNoMemory;
    }
    if (c.wantText && match->section == TOVRAKEL_STRING) {
        try {
            if (match->bytes != nullptr) {
                c.runBytes.append(reinterpret_cast<const char*>(match->bytes), match->length);
            } else {
                c.missingRuns.push_back(c.columns[TOVRAKEL_STRING].size / 16 - 1);
                c.runBytes.append(match->length, '\0');
            }
        } catch (const std::bad_alloc&) {
            c.stop = kStopNoMemory;
            return kStopNoMemory;
        }
    }
    if (--c.untilCheck == 0) {
        c.untilCheck = kFindsBetweenChecks;
        if (signalPending()) {
            c.stop = kStopInterrupted;
            return kStopInterrupted;
        }
    }
    return 0;
}

// The library's progress on a file: Ctrl-C is looked for even where
// nothing is found.
int onMatchProgress(void* context, std::uint64_t /*offset*/) {
    Collector& c = *static_cast<Collector*>(context);
    if (signalPendingByNow(c.nextCheck)) {
        c.stop = kStopInterrupted;
        return kStopInterrupted;
    }
    return 0;
}

// Raises the Python exception of a failed call (the GIL held). A stop of our
// own says why itself: a pending KeyboardInterrupt, or no memory.
[[noreturn]] void raiseStatus(int status, int savedErrno, const py::object& path) {
    if (status == kStopInterrupted) {
        throw py::error_already_set();
    }
    if (status == kStopNoMemory || status == TOVRAKEL_ERROR_NO_MEMORY) {
        throw std::bad_alloc();
    }
    if (status == TOVRAKEL_ERROR_OPEN || status == TOVRAKEL_ERROR_READ) {
        errno = savedErrno != 0 ? savedErrno : EIO;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
        throw py::error_already_set();
    }
    if (status == TOVRAKEL_ERROR_FILE_CHANGED) {
        py::object error = py::module_::import("builtins")
                               .attr("OSError")(EIO, tovrakel_status_text(status), path);
        PyErr_SetObject(PyExc_OSError, error.ptr());
        throw py::error_already_set();
    }
    throw std::runtime_error(std::string("tovrakel: ") + tovrakel_status_text(status));
}

// The size of the file at path, or -1 with errno set.
std::int64_t fileSize(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return -1;
    }
    return st.st_size;
}

// Feeds bytes [from, limit) of the open file fd to the scanner, in pieces;
// false with errno set when a read fails. A file that ends sooner ends the
// stream there.
int feedFile(tovrakel_scanner* scanner, int fd, std::uint64_t from, std::uint64_t limit,
             std::vector<unsigned char>& buffer, int& savedErrno) {
    while (from < limit) {
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - from));
        ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(from));
        if (got < 0) {
            if (errno == EINTR) {
                if (signalPending()) {
                    return kStopInterrupted;
                }
                continue;
            }
            savedErrno = errno;
            return TOVRAKEL_ERROR_READ;
        }
        if (got == 0) {
            break;
        }
        int status = tovrakel_scanner_feed(scanner, buffer.data(), static_cast<std::size_t>(got));
        if (status != TOVRAKEL_OK) {
            return status;
        }
        from += static_cast<std::uint64_t>(got);
        if (signalPending()) {
            return kStopInterrupted;
        }
    }
    return TOVRAKEL_OK;
}

// The finds with offsets in [start, end) of the file at path, read as if it
// ended at `limit` (kNoLimit: at its own end). Runs without the GIL.
//
// Below limit - 16 the library's file range gives them (in one call, whose
// progress calls look for Ctrl-C; in chunks of `chunk` bytes when that is not
// 0), keeping only the runs closed before the limit's last byte. The last bytes before the limit
// go through a scanner of the stream that ends there, started one byte
// early so that it knows whether a run begins at its first kept offset.
int scanPath(const char* path, std::uint64_t start, std::uint64_t end, std::uint64_t limit,
             const tovrakel_settings& settings, unsigned threads, std::uint64_t chunk, Collector& c,
             int& savedErrno) {
    std::int64_t size = fileSize(path);
    if (size < 0) {
        savedErrno = errno;
        return TOVRAKEL_ERROR_OPEN;
    }
    std::uint64_t fileEnd = static_cast<std::uint64_t>(size);
    bool limited = limit < fileEnd;
    std::uint64_t rangesEnd = end;
    if (limited) {
        rangesEnd = std::min(end, limit > 16 ? limit - 16 : 0);
        c.lastClose = limit - 2;
        if (limit < 2) {
            c.lastClose = 0;
        }
    }
    std::uint64_t step = rangesEnd > start ? rangesEnd - start : 1;
    if (chunk != 0) {
        step = chunk;
    }
    for (std::uint64_t s = start; s < rangesEnd && (s < fileEnd || s == start); s += step) {
        std::uint64_t e = rangesEnd - s > step ? s + step : rangesEnd;
        // The last range reaches past the file's end: the file's end bounds it.
        std::uint64_t callEnd = (!limited && e >= fileEnd) ? kNoLimit : e;
        int status = tovrakel_scan_file_range_progress(path, s, callEnd, &settings, sizeof settings,
                                                       threads, onMatch, onMatchProgress, &c);
        savedErrno = errno;
        if (status != TOVRAKEL_OK) {
            return status;
        }
        if (signalPending()) {
            return kStopInterrupted;
        }
        if (e >= fileEnd) {
            break;
        }
    }
    if (!limited || end <= rangesEnd || start >= limit) {
        return TOVRAKEL_OK;
    }
    std::uint64_t tailStart = std::max(start, rangesEnd);
    std::uint64_t base = tailStart > 0 ? tailStart - 1 : 0;
    c.keepFrom = tailStart;
    c.keepTo = std::min(end, limit);
    c.lastClose = kNoLimit;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        savedErrno = errno;
        return TOVRAKEL_ERROR_OPEN;
    }
    tovrakel_scanner* scanner = tovrakel_scanner_new(&settings, sizeof settings, base, onMatch, &c);
    int status = TOVRAKEL_ERROR_NO_MEMORY;
    if (scanner != nullptr) {
        std::vector<unsigned char> buffer(64);
        status = feedFile(scanner, fd, base, limit, buffer, savedErrno);
        if (status == TOVRAKEL_OK) {
            status = tovrakel_scanner_finish(scanner);
        }
        tovrakel_scanner_free(scanner);
    }
    close(fd);
    return status;
}

// A column handed to NumPy, which frees it with the array.
py::array arrayOf(Column& column, const py::dtype& dtype, std::size_t width) {
    std::size_t count = column.size / width;
    void* data = column.data;
    if (column.capacity > column.size && column.size > 0) {
        void* shrunk = std::realloc(column.data, column.size);
        if (shrunk != nullptr) {
            data = shrunk;
        }
    }
    if (data == nullptr) {
        data = std::malloc(1);
        if (data == nullptr) {
            throw std::bad_alloc();
        }
    }
    column = Column{};
    py::capsule owner(data, [](void* p) { std::free(p); });
    return py::array(dtype, {static_cast<py::ssize_t>(count)}, {static_cast<py::ssize_t>(width)},
                     data, owner);
}

py::tuple arraysOf(Collector& c) {
    py::module_ np = py::module_::import("numpy");
    auto dtypeOf = [&](const char* valueName, const char* valueType) {
        py::list fields;
        fields.append(py::make_tuple("offset", "<u8"));
        fields.append(py::make_tuple(valueName, valueType));
        return py::dtype::from_args(fields);
    };
    py::dtype dtypes[kSections] = {dtypeOf("value", "<i4"), dtypeOf("value", "<f4"),
                                   dtypeOf("value", "<f8"), dtypeOf("length", "<u8")};
    py::tuple result(kSections);
    for (int i = 0; i < kSections; ++i) {
        result[static_cast<std::size_t>(i)] = arrayOf(c.columns[i], dtypes[i], kElementSize[i]);
    }
    return result;
}

// Frees what a scan gathered when the scan does not get as far as arrays.
struct CollectorGuard {
    Collector& c;
    ~CollectorGuard() { freeColumns(c); }
};

// Each section's lines' texts after ": ", as the report shows them: the
// integer, the real with six decimals, the run's bytes.
py::list textsOf(const Collector& c, int section, const py::array& array) {
    py::list texts;
    std::size_t count = static_cast<std::size_t>(array.shape(0));
    const unsigned char* data = static_cast<const unsigned char*>(array.data());
    std::size_t width = kElementSize[section];
    char line[64];
    std::size_t runAt = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* element = data + i * width;
        if (section == TOVRAKEL_STRING) {
            std::uint64_t length;
            std::memcpy(&length, element + 8, 8);
            texts.append(py::str(c.runBytes.data() + runAt, static_cast<std::size_t>(length)));
            runAt += static_cast<std::size_t>(length);
            continue;
        }
        int written;
        if (section == TOVRAKEL_INT) {
            std::int32_t value;
            std::memcpy(&value, element + 8, 4);
            written = std::snprintf(line, sizeof line, "%d", static_cast<int>(value));
        } else if (section == TOVRAKEL_FLOAT) {
            float value;
            std::memcpy(&value, element + 8, 4);
            written = std::snprintf(line, sizeof line, "%f", static_cast<double>(value));
        } else {
            double value;
            std::memcpy(&value, element + 8, 8);
            written = std::snprintf(line, sizeof line, "%f", value);
        }
        texts.append(py::str(line, static_cast<std::size_t>(std::max(written, 0))));
    }
    return texts;
}

// Reads back the runs that the library could not hand over whole.
int readMissingRuns(const char* path, Collector& c, int& savedErrno) {
    if (c.missingRuns.empty()) {
        return TOVRAKEL_OK;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        savedErrno = errno;
        return TOVRAKEL_ERROR_OPEN;
    }
    // Each run's place in runBytes: the sum of the lengths before it.
    const Column& strings = c.columns[TOVRAKEL_STRING];
    std::size_t runAt = 0;
    std::size_t next = 0;
    int status = TOVRAKEL_OK;
    for (std::size_t i = 0; i < strings.size / 16 && next < c.missingRuns.size(); ++i) {
        std::uint64_t offset;
        std::uint64_t length;
        std::memcpy(&offset, strings.data + i * 16, 8);
        std::memcpy(&length, strings.data + i * 16 + 8, 8);
        if (c.missingRuns[next] == i) {
            ++next;
            std::size_t done = 0;
            while (done < length) {
                ssize_t got = pread(fd, &c.runBytes[runAt + done], length - done,
                                    static_cast<off_t>(offset + done));
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    savedErrno = got < 0 ? errno : EIO;
                    status = got < 0 ? TOVRAKEL_ERROR_READ : TOVRAKEL_ERROR_FILE_CHANGED;
                    break;
                }
                done += static_cast<std::size_t>(got);
            }
            if (status != TOVRAKEL_OK) {
                break;
            }
        }
        runAt += static_cast<std::size_t>(length);
    }
    close(fd);
    return status;
}

py::object scanPathCall(const py::bytes& pathBytes, const py::object& pathObject,
                        const py::tuple& options, std::uint64_t start, std::uint64_t end,
                        std::uint64_t limit, unsigned threads, std::uint64_t chunk, bool withText) {
    tovrakel_settings settings = settingsOf(options);
    std::string path = pathBytes;
    if (path.find('\0') != std::string::npos) {
        throw py::value_error("embedded null byte in the path");
    }
    Collector c;
    c.wantText = withText;
    CollectorGuard guard{c};
    int status;
    int savedErrno = 0;
    {
        py::gil_scoped_release release;
        status = scanPath(path.c_str(), start, end, limit, settings, threads, chunk, c, savedErrno);
        if (status == TOVRAKEL_OK && withText) {
            status = readMissingRuns(path.c_str(), c, savedErrno);
        }
    }
    if (status != TOVRAKEL_OK) {
        raiseStatus(status, savedErrno, pathObject);
    }
    py::tuple arrays = arraysOf(c);
    if (!withText) {
        return arrays;
    }
    py::tuple texts(kSections);
    for (int i = 0; i < kSections; ++i) {
        texts[static_cast<std::size_t>(i)] =
            textsOf(c, i, arrays[static_cast<std::size_t>(i)].cast<py::array>());
    }
    return py::make_tuple(arrays, texts);
}

// A buffer-protocol object's bytes, held (and so kept from being resized or
// closed) while the view lives.
struct BufferView {
    Py_buffer view{};
    bool held = false;
    explicit BufferView(const py::object& source) {
        if (PyObject_GetBuffer(source.ptr(), &view, PyBUF_SIMPLE) != 0) {
            throw py::error_already_set();
        }
        held = true;
    }
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;
    ~BufferView() {
        if (held) {
            PyBuffer_Release(&view);
        }
    }
    const unsigned char* data() const { return static_cast<const unsigned char*>(view.buf); }
    std::uint64_t size() const { return static_cast<std::uint64_t>(view.len); }
};

// The finds of a buffer's first `length` bytes: one call of the library,
// whose progress calls look for Ctrl-C.
py::tuple scanBufferCall(const py::object& source, const py::tuple& options, std::uint64_t length,
                         unsigned threads) {
    tovrakel_settings settings = settingsOf(options);
    BufferView buffer(source);
    std::uint64_t n = std::min(buffer.size(), length);
    Collector c;
    CollectorGuard guard{c};
    int status;
    {
        py::gil_scoped_release release;
        status = tovrakel_scan_memory_progress(buffer.data(), n, &settings, sizeof settings,
                                               threads, onMatch, onMatchProgress, &c);
    }
    if (status != TOVRAKEL_OK) {
        raiseStatus(status, 0, py::none());
    }
    return arraysOf(c);
}

// Where the report goes: the file object's write, in pieces of about 1 MiB
// (each written with the GIL taken for it), or the bytes object returned.
// The bytes are put straight into a bytes object that no one else sees yet,
// without the GIL: the piece to write, or the whole report, which grows.
struct ReportSink {
    PyObject* file = nullptr;   // borrowed; null: the report is returned
    int fd = -1;                // the file's descriptor, written to directly
    PyObject* block = nullptr;  // owned: the piece being filled, or the report
    std::size_t used = 0;
    std::size_t sinceCheck = 0;
    bool dropNextPiece = false;  // a range's header, after the first range
    std::chrono::steady_clock::time_point nextCheck{};
    int stop = 0;
};

// The GIL held: a fresh block of kReportPiece bytes. False with the
// exception set when there is no memory.
bool newBlock(ReportSink& sink) {
    sink.block = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(kReportPiece));
    sink.used = 0;
    return sink.block != nullptr;
}

// The GIL held: writes bytes [0, n) of the bytes object piece to the file.
// A raw file may take part of it: the rest is written until all is taken.
bool writeAll(PyObject* file, PyObject* piece, Py_ssize_t n) {
    Py_ssize_t done = 0;
    while (done < n) {
        PyObject* rest = done == 0 && n == PyBytes_GET_SIZE(piece)
                             ? (Py_INCREF(piece), piece)
                             : PyBytes_FromStringAndSize(PyBytes_AS_STRING(piece) + done, n - done);
        PyObject* written =
            rest != nullptr ? PyObject_CallMethod(file, "write", "O", rest) : nullptr;
        Py_XDECREF(rest);
        if (written == nullptr) {
            return false;
        }
        Py_ssize_t count = written == Py_None ? n - done : PyNumber_AsSsize_t(written, nullptr);
        Py_DECREF(written);
        if (count < 0 && PyErr_Occurred() != nullptr) {
            return false;
        }
        if (count <= 0 || count > n - done) {
            PyErr_SetString(PyExc_OSError, "the file took none of the report's bytes");
            return false;
        }
        done += count;
    }
    return true;
}

// Hands the block's bytes to the file and starts another, or for a report
// returned whole makes room for `more` bytes; the GIL not held, taken here,
// where Ctrl-C is looked for too. False when it failed (the exception set) or
// Ctrl-C came.
bool flush(ReportSink& sink, std::size_t more) {
    py::gil_scoped_acquire gil;
    sink.sinceCheck = 0;
    if (PyErr_CheckSignals() != 0) {
        sink.stop = kStopInterrupted;
        return false;
    }
    if (sink.file == nullptr) {
        std::size_t capacity = static_cast<std::size_t>(PyBytes_GET_SIZE(sink.block));
        if (capacity - sink.used < more) {
            capacity = std::max(capacity * 2, sink.used + more);
            if (_PyBytes_Resize(&sink.block, static_cast<Py_ssize_t>(capacity)) != 0) {
                sink.stop = kStopWriteFailed;
                return false;
            }
        }
        return true;
    }
    if (sink.used > 0) {
        // Cut to its bytes in place, so that the file gets the block itself.
        bool ok = _PyBytes_Resize(&sink.block, static_cast<Py_ssize_t>(sink.used)) == 0 &&
                  writeAll(sink.file, sink.block, static_cast<Py_ssize_t>(sink.used));
        Py_CLEAR(sink.block);
        if (!ok || !newBlock(sink)) {
            sink.stop = kStopWriteFailed;
            return false;
        }
    }
    return true;
}

// Writes to the file's descriptor, without the GIL: the report's bytes go
// out as the library hands them over, with no copy. 0, or the stop value
// (the exception set).
int putToDescriptor(ReportSink& sink, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t written = write(sink.fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            if (signalPending()) {
                sink.stop = kStopInterrupted;
                return sink.stop;
            }
            continue;
        }
        if (written <= 0) {
            int error = written < 0 ? errno : EIO;
            py::gil_scoped_acquire gil;
            errno = error;
            PyErr_SetFromErrno(PyExc_OSError);
            sink.stop = kStopWriteFailed;
            return sink.stop;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
        sink.sinceCheck += static_cast<std::size_t>(written);
    }
    if (sink.sinceCheck >= kReportPiece) {
        sink.sinceCheck = 0;
        if (signalPending()) {
            sink.stop = kStopInterrupted;
            return sink.stop;
        }
    }
    return 0;
}

// Puts count bytes of the report; the GIL not held. 0, or the stop value.
int put(ReportSink& sink, const char* bytes, std::size_t count) {
    if (sink.fd >= 0) {
        return putToDescriptor(sink, bytes, count);
    }
    std::size_t capacity = static_cast<std::size_t>(PyBytes_GET_SIZE(sink.block));
    if (capacity - sink.used < count || sink.sinceCheck >= kReportPiece) {
        if (!flush(sink, count)) {
            return sink.stop;
        }
        capacity = static_cast<std::size_t>(PyBytes_GET_SIZE(sink.block));
    }
    if (capacity - sink.used < count) {
        // A piece larger than a block, into a file: written as it is.
        py::gil_scoped_acquire gil;
        PyObject* piece = PyBytes_FromStringAndSize(bytes, static_cast<Py_ssize_t>(count));
        bool ok = piece != nullptr && writeAll(sink.file, piece, PyBytes_GET_SIZE(piece));
        Py_XDECREF(piece);
        if (!ok) {
            sink.stop = kStopWriteFailed;
            return sink.stop;
        }
        return 0;
    }
    std::memcpy(PyBytes_AS_STRING(sink.block) + sink.used, bytes, count);
    sink.used += count;
    sink.sinceCheck += count;
    return 0;
}

int onText(void* context, int /*section*/, const char* bytes, std::size_t count) {
    ReportSink& sink = *static_cast<ReportSink*>(context);
    if (sink.dropNextPiece) {
        sink.dropNextPiece = false;
        return 0;
    }
    return put(sink, bytes, count);
}

int onTextProgress(void* context, std::uint64_t /*offset*/) {
    ReportSink& sink = *static_cast<ReportSink*>(context);
    if (signalPendingByNow(sink.nextCheck)) {
        sink.stop = kStopInterrupted;
        return kStopInterrupted;
    }
    return 0;
}

// One section's lines through a text scanner fed from the file's first n
// bytes, after the section's header: for a file read as if it ended before
// its end (the file ranges read on past any end).
int textByScanner(const tovrakel_settings& settings, int section, std::uint64_t n, int fd,
                  ReportSink& sink, int& savedErrno) {
    tovrakel_settings one = onlySection(settings, section);
    int stopped = put(sink, kHeaders[section], std::strlen(kHeaders[section]));
    if (stopped != 0) {
        return stopped;
    }
    tovrakel_scanner* scanner = tovrakel_scanner_new_text(
        &one, sizeof one, 0,
        [](void* context, int s, const char* b, std::size_t k) { return onText(context, s, b, k); },
        &sink);
    if (scanner == nullptr) {
        return TOVRAKEL_ERROR_NO_MEMORY;
    }
    std::vector<unsigned char> buffer(kReportPiece);
    int status = feedFile(scanner, fd, 0, n, buffer, savedErrno);
    if (status == TOVRAKEL_OK) {
        status = tovrakel_scanner_finish(scanner);
    }
    tovrakel_scanner_free(scanner);
    return status;
}

// The report of the file at path read up to limit, section by section, each
// section's ranges in turn, on the GIL-free side.
int reportPath(const char* path, std::uint64_t limit, const tovrakel_settings& settings,
               unsigned threads, std::uint64_t chunk, ReportSink& sink, int& savedErrno) {
    std::int64_t size = fileSize(path);
    if (size < 0) {
        savedErrno = errno;
        return TOVRAKEL_ERROR_OPEN;
    }
    std::uint64_t fileEnd = static_cast<std::uint64_t>(size);
    if (limit < fileEnd) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            savedErrno = errno;
            return TOVRAKEL_ERROR_OPEN;
        }
        int status = TOVRAKEL_OK;
        for (int section = 0; section < kSections && status == TOVRAKEL_OK; ++section) {
            if (selected(settings, section)) {
                status = textByScanner(settings, section, limit, fd, sink, savedErrno);
            }
        }
        close(fd);
        return status;
    }
    if (chunk == 0 || fileEnd <= chunk) {
        // One range: the library hands the sections over in order itself.
        int status = tovrakel_text_file_range_progress(
            path, 0, kNoLimit, &settings, sizeof settings, threads, onText, onTextProgress, &sink);
        savedErrno = errno;
        return status;
    }
    // Ranges, for the tests of their seams: each section's lines, range after
    // range, so that they come in the report's order.
    std::uint64_t step = chunk;
    for (int section = 0; section < kSections; ++section) {
        if (!selected(settings, section)) {
            continue;
        }
        tovrakel_settings one = onlySection(settings, section);
        std::uint64_t s = 0;
        do {
            std::uint64_t e = fileEnd - s > step ? s + step : kNoLimit;
            sink.dropNextPiece = s > 0;
            int status = tovrakel_text_file_range_progress(path, s, e, &one, sizeof one, threads,
                                                           onText, onTextProgress, &sink);
            savedErrno = errno;
            if (status != TOVRAKEL_OK) {
                return status;
            }
            if (!flush(sink, 0)) {
                return sink.stop;
            }
            s = e;
        } while (s < fileEnd);
    }
    return TOVRAKEL_OK;
}

// The GIL held: the call's answer, once the report is complete or stopped.
py::object finishReport(ReportSink& sink, int status, int savedErrno, const py::object& path) {
    if (status == TOVRAKEL_OK && sink.file != nullptr && sink.fd < 0) {
        py::gil_scoped_release release;
        if (!flush(sink, 0)) {
            status = sink.stop;
        }
    }
    py::object block = py::reinterpret_steal<py::object>(sink.block);
    sink.block = nullptr;
    if (status == kStopWriteFailed) {
        throw py::error_already_set();
    }
    if (status != TOVRAKEL_OK) {
        raiseStatus(status, savedErrno, path);
    }
    if (sink.file != nullptr) {
        return py::none();
    }
    PyObject* bytes = block.release().ptr();
    if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(sink.used)) != 0) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(bytes);
}

// A sink whose first block is had with the GIL held.
// A file of the io module's own binary kinds is written through its
// descriptor, once what it holds buffered is written; any other object
// through its write method.
void startSink(ReportSink& sink, const py::object& file) {
    sink.file = file.is_none() ? nullptr : file.ptr();
    if (!newBlock(sink)) {
        throw py::error_already_set();
    }
    if (file.is_none()) {
        return;
    }
    py::module_ io = py::module_::import("io");
    py::tuple kinds =
        py::make_tuple(io.attr("FileIO"), io.attr("BufferedWriter"), io.attr("BufferedRandom"));
    if (PyObject_IsInstance(file.ptr(), kinds.ptr()) == 1 && !file.attr("closed").cast<bool>()) {
        file.attr("flush")();
        sink.fd = file.attr("fileno")().cast<int>();
    }
}

py::object reportPathCall(const py::bytes& pathBytes, const py::object& pathObject,
                          const py::tuple& options, std::uint64_t limit, unsigned threads,
                          std::uint64_t chunk, const py::object& file) {
    tovrakel_settings settings = settingsOf(options);
    std::string path = pathBytes;
    if (path.find('\0') != std::string::npos) {
        throw py::value_error("embedded null byte in the path");
    }
    ReportSink sink;
    startSink(sink, file);
    int status;
    int savedErrno = 0;
    {
        py::gil_scoped_release release;
        status = reportPath(path.c_str(), limit, settings, threads, chunk, sink, savedErrno);
    }
    return finishReport(sink, status, savedErrno, pathObject);
}

// The report of a buffer: one call of the library, whose progress calls
// look for Ctrl-C.
py::object reportBufferCall(const py::object& source, const py::tuple& options,
                            std::uint64_t length, unsigned threads, const py::object& file) {
    tovrakel_settings settings = settingsOf(options);
    BufferView buffer(source);
    std::uint64_t n = std::min(buffer.size(), length);
    ReportSink sink;
    startSink(sink, file);
    int status = TOVRAKEL_OK;
    int savedErrno = 0;
    {
        py::gil_scoped_release release;
        status = tovrakel_text_memory_progress(buffer.data(), n, &settings, sizeof settings,
                                               threads, onText, onTextProgress, &sink);
    }
    return finishReport(sink, status, savedErrno, py::none());
}

}  // namespace

PYBIND11_MODULE(_tovrakel, m) {
    m.doc() = "The tovrakel library's scans; the tovrakel package wraps them.";
    m.def("version", [] { return std::string(tovrakel_version()); });
    m.def("cores", [] { return threadCount(0); });
    m.def("scan_path", &scanPathCall, py::arg("path"), py::arg("path_object"), py::arg("settings"),
          py::arg("start"), py::arg("end"), py::arg("limit"), py::arg("threads"), py::arg("chunk"),
          py::arg("with_text"));
    m.def("scan_buffer", &scanBufferCall, py::arg("source"), py::arg("settings"), py::arg("length"),
          py::arg("threads"));
    m.def("report_path", &reportPathCall, py::arg("path"), py::arg("path_object"),
          py::arg("settings"), py::arg("limit"), py::arg("threads"), py::arg("chunk"),
          py::arg("file"));
    m.def("report_buffer", &reportBufferCall, py::arg("source"), py::arg("settings"),
          py::arg("length"), py::arg("threads"), py::arg("file"));
}
