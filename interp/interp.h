// interp/interp.h — the interpreter: the variable stack, evaluation, statements and calls.
// Walks compiled code tokens directly; relies on the value model and the compiler's tokens.
#pragma once
#include <cstdint>

#include "compiler/token.h"
#include "values/value.h"

// ---- The variable stack ----------------------------------------------------------------------
enum class Ownership : uint8_t {
    Borrowed = 0,              // token of the compiled code; nothing to free
    OwnsToken = 1,             // fresh value token; the Variable belongs elsewhere
    OwnsTokenAndVariable = 2,  // temporary: Variable destroyed, token freed
};

struct StackEntry {
    StackEntry* next;  // the entry below
    CodeToken* token;  // its value.variable is the entry's Variable
    uint8_t isLvalue;
    Ownership ownership;
    CodeToken ownToken;  // the fresh value token of PushValue lives inside its entry
};

struct VariableStack {
    uint32_t count;
    StackEntry* top;
};

inline Variable* EntryVariable(const StackEntry* e) { return e->token->value.variable; }

// Entries come from a free list; an entry's own value token keeps code 6 for its whole life,
// so a push only sets what changes. The hot operations are inline.
extern StackEntry* FreeStackEntries;
StackEntry* RefillStackEntries();  // a new batch; returns one entry of it

inline StackEntry* AllocateStackEntry() {
    StackEntry* e = FreeStackEntries;
    if (e != nullptr) [[likely]] {
        FreeStackEntries = e->next;
        return e;
    }
    return RefillStackEntries();
}

inline void ReleaseStackEntry(StackEntry* e) {
    if (e->ownership == Ownership::OwnsTokenAndVariable) DestroyVariable(e->token->value.variable, true);
    e->next = FreeStackEntries;
    FreeStackEntries = e;
}

inline void InitStack(VariableStack* stack) {
    stack->count = 0;
    stack->top = nullptr;
}
void ClearStack(VariableStack* stack, bool freeRecord);

inline void PushEntry(VariableStack* stack, CodeToken* token, Ownership ownership, bool isLvalue) {
    StackEntry* e = AllocateStackEntry();
    e->token = token;
    e->isLvalue = isLvalue;
    e->ownership = ownership;
    e->next = stack->top;
    stack->top = e;
    ++stack->count;
}

inline void PushValue(VariableStack* stack, Variable* variable, Ownership ownership, bool isLvalue) {
    StackEntry* e = AllocateStackEntry();
    e->ownToken.value.variable = variable;
    e->token = &e->ownToken;
    e->isLvalue = isLvalue;
    e->ownership = ownership;
    e->next = stack->top;
    stack->top = e;
    ++stack->count;
}

void PopEntries(VariableStack* stack, uint32_t n, uint32_t depth);

// PopEntries(stack, 1, 1) without the checks: the caller knows the stack is not empty.
inline void PopTop(VariableStack* stack) {
    StackEntry* e = stack->top;
    stack->top = e->next;
    --stack->count;
    ReleaseStackEntry(e);
}

// PopEntries(stack, n, 2) without the checks: the n entries below the top go.
inline void PopBelowTop(VariableStack* stack, uint32_t n) {
    StackEntry* top = stack->top;
    for (uint32_t i = 0; i < n; ++i) {
        StackEntry* e = top->next;
        top->next = e->next;
        ReleaseStackEntry(e);
    }
    stack->count -= n;
}
StackEntry* PeekEntry(VariableStack* stack, uint32_t depth);
void MoveTop(VariableStack* destination, VariableStack* source);
void PushUndefined(VariableStack* stack, uint32_t n);
// Skip mode's placeholder: PushUndefined without a new Variable. One shared undefined
// Variable stands for every value that skip mode does not compute; nothing reads or
// changes it, since nothing is executed in skip mode.
void PushPlaceholder(VariableStack* stack, uint32_t n);

// ---- Functions and calls ---------------------------------------------------------------------
struct FunctionObject;
using CallOperation = void (*)(FunctionObject* function);

// A callable object: one operation, Call, with two kinds behind it.
struct FunctionObject {
    CallOperation call;    // RunScriptFunction or RunBuiltinFunction
    char* name;            // owned copy
    FunctionObject* next;  // next object in the FunctionList
};

struct ScriptFunction {
    FunctionObject base;
    CodeToken* body;      // the "{" of the body
    uint8_t linked;       // names of the body resolved
    int32_t localCount;   // local slots, set by LinkFunctionBody
    Variable** locals;    // slots of the running activation
};

struct BuiltinEntry;
struct BuiltinFunction {
    FunctionObject base;
    const BuiltinEntry* entry;
};

// The running call: the stack holding the arguments (argument k of n at depth n - k + 1),
// their count, the called name and the caller's frame (a copy saved by CallFunction).
struct CallFrame {
    VariableStack* stack;
    int32_t argumentCount;
    const char* name;
    CallFrame* link;
};
static_assert(sizeof(CallFrame) == 16, "a va_list record copies the first 16 bytes");
extern CallFrame Frame;

enum class ResultMode : uint8_t { Temporary = 0, Copy = 1, Reference = 2 };
extern Variable* ResultVariable;  // null when no result was set
extern ResultMode ResultKind;

extern FunctionObject* FunctionList;
extern VariableList GlobalVariables;

void RegisterScriptFunction(const char* name, CodeToken* bodyOpenBrace);
FunctionObject* FindFunction(const char* name, bool report);
// 1 when a result was pushed on stack.
int CallFunction(FunctionObject* function, VariableStack* stack, int32_t argumentCount);
[[noreturn]] void ReportMissingArgument(int32_t k);
// Argument k (1-based) of the running call; message 45 when absent.
inline Variable* GetArgument(int32_t k) {
    if (k < 1 || k > Frame.argumentCount) [[unlikely]]
        ReportMissingArgument(k);
    StackEntry* e = Frame.stack->top;
    for (int32_t d = Frame.argumentCount - k; d > 0; --d) e = e->next;
    return e->token->value.variable;
}
void SetResult(Variable* variable, ResultMode mode);
void RunScriptFunction(FunctionObject* function);

// ---- Evaluation (expressions) --------------------------------------------------------------
// Evaluates one expression from *position; on exit *position is the first token after it.
// hasValue receives 1 when exactly one new value was left on stack. With execute 0 nothing is
// computed (skip mode) but the same tokens are consumed and one placeholder is left.
bool Evaluate(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
              int* hasValue, bool execute, bool stopAtSemicolon, bool allowComma);
// The truth value of a condition (0 in skip mode); the value is popped. Message 37.
bool EvaluateCondition(ScriptFunction* context, VariableStack* stack, CodeToken** position,
                       CodeToken* end, bool execute);
// The Variable of a local-slot token: parameters for index < 0, locals for index >= 0
// (created undefined and unnamed at first use).
inline Variable* LocalVariable(ScriptFunction* context, int32_t index) {
    if (index < 0) return GetArgument(-index);
    Variable*& slot = context->locals[index];
    if (slot == nullptr) [[unlikely]]
        slot = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    return slot;
}
// Applies the operator at depth 2 of stack to its operands (operator table).
void ApplyOperator(VariableStack* stack);
// The binary operator `code` applied to the top entry and `right`, when both are integer
// scalars (and the left an lvalue for assignments): the result replaces the top entry, as
// pushing the operator and the right operand and applying them would. False otherwise,
// with nothing changed.
bool ApplyIntegerDirect(VariableStack* stack, int32_t code, const Variable* right);
// The value an assignment operator (= and the compound forms) gives an integer target
// holding a, with the integer right side b; message 49 for /= and %= by zero.
int32_t IntegerAssignmentValue(int32_t code, int32_t a, int32_t b);
// The same with = += -= inline.
inline int32_t QuickAssignmentValue(int32_t code, int32_t a, int32_t b) {
    switch (code) {
    case TokenCode::Assign: return b;
    case TokenCode::AddAssign: return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    case TokenCode::SubAssign: return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    default: return IntegerAssignmentValue(code, a, b);
    }
}
// The same with the right operand given as an integer value (a computed temporary).
bool ApplyIntegerValue(VariableStack* stack, int32_t code, int32_t right);
// A call token met for the first time (code 30): the function is looked up (message 44 when
// there is none) and the token rewritten in place to code 29 holding it.
void ResolveCallToken(CodeToken* call);
// True for a token at which an expression of a statement ends: level 0, not the comma operator.
inline bool EndsExpression(int32_t code) { return TokenLevel(code) == 0 && code != TokenCode::Comma; }
// Evaluates a call's arguments onto stack and calls the function; 1 when a result was pushed.
int EvaluateCallArguments(ScriptFunction* context, VariableStack* stack, CodeToken* callToken);

// Integer expressions computed without the stack (see evaluate.cpp): on success the value
// (isByte when its type is byte), p at the token after the expression and w->last on its
// last token. Nothing is visited or changed, so on failure the general walk starts afresh.
struct IntegerWalk {
    ScriptFunction* context;
    CodeToken* last;  // the last token of the expression
    bool computed;    // an operator applied or a literal read: the value is no variable's own
};
bool IntegerExpression(IntegerWalk* w, CodeToken*& p, CodeToken* end, int32_t minLevel, int32_t* value,
                       bool* isByte);

// The Variable a value or local-slot token stands for when it can be read without effects
// (a parameter that was passed, a local slot that exists), or null.
[[gnu::always_inline]] inline const Variable* PlainVariable(ScriptFunction* context, const CodeToken* t) {
    if (t->code == TokenCode::Value) return t->value.variable;
    int32_t index = t->value.number;
    if (index < 0) return -index > Frame.argumentCount ? nullptr : GetArgument(-index);
    return context->locals[index];
}

// A binary operator of levels 3 to 12 on two integers without side effects: the result in
// *v, and whether it stays a byte (bytes: both operands were bytes, and the operator keeps
// that type). False for a zero divisor or another operator.
[[gnu::always_inline]] inline bool PureBinary(int32_t code, int32_t a, int32_t b, int32_t* v, bool* bytes) {
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (code) {
    case TokenCode::LogicalOr: *v = (a != 0 || b != 0); *bytes = false; return true;
    case TokenCode::LogicalAnd: *v = (a != 0 && b != 0); *bytes = false; return true;
    case TokenCode::BitOr: *v = a | b; return true;
    case TokenCode::BitXor: *v = a ^ b; return true;
    case TokenCode::BitAnd: *v = a & b; return true;
    case TokenCode::Equal: *v = a == b; *bytes = false; return true;
    case TokenCode::NotEqual: *v = a != b; *bytes = false; return true;
    case TokenCode::Less: *v = a < b; *bytes = false; return true;
    case TokenCode::LessEqual: *v = a <= b; *bytes = false; return true;
    case TokenCode::Greater: *v = a > b; *bytes = false; return true;
    case TokenCode::GreaterEqual: *v = a >= b; *bytes = false; return true;
    case TokenCode::ShiftLeft: *v = static_cast<int32_t>(ua << (b & 31)); return true;
    case TokenCode::ShiftRight: *v = a >> (b & 31); return true;
    case TokenCode::Add: *v = static_cast<int32_t>(ua + ub); return true;
    case TokenCode::Subtract: *v = static_cast<int32_t>(ua - ub); return true;
    case TokenCode::Multiply: *v = static_cast<int32_t>(ua * ub); return true;
    case TokenCode::Divide:
        if (b == 0) return false;
        *v = b == -1 ? static_cast<int32_t>(0u - ua) : a / b;
        return true;
    case TokenCode::Remainder:
        if (b == 0) return false;
        *v = b == -1 ? 0 : a % b;
        return true;
    default: return false;
    }
}

// The value of the integer scalar v that the value or local-slot token t stands for; a literal
// marks the expression as computed.
[[gnu::always_inline]] inline void ReadIntegerToken(IntegerWalk* w, CodeToken* t, const Variable* v,
                                                    int32_t* value) {
    *value = v->isElement ? GetInt(v) : v->block->inlineElement.intValue;
    if (t->code == TokenCode::Value && v->name == nullptr) w->computed = true;
    w->last = t;
}

// IntegerExpression with its commonest cases inline: one integer variable or literal, or two
// joined by one operator, that end the expression.
[[gnu::always_inline]] inline bool QuickIntegerExpression(IntegerWalk* w, CodeToken*& p, CodeToken* end,
                                                          int32_t minLevel, int32_t* value, bool* isByte) {
    CodeToken* t = p;
    if (t != nullptr && t != end && (t->code == TokenCode::Value || t->code == TokenCode::LocalSlot)) {
        CodeToken* n = PeekNext(t);
        if (TokenLevel(CodeOf(n)) <= minLevel) {
            const Variable* v = PlainVariable(w->context, t);
            if (v != nullptr && v->block->type == TypeCode::Int && IsScalar(v)) {
                ReadIntegerToken(w, t, v, value);
                *isByte = false;
                p = n;
                return true;
            }
        } else if (n != nullptr && TokenLevel(n->code) >= 3 && TokenLevel(n->code) <= 12) {
            // "a op b" with two integers, and nothing of a higher level after b.
            CodeToken* q = PeekNext(n);
            if (q != nullptr && q != end && (q->code == TokenCode::Value || q->code == TokenCode::LocalSlot)) {
                CodeToken* m = PeekNext(q);
                const Variable* a = PlainVariable(w->context, t);
                const Variable* b = PlainVariable(w->context, q);
                int32_t x, y, r;
                bool bytes = false;
                if (TokenLevel(CodeOf(m)) <= minLevel && a != nullptr && b != nullptr &&
                    a->block->type == TypeCode::Int && IsScalar(a) && b->block->type == TypeCode::Int &&
                    IsScalar(b)) {
                    ReadIntegerToken(w, t, a, &x);
                    ReadIntegerToken(w, q, b, &y);
                    if (!PureBinary(n->code, x, y, &r, &bytes)) return false;
                    w->computed = true;
                    *value = r;
                    *isByte = false;
                    p = m;
                    return true;
                }
            }
        }
    }
    // Only a value, a local, a parenthesis or a prefix operator can begin one.
    if (t == nullptr || t == end) return false;
    int32_t c = t->code;
    if (c != TokenCode::Value && c != TokenCode::LocalSlot && c != TokenCode::GroupOpen &&
        (c < TokenCode::Not || c > TokenCode::UnaryMinus))
        return false;
    return IntegerExpression(w, p, end, minLevel, value, isByte);
}

// A whole expression at start (one that ends at a token of level 0 other than a comma)
// computed as an integer: on success *after is the token after it, as the general walk
// leaves it.
[[gnu::always_inline]] inline bool WholeIntegerExpression(ScriptFunction* context, CodeToken* start, CodeToken* end,
                                                          int32_t* value, bool* isByte, CodeToken** after) {
    IntegerWalk w = {context, nullptr, false};
    CodeToken* p = start;
    if (!QuickIntegerExpression(&w, p, end, 0, value, isByte) || CodeOf(p) == TokenCode::Comma) return false;
    *after = NextToken(w.last);
    return true;
}

// A new temporary holding an integer expression's value in its type (byte or integer).
Variable* NewIntegerValue(int32_t value, bool isByte);

// "target op= right;" at statement level with an integer right side and a numeric target (a
// variable, an existing element of a one-dimensional integer or byte array, an existing
// member), done in place. False, with nothing visited or changed, for anything else.
bool IntegerAssignmentStatement(ScriptFunction* context, CodeToken** position);

// ---- Statements ----------------------------------------------------------------------------
namespace Completion {
inline constexpr int Return = 1, Goto = 2, BlockEnd = 4, Done = 8, Continue = 16, Break = 32;
}
CodeToken* ExecuteStatements(ScriptFunction* context, CodeToken* position, VariableStack* stack,
                             int allowed, int* completion, bool execute, const char** pendingLabel);
