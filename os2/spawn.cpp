// os2/spawn.cpp — spawn and system: child processes with an argument vector built from script
// values, and commands for the command processor. Relies on platform/process/exec.h and the environment.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "clib/format.h"
#include "os2/keptbuffer.h"
#include "os2/os2.h"
#include "platform/process/exec.h"
#include "values/environment.h"

namespace {

// The argument vector of a spawn, kept for the whole run: the words one after the other, each
// ended by its zero, and the vector of their addresses, made once every word is in.
KeptBuffer Words;
KeptBuffer Vector;  // char* entries and the closing null
size_t WordCount = 0;

void StartVector() {
    Words.Truncate(0);
    WordCount = 0;
}

void EndWord() {
    Words.Append("", 1);  // the word's zero
    ++WordCount;
}

void AddWord(const char* text, size_t length) {
    Words.Append(text, length);
    EndWord();
}

// The vector of the words, ended by a null entry.
char** FinishVector() {
    Vector.Truncate(0);
    Vector.Reserve((WordCount + 1) * sizeof(char*));
    char** entries = reinterpret_cast<char**>(Vector.data);
    char* word = Words.data;
    for (size_t k = 0; k < WordCount; ++k) {
        entries[k] = word;
        word += strlen(word) + 1;
    }
    entries[WordCount] = nullptr;
    return entries;
}

bool IsWordGap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A whole command line in words: a word runs to the next blank outside double quotes, and a
// double quote opens a stretch that runs to the next one (or to the end). The quotes group but
// are not handed on: on OS/2 the child's start-up code removed them from its command line;
// here the vector is the child's argument list as it is, so they are removed here.
void SplitCommandLine(const char* p) {
    while (IsWordGap(*p)) ++p;
    if (*p == '\0') {
        EndWord();  // a single empty word
        return;
    }
    while (*p != '\0') {
        bool quoted = false;
        for (; *p != '\0' && (quoted || *p != ' '); ++p) {
            if (*p == '"')
                quoted = !quoted;
            else
                Words.Append(p, 1);
        }
        EndWord();
        while (IsWordGap(*p)) ++p;
    }
}

// The text of one program argument as a word; false when it has none (then nothing is added).
bool AddArgumentWord(Variable* v) {
    char number[32];
    if (IsScalar(v)) {
        switch (TypeOf(v)) {
            case TypeCode::Byte: {
                char c = static_cast<char>(GetByte(v));
                if (c == '\0') return false;
                AddWord(&c, 1);
                return true;
            }
            case TypeCode::Int:
                AddWord(number, static_cast<size_t>(snprintf(number, sizeof number, "%ld", static_cast<long>(GetInt(v)))));
                return true;
            case TypeCode::Float:
                // "%f" of a float can be long (3e38 has 39 digits before the point).
                if (int n = snprintf(number, sizeof number, "%f", static_cast<double>(GetFloat(v))); n < static_cast<int>(sizeof number)) {
                    AddWord(number, static_cast<size_t>(n));
                } else {
                    size_t at = Words.length;
                    Words.Reserve(at + static_cast<size_t>(n) + 1);
                    snprintf(Words.data + at, static_cast<size_t>(n) + 1, "%f", static_cast<double>(GetFloat(v)));
                    Words.length = at + static_cast<size_t>(n);
                    EndWord();
                }
                return true;
            default: return false;
        }
    }
    if (DimensionCount(v) != 1 || TypeOf(v) != TypeCode::Byte) return false;
    // A whole array whose first element is not held starts with a zero: it has no text.
    if (!v->isElement && !IsHeldArray(v)) return false;
    int32_t size = ArraySize(v);
    const char* text = size > 0 ? static_cast<const char*>(ValuePointer(v)) : nullptr;
    if (text == nullptr) return false;
    size_t length = strnlen(text, static_cast<size_t>(size));
    if (length == 0) return false;
    AddWord(text, length);
    return true;
}

void AddArgument(Variable* v, int32_t position) {
    if (!AddArgumentWord(v)) ReportError(93, position);
}

// Form 3: the elements 0 to the highest index of an array that is not a string.
bool IsArgumentArray(const Variable* v) {
    return DimensionCount(v) >= 1 && !(DimensionCount(v) == 1 && TypeOf(v) == TypeCode::Byte);
}

void AddArrayArguments(Variable* array) {
    if (IsNull(array)) return;
    int32_t minIndex;
    int32_t maxIndex = GetSpan(array, &minIndex);
    for (int32_t k = 0; k <= maxIndex; ++k) {
        Variable* element = MakeReference(nullptr, nullptr, array, k, true);
        bool added = AddArgumentWord(element);
        DestroyVariable(element, true);
        if (!added) ReportError(93, k + 1);
    }
}

}  // namespace

void CoreSpawn() {
    int32_t mode = GetInt(GetParameter(0, Requirement::Numeric));
    if (mode != P_WAIT && mode != P_NOWAIT && mode != P_OVERLAY) ReportError(92, mode);
    const char* command = StringText(GetParameter(1, Requirement::ByteString));
    int32_t n = ArgumentCount();
    StartVector();
    if (n == 2) {
        SplitCommandLine(command);
    } else {
        AddWord(command, strlen(command));
        Variable* third = GetParameter(2, Requirement::AnyValue);
        if (n == 3 && IsArgumentArray(third)) {
            AddArrayArguments(third);
        } else {
            for (int32_t k = 2; k < n; ++k) AddArgument(GetParameter(k, Requirement::AnyValue), k - 1);
        }
    }
    char** vector = FinishVector();
    RefreshEnvironmentTable();
    SetIntegerResult(SpawnProgram(mode, vector[0], vector, nullptr));
}

void StdlibSystem() {
    RefreshEnvironmentTable();
    const char* command = nullptr;
    if (ArgumentCount() == 1) {
        if (!IsNull(GetParameter(0, Requirement::AnyValue)))
            command = StringText(GetParameter(0, Requirement::ByteString));
    } else {
        size_t length;
        command = FormatParametersToText(0, &length);
        if (command == nullptr) {
            // A command cut short where its formatting failed is not run.
            errno = EINVAL;
            SetIntegerResult(-1);
            return;
        }
    }
    SetIntegerResult(RunCommand(command, nullptr));
}
