#include "scan/scan.hpp"

void scanSections(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
    if (settings.searchint) {
        scanInt(input, settings, out);
    }
    if (settings.searchfloat) {
        scanFloat(input, settings, out);
    }
    if (settings.searchdouble) {
        scanDouble(input, settings, out);
    }
    if (settings.searchstring) {
        scanStrings(input, settings, out);
    }
}
