// compiler/standin.cpp — temporary stand-in for the source compiler: compiles nothing.
// Replaced by the tokenizer; lets the run sequence start and end cleanly meanwhile.
#include <cstdlib>

#include "compiler/compile.h"
#include "compiler/token.h"

const char* CompileFile = nullptr;
uint32_t CompileLine = 0;
const CodeToken* LastVisitedToken = nullptr;

char* CompileProgram(const char*) { return nullptr; }

CodeToken* NewToken(CodeToken* after) {
    auto* t = static_cast<CodeToken*>(calloc(1, sizeof(CodeToken)));
    t->code = TokenCode::Empty;
    if (after != nullptr) {
        t->prev = after;
        t->next = after->next;
        if (after->next != nullptr) after->next->prev = t;
        after->next = t;
    }
    return t;
}

void DeleteToken(CodeToken* token, bool freeRecord) {
    if (token->prev != nullptr) token->prev->next = token->next;
    if (token->next != nullptr) token->next->prev = token->prev;
    if (LastVisitedToken == token) LastVisitedToken = token->prev;
    if (freeRecord) free(token);
}
