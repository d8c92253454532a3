#include <unistd.h>

#include "app/output.hpp"
#include "app/settings.hpp"

int main(int argc, char** argv) {
    Output out = fdOutput(STDOUT_FILENO);
    return runTool(argc, argv, out);
}
