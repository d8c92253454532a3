// tovrakel_report and the functions that every user of tovrakel.h needs.
#include <tovrakel/tovrakel.h>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/c_interface.hpp"

#define TOVRAKEL_TEXT(x) #x
// The second macro level is needed because # does not expand its operand: the arguments are
// expanded here first, then quoted. Numbers 1, 2 and 3 give "1" "." "2" "." "3", which the
// compiler joins into "1.2.3".
#define TOVRAKEL_VERSION_TEXT(major, minor, patch) \
    TOVRAKEL_TEXT(major) "." TOVRAKEL_TEXT(minor) "." TOVRAKEL_TEXT(patch)

// Values are assigned by position, so their order must follow the fields of tovrakel_settings. A
// null pointer is ignored.
void tovrakel_settings_init(tovrakel_settings* settings) {
    if (settings == nullptr) {
        return;
    }
    *settings = {1,
                 1,
                 1,
                 1,
                 0,
                 TOVRAKEL_DEFAULT_ALIGN,
                 TOVRAKEL_DEFAULT_MIN,
                 TOVRAKEL_DEFAULT_MAX,
                 TOVRAKEL_DEFAULT_MINSTRLEN,
                 TOVRAKEL_DEFAULT_SMALLFLOAT};
}

int tovrakel_report(const unsigned char* data, std::size_t n, const tovrakel_settings* settings,
                    tovrakel_write_fn write, void* context) {
    return tovrakel_report_buffered(data, n, settings, write, context, nullptr, 0);
}

// The buffer stays the caller's and must remain valid until the call returns.
int tovrakel_report_buffered(const unsigned char* data, std::size_t n,
                             const tovrakel_settings* settings, tovrakel_write_fn write,
                             void* context, char* buffer, std::size_t size) {
    const int status = checkArguments(data, n, settings, write != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    Sink out = callbackSink(write, context);
    // A buffer no larger than kSinkCapacity is ignored, and the sink keeps the block it came with.
    if (buffer != nullptr && size > kSinkCapacity) {
        out.block = buffer;
        out.capacity = size;
    }
    scanSections(inputOf(data, n), settingsOf(*settings), out);
    // Hands over what is still in the block, so the status is read only afterwards.
    flushSink(out);
    return out.status;
}

const char* tovrakel_version(void) {
    return TOVRAKEL_VERSION_TEXT(TOVRAKEL_VERSION_MAJOR, TOVRAKEL_VERSION_MINOR,
                                 TOVRAKEL_VERSION_PATCH);
}
