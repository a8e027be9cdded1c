// tests/fuzz/compile.cpp — fuzz target: arbitrary text compiled as a script file (tokenizer,
// directives, macros, includes of the fixture files); nothing runs. Relies on support.cpp.
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReset();
    FuzzWriteFile("input.qel", data, size);
    FuzzCompile("input.qel");
    return 0;
}
