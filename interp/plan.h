// interp/plan.h — plans: what the tokens of an integer expression or of a statement say,
// decoded once and kept on the code; private to interp/ (the shortcuts beside the general walk).
#pragma once
#include <cstdint>

#include "interp/evaluate.h"

// Integer expressions computed without the stack (see plan.cpp): on success the value
// (isByte when its type is byte), p at the token after the expression and w->plan on the plan
// that computed it (PastExpression moves past it as NextToken would). Nothing is visited or changed, so on failure the general walk starts afresh.
struct IntegerPlan;
struct IntegerWalk {
    ScriptFunction* context;
    const IntegerPlan* plan;  // the plan that computed it
    bool computed;            // an operator applied or a literal read: the value is no variable's own
};

// The Variable a value or local-slot token stands for when it can be read without effects
// (a parameter that was passed, a local slot that exists), or null.
[[gnu::always_inline]] inline const Variable* PlainVariable(ScriptFunction* context, const CodeToken* t) {
    if (t->code == TokenCode::Value) return t->value.variable;
    int32_t index = t->value.number;
    if (index < 0) return -index > Frame.argumentCount ? nullptr : ArgumentBelow(Frame.argumentCount + index);
    return context->locals[index];
}

// Plans: what the tokens of an integer expression or an integer assignment statement say,
// decoded at its first run and kept on its first token. A value, local-slot or prefix-operator
// token has no partner, so its link field holds the list of its plans (null until one is
// made); what the values are is checked at every run.
enum class PlanKind : uint8_t { Expression, Assignment, Condition, For, Return, Call, Skip };
struct PlanHeader {
    PlanHeader* next;  // the token's next plan
    PlanKind kind;
};
inline bool HoldsPlans(int32_t code) {
    return code == TokenCode::Value || code == TokenCode::LocalSlot ||
           (code >= TokenCode::Not && code <= TokenCode::UnaryMinus);
}
inline PlanHeader* PlanList(const CodeToken* t) { return reinterpret_cast<PlanHeader*>(t->link); }
// The plan of that kind kept on t (the first one), or null.
PlanHeader* FindPlan(const CodeToken* t, PlanKind kind);
// The same, looked for first where it nearly always is: at the head of the list.
template <typename P>
inline const P* KeptPlan(const CodeToken* t, PlanKind kind) {
    const PlanHeader* h = PlanList(t);
    if (h == nullptr || h->kind != kind) [[unlikely]]
        h = FindPlan(t, kind);
    return reinterpret_cast<const P*>(h);
}

// One step of an integer plan, which pushes and pops values like the stack would.
enum class PlanStepKind : uint8_t {
    Constant,   // code: an integer literal's value (a literal never changes)
    Global,     // token: a value token; pushes its integer scalar
    Local,      // code: the local slot
    Parameter,  // code: the parameter number
    Element,    // token: the array's token; replaces the index on top by the element
    Member,     // token: the structure's token, name: the member
    Unary,      // code: the prefix operator
    Branch,     // code: the step to go on at when the value on top (popped) is 0 ("?" of ?:)
    Jump,       // code: the step to go on at (the end of ?:'s first branch)
    // The pure binary operators, one kind each (code: the operator): two values become one.
#define TAMRO_STEP_KIND(name) name,
    TAMRO_PURE_OPERATORS(TAMRO_STEP_KIND)
#undef TAMRO_STEP_KIND
};
inline bool IsBinaryStep(PlanStepKind kind) { return kind >= PlanStepKind::LogicalOr; }
// Where a member was last found: good while the list and MemberGeneration stay the same.
struct MemberCache {
    const MemberList* list;
    Variable* member;
    uint32_t generation;
};
// The member of that name in list (null when absent), found again only when the list or its
// members changed.
inline Variable* CachedMember(MemberList* list, const char* name, MemberCache* cache) {
    if (list == cache->list && cache->generation == MemberGeneration) [[likely]]
        return cache->member;
    Variable* m = FindMember(list, name, false, TypeCode::Unknown, 0);
    if (m != nullptr) *cache = {list, m, MemberGeneration};
    return m;
}

struct PlanStep {
    PlanStepKind kind;
    int32_t code;
    CodeToken* token;
    const char* name;
    mutable MemberCache cache;  // Member
};
// Plans of the commonest forms run inline.
enum class PlanShape : uint8_t {
    General,
    Read,          // one Constant, Global, Local or Parameter step
    ReadOpRead,    // two of them and a Binary step
};
// The integer expression beginning at a token, ending before end with no operator of level
// minLevel or lower after it. count 0: the tokens are no integer expression.
struct IntegerPlan {
    PlanHeader header;
    bool computed;     // what IntegerWalk::computed becomes
    int8_t minLevel;
    uint8_t count;
    PlanShape shape;
    CodeToken* end;
    CodeToken* last;   // the expression's last token
    CodeToken* after;  // the token after it
    CodeToken* next;   // NextToken(last)
    const CodeToken* visited;  // what NextToken(last) leaves in LastVisitedToken (null: unchanged)
    const PlanStep* steps;
};
// NextToken from the last token of a plan's expression.
inline CodeToken* PastPlan(const IntegerPlan* plan) {
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    return plan->next;
}
// The plan for (t, end, minLevel): kept on t when t can hold plans, else made afresh.
const IntegerPlan* IntegerPlanAt(CodeToken* t, CodeToken* end, int32_t minLevel);
// Runs a plan of count > 0: false when a value is not what it needs (the general walk then
// evaluates the expression).
bool RunIntegerPlan(ScriptFunction* context, const IntegerPlan* plan, int32_t* value, bool* isByte);

// The integer of a Constant, Global, Local or Parameter step.
[[gnu::always_inline]] inline bool ReadPlanStep(ScriptFunction* context, const PlanStep* s, int32_t* value) {
    const Variable* v;
    switch (s->kind) {
    case PlanStepKind::Constant:
        *value = s->code;
        return true;
    case PlanStepKind::Global:
        v = s->token->value.variable;
        break;
    case PlanStepKind::Local:
        v = context->locals[s->code];
        if (v == nullptr) return false;
        break;
    default: {
        int32_t d = Frame.argumentCount - s->code;
        if (d < 0) return false;
        v = ArgumentBelow(d);
        break;
    }
    }
    const DataBlock* b = v->block;
    if (b->type != TypeCode::Int || b->dimensions != v->isElement) return false;
    *value = v->isElement ? GetInt(v) : b->inlineElement.intValue;
    return true;
}

// RunIntegerPlan with the commonest forms inline.
[[gnu::always_inline]] inline bool RunPlan(ScriptFunction* context, const IntegerPlan* plan, int32_t* value,
                                           bool* isByte) {
    switch (plan->shape) {
    case PlanShape::Read:
        *isByte = false;
        return ReadPlanStep(context, plan->steps, value);
    case PlanShape::ReadOpRead: {
        int32_t a, b;
        bool bytes = false;
        if (!ReadPlanStep(context, plan->steps, &a) || !ReadPlanStep(context, plan->steps + 1, &b) ||
            !PureBinary(plan->steps[2].code, a, b, value, &bytes))
            return false;
        *isByte = false;
        return true;
    }
    default:
        return RunIntegerPlan(context, plan, value, isByte);
    }
}

// The integer expression at p, when it is one: see IntegerWalk.
[[gnu::always_inline]] inline bool QuickIntegerExpression(IntegerWalk* w, CodeToken*& p, CodeToken* end,
                                                          int32_t minLevel, int32_t* value, bool* isByte) {
    if constexpr (!ShortcutsEnabled) return false;
    CodeToken* t = p;
    if (t == nullptr || t == end) return false;
    const IntegerPlan* plan;
    if (const auto* first = reinterpret_cast<const IntegerPlan*>(PlanList(t));
        HoldsPlans(t->code) && first != nullptr && first->header.kind == PlanKind::Expression &&
        first->end == end && first->minLevel == minLevel)
        plan = first;
    else if (HoldsPlans(t->code) || t->code == TokenCode::GroupOpen)
        plan = IntegerPlanAt(t, end, minLevel);
    else
        return false;
    if (plan->count == 0 || !RunPlan(w->context, plan, value, isByte)) return false;
    if (plan->computed) w->computed = true;
    w->plan = plan;
    p = plan->after;
    return true;
}
inline CodeToken* PastExpression(const IntegerWalk* w) { return PastPlan(w->plan); }

// Statement plans (plan.cpp), kept on a statement's first token or on its keyword.
// An integer assignment statement ("target op= right;", "x++;", "x--;"): see
// IntegerAssignmentStatement.
struct AssignmentPlan;
const AssignmentPlan* AssignmentPlanAt(CodeToken* t);  // t holds plans
// Does the statement when its values allow, *position then past it; false with nothing
// visited or changed otherwise (or when the tokens are no such statement).
bool RunAssignment(ScriptFunction* context, const AssignmentPlan* plan, CodeToken** position);

// The "(condition)" after an if or while keyword when it is an integer expression.
struct ConditionPlan {
    PlanHeader header;
    const IntegerPlan* inside;  // an integer condition, or null
    CodeToken* next;            // NextToken of its ")"
    const CodeToken* visited;
    // "(f(...) op integer-expression)" or "(f(...))": the call, the operator and the right
    // side (null for the call alone), or a null call.
    CodeToken* call;
    int32_t op;
    const IntegerPlan* right;
    CodeToken* close;
};
const ConditionPlan* ConditionPlanAt(CodeToken* keyword);
// A condition of a call and an integer: true (with the call made) once it is computed.
bool CallCondition(ScriptFunction* context, VariableStack* stack, const ConditionPlan* plan, bool* truth,
                   CodeToken** position);
// Stands in for EvaluateCondition on the "(condition)" after an if or while keyword
// (executing, with an empty stack): the condition computed by the plan kept on the keyword.
// False when the general walk must evaluate it.
inline bool TryKeptCondition(ScriptFunction* context, VariableStack* stack, CodeToken* keyword, bool* truth,
                             CodeToken** position) {
    if constexpr (!ShortcutsEnabled) return false;
    const auto* plan = KeptPlan<ConditionPlan>(keyword, PlanKind::Condition);
    if (plan == nullptr) plan = ConditionPlanAt(keyword);
    int32_t value;
    bool isByte;
    if (plan->inside == nullptr) return plan->call != nullptr && CallCondition(context, stack, plan, truth, position);
    if (!RunPlan(context, plan->inside, &value, &isByte)) return false;
    *truth = value != 0;
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->next;
    return true;
}

// A for loop's integer test and its body and increment when they are integer assignments.
struct ForPlan {
    PlanHeader header;
    const IntegerPlan* test;            // ends at the test's ";", or null
    const AssignmentPlan* body;         // or null
    const AssignmentPlan* increment;    // or null
};
const ForPlan* ForPlanAt(CodeToken* keyword, CodeToken* test, CodeToken* close, CodeToken* body);

// "return integer-expression;".
struct ReturnPlan {
    PlanHeader header;
    const IntegerPlan* value;  // or null
    CodeToken* position;       // past the statement
    const CodeToken* visited;  // LastVisitedToken after the general walk of the statement (never null)
};
const ReturnPlan* ReturnPlanAt(CodeToken* keyword);

// An expression statement walked over (skip mode, no label sought): where the walk ends is
// decided by the tokens alone, so it is kept once the walk has been made.
struct SkipPlan {
    PlanHeader header;
    CodeToken* position;       // the token after the statement
    const CodeToken* visited;  // LastVisitedToken at the end of the walk
};
void KeepSkipPlan(CodeToken* t, CodeToken* position, const CodeToken* visited);

// A call's arguments, kept on the first argument's token.
enum class ArgumentKind : uint8_t {
    Value,    // a single value token
    Local,    // a single local-slot token
    Integer,  // an integer expression computed into a new integer
    General,  // anything else: the general walk of the argument
};
struct ArgumentPlan {
    ArgumentKind kind;
    bool lvalue;                      // Value: a named variable
    CodeToken* start;                 // its first token
    const IntegerPlan* integer;       // Integer
    const CodeToken* visited;         // LastVisitedToken after the walk of a single token or plan
    CodeToken* end;                   // the separator after it, or the call's ")"
    const CodeToken* separatorVisited;  // LastVisitedToken after NextToken of the separator
};
struct CallPlan {
    PlanHeader header;
    int32_t count;  // 0: the arguments are taken the general way
    const ArgumentPlan* arguments;
};
const CallPlan* CallPlanAt(CodeToken* first, CodeToken* close);
// Pushes the arguments of a plan with count > 0; returns their count.
int32_t PushPlannedArguments(ScriptFunction* context, VariableStack* stack, const CallPlan* plan, CodeToken* close);

// A whole expression at start (one that ends at a token of level 0 other than a comma)
// computed as an integer: on success *after is the token after it, as the general walk
// leaves it.
[[gnu::always_inline]] inline bool WholeIntegerExpression(ScriptFunction* context, CodeToken* start, CodeToken* end,
                                                          int32_t* value, bool* isByte, CodeToken** after) {
    IntegerWalk w = {context, nullptr, false};
    CodeToken* p = start;
    if (!QuickIntegerExpression(&w, p, end, 0, value, isByte) || CodeOf(p) == TokenCode::Comma) return false;
    *after = PastExpression(&w);
    return true;
}

// "target op= right;" at statement level with an integer right side and a numeric target (a
// variable, an existing element of a one-dimensional integer or byte array, an existing
// member), or "x++;" / "x--;" on an integer variable, done in place. False, with nothing
// visited or changed, for anything else.
bool IntegerAssignmentStatement(ScriptFunction* context, CodeToken** position);

