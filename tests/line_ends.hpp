// What the tool writes to a file or a pipe for a text: each "\n" as the
// platform's line end.
#pragma once

#include <string>
#include <string_view>

inline std::string withLineEnds(std::string_view text) {
#ifdef _WIN32
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    return lines;
#else
    return std::string(text);
#endif
}
