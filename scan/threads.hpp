// Threads, a lock and a condition to wait on, in the platform's own terms
// (POSIX threads, or Windows' threads and slim locks): the C++ runtime's
// std::thread would make the shared library need libstdc++.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

struct Lock {
#ifdef _WIN32
    SRWLOCK lock;
    CONDITION_VARIABLE changed;
#else
    pthread_mutex_t lock;
    pthread_cond_t changed;
#endif
};

// Stays in place from startThread to joinThread: the new thread reads it.
struct Thread {
    void (*run)(void* argument) = nullptr;
    void* argument = nullptr;
#ifdef _WIN32
    HANDLE handle = nullptr;
#else
    pthread_t handle{};
#endif
};

void initLock(Lock& lock);
void destroyLock(Lock& lock);
void acquire(Lock& lock);
void release(Lock& lock);
// Waits, the lock held, until another thread calls wakeAll (or spuriously).
void waitForChange(Lock& lock);
void wakeAll(Lock& lock);

// Starts run(argument) on a new thread; false when none could be had.
bool startThread(Thread& thread, void (*run)(void* argument), void* argument);
void joinThread(Thread& thread);

// The cores that this process may run on (its affinity mask where the
// system has one), at least 1.
unsigned usableCores();
