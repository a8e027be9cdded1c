// platform/process/signals.h — the ending signals (SIGTERM, SIGINT, SIGHUP) taken at safe points: the
// handler only notes the signal; the interpreter ends at the next check it makes anyway.
#pragma once
#include <cstdint>

// The ending signal that arrived and has not been taken yet, or 0. Written only by the handler
// (and cleared by TakePendingSignal); read at the interpreter's safe points.
extern volatile int PendingSignal;

// Installs the handler of SIGTERM, SIGINT and SIGHUP (a signal that is ignored, as under nohup,
// stays ignored). The handler is async-signal-safe: it stores the signal in PendingSignal and
// makes *limit `raised`, so that the next depth check of the interpreter stack fails and looks
// at PendingSignal. A second signal of the same kind before the first is taken ends the process
// at once, as it would without the handler (a script blocked in a read still ends).
void WatchEndingSignals(char** limit, char* raised);

// The depth limit as it was before a signal raised it (the limit itself when none did).
char* UnraisedLimit();

// Only the first half of WatchEndingSignals: the limit a noted signal raises, no handler
// installed (the fuzz targets note their budget with RaisePendingSignal and leave SIGTERM
// and SIGINT to the fuzzer).
void RaiseLimitOnSignal(char** limit, char* raised);

// The pending signal, cleared, with the depth limit given back; 0 when none is pending.
int TakePendingSignal();

// Notes `signal` as if it had arrived now (the fuzz targets' time budget; tests).
void RaisePendingSignal(int signal);

// Waits `milliseconds` on the monotonic clock, or until an ending signal is pending, whichever
// comes first; other signals do not end the wait. A signal that came before the call (after the
// interpreter's last safe point) ends it at once: the ending signals are let in only inside the
// wait itself. True when a pending signal ended it.
bool WaitUnlessEnding(uint32_t milliseconds);

// poll(2) over `count` descriptors that an ending signal interrupts wherever it comes: one that
// arrived before the call (after the caller's last look at PendingSignal) ends it at once, as
// the ending signals are let in only inside the wait itself. -1 with errno EINTR when a signal
// ended it (PendingSignal says whether it was an ending one); timeoutMs -1 waits as long as it
// takes.
int PollUnlessEnding(struct pollfd* descriptors, unsigned long count, int timeoutMs);

// Ends the process by `signal` with its default action, so that the parent sees the signal
// (a shell reports 128 + the signal's number). Standard streams are not flushed here.
[[noreturn]] void EndBySignal(int signal);
