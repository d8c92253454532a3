// A file read at any offset by any number of threads at once: pread on
// POSIX systems, ReadFile at an offset on Windows (which has no pread).
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

struct FileInput {
#ifdef _WIN32
    HANDLE handle = INVALID_HANDLE_VALUE;
#else
    int descriptor = -1;
#endif
    // When it was opened; the reads take this as the end of the data.
    std::uint64_t size = 0;
};

// Opens the file at path: TOVRAKEL_OK, TOVRAKEL_ERROR_OPEN (a directory too,
// errno EISDIR) or TOVRAKEL_ERROR_READ (its size cannot be had, as of a
// pipe), with errno set.
int openInput(const char* path, FileInput& file);
void closeInput(FileInput& file);

// Reads the n bytes at offset, which lie below file.size: TOVRAKEL_OK,
// TOVRAKEL_ERROR_READ with errno set, or TOVRAKEL_ERROR_FILE_CHANGED when
// the file ends before them.
int readAt(const FileInput& file, std::uint64_t offset, unsigned char* into, std::size_t n);
