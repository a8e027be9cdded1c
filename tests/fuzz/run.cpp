// tests/fuzz/run.cpp — fuzz target: arbitrary text compiled and run as a script file, the
// global code and main, with a time budget; the built-ins that touch the machine or wait are
// turned off (support.cpp).
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReset();
    FuzzWriteFile("input.qel", data, size);
    FuzzRun("input.qel", 50);
    return 0;
}
