// interp/plan/plan.h — plans: what the tokens of an expression or of a statement say, decoded
// once and kept on the code; private to interp/ (the shortcuts beside the general walk).
//
// The files of this folder: build.cpp (storage, expression plans), run.cpp (running them),
// typed.cpp (typed programs), place.h (elements and members reached by an access path),
// statement.h (the plans of statements, call arguments and switches), assign.cpp (assignment
// statements), control.cpp (conditions, for loops, returns, statements walked over),
// arguments.cpp (call arguments), chain.cpp (calls inside expressions), switch.cpp (case
// labels), sequence.h (statement nodes). docs/architecture.md tells how a construct reaches its
// plan and how it declines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interp/evaluate.h"

// The Variable a value or local-slot token stands for when it can be read without effects
// (a parameter that was passed, a local slot that exists), or null.
[[gnu::always_inline]] inline Variable* PlainVariable(ScriptFunction* context, const CodeToken* t) {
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

// ---- Where plans are kept ----------------------------------------------------------------------
// A value, local-slot or prefix-operator token has no partner, so its link field holds the list
// of its plans; a "(" keeps its list in its value field (its link is its ")"). Null until one is
// made; what the values are is checked at every run.
enum class PlanKind : uint8_t { Expression, Assignment, Condition, For, Return, Call, Skip, Switch, Loop };
struct PlanHeader {
    PlanHeader* next;  // the token's next plan
    PlanKind kind;
};
inline bool HoldsPlans(int32_t code) {
    return code == TokenCode::Value || code == TokenCode::LocalSlot ||
           (code >= TokenCode::Not && code <= TokenCode::UnaryMinus);
}
// Tokens an expression plan may begin at: those that hold plans, and "(".
inline bool BeginsPlans(int32_t code) { return HoldsPlans(code) || code == TokenCode::GroupOpen; }
inline PlanHeader* PlanList(const CodeToken* t) {
    return reinterpret_cast<PlanHeader*>(t->code == TokenCode::GroupOpen ? t->value.pointer : t->link);
}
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
// Storage for a plan that lives as long as the code it describes.
void* PlanStorage(size_t size);
// Puts a plan at the head of t's list.
void Attach(CodeToken* t, PlanHeader* plan);
// A new plan of that kind, zeroed but for its kind, kept on t.
template <typename P>
P* NewPlan(CodeToken* t, PlanKind kind) {
    auto* plan = static_cast<P*>(PlanStorage(sizeof(P)));
    *plan = P{};
    plan->header.kind = kind;
    Attach(t, &plan->header);
    return plan;
}
// NextToken(t) worked out without visiting: the token it returns, and *visited updated as
// LastVisitedToken would be.
CodeToken* FollowNext(CodeToken* t, const CodeToken** visited);

struct NumberPlan;

// ---- Access paths: elements and members --------------------------------------------------------
// "a[i][j].m.n[k]" after its variable: one accessor per "[...]" or ".m". Index values are
// computed by the steps before the access (in the order of the path); a member is found by
// its key made once, and found again in the same list only when the list changed.
struct MemberCache {
    const MemberList* list;
    Variable* member;
    uint32_t generation;
};
struct Accessor {
    bool isIndex;
    MemberSite site;            // a member
    mutable MemberCache cache;  // a member: where it was found last
    mutable uint32_t place;     // a member: its place in the list where it was found last
};

// An access path after a variable's token, decoded: its accessors and the plans of its indices
// (in the order of the path).
struct AccessPath {
    const Accessor* path;
    const NumberPlan* const* indices;
    uint8_t length;
    uint8_t indexCount;
};
// Decodes the path at p, p then after it (length 0 for none); false when it is no path a plan
// follows. (assign.cpp)
bool BuildAccessPath(CodeToken*& p, AccessPath* out);

// ---- Expression plans ---------------------------------------------------------------------------
// One step, which pushes and pops numbers like the stack would.
enum class PlanStepKind : uint8_t {
    Constant,   // operand: a literal's number (a literal never changes)
    Global,     // token: a value token; pushes its numeric scalar
    Local,      // code: the local slot
    Parameter,  // code: the parameter number
    Access,     // token: the variable; path, code: its accessors and their number of indices
                // (taken from the top): pushes the numeric scalar the path leads to
    Unary,      // code: the prefix operator
    NullTest,   // token: a variable, code: == or != (with 0): numbers by value, arrays null or not
    Branch,     // code: the step to go on at when the value on top (popped) is false ("?" of ?:)
    Jump,       // code: the step to go on at (the end of ?:'s first branch)
    // The pure binary operators, one kind each (code: the operator): two values become one.
#define TAMRO_STEP_KIND(name) name,
    TAMRO_PURE_OPERATORS(TAMRO_STEP_KIND)
#undef TAMRO_STEP_KIND
};
inline bool IsBinaryStep(PlanStepKind kind) { return kind >= PlanStepKind::LogicalOr; }
// The step kind of a binary operator of levels 3 to 12 (Constant for none).
inline PlanStepKind BinaryStepKind(int32_t code) {
    switch (code) {
#define TAMRO_STEP_CASE(name) \
    case TokenCode::name: return PlanStepKind::name;
        TAMRO_PURE_OPERATORS(TAMRO_STEP_CASE)
#undef TAMRO_STEP_CASE
    default: return PlanStepKind::Constant;
    }
}
inline bool IsReadStep(PlanStepKind kind) { return kind <= PlanStepKind::Parameter; }

struct PlanStep {
    PlanStepKind kind;
    uint8_t pathLength;  // Access
    bool constantRight;  // a binary step: its right operand is the literal in operand
    int32_t code;
    Number operand;      // Constant, BinaryConstant
    CodeToken* token;
    const Accessor* path;  // Access
};
// The forms of plans that some users take apart.
enum class PlanShape : uint8_t {
    General,
    Read,            // one Constant, Global, Local or Parameter step
    ReadOpRead,      // two of them and a binary step
    ReadOpConstant,  // one of them and a binary step with its literal (constantRight)
};

// ---- Typed programs (typed.cpp) --------------------------------------------------------------
// A plan's steps specialised to the types its operands had when it first ran: each read checks
// that its value still has that type (a guard), and every operator is applied with the types
// known, so the values carry no type. A guard that fails hands the run to the plan's steps,
// which take any type; a plan whose types keep changing is specialised again, a few times, then
// runs its steps alone. The operators are NumberOperation and NumberUnary themselves, with
// types that are constants: one meaning.
struct TypedStep {
    const void* label;    // where the runner does the operation
    uint16_t op;          // the operation (see typed.cpp)
    uint8_t pathLength;   // an access
    uint8_t floatIndices; // an access: bit k set when index k is a float
    int32_t code;         // the step's slot, parameter, index count or target
    int32_t operand;      // a constant's bits; a read: the mask of the value's bits
    uint32_t guard;       // a read: the shape word of a scalar of the value's type (ScalarShape)
    CodeToken* token;
    const Accessor* path;
};
enum class TypedShape : uint8_t {
    General,
    Local,     // one read of a local slot
    Parameter, // one read of a parameter (inline in RunReturnPlan only)
    Constant,  // one constant
    // A comparison (==, !=, <, <=, >, >=) of a local slot's integer or byte with a local's or with
    // a constant: steps[0] reads the left one, steps[1] is the operator with its right operand (a
    // local read as a local read step reads it, or with guard 0 the constant in its operand; see
    // RunTruth).
    Compare,
    CompareParameter,  // the same with a parameter on the left (inline in RunConditionTruth only)
};
struct TypedProgram {
    TypeCode type;        // the value's type
    TypedShape shape;
    uint8_t count;
    uint8_t comparison;   // Compare, CompareParameter: the operator's number among the six (CompareOrder)
    const TypedStep* steps;
};
// The comparisons in the order of TypedProgram::comparison.
inline constexpr int32_t CompareOrder[] = {TokenCode::Equal, TokenCode::NotEqual, TokenCode::Less,
                                           TokenCode::LessEqual, TokenCode::Greater, TokenCode::GreaterEqual};
// The word of a block's type, element size, string mark and dimension count, read at once; a
// whole numeric scalar of type t has ScalarShape(t).
[[gnu::always_inline]] inline uint32_t ShapeWord(const DataBlock* b) {
    uint32_t w;
    memcpy(&w, &b->type, 4);
    return w;
}
constexpr uint32_t ScalarShape(TypeCode t) {
    return static_cast<uint32_t>(t) | (static_cast<uint32_t>(t == TypeCode::Byte ? 1 : 4) << 8);
}
static_assert(offsetof(DataBlock, elementSize) == offsetof(DataBlock, type) + 1 &&
                  offsetof(DataBlock, isString) == offsetof(DataBlock, type) + 2 &&
                  offsetof(DataBlock, dimensions) == offsetof(DataBlock, type) + 3,
              "the shape word is four adjacent bytes");

// The expression of bytes, integers and floats beginning at a token, ending before end with no
// operator of level minLevel or lower after it. count 0: the tokens are no such expression
// (declined at the token declinedAt, kept so, never built again).
struct NumberPlan {
    PlanHeader header;
    bool computed;     // an operator applied or a literal read: the value is no variable's own
    int8_t minLevel;
    uint8_t count;
    PlanShape shape;
    mutable uint8_t specialised;  // how often a typed program was made for it
    mutable uint8_t misses;       // runs its typed program declined since it was made
    mutable const TypedProgram* typed;  // or null
    CodeToken* end;
    CodeToken* last;   // the expression's last token
    CodeToken* after;  // the token after it
    CodeToken* next;   // NextToken(last)
    const CodeToken* visited;     // what NextToken(last) leaves in LastVisitedToken (null: unchanged)
    const CodeToken* declinedAt;  // count 0: the token the builder could not take
    const PlanStep* steps;
};
// NextToken from the last token of a plan's expression.
inline CodeToken* PastPlan(const NumberPlan* plan) {
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    return plan->next;
}
// The plan for (t, end, minLevel), kept on t (t begins plans).
const NumberPlan* NumberPlanAt(CodeToken* t, CodeToken* end, int32_t minLevel);
// A plan of the tokens from start (as NumberPlanAt makes it), kept for good but on no token:
// for the plans that hold plans of their own.
const NumberPlan* KeptNumberPlan(CodeToken* start, CodeToken* end, int32_t minLevel);
// Runs a plan of count > 0: false when a value is not what it needs (the general walk then
// evaluates the expression). Nothing is visited or changed either way.
bool RunNumberPlan(ScriptFunction* context, const NumberPlan* plan, Number* value);
// RunNumberPlan noting the type of the value each step leaves on top in types[step] (a step
// that does not run, in a branch of ?: not taken, notes nothing).
bool RecordStepTypes(ScriptFunction* context, const NumberPlan* plan, TypeCode* types);

// The bits of a numeric scalar block's own element as a Number holds them: a byte's value (the
// other bytes of the element are not kept), an integer's or a float's bits.
[[gnu::always_inline]] inline int32_t InlineNumberBits(const DataBlock* b) {
    static constexpr int32_t Masks[] = {0, 0, 0xFF, -1, -1};
    return b->inlineElement.intValue & Masks[static_cast<int>(b->type)];
}

// The number a whole numeric scalar block holds, and a number of its type stored into it.
[[gnu::always_inline]] inline Number NumberOfScalar(const DataBlock* b) {
    Number n;
    n.type = b->type;
    n.i = InlineNumberBits(b);
    return n;
}
[[gnu::always_inline]] inline void SetScalarNumber(DataBlock* b, Number n) {
    if (b->type == TypeCode::Byte)
        b->inlineElement.byteValue = static_cast<uint8_t>(n.i);
    else
        b->inlineElement.intValue = n.i;
}

// The number of a Variable that a read step or an access leads to: a numeric scalar.
[[gnu::always_inline]] inline bool ReadScalarNumber(const Variable* v, Number* value) {
    const DataBlock* b = v->block;
    if (b->dimensions != v->isElement || b->type < TypeCode::Byte) return false;
    if (!v->isElement) [[likely]] {
        value->type = b->type;
        value->i = InlineNumberBits(b);
        return true;
    }
    *value = ReadNumber(v);
    return true;
}

// The number of a Constant, Global, Local or Parameter step.
[[gnu::always_inline]] inline bool ReadPlanStep(ScriptFunction* context, const PlanStep* s, Number* value) {
    const Variable* v;
    switch (s->kind) {
    case PlanStepKind::Constant:
        *value = s->operand;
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
    return ReadScalarNumber(v, value);
}

// The binary operator of a step kind (a dense switch, where NumberBinary's codes are sparse).
bool StepOperationOutOfLine(PlanStepKind kind, Number a, Number b, Number* r);
[[gnu::always_inline]] inline bool StepOperation(PlanStepKind kind, Number a, Number b, Number* r) {
#ifdef TAMRO_SANITIZE
    // Under the sanitizers every operator inlined into a walker would add its redzones to the
    // walker's frame, and the interpreter's recursion would end far sooner: out of line there.
    if constexpr (true) return StepOperationOutOfLine(kind, a, b, r);
#endif
    switch (kind) {
#define TAMRO_STEP_OPERATION(name) \
    case PlanStepKind::name: return NumberOperation<TokenCode::name>(a, b, r);
        TAMRO_PURE_OPERATORS(TAMRO_STEP_OPERATION)
#undef TAMRO_STEP_OPERATION
    default: return false;
    }
}

// Runs a typed program: false when a guard finds a value of another type (or no number), a
// divisor is zero, an element or member does not exist. Nothing visited or changed.
bool RunTypedProgram(ScriptFunction* context, const TypedProgram* program, int32_t* bits);
// The plan's steps run, and its typed program made or made again when they should be.
bool RunPlanSteps(ScriptFunction* context, const NumberPlan* plan, Number* value);

// A local slot's numeric scalar of the type that guard says, as ReadScalarNumber reads it.
[[gnu::always_inline]] inline bool ReadTypedLocal(ScriptFunction* context, const TypedStep* s, int32_t* bits) {
    const Variable* v = context->locals[s->code];
    if (v == nullptr || v->isElement || ShapeWord(v->block) != s->guard) return false;
    *bits = v->block->inlineElement.intValue & s->operand;
    return true;
}

// A parameter's numeric scalar of the type that guard says, as the runner's parameter step reads it.
[[gnu::always_inline]] inline bool ReadTypedParameter(const TypedStep* s, int32_t* bits) {
    int32_t d = Frame.argumentCount - s->code;
    if (d < 0) return false;
    const Variable* v = ArgumentBelow(d);
    if (v == nullptr || v->isElement || ShapeWord(v->block) != s->guard) return false;
    *bits = v->block->inlineElement.intValue & s->operand;
    return true;
}

// RunPlan out of line (the sanitizer builds' form of it).
bool RunPlanOutOfLine(ScriptFunction* context, const NumberPlan* plan, Number* value);

// RunNumberPlan by the plan's typed program where it has one; a read of a local or a constant
// alone inline (out of line under the sanitizers, as above: the same code, so that they check
// the typed programs too).
[[gnu::always_inline]] inline bool RunPlanInline(ScriptFunction* context, const NumberPlan* plan, Number* value) {
    if (const TypedProgram* t = plan->typed) [[likely]] {
        bool ok;
        if (t->shape == TypedShape::Local)
            ok = ReadTypedLocal(context, t->steps, &value->i);
        else if (t->shape == TypedShape::Constant)
            ok = true, value->i = t->steps->operand;
        else
            ok = RunTypedProgram(context, t, &value->i);
        if (ok) [[likely]] {
            value->type = t->type;
            return true;
        }
    }
    return RunPlanSteps(context, plan, value);
}
[[gnu::always_inline]] inline bool RunPlan(ScriptFunction* context, const NumberPlan* plan, Number* value) {
#ifdef TAMRO_SANITIZE
    if constexpr (true) return RunPlanOutOfLine(context, plan, value);
#endif
    return RunPlanInline(context, plan, value);
}

// The comparison of two integers numbered n in CompareOrder, as NumberOperation computes it.
[[gnu::always_inline]] inline bool IntComparison(uint8_t n, int32_t a, int32_t b) {
    Number r = IntNumber(0);
    switch (n) {
#define TAMRO_COMPARE_CASE(k)                                                                      \
    case k: NumberOperation<CompareOrder[k]>(IntNumber(a), IntNumber(b), &r); break;
        TAMRO_COMPARE_CASE(0) TAMRO_COMPARE_CASE(1) TAMRO_COMPARE_CASE(2) TAMRO_COMPARE_CASE(3)
        TAMRO_COMPARE_CASE(4) TAMRO_COMPARE_CASE(5)
#undef TAMRO_COMPARE_CASE
    default: break;
    }
    return r.i != 0;
}

// The right operand of a Compare program's operator step s: a local, or with guard 0 the constant.
[[gnu::always_inline]] inline bool CompareRight(ScriptFunction* context, const TypedStep* s, int32_t* bits) {
    if (s->guard != 0) return ReadTypedLocal(context, s, bits);
    *bits = s->operand;
    return true;
}

// A CompareParameter program's comparison as the integer it gives (0 or 1).
[[gnu::always_inline]] inline bool RunParameterComparison(ScriptFunction* context, const TypedProgram* t,
                                                          int32_t* bits) {
    int32_t a, b;
    if (!ReadTypedParameter(t->steps, &a) || !CompareRight(context, t->steps + 1, &b)) return false;
    *bits = IntComparison(t->comparison, a, b);
    return true;
}

// A Compare program's comparison as the integer it gives (0 or 1).
[[gnu::always_inline]] inline bool RunLocalComparison(ScriptFunction* context, const TypedProgram* t, int32_t* bits) {
    int32_t a, b;
    if (!ReadTypedLocal(context, t->steps, &a) || !CompareRight(context, t->steps + 1, &b)) return false;
    *bits = IntComparison(t->comparison, a, b);
    return true;
}

// A condition computed by its plan: NumberTruth of RunPlan's value, as EvaluateCondition takes a
// numeric condition's truth; a Compare program inline (its reads guarded as ReadTypedLocal
// guards them). False as RunPlan is.
[[gnu::always_inline]] inline bool RunTruth(ScriptFunction* context, const NumberPlan* plan, bool* truth) {
#ifndef TAMRO_SANITIZE
    if (const TypedProgram* t = plan->typed; t != nullptr && t->shape == TypedShape::Compare) [[likely]] {
        int32_t bits;
        if (RunLocalComparison(context, t, &bits)) {
            *truth = bits != 0;
            return true;
        }
    }
#endif
    Number value;
    if (!RunPlan(context, plan, &value)) return false;
    *truth = NumberTruth(value);
    return true;
}

// RunTruth for the condition of an if or while, where a parameter compared is common (a
// function's guards): a CompareParameter program inline as well.
[[gnu::always_inline]] inline bool RunConditionTruth(ScriptFunction* context, const NumberPlan* plan, bool* truth) {
#ifndef TAMRO_SANITIZE
    if (const TypedProgram* t = plan->typed; t != nullptr && t->shape == TypedShape::CompareParameter) {
        int32_t bits;
        if (RunParameterComparison(context, t, &bits)) {
            *truth = bits != 0;
            return true;
        }
    }
#endif
    return RunTruth(context, plan, truth);
}

// RunPlan for the value of a return, where a parameter returned alone is common: inline. A
// local returned alone that holds a structure ("return s;", whose read never made a typed
// program) is no number for the steps either: declined at once.
[[gnu::always_inline]] inline bool RunReturnPlan(ScriptFunction* context, const NumberPlan* plan, Number* value) {
#ifndef TAMRO_SANITIZE
    if (const TypedProgram* t = plan->typed; t != nullptr) {
        if (t->shape == TypedShape::Parameter && ReadTypedParameter(t->steps, &value->i)) {
            value->type = t->type;
            return true;
        }
    } else if (plan->count == 1 && plan->steps[0].kind == PlanStepKind::Local) {
        const Variable* v = context->locals[plan->steps[0].code];
        if (v != nullptr && v->block->type == TypeCode::Struct) return false;
    }
#endif
    return RunPlan(context, plan, value);
}

// An expression computed by a plan: the context, the plan that computed it, and whether the
// value is no variable's own.
struct PlanWalk {
    ScriptFunction* context;
    const NumberPlan* plan;
    bool computed;
};
// The expression at p, when a plan computes it: the value, p at the token after it and
// w->plan on the plan (PastExpression moves past it as NextToken would). False with nothing
// visited or changed otherwise: the general walk then starts afresh.
[[gnu::always_inline]] inline bool QuickNumberExpression(PlanWalk* w, CodeToken*& p, CodeToken* end,
                                                         int32_t minLevel, Number* value) {
    if constexpr (!ShortcutsEnabled) return false;
    CodeToken* t = p;
    if (t == nullptr || t == end || !BeginsPlans(t->code)) return false;
    const NumberPlan* plan;
    if (const auto* first = reinterpret_cast<const NumberPlan*>(PlanList(t));
        first != nullptr && first->header.kind == PlanKind::Expression && first->end == end &&
        first->minLevel == minLevel)
        plan = first;
    else
        plan = NumberPlanAt(t, end, minLevel);
    if (plan->count == 0 || !RunPlan(w->context, plan, value)) return false;
    if (plan->computed) w->computed = true;
    w->plan = plan;
    p = plan->after;
    return true;
}
inline CodeToken* PastExpression(const PlanWalk* w) { return PastPlan(w->plan); }

// A whole expression at start (one that ends at a token of level 0 other than a comma)
// computed by its plan: on success *after is the token after it, as the general walk leaves it.
[[gnu::always_inline]] inline bool WholeNumberExpression(ScriptFunction* context, CodeToken* start, CodeToken* end,
                                                         Number* value, CodeToken** after) {
    PlanWalk w = {context, nullptr, false};
    CodeToken* p = start;
    if (!QuickNumberExpression(&w, p, end, 0, value) || CodeOf(p) == TokenCode::Comma) return false;
    *after = PastExpression(&w);
    return true;
}

// ---- Chains: calls inside expressions (chain.cpp) ------------------------------------------
// The operands of one level of the walk's operator loop, "x0 op1 x1 op2 x2 ...", where each
// operand is a plan or a call with no operator of a higher level after it, and at least one is
// a call. See chain.cpp.
struct ChainLink {
    int32_t code;             // the operator joining the operand to the value so far (0: the first)
    CodeToken* op;            // its token
    CodeToken* call;          // a call operand, or null
    const NumberPlan* plan;   // otherwise the operand's plan (its operators above the joining one's)
};
struct ChainPlan {
    int32_t count;
    CodeToken* lone;           // the call, when the chain is a call alone
    CodeToken* firstCall;      // the first call of the chain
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
    // For "a[i] op= chain": the element the walk's reference holds (its block, with a reference
    // of the frame's own, and its index there), pushed in the target's place as that reference
    // (the stack then owns the block's reference).
    DataBlock* elementBlock;
    CodeToken* end;
    bool stopAtSemicolon;
    bool allowComma;
    int32_t elementIndex = 0;
};
enum class ChainOutcome : uint8_t {
    Declined,  // before its first call a value was not what the chain needs: nothing was changed
    Value,     // *value, the walk past the chain (*position, LastVisitedToken)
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
ChainOutcome RunChain(ScriptFunction* context, const ChainFrame& frame, const ChainPlan* chain, Number* value,
                      CodeToken** position, bool* success, int* hasValue);
// Stands in for the walk of a call operand (EvaluateCallArguments, and PushUndefined when the
// function gave no result): a result that is a number is given in *value instead of pushed.
// False with the result, or the placeholder for none, pushed as the walk pushes it.
bool CallForNumber(ScriptFunction* context, VariableStack* stack, CodeToken* call, Number* value);
// The number of a resolved call of a function whose body is a leaf (LeafPlan), computed from
// the arguments' numbers without an activation; false, with nothing changed, otherwise.
// (call.cpp)
bool LeafCallNumber(ScriptFunction* context, CodeToken* call, Number* value);
// The number of a chain whose calls are all leaf calls, computed operand by operand (nothing a
// leaf does can change an operand, so the order of the reads does not matter) and
// LastVisitedToken where the chain leaves it; false, with nothing visited or changed, when a
// call is no leaf call or any step declines. (chain.cpp)
bool RunPureChain(ScriptFunction* context, const ChainPlan* chain, Number* value);
// The same, declined at once where the first call is no leaf call.
[[gnu::always_inline]] inline bool PureChainValue(ScriptFunction* context, const ChainPlan* chain, Number* value) {
    const CodeToken* call = chain->firstCall;
    if (call->code != TokenCode::ResolvedCall) return false;
    const FunctionObject* f = call->value.function;
    if (f->call != RunScriptFunction || reinterpret_cast<const ScriptFunction*>(f)->leaf == nullptr) return false;
    return RunPureChain(context, chain, value);
}
// CallForNumber, where a structure result handed over whole (ResultMode::Whole) is given in
// *whole, taken out of the result slot, instead of pushed.
enum class CallOutcome : uint8_t { Pushed, Number, Whole };
CallOutcome CallForValue(ScriptFunction* context, VariableStack* stack, CodeToken* call, Number* value,
                         Variable** whole);
// Stands in for EvaluateCallArguments and the pop of its result, for a call whose value is
// dropped: the result is dropped from the slot without being pushed.
void CallDroppingResult(ScriptFunction* context, VariableStack* stack, CodeToken* call);
// Pushes a value or local-slot token as the walk's operand: itself, or its Variable.
void PushOperandEntry(ScriptFunction* context, VariableStack* stack, CodeToken* t);

// The plans of statements, call arguments and switches.
#include "interp/plan/statement.h"
