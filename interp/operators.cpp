// interp/operators.cpp — the operator table and its routines over bytes, integers, floats,
// arrays as views and structures. Operand checks run before any routine, so a refused
// operand never has side effects.
#include <array>
#include <cstdint>

#include "driver/messages.h"
#include "interp/interp.h"

namespace {

// Operand flags of a row.
enum : uint32_t {
    PopOperands = 0x01,
    LeftMayBeUndefined = 0x02,
    LeftMustBeLvalue = 0x04,
    RightMustBeLvalue = 0x08,
    LeftMayBeArray = 0x10,
    RightMayBeArray = 0x20,
    LeftMayBeStructure = 0x40,
    RightMayBeStructure = 0x80,
    NoFloat = 0x100,
};

// What a parameterised routine computes.
enum class Op : int32_t { Plus, Minus, Quotient, Remainder, And, Xor, Or, Shl, Shr, Copy, Negate };

using OperatorRoutine = void (*)(VariableStack* stack, Variable* left, Variable* right, int32_t param);

struct OperatorEntry {
    int32_t code;
    OperatorRoutine routine;
    int32_t param;   // routine parameter (sign, operation, comparison results)
    uint32_t flags;
};

void PushTemporary(VariableStack* stack, Variable* v) { PushValue(stack, v, Ownership::OwnsTokenAndVariable, false); }

inline TypeCode GreaterType(const Variable* a, const Variable* b) {
    return TypeOf(a) > TypeOf(b) ? TypeOf(a) : TypeOf(b);
}

inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

Variable* NewScalar(TypeCode type) { return CreateVariable(nullptr, nullptr, type, 0); }

// ---- Arithmetic: each pushes one temporary --------------------------------------------------

void OpAddSub(VariableStack* stack, Variable* left, Variable* right, int32_t sign) {
    bool leftArray = !IsScalar(left), rightArray = !IsScalar(right);
    if (leftArray || rightArray) {
        if (leftArray && rightArray) ReportError(47);
        Variable* array = leftArray ? left : right;
        Variable* scalar = leftArray ? right : left;
        int32_t n = GetInt(scalar);
        int32_t delta = sign > 0 ? n : WrapSub(0, n);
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
        SetInt(r, sign > 0 ? WrapAdd(GetInt(left), GetInt(right)) : WrapSub(GetInt(left), GetInt(right)));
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
    case TypeCode::Int: SetInt(r, WrapMul(GetInt(left), GetInt(right))); break;
    default: SetFloat(r, GetFloat(left) * GetFloat(right)); break;
    }
    PushTemporary(stack, r);
}

// Integer quotient and remainder truncated toward zero; the smallest integer divided by -1
// wraps to itself with remainder 0 instead of faulting.
inline int32_t IntQuotient(int32_t a, int32_t b) { return (b == -1) ? WrapSub(0, a) : a / b; }
inline int32_t IntRemainder(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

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
    uint32_t ux = static_cast<uint32_t>(x);
    int32_t v;
    switch (static_cast<Op>(param)) {
    case Op::And: v = x & y; break;
    case Op::Xor: v = x ^ y; break;
    case Op::Or: v = x | y; break;
    case Op::Shl: v = static_cast<int32_t>(ux << (y & 31)); break;
    default: v = x >> (y & 31); break;  // arithmetic: the sign is copied
    }
    bool bytes = TypeOf(left) == TypeCode::Byte && TypeOf(right) == TypeCode::Byte;
    Variable* r = NewScalar(bytes ? TypeCode::Byte : TypeCode::Int);
    SetInt(r, v);
    PushTemporary(stack, r);
}

// Routines of the compound assignments: the operation above, then Assign into the left.
constexpr OperatorRoutine CompoundTarget[] = {OpAddSub, OpMultiply, OpDivide, OpBitwise};
enum : int32_t { CompoundAddSub = 0, CompoundMultiply = 1, CompoundDivide = 2, CompoundBitwise = 3 };

// param packs the inner routine (high 16 bits) and its own parameter (low 16 bits, signed).
constexpr int32_t Compound(int32_t routine, int32_t innerParam) {
    return static_cast<int32_t>((static_cast<uint32_t>(routine) << 16) | (static_cast<uint32_t>(innerParam) & 0xFFFF));
}

void OpCompound(VariableStack* stack, Variable* left, Variable* right, int32_t param) {
    OperatorRoutine inner = CompoundTarget[static_cast<uint32_t>(param) >> 16];
    int32_t innerParam = static_cast<int16_t>(param & 0xFFFF);
    inner(stack, left, right, innerParam);
    Assign(left, EntryVariable(stack->top));
    PopEntries(stack, 3, 1);  // the temporary, the right operand, the operator
}

void OpAssign(VariableStack* stack, Variable* left, Variable* right, int32_t) {
    Assign(left, right);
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
        case TypeCode::Int: SetInt(r, WrapSub(0, GetInt(operand))); break;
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
    SetInt(r, ~GetInt(operand));
    PushTemporary(stack, r);
}

constexpr int32_t P(Op op) { return static_cast<int32_t>(op); }
constexpr int32_t Results(int less, int equal, int greater) { return less | (equal << 1) | (greater << 2); }

constexpr OperatorEntry OperatorTable[] = {
    {TokenCode::Assign, OpAssign, 0, 0xF6},                                              // =
    {TokenCode::Add, OpAddSub, 1, 0x31},                                                 // +
    {TokenCode::Subtract, OpAddSub, -1, 0x11},                                           // -
    {TokenCode::AddAssign, OpCompound, Compound(CompoundAddSub, 1), 0x14},               // +=
    {TokenCode::SubAssign, OpCompound, Compound(CompoundAddSub, -1), 0x14},              // -=
    {TokenCode::Multiply, OpMultiply, 0, 0x01},                                          // *
    {TokenCode::MulAssign, OpCompound, Compound(CompoundMultiply, 0), 0x04},             // *=
    {TokenCode::Divide, OpDivide, P(Op::Quotient), 0x01},                                // /
    {TokenCode::DivAssign, OpCompound, Compound(CompoundDivide, P(Op::Quotient)), 0x04}, // /=
    {TokenCode::Remainder, OpDivide, P(Op::Remainder), 0x101},                           // %
    {TokenCode::ModAssign, OpCompound, Compound(CompoundDivide, P(Op::Remainder)), 0x104},  // %=
    {TokenCode::Increment, OpIncrement, 1, 0x29},                                        // prefix ++
    {TokenCode::Decrement, OpIncrement, -1, 0x29},                                       // prefix --
    {TokenCode::UnaryPlus, OpUnarySign, P(Op::Copy), 0x01},                              // unary +
    {TokenCode::UnaryMinus, OpUnarySign, P(Op::Negate), 0x01},                           // unary -
    {TokenCode::Equal, OpCompare, Results(0, 1, 0), 0xF1},                               // ==
    {TokenCode::NotEqual, OpCompare, Results(1, 0, 1), 0xF1},                            // !=
    {TokenCode::Less, OpCompare, Results(1, 0, 0), 0x31},                                // <
    {TokenCode::LessEqual, OpCompare, Results(1, 1, 0), 0x31},                           // <=
    {TokenCode::Greater, OpCompare, Results(0, 0, 1), 0x31},                             // >
    {TokenCode::GreaterEqual, OpCompare, Results(0, 1, 1), 0x31},                        // >=
    {TokenCode::Not, OpNot, 0, 0x21},                                                    // !
    {TokenCode::Complement, OpComplement, 0, 0x01},                                      // ~
    {TokenCode::BitOr, OpBitwise, P(Op::Or), 0x101},                                     // |
    {TokenCode::OrAssign, OpCompound, Compound(CompoundBitwise, P(Op::Or)), 0x104},      // |=
    {TokenCode::BitAnd, OpBitwise, P(Op::And), 0x101},                                   // &
    {TokenCode::AndAssign, OpCompound, Compound(CompoundBitwise, P(Op::And)), 0x104},    // &=
    {TokenCode::BitXor, OpBitwise, P(Op::Xor), 0x101},                                   // ^
    {TokenCode::XorAssign, OpCompound, Compound(CompoundBitwise, P(Op::Xor)), 0x104},    // ^=
    {TokenCode::ShiftLeft, OpBitwise, P(Op::Shl), 0x101},                                // <<
    {TokenCode::ShlAssign, OpCompound, Compound(CompoundBitwise, P(Op::Shl)), 0x104},    // <<=
    {TokenCode::ShiftRight, OpBitwise, P(Op::Shr), 0x101},                               // >>
    {TokenCode::ShrAssign, OpCompound, Compound(CompoundBitwise, P(Op::Shr)), 0x104},    // >>=
};
static_assert(std::size(OperatorTable) == 33, "33 operators go through the table");

// Operator codes are level * 256 + number with numbers below 16: a direct index.
constexpr int IndexOf(int32_t code) { return ((code >> 8) << 4) | (code & 15); }
constexpr int IndexSize = 16 * 16;

consteval std::array<int8_t, IndexSize> BuildIndex() {
    std::array<int8_t, IndexSize> index{};
    for (auto& i : index) i = -1;
    for (int r = 0; r < static_cast<int>(std::size(OperatorTable)); ++r) index[IndexOf(OperatorTable[r].code)] = static_cast<int8_t>(r);
    return index;
}
constexpr std::array<int8_t, IndexSize> RowIndex = BuildIndex();

consteval bool IndexIsExact() {
    for (const OperatorEntry& e : OperatorTable) {
        if ((e.code & 0xF0) != 0 || e.code >= 16 * 256) return false;
        if (&OperatorTable[RowIndex[IndexOf(e.code)]] != &e) return false;
    }
    return true;
}
static_assert(IndexIsExact(), "every operator code has its own index slot");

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

// ---- The fast path: two integer scalars ---------------------------------------------------
// The same results as the table's routines, without the general operand checks (an integer
// scalar passes all of them) and without a new temporary when an operand's can be reused.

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

// The binary operator that a compound assignment applies (the code itself otherwise).
constexpr int32_t BaseOperator(int32_t code) {
    switch (code) {
    case TokenCode::AddAssign: return TokenCode::Add;
    case TokenCode::SubAssign: return TokenCode::Subtract;
    case TokenCode::MulAssign: return TokenCode::Multiply;
    case TokenCode::DivAssign: return TokenCode::Divide;
    case TokenCode::ModAssign: return TokenCode::Remainder;
    default: return code;
    }
}

// The integer result of a binary operator on a and b; Assignment for = and the arithmetic
// compound forms (the value then goes into the left operand).
inline IntegerOutcome ComputeInteger(int32_t code, int32_t a, int32_t b, int32_t* v) {
    if (code == TokenCode::Assign) {
        *v = b;
        return IntegerOutcome::Assignment;
    }
    int32_t base = BaseOperator(code);
    // && and || are walked by EvaluateLogical, with their short circuit.
    if (base == TokenCode::LogicalOr || base == TokenCode::LogicalAnd) return IntegerOutcome::NotHandled;
    bool bytes = false;
    if (!PureBinary(base, a, b, v, &bytes)) {
        if (base == TokenCode::Divide || base == TokenCode::Remainder) ReportError(49);
        return IntegerOutcome::NotHandled;
    }
    return base != code ? IntegerOutcome::Assignment : IntegerOutcome::Value;
}

inline bool IsAssignmentCode(int32_t code) { return TokenLevel(code) == 1; }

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

}  // namespace

void ApplyOperator(VariableStack* stack) {
    StackEntry* rightEntry = stack->top;
    StackEntry* opEntry = rightEntry->next;
    int32_t code = opEntry->token->code;
    if (TokenLevel(code) != 13) {
        StackEntry* leftEntry = opEntry->next;
        if (leftEntry != nullptr && leftEntry->token->code == TokenCode::Value) {
            Variable* left = EntryVariable(leftEntry);
            Variable* right = EntryVariable(rightEntry);
            if (left->block->type == TypeCode::Int && right->block->type == TypeCode::Int && IsScalar(left) &&
                IsScalar(right) && ApplyIntegerOperator(stack, code, leftEntry, left, right))
                return;
            if (code == TokenCode::Assign && AssignNumber(leftEntry, left, right)) {
                PopTop(stack);  // the right operand
                PopTop(stack);  // the operator
                return;
            }
        }
    }
    const OperatorEntry& row = OperatorTable[RowIndex[IndexOf(code)]];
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

bool ApplyIntegerValue(VariableStack* stack, int32_t code, int32_t b) {
    StackEntry* leftEntry = stack->top;
    Variable* left = EntryVariable(leftEntry);
    if (left->block->type != TypeCode::Int || !IsScalar(left)) {
        if (code != TokenCode::Assign || !leftEntry->isLvalue || !IsScalar(left) || !IsNumericType(TypeOf(left)))
            return false;
        if (TypeOf(left) == TypeCode::Byte)
            SetByte(left, static_cast<uint8_t>(b));
        else
            SetFloat(left, static_cast<float>(b));
        return true;
    }
    if (IsAssignmentCode(code) && !leftEntry->isLvalue) return false;
    int32_t v;
    IntegerOutcome outcome = ComputeInteger(code, ReadInt(left), b, &v);
    if (outcome == IntegerOutcome::NotHandled) return false;
    if (outcome == IntegerOutcome::Assignment) {
        StoreInt(left, v);
    } else if (IsReusableTemporary(leftEntry)) {
        left->block->inlineElement.intValue = v;
    } else {
        PopTop(stack);
        PushTemporary(stack, MakeInteger(nullptr, v, nullptr));
    }
    return true;
}

bool ApplyIntegerDirect(VariableStack* stack, int32_t code, const Variable* right) {
    StackEntry* leftEntry = stack->top;
    Variable* left = EntryVariable(leftEntry);
    if (left->block->type != TypeCode::Int || right->block->type != TypeCode::Int || !IsScalar(left) ||
        !IsScalar(right))
        return code == TokenCode::Assign && AssignNumber(leftEntry, left, right);
    return ApplyIntegerValue(stack, code, ReadInt(right));
}

int32_t IntegerAssignmentValue(int32_t code, int32_t a, int32_t b) {
    int32_t v = b;
    ComputeInteger(code, a, b, &v);
    return v;
}
