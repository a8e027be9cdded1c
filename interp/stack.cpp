// interp/stack.cpp — the variable stack: entries from a free list, released by ownership.
// A pushed value token lives inside its entry, so a push is one free-list pop.
#include <cstdlib>

#include "driver/messages.h"
#include "interp/interp.h"

namespace {

StackEntry* FreeEntries = nullptr;

StackEntry* AllocateEntry() {
    StackEntry* e = FreeEntries;
    if (e != nullptr) [[likely]] {
        FreeEntries = e->next;
        return e;
    }
    constexpr int Batch = 256;
    auto* chunk = static_cast<StackEntry*>(CheckedAlloc(sizeof(StackEntry) * Batch));
    for (int i = 1; i < Batch - 1; ++i) chunk[i].next = &chunk[i + 1];
    chunk[Batch - 1].next = nullptr;
    FreeEntries = &chunk[1];
    return &chunk[0];
}

inline void ReleaseEntry(StackEntry* e) {
    if (e->ownership == Ownership::OwnsTokenAndVariable) DestroyVariable(e->token->value.variable, true);
    e->next = FreeEntries;
    FreeEntries = e;
}

}  // namespace

void InitStack(VariableStack* stack) {
    stack->count = 0;
    stack->top = nullptr;
}

void ClearStack(VariableStack* stack, bool freeRecord) {
    StackEntry* e = stack->top;
    while (e != nullptr) {
        StackEntry* below = e->next;
        ReleaseEntry(e);
        e = below;
    }
    stack->top = nullptr;
    stack->count = 0;
    if (freeRecord) free(stack);
}

void PushEntry(VariableStack* stack, CodeToken* token, Ownership ownership, bool isLvalue) {
    StackEntry* e = AllocateEntry();
    e->token = token;
    e->isLvalue = isLvalue;
    e->ownership = ownership;
    e->next = stack->top;
    stack->top = e;
    ++stack->count;
}

void PushValue(VariableStack* stack, Variable* variable, Ownership ownership, bool isLvalue) {
    StackEntry* e = AllocateEntry();
    e->ownToken.code = TokenCode::Value;
    e->ownToken.value.variable = variable;
    e->ownToken.prev = e->ownToken.next = e->ownToken.link = nullptr;
    e->token = &e->ownToken;
    e->isLvalue = isLvalue;
    e->ownership = ownership;
    e->next = stack->top;
    stack->top = e;
    ++stack->count;
}

void PopEntries(VariableStack* stack, uint32_t n, uint32_t depth) {
    if (n == 0) return;
    if (depth == 0 || stack->count < n + depth - 1)
        ReportError(58, static_cast<int>(n + depth - 1), static_cast<int>(stack->count));
    StackEntry** link = &stack->top;
    for (uint32_t d = 1; d < depth; ++d) link = &(*link)->next;
    for (uint32_t i = 0; i < n; ++i) {
        StackEntry* e = *link;
        *link = e->next;
        ReleaseEntry(e);
    }
    stack->count -= n;
}

StackEntry* PeekEntry(VariableStack* stack, uint32_t depth) {
    if (depth == 0 || depth > stack->count)
        ReportError(59, static_cast<int>(depth), static_cast<int>(stack->count));
    StackEntry* e = stack->top;
    for (uint32_t d = 1; d < depth; ++d) e = e->next;
    return e;
}

void MoveTop(VariableStack* destination, VariableStack* source) {
    StackEntry* e = source->top;
    source->top = e->next;
    --source->count;
    e->next = destination->top;
    destination->top = e;
    ++destination->count;
}

void PushUndefined(VariableStack* stack, uint32_t n) {
    if (n > 0) PopEntries(stack, n, 1);
    PushValue(stack, CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0), Ownership::OwnsTokenAndVariable, false);
}
