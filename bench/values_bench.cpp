// bench/values_bench.cpp — timings of the value-model operations that run per evaluated token.
// Relies on tamrocore; run ./build/values_bench (Release build) and compare before and after.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "values/value.h"

namespace {

// Times single value operations in long loops and prints the average nanoseconds per pass. Each
// lambda in main does its own setup and cleanup inside the timed span, where the cost is spread
// over all passes. Results are stored in this volatile variable so that the compiler cannot drop
// the work as unused.
volatile int32_t Sink;

// The same n drives the loop and divides the time, so body must make exactly n passes for the
// average to hold.
template <typename Body>
void Measure(const char* what, int32_t n, Body body) {
    const auto start = std::chrono::steady_clock::now();
    body(n);
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count() / n;
    printf("%-44s %8.2f ns\n", what, ns);
}

}  // namespace

int main() {
    constexpr int32_t N = 10000000;
    Measure("reference: malloc(16) + free", N, [](int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            // The volatile pointer keeps the compiler from removing the malloc and free pair
            // altogether.
            void* volatile p = malloc(16);
            free(p);
        }
    });
    Measure("MakeInteger + DestroyVariable (pooled)", N, [](int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            Variable* v = MakeInteger(nullptr, k, nullptr);
            Sink = GetInt(v);
            DestroyVariable(v, true);
        }
    });
    Measure("MakeInteger + DestroyVariable (caller's)", N, [](int32_t n) {
        // One Variable on the stack serves every pass, hence the false to DestroyVariable, where
        // the loop above passes true.
        Variable v;
        for (int32_t k = 0; k < n; ++k) {
            MakeInteger(&v, k, nullptr);
            DestroyVariable(&v, false);
        }
    });
    Measure("Assign int to int", N, [](int32_t n) {
        Variable* a = MakeInteger(nullptr, 0, nullptr);
        Variable* b = MakeInteger(nullptr, 1, nullptr);
        for (int32_t k = 0; k < n; ++k) {
            // SetInt is timed along with Assign; it gives b a new value each pass.
            SetInt(b, k);
            Assign(a, b);
        }
        Sink = GetInt(a);
        DestroyVariable(a, true);
        DestroyVariable(b, true);
    });
    Measure("append SetIntAt(a, v, k)", N, [](int32_t n) {
        Variable* a = CreateVariable(nullptr, nullptr, TypeCode::Int, 1);
        for (int32_t k = 0; k < n; ++k) SetIntAt(a, k, k);
        DestroyVariable(a, true);
    });
    Measure("prepend SetIntAt(a, v, -k)", N, [](int32_t n) {
        Variable* a = CreateVariable(nullptr, nullptr, TypeCode::Int, 1);
        // Indexes run from 0 down to -(n - 1), so each write after the first lands below the
        // lowest index so far.
        for (int32_t k = 0; k < n; ++k) SetIntAt(a, k, -k);
        DestroyVariable(a, true);
    });
    Measure("append byte to a string", N, [](int32_t n) {
        Variable* s = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
        MarkString(s->block);
        for (int32_t k = 0; k < n; ++k) SetByteAt(s, 'a', k);
        DestroyVariable(s, true);
    });
    Measure("a[i] read: MakeReference + GetInt + Destroy", N, [](int32_t n) {
        Variable* a = CreateVariable(nullptr, nullptr, TypeCode::Int, 1);
        SetIntAt(a, 0, 1023);
        Variable r;
        int32_t sum = 0;
        for (int32_t k = 0; k < n; ++k) {
            // The mask cycles through the 1024 elements made above: k = 1030 reads element 6.
            MakeReference(&r, nullptr, a, k & 1023, true);
            sum += GetInt(&r);
            DestroyVariable(&r, false);
        }
        Sink = sum;
        DestroyVariable(a, true);
    });
    // A tenth of the passes, 1000000; the printed figure is still per pass.
    Measure("ParseLiteral \"12345\"", N / 10, [](int32_t n) {
        Variable v;
        CreateVariable(&v, nullptr, TypeCode::Unknown, 0);
        for (int32_t k = 0; k < n; ++k) ParseLiteral(&v, "12345", true, nullptr);
        DestroyVariable(&v, false);
    });
    return 0;
}
