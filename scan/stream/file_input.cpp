// The platform's file reads behind file_input.hpp.
#include "scan/stream/file_input.hpp"

#include <tovrakel/tovrakel.h>

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

namespace {
// errno for Windows' reason, as its C library maps the common ones.
int errnoOf(DWORD error) {
    // Windows codes not listed here all become EIO, so a caller sees one of four errno values.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        default: return EIO;
    }
}
}  // namespace

int openInput(const char* path, FileInput& file) {
    // Asked before opening, because CreateFileA without backup semantics refuses a directory with
    // an access error, which errnoOf would turn into EACCES instead of EISDIR. When the attributes
    // can't be had, CreateFileA below decides and gives the reason.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        return TOVRAKEL_ERROR_OPEN;
    }
    // Sharing all three kinds of access lets others write, rename or delete the file during a
    // scan, so it may turn out shorter than the size taken below.
    file.handle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return TOVRAKEL_ERROR_OPEN;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size)) {
        errno = errnoOf(GetLastError());
        closeInput(file);
        return TOVRAKEL_ERROR_READ;
    }
    file.size = static_cast<std::uint64_t>(size.QuadPart);
    return TOVRAKEL_OK;
}

// Resetting the handle makes a second call do nothing; openInput's failure path uses this too, so
// its caller has nothing left to close.
void closeInput(FileInput& file) {
    if (file.handle != INVALID_HANDLE_VALUE) {
        CloseHandle(file.handle);
        file.handle = INVALID_HANDLE_VALUE;
    }
}

int readAt(const FileInput& file, std::uint64_t offset, unsigned char* into, std::size_t n) {
    while (n > 0) {
        // Each read carries its own position, so threads sharing the handle don't depend on a
        // common file pointer. An offset of 6 GiB (0x180000000) splits into Offset 0x80000000 and
        // OffsetHigh 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // ReadFile counts in 32 bits, so a length of 4 GiB cast directly would become 0. With the
        // cap, 2.5 GiB takes at least three reads.
        const DWORD asked = n < (DWORD{1} << 30) ? static_cast<DWORD>(n) : DWORD{1} << 30;
        DWORD got = 0;
        if (!ReadFile(file.handle, into, asked, &got, &at)) {
            const DWORD error = GetLastError();
            // With an OVERLAPPED position, a read at the end fails with this code instead of
            // succeeding with 0 bytes; both are brought to got == 0.
            if (error != ERROR_HANDLE_EOF) {
                errno = errnoOf(error);
                return TOVRAKEL_ERROR_READ;
            }
            got = 0;
        }
        if (got == 0) {
            return TOVRAKEL_ERROR_FILE_CHANGED;
        }
        into += got;
        offset += got;
        n -= got;
    }
    return TOVRAKEL_OK;
}

#else

int openInput(const char* path, FileInput& file) {
    // Not blocking: a FIFO opens at once, and then has no size.
    file.descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.descriptor < 0) {
        return TOVRAKEL_ERROR_OPEN;
    }
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) {
        // Saved because close may overwrite errno.
        const int error = errno;
        closeInput(file);
        errno = error;
        return TOVRAKEL_ERROR_OPEN;
    }
    // A read-only open of a directory succeeds on POSIX, so it has to be refused here.
    if (S_ISDIR(status.st_mode)) {
        closeInput(file);
        errno = EISDIR;
        return TOVRAKEL_ERROR_OPEN;
    }
    // The end as seeking finds it, which a block device has too (its st_size is 0).
    const off_t end = lseek(file.descriptor, 0, SEEK_END);
    // Pipes and FIFOs can't seek and end here. For other files the position left at the end
    // doesn't matter, since pread takes its own.
    if (end < 0) {
        const int error = errno;
        closeInput(file);
        errno = error;
        return TOVRAKEL_ERROR_READ;
    }
    file.size = static_cast<std::uint64_t>(end);
    return TOVRAKEL_OK;
}

void closeInput(FileInput& file) {
    // Descriptor 0 is a valid one, so only negative values mean closed.
    if (file.descriptor >= 0) {
        close(file.descriptor);
        file.descriptor = -1;
    }
}

int readAt(const FileInput& file, std::uint64_t offset, unsigned char* into, std::size_t n) {
    static_assert(sizeof(off_t) == 8, "64-bit file offsets (_FILE_OFFSET_BITS=64)");
    while (n > 0) {
        const std::size_t asked = n < (std::size_t{1} << 30) ? n : std::size_t{1} << 30;
        const ssize_t got = pread(file.descriptor, into, asked, static_cast<off_t>(offset));
        if (got < 0) {
            // A signal came before any byte was read: nothing has advanced, so the same read is
            // repeated.
            if (errno == EINTR) {
                continue;
            }
            return TOVRAKEL_ERROR_READ;
        }
        // Bytes are still wanted but the file has ended; looping on would never finish.
        if (got == 0) {
            return TOVRAKEL_ERROR_FILE_CHANGED;
        }
        // A read may return fewer bytes than asked: after 300 of 1000, the next asks for 700 at
        // offset + 300.
        into += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return TOVRAKEL_OK;
}

#endif
