#include <unistd.h>

#include "app/output.hpp"
#include "app/run_driver.hpp"

// fitPipe needs the descriptor set by fdOutput, so it follows it.
int main(int argc, char** argv) {
    Output out = fdOutput(STDOUT_FILENO);
    fitPipe(out);
    return runTool(argc, argv, out);
}
