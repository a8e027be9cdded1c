// interp/stack.h — the variable stack of the expression walk: entries, pushes and pops.
// Entries come from a free list; relies on the value model for the Variables they hold.
#pragma once
#include <cstdint>

#include "compiler/token.h"
#include "values/value.h"

enum class Ownership : uint8_t {
    Borrowed = 0,              // token of the compiled code; nothing to free
    OwnsToken = 1,             // fresh value token; the Variable belongs elsewhere
    OwnsTokenAndVariable = 2,  // temporary: Variable destroyed, token freed
    PinsMember = 3,            // fresh value token for a structure's member, pinned while held
};

struct StackEntry {
    StackEntry* next;  // the entry below
    CodeToken* token;  // its value.variable is the entry's Variable
    uint8_t isLvalue;
    Ownership ownership;
    CodeToken ownToken;  // the fresh value token of PushValue lives inside its entry
};

struct VariableStack {
    uint32_t count;
    StackEntry* top;
};

inline Variable* EntryVariable(const StackEntry* e) { return e->token->value.variable; }

// Entries come from a free list; an entry's own value token keeps code 6 for its whole life,
// so a push only sets what changes. The hot operations are inline.
extern StackEntry* FreeStackEntries;
StackEntry* RefillStackEntries();  // a new batch; returns one entry of it

inline StackEntry* AllocateStackEntry() {
    StackEntry* e = FreeStackEntries;
    if (e != nullptr) [[likely]] {
        FreeStackEntries = e->next;
        return e;
    }
    return RefillStackEntries();
}

inline void ReleaseStackEntry(StackEntry* e) {
    if (e->ownership == Ownership::OwnsTokenAndVariable)
        DestroyVariable(e->token->value.variable, true);
    else if (e->ownership == Ownership::PinsMember) [[unlikely]]
        UnpinMember(e->token->value.variable);
    e->next = FreeStackEntries;
    FreeStackEntries = e;
}

inline void InitStack(VariableStack* stack) {
    stack->count = 0;
    stack->top = nullptr;
}
void ClearStack(VariableStack* stack, bool freeRecord);

inline void PushEntry(VariableStack* stack, CodeToken* token, Ownership ownership, bool isLvalue) {
    StackEntry* e = AllocateStackEntry();
    e->token = token;
    e->isLvalue = isLvalue;
    e->ownership = ownership;
    e->next = stack->top;
    stack->top = e;
    ++stack->count;
}

inline void PushValue(VariableStack* stack, Variable* variable, Ownership ownership, bool isLvalue) {
    StackEntry* e = AllocateStackEntry();
    e->ownToken.value.variable = variable;
    e->token = &e->ownToken;
    e->isLvalue = isLvalue;
    e->ownership = ownership;
    e->next = stack->top;
    stack->top = e;
    ++stack->count;
}

void PopEntries(VariableStack* stack, uint32_t n, uint32_t depth);

// PopEntries(stack, 1, 1) without the checks: the caller knows the stack is not empty.
inline void PopTop(VariableStack* stack) {
    StackEntry* e = stack->top;
    stack->top = e->next;
    --stack->count;
    ReleaseStackEntry(e);
}

// PopEntries(stack, n, 2) without the checks: the n entries below the top go.
inline void PopBelowTop(VariableStack* stack, uint32_t n) {
    StackEntry* top = stack->top;
    for (uint32_t i = 0; i < n; ++i) {
        StackEntry* e = top->next;
        top->next = e->next;
        ReleaseStackEntry(e);
    }
    stack->count -= n;
}
StackEntry* PeekEntry(VariableStack* stack, uint32_t depth);
void MoveTop(VariableStack* destination, VariableStack* source);
void PushUndefined(VariableStack* stack, uint32_t n);
// Skip mode's placeholder: PushUndefined without a new Variable. One shared undefined
// Variable stands for every value that skip mode does not compute; nothing reads or
// changes it, since nothing is executed in skip mode.
// The check walk (interp/evaluate.h) pushes it as an lvalue where the value may be one.
void PushPlaceholder(VariableStack* stack, uint32_t n, bool isLvalue = false);

