// tests/unit/compiler_support.cpp — test helpers: compile a text or file, render token lists.
// Relies on the compiler's entry point and the function list it fills.
#include "tests/unit/compiler_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <vector>

#include "compiler/compile.h"
#include "compiler/token.h"
#include "driver/run.h"
#include "compiler/source.h"
#include "interp/call.h"
#include "values/value.h"

// The source text has to be set before the call: a null source name makes the compiler take its
// input from CommandText. The length leaves out the closing zero.
void CompileText(const char* text) {
    CommandText = CommandTextRange{text, static_cast<uint32_t>(strlen(text))};
    char* found = CompileProgram(nullptr);
    free(found);
}

std::string CompileFileNamed(const char* sourceName) {
    // The script directory is one of the places searched for source files, so one left by an
    // earlier compile is cleared first.
    ScriptDirectory[0] = '\0';
    char* found = CompileProgram(sourceName);
    // The path is copied before the buffer is freed; a null path becomes an empty string.
    std::string path = found != nullptr ? found : "";
    free(found);
    return path;
}

namespace {

std::string RenderValue(Variable* v) {
    char buffer[64];
    int32_t minIndex = 0;
    switch (TypeOf(v)) {
    case TypeCode::Int:
        snprintf(buffer, sizeof buffer, "int %d", static_cast<int>(GetInt(v)));
        return buffer;
    case TypeCode::Float:
        snprintf(buffer, sizeof buffer, "float %g", static_cast<double>(GetFloat(v)));
        return buffer;
    case TypeCode::Byte:
        if (IsScalar(v)) {
            snprintf(buffer, sizeof buffer, "byte '%c'", GetByte(v));
            return buffer;
        } else {
            // GetSpan returns the highest index and stores the lowest in minIndex. Both ends are
            // inclusive, so the array holds maxIndex - minIndex + 1 bytes.
            int32_t maxIndex = GetSpan(v, &minIndex);
            const auto* bytes = static_cast<const uint8_t*>(ElementPointer(v, minIndex));
            std::string out;
            if (v->block->isString) {
                out = "string \"";
                // The last byte is left out here and then tested as the terminator: "ab" spans
                // three bytes, two are printed and the third must be 0.
                for (int32_t i = 0; i < maxIndex - minIndex; ++i) out += static_cast<char>(bytes[i]);
                out += bytes[maxIndex - minIndex] == 0 ? "\"" : "\" unterminated";
            } else {
                out = "bytes";
                for (int32_t i = 0; i <= maxIndex - minIndex; ++i) {
                    out += ' ';
                    out += std::to_string(bytes[i]);
                }
            }
            return out;
        }
    default:
        return "other";
    }
}

}  // namespace

std::string RenderFunction(const char* name) {
    const ScriptFunction* function = nullptr;
    // The call pointer is compared first because only entries run by RunScriptFunction may be cast
    // to ScriptFunction.
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next)
        if (f->call == RunScriptFunction && strcasecmp(f->name, name) == 0) {
            function = reinterpret_cast<const ScriptFunction*>(f);
            break;
        }
    if (function == nullptr) return "(no function)";
    // The body need not be the first token: a parameter list can stand before it, so the walk goes
    // back to the head. The body pointer must not be null.
    CodeToken* head = function->body;
    while (head->prev != nullptr) head = head->prev;
    // The tokens are collected first so that a link, which may point forward or back, can be
    // turned into a position.
    std::vector<CodeToken*> tokens;
    for (CodeToken* t = head; t != nullptr; t = t->next) tokens.push_back(t);
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        CodeToken* t = tokens[i];
        if (i > 0) out += ", ";
        switch (t->code) {
        case TokenCode::FileMarker:
            out += "file ";
            out += t->value.text != nullptr ? t->value.text : "-";
            break;
        case TokenCode::LineMarker:
            out += "line ";
            out += std::to_string(t->value.number);
            break;
        case TokenCode::Name:
        case TokenCode::Label:
        case TokenCode::Goto:
        case TokenCode::Call:
        case TokenCode::Member:
            out += std::to_string(t->code);
            // A token can lack its text, as "goto" at the end of the source does; then the code
            // stands alone.
            if (t->value.text != nullptr) {
                out += ' ';
                out += t->value.text;
            }
            break;
        case TokenCode::Value:
            out += "6 ";
            out += RenderValue(t->value.variable);
            break;
        default:
            out += std::to_string(t->code);
            break;
        }
        if (t->link != nullptr) {
            // Positions count every token, markers included. A partner outside this list shows as
            // "->?".
            size_t k = 0;
            while (k < tokens.size() && tokens[k] != t->link) ++k;
            out += "->";
            out += k < tokens.size() ? std::to_string(k) : std::string("?");
        }
    }
    return out;
}

ScratchDirectory::ScratchDirectory() {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tamro_unit_XXXXXX";
    path = mkdtemp(pattern);
}

ScratchDirectory::~ScratchDirectory() { std::filesystem::remove_all(path); }

std::string ScratchDirectory::Write(const char* name, const std::string& content) const {
    std::string full = path + "/" + name;
    // The name may hold subdirectories, as in "sub/only.qel", so the parents are made first.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    FILE* f = fopen(full.c_str(), "wb");
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
    return full;
}

WorkingDirectory::WorkingDirectory(const std::string& directory) {
    // The old directory must be read before the change, or the destructor would return to the
    // wrong place. Declared after a ScratchDirectory, this object is destroyed first, so the
    // process has left the directory before it is removed.
    saved = std::filesystem::current_path();
    std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() { std::filesystem::current_path(saved); }
