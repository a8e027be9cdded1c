// interp/stack.cpp — the variable stack: entries from a free list, released by ownership.
// A pushed value token lives inside its entry, so a push is one free-list pop (inline in
// interp/stack.h); the operations with checks and loops are here.
#include <cstdlib>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "interp/stack.h"

// Keeps the evaluation stack's entries in circulation: released entries go onto one free list
// shared by every stack, and pushes take them from there. A batch is allocated only when that list
// is empty. Popping releases what an entry owns according to its ownership, while moving an entry
// between stacks only relinks it.
StackEntry* FreeStackEntries = nullptr;

StackEntry* RefillStackEntries() {
    constexpr int Batch = Limits::StackEntryBatch;
    auto* chunk = static_cast<StackEntry*>(CheckedAlloc(sizeof(StackEntry) * Batch));
    for (int i = 0; i < Batch; ++i) {
        // Set once per entry: PushValue later fills in only the variable, so a recycled entry
        // relies on these fields staying unchanged.
        chunk[i].ownToken.code = TokenCode::Value;
        chunk[i].ownToken.prev = chunk[i].ownToken.next = chunk[i].ownToken.link = nullptr;
        chunk[i].next = i + 1 < Batch ? &chunk[i + 1] : nullptr;
    }
    // Overwrites the list head, so call this only when the free list is empty.
    FreeStackEntries = &chunk[1];
    return &chunk[0];
}

void ClearStack(VariableStack* stack, bool freeRecord) {
    StackEntry* e = stack->top;
    while (e != nullptr) {
        // Read before the release, which reuses next for the free list.
        StackEntry* below = e->next;
        ReleaseStackEntry(e);
        e = below;
    }
    stack->top = nullptr;
    stack->count = 0;
    if (freeRecord) free(stack);
}

void PopEntries(VariableStack* stack, uint32_t n, uint32_t depth) {
    if (n == 0) return;
    if (depth == 0 || stack->count < n + depth - 1)
        ReportError(58, static_cast<int>(n + depth - 1), static_cast<int>(stack->count));
    // With entries A, B, C from the top, n 1 and depth 2, link stops at A's next; B goes and A
    // leads to C.
    StackEntry** link = &stack->top;
    for (uint32_t d = 1; d < depth; ++d) link = &(*link)->next;
    for (uint32_t i = 0; i < n; ++i) {
        StackEntry* e = *link;
        *link = e->next;
        ReleaseStackEntry(e);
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

// Ownership travels with the entry; source must not be empty.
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

void PushPlaceholder(VariableStack* stack, uint32_t n, bool isLvalue) {
    static CodeToken placeholder = {TokenCode::Value, {nullptr}, nullptr, nullptr, nullptr};
    if (placeholder.value.variable == nullptr)
        placeholder.value.variable = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    if (n > 0) PopEntries(stack, n, 1);
    PushEntry(stack, &placeholder, Ownership::Borrowed, isLvalue);
}
