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

// A whole array whose view start is held, or a null one: what CompareValues and TruthValue find
// null or not without growing it.
inline bool IsPlainArray(const Variable* v) {
    const DataBlock* b = v->block;
    return !v->isElement && b->dimensions >= 1 &&
           (b->data == nullptr ||
            static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex) < static_cast<uint32_t>(b->count));
}

// Plans: what the tokens of an integer expression or an integer assignment statement say,
// decoded at its first run and kept on its first token. A value, local-slot or prefix-operator
// token has no partner, so its link field holds the list of its plans (null until one is
// made); what the values are is checked at every run.
enum class PlanKind : uint8_t { Expression, Assignment, Condition, For, Return, Call, Skip, Switch };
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
    NullTest,   // token: a variable, code: == or != (with 0): numbers by value, arrays null or not
    BinaryConstant,  // code: a pure binary operator, operand: its right operand, an integer literal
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
    int32_t operand;            // BinaryConstant
    CodeToken* token;
    const char* name;
    mutable MemberCache cache;  // Member
};
// Plans of the commonest forms run inline.
enum class PlanShape : uint8_t {
    General,
    Words,           // any steps but Element: no value is ever a byte
    Read,            // one Constant, Global, Local or Parameter step
    ReadOpRead,      // two of them and a Binary step
    ReadOpConstant,  // one of them and a BinaryConstant step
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
    case PlanShape::ReadOpConstant: {
        int32_t a;
        bool bytes = false;
        if (!ReadPlanStep(context, plan->steps, &a) ||
            !PureBinary(plan->steps[1].code, a, plan->steps[1].operand, value, &bytes))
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

// An integer plan of the tokens from start (as IntegerPlanAt makes it), kept for good but on no
// token: for the plans that hold plans of their own.
const IntegerPlan* KeptIntegerPlan(CodeToken* start, CodeToken* end, int32_t minLevel);
// Storage for a plan that lives as long as the code it describes.
void* PlanStorage(size_t size);
// NextToken(t) worked out without visiting: the token it returns, and *visited updated as
// LastVisitedToken would be.
CodeToken* FollowNext(CodeToken* t, const CodeToken** visited);

// A binary operator of an integer plan (levels 3 to 12) on two values, as the plan's own step
// applies it: the operators' type rule for bytes (two bytes give a byte that wraps around, a
// byte with an integer an integer). False for a zero divisor.
[[gnu::always_inline]] inline bool ApplyPureStep(int32_t code, int32_t a, bool aByte, int32_t b, bool bByte,
                                                 int32_t* r, bool* rByte) {
    bool both = aByte && bByte;
    int32_t v;
    if (!PureBinary(code, a, b, &v, &both)) return false;
    *r = both ? (v & 0xFF) : v;
    *rByte = both;
    return true;
}

// ---- Chains: calls inside integer expressions (chain.cpp) --------------------------------------
// The operands of one level of the walk's operator loop, "x0 op1 x1 op2 x2 ...", where each
// operand is an integer plan or a call with no operator of a higher level after it, and at
// least one is a call. See chain.cpp.
struct ChainLink {
    int32_t code;             // the operator joining the operand to the value so far (0: the first)
    CodeToken* op;            // its token
    CodeToken* call;          // a call operand, or null
    const IntegerPlan* plan;  // otherwise the operand's plan (its operators above the joining one's)
};
struct ChainPlan {
    int32_t count;
    CodeToken* lone;           // the call, when the chain is a call alone
    bool deferFirst;           // the first operand is a variable read after the call that follows it
    CodeToken* next;           // the token after the chain
    const CodeToken* visited;  // LastVisitedToken on the way there (never null)
    const ChainLink* links;
};
// The chain that begins at start and takes the operators above minLevel (null when the tokens
// are no such chain); end as Evaluate's. Kept for good, on no token.
const ChainPlan* BuildChain(CodeToken* start, CodeToken* end, int32_t minLevel);
// Where the chain stands in the general walk: on stack, below its own frame, the target and
// the operator of "target op= chain" when target is set; the chain's own frame is Evaluate's
// with end, stopAtSemicolon and allowComma.
struct ChainFrame {
    VariableStack* stack;
    CodeToken* target;
    CodeToken* op;
    Variable* element;  // for "a[i] op= chain": the element reference the walk holds, pushed in the
                        // target's place (the stack then owns it)
    CodeToken* end;
    bool stopAtSemicolon;
    bool allowComma;
};
enum class ChainOutcome : uint8_t {
    Declined,  // before its first call a value was not what the chain needs: nothing was changed
    Value,     // *value (a byte when *isByte), the walk past the chain (*position, LastVisitedToken)
    Resumed,   // the general walk took over: the frame's value on the stack above the target's
               // entries, *position where the frame's walk ended, *success and *hasValue its own
    Result,    // the chain is a call alone, whose result (no number), or the placeholder for none,
               // is on the stack; the walk stands on the call's ")" and nothing follows at the
               // frame's level (ResumeFrame goes on from there)
};
// The token after a chain, and what the walk visits last on the way there.
CodeToken* ChainNext(const ChainPlan* chain, const CodeToken** visited);
// After the outcome Result: the general walk goes on from the call's result as Resumed says.
void ResumeAfterCall(ScriptFunction* context, const ChainFrame& frame, const ChainPlan* chain, CodeToken** position,
                     bool* success, int* hasValue);
ChainOutcome RunChain(ScriptFunction* context, const ChainFrame& frame, const ChainPlan* chain, int32_t* value,
                      bool* isByte, CodeToken** position, bool* success, int* hasValue);
// Stands in for the walk of a call operand (EvaluateCallArguments, and PushUndefined when the
// function gave no result): a result that is a number is given in *value (*isByte) instead of
// pushed. False with the result, or the placeholder for none, pushed as the walk pushes it.
bool CallForNumber(ScriptFunction* context, VariableStack* stack, CodeToken* call, int32_t* value, bool* isByte);
// Stands in for EvaluateCallArguments and the pop of its result, for a call whose value is
// dropped: the result is dropped from the slot without being pushed.
void CallDroppingResult(ScriptFunction* context, VariableStack* stack, CodeToken* call);
// Pushes a value or local-slot token as the walk's operand: itself, or its Variable.
void PushOperandEntry(ScriptFunction* context, VariableStack* stack, CodeToken* t);

// Statement plans (plan.cpp), kept on a statement's first token or on its keyword.
// An integer assignment statement ("target op= right;", "x++;", "x--;"): see
// IntegerAssignmentStatement.
struct AssignmentPlan;
const AssignmentPlan* AssignmentPlanAt(CodeToken* t);  // t holds plans
// Does the statement when its values allow, *position then past it; false with nothing
// visited or changed otherwise (or when the tokens are no such statement). A right side with
// calls (a chain) that has made a call finishes the statement, with the general walk if need be.
bool RunAssignment(ScriptFunction* context, const AssignmentPlan* plan, CodeToken** position);
// The rarer forms, each false with nothing visited or changed when it does not apply: "target =
// integer;" where the target is an undefined scalar or a local not used yet in this activation
// (the walk of its first use makes it), which takes the type of the integer or byte as Assign
// types it; and "variable op= chain;".
bool AssignNewScalar(ScriptFunction* context, const AssignmentPlan* plan, CodeToken** position);
bool RunChainAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                        CodeToken** position);
bool RunRarerAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                        CodeToken** position);  // either
// An assignment plan run in whichever of those forms it is (with an empty stack for the calls).
[[gnu::always_inline]] inline bool RunStatementPlan(ScriptFunction* context, VariableStack* stack,
                                                    const AssignmentPlan* plan, CodeToken** position) {
    if (RunAssignment(context, plan, position)) [[likely]]
        return true;
    return RunRarerAssignment(context, stack, plan, position);
}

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
[[gnu::always_inline]] inline bool TryKeptCondition(ScriptFunction* context, VariableStack* stack, CodeToken* keyword, bool* truth,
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

// "return integer-expression;", or "return chain;".
struct ReturnPlan {
    PlanHeader header;
    const IntegerPlan* value;  // or null
    const ChainPlan* chain;    // or null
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
    Literal,  // a single integer literal (number): passed as a copy
    Local,    // a single local-slot token
    Integer,  // an integer expression computed into a new integer
    Call,     // a call alone: its result becomes the parameter
    General,  // anything else: the general walk of the argument
};
struct ArgumentPlan {
    ArgumentKind kind;
    bool lvalue;                      // Value: a named variable
    int32_t number;                   // Literal
    CodeToken* start;                 // its first token
    const IntegerPlan* integer;       // Integer
    const CodeToken* visited;         // LastVisitedToken after the walk of a single token or plan
    CodeToken* end;                   // the separator after it, or the call's ")"
    const CodeToken* separatorVisited;  // LastVisitedToken after NextToken of the separator
};
// Kept in the value field of the call's ")", which has no value of its own.
struct CallPlan {
    int32_t count;  // 0: the arguments are taken the general way
    const ArgumentPlan* arguments;
};
inline const CallPlan* KeptCallPlan(const CodeToken* close) { return static_cast<const CallPlan*>(close->value.pointer); }
const CallPlan* CallPlanAt(CodeToken* first, CodeToken* close);
// Pushes the arguments of a plan with count > 0; returns their count.
int32_t PushPlannedArguments(ScriptFunction* context, VariableStack* stack, const CallPlan* plan, CodeToken* close);

// ---- Switch: the case labels that the walks have compared (switch.cpp) -------------------------
// A label's place: the token after its value, where the walk goes on once it matched, and what
// the walk visited last there.
struct SwitchTarget {
    int32_t value;
    CodeToken* position;       // null: an empty slot of the table
    const CodeToken* visited;
};
// Kept on the switch keyword. Labels are learned from the general walk as it compares them, so
// they are always the first ones of the body, in order: a value found among them matches there
// and at no label before it, and the walk up to it (labels compared, statements walked over)
// has been made once without a message. Only constant integer labels are learned.
struct SwitchPlan {
    PlanHeader header;
    const IntegerPlan* value;     // "(value)" as an integer expression ending at the "{", or null
    CodeToken* close;             // the "}" (with a value plan)
    int32_t allowed;              // the completions allowed where the labels were learned (-1: none yet)
    bool unplannable;             // a label compared was no constant integer: the walk always compares
    bool complete;                // every label is known: a walk reached the "}" with none matched
    int32_t learned;              // the number of labels known
    CodeToken* defaultPosition;   // complete: the default that walk met last, or null
    SwitchTarget end;             // complete: the "}" and what that walk visited last there
    uint32_t bits;                // the table has 1 << bits slots
    int32_t used;
    SwitchTarget* table;          // open addressing by value
};
// The plan of the switch statement at keyword, made at its first run.
const SwitchPlan* SwitchPlanAt(CodeToken* keyword);
// The plan that the walk of this switch should teach (null without shortcuts, while a label is
// sought, and when the plan needs nothing more or can use nothing).
SwitchPlan* LearningSwitchPlan(CodeToken* keyword, const char* pendingLabel);
// The walk compared label number `label` (its value from start to after, evaluated to v).
void LearnCaseLabel(SwitchPlan* plan, int32_t label, CodeToken* start, CodeToken* after, const Variable* v,
                    int allowed);
// The walk reached the "}" with nothing matched, having met `labels` labels.
void LearnSwitchEnd(SwitchPlan* plan, int32_t labels, CodeToken* defaultPosition, int allowed);
// Where the walk of the labels would go for value: the label that matches (*matched), or the
// "}" when every label is known and none matches; null when the plan cannot tell.
const SwitchTarget* FindCaseLabel(const SwitchPlan* plan, int32_t value, int allowed, bool* matched);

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
// visited or changed, for anything else. "variable op= chain;" (calls on the right side) is
// done by its chain: once a call has been made it is finished, by the general walk if need be.
bool IntegerAssignmentStatement(ScriptFunction* context, VariableStack* stack, CodeToken** position);

