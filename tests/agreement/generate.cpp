// tests/agreement/generate.cpp — writes random Qel programs that use every operator on every
// kind of target, for comparing the interpreter with and without its shortcuts.
// Plain C++ with a seeded generator of its own: the same seed gives the same program anywhere.
//
// Usage: agreement_generator SEED > program.qel
//
// A program mixes bytes, integers and floats; uses all eleven assignment codes, every binary
// and unary operator, ?:, && and ||, the comma, ++ and -- before and after; assigns globals,
// locals, parameters passed by reference and by value, array elements, structure members and
// elements of a member, for increments; runs its statements in loops (so that what is decoded
// at the first run is used again), inside functions and in the global code, and prints every
// value it holds after each round. Every value it makes is known to the generator by type, so
// no operator meets an operand it refuses (a float under %, a bitwise operator or a shift; a
// zero divisor): the program runs to its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint64_t State;

// splitmix64: small, fast and the same everywhere.
uint64_t NextRandom() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
int Pick(int n) { return static_cast<int>(NextRandom() % static_cast<uint64_t>(n)); }
bool Chance(int percent) { return Pick(100) < percent; }

enum class Ty { Byte = 2, Int = 3, Float = 4 };
Ty Greater(Ty a, Ty b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }

// An expression: its text, its type and the precedence level of its outermost operator
// (14 for an operand that needs no parentheses anywhere).
struct Expr {
    std::string text;
    Ty type;
    int level;
};

// An assignable place of a known type.
struct Target {
    std::string text;
    Ty type;
};

// What the code being generated can see.
struct Scope {
    bool mayCall;                 // calls of mix and step (not inside them: no recursion)
    const char* counter;          // the prefix of the loop counters' names
    std::vector<Target> targets;  // assignable places
};

constexpr int Rounds = 24;

std::string Wrap(const Expr& e, int minLevel) { return e.level >= minLevel ? e.text : "( " + e.text + " )"; }

std::string IntLiteral() {
    static const char* const edges[] = {"0", "1", "-1", "2", "3", "7", "31", "32", "255", "256", "1000",
                                        "2147483647", "( -2147483647 - 1 )", "65535", "-8", "0x7F", "012"};
    if (Chance(40)) return edges[Pick(static_cast<int>(std::size(edges)))];
    return std::to_string(Pick(200) - 100);
}

std::string FloatLiteral() {
    static const char* const values[] = {"0.5", "1.5", "-0.25", "3.0", "100.125", "-7.75", "0.0", "1e3", "2.5e-2"};
    return values[Pick(static_cast<int>(std::size(values)))];
}

std::string ByteLiteral() {
    static const char* const values[] = {"byte(0)", "byte(1)", "byte(7)", "byte(200)", "byte(255)", "'a'", "byte(128)"};
    return values[Pick(static_cast<int>(std::size(values)))];
}

Expr Literal(bool nonFloat) {
    int k = Pick(nonFloat ? 2 : 3);
    if (k == 0) return {IntLiteral(), Ty::Int, 14};
    if (k == 1) return {ByteLiteral(), Ty::Byte, 14};
    return {FloatLiteral(), Ty::Float, 14};
}

Expr Generate(const Scope& scope, int depth, bool nonFloat);

// A divisor that is never zero: an odd integer, or a float of at least 1.5 (or not a number).
Expr Divisor(const Scope& scope, int depth, bool nonFloat) {
    Expr e = Generate(scope, depth, nonFloat);
    if (e.type == Ty::Float) return {"( " + Wrap(e, 12) + " * " + Wrap(e, 13) + " + 1.5 )", Ty::Float, 14};
    return {"( " + Wrap(e, 6) + " | 1 )", e.type, 14};
}

Target PickTarget(const Scope& scope, bool nonFloat) {
    for (;;) {
        const Target& t = scope.targets[static_cast<size_t>(Pick(static_cast<int>(scope.targets.size())))];
        if (!nonFloat || t.type != Ty::Float) return t;
    }
}

// A read of a place: a target, or an element read with a computed index in range.
Expr Read(const Scope& scope, int depth, bool nonFloat) {
    if (depth > 0 && Chance(25)) {
        Expr index = Generate(scope, depth - 1, true);
        static const char* const arrays[] = {"ai", "ab", "af", "s.a"};
        static const Ty types[] = {Ty::Int, Ty::Byte, Ty::Float, Ty::Int};
        int k = Pick(nonFloat ? 2 : 4);
        if (nonFloat && k == 2) k = 3;
        return {std::string(arrays[k]) + "[ " + Wrap(index, 8) + " & 3 ]", types[k], 14};
    }
    Target t = PickTarget(scope, nonFloat);
    return {t.text, t.type, 14};
}

// "target op= right", the value it leaves being the target's.
Expr Assignment(const Scope& scope, int depth, bool nonFloat) {
    static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    int k = Pick(11);
    bool integerOnly = k >= 5;  // %= and the bitwise ones refuse floats on either side
    Target t = PickTarget(scope, nonFloat || integerOnly);
    Expr right = k == 4 || k == 5 ? Divisor(scope, depth, integerOnly) : Generate(scope, depth, integerOnly);
    return {t.text + " " + ops[k] + " " + Wrap(right, 1), t.type, 1};
}

Expr Call(const Scope& scope, int depth) {
    static const char* const byReference[] = {"i0", "i1", "i2", "ai[1]", "s.m", "s.a[2]"};
    Expr byValue = Generate(scope, depth, true);
    Expr f = Generate(scope, depth, false);
    std::string name = Chance(50) ? "mix" : "step";
    return {name + "( " + byReference[Pick(6)] + ", = " + Wrap(byValue, 2) + ", " + Wrap(f, 2) + " )", Ty::Int, 14};
}

Expr Generate(const Scope& scope, int depth, bool nonFloat) {
    if (depth <= 0 || Chance(20)) return Chance(45) ? Literal(nonFloat) : Read(scope, depth, nonFloat);
    int kind = Pick(100);
    if (kind < 40) {
        // A binary operator; the operands as its row allows them.
        static const char* const arithmetic[] = {"+", "-", "*", "/"};
        static const char* const integral[] = {"%", "&", "|", "^", "<<", ">>"};
        static const int integralLevels[] = {12, 7, 5, 6, 10, 10};
        static const char* const comparisons[] = {"==", "!=", "<", "<=", ">", ">="};
        int group = Pick(4);
        if (group == 0) {
            int k = Pick(4);
            Expr a = Generate(scope, depth - 1, nonFloat);
            Expr b = k == 3 ? Divisor(scope, depth - 1, nonFloat) : Generate(scope, depth - 1, nonFloat);
            int level = k < 2 ? 11 : 12;
            return {Wrap(a, level) + " " + arithmetic[k] + " " + Wrap(b, level + 1), Greater(a.type, b.type), level};
        }
        if (group == 1) {
            int k = Pick(6);
            Expr a = Generate(scope, depth - 1, true);
            Expr b = k == 0 ? Divisor(scope, depth - 1, true) : Generate(scope, depth - 1, true);
            int level = integralLevels[k];
            Ty type = k == 0 ? Greater(a.type, b.type)
                             : (a.type == Ty::Byte && b.type == Ty::Byte ? Ty::Byte : Ty::Int);
            return {Wrap(a, level) + " " + integral[k] + " " + Wrap(b, level + 1), type, level};
        }
        if (group == 2) {
            int k = Pick(6);
            Expr a = Generate(scope, depth - 1, false);
            Expr b = Generate(scope, depth - 1, false);
            int level = k < 2 ? 8 : 9;
            return {Wrap(a, level) + " " + comparisons[k] + " " + Wrap(b, level + 1), Ty::Int, level};
        }
        bool isAnd = Chance(50);
        int level = isAnd ? 4 : 3;
        Expr a = Generate(scope, depth - 1, false);
        Expr b = Generate(scope, depth - 1, false);
        return {Wrap(a, level) + (isAnd ? " && " : " || ") + Wrap(b, level + 1), Ty::Int, level};
    }
    if (kind < 52) {
        // A prefix operator.
        int k = Pick(4);
        Expr a = Generate(scope, depth - 1, nonFloat || k == 3);
        static const char* const ops[] = {"- ", "+ ", "! ", "~ "};
        return {ops[k] + Wrap(a, 13), k == 2 ? Ty::Int : a.type, 13};
    }
    if (kind < 62) {
        // ?: with branches of one type.
        Expr c = Generate(scope, depth - 1, false);
        Expr a = Generate(scope, depth - 1, nonFloat);
        Expr b = Generate(scope, depth - 1, nonFloat);
        for (int tries = 0; b.type != a.type && tries < 8; ++tries) b = Generate(scope, depth - 1, nonFloat);
        if (b.type != a.type) b = {a.text, a.type, a.level};
        return {Wrap(c, 3) + " ? " + Wrap(a, 1) + " : " + Wrap(b, 2), a.type, 2};
    }
    if (kind < 67) {
        // The comma operator, in parentheses (a comma in an argument list separates arguments).
        Expr a = Generate(scope, depth - 1, false);
        Expr b = Generate(scope, depth - 1, nonFloat);
        // The left side in parentheses when it is a ?: (whose branches would take the comma).
        return {"( " + Wrap(a, 3) + " , " + Wrap(b, 1) + " )", b.type, 14};
    }
    if (kind < 77) {
        Expr a = Assignment(scope, depth - 1, nonFloat);
        return {"( " + a.text + " )", a.type, 14};
    }
    if (kind < 85) {
        Target t = PickTarget(scope, nonFloat);
        // In parentheses: a prefix operator before "x ++" would take x alone.
        static const char* const forms[] = {"( ++ %s )", "( -- %s )", "( %s ++ )", "( %s -- )"};
        char text[128];
        snprintf(text, sizeof text, forms[Pick(4)], t.text.c_str());
        return {text, t.type, 14};
    }
    if (kind < 90 && depth >= 2 && scope.mayCall) return Call(scope, depth - 1);
    return Read(scope, depth, nonFloat);
}

// A printf conversion with random flags, width and precision, for an integer or a float.
std::string Conversion(bool isFloat) {
    std::string c = "%";
    for (char flag : {'-', '+', ' ', '#', '0'})
        if (Chance(25)) c += flag;
    static const int edges[] = {1, 8, 15, 16, 17};  // 16 is where the formatter's own digits end
    if (Chance(70)) c += std::to_string(Chance(50) ? edges[Pick(5)] : Pick(21));
    if (Chance(30)) c += "." + std::to_string(Pick(12));
    static const char integers[] = "diouxX";
    static const char floats[] = "feEgG";
    c += isFloat ? floats[Pick(5)] : integers[Pick(6)];
    return c;
}

void Line(std::string& out, int indent, const std::string& text) {
    out.append(static_cast<size_t>(indent) * 3, ' ');
    out += text;
    out += '\n';
}

int LoopCounter = 0;

// One statement; none begins with "(" or a prefix operator other than ++ and -- where it
// follows a condition's ")" or a case value (there it would continue the expression).
void Statement(std::string& out, const Scope& scope, int indent, int depth, bool afterCondition) {
    int kind = Pick(100);
    if (depth <= 0 || kind < 45) {
        Expr a = Assignment(scope, 3, false);
        Line(out, indent, a.text + " ;");
        return;
    }
    if (kind < 52) {
        Target t = PickTarget(scope, false);
        static const char* const forms[] = {"%s ++ ;", "%s -- ;", "++ %s ;", "-- %s ;"};
        char text[128];
        snprintf(text, sizeof text, forms[Pick(4)], t.text.c_str());
        Line(out, indent, text);
        return;
    }
    if (kind < 57 && !afterCondition) {
        // An expression statement of another shape: a comma list, a parenthesis.
        Expr a = Assignment(scope, 2, false);
        Expr b = Generate(scope, 2, false);
        Line(out, indent, Chance(50) ? "( " + a.text + " ) , " + Wrap(b, 1) + " ;" : a.text + " , " + Wrap(b, 1) + " ;");
        return;
    }
    if (kind < 62 && scope.mayCall) {
        Line(out, indent, Call(scope, 2).text + " ;");
        return;
    }
    if (kind < 74) {
        Expr c = Generate(scope, 3, false);
        Line(out, indent, "if ( " + c.text + " )");
        Statement(out, scope, indent + 1, depth - 1, true);
        if (Chance(50)) {
            Line(out, indent, "else");
            Statement(out, scope, indent + 1, depth - 1, false);
        }
        return;
    }
    if (kind < 86) {
        // A counted loop with a counter of its own; its increment in one of several forms.
        std::string k = scope.counter + std::to_string(LoopCounter++ % 6);
        static const char* const heads[] = {
            "for ( %s = 0 ; %s < 5 ; %s ++ )",  "for ( %s = 1 ; %s < 40 ; %s <<= 1 )",
            "for ( %s = 60 ; %s > 0 ; %s >>= 1 )", "for ( %s = 0 ; %s < 9 ; %s += 3 )",
            "for ( %s = 3 ; %s != 0 ; %s -- )",  "for ( %s = 0 ; %s <= 6 ; %s |= %s + 1 )",
        };
        int h = Pick(6);
        char text[160];
        snprintf(text, sizeof text, heads[h], k.c_str(), k.c_str(), k.c_str(), k.c_str());
        Line(out, indent, text);
        Statement(out, scope, indent + 1, depth - 1, false);
        return;
    }
    if (kind < 92) {
        Expr v = Generate(scope, 2, true);
        Line(out, indent, "switch ( " + Wrap(v, 8) + " & 3 ) {");
        for (int c = 0; c < 4; ++c) {
            if (c == 3) Line(out, indent, "default :");
            else Line(out, indent, "case " + std::to_string(c) + " :");
            Expr a = Assignment(scope, 2, false);
            Line(out, indent + 1, a.text + " ;");
            if (Chance(60)) Line(out, indent + 1, "break ;");
        }
        Line(out, indent, "}");
        return;
    }
    Line(out, indent, "{");
    int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) Statement(out, scope, indent + 1, depth - 1, false);
    Line(out, indent, "}");
}

void Block(std::string& out, const Scope& scope, int indent, int count) {
    for (int i = 0; i < count; ++i) Statement(out, scope, indent, 3, false);
}

// The global code's scope: its loop counters are globals of their own, so that the loops of
// the functions (whose counters are their locals) never step them.
Scope GlobalScope() {
    Scope s{true, "gk", {}};
    for (const char* name : {"i0", "i1", "i2", "i3"}) s.targets.push_back({name, Ty::Int});
    for (const char* name : {"b0", "b1"}) s.targets.push_back({name, Ty::Byte});
    for (const char* name : {"f0", "f1"}) s.targets.push_back({name, Ty::Float});
    s.targets.push_back({"ai[0]", Ty::Int});
    s.targets.push_back({"ai[3]", Ty::Int});
    s.targets.push_back({"ab[1]", Ty::Byte});
    s.targets.push_back({"af[2]", Ty::Float});
    s.targets.push_back({"s.m", Ty::Int});
    s.targets.push_back({"s.b", Ty::Byte});
    s.targets.push_back({"s.f", Ty::Float});
    s.targets.push_back({"s.a[1]", Ty::Int});
    s.targets.push_back({"s.a[3]", Ty::Int});
    return s;
}

// A function's scope: the globals, its locals and its parameters (p by reference, q by
// value, both integers; r a float).
Scope FunctionScope() {
    Scope s = GlobalScope();
    s.mayCall = false;
    s.counter = "k";
    for (const char* name : {"li", "lj"}) s.targets.push_back({name, Ty::Int});
    s.targets.push_back({"lb", Ty::Byte});
    s.targets.push_back({"lf", Ty::Float});
    s.targets.push_back({"p", Ty::Int});
    s.targets.push_back({"q", Ty::Int});
    s.targets.push_back({"r", Ty::Float});
    return s;
}

void Function(std::string& out, const char* name, int statements) {
    Scope scope = FunctionScope();
    Line(out, 0, std::string(name) + "( p, q, r )");
    Line(out, 0, "{");
    Line(out, 1, "li = q ; lj = p ; lb = byte( q ) ; lf = r ;");
    // A function of its own loop counters: the callers' loops go on with theirs.
    Block(out, scope, 1, statements);
    Expr result = Generate(scope, 3, true);
    Line(out, 1, "return " + result.text + " ;");
    Line(out, 0, "}");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: agreement_generator SEED\n");
        return 2;
    }
    State = strtoull(argv[1], nullptr, 10);
    std::string out;
    Line(out, 0, "// generated by tests/agreement/generate.cpp, seed " + std::string(argv[1]));
    Line(out, 0, "i0 = 6 ; i1 = -7 ; i2 = 2147483647 ; i3 = 13 ;");
    Line(out, 0, "b0 = byte( 200 ) ; b1 = byte( 3 ) ; f0 = 1.5 ; f1 = -2.25 ;");
    Line(out, 0, "ai[0] = 5 ; ai[1] = -9 ; ai[2] = 40 ; ai[3] = 3 ; ai[4] = 0 ;");
    Line(out, 0, "ab = \"kQzd\" ; ab[2] = byte( 200 ) ; af[0] = 0.5 ; af[1] = 2.0 ; af[2] = -1.25 ; af[3] = 8.0 ;");
    Line(out, 0, "s.m = 4 ; s.b = byte( 250 ) ; s.f = 0.75 ; s.a[0] = 1 ; s.a[1] = 2 ; s.a[2] = -3 ; s.a[3] = 7 ;");
    // The global code runs its own statements, some of them in a loop.
    Scope global = GlobalScope();
    Block(out, global, 0, 3);
    Line(out, 0, "for ( g = 0 ; g < 4 ; g ++ ) {");
    Block(out, global, 1, 3);
    Line(out, 0, "}");
    Function(out, "mix", 6);
    Function(out, "step", 4);
    Line(out, 0, "show( round )");
    Line(out, 0, "{");
    Line(out, 1, "printf( \"%d: %d %d %d %d | %d %d | %.9g %.9g | \", round, i0, i1, i2, i3, b0, b1, f0, f1 ) ;");
    Line(out, 1, "printf( \"%d %d %d %d %d | %d %d %d %d | %.9g %.9g %.9g %.9g | \", ai[0], ai[1], ai[2], ai[3], ai[4], "
                 "ab[0], ab[1], ab[2], ab[3], af[0], af[1], af[2], af[3] ) ;");
    Line(out, 1, "printf( \"%d %d %.9g %d %d %d %d | \", s.m, s.b, s.f, s.a[0], s.a[1], s.a[2], s.a[3] ) ;");
    Line(out, 1, "printf( \"%d%d%d%d%d%d%d%d %d%d%d%d %d%d%d\\n\", DataType( i0 ), DataType( i1 ), DataType( i2 ), "
                 "DataType( i3 ), DataType( b0 ), DataType( b1 ), DataType( f0 ), DataType( f1 ), DataType( ai[0] ), "
                 "DataType( ab[0] ), DataType( af[0] ), DataType( s.a[0] ), DataType( s.m ), DataType( s.b ), "
                 "DataType( s.f ) ) ;");
    // The same values through formats of every kind, the formatter's own and the C library's.
    std::string formats;
    for (int k = 0; k < 5; ++k) formats += "[" + Conversion(false) + "]";
    for (int k = 0; k < 3; ++k) formats += "[" + Conversion(false) + "]";
    for (int k = 0; k < 2; ++k) formats += "[" + Conversion(true) + "]";
    Line(out, 1, "printf( \"" + formats + "\\n\", i0, i1, i2, b0, s.a[3], ai[1], i3, b1, f0, s.f ) ;");
    Line(out, 0, "}");
    Line(out, 0, "main()");
    Line(out, 0, "{");
    Line(out, 1, "show( -1 ) ;");
    Line(out, 1, "for ( round = 0 ; round < " + std::to_string(Rounds) + " ; round ++ ) {");
    Scope inMain = global;
    inMain.counter = "k";  // locals of main
    Block(out, inMain, 2, 12);
    Line(out, 2, "show( round ) ;");
    Line(out, 1, "}");
    Line(out, 1, "return 0 ;");
    Line(out, 0, "}");
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
