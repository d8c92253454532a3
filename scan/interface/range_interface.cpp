// The calls of tovrakel.h on memory and on file ranges: their arguments
// checked, then the planned calls of range_scan.hpp.
#include <tovrakel/tovrakel.h>

#include "scan/interface/c_interface.hpp"
#include "scan/stream/range_scan.hpp"
#include "scan/stream/stream_scanner.hpp"

namespace {

// Checks a memory call before its settings are read. Null data passes when n is 0, so an empty
// input is a valid call. Unlike checkArguments, it sets no INT32_MAX limit on n, which is 64 bits
// wide here.
int checkMemoryCall(const unsigned char* data, std::uint64_t n, const tovrakel_settings* settings,
                    std::size_t settingsSize, bool hasCallback) {
    if ((data == nullptr && n > 0) || settings == nullptr || !hasCallback) {
        return TOVRAKEL_ERROR_NULL;
    }
    // Comes last because the settings pointer must be known to be non-null by now. Its status is
    // handed on unchanged.
    return checkSettings(settings, settingsSize);
}

// Checks a file call from its arguments alone; the file is not opened here, so a path that names
// no file still passes. The first failure decides the status: null pointers, then the settings,
// then the range.
int checkFileCall(const char* path, std::uint64_t start, std::uint64_t end,
                  const tovrakel_settings* settings, std::size_t settingsSize, bool hasCallback) {
    if (path == nullptr || settings == nullptr || !hasCallback) {
        return TOVRAKEL_ERROR_NULL;
    }
    const int status = checkSettings(settings, settingsSize);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    // Equal bounds are an empty range and pass: 5 to 5 is accepted, 6 to 5 gives
    // TOVRAKEL_ERROR_RANGE.
    return start > end ? TOVRAKEL_ERROR_RANGE : TOVRAKEL_OK;
}

}  // namespace

// The other memory scan call ends up here too, so the check and the plan are made in one place. A
// null on_match is refused, while on_progress may be null and is not checked.
int tovrakel_scan_memory_progress(const unsigned char* data, std::uint64_t n,
                                  const tovrakel_settings* settings, std::size_t settings_size,
                                  unsigned threads, tovrakel_match_fn on_match,
                                  tovrakel_progress_fn on_progress, void* context) {
    const int status = checkMemoryCall(data, n, settings, settings_size, on_match != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    // The plan is built only after the check has passed, and settingsOf dereferences the settings
    // on the same condition. Keep the early return ahead of both.
    ScanPlan plan = defaultPlan(threads);
    plan.onProgress = on_progress;
    return scanMemoryPlanned(data, n, settingsOf(*settings), plan, on_match, context);
}

// Passes a null on_progress, so a scan without progress takes the same path as one with it.
int tovrakel_scan_memory(const unsigned char* data, std::uint64_t n,
                         const tovrakel_settings* settings, std::size_t settings_size,
                         unsigned threads, tovrakel_match_fn on_match, void* context) {
    return tovrakel_scan_memory_progress(data, n, settings, settings_size, threads, on_match,
                                         nullptr, context);
}

// Offsets are 64 bits wide and go on to scanFilePlanned as given. The check compares start and end
// only with each other, never with the size of the file.
int tovrakel_scan_file_range_progress(const char* path, std::uint64_t start, std::uint64_t end,
                                      const tovrakel_settings* settings, std::size_t settings_size,
                                      unsigned threads, tovrakel_match_fn on_match,
                                      tovrakel_progress_fn on_progress, void* context) {
    const int status =
        checkFileCall(path, start, end, settings, settings_size, on_match != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    ScanPlan plan = defaultPlan(threads);
    plan.onProgress = on_progress;
    return scanFilePlanned(path, start, end, settingsOf(*settings), plan, on_match, context);
}

int tovrakel_scan_file_range(const char* path, std::uint64_t start, std::uint64_t end,
                             const tovrakel_settings* settings, std::size_t settings_size,
                             unsigned threads, tovrakel_match_fn on_match, void* context) {
    return tovrakel_scan_file_range_progress(path, start, end, settings, settings_size, threads,
                                             on_match, nullptr, context);
}

// Asks for the range from 0 to UINT64_MAX, the widest there is, so the caller need not know the
// file's size. With start at 0 the range check cannot fail.
int tovrakel_scan_file(const char* path, const tovrakel_settings* settings,
                       std::size_t settings_size, unsigned threads, tovrakel_match_fn on_match,
                       void* context) {
    return tovrakel_scan_file_range(path, 0, UINT64_MAX, settings, settings_size, threads, on_match,
                                    context);
}

// Follows the same steps as tovrakel_scan_memory_progress, but the required callback is on_text
// and the work goes to textMemoryPlanned. A change to the check or the plan in one probably
// belongs in the other.
int tovrakel_text_memory_progress(const unsigned char* data, std::uint64_t n,
                                  const tovrakel_settings* settings, std::size_t settings_size,
                                  unsigned threads, tovrakel_text_fn on_text,
                                  tovrakel_progress_fn on_progress, void* context) {
    const int status = checkMemoryCall(data, n, settings, settings_size, on_text != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    ScanPlan plan = defaultPlan(threads);
    plan.onProgress = on_progress;
    return textMemoryPlanned(data, n, settingsOf(*settings), plan, on_text, context);
}

int tovrakel_text_memory(const unsigned char* data, std::uint64_t n,
                         const tovrakel_settings* settings, std::size_t settings_size,
                         unsigned threads, tovrakel_text_fn on_text, void* context) {
    return tovrakel_text_memory_progress(data, n, settings, settings_size, threads, on_text,
                                         nullptr, context);
}

// The text counterpart of tovrakel_scan_file_range_progress: checkFileCall applies the same rules,
// here with on_text as the callback that must not be null.
int tovrakel_text_file_range_progress(const char* path, std::uint64_t start, std::uint64_t end,
                                      const tovrakel_settings* settings, std::size_t settings_size,
                                      unsigned threads, tovrakel_text_fn on_text,
                                      tovrakel_progress_fn on_progress, void* context) {
    const int status = checkFileCall(path, start, end, settings, settings_size, on_text != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    ScanPlan plan = defaultPlan(threads);
    plan.onProgress = on_progress;
    return textFilePlanned(path, start, end, settingsOf(*settings), plan, on_text, context);
}

// Adds only the null on_progress; the arguments are checked in the function it calls.
int tovrakel_text_file_range(const char* path, std::uint64_t start, std::uint64_t end,
                             const tovrakel_settings* settings, std::size_t settings_size,
                             unsigned threads, tovrakel_text_fn on_text, void* context) {
    return tovrakel_text_file_range_progress(path, start, end, settings, settings_size, threads,
                                             on_text, nullptr, context);
}
