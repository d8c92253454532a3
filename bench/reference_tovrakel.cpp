// The straightforward implementation that the tool is measured against: the
// same command line and load, then one printf per line.
#include <cstdio>
#include <vector>

#include "app/command_line.hpp"
#include "app/run_driver.hpp"
#include "scan/interface/c_interface.hpp"
#include "tests/reference/reference_report.hpp"

// Reads at most the requested length from the start of the file, then prints the reference report
// of those bytes; each failure returns 1 before the report begins.
int main(int argc, char** argv) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    // A negative length must stop here: cast to std::size_t below, -1 would become the largest
    // size.
    if (commandLine.outcome != CommandLineOutcome::run || commandLine.settings.length < 0) {
        std::fprintf(stderr, "reference: give the tool's arguments with a file name\n");
        return 1;
    }
    const Settings& settings = commandLine.settings;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(settings.length));
    std::FILE* file = std::fopen(settings.inputfile, "rb");
    if (file == nullptr) {
        std::printf("Could not open %s!\n\n", settings.inputfile);
        return 1;
    }
    // With a length of 100 and a 40-byte file, n is 40, and the 60 zeros left in the vector stay
    // out of the report.
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // Reached for an empty file, a length of 0 or a read that fails at once.
    if (n == 0) {
        std::printf("No data read!\n\n");
        return 1;
    }
    std::printf("\nProcessing %s:\n", settings.inputfile);
    writeReferenceSections(stdout, bytes.data(), static_cast<std::int64_t>(n),
                           settingsOf(tovrakel::detail::cSettings(scanSettings(settings))));
    return 0;
}
