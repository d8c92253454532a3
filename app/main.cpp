#include <unistd.h>

#include "app/run_driver.hpp"
#include "scan/sink.hpp"

int main(int argc, char** argv) {
    Sink out = fdSink(STDOUT_FILENO);
    return runTool(argc, argv, out);
}
