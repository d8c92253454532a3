// The platform's threads behind threads.hpp.
#include "scan/stream/threads.hpp"

#if !defined(_WIN32)
#include <sched.h>
#include <unistd.h>
#endif

#ifdef _WIN32

void initLock(Lock& lock) {
    InitializeSRWLock(&lock.lock);
}

// A slim lock owns nothing that needs freeing, so there is nothing to do here; the POSIX branch
// does have a mutex to destroy.
void destroyLock(Lock&) {}

void initSignal(Signal& signal) {
    InitializeConditionVariable(&signal.changed);
}

void destroySignal(Signal&) {}

void acquire(Lock& lock) {
    AcquireSRWLockExclusive(&lock.lock);
}

void release(Lock& lock) {
    ReleaseSRWLockExclusive(&lock.lock);
}

// Gives up the lock while asleep and holds it again on return. The final 0 means exclusive mode,
// matching acquire. As a wake can be spurious, the caller tests its condition again in a loop.
void waitFor(Signal& signal, Lock& lock) {
    SleepConditionVariableSRW(&signal.changed, &lock.lock, INFINITE, 0);
}

void wakeAll(Signal& signal) {
    WakeAllConditionVariable(&signal.changed);
}

namespace {
DWORD WINAPI threadMain(void* thread) {
    const Thread& t = *static_cast<Thread*>(thread);
    t.run(t.argument);
    return 0;
}
}  // namespace

bool startThread(Thread& thread, void (*run)(void* argument), void* argument) {
    // Both fields are set before CreateThread, since threadMain may read them at once. The handle
    // is stored only afterwards, so the new thread must not rely on it.
    thread.run = run;
    thread.argument = argument;
    thread.handle = CreateThread(nullptr, 0, threadMain, &thread, 0, nullptr);
    return thread.handle != nullptr;
}

void joinThread(Thread& thread) {
    WaitForSingleObject(thread.handle, INFINITE);
    CloseHandle(thread.handle);
    thread.handle = nullptr;
}

unsigned usableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // One bit per allowed processor: a mask of 0b1011 gives 3. The mask is 0 when the process
    // spans several processor groups, and the system's count is used then.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(__builtin_popcountll(process));
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

#else

void initLock(Lock& lock) {
    pthread_mutex_init(&lock.lock, nullptr);
}

void destroyLock(Lock& lock) {
    pthread_mutex_destroy(&lock.lock);
}

void initSignal(Signal& signal) {
    pthread_cond_init(&signal.changed, nullptr);
}

void destroySignal(Signal& signal) {
    pthread_cond_destroy(&signal.changed);
}

void acquire(Lock& lock) {
    pthread_mutex_lock(&lock.lock);
}

void release(Lock& lock) {
    pthread_mutex_unlock(&lock.lock);
}

void waitFor(Signal& signal, Lock& lock) {
    pthread_cond_wait(&signal.changed, &lock.lock);
}

void wakeAll(Signal& signal) {
    pthread_cond_broadcast(&signal.changed);
}

namespace {
void* threadMain(void* thread) {
    const Thread& t = *static_cast<Thread*>(thread);
    t.run(t.argument);
    return nullptr;
}
}  // namespace

bool startThread(Thread& thread, void (*run)(void* argument), void* argument) {
    thread.run = run;
    thread.argument = argument;
    // On failure the handle is left undefined, so joinThread is only for a thread whose start
    // returned true.
    return pthread_create(&thread.handle, nullptr, threadMain, &thread) == 0;
}

void joinThread(Thread& thread) {
    pthread_join(thread.handle, nullptr);
}

unsigned usableCores() {
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t cores;
    // Fails where the kernel's mask is larger than cpu_set_t; the count of online processors then
    // serves.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
#endif
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;
#else
    // sysconf gives -1 on failure, which the cast alone would turn into a huge count.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
#endif
}

#endif
