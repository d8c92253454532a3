// tovrakel_find_all: the report's lines as records, found in the copy of the
// walks that this processor runs (find_copy.cpp).
#include <tovrakel/tovrakel.h>

#include "scan/c_interface.hpp"
#include "scan/scan.hpp"

void findSections(const InputData& input, const tovrakel::Settings& settings,
                  FindReceiver& receiver) {
    scansHere().findSections(input, settings, receiver);
}

int tovrakel_find_all(const unsigned char* data, std::size_t n, const tovrakel_settings* settings,
                      tovrakel_find_fn on_find, void* context) {
    const int status = checkArguments(data, n, settings, on_find != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    FindReceiver receiver{on_find, context, 0};
    findSections(inputOf(data, n), settingsOf(*settings), receiver);
    return receiver.status;
}
