// interp/operators.cpp — the operator table and its routines over bytes, integers, floats,
// arrays as views and structures. Operand checks run before any routine, so a refused
// operand never has side effects.
#include <array>
#include <cstdint>

#include "base/messages.h"
#include "interp/evaluate.h"

namespace {

void PushTemporary(VariableStack* stack, Variable* v) { PushValue(stack, v, Ownership::OwnsTokenAndVariable, false); }

inline TypeCode GreaterType(const Variable* a, const Variable* b) {
    return TypeOf(a) > TypeOf(b) ? TypeOf(a) : TypeOf(b);
}

Variable* NewScalar(TypeCode type) { return CreateVariable(nullptr, nullptr, type, 0); }

}  // namespace

// ---- Arithmetic: each pushes one temporary --------------------------------------------------

void OpAddSub(VariableStack* stack, Variable* left, Variable* right, int32_t sign) {
    bool leftArray = !IsScalar(left), rightArray = !IsScalar(right);
    if (leftArray || rightArray) {
        if (leftArray && rightArray) ReportError(47);
        Variable* array = leftArray ? left : right;
        Variable* scalar = leftArray ? right : left;
        int32_t n = GetInt(scalar);
        int32_t delta = sign > 0 ? n : IntNegate(n);
        PushTemporary(stack, MakeReference(nullptr, nullptr, array, delta, false));
        return;
    }
    TypeCode type = GreaterType(left, right);
    Variable* r = NewScalar(type);
    switch (type) {
    case TypeCode::Byte: {
        uint8_t a = GetByte(left), b = GetByte(right);
        SetByte(r, static_cast<uint8_t>(sign > 0 ? a + b : a - b));
        break;
    }
    case TypeCode::Int:
        SetInt(r, sign > 0 ? IntAdd(GetInt(left), GetInt(right)) : IntSubtract(GetInt(left), GetInt(right)));
        break;
    default:
        SetFloat(r, sign > 0 ? GetFloat(left) + GetFloat(right) : GetFloat(left) - GetFloat(right));
        break;
    }
    PushTemporary(stack, r);
}

void OpMultiply(VariableStack* stack, Variable* left, Variable* right, int32_t) {
    TypeCode type = GreaterType(left, right);
    Variable* r = NewScalar(type);
    switch (type) {
    case TypeCode::Byte: SetByte(r, static_cast<uint8_t>(GetByte(left) * GetByte(right))); break;
    case TypeCode::Int: SetInt(r, IntMultiply(GetInt(left), GetInt(right))); break;
    default: SetFloat(r, GetFloat(left) * GetFloat(right)); break;
    }
    PushTemporary(stack, r);
}

void OpDivide(VariableStack* stack, Variable* left, Variable* right, int32_t param) {
    bool remainder = param == static_cast<int32_t>(Op::Remainder);
    bool zero = TypeOf(right) == TypeCode::Float ? GetFloat(right) == 0.0f : GetInt(right) == 0;
    if (zero) ReportError(49);
    TypeCode type = GreaterType(left, right);
    Variable* r = NewScalar(type);
    switch (type) {
    case TypeCode::Byte: {
        uint8_t a = GetByte(left), b = GetByte(right);
        SetByte(r, static_cast<uint8_t>(remainder ? a % b : a / b));
        break;
    }
    case TypeCode::Int: {
        int32_t a = GetInt(left), b = GetInt(right);
        SetInt(r, remainder ? IntRemainder(a, b) : IntQuotient(a, b));
        break;
    }
    default: SetFloat(r, GetFloat(left) / GetFloat(right)); break;
    }
    PushTemporary(stack, r);
}

void OpBitwise(VariableStack* stack, Variable* left, Variable* right, int32_t param) {
    int32_t x = GetInt(left), y = GetInt(right);
    int32_t v;
    switch (static_cast<Op>(param)) {
    case Op::And: v = x & y; break;
    case Op::Xor: v = x ^ y; break;
    case Op::Or: v = x | y; break;
    case Op::Shl: v = IntShiftLeft(x, y); break;
    default: v = IntShiftRight(x, y); break;
    }
    bool bytes = TypeOf(left) == TypeCode::Byte && TypeOf(right) == TypeCode::Byte;
    Variable* r = NewScalar(bytes ? TypeCode::Byte : TypeCode::Int);
    SetInt(r, v);
    PushTemporary(stack, r);
}

// A compound assignment: the operation of its base row, then Assign into the left.
void OpCompound(VariableStack* stack, Variable* left, Variable* right, int32_t param) {
    OperatorRoutine inner = OperatorRows::CompoundRoutines[static_cast<uint32_t>(param) >> 16];
    int32_t innerParam = static_cast<int16_t>(param & 0xFFFF);
    inner(stack, left, right, innerParam);
    Assign(left, EntryVariable(stack->top));
    PopEntries(stack, 3, 1);  // the temporary, the right operand, the operator
}

namespace {

// An array view whose start is held, or a null array: Assign shares it without growing it.
inline bool IsPlainView(const Variable* v) {
    const DataBlock* b = v->block;
    return b->data == nullptr ||
           static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex) < static_cast<uint32_t>(b->count);
}

// A structure that Assign would copy whole: every member defined (Assign copies only the
// defined ones), none an element reference or an array view whose start is not held (Assign
// would resolve it), nested structures the same, to a small depth.
bool CopiesWhole(const MemberList* list, int depth) {
    if (depth == 0) return false;
    for (const MemberNode* node = list->head; node != nullptr; node = node->next) {
        const Variable* m = node->variable;
        const DataBlock* b = m->block;
        if (m->isElement || b->type == TypeCode::Unknown) return false;
        if (b->dimensions != 0 ? !IsPlainView(m) : b->type == TypeCode::Struct && !CopiesWhole(b->inlineElement.members, depth - 1))
            return false;
    }
    return true;
}

// Stands in for Assign(target, source) when the source is a structure that a temporary entry
// holds alone and that dies when the entry is popped (a call's result): the target, a whole
// structure or undefined scalar that nothing else holds, takes the source's block, and the entry
// takes the target's old one, which then dies with it. The same as the copy member by member
// whenever CopiesWhole. False, with nothing changed, otherwise.
inline bool TryMoveStructure(Variable* target, StackEntry* source) {
    if constexpr (!ShortcutsEnabled) return false;
    Variable* s = EntryVariable(source);
    DataBlock* sb = s->block;
    DataBlock* tb = target->block;
    if (source->ownership != Ownership::OwnsTokenAndVariable || source->isLvalue || s->name != nullptr ||
        s->isElement || sb->dimensions != 0 || sb->type != TypeCode::Struct || sb->refCount != 1 ||
        target->isElement || tb->dimensions != 0 || tb->refCount != 1 ||
        (tb->type != TypeCode::Struct && tb->type != TypeCode::Unknown) ||
        !CopiesWhole(sb->inlineElement.members, 4))
        return false;
    target->block = sb;
    target->offset = 0;
    s->block = tb;
    return true;
}

}  // namespace

bool AssignCopiesWhole(const MemberList* list) { return CopiesWhole(list, 4); }

bool TakeWholeStructure(Variable* target, Variable* result) {
    DataBlock* tb = target->block;
    if (target->isElement || tb->dimensions != 0 || tb->refCount != 1 ||
        (tb->type != TypeCode::Struct && tb->type != TypeCode::Unknown))
        return false;
    target->block = result->block;
    target->offset = 0;
    result->block = tb;
    DestroyVariable(result, true);
    return true;
}

void AssignResult(Variable* target, StackEntry* result) {
    if (!TryMoveStructure(target, result)) Assign(target, EntryVariable(result));
}

void OpAssign(VariableStack* stack, Variable* left, Variable* right, int32_t) {
    if (!TryMoveStructure(left, stack->top)) Assign(left, right);
    PopEntries(stack, 2, 1);  // the right operand and the operator
}

void OpIncrement(VariableStack* stack, Variable*, Variable* operand, int32_t sign) {
    Variable* one = MakeInteger(nullptr, sign, nullptr);
    OpAddSub(stack, operand, one, 1);  // x += s
    Assign(operand, EntryVariable(stack->top));
    PopEntries(stack, 1, 1);
    DestroyVariable(one, true);
    Variable* copy = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    Assign(copy, operand);
    PushTemporary(stack, copy);
}

void OpUnarySign(VariableStack* stack, Variable*, Variable* operand, int32_t param) {
    Variable* r = NewScalar(TypeOf(operand));
    if (param == static_cast<int32_t>(Op::Copy)) {
        Assign(r, operand);
    } else {
        switch (TypeOf(operand)) {
        case TypeCode::Byte: SetByte(r, static_cast<uint8_t>(0u - GetByte(operand))); break;
        case TypeCode::Int: SetInt(r, IntNegate(GetInt(operand))); break;
        default: SetFloat(r, -GetFloat(operand)); break;
        }
    }
    PushTemporary(stack, r);
}

// param: the results for less (bit 0), equal (bit 1), greater (bit 2).
void OpCompare(VariableStack* stack, Variable* left, Variable* right, int32_t param) {
    int32_t d = CompareValues(left, right);
    int bit = d < 0 ? 0 : (d == 0 ? 1 : 2);
    PushTemporary(stack, MakeInteger(nullptr, (param >> bit) & 1, nullptr));
}

void OpNot(VariableStack* stack, Variable*, Variable* operand, int32_t) {
    PushTemporary(stack, MakeInteger(nullptr, TruthValue(operand) ? 0 : 1, nullptr));
}

void OpComplement(VariableStack* stack, Variable*, Variable* operand, int32_t) {
    Variable* r = NewScalar(TypeOf(operand));
    SetInt(r, IntComplement(GetInt(operand)));
    PushTemporary(stack, r);
}

namespace {

using namespace OperandFlag;

// ---- The table's own checks ------------------------------------------------------------------
consteval bool IndexIsExact() {
    for (const OperatorEntry& e : OperatorRows::Table)
        if (&OperatorRow(e.code) != &e) return false;
    return true;
}
static_assert(IndexIsExact(), "every operator code has its own index slot");

// Every assignment code has its row, and a compound assignment's row applies exactly what the
// row of its base operator applies: the same routine with the same parameter, the same float
// rule. Plans read the base from the row, so a compound operator cannot mean two things.
consteval bool AssignmentRowsComplete() {
    for (int32_t code = TokenCode::Assign; code <= TokenCode::ShrAssign; ++code) {
        const OperatorEntry& row = OperatorRow(code);
        if (row.code != code || !(row.flags & LeftMustBeLvalue) || !(row.flags & PlansMayTake)) return false;
        if (code == TokenCode::Assign) {
            if (row.routine != OpAssign || row.base != TokenCode::Assign) return false;
            continue;
        }
        const OperatorEntry& base = OperatorRow(row.base);
        if (base.code != row.base || TokenLevel(base.code) < 3 || TokenLevel(base.code) > 12) return false;
        if (row.routine != OpCompound || !(base.flags & PlansMayTake)) return false;
        if (OperatorRows::CompoundRoutines[static_cast<uint32_t>(row.param) >> 16] != base.routine) return false;
        if (static_cast<int16_t>(row.param & 0xFFFF) != base.param) return false;
        if ((row.flags & NoFloat) != (base.flags & NoFloat)) return false;
    }
    return true;
}
static_assert(AssignmentRowsComplete(), "each assignment code has a complete row agreeing with its base operator");

// The compound list names every assignment code but "=" once.
consteval bool CompoundListComplete() {
    constexpr int32_t listed[] = {
#define TAMRO_LISTED(name) TokenCode::name,
        TAMRO_COMPOUND_ASSIGNMENTS(TAMRO_LISTED)
#undef TAMRO_LISTED
    };
    for (int32_t code = TokenCode::Assign + 1; code <= TokenCode::ShrAssign; ++code) {
        int found = 0;
        for (int32_t c : listed) found += c == code;
        if (found != 1) return false;
    }
    return std::size(listed) == TokenCode::ShrAssign - TokenCode::Assign;
}
static_assert(CompoundListComplete(), "the compound assignment list names each compound code once");

// The binary operators that plans take are exactly the list TAMRO_PURE_OPERATORS, and every
// row other than an assignment's is its own base.
consteval bool PureListMatchesTable() {
    constexpr int32_t listed[] = {
#define TAMRO_LISTED(name) TokenCode::name,
        TAMRO_PURE_OPERATORS(TAMRO_LISTED)
#undef TAMRO_LISTED
    };
    for (const OperatorEntry& e : OperatorRows::Table) {
        int32_t level = TokenLevel(e.code);
        if (level != 1 && e.base != e.code) return false;
        bool inList = false;
        for (int32_t c : listed) inList = inList || c == e.code;
        bool pureRow = (e.flags & PlansMayTake) && level >= 3 && level <= 12;
        if (inList != pureRow) return false;
    }
    for (int32_t c : listed)
        if (OperatorRow(c).code != c) return false;
    return true;
}
static_assert(PureListMatchesTable(), "the pure operator list and the table's plannable rows agree");

// The operand checks of one side.
void CheckOperand(const StackEntry* entry, uint32_t flags, bool mustBeDefined, uint32_t lvalueFlag,
                  uint32_t arrayFlag, uint32_t structFlag) {
    const Variable* v = EntryVariable(entry);
    if (mustBeDefined) IsDefined(v, true);
    if ((flags & lvalueFlag) && !entry->isLvalue) ReportError(52);
    bool scalar = IsScalar(v);
    if (!scalar && !(flags & arrayFlag)) ReportError(50);
    if (scalar && TypeOf(v) == TypeCode::Struct && !(flags & structFlag)) ReportError(51);
    if ((flags & NoFloat) && scalar && TypeOf(v) == TypeCode::Float) ReportError(77);
}

// ---- The shortcut: two integer scalars -------------------------------------------------------
// The same results as the table's routines, computed with the same primitives, without the
// general operand checks (an integer scalar passes all of them) and without a new temporary
// when an operand's can be reused.

inline int32_t ReadInt(const Variable* v) {
    return v->isElement ? GetInt(v) : v->block->inlineElement.intValue;
}

// A temporary integer scalar that nothing else holds, which may take the result in place.
inline bool IsReusableTemporary(const StackEntry* e) {
    const Variable* v = EntryVariable(e);
    return e->ownership == Ownership::OwnsTokenAndVariable && !e->isLvalue && !v->isElement && v->name == nullptr &&
           v->block->refCount == 1 && v->block->dimensions == 0 && v->block->type == TypeCode::Int;
}

inline void StoreInt(Variable* target, int32_t v) {
    if (target->isElement)
        SetInt(target, v);
    else
        target->block->inlineElement.intValue = v;
}

enum class IntegerOutcome { NotHandled, Value, Assignment };

inline bool IsAssignmentCode(int32_t code) { return TokenLevel(code) == 1; }

// The integer result of an operator on a and b, from its row: Value for a binary operator,
// Assignment for the eleven assignment codes (the value then goes into the left operand).
// NotHandled for && and || (walked by EvaluateLogical, with their short circuit) and for
// codes that are no binary operator on integers.
inline IntegerOutcome ComputeInteger(int32_t code, int32_t a, int32_t b, int32_t* v) {
    if (IsAssignmentCode(code)) {
        *v = AssignedInteger(code, a, b);
        return IntegerOutcome::Assignment;
    }
    if (OperatorRow(code).routine == nullptr) return IntegerOutcome::NotHandled;
    bool bytes = false;
    if (!PureBinary(code, a, b, v, &bytes)) {
        if (code == TokenCode::Divide || code == TokenCode::Remainder) ReportError(49);
        return IntegerOutcome::NotHandled;
    }
    return IntegerOutcome::Value;
}

// a = b with two numeric scalars: what Assign does to them (the target keeps its type).
inline bool AssignNumber(StackEntry* leftEntry, Variable* left, const Variable* right) {
    if (!leftEntry->isLvalue || !IsScalar(left) || !IsScalar(right) || !IsNumericType(TypeOf(left)) ||
        !IsNumericType(TypeOf(right)))
        return false;
    switch (TypeOf(left)) {
    case TypeCode::Byte: SetByte(left, GetByte(right)); break;
    case TypeCode::Int: SetInt(left, GetInt(right)); break;
    default: SetFloat(left, GetFloat(right)); break;
    }
    return true;
}

// Both operands on the stack: [left, operator, right].
bool ApplyIntegerOperator(VariableStack* stack, int32_t code, StackEntry* leftEntry, Variable* left,
                          Variable* right) {
    if (IsAssignmentCode(code) && !leftEntry->isLvalue) return false;
    int32_t v;
    IntegerOutcome outcome = ComputeInteger(code, ReadInt(left), ReadInt(right), &v);
    if (outcome == IntegerOutcome::NotHandled) return false;
    if (outcome == IntegerOutcome::Assignment) {
        StoreInt(left, v);
        PopTop(stack);  // the right operand
        PopTop(stack);  // the operator
        return true;
    }
    StackEntry* rightEntry = stack->top;
    if (IsReusableTemporary(rightEntry)) {
        EntryVariable(rightEntry)->block->inlineElement.intValue = v;
        PopBelowTop(stack, 2);  // the operator and the left operand
    } else if (IsReusableTemporary(leftEntry)) {
        EntryVariable(leftEntry)->block->inlineElement.intValue = v;
        PopTop(stack);  // the right operand
        PopTop(stack);  // the operator
    } else {
        PushTemporary(stack, MakeInteger(nullptr, v, nullptr));
        PopBelowTop(stack, 3);
    }
    return true;
}

// Stands in for ApplyOperator's row walk (checks, routine, pops) when the operands of a
// binary operator are two integer scalars, or numbers under "=".
inline bool TryIntegerOperator(VariableStack* stack, StackEntry* rightEntry, StackEntry* opEntry, int32_t code) {
    if constexpr (!ShortcutsEnabled) return false;
    if (TokenLevel(code) == 13) return false;
    StackEntry* leftEntry = opEntry->next;
    if (leftEntry == nullptr || leftEntry->token->code != TokenCode::Value) return false;
    Variable* left = EntryVariable(leftEntry);
    Variable* right = EntryVariable(rightEntry);
    if (left->block->type == TypeCode::Int && right->block->type == TypeCode::Int && IsScalar(left) &&
        IsScalar(right) && ApplyIntegerOperator(stack, code, leftEntry, left, right))
        return true;
    if (code == TokenCode::Assign && AssignNumber(leftEntry, left, right)) {
        PopTop(stack);  // the right operand
        PopTop(stack);  // the operator
        return true;
    }
    return false;
}

}  // namespace

void ApplyOperator(VariableStack* stack) {
    StackEntry* rightEntry = stack->top;
    StackEntry* opEntry = rightEntry->next;
    int32_t code = opEntry->token->code;
    if (TryIntegerOperator(stack, rightEntry, opEntry, code)) return;
    const OperatorEntry& row = OperatorRow(code);
    uint32_t flags = row.flags;
    Variable* right = EntryVariable(rightEntry);
    Variable* left = nullptr;
    bool unary = TokenLevel(code) == 13;
    if (!unary) {
        StackEntry* leftEntry = opEntry->next;
        if (stack->count < 3 || leftEntry->token->code != TokenCode::Value) ReportError(53);
        left = EntryVariable(leftEntry);
        CheckOperand(leftEntry, flags, !(flags & LeftMayBeUndefined), LeftMustBeLvalue, LeftMayBeArray,
                     LeftMayBeStructure);
    }
    CheckOperand(rightEntry, flags, true, RightMustBeLvalue, RightMayBeArray, RightMayBeStructure);
    row.routine(stack, left, right, row.param);
    if (flags & PopOperands) PopEntries(stack, unary ? 2 : 3, 2);
}

void CheckLvalueOperands(const VariableStack* stack) {
    const StackEntry* rightEntry = stack->top;
    const StackEntry* opEntry = rightEntry->next;
    int32_t code = opEntry->token->code;
    uint32_t flags = OperatorRow(code).flags;
    if (TokenLevel(code) != 13 && (flags & LeftMustBeLvalue) && opEntry->next != nullptr && !opEntry->next->isLvalue)
        ReportError(52);
    if ((flags & RightMustBeLvalue) && !rightEntry->isLvalue) ReportError(52);
}

bool ApplyNumberValue(VariableStack* stack, int32_t code, Number b) {
    if constexpr (!ShortcutsEnabled) return false;
    StackEntry* leftEntry = stack->top;
    Variable* left = EntryVariable(leftEntry);
    DataBlock* lb = left->block;
    if (lb->dimensions != left->isElement || lb->type < TypeCode::Byte) return false;
    // A zero divisor or a float the row refuses: false, and the walk applies the row itself.
    Number r;
    if (IsAssignmentCode(code)) {
        if (!leftEntry->isLvalue) return false;
        if (lb->type == TypeCode::Int && b.type == TypeCode::Int && !left->isElement) [[likely]] {
            // The commonest: "i op= n" on an integer.
            bool bytes = false;
            int32_t v = b.i;
            if (code != TokenCode::Assign && !PureBinary(OperatorRow(code).base, lb->inlineElement.intValue, b.i, &v, &bytes))
                return false;
            lb->inlineElement.intValue = v;
            return true;
        }
        if (!AssignedNumber(code, ReadNumber(left), b, &r)) return false;
        WriteNumber(left, r);
        return true;
    }
    if (OperatorRow(code).routine == nullptr || !NumberBinary(code, ReadNumber(left), b, &r)) return false;
    if (leftEntry->ownership == Ownership::OwnsTokenAndVariable && !leftEntry->isLvalue && !left->isElement &&
        left->name == nullptr && lb->refCount == 1 && lb->dimensions == 0 && lb->type == r.type) {
        lb->inlineElement.intValue = r.i;  // a temporary of the result's type takes it in place
    } else {
        PopTop(stack);
        PushTemporary(stack, NewNumberValue(r));
    }
    return true;
}

bool ApplyIntegerDirect(VariableStack* stack, int32_t code, const Variable* right) {
    if constexpr (!ShortcutsEnabled) return false;
    if (right->block->dimensions != right->isElement || right->block->type < TypeCode::Byte) return false;
    return ApplyNumberValue(stack, code, ReadNumber(right));
}

void ReportZeroDivisor() { ReportError(49); }
