// platform/process/signals.cpp — the ending signals noted by an async-signal-safe handler and taken by
// the interpreter at its safe points. Relies on sigaction, raise and the raw signal mask.
#include "platform/process/signals.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <unistd.h>

volatile int PendingSignal = 0;

namespace {

char** WatchedLimit = nullptr;  // the interpreter's depth limit, made to fail by a signal
char* RaisedLimit = nullptr;
char* SavedLimit = nullptr;     // its value before the signal

constexpr int Watched[] = {SIGTERM, SIGINT, SIGHUP};

void Note(int signal) {
    if (PendingSignal == 0 && WatchedLimit != nullptr) {
        SavedLimit = *WatchedLimit;
        *WatchedLimit = RaisedLimit;
    }
    PendingSignal = signal;
}

void OnEndingSignal(int signal) {
    int savedErrno = errno;
    Note(signal);
    errno = savedErrno;
}

}  // namespace

void RaiseLimitOnSignal(char** limit, char* raised) {
    WatchedLimit = limit;
    RaisedLimit = raised;
}

void WatchEndingSignals(char** limit, char* raised) {
    RaiseLimitOnSignal(limit, raised);
    for (int signal : Watched) {
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = OnEndingSignal;
        // SA_RESTART: a write the signal interrupts goes on instead of failing; SA_RESETHAND:
        // the next one of the same kind ends the process as the default does.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int other : Watched) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

namespace {

// The signals that are noted as pending: the ending signals and the fuzz targets' budget.
void AddNotedSignals(sigset_t* set) {
    for (int signal : Watched) sigaddset(set, signal);
    sigaddset(set, SIGPROF);
}

}  // namespace

int TakePendingSignal() {
    sigset_t all, saved;
    sigemptyset(&all);
    AddNotedSignals(&all);
    sigprocmask(SIG_BLOCK, &all, &saved);  // no handler runs between the two steps
    int signal = PendingSignal;
    if (signal != 0) {
        PendingSignal = 0;
        if (WatchedLimit != nullptr && *WatchedLimit == RaisedLimit) *WatchedLimit = SavedLimit;
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return signal;
}

void RaisePendingSignal(int signal) { Note(signal); }

bool WaitUnlessEnding(uint32_t milliseconds) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    sigset_t noted, saved;
    sigemptyset(&noted);
    AddNotedSignals(&noted);
    // Blocked from the check to the wait, which lets them in again: one that arrived in between
    // waits in the kernel and ends ppoll at once, instead of being noted after the whole wait.
    sigprocmask(SIG_BLOCK, &noted, &saved);
    while (PendingSignal == 0) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        if (left.tv_sec < 0) break;
        if (ppoll(nullptr, 0, &left, &saved) == 0) break;  // the time has passed
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return PendingSignal != 0;
}

int PollUnlessEnding(pollfd* descriptors, unsigned long count, int timeoutMs) {
    timespec limit = {timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    sigset_t noted, saved;
    sigemptyset(&noted);
    AddNotedSignals(&noted);
    sigprocmask(SIG_BLOCK, &noted, &saved);
    int ready = -1;
    if (PendingSignal != 0)
        errno = EINTR;
    else
        ready = ppoll(descriptors, count, timeoutMs < 0 ? nullptr : &limit, &saved);
    int error = errno;
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return ready;
}

char* UnraisedLimit() {
    if (WatchedLimit == nullptr) return nullptr;
    return PendingSignal != 0 && *WatchedLimit == RaisedLimit ? SavedLimit : *WatchedLimit;
}

void EndBySignal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal whose default is to go on (none of the watched ones)
}
