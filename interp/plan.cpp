// interp/plan.cpp — plans: what the tokens of an integer expression or of a statement say,
// decoded once while running and kept on the first token (or keyword) of that code.
//
// An expression made only of integer scalars (literals, globals, environment names, locals
// and parameters), elements of one-dimensional integer and byte arrays, existing integer
// members, parentheses and operators without side effects is computed directly, without the
// stack. A plan records what the tokens say (which operands, which operators, where the
// expression ends and where the walk would then stand); what the values are is checked each
// time it runs. A run visits no token and changes nothing, so when a value is of another type,
// undefined, missing or a zero divisor, it gives up and the general walk evaluates the
// expression from its start with all its checks and messages. Tokens whose shape is no such
// expression get a plan that says so. Statement plans (assignments, x++ and x--, conditions,
// for loops, returns, call arguments, statements walked over) build on the same steps.
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/stackcheck.h"
#include "interp/plan.h"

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
    int32_t count;
    int32_t nesting;   // recursion of the builder
    bool computed;     // an operator applied or a literal read
    CodeToken* last;   // the last token so far
};

bool Emit(PlanBuilder* b, PlanStepKind kind, int32_t code, CodeToken* token, const char* name) {
    if (b->count == MaxSteps) return false;
    PlanStep& s = b->steps[b->count++];
    s.kind = kind;
    s.code = code;
    s.token = token;
    s.name = name;
    s.operand = 0;
    s.cache = {nullptr, nullptr, 0};
    return true;
}

bool BuildExpression(PlanBuilder* b, CodeToken*& p, CodeToken* end, int32_t minLevel);
bool BuildConditional(PlanBuilder* b, CodeToken*& p);

// The step of an element or member operand of p whose last token is last; another index or
// member after it is left to the general walk.
bool FinishAccess(PlanBuilder* b, CodeToken*& p, CodeToken* last, PlanStepKind kind, const char* name) {
    CodeToken* after = PeekNext(last);
    int32_t c = CodeOf(after);
    if (c == TokenCode::IndexOpen || c == TokenCode::Member) return false;
    if (!Emit(b, kind, 0, p, name)) return false;
    b->last = last;
    p = after;
    return true;
}

// x[i]: the index's steps, then the element.
bool BuildElement(PlanBuilder* b, CodeToken*& p, CodeToken* open) {
    CodeToken* close = open->link;
    CodeToken* q = PeekNext(open);
    bool computed = b->computed;  // what the index computes does not make the element a copy
    if (q == close || !BuildExpression(b, q, close, 0) || q != close) return false;
    b->computed = computed;
    return FinishAccess(b, p, close, PlanStepKind::Element, nullptr);
}

// s.m.
bool BuildMember(PlanBuilder* b, CodeToken*& p, CodeToken* member) {
    const char* name = member->value.text;
    if (name == nullptr || name[0] == '\0') return false;
    return FinishAccess(b, p, member, PlanStepKind::Member, name);
}

bool BuildOperand(PlanBuilder* b, CodeToken*& p, CodeToken* end) {
    CodeToken* t = p;
    if (t == nullptr || t == end || ++b->nesting > MaxNesting) return false;
    bool ok = false;
    switch (t->code) {
    case TokenCode::Value:
    case TokenCode::LocalSlot: {
        CodeToken* next = PeekNext(t);
        int32_t c = CodeOf(next);
        if (c == TokenCode::IndexOpen) {
            ok = BuildElement(b, p, next);
        } else if (c == TokenCode::Member) {
            ok = BuildMember(b, p, next);
        } else {
            if (t->code == TokenCode::Value) {
                const Variable* v = t->value.variable;
                if (v->name == nullptr && TypeOf(v) == TypeCode::Int && IsScalar(v))
                    ok = Emit(b, PlanStepKind::Constant, GetInt(v), t, nullptr);
                else
                    ok = Emit(b, PlanStepKind::Global, 0, t, nullptr);
                if (v->name == nullptr) b->computed = true;  // a literal
            } else if (t->value.number < 0) {
                ok = Emit(b, PlanStepKind::Parameter, -t->value.number, t, nullptr);
            } else {
                ok = Emit(b, PlanStepKind::Local, t->value.number, t, nullptr);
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
        ok = true;
        break;
    }
    case TokenCode::UnaryMinus:
    case TokenCode::UnaryPlus:
    case TokenCode::Not:
    case TokenCode::Complement: {
        CodeToken* q = PeekNext(t);
        // The operand of a prefix operator takes the postfix operators with it: none is pure.
        if (!BuildOperand(b, q, end) || TokenLevel(CodeOf(q)) > 13) break;
        if (!Emit(b, PlanStepKind::Unary, t->code, t, nullptr)) break;
        b->computed = true;
        p = q;
        ok = true;
        break;
    }
    default:
        break;
    }
    --b->nesting;
    return ok;
}

// The step kind of a binary operator of levels 3 to 12 (Constant for none).
PlanStepKind BinaryStepKind(int32_t code) {
    switch (code) {
#define TAMRO_STEP_CASE(name) \
    case TokenCode::name: return PlanStepKind::name;
        TAMRO_PURE_OPERATORS(TAMRO_STEP_CASE)
#undef TAMRO_STEP_CASE
    default: return PlanStepKind::Constant;
    }
}

// "cond ? a : b" with the condition's steps already made and p on the "?": a Branch past the
// first branch, the first branch, a Jump past the second, the second branch. Each branch is
// walked by EvaluateConditional on a stack of its own, with no end and the comma allowed: it
// takes every operator, so the first must stop at the ":" and the second at a token of level
// 0 that is no comma. The value is a variable's own unless both branches compute theirs.
bool BuildConditional(PlanBuilder* b, CodeToken*& p) {
    int32_t branch = b->count;
    if (!Emit(b, PlanStepKind::Branch, 0, p, nullptr)) return false;
    CodeToken* q = PeekNext(p);
    b->computed = false;
    if (!BuildExpression(b, q, nullptr, 0) || CodeOf(q) != TokenCode::ConditionalColon) return false;
    bool firstComputed = b->computed;
    int32_t jump = b->count;
    if (!Emit(b, PlanStepKind::Jump, 0, q, nullptr)) return false;
    b->steps[branch].code = b->count;
    b->target[b->count] = true;
    q = PeekNext(q);
    b->computed = false;
    if (!BuildExpression(b, q, nullptr, 0) || CodeOf(q) == TokenCode::Comma) return false;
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
// takes arrays (a pointer compared with NULL) and floats.
bool BuildNullTest(PlanBuilder* b, int32_t left, int32_t right, int32_t code) {
    if (right - left != 1 || b->count - right != 1) return false;
    const PlanStep& l = b->steps[left];
    const PlanStep& r = b->steps[right];
    auto zero = [](const PlanStep& s) { return s.kind == PlanStepKind::Constant && s.code == 0; };
    const PlanStep* variable = IsVariableStep(l) && zero(r) ? &l : zero(l) && IsVariableStep(r) ? &r : nullptr;
    if (variable == nullptr) return false;
    CodeToken* token = variable->token;
    b->count = left;
    return Emit(b, PlanStepKind::NullTest, code, token, nullptr);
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
        if (level < 3 || level > 12) return false;  // assignments, ++, --, [ and .
        CodeToken* q = PeekNext(p);
        int32_t right = b->count;
        if (!BuildExpression(b, q, end, level)) return false;
        bool nullTest = (code == TokenCode::Equal || code == TokenCode::NotEqual) && BuildNullTest(b, left, right, code);
        PlanStepKind kind = BinaryStepKind(code);
        if (!IsBinaryStep(kind)) return false;
        if (nullTest) {
        } else if (b->count - right == 1 && b->steps[right].kind == PlanStepKind::Constant && !b->target[right] &&
                   !b->target[b->count]) {
            // An integer literal as the right operand: one step with the operator (no step goes on
            // at either of the two).
            PlanStep& c = b->steps[right];
            c.operand = c.code;
            c.kind = PlanStepKind::BinaryConstant;
            c.code = code;
            c.token = p;
        } else if (!Emit(b, kind, code, p, nullptr)) {
            return false;
        }
        b->computed = true;
        p = q;
    }
    return true;
}

// Fills plan (its steps included) for the expression at start; false when the tokens are no
// integer expression. The steps stay in the builder.
bool Build(PlanBuilder* b, IntegerPlan* plan, CodeToken* start, CodeToken* end, int32_t minLevel) {
    b->count = b->nesting = 0;
    for (bool& t : b->target) t = false;
    b->computed = false;
    b->last = nullptr;
    plan->header.next = nullptr;
    plan->header.kind = PlanKind::Expression;
    plan->minLevel = static_cast<int8_t>(minLevel);
    plan->end = end;
    plan->count = 0;
    plan->shape = PlanShape::General;
    plan->computed = false;
    plan->last = plan->after = plan->next = nullptr;
    plan->visited = nullptr;
    plan->steps = b->steps;
    CodeToken* p = start;
    if (!BuildExpression(b, p, end, minLevel)) return false;
    plan->count = static_cast<uint8_t>(b->count);
    auto read = [&](int32_t i) { return b->steps[i].kind <= PlanStepKind::Parameter; };
    bool elements = false;
    for (int32_t i = 0; i < b->count; ++i) elements |= b->steps[i].kind == PlanStepKind::Element;
    if (b->count == 1 && read(0))
        plan->shape = PlanShape::Read;
    else if (b->count == 3 && read(0) && read(1) && IsBinaryStep(b->steps[2].kind))
        plan->shape = PlanShape::ReadOpRead;
    else if (b->count == 2 && read(0) && b->steps[1].kind == PlanStepKind::BinaryConstant)
        plan->shape = PlanShape::ReadOpConstant;
    else if (!elements)
        plan->shape = PlanShape::Words;
    plan->computed = b->computed;
    plan->last = b->last;
    plan->after = p;
    // Where NextToken(last) goes and what it visits on the way, decided by the tokens alone.
    plan->next = FollowNext(b->last, &plan->visited);
    return true;
}

// A plan kept for good: its steps copied next to it.
IntegerPlan* KeepPlan(const IntegerPlan& plan) {
    auto* kept = static_cast<IntegerPlan*>(ArenaAllocate(sizeof(IntegerPlan) + sizeof(PlanStep) * plan.count));
    *kept = plan;
    auto* steps = reinterpret_cast<PlanStep*>(kept + 1);
    memcpy(steps, plan.steps, sizeof(PlanStep) * plan.count);
    kept->steps = steps;
    return kept;
}

IntegerPlan* BuildKept(CodeToken* start, CodeToken* end, int32_t minLevel) {
    PlanBuilder b;
    IntegerPlan plan;
    Build(&b, &plan, start, end, minLevel);
    return KeepPlan(plan);
}

void Attach(CodeToken* t, PlanHeader* plan) {
    plan->next = PlanList(t);
    t->link = reinterpret_cast<CodeToken*>(plan);
}

// A new plan of that kind, zeroed but for its kind, kept on t.
template <typename P>
P* NewPlan(CodeToken* t, PlanKind kind) {
    auto* plan = static_cast<P*>(ArenaAllocate(sizeof(P)));
    *plan = P{};
    plan->header.kind = kind;
    Attach(t, &plan->header);
    return plan;
}

// The plan of a parenthesis that begins an expression, for which the "(" cannot hold it.
PlanBuilder ScratchBuilder;
IntegerPlan ScratchPlan;

}  // namespace

CodeToken* FollowNext(CodeToken* t, const CodeToken** visited) {
    t = t->next;
    while (t != nullptr && t->code <= 3) {
        *visited = t;
        t = t->next;
    }
    if (t != nullptr) *visited = t;
    return t;
}

const IntegerPlan* KeptIntegerPlan(CodeToken* start, CodeToken* end, int32_t minLevel) {
    return BuildKept(start, end, minLevel);
}

void* PlanStorage(size_t size) { return ArenaAllocate(size); }

PlanHeader* FindPlan(const CodeToken* t, PlanKind kind) {
    for (PlanHeader* h = PlanList(t); h != nullptr; h = h->next)
        if (h->kind == kind) return h;
    return nullptr;
}

const IntegerPlan* IntegerPlanAt(CodeToken* t, CodeToken* end, int32_t minLevel) {
    if (HoldsPlans(t->code)) {
        for (PlanHeader* h = PlanList(t); h != nullptr; h = h->next) {
            auto* plan = reinterpret_cast<IntegerPlan*>(h);
            if (h->kind == PlanKind::Expression && plan->end == end && plan->minLevel == minLevel) return plan;
        }
        IntegerPlan* plan = BuildKept(t, end, minLevel);
        Attach(t, &plan->header);
        return plan;
    }
    Build(&ScratchBuilder, &ScratchPlan, t, end, minLevel);
    return &ScratchPlan;
}

namespace {

// The steps of a plan. Bytes: whether values may be bytes (only an element of a byte array
// makes one), so that a plan without elements keeps no byte marks at all.
template <bool Bytes>
bool RunSteps(ScriptFunction* context, const IntegerPlan* plan, int32_t* value, bool* isByte) {
    int32_t values[MaxSteps];
    [[maybe_unused]] bool bytes[Bytes ? MaxSteps : 1];
    auto mark = [&](int32_t i, bool b) {
        if constexpr (Bytes) bytes[i] = b;
    };
    auto isByteAt = [&](int32_t i) {
        if constexpr (Bytes) return bytes[i];
        return false;
    };
    int32_t n = 0;
    const PlanStep* s = plan->steps;
    const PlanStep* stop = s + plan->count;
    for (; s != stop; ++s) {
        switch (s->kind) {
        case PlanStepKind::Constant:
        case PlanStepKind::Global:
        case PlanStepKind::Local:
        case PlanStepKind::Parameter:
            if (!ReadPlanStep(context, s, &values[n])) return false;
            mark(n++, false);
            break;
        case PlanStepKind::Element: {
            if constexpr (!Bytes) return false;
            // x[i] of a one-dimensional integer or byte array whose element i exists (reading a
            // missing element would grow the array, which only the general walk does).
            const Variable* a = PlainVariable(context, s->token);
            if (a == nullptr || a->isElement || a->block->dimensions != 1) return false;
            const DataBlock* b = a->block;
            if ((b->type != TypeCode::Int && b->type != TypeCode::Byte) || b->data == nullptr) return false;
            int64_t at = static_cast<int64_t>(a->offset) + values[n - 1] - b->minIndex;
            if (at < 0 || at >= b->count) return false;
            if (b->type == TypeCode::Int) {
                values[n - 1] = reinterpret_cast<const int32_t*>(b->data)[at];
                mark(n - 1, false);
            } else {
                values[n - 1] = b->data[at];
                mark(n - 1, true);
            }
            break;
        }
        case PlanStepKind::Member: {
            // s.m of a structure scalar whose member m exists and is an integer scalar (reading
            // a missing member would create it, which only the general walk does).
            const Variable* v = PlainVariable(context, s->token);
            if (v == nullptr || !IsScalar(v) || v->block->type != TypeCode::Struct) return false;
            const Variable* m = CachedMember(MembersOf(v), s->name, &s->cache);
            if (m == nullptr || m->block->type != TypeCode::Int || !IsScalar(m)) return false;
            values[n] = m->isElement ? GetInt(m) : m->block->inlineElement.intValue;
            mark(n++, false);
            break;
        }
        // Byte results follow the operators' type rule: two bytes give a byte (8-bit
        // wrap-around), a byte with an integer gives an integer.
#define TAMRO_BINARY_STEP(name)                                                       \
        case PlanStepKind::name: {                                                   \
            --n;                                                                     \
            bool both = isByteAt(n - 1) && isByteAt(n);                              \
            int32_t r;                                                               \
            if (!PureOperation<TokenCode::name>(values[n - 1], values[n], &r, &both)) \
                return false; /* a zero divisor */                                   \
            values[n - 1] = both ? (r & 0xFF) : r;                                   \
            mark(n - 1, both);                                                       \
            break;                                                                   \
        }
        TAMRO_PURE_OPERATORS(TAMRO_BINARY_STEP)
#undef TAMRO_BINARY_STEP
        case PlanStepKind::BinaryConstant: {
            // The operator with an integer literal as its right operand (never a byte).
            bool both = false;
            if (!PureBinary(s->code, values[n - 1], s->operand, &values[n - 1], &both)) return false;
            mark(n - 1, false);
            break;
        }
        case PlanStepKind::Unary: {
            bool b = isByteAt(n - 1);
            PureUnary(s->code, values[n - 1], &values[n - 1], &b);
            mark(n - 1, b);
            break;
        }
        case PlanStepKind::NullTest: {
            // CompareValues with the number 0: a number by its value (a float NaN equals nothing),
            // an array by whether it is null; anything else is left to the walk.
            const Variable* v = PlainVariable(context, s->token);
            if (v == nullptr) return false;
            const DataBlock* b = v->block;
            bool isZero;
            if (b->dimensions == v->isElement) {
                if (b->type == TypeCode::Int || b->type == TypeCode::Byte)
                    isZero = GetInt(v) == 0;
                else if (b->type == TypeCode::Float)
                    isZero = GetFloat(v) == 0.0f;
                else
                    return false;
            } else if (IsPlainArray(v)) {
                isZero = b->data == nullptr;
            } else {
                return false;
            }
            values[n] = (s->code == TokenCode::Equal) == isZero;
            mark(n++, false);
            break;
        }
        // ?: as EvaluateConditional takes it: the condition's truth (an integer or a byte is
        // true unless 0) chooses the branch; the other one has no effects to make.
        case PlanStepKind::Branch:
            if (values[--n] == 0) s = plan->steps + s->code - 1;
            break;
        case PlanStepKind::Jump:
            s = plan->steps + s->code - 1;
            break;
        }
    }
    *value = values[0];
    *isByte = isByteAt(0);
    return true;
}

}  // namespace

bool RunIntegerPlan(ScriptFunction* context, const IntegerPlan* plan, int32_t* value, bool* isByte) {
    if (plan->shape == PlanShape::Words) return RunSteps<false>(context, plan, value, isByte);
    return RunSteps<true>(context, plan, value, isByte);
}

// ---- Integer assignment statements -----------------------------------------------------------
enum class TargetKind : uint8_t { Whole, Element, Member };
enum class AssignmentForm : uint8_t {
    None,    // the tokens are no such statement
    Chain,   // "variable op= chain;" (RunChainAssignment)
    Assign,  // "target op= right;"
    Step,    // "x++;" or "x--;" on a variable
};

// What the tokens say about an integer assignment statement.
struct AssignmentPlan {
    PlanHeader header;
    AssignmentForm form;
    TargetKind target;
    int32_t code;               // the assignment operator; for a step, the delta
    CodeToken* token;           // the statement's first token
    const char* member;         // TargetKind::Member
    mutable MemberCache cache;  // TargetKind::Member
    const IntegerPlan* index;   // TargetKind::Element
    const IntegerPlan* right;   // or null for a chain
    const ChainPlan* chain;     // a right side with calls (no member target), or null
    CodeToken* op;              // the assignment operator's token
    CodeToken* position;        // the token after the statement
    const CodeToken* visited;   // LastVisitedToken after the walk of it (null: unchanged)
};

namespace {

// The plan of the statement at t, kept on t.
AssignmentPlan* BuildAssignment(CodeToken* t) {
    auto* plan = NewPlan<AssignmentPlan>(t, PlanKind::Assignment);
    plan->token = t;
    if (t->code != TokenCode::Value && t->code != TokenCode::LocalSlot) return plan;
    if (t->code == TokenCode::Value && t->value.variable->name == nullptr) return plan;  // a literal
    CodeToken* p = PeekNext(t);
    int32_t c = CodeOf(p);
    if (c == TokenCode::Increment || c == TokenCode::Decrement) {
        // "x++;" and "x--;": the old value that the walk would leave is dropped at once, so only
        // the step remains on an integer variable.
        int32_t a = CodeOf(PeekNext(p));
        if (!EndsExpression(a)) return plan;
        plan->form = AssignmentForm::Step;
        plan->code = c == TokenCode::Increment ? 1 : -1;
        FollowNext(t, &plan->visited);
        plan->position = FollowNext(p, &plan->visited);
        if (a == TokenCode::Semicolon) plan->position = FollowNext(plan->position, &plan->visited);
        return plan;
    }
    if (c == TokenCode::IndexOpen) {
        CodeToken* close = p->link;
        CodeToken* q = PeekNext(p);
        if (q == close) return plan;
        IntegerPlan* index = BuildKept(q, close, 0);
        if (index->count == 0 || index->after != close) return plan;
        plan->index = index;
        plan->target = TargetKind::Element;
        p = PeekNext(close);
    } else if (c == TokenCode::Member) {
        const char* name = p->value.text;
        if (name == nullptr || name[0] == '\0') return plan;
        plan->member = name;
        plan->target = TargetKind::Member;
        p = PeekNext(p);
    }
    int32_t code = CodeOf(p);
    if (TokenLevel(code) != 1) return plan;
    CodeToken* q = PeekNext(p);
    if (q == nullptr) return plan;
    plan->op = p;
    IntegerPlan* right = BuildKept(q, nullptr, 1);
    if (right->count == 0) {
        // A right side with calls, on a variable or an element: "target op= chain;".
        const ChainPlan* chain = plan->target != TargetKind::Member ? BuildChain(q, nullptr, 1) : nullptr;
        if (chain == nullptr) return plan;
        const CodeToken* visited = nullptr;
        CodeToken* next = ChainNext(chain, &visited);
        if (!EndsExpression(CodeOf(next))) return plan;
        plan->form = AssignmentForm::Chain;
        plan->code = code;
        plan->chain = chain;
        plan->visited = visited;
        plan->position = next;
        if (CodeOf(next) == TokenCode::Semicolon) plan->position = FollowNext(next, &plan->visited);
        return plan;
    }
    int32_t after = CodeOf(right->after);
    if ((code == TokenCode::Assign && after == TokenCode::Assign) || TokenLevel(after) != 0 ||
        after == TokenCode::Comma)
        return plan;
    plan->form = AssignmentForm::Assign;
    plan->code = code;
    plan->right = right;
    // The walk ends where the general one ends: past the expression, and past a ";" after it.
    plan->visited = right->visited;
    plan->position = right->next;
    if (after == TokenCode::Semicolon) plan->position = FollowNext(plan->position, &plan->visited);
    return plan;
}

}  // namespace

namespace {

// The rest of the statement's walk once the general walk holds the target, the operator and the
// value on stack, standing at p (on the token after the value).
bool FinishAssignmentWalk(ScriptFunction* context, VariableStack* stack, CodeToken* p, CodeToken** position) {
    ApplyOperator(stack);
    int hasValue = 0;
    if (!ResumeEvaluation(context, stack, &p, nullptr, &hasValue, true, true, true))
        ReportError(66, static_cast<unsigned>(CodeOf(p)));
    if (hasValue) PopTop(stack);
    *position = p;
    return true;
}

bool StoreChainValue(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, Variable* v,
                     int32_t value, bool isByte, CodeToken* p, CodeToken** position);
bool StoreChainElement(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, Variable* element,
                       int32_t value, bool isByte, CodeToken* p, CodeToken** position);
bool RunChainAssignmentOn(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                          CodeToken** position);

}  // namespace

bool AssignNewScalar(ScriptFunction* context, const AssignmentPlan* plan, CodeToken** position) {
    if (plan->form != AssignmentForm::Assign || plan->code != TokenCode::Assign) return false;
    Variable* target = const_cast<Variable*>(PlainVariable(context, plan->token));
    if (plan->target == TargetKind::Member && target != nullptr) {
        if (!IsScalar(target) || target->block->type != TypeCode::Struct) return false;
        target = CachedMember(MembersOf(target), plan->member, &plan->cache);
        if (target == nullptr) return false;
    } else if (plan->target != TargetKind::Whole) {
        return false;
    }
    if (target == nullptr) {
        // A local that this activation has not used yet.
        if (plan->token->code != TokenCode::LocalSlot || plan->token->value.number < 0) return false;
    } else if (target->isElement || target->block->dimensions != 0 || TypeOf(target) != TypeCode::Unknown) {
        return false;
    }
    int32_t right;
    bool rightByte;
    if (!RunPlan(context, plan->right, &right, &rightByte)) return false;
    if (target == nullptr) target = LocalVariable(context, plan->token->value.number);
    SetType(target->block, rightByte ? TypeCode::Byte : TypeCode::Int);
    PastPlan(plan->right);
    if (rightByte)
        SetByte(target, static_cast<uint8_t>(right));
    else
        SetInt(target, right);
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}

bool RunChainAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                        CodeToken** position) {
    return plan->form == AssignmentForm::Chain && RunChainAssignmentOn(context, stack, plan, position);
}

namespace {

// "target op= chain;" on a variable. The walk pushes the target first and reads it when the
// operator is applied, after every call of the right side: so does the chain.
bool RunChainAssignmentOn(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                          CodeToken** position) {
    CodeToken* t = plan->token;
    int32_t code = plan->code;
    Variable* v = const_cast<Variable*>(PlainVariable(context, t));
    Variable* element = nullptr;
    if (plan->target == TargetKind::Element) {
        // a[i]: the walk makes the element reference (growing the array to hold it) before the
        // right side runs, and assigns through it afterwards, wherever the array has gone.
        if (v == nullptr) return false;
        DataBlock* b = v->block;
        int32_t index;
        bool indexByte;
        if (v->isElement || b->dimensions != 1 || (b->type != TypeCode::Int && b->type != TypeCode::Byte) ||
            b->data == nullptr || !RunPlan(context, plan->index, &index, &indexByte))
            return false;
        int64_t at = static_cast<int64_t>(v->offset) + index;
        if (at < INT32_MIN || at > INT32_MAX) return false;
        if (at < b->minIndex || at >= static_cast<int64_t>(b->minIndex) + b->count)
            EnsureRange(b, static_cast<int32_t>(at), 1, false);
        element = MakeReference(nullptr, nullptr, v, index, true);
    } else if (v == nullptr && (code != TokenCode::Assign || t->code != TokenCode::LocalSlot || t->value.number < 0)) {
        // A local not used yet in this activation is made by the walk when it is pushed; only
        // "=" can give it a value.
        return false;
    }
    ChainFrame frame = {stack, t, plan->op, element, nullptr, false, true};
    int32_t value;
    bool isByte, ok;
    int hasValue;
    CodeToken* p;
    ChainOutcome outcome;
    if (CodeToken* call = plan->chain->lone) {
        // A call alone, the commonest chain: RunChain's first step.
        outcome = ChainOutcome::Result;
        if (CallForNumber(context, stack, call, &value, &isByte)) {
            outcome = ChainOutcome::Value;
            p = ChainNext(plan->chain, &LastVisitedToken);
        }
    } else {
        outcome = RunChain(context, frame, plan->chain, &value, &isByte, &p, &ok, &hasValue);
    }
    switch (outcome) {
    case ChainOutcome::Declined:
        if (element != nullptr) DestroyVariable(element, true);
        return false;
    case ChainOutcome::Result:
        if (code == TokenCode::Assign) {
            // "target = f(...);": the walk stands after the call's ")" and applies "=" as its row
            // says (the right side defined, anything assigned), the value then dropped.
            ChainNext(plan->chain, &LastVisitedToken);
            Variable* result = EntryVariable(stack->top);
            IsDefined(result, true);
            if (element != nullptr)
                Assign(element, result);
            else
                Assign(v != nullptr ? v : LocalVariable(context, t->value.number), result);
            PopTop(stack);
            if (element != nullptr) DestroyVariable(element, true);
            break;
        }
        ResumeAfterCall(context, frame, plan->chain, &p, &ok, &hasValue);
        [[fallthrough]];
    case ChainOutcome::Resumed:
        if (!ok || !hasValue) ReportError(38);
        return FinishAssignmentWalk(context, stack, p, position);
    case ChainOutcome::Value:
        if (element != nullptr) {
            if (!StoreChainElement(context, stack, plan, element, value, isByte, p, position)) return true;
            DestroyVariable(element, true);
            break;
        }
        if (v == nullptr) v = LocalVariable(context, t->value.number);
        if (!StoreChainValue(context, stack, plan, v, value, isByte, p, position)) return true;
        break;
    }
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}

// The same through an element reference of an integer or byte array; the push of anything else
// hands the reference to the stack.
bool StoreChainElement(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, Variable* element,
                       int32_t value, bool isByte, CodeToken* p, CodeToken** position) {
    int32_t code = plan->code;
    TypeCode type = TypeOf(element);
    if (type == TypeCode::Int && IsScalar(element)) {
        SetInt(element, AssignedInteger(code, GetInt(element), value));
    } else if (type == TypeCode::Byte && IsScalar(element) && code == TokenCode::Assign) {
        SetByte(element, static_cast<uint8_t>(value));
    } else {
        PushValue(stack, element, Ownership::OwnsTokenAndVariable, true);
        PushEntry(stack, plan->op, Ownership::Borrowed, false);
        PushValue(stack, NewIntegerValue(value, isByte), Ownership::OwnsTokenAndVariable, false);
        FinishAssignmentWalk(context, stack, p, position);
        return false;
    }
    return true;
}

// Stores the chain's number into the variable as "=" or the compound operator does; anything else
// the walk does (false, *position then past the statement).
bool StoreChainValue(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan, Variable* v,
                     int32_t value, bool isByte, CodeToken* p, CodeToken** position) {
    int32_t code = plan->code;
    DataBlock* b = v->block;
    bool scalar = !v->isElement && b->dimensions == 0;
    if (scalar && b->type == TypeCode::Int) {
        b->inlineElement.intValue = AssignedInteger(code, b->inlineElement.intValue, value);
    } else if (scalar && code == TokenCode::Assign && b->type != TypeCode::Struct) {
        // A number into a number keeps the target's type; an undefined one takes the value's.
        if (b->type == TypeCode::Unknown) SetType(b, isByte ? TypeCode::Byte : TypeCode::Int);
        if (b->type == TypeCode::Byte)
            SetByte(v, static_cast<uint8_t>(value));
        else if (b->type == TypeCode::Float)
            SetFloat(v, static_cast<float>(value));
        else
            SetInt(v, value);
    } else {
        // Anything else as the walk assigns it: the target, the operator and the value pushed.
        PushOperandEntry(context, stack, plan->token);
        PushEntry(stack, plan->op, Ownership::Borrowed, false);
        PushValue(stack, NewIntegerValue(value, isByte), Ownership::OwnsTokenAndVariable, false);
        FinishAssignmentWalk(context, stack, p, position);
        return false;
    }
    return true;
}

}  // namespace

const AssignmentPlan* AssignmentPlanAt(CodeToken* t) {
    if (PlanHeader* h = FindPlan(t, PlanKind::Assignment)) return reinterpret_cast<AssignmentPlan*>(h);
    return BuildAssignment(t);
}

bool RunAssignment(ScriptFunction* context, const AssignmentPlan* plan, CodeToken** position) {
    if (plan->form < AssignmentForm::Assign) return false;  // no such statement, or a chain
    Variable* v = const_cast<Variable*>(PlainVariable(context, plan->token));
    if (v == nullptr) return false;
    int32_t code = plan->code;
    if (plan->form == AssignmentForm::Step) {
        if (TypeOf(v) != TypeCode::Int || !IsScalar(v)) return false;
        SetInt(v, static_cast<int32_t>(static_cast<uint32_t>(GetInt(v)) + static_cast<uint32_t>(code)));
    } else if (plan->target == TargetKind::Element) {
        DataBlock* b = v->block;
        if (v->isElement || b->dimensions != 1 || (b->type != TypeCode::Int && b->type != TypeCode::Byte) ||
            b->data == nullptr)
            return false;
        int32_t index, right;
        bool indexByte, rightByte;
        if (!RunPlan(context, plan->index, &index, &indexByte)) return false;
        int64_t at = static_cast<int64_t>(v->offset) + index;
        if (at < INT32_MIN || at > INT32_MAX) return false;
        // The element comes into being as the general walk's reference would make it; the
        // rest of the statement cannot undo that, whichever walk finishes it.
        if (at < b->minIndex || at >= static_cast<int64_t>(b->minIndex) + b->count)
            EnsureRange(b, static_cast<int32_t>(at), 1, false);
        if (code != TokenCode::Assign && b->type != TypeCode::Int) return false;
        if (!RunPlan(context, plan->right, &right, &rightByte)) return false;
        // The walk stands past the right side while the value is stored: a division by zero
        // in a compound assignment is reported there.
        PastPlan(plan->right);
        if (b->isString) {
            // A string's element goes through SetByte, which keeps the terminator.
            Variable element = {nullptr, b, static_cast<int32_t>(at), 1};
            SetByte(&element, static_cast<uint8_t>(right));
        } else {
            // The element exists (it was checked or made above): stored in place.
            uint8_t* address = ElementAddress(b, static_cast<int32_t>(at));
            if (b->type == TypeCode::Byte) {
                *address = static_cast<uint8_t>(right);
            } else {
                int32_t old;
                memcpy(&old, address, sizeof old);
                int32_t value = AssignedInteger(code, old, right);
                memcpy(address, &value, sizeof value);
            }
        }
    } else {
        Variable* target = v;
        if (plan->target == TargetKind::Member) {
            if (!IsScalar(v) || v->block->type != TypeCode::Struct) return false;
            target = CachedMember(MembersOf(v), plan->member, &plan->cache);
            if (target == nullptr) return false;
        }
        if (!IsScalar(target) || !IsNumericType(TypeOf(target))) return false;
        if (code != TokenCode::Assign && TypeOf(target) != TypeCode::Int) return false;
        int32_t right;
        bool rightByte;
        if (!RunPlan(context, plan->right, &right, &rightByte)) return false;
        // The walk stands past the right side while the value is stored: a division by zero
        // in a compound assignment is reported there.
        PastPlan(plan->right);
        switch (TypeOf(target)) {
        case TypeCode::Byte: SetByte(target, static_cast<uint8_t>(right)); break;
        case TypeCode::Float: SetFloat(target, static_cast<float>(right)); break;
        default:
            SetInt(target, AssignedInteger(code, GetInt(target), right));
            break;
        }
    }
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}

// ---- Conditions, loops and returns ---------------------------------------------------------
namespace {

// A condition that is a variable alone is true as "v != 0" is (TruthValue gives the same for
// numbers and arrays): read so, it takes arrays and floats too.
void AsTruth(IntegerPlan* plan) {
    if (plan->count != 1 || !IsVariableStep(plan->steps[0])) return;
    auto* step = const_cast<PlanStep*>(plan->steps);
    step->kind = PlanStepKind::NullTest;
    step->code = TokenCode::NotEqual;
    plan->shape = PlanShape::Words;
}

}  // namespace

const ConditionPlan* ConditionPlanAt(CodeToken* keyword) {
    if (PlanHeader* h = FindPlan(keyword, PlanKind::Condition)) return reinterpret_cast<ConditionPlan*>(h);
    auto* plan = NewPlan<ConditionPlan>(keyword, PlanKind::Condition);
    // "(condition)" followed by the statement, as EvaluateCondition takes it directly.
    CodeToken* open = PeekNext(keyword);
    if (CodeOf(open) != TokenCode::GroupOpen) return plan;
    CodeToken* close = open->link;
    if (!ConditionStandsAlone(close)) return plan;
    CodeToken* q = PeekNext(open);
    if (q == close) return plan;
    if (q->code == TokenCode::Call || q->code == TokenCode::ResolvedCall) {
        CodeToken* op = PeekNext(q->link);
        if (op == close) {
            // The call alone: its result's truth.
            plan->call = q;
            plan->close = close;
            plan->next = FollowNext(close, &plan->visited);
            return plan;
        }
        // A call and an integer joined by an operator without side effects or short circuit.
        int32_t level = TokenLevel(CodeOf(op));
        if (level < 5 || level > 12) return plan;
        CodeToken* r = PeekNext(op);
        if (r == close || !(HoldsPlans(CodeOf(r)) || CodeOf(r) == TokenCode::GroupOpen)) return plan;
        IntegerPlan* right = BuildKept(r, close, level);
        if (right->count == 0 || right->after != close) return plan;
        plan->call = q;
        plan->op = op->code;
        plan->right = right;
        plan->close = close;
        plan->next = FollowNext(close, &plan->visited);
        return plan;
    }
    IntegerPlan* inside = BuildKept(q, close, 0);
    if (inside->count == 0 || inside->after != close) return plan;
    AsTruth(inside);
    plan->inside = inside;
    plan->next = FollowNext(close, &plan->visited);
    return plan;
}

bool CallCondition(ScriptFunction* context, VariableStack* stack, const ConditionPlan* plan, bool* truth,
                   CodeToken** position) {
    // The walk of the inside as EvaluateCondition makes it, up to the call's result.
    CodeToken* call = NextToken(*position);
    if (StackExhausted()) ReportError(67);
    int32_t a, b, r;
    bool aByte, bByte, rByte;
    if (CallForNumber(context, stack, call, &a, &aByte)) {
        if (plan->right == nullptr || (RunPlan(context, plan->right, &b, &bByte) &&
                                       ApplyPureStep(plan->op, a, aByte, b, bByte, &r, &rByte))) {
            *truth = plan->right == nullptr ? a != 0 : r != 0;
            if (plan->visited != nullptr) LastVisitedToken = plan->visited;
            *position = plan->next;
            return true;
        }
        // The walk goes on with the number as its operand.
        PushValue(stack, NewIntegerValue(a, aByte), Ownership::OwnsTokenAndVariable, false);
    } else if (plan->right == nullptr) {
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->next;
        *truth = TruthValue(EntryVariable(stack->top));
        PopTop(stack);
        return true;
    } else if ((plan->op == TokenCode::Equal || plan->op == TokenCode::NotEqual) &&
               IsPlainArray(EntryVariable(stack->top)) && RunPlan(context, plan->right, &b, &bByte) && b == 0) {
        // "(f(...) == 0)" of an array: CompareValues finds it equal to the null number when it is null.
        bool isNull = EntryVariable(stack->top)->block->data == nullptr;
        *truth = plan->op == TokenCode::Equal ? isNull : !isNull;
        PopTop(stack);
        if (plan->visited != nullptr) LastVisitedToken = plan->visited;
        *position = plan->next;
        return true;
    }
    // Anything else: the walk goes on from the call's result as the general one would.
    CodeToken* pos = call->link;
    int hasValue = 0;
    if (!ContinueEvaluation(context, stack, &pos, plan->close, &hasValue) || pos != plan->close) ReportError(39);
    *position = NextToken(plan->close);
    if (!hasValue) ReportError(37);
    *truth = TruthValue(EntryVariable(stack->top));
    PopTop(stack);
    return true;
}

const ForPlan* ForPlanAt(CodeToken* keyword, CodeToken* test, CodeToken* close, CodeToken* body) {
    if (PlanHeader* h = FindPlan(keyword, PlanKind::For)) return reinterpret_cast<ForPlan*>(h);
    auto* plan = NewPlan<ForPlan>(keyword, PlanKind::For);
    // The test as the loop computes it: a whole integer expression ending at its ";".
    if (HoldsPlans(CodeOf(test))) {
        IntegerPlan* t = BuildKept(test, nullptr, 0);
        if (t->count > 0 && CodeOf(t->after) == TokenCode::Semicolon) {
            AsTruth(t);
            plan->test = t;
        }
    }
    if (HoldsPlans(CodeOf(body))) plan->body = AssignmentPlanAt(body);
    if (plan->test != nullptr) {
        CodeToken* increment = PeekNext(plan->test->after);
        if (increment != close && HoldsPlans(CodeOf(increment))) plan->increment = AssignmentPlanAt(increment);
    }
    return plan;
}

const ReturnPlan* ReturnPlanAt(CodeToken* keyword) {
    if (PlanHeader* h = FindPlan(keyword, PlanKind::Return)) return reinterpret_cast<ReturnPlan*>(h);
    auto* plan = NewPlan<ReturnPlan>(keyword, PlanKind::Return);
    // "return integer-expression;" as WholeIntegerExpression takes it.
    CodeToken* start = PeekNext(keyword);
    int32_t c = CodeOf(start);
    bool call = c == TokenCode::Call || c == TokenCode::ResolvedCall;
    if (!call && !HoldsPlans(c) && c != TokenCode::GroupOpen) return plan;
    IntegerPlan* value = call ? nullptr : BuildKept(start, nullptr, 0);
    if (value == nullptr || value->count == 0) {
        // "return chain;": the value has calls in it.
        const ChainPlan* chain = BuildChain(start, nullptr, 0);
        if (chain == nullptr) return plan;
        CodeToken* next = ChainNext(chain, &plan->visited);
        if (!EndsExpression(CodeOf(next))) return plan;
        plan->chain = chain;
        plan->position = next;
        if (CodeOf(next) == TokenCode::Semicolon) plan->position = FollowNext(next, &plan->visited);
        return plan;
    }
    if (CodeOf(value->after) == TokenCode::Comma) return plan;
    plan->value = value;
    // The last token the general walk visits: past the expression, or its last token when
    // nothing follows it.
    plan->visited = value->visited != nullptr ? value->visited : value->last;
    plan->position = value->next;
    if (CodeOf(value->next) == TokenCode::Semicolon) plan->position = FollowNext(value->next, &plan->visited);
    return plan;
}

void KeepSkipPlan(CodeToken* t, CodeToken* position, const CodeToken* visited) {
    auto* plan = NewPlan<SkipPlan>(t, PlanKind::Skip);
    plan->position = position;
    plan->visited = visited;
}

namespace {

// The token after the argument that begins at p: its separator or the call's ")" (null when
// the tokens are not well formed). Bracketed tokens are stepped over whole.
CodeToken* ArgumentEnd(CodeToken* p, CodeToken* close) {
    while (p != nullptr && p != close && p->code != TokenCode::ArgumentComma) {
        switch (p->code) {
        case TokenCode::GroupOpen:
        case TokenCode::IndexOpen:
        case TokenCode::BlockOpen:
        case TokenCode::Call:
        case TokenCode::ResolvedCall:
            p = p->link;
            break;
        default:
            break;
        }
        if (p != nullptr) p = PeekNext(p);
    }
    return p;
}

}  // namespace

const CallPlan* CallPlanAt(CodeToken* first, CodeToken* close) {
    if (const CallPlan* kept = KeptCallPlan(close)) return kept;
    auto* plan = static_cast<CallPlan*>(ArenaAllocate(sizeof(CallPlan)));
    *plan = CallPlan{};
    close->value.pointer = plan;
    int32_t count = 0;
    for (CodeToken* p = first; p != close;) {
        CodeToken* end = ArgumentEnd(p, close);
        if (end == nullptr || end == p || count == 255) return plan;
        ++count;
        if (end == close) break;
        p = PeekNext(end);
        // A separator right before the ")": left to the general walk, which reports the
        // missing argument.
        if (p == nullptr || p == close) return plan;
    }
    auto* arguments = static_cast<ArgumentPlan*>(ArenaAllocate(sizeof(ArgumentPlan) * static_cast<size_t>(count)));
    CodeToken* p = first;
    for (int32_t k = 0; k < count; ++k) {
        ArgumentPlan& a = arguments[k];
        CodeToken* end = ArgumentEnd(p, close);
        a = {ArgumentKind::General, false, 0, p, nullptr, nullptr, end, nullptr};
        int32_t c = p->code;
        if ((c == TokenCode::Value || c == TokenCode::LocalSlot) && PeekNext(p) == end) {
            a.kind = c == TokenCode::Value ? ArgumentKind::Value : ArgumentKind::Local;
            a.lvalue = c == TokenCode::LocalSlot || p->value.variable->name != nullptr;
            const Variable* v = p->value.variable;
            if (c == TokenCode::Value && !a.lvalue && IsScalar(v) && TypeOf(v) == TypeCode::Int) {
                a.kind = ArgumentKind::Literal;  // a literal never changes
                a.number = GetInt(v);
            }
            FollowNext(p, &a.visited);
        } else if ((c == TokenCode::Call || c == TokenCode::ResolvedCall) && PeekNext(p->link) == end) {
            a.kind = ArgumentKind::Call;
        } else if (HoldsPlans(c) || c == TokenCode::GroupOpen) {
            IntegerPlan* integer = BuildKept(p, close, 0);
            if (integer->count > 0 && integer->computed && integer->after == end) {
                a.kind = ArgumentKind::Integer;
                a.integer = integer;
                a.visited = integer->visited;
            }
        }
        if (end != close) p = FollowNext(end, &a.separatorVisited);
    }
    plan->arguments = arguments;
    plan->count = count;
    return plan;
}

bool RunRarerAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                        CodeToken** position) {
    return RunChainAssignment(context, stack, plan, position) || AssignNewScalar(context, plan, position);
}

bool IntegerAssignmentStatement(ScriptFunction* context, VariableStack* stack, CodeToken** position) {
    CodeToken* t = *position;
    if (!HoldsPlans(t->code)) return false;
    const auto* plan = KeptPlan<AssignmentPlan>(t, PlanKind::Assignment);
    if (plan == nullptr) plan = AssignmentPlanAt(t);
    if (plan->form == AssignmentForm::Chain) return RunChainAssignmentOn(context, stack, plan, position);
    return RunAssignment(context, plan, position) || AssignNewScalar(context, plan, position);
}
