// Prints the names of the copies of the scans and of the finds that this
// processor runs, which the tests of emulated processors compare with the
// features that they take away.
#include <cstdio>

#include "scan/dispatch/scan.hpp"

int main() {
    std::printf("%s %s\n", scansHere().name, findsHere().name);
    return 0;
}
