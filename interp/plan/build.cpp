// interp/plan/build.cpp — storage of plans, and the building of expression plans: what the
// tokens of an expression of bytes, integers and floats say, decoded at its first run and kept
// on its first token.
//
// An expression made of numeric scalars (literals, globals, environment names, locals and
// parameters), elements of arrays of any shape and members of structures reached by any access
// path, parentheses and operators without side effects is computed without the stack. A plan
// records what the tokens say (which operands, which operators, where the expression ends and
// where the walk would then stand); what the values are is checked each time it runs. A run
// visits no token and changes nothing, so when a value is of another type, undefined, missing
// or a zero divisor, it gives up and the general walk evaluates the expression from its start
// with all its checks and messages. Tokens whose shape is no such expression get a plan that
// says so (and where it stopped), so that they are never decoded again.
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "interp/plan/plan.h"

namespace {

constexpr int32_t MaxSteps = Limits::PlanSteps;
constexpr int32_t MaxNesting = Limits::PlanNesting;

// ---- Storage: plans live as long as the code they describe --------------------------------
char* ArenaNext = nullptr;
size_t ArenaLeft = 0;

void* ArenaAllocate(size_t size) {
    size = (size + 7) & ~static_cast<size_t>(7);
    if (size > ArenaLeft) {
        size_t chunk = size > Limits::PlanArenaChunk ? size : Limits::PlanArenaChunk;
        ArenaNext = static_cast<char*>(CheckedAlloc(chunk));
        ArenaLeft = chunk;
    }
    void* p = ArenaNext;
    ArenaNext += size;
    ArenaLeft -= size;
    return p;
}

// ---- Building ------------------------------------------------------------------------------
struct PlanBuilder {
    PlanStep steps[MaxSteps];
    bool target[MaxSteps + 1];  // a Branch or Jump goes on at this step
    Accessor accessors[MaxSteps];
    int32_t count;
    int32_t accessorCount;
    int32_t nesting;   // recursion of the builder
    bool computed;     // an operator applied or a literal read
    CodeToken* last;   // the last token so far
    CodeToken* declinedAt;
};

bool Emit(PlanBuilder* b, PlanStepKind kind, int32_t code, CodeToken* token) {
    if (b->count == MaxSteps) return false;
    PlanStep& s = b->steps[b->count++];
    s.kind = kind;
    s.pathLength = 0;
    s.constantRight = false;
    s.code = code;
    s.operand = IntNumber(0);
    s.token = token;
    s.path = nullptr;
    return true;
}

bool Decline(PlanBuilder* b, CodeToken* at) {
    if (b->declinedAt == nullptr) b->declinedAt = at;
    return false;
}

bool BuildExpression(PlanBuilder* b, CodeToken*& p, CodeToken* end, int32_t minLevel);
bool BuildConditional(PlanBuilder* b, CodeToken*& p);

// "x[i][j].m..." from the variable token t, p then after the path: the steps of the indices
// in order, then one Access step. A "[" or "." after an operand of another kind (a call, a
// parenthesis) is left to the walk.
bool BuildAccess(PlanBuilder* b, CodeToken*& p, CodeToken* t) {
    // The path is gathered apart and kept in one piece: an index may hold paths of its own.
    Accessor path[MaxSteps];
    int32_t length = 0;
    int32_t indices = 0;
    bool computed = b->computed;  // what an index computes does not make the element a copy
    CodeToken* last = t;
    for (CodeToken* q = PeekNext(t);; q = PeekNext(last)) {
        int32_t c = CodeOf(q);
        if (c != TokenCode::IndexOpen && c != TokenCode::Member) break;
        if (length == MaxSteps) return Decline(b, q);
        Accessor& a = path[length++];
        a.cache = {nullptr, nullptr, 0};
        a.place = 0;
        if (c == TokenCode::IndexOpen) {
            CodeToken* close = q->link;
            CodeToken* r = PeekNext(q);
            if (r == close || !BuildExpression(b, r, close, 0) || r != close) return Decline(b, q);
            a.isIndex = true;
            a.site = {nullptr, 0, 0, nullptr};
            ++indices;
            last = close;
        } else {
            const char* name = q->value.text;
            if (name == nullptr || name[0] == '\0') return Decline(b, q);
            a.isIndex = false;
            a.site = MemberSiteOf(name);
            last = q;
        }
    }
    b->computed = computed;
    if (b->accessorCount + length > MaxSteps || !Emit(b, PlanStepKind::Access, indices, t)) return Decline(b, t);
    PlanStep& s = b->steps[b->count - 1];
    s.path = b->accessors + b->accessorCount;
    s.pathLength = static_cast<uint8_t>(length);
    for (int32_t k = 0; k < length; ++k) b->accessors[b->accessorCount++] = path[k];
    b->last = last;
    p = PeekNext(last);
    return true;
}

bool BuildOperand(PlanBuilder* b, CodeToken*& p, CodeToken* end) {
    CodeToken* t = p;
    if (t == nullptr || t == end || ++b->nesting > MaxNesting) return Decline(b, t);
    bool ok = false;
    switch (t->code) {
    case TokenCode::Value:
    case TokenCode::LocalSlot: {
        CodeToken* next = PeekNext(t);
        int32_t c = CodeOf(next);
        if (c == TokenCode::IndexOpen || c == TokenCode::Member) {
            ok = BuildAccess(b, p, t);
        } else {
            if (t->code == TokenCode::Value) {
                const Variable* v = t->value.variable;
                if (v->name == nullptr) {
                    // A literal never changes: a number is the step's constant, anything else
                    // (a string) no operand of a plan.
                    Number n;
                    if (!ReadScalarNumber(v, &n)) break;
                    ok = Emit(b, PlanStepKind::Constant, 0, t);
                    if (ok) b->steps[b->count - 1].operand = n;
                    b->computed = true;
                } else {
                    ok = Emit(b, PlanStepKind::Global, 0, t);
                }
            } else if (t->value.number < 0) {
                ok = Emit(b, PlanStepKind::Parameter, -t->value.number, t);
            } else {
                ok = Emit(b, PlanStepKind::Local, t->value.number, t);
            }
            b->last = t;
            p = next;
        }
        break;
    }
    case TokenCode::GroupOpen: {
        CodeToken* close = t->link;
        CodeToken* q = PeekNext(t);
        if (q == close || !BuildExpression(b, q, close, 0) || q != close) break;
        b->last = close;
        p = PeekNext(close);
        // A "[" or "." after a parenthesis is the walk's.
        ok = CodeOf(p) != TokenCode::IndexOpen && CodeOf(p) != TokenCode::Member;
        break;
    }
    case TokenCode::UnaryMinus:
    case TokenCode::UnaryPlus:
    case TokenCode::Not:
    case TokenCode::Complement: {
        CodeToken* q = PeekNext(t);
        // The operand of a prefix operator takes the postfix operators with it: none is pure.
        if (!BuildOperand(b, q, end) || TokenLevel(CodeOf(q)) > 13) break;
        if (!Emit(b, PlanStepKind::Unary, t->code, t)) break;
        b->computed = true;
        p = q;
        ok = true;
        break;
    }
    default:
        break;
    }
    --b->nesting;
    return ok || Decline(b, t);
}

// "cond ? a : b" with the condition's steps already made and p on the "?": a Branch past the
// first branch, the first branch, a Jump past the second, the second branch. Each branch is
// walked by EvaluateConditional on a stack of its own, with no end and the comma allowed: it
// takes every operator, so the first must stop at the ":" and the second at a token of level
// 0 that is no comma. The value is a variable's own unless both branches compute theirs.
bool BuildConditional(PlanBuilder* b, CodeToken*& p) {
    int32_t branch = b->count;
    if (!Emit(b, PlanStepKind::Branch, 0, p)) return Decline(b, p);
    CodeToken* q = PeekNext(p);
    b->computed = false;
    if (!BuildExpression(b, q, nullptr, 0) || CodeOf(q) != TokenCode::ConditionalColon) return Decline(b, q);
    bool firstComputed = b->computed;
    int32_t jump = b->count;
    if (!Emit(b, PlanStepKind::Jump, 0, q)) return Decline(b, q);
    b->steps[branch].code = b->count;
    b->target[b->count] = true;
    q = PeekNext(q);
    b->computed = false;
    if (!BuildExpression(b, q, nullptr, 0) || CodeOf(q) == TokenCode::Comma) return Decline(b, q);
    b->steps[jump].code = b->count;
    b->target[b->count] = true;
    b->computed = firstComputed && b->computed;
    p = q;
    return true;
}

inline bool IsVariableStep(const PlanStep& s) {
    return s.kind == PlanStepKind::Global || s.kind == PlanStepKind::Local || s.kind == PlanStepKind::Parameter;
}

// "v == 0", "v != 0" (or "0 == v"...) with a variable alone on one side and the integer 0 on the
// other, left and right being the steps from those positions: one NullTest step, which also
// takes arrays (a pointer compared with NULL).
bool BuildNullTest(PlanBuilder* b, int32_t left, int32_t right, int32_t code) {
    if (right - left != 1 || b->count - right != 1) return false;
    const PlanStep& l = b->steps[left];
    const PlanStep& r = b->steps[right];
    auto zero = [](const PlanStep& s) {
        return s.kind == PlanStepKind::Constant && s.operand.type == TypeCode::Int && s.operand.i == 0;
    };
    const PlanStep* variable = IsVariableStep(l) && zero(r) ? &l : zero(l) && IsVariableStep(r) ? &r : nullptr;
    if (variable == nullptr) return false;
    CodeToken* token = variable->token;
    b->count = left;
    return Emit(b, PlanStepKind::NullTest, code, token);
}

bool BuildExpression(PlanBuilder* b, CodeToken*& p, CodeToken* end, int32_t minLevel) {
    int32_t left = b->count;
    if (!BuildOperand(b, p, end)) return false;
    for (;;) {
        int32_t code = CodeOf(p);
        int32_t level = TokenLevel(code);
        if (level <= minLevel) break;
        if (code >= TokenCode::Not && code <= TokenCode::UnaryMinus) break;  // ends the expression
        if (code == TokenCode::Question) {
            if (!BuildConditional(b, p)) return false;
            continue;
        }
        if (level < 3 || level > 12) return Decline(b, p);  // assignments, ++, --, [ and .
        CodeToken* q = PeekNext(p);
        int32_t right = b->count;
        if (!BuildExpression(b, q, end, level)) return false;
        bool nullTest = (code == TokenCode::Equal || code == TokenCode::NotEqual) && BuildNullTest(b, left, right, code);
        PlanStepKind kind = BinaryStepKind(code);
        if (!IsBinaryStep(kind)) return Decline(b, p);
        if (nullTest) {
        } else if (b->count - right == 1 && b->steps[right].kind == PlanStepKind::Constant && !b->target[right] &&
                   !b->target[b->count]) {
            // A literal as the right operand: one step with the operator (no step goes on at
            // either of the two).
            PlanStep& c = b->steps[right];
            c.kind = kind;
            c.constantRight = true;
            c.code = code;
            c.token = p;
        } else if (!Emit(b, kind, code, p)) {
            return Decline(b, p);
        }
        b->computed = true;
        p = q;
    }
    return true;
}

// Fills plan (its steps included) for the expression at start; false when the tokens are no
// such expression. The steps stay in the builder.
bool Build(PlanBuilder* b, NumberPlan* plan, CodeToken* start, CodeToken* end, int32_t minLevel) {
    b->count = b->nesting = b->accessorCount = 0;
    for (bool& t : b->target) t = false;
    b->computed = false;
    b->last = nullptr;
    b->declinedAt = nullptr;
    plan->header.next = nullptr;
    plan->header.kind = PlanKind::Expression;
    plan->minLevel = static_cast<int8_t>(minLevel);
    plan->end = end;
    plan->count = 0;
    plan->shape = PlanShape::General;
    plan->computed = false;
    plan->specialised = plan->misses = 0;
    plan->typed = nullptr;
    plan->last = plan->after = plan->next = nullptr;
    plan->visited = nullptr;
    plan->declinedAt = nullptr;
    plan->steps = b->steps;
    CodeToken* p = start;
    if (!BuildExpression(b, p, end, minLevel)) {
        plan->declinedAt = b->declinedAt != nullptr ? b->declinedAt : start;
        return false;
    }
    plan->count = static_cast<uint8_t>(b->count);
    auto read = [&](int32_t i) { return IsReadStep(b->steps[i].kind); };
    if (b->count == 1 && read(0))
        plan->shape = PlanShape::Read;
    else if (b->count == 3 && read(0) && read(1) && IsBinaryStep(b->steps[2].kind) && !b->steps[2].constantRight)
        plan->shape = PlanShape::ReadOpRead;
    else if (b->count == 2 && read(0) && b->steps[1].constantRight)
        plan->shape = PlanShape::ReadOpConstant;
    plan->computed = b->computed;
    plan->last = b->last;
    plan->after = p;
    // Where NextToken(last) goes and what it visits on the way, decided by the tokens alone.
    plan->next = FollowNext(b->last, &plan->visited);
    return true;
}

// A plan kept for good: its steps and access paths copied next to it.
NumberPlan* KeepPlan(const PlanBuilder& b, const NumberPlan& plan) {
    size_t size = sizeof(NumberPlan) + sizeof(PlanStep) * plan.count + sizeof(Accessor) * b.accessorCount;
    auto* kept = static_cast<NumberPlan*>(ArenaAllocate(size));
    *kept = plan;
    auto* steps = reinterpret_cast<PlanStep*>(kept + 1);
    auto* accessors = reinterpret_cast<Accessor*>(steps + plan.count);
    memcpy(steps, plan.steps, sizeof(PlanStep) * plan.count);
    memcpy(static_cast<void*>(accessors), b.accessors, sizeof(Accessor) * b.accessorCount);
    for (int32_t i = 0; i < plan.count; ++i)
        if (steps[i].path != nullptr) steps[i].path = accessors + (steps[i].path - b.accessors);
    kept->steps = plan.count > 0 ? steps : nullptr;
    return kept;
}

NumberPlan* BuildKept(CodeToken* start, CodeToken* end, int32_t minLevel) {
    PlanBuilder b;
    NumberPlan plan;
    Build(&b, &plan, start, end, minLevel);
    return KeepPlan(b, plan);
}

}  // namespace

void Attach(CodeToken* t, PlanHeader* plan) {
    plan->next = PlanList(t);
    if (t->code == TokenCode::GroupOpen)
        t->value.pointer = plan;
    else
        t->link = reinterpret_cast<CodeToken*>(plan);
}

CodeToken* FollowNext(CodeToken* t, const CodeToken** visited) {
    t = t->next;
    while (t != nullptr && t->code <= 3) {
        *visited = t;
        t = t->next;
    }
    if (t != nullptr) *visited = t;
    return t;
}

const NumberPlan* KeptNumberPlan(CodeToken* start, CodeToken* end, int32_t minLevel) {
    return BuildKept(start, end, minLevel);
}

void* PlanStorage(size_t size) { return ArenaAllocate(size); }

PlanHeader* FindPlan(const CodeToken* t, PlanKind kind) {
    for (PlanHeader* h = PlanList(t); h != nullptr; h = h->next)
        if (h->kind == kind) return h;
    return nullptr;
}

const NumberPlan* NumberPlanAt(CodeToken* t, CodeToken* end, int32_t minLevel) {
    for (PlanHeader* h = PlanList(t); h != nullptr; h = h->next) {
        auto* plan = reinterpret_cast<NumberPlan*>(h);
        if (h->kind == PlanKind::Expression && plan->end == end && plan->minLevel == minLevel) return plan;
    }
    NumberPlan* plan = BuildKept(t, end, minLevel);
    Attach(t, &plan->header);
    return plan;
}
