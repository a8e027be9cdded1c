// clib/math.cpp — the math built-ins and assert.
// Arguments are read as floats, computed in double by the C library, narrowed to single.
#include <cmath>

#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "base/messages.h"

namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

inline double FloatArgument(int32_t index) { return GetFloat(GetParameter(index, Requirement::Numeric)); }

template <Unary F>
void UnaryRoutine() {
    SetSingleResult(F(FloatArgument(0)));
}

template <Binary F>
void BinaryRoutine() {
    double x = FloatArgument(0);
    double y = FloatArgument(1);
    SetSingleResult(F(x, y));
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

// Plain functions, so the templates get one address each.
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
double Cosh(double x) { return std::cosh(x); }
double Sinh(double x) { return std::sinh(x); }
double Tanh(double x) { return std::tanh(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Ceil(double x) { return std::ceil(x); }
double Fabs(double x) { return std::fabs(x); }
double Floor(double x) { return std::floor(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Pow(double x, double y) { return std::pow(x, y); }
double Fmod(double x, double y) { return std::fmod(x, y); }

}  // namespace

void Assert() {
    if (!TruthValue(GetArgument(1))) ReportError(86);
}

const BuiltinEntry MathTable[] = {
    {"acos", UnaryRoutine<Acos>, 1, 1},     // float acos(x)
    {"asin", UnaryRoutine<Asin>, 1, 1},     // float asin(x)
    {"atan", UnaryRoutine<Atan>, 1, 1},     // float atan(x)
    {"cos", UnaryRoutine<Cos>, 1, 1},       // float cos(x)
    {"sin", UnaryRoutine<Sin>, 1, 1},       // float sin(x)
    {"tan", UnaryRoutine<Tan>, 1, 1},       // float tan(x)
    {"cosh", UnaryRoutine<Cosh>, 1, 1},     // float cosh(x)
    {"sinh", UnaryRoutine<Sinh>, 1, 1},     // float sinh(x)
    {"tanh", UnaryRoutine<Tanh>, 1, 1},     // float tanh(x)
    {"exp", UnaryRoutine<Exp>, 1, 1},       // float exp(x)
    {"log", UnaryRoutine<Log>, 1, 1},       // float log(x)
    {"log10", UnaryRoutine<Log10>, 1, 1},   // float log10(x)
    {"sqrt", UnaryRoutine<Sqrt>, 1, 1},     // float sqrt(x)
    {"ceil", UnaryRoutine<Ceil>, 1, 1},     // float ceil(x)
    {"fabs", UnaryRoutine<Fabs>, 1, 1},     // float fabs(x)
    {"floor", UnaryRoutine<Floor>, 1, 1},   // float floor(x)
    {"atan2", BinaryRoutine<Atan2>, 2, 2},  // (y, x)
    {"pow", BinaryRoutine<Pow>, 2, 2},      // (x, y)
    {"ldexp", MathLdexp, 2, 2},          // (x, n): n taken as an integer
    {"frexp", MathFrexp, 2, 2},         // mantissa; exponent into argument 2
    {"modf", MathModf, 2, 2},           // fraction; integer part into argument 2
    {"fmod", BinaryRoutine<Fmod>, 2, 2},    // (x, y)
    {nullptr, nullptr, 0, 0},
};

const BuiltinEntry AssertTable[] = {
    {"assert", Assert, 1, 1},        // message 86 when false; the argument is unchecked
    {"__errno", AssertErrno, 0, 0},        // the C library's errno (clib/stdlib.cpp)
    {nullptr, nullptr, 0, 0},
};
