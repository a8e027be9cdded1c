// base/safepoint.cpp — the ending signal taken at a safe point, and the failed depth check that
// may stand for one. Relies on platform/process/signals and the end the driver installs.
#include "base/safepoint.h"

#include "base/stackcheck.h"

namespace {
SignalEndHandler SignalEnd = nullptr;
}  // namespace

void SetSignalEnd(SignalEndHandler handler) { SignalEnd = handler; }

void TakeSignalNow() {
    int signal = TakePendingSignal();
    if (signal == 0) return;
    if (SignalEnd != nullptr) SignalEnd(signal);
    EndBySignal(signal);
}

bool StackCheckFailed(bool safePoint) {
    // The signal handler makes every check fail until the signal is taken.
    if (PendingSignal != 0) {
        if (!safePoint) return StackBelowReserve(UnraisedLimit());
        TakeSignalNow();
    }
    return StackLimit != nullptr && StackBelowReserve(StackLimit);
}
