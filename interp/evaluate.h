// interp/evaluate.h — expressions and statements, walked straight from the code tokens.
// Relies on the stack, the calls and the operator table of interp/.
#pragma once
#include <cstdint>

#include "interp/call.h"
#include "interp/operators.h"

// Evaluates one expression from *position; on exit *position is the first token after it.
// hasValue receives 1 when exactly one new value was left on stack. With execute 0 nothing is
// computed (skip mode) but the same tokens are consumed and one placeholder is left.
bool Evaluate(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
              int* hasValue, bool execute, bool stopAtSemicolon, bool allowComma);
// Evaluate (executing, neither stopping at a ";" nor at a comma) from the point where the
// operand has just been pushed and *position stands on its last token.
bool ContinueEvaluation(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
                        int* hasValue);
// The same with Evaluate's flags, from *position on the operand's last token, or (atNext) on the
// token after it: what the frame of a walk does once its operand (or an operator's result at
// the frame's own level) is on the stack.
bool ResumeEvaluation(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
                      int* hasValue, bool stopAtSemicolon, bool allowComma, bool atNext);
// The truth value of a condition (0 in skip mode); the value is popped. Message 37.
bool EvaluateCondition(ScriptFunction* context, VariableStack* stack, CodeToken** position,
                       CodeToken* end, bool execute);
// Applies the operator at depth 2 of stack to its operands (operator table).
void ApplyOperator(VariableStack* stack);
// The lvalue checks ApplyOperator makes on the operands of the operator at depth 2 (message 52),
// alone: for the check walk, whose placeholders are lvalues where the value may be one.
void CheckLvalueOperands(const VariableStack* stack);
// The binary operator `code` applied to the top entry and `right`, when both are integer
// scalars (and the left an lvalue for assignments): the result replaces the top entry, as
// pushing the operator and the right operand and applying them would. False otherwise,
// with nothing changed.
bool ApplyIntegerDirect(VariableStack* stack, int32_t code, const Variable* right);
// The same with the right operand given as a number (a computed temporary) and a numeric left
// operand of any type.
bool ApplyNumberValue(VariableStack* stack, int32_t code, Number right);
// A call token met for the first time (code 30): the function is looked up (message 44 when
// there is none) and the token rewritten in place to code 29 holding it.
void ResolveCallToken(CodeToken* call);
// True for a token at which an expression of a statement ends: level 0, not the comma operator.
inline bool EndsExpression(int32_t code) { return TokenLevel(code) == 0 && code != TokenCode::Comma; }
// True when a "++" or "--" follows the ")" of a statement's "(condition)": it begins the
// statement ("if (c) ++x;"); taken as postfix it would step the condition's variable instead.
// The condition is then the parenthesis alone.
inline bool StepFollowsCondition(const CodeToken* close) {
    int32_t after = CodeOf(PeekNext(const_cast<CodeToken*>(close)));
    return after == TokenCode::Increment || after == TokenCode::Decrement;
}
// True when the "(condition)" of a statement stands alone: the code after its ")" is no
// operator and no comma, or a "++" or "--" that begins the statement.
inline bool ConditionStandsAlone(const CodeToken* close) {
    return EndsExpression(CodeOf(PeekNext(const_cast<CodeToken*>(close)))) || StepFollowsCondition(close);
}
// Evaluates a call's arguments onto stack and calls the function; 1 when a result was pushed.
int EvaluateCallArguments(ScriptFunction* context, VariableStack* stack, CodeToken* callToken);

// A new temporary holding a number in its type (an integer from the pools inline).
Variable* NewTypedNumberValue(Number n);
inline Variable* NewNumberValue(Number n) {
    if (n.type == TypeCode::Int) [[likely]]
        return MakeInteger(nullptr, n.i, nullptr);
    return NewTypedNumberValue(n);
}
// "target = result": Assign, with a structure that the result's entry (a temporary about to be
// popped) holds handed over whole instead of copied member by member where that is the same.
void AssignResult(Variable* target, StackEntry* result);
// True when Assign would copy the structure of this member list whole: every member defined,
// none an element reference or an array view whose start is not held, nested ones the same.
bool AssignCopiesWhole(const MemberList* list);
// Stands in for "target = result" and the destruction of result, a structure result handed over
// whole (ResultMode::Whole): the target, a whole structure or undefined scalar that nothing else
// holds, takes its block (result dies with the target's old one). False, with nothing changed,
// for any other target.
bool TakeWholeStructure(Variable* target, Variable* result);
// The check walk (tamro --check): with execute clear the walk also enters what skip mode passes
// over (blocks, call arguments, indexes, array initialisers, the head of a for, the body of a
// switch), so that it makes every grammatical check that executing makes, computing nothing.
// Set only while a program is checked (interp/check.cpp); a run never sets it.
extern bool CheckingWalk;
// The arguments of a call walked as executing walks them, computing nothing (message 32).
void WalkCallArguments(ScriptFunction* context, CodeToken* callToken);
// The check walk of a block's statements from first (after the "{") to its "}", each statement
// walked with allowed and Done; an error is noted and the walk goes on after the statement
// (interp/check.cpp).
void CheckBlock(ScriptFunction* context, CodeToken* first, VariableStack* stack, int allowed,
                const char** pendingLabel);
// The check walk of a switch body from first (after the "{") to close: case values, the
// statements between them with allowed, Done and Break (interp/check.cpp).
void CheckSwitchBody(ScriptFunction* context, CodeToken* first, CodeToken* close, VariableStack* stack,
                     int allowed, const char** pendingLabel);


// Statements: the completion codes, and the walker of one statement or a sequence.
namespace Completion {
inline constexpr int Return = 1, Goto = 2, BlockEnd = 4, Done = 8, Continue = 16, Break = 32;
}
CodeToken* ExecuteStatements(ScriptFunction* context, CodeToken* position, VariableStack* stack,
                             int allowed, int* completion, bool execute, const char** pendingLabel);
// A function's body from one of its outermost statements (start: its first one, or where the
// plans of its head stopped), as ExecuteStatements runs it executing with Return, Goto and
// BlockEnd allowed (a label sought or not).
CodeToken* ExecuteBody(ScriptFunction* context, CodeToken* start, VariableStack* stack, int* completion,
                       const char** pendingLabel);
