// Loaded into the tool with LD_PRELOAD: write(2) to standard output answers as
// a slow pipe or a signal may make it answer, so that the tests see the tool
// write all the same. TOVRAKEL_WRITES chooses how:
//   short:SEED        each write, by a random draw from SEED, fails with EINTR
//                     or EAGAIN having written nothing, or writes only a part
//   handler           the writes go through; SIGUSR1 has a handler installed
//                     without SA_RESTART, so that it interrupts them
//   handler-restart   the same with SA_RESTART
//   anything else     the writes go through
// At exit the answers that were not a whole write are counted into the file
// that TOVRAKEL_WRITES_LOG names: "short N interrupted N again N".
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

WriteFunction realWrite() {
    static const auto function = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
    return function;
}

bool shorten = false;
std::uint64_t state = 0;
unsigned long shortWrites = 0;
unsigned long interrupted = 0;
unsigned long again = 0;

std::uint64_t draw() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void onSignal(int) {}

__attribute__((constructor)) void start() {
    const char* const mode = std::getenv("TOVRAKEL_WRITES");
    if (mode == nullptr) {
        return;
    }
    if (std::strncmp(mode, "short:", 6) == 0) {
        shorten = true;
        state = std::strtoull(mode + 6, nullptr, 10) * 0x9e3779b97f4a7c15u + 1;
    } else if (std::strcmp(mode, "handler") == 0 || std::strcmp(mode, "handler-restart") == 0) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = std::strcmp(mode, "handler") == 0 ? 0 : SA_RESTART;
        ::sigaction(SIGUSR1, &action, nullptr);
    }
}

__attribute__((destructor)) void finish() {
    const char* const path = std::getenv("TOVRAKEL_WRITES_LOG");
    if (path == nullptr) {
        return;
    }
    char text[96];
    const int size = std::snprintf(text, sizeof text, "short %lu interrupted %lu again %lu\n",
                                   shortWrites, interrupted, again);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0 && size > 0) {
        realWrite()(fd, text, static_cast<size_t>(size));
        ::close(fd);
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (fd != STDOUT_FILENO || size == 0) {
        return realWrite()(fd, data, size);
    }
    size_t part = size;
    if (shorten) {
        const std::uint64_t r = draw();
        if (r % 8 == 0) {
            ++interrupted;
            errno = EINTR;
            return -1;
        }
        if (r % 8 == 1) {
            ++again;
            errno = EAGAIN;
            return -1;
        }
        part = 1 + (r >> 3) % size;
    }
    const ssize_t written = realWrite()(fd, data, part);
    if (written < 0) {
        const int error = errno;
        interrupted += error == EINTR;
        again += error == EAGAIN;
    } else if (static_cast<size_t>(written) < size) {
        ++shortWrites;
    }
    return written;
}
