// platform/oserror.h — the OS/2 return code that stands for a failed Linux call.
// One table for every emulated call that forwards to a system call and reports its errno.
#pragma once
#include "platform/os2.h"

// The OS/2 return code for errno value `error` (ERROR_ACCESS_DENIED for those without a
// closer match, as OS/2 answers most refusals).
APIRET ReturnCodeOfErrno(int error);
