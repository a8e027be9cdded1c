// platform/modules/mathlib.h — the C library's math functions, loaded when a script first needs one.
// The math library is not linked into the program: a run that computes no sine does not pay
// for loading, relocating and mapping it at start-up.
#pragma once
#include <cstdint>

// The functions, with the C library's own names (MathFunctionName). Codes written out: they
// index the table of names.
enum class MathFunction : uint8_t {
    Acos = 0, Asin = 1, Atan = 2, Cos = 3, Sin = 4, Tan = 5, Cosh = 6, Sinh = 7, Tanh = 8,
    Exp = 9, Log = 10, Log10 = 11, Sqrt = 12,  // one argument
    Atan2 = 13, Pow = 14, Fmod = 15,           // two arguments
    Count = 16,
};

using UnaryMath = double (*)(double);
using BinaryMath = double (*)(double, double);

// The entry of the math library (libm.so.6) for a function of one argument (Acos .. Sqrt) or of
// two (Atan2 .. Fmod), loading the library at the first call. The same routine that a program
// linked with the library calls (the default version of the symbol). Null when the library
// cannot be loaded or lacks the entry (MathLibraryName names it for the report).
UnaryMath FindUnaryMath(MathFunction function);
BinaryMath FindBinaryMath(MathFunction function);

// The library's file name, for a report when it cannot be loaded.
const char* MathLibraryName();
