// interp/operators.h — the operator table and the integer primitives of the language.
// One row per operator, consulted by the general walk (ApplyOperator) and by every shortcut.
#pragma once
#include <array>
#include <cstdint>

#include "compiler/token.h"
#include "base/limits.h"
#include "values/value.h"

struct VariableStack;

// ---- Integer primitives ----------------------------------------------------------------------
// What the operators compute on two integers: arithmetic wraps around modulo 2^32, the
// smallest integer divided by -1 is itself with remainder 0 (instead of a processor fault),
// shift counts are taken modulo 32 and a right shift copies the sign. The divisor of
// IntQuotient and IntRemainder is not 0 (the callers report message 49 first).
constexpr int32_t IntAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t IntSubtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t IntMultiply(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t IntQuotient(int32_t a, int32_t b) { return b == -1 ? IntSubtract(0, a) : a / b; }
constexpr int32_t IntRemainder(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
constexpr int32_t IntShiftLeft(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
}
constexpr int32_t IntShiftRight(int32_t a, int32_t b) { return a >> (b & 31); }
constexpr int32_t IntNegate(int32_t a) { return IntSubtract(0, a); }
constexpr int32_t IntComplement(int32_t a) { return ~a; }

// ---- The operator table ------------------------------------------------------------------------
// What a row allows of its operands (checked by ApplyOperator before the routine runs, so a
// refused operand never has side effects), and what the shortcuts may do with it.
namespace OperandFlag {
inline constexpr uint32_t PopOperands = 1u << 0;          // the routine leaves operator and operands for the caller to pop
inline constexpr uint32_t LeftMayBeUndefined = 1u << 1;   // the left operand need not be defined (=)
inline constexpr uint32_t LeftMustBeLvalue = 1u << 2;     // message 52 otherwise
inline constexpr uint32_t RightMustBeLvalue = 1u << 3;    // the operand of prefix ++ and --
inline constexpr uint32_t LeftMayBeArray = 1u << 4;       // message 50 otherwise
inline constexpr uint32_t RightMayBeArray = 1u << 5;
inline constexpr uint32_t LeftMayBeStructure = 1u << 6;   // message 51 otherwise
inline constexpr uint32_t RightMayBeStructure = 1u << 7;
inline constexpr uint32_t NoFloat = 1u << 8;              // message 77 for a float operand
inline constexpr uint32_t GivesInteger = 1u << 9;         // the result is an integer whatever the operands
inline constexpr uint32_t PlansMayTake = 1u << 10;        // integer plans compute it (see plan.cpp)
}  // namespace OperandFlag

// The routine of a row: applies the operator to its operands (right alone for the unary
// ones) with the row's parameter; leaves its result on the stack.
using OperatorRoutine = void (*)(VariableStack* stack, Variable* left, Variable* right, int32_t param);

struct OperatorEntry {
    int32_t code;             // the operator's token code
    OperatorRoutine routine;  // null: walked by the evaluator itself (&&, || with their short circuit)
    int32_t param;            // routine parameter (sign, operation, comparison results)
    uint32_t flags;           // OperandFlag
    int32_t base;             // the binary operator a compound assignment applies; else the code itself
};

// The routines (operators.cpp).
void OpAssign(VariableStack* stack, Variable* left, Variable* right, int32_t param);
void OpAddSub(VariableStack* stack, Variable* left, Variable* right, int32_t sign);
void OpMultiply(VariableStack* stack, Variable* left, Variable* right, int32_t param);
void OpDivide(VariableStack* stack, Variable* left, Variable* right, int32_t param);
void OpBitwise(VariableStack* stack, Variable* left, Variable* right, int32_t param);
void OpCompound(VariableStack* stack, Variable* left, Variable* right, int32_t param);
void OpIncrement(VariableStack* stack, Variable* unused, Variable* operand, int32_t sign);
void OpUnarySign(VariableStack* stack, Variable* unused, Variable* operand, int32_t param);
void OpCompare(VariableStack* stack, Variable* left, Variable* right, int32_t param);
void OpNot(VariableStack* stack, Variable* unused, Variable* operand, int32_t param);
void OpComplement(VariableStack* stack, Variable* unused, Variable* operand, int32_t param);

// What a parameterised routine computes.
enum class Op : int32_t { Plus, Minus, Quotient, Remainder, And, Xor, Or, Shl, Shr, Copy, Negate };

namespace OperatorRows {
using namespace OperandFlag;
using namespace TokenCode;

constexpr int32_t P(Op op) { return static_cast<int32_t>(op); }
constexpr int32_t Results(int less, int equal, int greater) { return less | (equal << 1) | (greater << 2); }
// The parameter of OpCompound: the inner routine's number in CompoundRoutines (high 16 bits)
// and the inner routine's own parameter (low 16 bits, signed).
enum : int32_t { CompoundAddSub = 0, CompoundMultiply = 1, CompoundDivide = 2, CompoundBitwise = 3 };
constexpr int32_t Compound(int32_t routine, int32_t innerParam) {
    return static_cast<int32_t>((static_cast<uint32_t>(routine) << 16) | (static_cast<uint32_t>(innerParam) & 0xFFFF));
}
inline constexpr OperatorRoutine CompoundRoutines[] = {OpAddSub, OpMultiply, OpDivide, OpBitwise};

inline constexpr uint32_t EitherArray = LeftMayBeArray | RightMayBeArray;
inline constexpr uint32_t EitherStructure = LeftMayBeStructure | RightMayBeStructure;
inline constexpr uint32_t Pure = PlansMayTake | PopOperands;  // a binary operator without side effects
inline constexpr uint32_t Store = PlansMayTake | LeftMustBeLvalue;

inline constexpr OperatorEntry Table[] = {
    {TokenCode::Assign, OpAssign, 0, Store | LeftMayBeUndefined | EitherArray | EitherStructure, TokenCode::Assign},        // =
    {Add, OpAddSub, 1, Pure | EitherArray, Add},                                                         // +
    {Subtract, OpAddSub, -1, Pure | LeftMayBeArray, Subtract},                                           // -
    {AddAssign, OpCompound, Compound(CompoundAddSub, 1), Store | LeftMayBeArray, Add},                   // +=
    {SubAssign, OpCompound, Compound(CompoundAddSub, -1), Store | LeftMayBeArray, Subtract},             // -=
    {Multiply, OpMultiply, 0, Pure, Multiply},                                                           // *
    {MulAssign, OpCompound, Compound(CompoundMultiply, 0), Store, Multiply},                             // *=
    {Divide, OpDivide, P(Op::Quotient), Pure, Divide},                                                   // /
    {DivAssign, OpCompound, Compound(CompoundDivide, P(Op::Quotient)), Store, Divide},                   // /=
    {Remainder, OpDivide, P(Op::Remainder), Pure | NoFloat, Remainder},                                  // %
    {ModAssign, OpCompound, Compound(CompoundDivide, P(Op::Remainder)), Store | NoFloat, Remainder},     // %=
    {Increment, OpIncrement, 1, PopOperands | RightMustBeLvalue | RightMayBeArray, Increment},           // prefix ++
    {Decrement, OpIncrement, -1, PopOperands | RightMustBeLvalue | RightMayBeArray, Decrement},          // prefix --
    {UnaryPlus, OpUnarySign, P(Op::Copy), PopOperands | PlansMayTake, UnaryPlus},                        // unary +
    {UnaryMinus, OpUnarySign, P(Op::Negate), PopOperands | PlansMayTake, UnaryMinus},                    // unary -
    {Equal, OpCompare, Results(0, 1, 0), Pure | GivesInteger | EitherArray | EitherStructure, Equal},    // ==
    {NotEqual, OpCompare, Results(1, 0, 1), Pure | GivesInteger | EitherArray | EitherStructure, NotEqual},  // !=
    {Less, OpCompare, Results(1, 0, 0), Pure | GivesInteger | EitherArray, Less},                        // <
    {LessEqual, OpCompare, Results(1, 1, 0), Pure | GivesInteger | EitherArray, LessEqual},              // <=
    {Greater, OpCompare, Results(0, 0, 1), Pure | GivesInteger | EitherArray, Greater},                  // >
    {GreaterEqual, OpCompare, Results(0, 1, 1), Pure | GivesInteger | EitherArray, GreaterEqual},        // >=
    {Not, OpNot, 0, PopOperands | RightMayBeArray | GivesInteger | PlansMayTake, Not},                   // !
    {Complement, OpComplement, 0, PopOperands | PlansMayTake, Complement},                               // ~
    {BitOr, OpBitwise, P(Op::Or), Pure | NoFloat, BitOr},                                                // |
    {OrAssign, OpCompound, Compound(CompoundBitwise, P(Op::Or)), Store | NoFloat, BitOr},                // |=
    {BitAnd, OpBitwise, P(Op::And), Pure | NoFloat, BitAnd},                                             // &
    {AndAssign, OpCompound, Compound(CompoundBitwise, P(Op::And)), Store | NoFloat, BitAnd},             // &=
    {BitXor, OpBitwise, P(Op::Xor), Pure | NoFloat, BitXor},                                             // ^
    {XorAssign, OpCompound, Compound(CompoundBitwise, P(Op::Xor)), Store | NoFloat, BitXor},             // ^=
    {ShiftLeft, OpBitwise, P(Op::Shl), Pure | NoFloat, ShiftLeft},                                       // <<
    {ShlAssign, OpCompound, Compound(CompoundBitwise, P(Op::Shl)), Store | NoFloat, ShiftLeft},          // <<=
    {ShiftRight, OpBitwise, P(Op::Shr), Pure | NoFloat, ShiftRight},                                     // >>
    {ShrAssign, OpCompound, Compound(CompoundBitwise, P(Op::Shr)), Store | NoFloat, ShiftRight},         // >>=
    {LogicalOr, nullptr, 0, PlansMayTake | GivesInteger, LogicalOr},                                     // || (EvaluateLogical)
    {LogicalAnd, nullptr, 0, PlansMayTake | GivesInteger, LogicalAnd},                                   // && (EvaluateLogical)
};

// Operator codes are level * 256 + number with numbers below 16: a direct index.
constexpr int IndexOf(int32_t code) { return ((code >> 8) << 4) | (code & 15); }
inline constexpr int IndexSize = 16 * 16;

consteval std::array<int8_t, IndexSize> BuildIndex() {
    std::array<int8_t, IndexSize> index{};
    for (auto& i : index) i = -1;
    for (int r = 0; r < static_cast<int>(std::size(Table)); ++r) index[IndexOf(Table[r].code)] = static_cast<int8_t>(r);
    return index;
}
inline constexpr std::array<int8_t, IndexSize> RowIndex = BuildIndex();
// The row for codes that have none: no routine, nothing allowed.
inline constexpr OperatorEntry NoRow = {0, nullptr, 0, 0, 0};
}  // namespace OperatorRows

// The row of an operator code (NoRow for a code that has none).
constexpr const OperatorEntry& OperatorRow(int32_t code) {
    using namespace OperatorRows;
    if (code < 256 || code >= 16 * 256 || (code & 0xF0) != 0) return NoRow;
    int8_t r = RowIndex[IndexOf(code)];
    return r < 0 ? NoRow : Table[r];
}

// The binary operators of levels 3 to 12, which have no side effects on two integers: one list,
// named as their token codes, for the switches over them. The table's PlansMayTake rows of
// those levels are exactly these (checked in operators.cpp).
#define TAMRO_PURE_OPERATORS(X)                                                                 \
    X(LogicalOr) X(LogicalAnd) X(BitOr) X(BitXor) X(BitAnd) X(Equal) X(NotEqual) X(Less)          \
    X(LessEqual) X(Greater) X(GreaterEqual) X(ShiftLeft) X(ShiftRight) X(Add) X(Subtract)         \
    X(Multiply) X(Divide) X(Remainder)

// One of those operators on two integers, with the primitives above: the result in *v, and
// whether it stays a byte (bytes: both operands were bytes; a GivesInteger row clears it).
// False for a zero divisor.
template <int32_t Code>
[[gnu::always_inline]] inline bool PureOperation(int32_t a, int32_t b, int32_t* v, bool* bytes) {
    using namespace TokenCode;
    if constexpr (Code == LogicalOr) *v = a != 0 || b != 0;
    else if constexpr (Code == LogicalAnd) *v = a != 0 && b != 0;
    else if constexpr (Code == BitOr) *v = a | b;
    else if constexpr (Code == BitXor) *v = a ^ b;
    else if constexpr (Code == BitAnd) *v = a & b;
    else if constexpr (Code == Equal) *v = a == b;
    else if constexpr (Code == NotEqual) *v = a != b;
    else if constexpr (Code == Less) *v = a < b;
    else if constexpr (Code == LessEqual) *v = a <= b;
    else if constexpr (Code == Greater) *v = a > b;
    else if constexpr (Code == GreaterEqual) *v = a >= b;
    else if constexpr (Code == ShiftLeft) *v = IntShiftLeft(a, b);
    else if constexpr (Code == ShiftRight) *v = IntShiftRight(a, b);
    else if constexpr (Code == Add) *v = IntAdd(a, b);
    else if constexpr (Code == Subtract) *v = IntSubtract(a, b);
    else if constexpr (Code == Multiply) *v = IntMultiply(a, b);
    else if constexpr (Code == Divide || Code == Remainder) {
        if (b == 0) return false;
        *v = Code == Divide ? IntQuotient(a, b) : IntRemainder(a, b);
    }
    if constexpr ((OperatorRow(Code).flags & OperandFlag::GivesInteger) != 0) *bytes = false;
    return true;
}

// PureOperation by the operator's code; false as well for any other code.
[[gnu::always_inline]] inline bool PureBinary(int32_t code, int32_t a, int32_t b, int32_t* v, bool* bytes) {
    switch (code) {
#define TAMRO_PURE_CASE(name) \
    case TokenCode::name: return PureOperation<TokenCode::name>(a, b, v, bytes);
        TAMRO_PURE_OPERATORS(TAMRO_PURE_CASE)
#undef TAMRO_PURE_CASE
    default: return false;
    }
}

// A prefix operator that plans take (-, +, !, ~) on an integer x, or a byte when *isByte: the
// result in *v (cut to 8 bits for a byte), *isByte cleared when the row gives an integer.
[[gnu::always_inline]] inline void PureUnary(int32_t code, int32_t x, int32_t* v, bool* isByte) {
    int32_t r;
    switch (code) {
    case TokenCode::UnaryMinus: r = IntNegate(x); break;
    case TokenCode::UnaryPlus: r = x; break;
    case TokenCode::Not: r = x == 0; break;
    default: r = IntComplement(x); break;
    }
    if (OperatorRow(code).flags & OperandFlag::GivesInteger) *isByte = false;
    *v = *isByte ? (r & 0xFF) : r;
}

[[noreturn]] void ReportZeroDivisor();  // message 49




// The value that "target op= b" (op= any of the eleven assignment codes) gives an integer
// target holding a: b for =, else the row's base operator applied to a and b. Message 49 for
// /= and %= by zero.
// The compound assignment codes, for the switch over them.
#define TAMRO_COMPOUND_ASSIGNMENTS(X) \
    X(MulAssign) X(DivAssign) X(ModAssign) X(AddAssign) X(SubAssign) X(AndAssign) X(XorAssign) X(OrAssign) X(ShlAssign) X(ShrAssign)

[[gnu::always_inline]] inline int32_t AssignedInteger(int32_t code, int32_t a, int32_t b) {
    int32_t v = b;
    bool bytes = false;
    switch (code) {
    // Each case applies the base operator its row names, chosen at compile time.
#define TAMRO_COMPOUND_CASE(name)                                                         \
    case TokenCode::name:                                                                \
        if (!PureOperation<OperatorRow(TokenCode::name).base>(a, b, &v, &bytes)) ReportZeroDivisor(); \
        break;
        TAMRO_COMPOUND_ASSIGNMENTS(TAMRO_COMPOUND_CASE)
#undef TAMRO_COMPOUND_CASE
    default: break;  // =
    }
    return v;
}

// ---- The operators on numbers of any type ------------------------------------------------------
// What the table's routines compute on two numeric scalars (OpAddSub, OpMultiply, OpDivide,
// OpBitwise, OpCompare and the truth of && and ||), on Numbers: the result has the greater of
// the two types (byte < integer < float); bytes wrap around modulo 256, integers with the
// primitives above, floats in single precision; comparisons, && and || give an integer.
// False for a zero divisor and for a float under a NoFloat row: the general walk then reports
// the message.
template <int32_t Code>
[[gnu::always_inline]] inline bool NumberOperation(Number a, Number b, Number* r) {
    using namespace TokenCode;
    constexpr uint32_t flags = OperatorRow(Code).flags;
    const TypeCode type = a.type > b.type ? a.type : b.type;
    if constexpr ((flags & OperandFlag::GivesInteger) != 0) {
        // A comparison, && or ||: bytes compare as integers, the result is an integer either way.
        if (type != TypeCode::Float) [[likely]] {
            bool bytes = false;
            PureOperation<Code>(a.i, b.i, &r->i, &bytes);
            r->type = TypeCode::Int;
            return true;
        }
    }
    if (type == TypeCode::Int) [[likely]] {
        bool bytes = false;
        if (!PureOperation<Code>(a.i, b.i, &r->i, &bytes)) return false;
        r->type = TypeCode::Int;
        return true;
    }
    if (type == TypeCode::Byte) {
        bool bytes = true;
        int32_t v;
        if (!PureOperation<Code>(a.i, b.i, &v, &bytes)) return false;
        r->i = bytes ? (v & 0xFF) : v;
        r->type = bytes ? TypeCode::Byte : TypeCode::Int;
        return true;
    }
    if constexpr ((flags & OperandFlag::NoFloat) != 0) {
        return false;
    } else {
        if constexpr (Code == LogicalOr || Code == LogicalAnd) {
            bool x = NumberTruth(a), y = NumberTruth(b);
            *r = IntNumber(Code == LogicalOr ? (x || y) : (x && y));
        } else if constexpr ((flags & OperandFlag::GivesInteger) != 0) {
            // A comparison: the row's result for less, equal, greater.
            int32_t d = CompareNumbers(a, b);
            int bit = d < 0 ? 0 : (d == 0 ? 1 : 2);
            *r = IntNumber((OperatorRow(Code).param >> bit) & 1);
        } else {
            const float x = NumberAsFloat(a), y = NumberAsFloat(b);
            if constexpr (Code == Add) *r = FloatNumber(x + y);
            else if constexpr (Code == Subtract) *r = FloatNumber(x - y);
            else if constexpr (Code == Multiply) *r = FloatNumber(x * y);
            else if constexpr (Code == Divide) {
                // The divisor is zero by its own type (OpDivide).
                if (b.type == TypeCode::Float ? b.f == 0.0f : b.i == 0) return false;
                *r = FloatNumber(x / y);
            } else {
                static_assert(Code == Add, "every binary operator of a plan is covered");
            }
        }
        return true;
    }
}

// NumberOperation by the operator's code; false as well for any other code.
[[gnu::always_inline]] inline bool NumberBinary(int32_t code, Number a, Number b, Number* r) {
    switch (code) {
#define TAMRO_NUMBER_CASE(name) \
    case TokenCode::name: return NumberOperation<TokenCode::name>(a, b, r);
        TAMRO_PURE_OPERATORS(TAMRO_NUMBER_CASE)
#undef TAMRO_NUMBER_CASE
    default: return false;
    }
}

// A prefix operator that plans take on a number, as OpUnarySign, OpNot and OpComplement compute
// it: - and + keep the type (a byte negated modulo 256), ! gives an integer, ~ complements the
// integer value and stores it in the operand's own type (so ~2.5 is -3.0).
[[gnu::always_inline]] inline Number NumberUnary(int32_t code, Number x) {
    if (x.type != TypeCode::Float) [[likely]] {
        bool isByte = x.type == TypeCode::Byte;
        Number r;
        PureUnary(code, x.i, &r.i, &isByte);
        r.type = isByte ? TypeCode::Byte : TypeCode::Int;
        return r;
    }
    switch (code) {
    case TokenCode::UnaryMinus: return FloatNumber(-x.f);
    case TokenCode::UnaryPlus: return x;
    case TokenCode::Not: return IntNumber(x.f == 0.0f);
    default: return FloatNumber(static_cast<float>(IntComplement(FloatToInt32(x.f))));
    }
}

// What "target op= b" stores into a numeric target holding a (op= any of the eleven assignment
// codes), as OpAssign and OpCompound do: b for =, else the row's base operator applied to a and
// b; either converted into the target's type (a's). False where the walk reports a message
// (a zero divisor, a float under a NoFloat row).
[[gnu::always_inline]] inline bool AssignedNumber(int32_t code, Number a, Number b, Number* r) {
    Number v = b;
    if (code != TokenCode::Assign) {
        switch (code) {
#define TAMRO_ASSIGNED_CASE(name)                                                              \
    case TokenCode::name:                                                                     \
        if (!NumberOperation<OperatorRow(TokenCode::name).base>(a, b, &v)) return false;      \
        break;
            TAMRO_COMPOUND_ASSIGNMENTS(TAMRO_ASSIGNED_CASE)
#undef TAMRO_ASSIGNED_CASE
        default: return false;
        }
    }
    *r = ConvertNumber(v, a.type);
    return true;
}
