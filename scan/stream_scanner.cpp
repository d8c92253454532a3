// The scanner of a stream (stream_scanner.hpp); the bodies follow.
#include "scan/stream_scanner.hpp"

tovrakel_scanner* newMatchScanner(const tovrakel::Settings&, std::uint64_t, const ScannerWindow&,
                                  const ScanCopy*, tovrakel_match_fn, void*) {
    return nullptr;
}

tovrakel_scanner* newTextScanner(const tovrakel::Settings&, std::uint64_t, const ScannerWindow&,
                                 const ScanCopy*, tovrakel_text_fn, void*) {
    return nullptr;
}

std::uint64_t scannerLowestPending(const tovrakel_scanner*) {
    return UINT64_MAX;
}

std::uint64_t scannerFed(const tovrakel_scanner*) {
    return 0;
}

// Null is tested first, so a null pointer with a wrong size still gives TOVRAKEL_ERROR_NULL. No
// field is read here, and the size must match exactly: a larger struct is refused just as a
// smaller one is.
int checkSettings(const tovrakel_settings* settings, std::size_t settingsSize) {
    if (settings == nullptr) {
        return TOVRAKEL_ERROR_NULL;
    }
    return settingsSize == sizeof(tovrakel_settings) ? TOVRAKEL_OK : TOVRAKEL_ERROR_SETTINGS_SIZE;
}
