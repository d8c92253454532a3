// Prints the name of the copy of the scans that this processor runs, which
// the tests of emulated processors compare with the features that they take
// away.
#include <cstdio>

#include "scan/scan.hpp"

int main() {
    std::printf("%s\n", scansHere().name);
    return 0;
}
