// bench/compile_bench.cpp — compile time of generated sources: ordinary code of about 5 and
// 10 MB (to see that the time grows linearly), and deep nesting that a naive partner search
// would make quadratic. Relies on tamrocore; run ./build/compile_bench in the Release build.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/compile.h"
#include "compiler/macros.h"
#include "base/memory.h"
#include "base/messages.h"

namespace {

constexpr const char* SourceName = "compile_bench_source.qel";

// Functions with calls, literals, strings that merge, comments, conditionals and macros.
std::string OrdinaryCode(size_t bytes) {
    std::string s;
    for (int k = 0; k < 50; ++k) s += "#define BENCH_MACRO_" + std::to_string(k) + " (" + std::to_string(k) + " + 1)\n";
    for (int i = 0; s.size() < bytes; ++i) {
        std::string n = std::to_string(i);
        s += "f" + n + "(a, b)\n{\n";
        s += "    x = a * " + n + " + b[2] - \"str" + n + "\" \"ing\";  // comment\n";
        s += "    if (x > 0x1F && y <= 3.5) { y = max(x, (a ? b : 'c'), BENCH_MACRO_" + std::to_string(i % 50) + "); }\n";
        s += "    /* block comment */ s.field += -1;\n    return x;\n}\ng" + n + " = " + n + ";\n";
    }
    return s;
}

// One statement nested 100000 deep, a call with 300000 arguments and 100000 conditionals, in
// lines of 900 characters.
std::string DeepCode() {
    std::string s = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + ";\nf(";
    for (int k = 0; k < 300000; ++k) s += k == 0 ? "a" : ",a";
    s += ");\ny = b ? c : d";
    for (int k = 1; k < 100000; ++k) s += " + b ? c : d";
    s += ";\n";
    std::string lines;
    for (size_t i = 0; i < s.size(); i += 900) lines += s.substr(i, 900) + "\n";
    return lines;
}

void Measure(const char* what, const std::string& source) {
    FILE* f = fopen(SourceName, "wb");
    if (f == nullptr) {
        perror(SourceName);
        exit(1);
    }
    fwrite(source.data(), 1, source.size(), f);
    fclose(f);
    const auto start = std::chrono::steady_clock::now();
    free(CompileProgram(SourceName));
    const auto end = std::chrono::steady_clock::now();
    remove(SourceName);
    printf("%-36s %6.2f MB %8.1f ms\n", what, source.size() / 1048576.0,
           std::chrono::duration<double, std::milli>(end - start).count());
}

}  // namespace

int main() {
    InstallOutOfMemoryHandler();
    Measure("ordinary code", OrdinaryCode(5u << 20));
    Measure("ordinary code, twice the size", OrdinaryCode(10u << 20));
    Measure("deep nesting, long argument list", DeepCode());
    return 0;
}
