// clib/math.cpp — the math built-ins and assert.
// Arguments are read as floats, computed in double by the C library, narrowed to single. The
// C library's math routines come from platform/modules/mathlib, loaded at the first call.
#include <cmath>

#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "base/messages.h"
#include "platform/modules/mathlib.h"
#include "platform/os2.h"

namespace {

inline double FloatArgument(int32_t index) { return GetFloat(GetParameter(index, Requirement::Numeric)); }

// The math library's routine, found once per built-in; message 98 when it cannot be loaded.
template <typename Routine>
Routine Checked(Routine routine) {
    if (routine == nullptr) ReportError(98, static_cast<int>(ERROR_FILE_NOT_FOUND), MathLibraryName());
    return routine;
}

template <MathFunction F>
void UnaryRoutine() {
    static UnaryMath routine = nullptr;
    double x = FloatArgument(0);
    if (routine == nullptr) routine = Checked(FindUnaryMath(F));
    SetSingleResult(routine(x));
}

template <MathFunction F>
void BinaryRoutine() {
    static BinaryMath routine = nullptr;
    double x = FloatArgument(0);
    double y = FloatArgument(1);
    if (routine == nullptr) routine = Checked(FindBinaryMath(F));
    SetSingleResult(routine(x, y));
}

// Computed without the library (the compiler inlines them; ldexp, frexp and modf are the C
// library's own).
using Unary = double (*)(double);
template <Unary F>
void InlineRoutine() {
    SetSingleResult(F(FloatArgument(0)));
}

void MathLdexp() {
    double x = FloatArgument(0);
    SetSingleResult(std::ldexp(x, GetInt(GetParameter(1, Requirement::Numeric))));
}

// The output argument of frexp and modf keeps its numeric type; anything else becomes a
// scalar of the given type.
Variable* NumericTarget(TypeCode type) {
    Variable* target = GetArgument(2);
    if (!IsScalar(target) || !IsNumericType(TypeOf(target))) PrepareType(target, type, 0);
    return target;
}

void MathFrexp() {
    double x = FloatArgument(0);
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent);
    SetInt(NumericTarget(TypeCode::Int), exponent);
    SetSingleResult(mantissa);
}

void MathModf() {
    double x = FloatArgument(0);
    double integerPart = 0;
    double fraction = std::modf(x, &integerPart);
    SetFloat(NumericTarget(TypeCode::Float), static_cast<float>(integerPart));
    SetSingleResult(fraction);
}

double Ceil(double x) { return std::ceil(x); }
double Fabs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }

}  // namespace

void Assert() {
    if (!TruthValue(GetArgument(1))) ReportError(86);
}

const BuiltinEntry MathTable[] = {
    {"acos", UnaryRoutine<MathFunction::Acos>, 1, 1},     // float acos(x)
    {"asin", UnaryRoutine<MathFunction::Asin>, 1, 1},     // float asin(x)
    {"atan", UnaryRoutine<MathFunction::Atan>, 1, 1},     // float atan(x)
    {"cos", UnaryRoutine<MathFunction::Cos>, 1, 1},       // float cos(x)
    {"sin", UnaryRoutine<MathFunction::Sin>, 1, 1},       // float sin(x)
    {"tan", UnaryRoutine<MathFunction::Tan>, 1, 1},       // float tan(x)
    {"cosh", UnaryRoutine<MathFunction::Cosh>, 1, 1},     // float cosh(x)
    {"sinh", UnaryRoutine<MathFunction::Sinh>, 1, 1},     // float sinh(x)
    {"tanh", UnaryRoutine<MathFunction::Tanh>, 1, 1},     // float tanh(x)
    {"exp", UnaryRoutine<MathFunction::Exp>, 1, 1},       // float exp(x)
    {"log", UnaryRoutine<MathFunction::Log>, 1, 1},       // float log(x)
    {"log10", UnaryRoutine<MathFunction::Log10>, 1, 1},   // float log10(x)
    {"sqrt", UnaryRoutine<MathFunction::Sqrt>, 1, 1},     // float sqrt(x)
    {"ceil", InlineRoutine<Ceil>, 1, 1},     // float ceil(x)
    {"fabs", InlineRoutine<Fabs>, 1, 1},     // float fabs(x)
    {"floor", InlineRoutine<Floor>, 1, 1},   // float floor(x)
    {"atan2", BinaryRoutine<MathFunction::Atan2>, 2, 2},  // (y, x)
    {"pow", BinaryRoutine<MathFunction::Pow>, 2, 2},      // (x, y)
    {"ldexp", MathLdexp, 2, 2},          // (x, n): n taken as an integer
    {"frexp", MathFrexp, 2, 2},         // mantissa; exponent into argument 2
    {"modf", MathModf, 2, 2},           // fraction; integer part into argument 2
    {"fmod", BinaryRoutine<MathFunction::Fmod>, 2, 2},    // (x, y)
    {nullptr, nullptr, 0, 0},
};

const BuiltinEntry AssertTable[] = {
    {"assert", Assert, 1, 1},        // message 86 when false; the argument is unchecked
    {"__errno", AssertErrno, 0, 0},        // the C library's errno (clib/stdlib.cpp)
    {nullptr, nullptr, 0, 0},
};
