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
#else
    pthread_mutex_t lock;
#endif
};

// What threads wait on, each for its own kind of change, so that a change
// wakes only those that wait for it.
struct Signal {
#ifdef _WIN32
    CONDITION_VARIABLE changed;
#else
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
void initSignal(Signal& signal);
void destroySignal(Signal& signal);
// Waits, the lock held, until another thread calls wakeAll on the signal (or spuriously).
void waitFor(Signal& signal, Lock& lock);
void wakeAll(Signal& signal);

// Starts run(argument) on a new thread; false when none could be had.
bool startThread(Thread& thread, void (*run)(void* argument), void* argument);
void joinThread(Thread& thread);

// The cores that this process may run on (its affinity mask where the
// system has one), at least 1.
unsigned usableCores();
