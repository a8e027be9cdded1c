// interp/plan/chain.cpp — calls inside expressions: the operands of one level of the walk,
// computed as numbers while they are numbers and handed to the general walk where it stands
// when one is not. Relies on the expression plans (build.cpp, run.cpp) and on the walk's own continuation.
//
// The general walk evaluates "x0 op1 x1 op2 x2 ..." in one frame of its operator loop: each pass
// applies one operator to the value so far and a right operand that takes the operators of a
// higher level with it, so after every pass the frame's stack holds one value, and during a pass
// whose right operand is a call it holds [value so far, operator] under the call's arguments. A
// chain keeps the operands of one such frame: expression plans, and calls with no operator of a
// higher level after them (the walk then applies the operator to the call's result at once).
//
// Before its first call a chain changes nothing, so it declines like any plan. After a call it
// cannot: when a result, an operand or an operator is not what the chain computes (a string
// result, a division by zero, a variable that a call turned into a float), it pushes what the
// general walk would hold at that point — the entries of the frame below (an assignment's target
// and operator), the value so far, the operator, the call's result — and the walk goes on from
// there with ResumeEvaluation, so every message and every further step is the walk's own.
//
// Order of reads: the walk pushes a variable as itself and reads it when its operator is
// applied, after the right operand (and any call in it) has run. So a first operand that is a
// single variable and is followed by a call is read after that call; every other operand that
// is read before a call is one the walk turns into a new value first (an operator applied, or a
// literal), and reading it early changes nothing.
#include "base/messages.h"
#include "interp/plan/place.h"

namespace {

constexpr int32_t MaxLinks = Limits::PlanSteps;

inline bool IsCallToken(const CodeToken* t) {
    int32_t c = CodeOf(t);
    return c == TokenCode::Call || c == TokenCode::ResolvedCall;
}

// The first operand's plan is a single read of a variable (no literal, element or member).
bool IsVariableRead(const NumberPlan* plan, const CodeToken* t) {
    if (plan->count != 1 || plan->shape != PlanShape::Read) return false;
    if (t->code != TokenCode::Value && t->code != TokenCode::LocalSlot) return false;
    PlanStepKind k = plan->steps[0].kind;
    return k == PlanStepKind::Global || k == PlanStepKind::Local || k == PlanStepKind::Parameter;
}

// Moves the top entry aside, so that entries can be pushed below it, and back.
inline StackEntry* LiftTop(VariableStack* stack) {
    StackEntry* e = stack->top;
    stack->top = e->next;
    --stack->count;
    return e;
}
inline void LowerTop(VariableStack* stack, StackEntry* e) {
    e->next = stack->top;
    stack->top = e;
    ++stack->count;
}

// The entries of the frame below the chain's own: an assignment's target and operator.
void PushFrameBelow(ScriptFunction* context, const ChainFrame& frame) {
    if (frame.target == nullptr) return;
    if (frame.elementBlock != nullptr)
        PushValue(frame.stack, ElementVariable(frame.elementBlock, frame.elementIndex), Ownership::OwnsTokenAndVariable,
                  true);
    else
        PushOperandEntry(context, frame.stack, frame.target);
    PushEntry(frame.stack, frame.op, Ownership::Borrowed, false);
}

inline void PushNumber(VariableStack* stack, Number value) {
    PushValue(stack, NewNumberValue(value), Ownership::OwnsTokenAndVariable, false);
}

}  // namespace

const ChainPlan* BuildChain(CodeToken* start, CodeToken* end, int32_t minLevel) {
    if constexpr (!ShortcutsEnabled) return nullptr;
    ChainLink links[MaxLinks];
    int32_t count = 0;
    bool calls = false;
    CodeToken* p = start;
    CodeToken* last;
    // The first operand: a call (whatever follows it), or an operand alone.
    if (p == nullptr || p == end) return nullptr;
    if (IsCallToken(p)) {
        links[count++] = {0, nullptr, p, nullptr};
        calls = true;
        last = p->link;
        p = PeekNext(last);
    } else {
        const NumberPlan* plan = KeptNumberPlan(p, end, 13);
        if (plan->count == 0) return nullptr;
        links[count++] = {0, nullptr, nullptr, plan};
        last = plan->last;
        p = plan->after;
    }
    for (;;) {
        int32_t code = CodeOf(p);
        int32_t level = TokenLevel(code);
        if (level <= minLevel || (code >= TokenCode::Not && code <= TokenCode::UnaryMinus)) break;
        if (level < 3 || level > 12 || count == MaxLinks) return nullptr;  // assignments, ?:, ++, --, [, .
        CodeToken* q = PeekNext(p);
        if (q == nullptr || q == end) return nullptr;
        if (IsCallToken(q)) {
            // Applied to the call's result at once (as TryDirectRightOperand does) when nothing of a
            // higher level follows it; && and || would decide first whether to call.
            CodeToken* after = PeekNext(q->link);
            if (TokenLevel(CodeOf(after)) > level || code == TokenCode::LogicalAnd || code == TokenCode::LogicalOr)
                return nullptr;
            links[count++] = {code, p, q, nullptr};
            calls = true;
            last = q->link;
            p = after;
        } else {
            const NumberPlan* plan = KeptNumberPlan(q, end, level);
            if (plan->count == 0) return nullptr;
            links[count++] = {code, p, nullptr, plan};
            last = plan->last;
            p = plan->after;
        }
    }
    if (!calls) return nullptr;
    bool deferFirst = false;
    if (links[0].plan != nullptr && count > 1 && links[1].call != nullptr && !links[0].plan->computed) {
        // A variable's own value before a call: read after the call, as the walk reads it.
        if (!IsVariableRead(links[0].plan, start)) return nullptr;
        deferFirst = true;
    }
    auto* chain = static_cast<ChainPlan*>(PlanStorage(sizeof(ChainPlan) + sizeof(ChainLink) * count));
    auto* kept = reinterpret_cast<ChainLink*>(chain + 1);
    for (int32_t i = 0; i < count; ++i) kept[i] = links[i];
    chain->count = count;
    chain->lone = count == 1 ? links[0].call : nullptr;
    chain->firstCall = nullptr;
    for (int32_t i = count - 1; i >= 0; --i)
        if (links[i].call != nullptr) chain->firstCall = links[i].call;
    chain->deferFirst = deferFirst;
    chain->visited = last;
    chain->next = FollowNext(last, &chain->visited);
    chain->links = kept;
    return chain;
}

void ResumeAfterCall(ScriptFunction* context, const ChainFrame& frame, const ChainPlan* chain, CodeToken** position,
                     bool* success, int* hasValue) {
    // The walk has the result as its operand and goes on after the call's ")".
    VariableStack* stack = frame.stack;
    StackEntry* result = LiftTop(stack);
    PushFrameBelow(context, frame);
    LowerTop(stack, result);
    CodeToken* pos = chain->links[0].call->link;
    *success = ResumeEvaluation(context, stack, &pos, frame.end, hasValue, frame.stopAtSemicolon, frame.allowComma,
                                false);
    *position = pos;
}

CodeToken* ChainNext(const ChainPlan* chain, const CodeToken** visited) {
    *visited = chain->visited;
    return chain->next;
}

bool RunPureChain(ScriptFunction* context, const ChainPlan* chain, Number* value) {
    if constexpr (!ShortcutsEnabled) return false;
    const CodeToken* before = LastVisitedToken;
    Number acc = IntNumber(0);
    for (const ChainLink *k = chain->links, *stop = k + chain->count; k != stop; ++k) {
        Number r;
        bool ok = k->call != nullptr ? LeafCallNumber(context, k->call, &r) : RunPlan(context, k->plan, &r);
        if (!ok || (k != chain->links && !NumberBinary(k->code, acc, r, &r))) {
            LastVisitedToken = before;
            return false;
        }
        acc = r;
    }
    *value = acc;
    LastVisitedToken = chain->visited;
    return true;
}

ChainOutcome RunChain(ScriptFunction* context, const ChainFrame& frame, const ChainPlan* chain, Number* value,
                      CodeToken** position, bool* success, int* hasValue) {
    if (PureChainValue(context, chain, value)) {
        *position = chain->next;
        return ChainOutcome::Value;
    }
    VariableStack* stack = frame.stack;
    CodeToken* start = nullptr;  // the first operand's token, when it is deferred
    const Variable* deferred = nullptr;
    Number acc = IntNumber(0);
    bool called = false;
    const ChainLink* k = chain->links;
    CodeToken* pos;
    if (k->call != nullptr) {
        called = true;
        if (!CallForNumber(context, stack, k->call, &acc)) {
            if (chain->count == 1) return ChainOutcome::Result;
            ResumeAfterCall(context, frame, chain, position, success, hasValue);
            return ChainOutcome::Resumed;
        }
    } else if (chain->deferFirst) {
        start = k->plan->steps[0].token;
        deferred = PlainVariable(context, start);
        if (deferred == nullptr) return ChainOutcome::Declined;
    } else if (!RunPlan(context, k->plan, &acc)) {
        return ChainOutcome::Declined;
    }
    const ChainLink* stop = chain->links + chain->count;
    for (++k; k != stop; ++k) {
        Number r;
        if (k->call == nullptr) {
            if (RunPlan(context, k->plan, &r) && NumberBinary(k->code, acc, r, &acc)) continue;
            if (!called) return ChainOutcome::Declined;
            // The walk stands on the operator with the value so far, and applies it itself.
            PushFrameBelow(context, frame);
            PushNumber(stack, acc);
            LastVisitedToken = k->op;
            pos = k->op;
            *success = ResumeEvaluation(context, stack, &pos, frame.end, hasValue, frame.stopAtSemicolon,
                                        frame.allowComma, true);
            *position = pos;
            return ChainOutcome::Resumed;
        }
        called = true;
        bool taken = CallForNumber(context, stack, k->call, &r);
        bool left = true;
        if (deferred != nullptr) {
            left = ReadScalarNumber(deferred, &acc);
            if (left) deferred = nullptr;
        }
        if (taken && left && NumberBinary(k->code, acc, r, &acc)) continue;
        // The walk holds the value so far, the operator and the call's result, stands after the
        // call's ")" and applies the operator.
        StackEntry* result = taken ? nullptr : LiftTop(stack);
        PushFrameBelow(context, frame);
        if (deferred != nullptr)
            PushOperandEntry(context, stack, start);
        else
            PushNumber(stack, acc);
        PushEntry(stack, k->op, Ownership::Borrowed, false);
        if (taken)
            PushNumber(stack, r);
        else
            LowerTop(stack, result);
        pos = NextToken(k->call->link);
        ApplyOperator(stack);
        *success = ResumeEvaluation(context, stack, &pos, frame.end, hasValue, frame.stopAtSemicolon,
                                    frame.allowComma, true);
        *position = pos;
        return ChainOutcome::Resumed;
    }
    *value = acc;
    LastVisitedToken = chain->visited;
    *position = chain->next;
    return ChainOutcome::Value;
}
