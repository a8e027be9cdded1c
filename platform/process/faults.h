// platform/process/faults.h — calls into code the layer does not know (a module's entry, 16-bit code)
// with the fault signals caught: a fault inside ends the call, not the process. Relies on
// sigaction, sigsetjmp and the alternate signal stack (platform/memory/signalstack.h).
#pragma once

// Runs body(context) with SIGSEGV, SIGBUS, SIGILL and SIGFPE caught while it runs (on the
// alternate signal stack, so a fault on a 16-bit stack or an exhausted one is caught too), and
// SIGABRT that the process raises itself inside it (abort, a failed assertion of the callee).
// Returns 0 when body returned, else the number of the fault signal that arose inside it:
// body was abandoned at the faulting instruction (nothing after it ran; nothing it took is
// given back), and the signal mask and the FS and GS registers are again as they were at the
// call. Only a fault the processor raised (or the process's own SIGABRT) counts: the same
// signal sent by another process, or a fault while no such call runs, goes to whatever handled
// it before (the default ends the process).
// Calls may nest (the innermost catches); not for use inside a signal handler.
int CallCatchingFaults(void (*body)(void*), void* context);

// The name of a fault signal ("SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", "SIGABRT"), "signal" for others.
const char* FaultSignalName(int signal);
