// interp/evaluate.cpp — expression evaluation straight from code tokens on a variable stack.
// Operands are pushed, operators applied as soon as precedence allows; skip mode walks alike.
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/stackcheck.h"
#include "interp/plan/plan.h"

namespace {


inline int32_t LevelOf(const CodeToken* t) { return t != nullptr ? TokenLevel(t->code) : 0; }

// The level of the token of the entry at depth 2 (0 when there is none).
inline int32_t PendingLevel(const VariableStack* stack) {
    if (stack->count < 2) return 0;
    return TokenLevel(stack->top->next->token->code);
}

inline bool PendingIsAssign(const VariableStack* stack) {
    return stack->count >= 2 && stack->top->next->token->code == TokenCode::Assign;
}

void PushTemporary(VariableStack* stack, Variable* v) {
    PushValue(stack, v, Ownership::OwnsTokenAndVariable, false);
}

// A new temporary holding a copy of v (undefined when v is).
Variable* CopyOf(const Variable* v) {
    Variable* copy = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    if (IsDefined(v, false)) Assign(copy, v);
    return copy;
}

}  // namespace

namespace {

// Stands in for the general walk of an index (EvaluateIndex: the tokens between "[" and
// "]" evaluated on a stack of their own): a single value or local read as it stands, or an
// integer expression computed by its plan. False, with nothing visited, otherwise.
inline bool TryPlannedIndex(ScriptFunction* context, CodeToken* open, CodeToken* close, int32_t* index) {
    if constexpr (!ShortcutsEnabled) return false;
    CodeToken* r = PeekNext(open);
    int32_t rc = CodeOf(r);
    if ((rc == TokenCode::Value || rc == TokenCode::LocalSlot) && r != close && PeekNext(r) == close) {
        NextToken(open);
        Variable* v = rc == TokenCode::Value ? r->value.variable : LocalVariable(context, r->value.number);
        NextToken(r);
        if (!IsScalar(v) || !IsDefined(v, false)) ReportError(33);
        *index = GetInt(v);
        return true;
    }
    PlanWalk w = {context, nullptr, false};
    Number n;
    if (!QuickNumberExpression(&w, r, close, 0, &n) || r != close) return false;
    PastExpression(&w);
    *index = NumberAsInt(n);
    return true;
}

// The general walk of an index: the tokens between "[" and its "]" evaluated on a stack of
// their own, executing (the index's value) or not (the check walk: 0). Message 33.
int32_t WalkIndex(ScriptFunction* context, CodeToken* open, bool execute) {
    CodeToken* close = open->link;
    VariableStack inner;
    InitStack(&inner);
    CodeToken* p = NextToken(open);
    int hasValue = 0;
    bool ok = p != close && Evaluate(context, &inner, &p, close, &hasValue, execute, false, true);
    if (!ok || !hasValue || p != close ||
        (execute && (!IsScalar(EntryVariable(inner.top)) || !IsDefined(EntryVariable(inner.top), false))))
        ReportError(33);
    int32_t index = execute ? GetInt(EntryVariable(inner.top)) : 0;
    ClearStack(&inner, false);
    return index;
}

// a[i], executing: the index between "[" and its "]" applied to the top entry.
void EvaluateIndex(ScriptFunction* context, VariableStack* stack, CodeToken* open) {
    int32_t index;
    if (!TryPlannedIndex(context, open, open->link, &index)) index = WalkIndex(context, open, true);

    StackEntry* operandEntry = stack->top;
    Variable* operand = EntryVariable(operandEntry);
    if (IsScalar(operand) && IsDefined(operand, false)) ReportError(34);
    Variable* element = MakeReference(nullptr, nullptr, operand, index, true);
    bool lvalue = operandEntry->isLvalue;
    if (!lvalue) {
        Variable* copy = CopyOf(element);
        DestroyVariable(element, true);
        element = copy;
    }
    PushValue(stack, element, Ownership::OwnsTokenAndVariable, lvalue);
    PopEntries(stack, 1, 2);
}

// The name after a ".": message 35 when none follows.
const char* MemberName(const CodeToken* member) {
    const char* name = member->value.text;
    if (name == nullptr || name[0] == '\0') ReportError(35);
    return name;
}

// s.name, executing.
void EvaluateMember(VariableStack* stack, CodeToken* member) {
    const char* name = MemberName(member);
    StackEntry* operandEntry = stack->top;
    Variable* operand = EntryVariable(operandEntry);
    if (IsScalar(operand) && TypeOf(operand) == TypeCode::Unknown) SetType(operand->block, TypeCode::Struct);
    if (!IsScalar(operand) || TypeOf(operand) != TypeCode::Struct) ReportError(36);
    Variable* m = FindMember(MembersOf(operand), name, true, TypeCode::Unknown, 0);
    if (operandEntry->isLvalue) {
        // The member is held while its structure may change under it (an argument passed by
        // reference whose structure the callee assigns, "p.y + (p = q)").
        PinMember(m);
        PushValue(stack, m, Ownership::PinsMember, true);
    } else
        PushTemporary(stack, CopyOf(m));
    PopEntries(stack, 1, 2);
}

// Stands in for PostfixStep's general walk ("x += delta" through the operator table) when
// x is a number: the result type of the addition is the operand's own (or integer for a
// byte, whose sum the assignment cuts back to 8 bits), computed with the same primitive.
inline bool TryNumericPostfix(VariableStack* stack, Variable* operand, int32_t delta) {
    if constexpr (!ShortcutsEnabled) return false;
    if (!IsScalar(operand) || !IsNumericType(TypeOf(operand))) return false;
    Variable* old = TypeOf(operand) == TypeCode::Int ? MakeInteger(nullptr, 0, nullptr)
                                                     : CreateVariable(nullptr, nullptr, TypeOf(operand), 0);
    switch (TypeOf(operand)) {
    case TypeCode::Byte: {
        uint8_t b = GetByte(operand);
        SetByte(old, b);
        SetByte(operand, static_cast<uint8_t>(b + delta));
        break;
    }
    case TypeCode::Int: {
        int32_t i = GetInt(operand);
        SetInt(old, i);
        SetInt(operand, IntAdd(i, delta));
        break;
    }
    default: {
        float f = GetFloat(operand);
        SetFloat(old, f);
        SetFloat(operand, f + static_cast<float>(delta));
        break;
    }
    }
    PushTemporary(stack, old);
    PopBelowTop(stack, 1);
    return true;
}

// Stands in for PostfixStep's general walk when x is a view of a one-dimensional array of
// numbers that holds both the view's start and the element delta places on: the old value is
// a view at the old start (the copy shares the array), and x moves as "x += delta" moves it
// (OpAddSub's reference delta places on, given to x, which shares it). Anything else, a step
// that would make an element among them, is the walk's.
inline bool TryViewPostfix(VariableStack* stack, Variable* operand, int32_t delta) {
    if constexpr (!ShortcutsEnabled) return false;
    DataBlock* b = operand->block;
    if (operand->isElement || b->dimensions != 1 || b->type < TypeCode::Byte || b->data == nullptr) return false;
    int32_t moved;
    if (__builtin_add_overflow(operand->offset, delta, &moved)) return false;
    const uint32_t count = static_cast<uint32_t>(b->count);
    if (static_cast<uint32_t>(operand->offset) - static_cast<uint32_t>(b->minIndex) >= count ||
        static_cast<uint32_t>(moved) - static_cast<uint32_t>(b->minIndex) >= count)
        return false;
    Variable* old = AllocateVariable();
    old->name = nullptr;
    old->block = b;
    old->offset = operand->offset;
    old->isElement = 0;
    RetainBlock(b);
    operand->offset = moved;
    PushTemporary(stack, old);
    PopBelowTop(stack, 1);
    return true;
}

// Postfix x++ / x--: the old value as a temporary; x moves exactly as x += 1 / x += -1.
void PostfixStep(VariableStack* stack, int32_t delta) {
    StackEntry* operandEntry = stack->top;
    Variable* operand = EntryVariable(operandEntry);
    if (!operandEntry->isLvalue) ReportError(52);
    IsDefined(operand, true);
    if (TryNumericPostfix(stack, operand, delta) || TryViewPostfix(stack, operand, delta)) return;
    Variable* old = CopyOf(operand);
    CodeToken addAssign = {TokenCode::AddAssign, {nullptr}, nullptr, nullptr, nullptr};
    PushEntry(stack, &addAssign, Ownership::Borrowed, false);
    PushTemporary(stack, MakeInteger(nullptr, delta, nullptr));
    ApplyOperator(stack);  // leaves the operand entry on top
    PushTemporary(stack, old);
    PopEntries(stack, 1, 2);
}

// Builds the array of {e0, e1, ...} starting at the "{"; type and dimensions as passed down.
// With execute clear (the check walk) the elements are walked and checked, nothing is built
// and the result is null.
Variable* BuildInitializer(ScriptFunction* context, CodeToken* open, TypeCode type, int dimensions,
                           bool execute = true) {
    CodeToken* close = open->link;
    Variable* array = execute ? CreateVariable(nullptr, nullptr, type, dimensions) : nullptr;
    bool typed = type != TypeCode::Unknown;
    CodeToken* p = NextToken(open);
    for (int32_t k = 0; p != close; ++k) {
        VariableStack inner;
        InitStack(&inner);
        Variable* element;
        if (CodeOf(p) == TokenCode::BlockOpen) {
            element = typed ? BuildInitializer(context, p, TypeOf(array), DimensionCount(array) - 1)
                            : BuildInitializer(context, p, TypeCode::Unknown, 0, execute);
            p = NextToken(p->link);
            if (execute) PushTemporary(&inner, element);
        } else {
            int hasValue = 0;
            if (!Evaluate(context, &inner, &p, close, &hasValue, execute, false, false) || !hasValue)
                ReportError(74);
            element = EntryVariable(inner.top);
        }
        if (!execute) {
            ClearStack(&inner, false);
            if (CodeOf(p) == TokenCode::Comma)
                p = NextToken(p);
            else if (p != close)
                ReportError(76);
            continue;
        }
        IsDefined(element, true);
        if (!typed) {
            PrepareType(array, TypeOf(element), DimensionCount(element) + 1);
            typed = true;
        }
        if (DimensionCount(element) + 1 != DimensionCount(array) &&
            !(DimensionCount(array) >= 2 && IsNull(element)))
            ReportError(75);
        Variable* slot = MakeReference(nullptr, nullptr, array, k, true);
        Assign(slot, element);
        DestroyVariable(slot, true);
        ClearStack(&inner, false);
        if (CodeOf(p) == TokenCode::Comma)
            p = NextToken(p);
        else if (p != close)
            ReportError(76);
    }
    return array;
}

// cond ? a : b — the pass on "?".
void EvaluateConditional(ScriptFunction* context, VariableStack* stack, CodeToken** position,
                         bool execute) {
    bool truth = execute && TruthValue(EntryVariable(stack->top));
    PopEntries(stack, 1, 1);
    CodeToken* p = NextToken(*position);
    VariableStack branches;
    InitStack(&branches);
    int hasValue = 0;
    if (!Evaluate(context, &branches, &p, nullptr, &hasValue, execute && truth, false, true) || !hasValue)
        ReportError(41);
    if (truth)
        MoveTop(stack, &branches);
    else
        PopEntries(&branches, 1, 1);
    if (CodeOf(p) != TokenCode::ConditionalColon) ReportError(42);
    p = NextToken(p);
    hasValue = 0;
    if (!Evaluate(context, &branches, &p, nullptr, &hasValue, execute && !truth, false, true) || !hasValue)
        ReportError(41);
    if (!truth)
        MoveTop(stack, &branches);
    else
        PopEntries(&branches, 1, 1);
    ClearStack(&branches, false);
    // Walked over, the branch that would be chosen is not known: the value may be an lvalue.
    if (!execute && CheckingWalk) stack->top->isLvalue = 1;
    *position = p;
}

// Skip mode's placeholder for the result of the operator at depth 2 and its operands (n entries
// replaced: 2 for a unary operator, 3 for a binary one). The check walk's placeholders say what
// may be an lvalue: the operator's lvalue checks are made on them (message 52), and an
// assignment's result is its left operand.
void PushResultPlaceholder(VariableStack* stack, uint32_t n) {
    bool lvalue = false;
    if (CheckingWalk) {
        CheckLvalueOperands(stack);
        const StackEntry* op = stack->top->next;
        lvalue = n == 3 && TokenLevel(op->token->code) == 1 && op->next->isLvalue;
    }
    PushPlaceholder(stack, n, lvalue);
}

// The pass on "&&" or "||": the result is always the integer 0 or 1.
void EvaluateLogical(ScriptFunction* context, VariableStack* stack, CodeToken** position, bool execute) {
    CodeToken* op = *position;
    bool left = execute && TruthValue(EntryVariable(stack->top));
    bool isAnd = op->code == TokenCode::LogicalAnd;
    bool evaluateRight = isAnd ? left : (execute && !left);
    PushEntry(stack, op, Ownership::Borrowed, false);
    CodeToken* p = NextToken(op);
    int hasValue = 0;
    if (!Evaluate(context, stack, &p, nullptr, &hasValue, evaluateRight, false, true) || !hasValue)
        ReportError(43);
    bool result = evaluateRight ? TruthValue(EntryVariable(stack->top)) : left;
    PopEntries(stack, 3, 1);
    PushTemporary(stack, MakeInteger(nullptr, result ? 1 : 0, nullptr));
    *position = p;
}

}  // namespace

namespace {

// Stands in for the general walk of a binary operator's right operand (the operator pushed,
// the right operand evaluated by a recursive Evaluate, ApplyOperator): a single value or local
// followed by an operator of no higher level, an integer expression computed by its plan, or a
// call with no operator of a higher level after it, each applied at once. *pos is then the
// token after the right operand. False, with nothing visited or changed, otherwise.
[[gnu::always_inline]] inline bool TryDirectRightOperand(ScriptFunction* context, VariableStack* stack, CodeToken* op, int32_t code,
                                  CodeToken* end, CodeToken** pos) {
    if constexpr (!ShortcutsEnabled) return false;
    CodeToken* r = PeekNext(op);
    int32_t rc = CodeOf(r);
    if ((rc == TokenCode::Value || rc == TokenCode::LocalSlot) && r != end) {
        int32_t after = CodeOf(PeekNext(r));
        if (TokenLevel(after) <= TokenLevel(code) && !(after == TokenCode::Assign && code == TokenCode::Assign)) {
            NextToken(op);
            Variable* right = rc == TokenCode::Value ? r->value.variable : LocalVariable(context, r->value.number);
            *pos = NextToken(r);
            if (!ApplyIntegerDirect(stack, code, right)) {
                PushEntry(stack, op, Ownership::Borrowed, false);
                if (rc == TokenCode::Value)
                    PushEntry(stack, r, Ownership::Borrowed, right->name != nullptr);
                else
                    PushValue(stack, right, Ownership::OwnsToken, true);
                ApplyOperator(stack);
            }
            return true;
        }
    }
    if (rc != TokenCode::ResolvedCall && rc != TokenCode::Call) {
        PlanWalk w = {context, nullptr, false};
        CodeToken* q = r;
        Number right;
        if (QuickNumberExpression(&w, q, end, TokenLevel(code), &right) &&
            !(code == TokenCode::Assign && CodeOf(q) == TokenCode::Assign)) {
            *pos = PastExpression(&w);
            if (!ApplyNumberValue(stack, code, right)) {
                PushEntry(stack, op, Ownership::Borrowed, false);
                PushTemporary(stack, NewNumberValue(right));
                ApplyOperator(stack);
            }
            return true;
        }
        return false;
    }
    if (r == end) return false;
    int32_t after = CodeOf(PeekNext(r->link));
    if (TokenLevel(after) > TokenLevel(code) || (after == TokenCode::Assign && code == TokenCode::Assign)) return false;
    PushEntry(stack, op, Ownership::Borrowed, false);
    NextToken(op);
    if (rc == TokenCode::Call) ResolveCallToken(r);
    if (!EvaluateCallArguments(context, stack, r)) PushUndefined(stack, 0);
    *pos = NextToken(r->link);
    ApplyOperator(stack);
    return true;
}

// The rest of Evaluate after its operand (the operand is on the stack when *hasValue, pos on its last
// token or, with atNext, on the token after it.
[[gnu::always_inline]] inline bool EvaluateAfterOperand(ScriptFunction* context, VariableStack* stack,
                                                        CodeToken** position, CodeToken* pos, CodeToken* end,
                                                        int* hasValue, bool execute, bool stopAtSemicolon,
                                                        bool allowComma, bool success, bool atNext) {
    if (*hasValue) {
        if (!atNext) pos = NextToken(pos);  // past the operand
        // The operator loop: apply what the operators after the operand allow.
        int32_t pending = PendingLevel(stack);
        bool pendingAssign = PendingIsAssign(stack);
        int32_t code = CodeOf(pos);
        if (TokenLevel(code) > pending || (code == TokenCode::Assign && pendingAssign)) {
            for (;;) {
                switch (code) {
                case TokenCode::Question:
                    EvaluateConditional(context, stack, &pos, execute);
                    break;
                case TokenCode::LogicalOr:
                case TokenCode::LogicalAnd:
                    EvaluateLogical(context, stack, &pos, execute);
                    break;
                case TokenCode::IndexOpen:
                    if (execute)
                        EvaluateIndex(context, stack, pos);
                    else if (CheckingWalk)
                        WalkIndex(context, pos, false);
                    pos = NextToken(pos->link);
                    break;
                case TokenCode::Member:
                    if (execute)
                        EvaluateMember(stack, pos);
                    else if (CheckingWalk)
                        MemberName(pos);
                    pos = NextToken(pos);
                    break;
                case TokenCode::Increment:
                case TokenCode::Decrement:
                    if (execute) {
                        PostfixStep(stack, code == TokenCode::Increment ? 1 : -1);
                    } else {
                        if (CheckingWalk && !stack->top->isLvalue) ReportError(52);
                        PushPlaceholder(stack, 1);
                    }
                    pos = NextToken(pos);
                    break;
                case TokenCode::Not:
                case TokenCode::Complement:
                case TokenCode::UnaryPlus:
                case TokenCode::UnaryMinus:
                    goto loopDone;
                default: {
                    CodeToken* op = pos;
                    if (execute && TryDirectRightOperand(context, stack, op, code, end, &pos)) break;
                    PushEntry(stack, op, Ownership::Borrowed, false);
                    pos = NextToken(pos);
                    if (code == TokenCode::Assign && CodeOf(pos) == TokenCode::BlockOpen) {
                        if (execute) {
                            PushTemporary(stack, BuildInitializer(context, pos, TypeCode::Unknown, 0));
                        } else {
                            if (CheckingWalk) BuildInitializer(context, pos, TypeCode::Unknown, 0, false);
                            PushPlaceholder(stack, 0);
                        }
                        pos = NextToken(pos->link);
                    } else {
                        int rightValue = 0;
                        if (!Evaluate(context, stack, &pos, end, &rightValue, execute, false, true) || !rightValue)
                            ReportError(38);
                    }
                    if (execute)
                        ApplyOperator(stack);
                    else
                        PushResultPlaceholder(stack, 3);
                    break;
                }
                }
                code = CodeOf(pos);
                if (TokenLevel(code) > pending) continue;
                if (code == TokenCode::Assign && pendingAssign) continue;
                break;
            }
        loopDone:;
        }
    }

    // The comma operator: the value so far is dropped and the rest evaluated.
    if (allowComma && CodeOf(pos) == TokenCode::Comma && PendingLevel(stack) == 0) {
        if (*hasValue) PopEntries(stack, 1, 1);
        pos = NextToken(pos);
        int restValue = 0;
        Evaluate(context, stack, &pos, end, &restValue, execute, false, true);
        *hasValue = restValue;
        success = true;
    }
    // A ";" ends a statement's expression and is stepped over.
    if (stopAtSemicolon && CodeOf(pos) == TokenCode::Semicolon) {
        pos = NextToken(pos);
        success = true;
    }
    *position = pos;
    return success;
}

}  // namespace

bool Evaluate(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
              int* hasValue, bool execute, bool stopAtSemicolon, bool allowComma) {
    CodeToken* pos = *position;
    if (pos == end) ReportError(38);
    if (StackExhausted()) ReportError(67);
    *hasValue = 1;
    bool success = true;
    bool atNext = false;

    // One operand.
    switch (CodeOf(pos)) {
    case TokenCode::Value:
        if (execute)
            PushEntry(stack, pos, Ownership::Borrowed, pos->value.variable->name != nullptr);
        else
            PushPlaceholder(stack, 0, CheckingWalk && pos->value.variable->name != nullptr);
        break;
    case TokenCode::LocalSlot:
        if (execute)
            PushValue(stack, LocalVariable(context, pos->value.number), Ownership::OwnsToken, true);
        else
            PushPlaceholder(stack, 0, CheckingWalk);
        break;
    case TokenCode::GroupOpen: {
        CodeToken* close = pos->link;
        VariableStack inner;
        InitStack(&inner);
        CodeToken* p = NextToken(pos);
        int innerValue = 0;
        if (!Evaluate(context, &inner, &p, close, &innerValue, execute, false, true) || p != close)
            ReportError(39);
        if (innerValue) MoveTop(stack, &inner);
        ClearStack(&inner, false);
        *hasValue = innerValue;
        pos = close;
        break;
    }
    case TokenCode::Call:
        if (!execute) {
            if (CheckingWalk) WalkCallArguments(context, pos);
            PushPlaceholder(stack, 0, CheckingWalk);  // a result handed back by reference is one
            pos = pos->link;
            break;
        } else {
            ResolveCallToken(pos);
        }
        [[fallthrough]];
    case TokenCode::ResolvedCall:
        if (!execute) {
            if (CheckingWalk) WalkCallArguments(context, pos);
            PushPlaceholder(stack, 0, CheckingWalk);
        } else if (!EvaluateCallArguments(context, stack, pos))
            PushUndefined(stack, 0);
        pos = pos->link;
        break;
    case TokenCode::Not:
    case TokenCode::Complement:
    case TokenCode::UnaryPlus:
    case TokenCode::UnaryMinus:
    case TokenCode::Increment:
    case TokenCode::Decrement: {
        PushEntry(stack, pos, Ownership::Borrowed, false);
        CodeToken* p = NextToken(pos);
        int operandValue = 0;
        if (!Evaluate(context, stack, &p, end, &operandValue, execute, false, true) || !operandValue)
            ReportError(40);
        if (execute)
            ApplyOperator(stack);
        else
            PushResultPlaceholder(stack, 2);
        // The operand's walk already stands on the token after it: no step past it.
        pos = p;
        atNext = true;
        break;
    }
    default:
        *hasValue = 0;
        success = false;
        break;
    }

    return EvaluateAfterOperand(context, stack, position, pos, end, hasValue, execute, stopAtSemicolon, allowComma,
                                success, atNext);
}

bool ContinueEvaluation(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
                        int* hasValue) {
    *hasValue = 1;
    return EvaluateAfterOperand(context, stack, position, *position, end, hasValue, true, false, true, true, false);
}

bool ResumeEvaluation(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
                      int* hasValue, bool stopAtSemicolon, bool allowComma, bool atNext) {
    *hasValue = 1;
    return EvaluateAfterOperand(context, stack, position, *position, end, hasValue, true, stopAtSemicolon, allowComma,
                                true, atNext);
}

namespace {

// The truth of "(inside)" taken as the whole condition: the inside evaluated on stack (empty,
// or a stack of its own) up to the ")", *position then after it. Messages 39 and 37.
bool GroupTruth(ScriptFunction* context, VariableStack* stack, CodeToken* open, CodeToken** position, bool execute) {
    CodeToken* close = open->link;
    CodeToken* p = NextToken(open);
    int hasValue = 0;
    if (!Evaluate(context, stack, &p, close, &hasValue, execute, false, true) || p != close) ReportError(39);
    *position = NextToken(close);
    if (!hasValue) ReportError(37);
    bool truth = execute && TruthValue(EntryVariable(stack->top));
    PopTop(stack);
    return truth;
}

// Stands in for EvaluateCondition's general walk with an empty stack, executing: a "(condition)"
// that stands alone is computed by the integer plan of its inside, or its inside evaluated
// on the stack directly (the outer walk would only move its value over from a stack of its
// own); an integer expression without parentheses by its plan. False, with nothing visited,
// otherwise.
inline bool TryDirectCondition(ScriptFunction* context, VariableStack* stack, CodeToken** position, CodeToken* end,
                               bool* truth) {
    if constexpr (!ShortcutsEnabled) return false;
    CodeToken* open = *position;
    if (CodeOf(open) == TokenCode::GroupOpen && open != end && ConditionStandsAlone(open->link)) {
        CodeToken* close = open->link;
        PlanWalk w = {context, nullptr, false};
        CodeToken* q = PeekNext(open);
        Number value;
        if (q != close && QuickNumberExpression(&w, q, close, 0, &value) && q == close) {
            *position = NextToken(close);
            *truth = NumberTruth(value);
            return true;
        }
        *truth = GroupTruth(context, stack, open, position, true);
        return true;
    }
    Number value;
    if (!WholeNumberExpression(context, open, end, &value, position)) return false;
    *truth = NumberTruth(value);
    return true;
}

}  // namespace

bool EvaluateCondition(ScriptFunction* context, VariableStack* stack, CodeToken** position,
                       CodeToken* end, bool execute) {
    bool truth;
    if (execute && stack->count == 0 && TryDirectCondition(context, stack, position, end, &truth)) return truth;
    CodeToken* open = *position;
    if (CodeOf(open) == TokenCode::GroupOpen && open != end && StepFollowsCondition(open->link)) {
        // "if (c) ++x;": the "++" begins the statement, so the condition is the parenthesis
        // alone, evaluated as the walk of a group operand evaluates it: on a stack of its own.
        VariableStack inner;
        InitStack(&inner);
        truth = GroupTruth(context, &inner, open, position, execute);
        ClearStack(&inner, false);
        return truth;
    }
    int hasValue = 0;
    if (!Evaluate(context, stack, position, end, &hasValue, execute, false, true) || !hasValue)
        ReportError(37);
    truth = execute && TruthValue(EntryVariable(stack->top));
    PopTop(stack);
    return truth;
}

Variable* NewTypedNumberValue(Number n) {
    return MakeScalar(nullptr, n.type, n.type == TypeCode::Byte ? (n.i & 0xFF) : n.i);
}
