// The finds of the library as the report's lines, for the tests that hold
// the finds to the report.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// "%04x: %d\n", "%04x: %f\n" or "%04x: %s\n", as the find's section prints it.
inline std::string findLine(const tovrakel_find& find) {
    char line[64];
    switch (find.section) {
        case TOVRAKEL_INT:
            std::snprintf(line, sizeof line, "%04x: %d\n", find.offset, find.int_value);
            return line;
        case TOVRAKEL_FLOAT:
        case TOVRAKEL_DOUBLE:
            std::snprintf(line, sizeof line, "%04x: %f\n", find.offset, find.real_value);
            return line;
        default:
            std::snprintf(line, sizeof line, "%04x: ", find.offset);
            return line + std::string(find.text, find.length) + "\n";
    }
}

// Appends each find's line to the std::string at context.
inline int appendFindLine(void* context, const tovrakel_find* find) {
    *static_cast<std::string*>(context) += findLine(*find);
    return 0;
}

// The report without its section headers and the empty lines before them.
inline std::string withoutHeaders(std::string_view report) {
    std::string lines;
    for (std::size_t at = 0; at < report.size();) {
        const std::size_t end = report.find('\n', at) + 1;
        const std::string_view line = report.substr(at, end - at);
        if (line != "\n" && line != "INT (4 bytes):\n" && line != "FLOAT (4 bytes):\n" &&
            line != "DOUBLE (8 bytes):\n" && line != "STRINGS:\n") {
            lines += line;
        }
        at = end;
    }
    return lines;
}
