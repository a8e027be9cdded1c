// interp/call.cpp — calling script functions: arguments, activations and name resolution.
// A function body is linked once, at its first call: names become globals, environment
// variables or numbered local slots.
#include <cstdlib>
#include <cstring>

#include "values/environment.h"
#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/stackcheck.h"
#include "interp/plan/place.h"

namespace {

// Turns the name tokens of the body into value tokens (globals, environment names) or local
// slots (parameters -n ... -1, locals 0 ...).
void LinkFunctionBody(ScriptFunction* function) {
    CodeToken* body = function->body;
    CodeToken* close = PrevToken(body);
    bool isGlobal = close == nullptr;
    VariableList own;
    InitVariableList(&own);
    int32_t parameters = 0;
    if (!isGlobal) {
        // close is the ")" of the parameter list; its link is the call token of the definition.
        CodeToken* call = close->link;
        for (CodeToken* t = NextToken(call); t != nullptr && t != close; t = NextToken(t)) ++parameters;
        // The last parameter first, so the first parameter has the highest position.
        CodeToken* t = PrevToken(close);
        while (t != nullptr && t != call) {
            AppendVariable(&own, CreateVariable(nullptr, t->value.text, TypeCode::Unknown, 0));
            t = PrevToken(t);
        }
        // The definition's tokens before the body are no longer needed; markers stay for
        // error locations.
        CodeToken* d = call;
        while (d != nullptr && d != body) {
            CodeToken* next = d->next;
            if (d->code > 3) {
                DeleteToken(d, true);
            }
            d = next;
        }
    }
    VariableList* names = isGlobal ? &GlobalVariables : &own;
    function->localCount = 0;
    for (CodeToken* t = body; t != nullptr; t = t->next) {
        if (t->code != TokenCode::Name) continue;
        char* name = t->value.text;
        size_t length = strlen(name);
        if (IsEnvironmentName(name)) {
            t->value.variable = EnvironmentVariable(name);
            t->code = TokenCode::Value;
        } else {
            int32_t position = 0;
            Variable* v = FindVariable(names, name, length, &position);
            if (v == nullptr && !isGlobal) v = FindVariable(&GlobalVariables, name, length, nullptr), position = -1;
            if (v != nullptr && (isGlobal || position < 0)) {
                t->value.variable = v;
                t->code = TokenCode::Value;
            } else if (v != nullptr) {
                t->value.number = position - parameters;
                t->code = TokenCode::LocalSlot;
            } else if (isGlobal) {
                Variable* g = CreateVariable(nullptr, name, TypeCode::Unknown, 0);
                AppendVariable(&GlobalVariables, g);
                t->value.variable = g;
                t->code = TokenCode::Value;
            } else {
                int32_t p = AppendVariable(&own, CreateVariable(nullptr, name, TypeCode::Unknown, 0));
                ++function->localCount;
                t->value.number = p - parameters;
                t->code = TokenCode::LocalSlot;
            }
        }
        free(name);
    }
    if (!isGlobal) ClearVariableList(&own);
}

// Arrays of local slots are kept for reuse, one free list per small size (linked through
// their first slot), so a call of a function with locals allocates nothing after the first. A
// kept array is null but for its link.
constexpr int32_t LocalsKept = Limits::LocalsKept;
Variable** FreeLocals[LocalsKept + 1];

// An array of count null slots.
Variable** TakeLocals(int32_t count) {
    if (count <= LocalsKept && FreeLocals[count] != nullptr) [[likely]] {
        Variable** locals = FreeLocals[count];
        FreeLocals[count] = reinterpret_cast<Variable**>(locals[0]);
        locals[0] = nullptr;
        return locals;
    }
    auto* locals = static_cast<Variable**>(CheckedAlloc(sizeof(Variable*) * static_cast<size_t>(count)));
    memset(locals, 0, sizeof(Variable*) * static_cast<size_t>(count));
    return locals;
}

// Takes back an array whose slots are all null.
void GiveLocals(Variable** locals, int32_t count) {
    if (count > LocalsKept) {
        free(locals);
        return;
    }
    locals[0] = reinterpret_cast<Variable*>(FreeLocals[count]);
    FreeLocals[count] = locals;
}

}  // namespace

namespace {

// The argument just pushed becomes the callee's parameter: a value that is no variable of
// the caller's (or one passed with "=") is passed as a copy.
void FinishArgument(VariableStack* stack, bool byValue) {
    StackEntry* e = stack->top;
    if (!e->isLvalue && e->ownership == Ownership::OwnsTokenAndVariable) {
        // A temporary is already a new Variable holding the value (arrays as views on
        // the same storage): it becomes the callee's parameter as it is.
        e->isLvalue = 1;
    } else if (!e->isLvalue || byValue) {
        Variable* v = EntryVariable(e);
        Variable* copy;
        if (IsDefined(v, false) && !IsScalar(v)) {
            // The copy of an array is a new view on the same storage, as Assign makes it.
            DataBlock* block;
            int32_t index;
            Resolve(v, &block, &index);
            copy = AllocateVariable();
            copy->name = nullptr;
            copy->block = block;
            copy->offset = index;
            copy->isElement = 0;
            RetainBlock(block);
        } else if (IsScalar(v) && TypeOf(v) == TypeCode::Int) {
            copy = MakeInteger(nullptr, GetInt(v), nullptr);  // the commonest copy, from the pools
        } else {
            copy = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
            if (IsDefined(v, false)) Assign(copy, v);
        }
        PushValue(stack, copy, Ownership::OwnsTokenAndVariable, true);
        PopBelowTop(stack, 1);
    }
}

// Stands in for the general walk of one argument (evaluated on a stack of its own, then
// FinishArgument): a single value or local pushed as that walk would push it, or an integer
// expression computed by its plan, passed as the new Variable its by-value copy would be.
// *p is then the token after the argument. False, with nothing visited or changed, otherwise.
inline bool TryDirectArgument(ScriptFunction* context, VariableStack* stack, CodeToken** p, CodeToken* close,
                              bool byValue) {
    if constexpr (!ShortcutsEnabled) return false;
    CodeToken* t = *p;
    CodeToken* after = PeekNext(t);
    if ((t->code == TokenCode::Value || t->code == TokenCode::LocalSlot) &&
        (after == close || CodeOf(after) == TokenCode::ArgumentComma)) {
        if (t->code == TokenCode::Value)
            PushEntry(stack, t, Ownership::Borrowed, t->value.variable->name != nullptr);
        else
            PushValue(stack, LocalVariable(context, t->value.number), Ownership::OwnsToken, true);
        *p = NextToken(t);
        FinishArgument(stack, byValue);
        return true;
    }
    PlanWalk w = {context, nullptr, false};
    CodeToken* q = t;
    Number value;
    if (!QuickNumberExpression(&w, q, close, 0, &value) || !w.computed ||
        (q != close && CodeOf(q) != TokenCode::ArgumentComma))
        return false;
    *p = PastExpression(&w);
    PushValue(stack, NewNumberValue(value), Ownership::OwnsTokenAndVariable, true);
    return true;
}

// Pushes argument count (1-based) beginning at p; returns the token after it (its separator
// or the call's ")"). With execute clear (the check walk) the argument is walked, checked and
// not pushed.
CodeToken* PushArgument(ScriptFunction* context, VariableStack* stack, CodeToken* p, CodeToken* close,
                        int32_t count, bool execute = true) {
    bool byValue = false;
    if (p->code == TokenCode::Assign) {
        byValue = true;
        p = NextToken(p);
    }
    if (execute && TryDirectArgument(context, stack, &p, close, byValue)) return p;
    VariableStack scratch;
    InitStack(&scratch);
    int hasValue = 0;
    bool ok = p != close && Evaluate(context, &scratch, &p, close, &hasValue, execute, false, true);
    if (!ok || !hasValue || (p != close && (p == nullptr || p->code != TokenCode::ArgumentComma)))
        ReportError(32, static_cast<int>(count));
    if (!execute) {
        ClearStack(&scratch, false);
        return p;
    }
    MoveTop(stack, &scratch);
    ClearStack(&scratch, false);
    FinishArgument(stack, byValue);
    return p;
}

// Pushes the arguments from p on, the first of them number count + 1; returns their count.
int32_t PushArguments(ScriptFunction* context, VariableStack* stack, CodeToken* p, CodeToken* close,
                      int32_t count, bool execute = true) {
    while (p != close) {
        p = PushArgument(context, stack, p, close, ++count, execute);
        if (p == close) break;
        p = NextToken(p);  // past the separator
        if (p == close) ReportError(32, static_cast<int>(count + 1));  // and no argument after it
    }
    return count;
}

}  // namespace

namespace {

// Stands in for PushArguments (each argument walked in turn) with the call plan kept on the
// first argument's token: *count is then the number of arguments pushed. False, with
// nothing pushed, when the arguments must be taken the general way.
inline bool TryPlannedArguments(ScriptFunction* context, VariableStack* stack, CodeToken* p, CodeToken* close,
                                int32_t* count) {
    if constexpr (!ShortcutsEnabled) return false;
    if (p == close) return false;
    const CallPlan* plan = KeptCallPlan(close);
    if (plan == nullptr) plan = CallPlanAt(p, close);
    if (plan->count == 0) return false;
    *count = PushPlannedArguments(context, stack, plan, close);
    return true;
}

// The arguments of a call pushed on stack; returns their count.
inline int32_t PushCallArguments(ScriptFunction* context, VariableStack* stack, CodeToken* callToken) {
    CodeToken* close = callToken->link;
    CodeToken* p = NextToken(callToken);
    int32_t count;
    if (!TryPlannedArguments(context, stack, p, close, &count)) count = PushArguments(context, stack, p, close, 0);
    return count;
}

}  // namespace


namespace {

// Stands in for the head of ExecuteStatements on a function's body (executing, nothing pending,
// an empty stack) with the body's plan: its guards "if (condition) return x;" are run by their
// plans while the conditions are false, and a "return number;" after them; the first true
// condition's return, or that return, gives its number as the result, as the walk makes it.
// Null then; otherwise the statement the walk goes on at, LastVisitedToken as the walk leaves
// it there (the guard whose plan declines, with nothing of it visited, or the statement after
// the guards). Out of line, so that the plans' numbers take no room in the frame that lies under
// the body's calls.
[[gnu::noinline]] CodeToken* RunPlannedBody(ScriptFunction* function, CodeToken* start) {
    if constexpr (!ShortcutsEnabled) return start;
    if (!function->planned) {
        function->plan = BodyPlanAt(start);
        function->planned = 1;
    }
    const BodyPlan* body = function->plan;
    if (body == nullptr) return start;
    if (StackExhausted()) ReportError(67);  // as the statements of the body begin
    Number value;
    for (const GuardPlan *g = body->guards, *stop = g + body->count; g != stop; ++g) {
        bool truth;
        if (!RunConditionTruth(function, g->condition, &truth)) return g->keyword;
        if (truth) {
            if (!RunReturnPlan(function, g->taken->value, &value)) return g->keyword;
            SetNumberResult(value);
            LastVisitedToken = g->taken->visited;
            return nullptr;
        }
        LastVisitedToken = g->visited;
    }
    const ReturnPlan* plan = body->returns;
    if (plan == nullptr) return body->rest;
    if (body->count == 0) function->leaf = plan->leaf;  // later calls compute it without an activation
    if (!RunPlan(function, plan->value, &value)) return body->rest;
    SetNumberResult(value);
    LastVisitedToken = plan->visited;
    return nullptr;
}

// The activation of a script function: RunScriptFunction, which CallForNumber runs in place.
[[gnu::always_inline]] inline void Activate(FunctionObject* object) {
    auto* function = reinterpret_cast<ScriptFunction*>(object);
    // (The depth of the interpreter's stack is checked as the statements of the body begin.)
    Variable** kept = function->locals;
    if (!function->linked) LinkScriptFunction(function);
    Variable** locals = nullptr;
    if (function->localCount > 0) locals = TakeLocals(function->localCount);
    function->locals = locals;
    VariableStack stack;
    InitStack(&stack);
    const char* pendingLabel = nullptr;
    // NextToken(body), which visits the markers before the first statement and then it.
    CodeToken* start = function->start;
    if (start != nullptr)
        LastVisitedToken = start;
    else
        start = NextToken(function->body);
    // The walk goes on where the body's plans stop (a goto seeks its label from the start).
    CodeToken* from = start;
    if (ShortcutsEnabled && start != nullptr && function->start != nullptr &&
        (function->plan != nullptr || !function->planned))
        from = RunPlannedBody(function, start);
    while (from != nullptr) {
        int completion = 0;
        ExecuteBody(function, from, &stack, &completion, &pendingLabel);
        if (pendingLabel == nullptr) break;
        if (completion != Completion::Goto) ReportError(46, pendingLabel);
        from = start;
    }
    if (locals != nullptr) {
        for (int32_t i = 0; i < function->localCount; ++i)
            if (Variable* v = locals[i]) {
                locals[i] = nullptr;
                DestroyVariable(v, true);
            }
        GiveLocals(locals, function->localCount);
    }
    function->locals = kept;
    if (stack.top != nullptr) ClearStack(&stack, false);
}

// RunCall, with a script function's Call operation run in place.
[[gnu::always_inline]] inline void CallWith(FunctionObject* function, VariableStack* stack, int32_t count) {
    if (function->call != RunScriptFunction) {
        RunCall(function, stack, count);
        return;
    }
    CallFrame saved = Frame;
    Frame = {stack, count, function->name, &saved};
    Activate(function);
    for (int32_t i = 0; i < count; ++i) PopTop(stack);  // the arguments are on top
    Frame = saved;
}

}  // namespace

int EvaluateCallArguments(ScriptFunction* context, VariableStack* stack, CodeToken* callToken) {
    int32_t count = PushCallArguments(context, stack, callToken);
    CallWith(callToken->value.function, stack, count);
    return PushResult(stack);
}

void CallDroppingResult(ScriptFunction* context, VariableStack* stack, CodeToken* call) {
    int32_t count = PushCallArguments(context, stack, call);
    CallWith(call->value.function, stack, count);
    if (ResultVariable != nullptr) DropResult();
}

namespace {

constexpr int32_t LeafArguments = 8;

// The leaf form of the function a resolved call calls, or null.
[[gnu::always_inline]] inline const LeafPlan* LeafOf(const CodeToken* call) {
    if constexpr (!ShortcutsEnabled) return nullptr;
    const FunctionObject* f = call->value.function;
    return f->call == RunScriptFunction ? reinterpret_cast<const ScriptFunction*>(f)->leaf : nullptr;
}

bool TryLeafCall(ScriptFunction* context, CodeToken* call, const LeafPlan* leaf, Number* value);

// The number an element or member argument ("x[i]", "s.m", "a[i].m", ...) leads to, where it
// exists: false, with nothing changed, otherwise. Out of line, so that the indices take no room
// in the frame of the call.
[[gnu::noinline]] bool PathArgumentNumber(ScriptFunction* context, const ArgumentPlan* a, Number* value) {
    Variable* v = PlainVariable(context, a->start);
    Number indices[Limits::PlanSteps];
    Place place;
    if (v == nullptr) return false;
    if (a->kind == ArgumentKind::Element) {
        if (!RunPlan(context, a->plan, &indices[0]) || !IndexedElement(v, indices, 1, &place)) return false;
    } else if (!RunPathIndices(context, a->path, indices) ||
               !FollowPath(v, a->path.path, a->path.length, indices, &place)) {
        return false;
    }
    *value = ReadPlace(place);
    return true;
}

// The number an argument of a kept call plan passes, computed without pushing it: false, with
// nothing changed, for anything but a numeric scalar read or computed.
inline bool ArgumentNumber(ScriptFunction* context, const ArgumentPlan* a, Number* value) {
    switch (a->kind) {
    case ArgumentKind::Global:
        return ReadScalarNumber(a->start->value.variable, value);
    case ArgumentKind::Literal:
        *value = a->number;
        return true;
    case ArgumentKind::Local: {
        const Variable* v = context->locals[a->slot];
        return v != nullptr && ReadScalarNumber(v, value);
    }
    case ArgumentKind::Parameter:
        return -a->slot <= Frame.argumentCount && ReadScalarNumber(ArgumentBelow(Frame.argumentCount + a->slot), value);
    case ArgumentKind::Number:
        return RunPlan(context, a->plan, value);
    case ArgumentKind::Call:
        return LeafCallNumber(context, a->start, value);
    case ArgumentKind::Element:
    case ArgumentKind::Path:
        return PathArgumentNumber(context, a, value);
    default:
        return false;
    }
}

// Stands in for the activation of a resolved call of a function whose body begins with the
// return of a LeafPlan, every argument a number: the plan computes the result from the
// arguments' numbers, as it would from the parameters they would become, with nothing pushed,
// no frame and no locals; LastVisitedToken is then where the body's walk leaves it. Such a body
// reads and changes nothing else, so when it declines (an argument that is no number, a zero
// divisor) nothing is changed: false, with LastVisitedToken on the call. Out of line, so that
// the numbers take no room in the frame of every call.
[[gnu::noinline]] bool TryLeafCall(ScriptFunction* context, CodeToken* call, const LeafPlan* leaf, Number* value) {
    CodeToken* close = call->link;
    Number parameters[LeafArguments];
    int32_t count = 0;
    if (NextToken(call) != close) {
        const CallPlan* plan = KeptCallPlan(close);
        if (plan == nullptr || plan->count == 0 || plan->count > LeafArguments) return false;
        for (count = 0; count < plan->count; ++count) {
            if (!ArgumentNumber(context, plan->arguments + count, &parameters[count])) {
                LastVisitedToken = call;
                return false;
            }
        }
    }
    if (leaf->parameters > count) {
        LastVisitedToken = call;
        return false;
    }
    bool done = true;
    if (leaf->folded) {
        const uint8_t* operand = leaf->operands;
        auto number = [&](const PlanStep* s) { return *operand != 0 ? parameters[*operand - 1] : s->operand; };
        const PlanStep* s = leaf->steps;
        const PlanStep* stop = s + leaf->plan.count;
        Number acc = number(s);
        while (++s != stop && done) {
            ++operand;
            done = StepOperation(s->kind, acc, number(s), &acc);
        }
        *value = acc;
    } else {
        for (int32_t k = 0; k < leaf->bindingCount; ++k) {
            const LeafBinding& b = leaf->bindings[k];
            leaf->steps[b.step].operand = parameters[b.parameter - 1];
        }
        // By its steps: a typed program would keep the numbers bound to this call as its constants.
        done = RunNumberPlan(nullptr, &leaf->plan, value);
    }
    if (!done) {
        LastVisitedToken = call;
        return false;
    }
    if (value->type == TypeCode::Byte) value->i &= 0xFF;  // as the result slot keeps a byte
    LastVisitedToken = leaf->visited;
    return true;
}

}  // namespace

bool LeafCallNumber(ScriptFunction* context, CodeToken* call, Number* value) {
    const LeafPlan* leaf = call->code == TokenCode::ResolvedCall ? LeafOf(call) : nullptr;
    return leaf != nullptr && TryLeafCall(context, call, leaf, value);
}

bool CallForNumber(ScriptFunction* context, VariableStack* stack, CodeToken* call, Number* value) {
    // The walk stands on the call token when it meets it as an operand. (The depth of the
    // interpreter's stack is checked where the function's body begins.)
    LastVisitedToken = call;
    if (call->code == TokenCode::Call) ResolveCallToken(call);
    if (const LeafPlan* leaf = LeafOf(call); leaf != nullptr && TryLeafCall(context, call, leaf, value)) return true;
    int32_t count = PushCallArguments(context, stack, call);
    CallWith(call->value.function, stack, count);
    if (TakeNumberResult(value)) return true;
    if (!PushResult(stack)) PushUndefined(stack, 0);
    return false;
}

CallOutcome CallForValue(ScriptFunction* context, VariableStack* stack, CodeToken* call, Number* value,
                         Variable** whole) {
    LastVisitedToken = call;
    if (call->code == TokenCode::Call) ResolveCallToken(call);
    if (const LeafPlan* leaf = LeafOf(call); leaf != nullptr && TryLeafCall(context, call, leaf, value))
        return CallOutcome::Number;
    int32_t count = PushCallArguments(context, stack, call);
    CallWith(call->value.function, stack, count);
    if (ResultVariable == &NumberResult) [[likely]] {
        TakeNumberResult(value);
        return CallOutcome::Number;
    }
    if (ResultVariable != nullptr && ResultKind == ResultMode::Whole) {
        // A whole structure is handed over without the number's test, which declines it.
        if (TypeOf(ResultVariable) != TypeCode::Struct && TakeResultVariable(value)) return CallOutcome::Number;
        *whole = ResultVariable;
        ResultVariable = nullptr;
        return CallOutcome::Whole;
    }
    if (TakeResultVariable(value)) return CallOutcome::Number;
    if (!PushResult(stack)) PushUndefined(stack, 0);
    return CallOutcome::Pushed;
}

void PushOperandEntry(ScriptFunction* context, VariableStack* stack, CodeToken* t) {
    if (t->code == TokenCode::Value)
        PushEntry(stack, t, Ownership::Borrowed, t->value.variable->name != nullptr);
    else
        PushValue(stack, LocalVariable(context, t->value.number), Ownership::OwnsToken, true);
}

namespace {

// "s.m", "a[i].m", "a[i][j]" of a variable as an argument: the reference the walk's index and
// member steps leave, pushed when they would make or grow nothing. Out of line, so that the
// indices take no room in the frame of every call's arguments.
[[gnu::noinline]] bool PushPathArgument(ScriptFunction* context, VariableStack* stack, const ArgumentPlan* a) {
    Variable* v = PlainVariable(context, a->start);
    Number indices[Limits::PlanSteps];
    Variable* reference;
    Ownership ownership;
    if (v == nullptr || !RunPathIndices(context, a->path, indices) ||
        !PathReference(v, a->path.path, a->path.length, indices, &reference, &ownership))
        return false;
    PushValue(stack, reference, ownership, true);
    return true;
}

}  // namespace

int32_t PushPlannedArguments(ScriptFunction* context, VariableStack* stack, const CallPlan* plan, CodeToken* close) {
    const ArgumentPlan* a = plan->arguments;
    const ArgumentPlan* stop = a + plan->count;
    for (int32_t count = 1;; ++a, ++count) {
        switch (a->kind) {
        case ArgumentKind::Global:
            PushEntry(stack, a->start, Ownership::Borrowed, true);
            break;
        case ArgumentKind::Value:
            PushEntry(stack, a->start, Ownership::Borrowed, false);
            FinishArgument(stack, false);
            break;
        case ArgumentKind::Literal:
            // A number literal: its copy, as FinishArgument makes it.
            PushValue(stack, NewNumberValue(a->number), Ownership::OwnsTokenAndVariable, true);
            break;
        case ArgumentKind::Local: {
            Variable*& slot = context->locals[a->slot];
            if (slot == nullptr) [[unlikely]]
                slot = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
            PushValue(stack, slot, Ownership::OwnsToken, true);
            break;
        }
        case ArgumentKind::Parameter:
            PushValue(stack, GetArgument(-a->slot), Ownership::OwnsToken, true);
            break;
        case ArgumentKind::Call: {
            // A call alone, as the argument's walk makes it: its result (or the placeholder for
            // none) becomes the parameter.
            CodeToken* call = a->start;
            if (call->code == TokenCode::Call) ResolveCallToken(call);
            if (!EvaluateCallArguments(context, stack, call)) PushUndefined(stack, 0);
            NextToken(call->link);
            FinishArgument(stack, false);
            break;
        }
        case ArgumentKind::Element: {
            // "x[i]" as EvaluateIndex makes it of a variable: its element reference (growing the
            // array to hold it; an undefined variable becomes an array), passed by reference.
            Variable* v = PlainVariable(context, a->start);
            Number index;
            if (v != nullptr && !(IsScalar(v) && IsDefined(v, false)) && RunPlan(context, a->plan, &index)) {
                PushValue(stack, MakeReference(nullptr, nullptr, v, NumberAsInt(index), true),
                          Ownership::OwnsTokenAndVariable, true);
                break;
            }
            CodeToken* p = PushArgument(context, stack, a->start, close, count);
            if (p != a->end) [[unlikely]] {
                if (p == close) return count;
                return PushArguments(context, stack, NextToken(p), close, count);
            }
            break;
        }
        case ArgumentKind::Path: {
            if (PushPathArgument(context, stack, a)) break;
            CodeToken* p = PushArgument(context, stack, a->start, close, count);
            if (p != a->end) [[unlikely]] {
                if (p == close) return count;
                return PushArguments(context, stack, NextToken(p), close, count);
            }
            break;
        }
        case ArgumentKind::Number: {
            Number value;
            if (RunPlan(context, a->plan, &value)) {
                PushValue(stack, NewNumberValue(value), Ownership::OwnsTokenAndVariable, true);
                break;
            }
            [[fallthrough]];
        }
        default: {
            CodeToken* p = PushArgument(context, stack, a->start, close, count);
            if (p != a->end) [[unlikely]] {
                // Not where the tokens said: the rest the general way.
                if (p == close) return count;
                return PushArguments(context, stack, NextToken(p), close, count);
            }
            break;
        }
        }
        // Past the argument and its separator, as the walk leaves them.
        LastVisitedToken = a->after;
        if (a + 1 == stop) return count;
    }
}

void RunScriptFunction(FunctionObject* object) { Activate(object); }

void LinkScriptFunction(ScriptFunction* function) {
    if (function->linked) return;
    LinkFunctionBody(function);
    function->start = PeekNext(function->body);
    function->linked = 1;
}

void WalkCallArguments(ScriptFunction* context, CodeToken* callToken) {
    VariableStack unused;
    InitStack(&unused);
    PushArguments(context, &unused, NextToken(callToken), callToken->link, 0, false);
}

void ResolveCallToken(CodeToken* call) {
    FunctionObject* f = FindFunction(call->value.text, true);
    free(call->value.text);
    call->value.function = f;
    call->code = TokenCode::ResolvedCall;
}
