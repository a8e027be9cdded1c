// platform/modules/mathlib.cpp — the math library, opened on first use with the dynamic linker.
// Relies on dlopen and dlsym; the library stays loaded until the process ends.
#include "platform/modules/mathlib.h"

#include <dlfcn.h>

namespace {

constexpr const char* LibraryName = "libm.so.6";

constexpr const char* Names[] = {
    "acos", "asin", "atan", "cos", "sin", "tan", "cosh", "sinh", "tanh",
    "exp", "log", "log10", "sqrt",
    "atan2", "pow", "fmod",
};
static_assert(sizeof Names / sizeof Names[0] == static_cast<unsigned>(MathFunction::Count),
              "a name for every math function");

void* Entry(MathFunction function) {
    static void* library = nullptr;
    if (library == nullptr) library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    return dlsym(library, Names[static_cast<unsigned>(function)]);
}

}  // namespace

UnaryMath FindUnaryMath(MathFunction function) {
    if (function > MathFunction::Sqrt) return nullptr;
    return reinterpret_cast<UnaryMath>(Entry(function));
}

BinaryMath FindBinaryMath(MathFunction function) {
    if (function < MathFunction::Atan2 || function >= MathFunction::Count) return nullptr;
    return reinterpret_cast<BinaryMath>(Entry(function));
}

const char* MathLibraryName() { return LibraryName; }
