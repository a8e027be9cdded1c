// interp/plan/statement.h — the plans of statements (assignments, conditions, for loops,
// returns, the head of a function's body, statements walked over), of call arguments and of
// switches, with their inline runners; part of plan.h, which includes it at its end. Private to
// interp/.
#pragma once
#include "interp/plan/plan.h"

// ---- Statement plans, kept on a statement's first token or on its keyword -----------------------
// An assignment statement ("target op= right;", "x++;", "x--;") on a numeric target: see
// AssignmentStatement (assign.cpp).
enum class AssignmentForm : uint8_t {
    None,    // the tokens are no such statement
    Chain,   // "target op= chain;" (RunChainAssignment)
    Assign,  // "target op= right;"
    Step,    // "x++;" or "x--;"
};

// What the tokens say about an assignment statement.
struct AssignmentPlan {
    PlanHeader header;
    AssignmentForm form;
    bool element;               // the path is one index: "a[i] op= ..."
    bool member;                // the path is one member: "s.m op= ..."
    bool indicesOnly;           // the path is indices only: "a[i][j] op= ..."
    uint8_t pathLength;         // 0: the variable itself
    int32_t code;               // the assignment operator; for a step, the delta
    PlanStepKind base;          // a compound assignment: its base operator's step kind
    int32_t baseCode;           //   and its code
    int32_t slot;               // Assign and Step on a whole local slot (not a parameter): its number,
                                // else -1
    CodeToken* token;           // the statement's first token
    const Accessor* path;
    const NumberPlan* const* indices;  // one plan per index of the path
    const NumberPlan* right;    // or null for a chain
    const ChainPlan* chain;     // a right side with calls (a variable or one-index target), or null
    CodeToken* op;              // the assignment operator's token
    CodeToken* position;        // the token after the statement
    const CodeToken* visited;   // LastVisitedToken after the walk of it (null: unchanged)
};

const AssignmentPlan* AssignmentPlanAt(CodeToken* t);  // t holds plans
// The Step plan of "++x;" or "--x;" at its operator t (x by any access path), kept by its
// caller (on no token); null for anything else.
const AssignmentPlan* PrefixStepPlan(CodeToken* t);
// AssignedNumber out of line.
bool AssignedNumberOutOfLine(int32_t code, Number a, Number b, Number* r);
// RunAssignment for any target (v: the statement's variable): "a[i] op= right;" on a whole
// one-dimensional array of numbers first, then every other path.
bool RunAssignmentOn(ScriptFunction* context, const AssignmentPlan* plan, Variable* v, CodeToken** position);
// Does the statement when its values allow, *position then past it; false with nothing
// visited or changed otherwise (or when the tokens are no such statement, or a chain). A whole
// integer variable, the commonest target, inline.
[[gnu::always_inline]] inline bool RunAssignment(ScriptFunction* context, const AssignmentPlan* plan,
                                                 CodeToken** position) {
    Variable* v;
    if (plan->slot >= 0) [[likely]] {
        v = context->locals[plan->slot];
        if (v == nullptr) return false;
    } else {
        if (plan->form < AssignmentForm::Assign) return false;  // no such statement, or a chain
        v = PlainVariable(context, plan->token);
        if (v == nullptr) return false;
        if (plan->pathLength != 0) return RunAssignmentOn(context, plan, v, position);
    }
    DataBlock* b = v->block;
    uint32_t shape = ShapeWord(b);
    if (v->isElement || shape != ScalarShape(TypeCode::Int)) [[unlikely]] {
        if (shape == ScalarShape(TypeCode::Byte) && plan->code == TokenCode::Assign && !v->isElement) {
            // "c = ...;" into a whole byte (a character read), as Assign converts.
            Number right;
            if (!RunPlan(context, plan->right, &right)) return false;
            b->inlineElement.byteValue = NumberAsByte(right);
            if (plan->visited != nullptr) LastVisitedToken = plan->visited;
            *position = plan->position;
            return true;
        }
        return RunAssignmentOn(context, plan, v, position);
    }
    // A whole integer variable, the commonest target: its element read and written in place.
    int32_t stored = b->inlineElement.intValue;
    if (plan->form == AssignmentForm::Step) {
        stored = IntAdd(stored, plan->code);
    } else {
        Number right;
        if (!RunPlan(context, plan->right, &right)) return false;
        if (plan->code == TokenCode::Assign) {
            stored = NumberAsInt(right);
        } else if (right.type != TypeCode::Float) {
            // The base operator on two integers (a byte's value is one): the row's integer result.
            bool bytes = false;
            if (!PureBinary(plan->baseCode, stored, right.i, &stored, &bytes)) return false;  // a zero divisor
        } else {
            Number r;
            if (!AssignedNumberOutOfLine(plan->code, IntNumber(stored), right, &r)) return false;
            stored = r.i;
        }
    }
    b->inlineElement.intValue = stored;
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->position;
    return true;
}
// The rarer forms, each false with nothing visited or changed when it does not apply: "target =
// number;" where the target is an undefined scalar or a local not used yet in this activation
// (the walk of its first use makes it), which takes the type of the number as Assign types it;
// and "variable op= chain;".
bool RunRarerAssignment(ScriptFunction* context, VariableStack* stack, const AssignmentPlan* plan,
                        CodeToken** position);
// An assignment plan run in whichever of those forms it is (with an empty stack for the calls).
[[gnu::always_inline]] inline bool RunStatementPlan(ScriptFunction* context, VariableStack* stack,
                                                    const AssignmentPlan* plan, CodeToken** position) {
    if (RunAssignment(context, plan, position)) [[likely]]
        return true;
    return RunRarerAssignment(context, stack, plan, position);
}
// "target op= right;" at statement level with a right side a plan computes and a numeric target
// (a variable, an existing element of an array of any shape, an existing member, reached by any
// access path), or "x++;" / "x--;" on such a target, done in place. False, with nothing visited
// or changed, for anything else. "variable op= chain;" (calls on the right side) is done by its
// chain: once a call has been made it is finished, by the general walk if need be.
bool AssignmentStatement(ScriptFunction* context, VariableStack* stack, CodeToken** position);

// The "(condition)" after an if or while keyword when a plan computes it.
struct ConditionPlan {
    PlanHeader header;
    const NumberPlan* inside;  // a condition a plan computes, or null
    CodeToken* next;           // NextToken of its ")"
    const CodeToken* visited;
    // "(f(...) op expression)" or "(f(...))": the call, the operator and the right side (null for
    // the call alone), or a null call.
    CodeToken* call;
    int32_t op;
    const NumberPlan* right;
    CodeToken* close;
};
const ConditionPlan* ConditionPlanAt(CodeToken* keyword);
// A condition of a call and a number: true (with the call made) once it is computed.
bool CallCondition(ScriptFunction* context, VariableStack* stack, const ConditionPlan* plan, bool* truth,
                   CodeToken** position);
// Stands in for EvaluateCondition on the "(condition)" after an if or while keyword
// (executing, with an empty stack): the condition computed by the keyword's plan. False when
// the general walk must evaluate it.
[[gnu::always_inline]] inline bool TryConditionPlan(ScriptFunction* context, VariableStack* stack,
                                                    const ConditionPlan* plan, bool* truth, CodeToken** position) {
    if constexpr (!ShortcutsEnabled) return false;
    if (plan->inside == nullptr) return plan->call != nullptr && CallCondition(context, stack, plan, truth, position);
    if (!RunConditionTruth(context, plan->inside, truth)) return false;
    if (plan->visited != nullptr) LastVisitedToken = plan->visited;
    *position = plan->next;
    return true;
}
// The same by the plan kept on the keyword.
[[gnu::always_inline]] inline bool TryKeptCondition(ScriptFunction* context, VariableStack* stack, CodeToken* keyword,
                                                    bool* truth, CodeToken** position) {
    if constexpr (!ShortcutsEnabled) return false;
    const auto* plan = KeptPlan<ConditionPlan>(keyword, PlanKind::Condition);
    if (plan == nullptr) plan = ConditionPlanAt(keyword);
    return TryConditionPlan(context, stack, plan, truth, position);
}

// A for loop's test and increment, and the nodes of its initialisation and body (sequence.h).
struct StatementNode;
struct ForPlan {
    PlanHeader header;
    const NumberPlan* test;             // ends at the test's ";", or null
    const AssignmentPlan* increment;    // with a test: the increment's plan, or null
    // With a test: the increment's first token as the walk steps to it after the test.
    CodeToken* incrementStart;
    const CodeToken* incrementVisited;
    bool incrementEmpty;                // with a test: the ")" follows the test's ";" at once
    mutable StatementNode* initNode;
    mutable StatementNode* bodyNode;
};
const ForPlan* ForPlanAt(CodeToken* keyword, CodeToken* test, CodeToken* close);

// "return expression;", or "return chain;", or "return local;" of a structure.
// The value of "return expression;" computed from the numbers of the function's parameters
// alone, when the statement begins the body: a plan that reads no local and the parameters only
// through Parameter steps. Its copy of the steps has in place of each Parameter step a Constant
// step, or the binary step after it with the parameter as its literal operand, whose number is
// stored there before each run (no run of it can begin during another: the arguments are
// computed first, and a plan calls nothing).
struct LeafBinding {
    uint8_t step;
    uint8_t parameter;  // its number (1 for the first)
};
struct LeafPlan {
    NumberPlan plan;                          // the value's plan, with the steps below
    PlanStep* steps;
    LeafBinding bindings[Limits::PlanSteps];  // the steps that take a parameter's number
    int32_t bindingCount;
    // The steps are a Constant and binary steps with their literal operands only: run as one
    // value that each operator in turn takes with its operand, the number of the parameter
    // given in operands (0 for the step's own literal), without storing it into the step.
    bool folded;
    uint8_t operands[Limits::PlanSteps];
    int32_t parameters;                       // the highest parameter number read
    const CodeToken* visited;                 // LastVisitedToken after the body's walk of the statement
};
struct ReturnPlan {
    PlanHeader header;
    const NumberPlan* value;   // or null
    const ChainPlan* chain;    // or null
    int32_t local;             // "return local;": its slot, else -1
    const LeafPlan* leaf;      // or null
    CodeToken* position;       // past the statement
    const CodeToken* visited;  // LastVisitedToken after the general walk of the statement (never null)
};
const ReturnPlan* ReturnPlanAt(CodeToken* keyword);

// The head of a function's body as its plans run it: the statements "if (condition) return x;"
// that begin it (the condition and x computed by plans, x a variable or literal, no else), and
// the statement after them, a "return number;" or whatever the walk takes.
struct GuardPlan {
    CodeToken* keyword;          // the if
    const NumberPlan* condition;
    const ReturnPlan* taken;     // the return's plan (it has a value)
    CodeToken* next;             // the statement after it,
    const CodeToken* visited;    // and LastVisitedToken there once an untaken one is walked over
};
struct BodyPlan {
    int32_t count;               // guards
    const GuardPlan* guards;
    CodeToken* rest;             // the statement after them
    const ReturnPlan* returns;   // rest's plan when it is a return with a value, else null
};
// The plan of a body beginning at its first statement start, or null when it has no guard
// and does not begin with "return number;".
const BodyPlan* BodyPlanAt(CodeToken* start);

// An expression statement walked over (skip mode, no label sought): where the walk ends is
// decided by the tokens alone, so it is kept once the walk has been made.
struct SkipPlan {
    PlanHeader header;
    CodeToken* position;       // the token after the statement
    const CodeToken* visited;  // LastVisitedToken at the end of the walk
};
void KeepSkipPlan(CodeToken* t, CodeToken* position, const CodeToken* visited);

// ---- Call arguments (arguments.cpp), kept on the call's ")" ----------------------------------
enum class ArgumentKind : uint8_t {
    Global,     // a single named value token (a global, an environment name): by reference
    Value,      // a single value token of no name that is no number (a string literal): a copy
    Literal,    // a single number literal: passed as a copy
    Local,      // a single local-slot token of a local: its variable, by reference
    Parameter,  // a single local-slot token of a parameter: the argument passed, by reference
    Number,     // an expression computed into a new number
    Element,    // "x[i]" of a variable: the element reference (a row of a deeper array) by reference
    Path,       // any other access path of a variable ("s.m", "a[i].m", "a[i][j]"): what it leads
                // to, by reference (a member pinned, as the walk holds it)
    Call,       // a call alone: its result becomes the parameter
    General,    // anything else: the general walk of the argument
};
struct ArgumentPlan {
    ArgumentKind kind;
    int32_t slot;             // Local, Parameter: the token's slot
    Number number;            // Literal
    CodeToken* start;         // its first token
    const NumberPlan* plan;   // Number; Element: the index
    AccessPath path;          // Path
    CodeToken* end;           // the separator after it, or the call's ")"
    // LastVisitedToken once the argument and the separator after it are walked: the next
    // argument's first token, or the call's ")" after the last (the walk of an argument stops on
    // its separator, and NextToken of it stands on what follows).
    const CodeToken* after;
};
// Kept in the value field of the call's ")", which has no value of its own.
struct CallPlan {
    int32_t count;  // 0: the arguments are taken the general way
    const ArgumentPlan* arguments;
};
inline const CallPlan* KeptCallPlan(const CodeToken* close) { return static_cast<const CallPlan*>(close->value.pointer); }
const CallPlan* CallPlanAt(CodeToken* first, CodeToken* close);
// Pushes the arguments of a plan with count > 0; returns their count. (call.cpp)
int32_t PushPlannedArguments(ScriptFunction* context, VariableStack* stack, const CallPlan* plan, CodeToken* close);

// ---- Switch: the case labels that the walks have compared (switch.cpp) -------------------------
// A label's place: the token after its value, where the walk goes on once it matched, and what
// the walk visited last there.
struct StatementNode;
struct SwitchTarget {
    int32_t value;
    CodeToken* position;       // null: an empty slot of the table
    const CodeToken* visited;
    // The node of the first statement run from there (sequence.h): after the label, or for the
    // end, after the default. Null until it runs.
    mutable StatementNode* node;
};
// Kept on the switch keyword. Labels are learned from the general walk as it compares them, so
// they are always the first ones of the body, in order: a value found among them matches there
// and at no label before it, and the walk up to it (labels compared, statements walked over)
// has been made once without a message. Only constant integer labels are learned.
struct SwitchPlan {
    PlanHeader header;
    const NumberPlan* value;      // "(value)" as an expression ending at the "{", or null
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
