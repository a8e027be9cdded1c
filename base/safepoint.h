// base/safepoint.h — where the interpreter takes an ending signal: at checks it makes anyway
// (the depth check of every call and statement list, the turn of every loop, each source line).
// Relies on platform/process/signals for the noted signal; the end itself is installed by the driver.
#pragma once

#include "platform/process/signals.h"

// The end after an ending signal (the driver's EndAfterSignal); must not return.
using SignalEndHandler = void (*)(int signal);
void SetSignalEnd(SignalEndHandler handler);

// Takes the pending signal and runs the installed end (or ends by the signal before one is
// installed). Returns only when no signal is pending after all.
void TakeSignalNow();

// The check at a safe point: a load and a branch while no signal is pending.
inline void CheckPendingSignal() {
    if (PendingSignal != 0) [[unlikely]]
        TakeSignalNow();
}
