// tests/fuzz/literal.cpp — fuzz target: ParseLiteral and the grammar of typed environment
// entries. The first line of an input is a literal, read whole and as a prefix; every further
// line is an environment entry read into one variable, as values from a parent process are.
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/support.h"
#include "values/environment.h"
#include "values/value.h"

namespace {

struct Input {
    char* text;
    size_t size;
};

void ReadLiteral(void* argument) {
    auto* in = static_cast<Input*>(argument);
    char* newline = static_cast<char*>(memchr(in->text, '\n', in->size));
    if (newline != nullptr) *newline = '\0';
    const char* end = nullptr;
    Variable* whole = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    ParseLiteral(whole, in->text, true, nullptr);
    DestroyVariable(whole, true);
    Variable* prefix = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    if (ParseLiteral(prefix, in->text, false, &end)) {
        // What a prefix read says it took lies inside the text.
        if (end < in->text || end > in->text + strlen(in->text)) abort();
    }
    DestroyVariable(prefix, true);
    if (newline != nullptr) *newline = '\n';
}

void ReadEntries(void* argument) {
    auto* in = static_cast<Input*>(argument);
    Variable* v = CreateVariable(nullptr, "FUZZ", TypeCode::Unknown, 0);
    char* p = static_cast<char*>(memchr(in->text, '\n', in->size));
    while (p != nullptr && *p != '\0') {
        char* line = p + 1;
        p = strchr(line, '\n');
        if (p != nullptr) *p = '\0';
        ReadEnvironmentEntry(v, line);
        if (p != nullptr) *p = '\n';
    }
    DestroyVariable(v, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the texts arrive: zero-terminated (an entry cannot hold a zero byte).
    Input in = {static_cast<char*>(malloc(size + 1)), size};
    memcpy(in.text, data, size);
    in.text[size] = '\0';
    in.size = strlen(in.text);
    FuzzGuard(ReadLiteral, &in);
    FuzzGuard(ReadEntries, &in);
    free(in.text);
    return 0;
}
