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
    static const char* const values[] = {"byte(0)", "byte(1)", "byte(7)", "byte(200)", "byte(255)", "'a'", "byte(128)",
                                         "'z'", "'0'", "' '", "'A'"};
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
    if (depth > 0 && Chance(20)) {
        // An element of a two- or three-dimensional array, of an array of structures, or of a
        // member's array, with computed indices in range.
        Expr i = Generate(scope, depth - 1, true);
        Expr j = Generate(scope, depth - 1, true);
        std::string a = Wrap(i, 8) + " & 1", b = Wrap(j, 8) + " & 1";
        static const char* const bases[] = {"mi", "mb", "mf", "ci", "cb", "cf"};
        static const Ty types[] = {Ty::Int, Ty::Byte, Ty::Float, Ty::Int, Ty::Byte, Ty::Float};
        int k = Pick(9);
        if (k < 6 && nonFloat && types[k] == Ty::Float) k -= 2;
        if (k < 3) return {std::string(bases[k]) + "[ " + a + " ][ " + b + " ]", types[k], 14};
        if (k < 6) return {std::string(bases[k]) + "[ " + a + " ][ 1 ][ " + b + " ]", types[k], 14};
        if (k == 6) return {"t[ " + a + " ].m", Ty::Int, 14};
        if (k == 7) return {"t[ " + a + " + 1 ].a[ " + b + " ]", Ty::Int, 14};
        if (nonFloat) return {"t[ " + b + " ].b", Ty::Byte, 14};
        return {"t[ " + b + " ].f", Ty::Float, 14};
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

// A call of one of the small helpers (which call nothing): hi gives an integer, hb a byte, hf a
// float, hg its argument after stepping the global i3 (so that a read of i3 before the call and
// one after it differ), and hk an integer computed into its own parameter.
Expr Generate(const Scope& scope, int depth, bool nonFloat);

Expr HelperCall(const Scope& scope, int depth, bool nonFloat) {
    Expr a = Generate(scope, depth, true);
    int k = Pick(nonFloat ? 4 : 5);
    static const char* const names[] = {"hi", "hb", "hg", "hk", "hf"};
    // hk assigns its parameter: a literal passed to it must be a copy.
    if (k == 3 && Chance(60)) a = {IntLiteral(), Ty::Int, 14};
    Ty type = k == 0 || k == 3 ? Ty::Int : k == 1 ? Ty::Byte : k == 2 ? a.type : Ty::Float;
    return {std::string(names[k]) + "( " + Wrap(a, 2) + " )", type, 14};
}

// Operands joined at one level, calls of helpers among them, as an assignment's right side or
// a return value takes them: "hi( x ) * 3 + i2 - hb( 7 )".
Expr CallChain(const Scope& scope, int depth, bool nonFloat) {
    Expr e = Chance(60) ? HelperCall(scope, depth, nonFloat) : Generate(scope, depth, nonFloat);
    // A variable first, which the walk reads only after the call that follows it (hg steps i3).
    if (Chance(25)) {
        Target t = Chance(50) ? Target{"i3", Ty::Int} : PickTarget(scope, nonFloat);
        e = {t.text, t.type, 14};
        if (Chance(70)) {
            Expr b = HelperCall(scope, depth, nonFloat);
            bool floats = e.type == Ty::Float || b.type == Ty::Float;
            e = {e.text + " + " + b.text, floats ? Ty::Float : Greater(e.type, b.type), 11};
        }
    }
    int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) {
        Expr b = Chance(55) ? HelperCall(scope, depth, nonFloat) : Generate(scope, depth, nonFloat);
        bool floats = e.type == Ty::Float || b.type == Ty::Float;
        static const char* const ops[] = {"*", "+", "-", "<<", "&", "^", "|", "==", "<"};
        static const int levels[] = {12, 11, 11, 10, 7, 6, 5, 8, 9};
        int k = floats ? (Chance(25) ? 7 + Pick(2) : Pick(3)) : Pick(9);
        // Each operator takes what came before it as its left operand (grouping to the left).
        std::string left = Wrap(e, levels[k]);
        Ty type = k >= 7 ? Ty::Int : k >= 3 ? (e.type == Ty::Byte && b.type == Ty::Byte ? Ty::Byte : Ty::Int)
                                           : Greater(e.type, b.type);
        e = {left + " " + ops[k] + " " + Wrap(b, levels[k] + 1), type, levels[k]};
    }
    return e;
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
    if (kind < 87 && depth >= 2 && scope.mayCall) return Call(scope, depth - 1);
    if (kind < 90 && depth >= 2) return HelperCall(scope, depth - 1, nonFloat);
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

void Statement(std::string& out, const Scope& scope, int indent, int depth, bool afterCondition, bool inLoop);

// A case label: mostly integer constants, also written as expressions and characters, sometimes
// a float, a variable's value or a duplicate of an earlier label (the first one matches); every
// label that is no plain number is in parentheses, as a case value followed by its ":" must be.
std::string CaseLabel(const Scope& scope, const std::vector<std::string>& earlier, bool constant) {
    int k = Pick(100);
    if (constant && k >= 71 && k < 82) k = 40;
    if (k < 45) return std::to_string(Pick(10));
    if (k < 55) return "( " + std::to_string(Pick(6)) + " + " + std::to_string(Pick(4)) + " )";
    if (k < 62) return "( - " + std::to_string(1 + Pick(3)) + " )";
    if (k < 67) return "( 2 * 3 - " + std::to_string(Pick(5)) + " )";
    if (k < 71) return "( 'c' - 'a' )";
    if (k < 76) return Chance(50) ? "( 2.0 )" : "( 1.5 )";
    if (k < 82) {
        Target t = PickTarget(scope, true);
        return "( " + t.text + " & 7 )";
    }
    if (k < 88 && !earlier.empty()) return earlier[static_cast<size_t>(Pick(static_cast<int>(earlier.size())))];
    return "'" + std::string(1, static_cast<char>('a' + Pick(3))) + "'";
}

// The statements of one case: each follows a case value or a statement, so it begins with a
// name or a "{" (never with "(" or a prefix operator, which would continue the case value).
void CaseStatements(std::string& out, const Scope& scope, int indent, int depth, bool inLoop) {
    int n = Pick(3);
    for (int i = 0; i < n; ++i) {
        if (depth > 0 && Chance(20)) {
            Line(out, indent, "{");
            Statement(out, scope, indent + 1, depth - 1, false, inLoop);
            Line(out, indent, "}");
        } else {
            Line(out, indent, Assignment(scope, 2, false).text + " ;");
        }
    }
    int end = Pick(100);
    if (end < 45) Line(out, indent, "break ;");
    else if (end < 55 && inLoop) Line(out, indent, "continue ;");
}

// A switch on an integer (sometimes a byte or a float), with fall-through, a default anywhere
// (or none) and labels of every kind.
void Switch(std::string& out, const Scope& scope, int indent, int depth, bool inLoop, const std::string& mix) {
    std::string value;
    int v = Pick(100);
    Expr e = Generate(scope, 2, true);
    if (Chance(60)) {
        // Mostly an integer variable: a value that integer plans compute.
        Target t = PickTarget(scope, true);
        for (int tries = 0; t.type != Ty::Int && tries < 8; ++tries) t = PickTarget(scope, true);
        e = {t.text, t.type, 14};
    }
    if (v < 70) value = "( " + Wrap(e, 8) + " & 7 )" + mix;
    else if (v < 80) value = "( " + Wrap(e, 12) + " % 5 )" + mix;
    else if (v < 90) value = "byte( " + Wrap(e, 8) + " & 7 )";
    else value = "( ( " + Wrap(e, 8) + " & 3 ) + 0.5 )";
    Line(out, indent, "switch ( " + value + " ) {");
    bool constant = Chance(70);  // labels that never change (no float, no variable)
    int cases = 2 + Pick(7);
    int defaultAt = Chance(75) ? Pick(cases + 1) : -1;
    std::vector<std::string> labels;
    for (int c = 0; c <= cases; ++c) {
        if (c == defaultAt) {
            Line(out, indent, "default :");
            CaseStatements(out, scope, indent + 1, depth, inLoop);
        }
        if (c == cases) break;
        int stacked = Chance(20) ? 2 : 1;
        for (int k = 0; k < stacked; ++k) {
            std::string label = CaseLabel(scope, labels, constant);
            labels.push_back(label);
            Line(out, indent, "case " + label + " :");
        }
        CaseStatements(out, scope, indent + 1, depth, inLoop);
    }
    Line(out, indent, "}");
}

// One statement; none begins with "(" or a prefix operator other than ++ and -- where it
// follows a condition's ")" or a case value (there it would continue the expression).
// inLoop: a continue is allowed here.
void Statement(std::string& out, const Scope& scope, int indent, int depth, bool afterCondition, bool inLoop) {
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
        // In parentheses when the right side has a ?:, whose second branch would take the comma.
        bool parenthesised = Chance(50) || a.text.find(" ? ") != std::string::npos;
        Line(out, indent, parenthesised ? "( " + a.text + " ) , " + Wrap(b, 1) + " ;" : a.text + " , " + Wrap(b, 1) + " ;");
        return;
    }
    if (kind < 62 && scope.mayCall) {
        Line(out, indent, Call(scope, 2).text + " ;");
        return;
    }
    if (kind < 66) {
        // "target op= chain;": calls at the outermost level of the right side, mostly into a
        // variable or an array element.
        Target t = PickTarget(scope, false);
        for (int tries = 0; (t.text.find('.') != std::string::npos) && tries < 16; ++tries)
            t = PickTarget(scope, false);
        static const char* const ops[] = {"=", "+=", "-=", "*=", "|=", "^="};
        int k = Pick(6);
        if (k >= 4 && t.type == Ty::Float) k = 0;  // | and ^ refuse a float target
        bool integerOnly = k >= 4 || (t.type != Ty::Float && Chance(30));
        Line(out, indent, t.text + " " + ops[k] + " " + CallChain(scope, 2, integerOnly).text + " ;");
        return;
    }
    if (kind < 74) {
        Expr c = Generate(scope, 3, false);
        Line(out, indent, "if ( " + c.text + " )");
        Statement(out, scope, indent + 1, depth - 1, true, inLoop);
        if (Chance(50)) {
            Line(out, indent, "else");
            Statement(out, scope, indent + 1, depth - 1, false, inLoop);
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
        Statement(out, scope, indent + 1, depth - 1, false, true);
        return;
    }
    if (kind < 89) {
        Switch(out, scope, indent, depth - 1, inLoop, "");
        return;
    }
    if (kind < 92) {
        // A switch in a loop that runs many times: its labels are met again and again.
        std::string k = scope.counter + std::to_string(LoopCounter++ % 6);
        Line(out, indent, "for ( " + k + " = 0 ; " + k + " < " + std::to_string(20 + Pick(40)) + " ; " + k + " ++ )");
        Switch(out, scope, indent + 1, depth - 1, true, " + ( " + k + " % 9 )");
        return;
    }
    if (kind < 93) {
        // Structures returned, copied and assigned: into a variable (moved when the result
        // dies anyway), into an element of an array of structures, from one to another.
        Expr a = Generate(scope, 2, true);
        static const char* const forms[] = {"st = hs( %s ) ;", "t[ 2 ] = hs( %s ) ;", "{ sv = st ; st.x = %s ; }",
                                            "st = hu( %s ) ;", "{ sv = hs( %s ) ; sv.y += 1 ; }"};
        char text[512];
        snprintf(text, sizeof text, forms[Pick(5)], Wrap(a, 2).c_str());
        Line(out, indent, text);
        return;
    }
    if (kind < 95) {
        // Library calls that give arrays and integers: a pointer walk over tokens, compared with
        // NULL, its texts measured; a string compared with 0, tested alone.
        static const char* const texts[] = {"\"a,bb,,ccc\"", "\",,\"", "\"x\"", "\"\""};
        Line(out, indent, "{");
        Line(out, indent + 1, "strcpy( tw , " + std::string(texts[Pick(4)]) + " ) ;");
        Line(out, indent + 1, "for ( tp = strtok( tw , \",\" ) ; tp != NULL ; tp = strtok( NULL , \",\" ) )");
        Line(out, indent + 2, std::string(Chance(50) ? "i1" : "i2") + " += strlen( tp ) + ( tp == 0 ) ;");
        Line(out, indent + 1, "if ( strchr( tw , 'b' ) != 0 ) i3 ^= 5 ;");
        Line(out, indent + 1, std::string(Chance(50) ? "if ( ab ) i0 += 1 ;" : "if ( ab == NULL ) i0 -= 1 ;"));
        Line(out, indent, "}");
        return;
    }
    Line(out, indent, "{");
    int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) Statement(out, scope, indent + 1, depth - 1, false, inLoop);
    Line(out, indent, "}");
}

void Block(std::string& out, const Scope& scope, int indent, int count, bool inLoop) {
    for (int i = 0; i < count; ++i) Statement(out, scope, indent, 3, false, inLoop);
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
    s.targets.push_back({"ab[4]", Ty::Byte});  // the zero byte of "kQzd": a string grows past it
    s.targets.push_back({"af[2]", Ty::Float});
    s.targets.push_back({"s.m", Ty::Int});
    s.targets.push_back({"s.b", Ty::Byte});
    s.targets.push_back({"s.f", Ty::Float});
    s.targets.push_back({"s.a[1]", Ty::Int});
    s.targets.push_back({"s.a[3]", Ty::Int});
    s.targets.push_back({"mi[1][2]", Ty::Int});
    s.targets.push_back({"mb[0][1]", Ty::Byte});
    s.targets.push_back({"mf[1][0]", Ty::Float});
    s.targets.push_back({"ci[1][0][1]", Ty::Int});
    s.targets.push_back({"cb[0][1][1]", Ty::Byte});
    s.targets.push_back({"cf[1][1][0]", Ty::Float});
    s.targets.push_back({"t[1].m", Ty::Int});
    s.targets.push_back({"t[0].b", Ty::Byte});
    s.targets.push_back({"t[2].f", Ty::Float});
    s.targets.push_back({"t[1].a[2]", Ty::Int});
    s.targets.push_back({"st.x", Ty::Int});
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
    Block(out, scope, 1, statements, false);
    Expr result = Chance(50) ? CallChain(scope, 2, true) : Generate(scope, 3, true);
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
    Line(out, 0, "for ( g = 0 ; g < 3 ; g ++ ) for ( h = 0 ; h < 3 ; h ++ ) { mi[g][h] = g * 3 - h ; mb[g][h] = byte( 250 + g * 3 + h ) ; mf[g][h] = g - h * 0.25 ; }");
    Line(out, 0, "for ( g = 0 ; g < 2 ; g ++ ) for ( h = 0 ; h < 2 ; h ++ ) for ( u = 0 ; u < 2 ; u ++ ) { ci[g][h][u] = g - h * 5 + u ; cb[g][h][u] = byte( 'a' + g + h + u ) ; cf[g][h][u] = g * 0.5 - h + u ; }");
    Line(out, 0, "for ( g = 0 ; g < 3 ; g ++ ) { t[g].m = g + 1 ; t[g].b = byte( 254 + g ) ; t[g].f = g * 1.5 ; t[g].a[0] = g ; t[g].a[1] = -g ; t[g].a[2] = 9 ; }");
    Line(out, 0, "st.x = 1 ; st.y = 2 ; st.f = 0.5 ; sv = st ;");
    // The global code runs its own statements, some of them in a loop.
    Scope global = GlobalScope();
    Block(out, global, 0, 3, false);
    Line(out, 0, "for ( g = 0 ; g < 4 ; g ++ ) {");
    Block(out, global, 1, 3, true);
    Line(out, 0, "}");
    Line(out, 0, "hi( v ) { return v * 3 + 1 ; }");
    Line(out, 0, "hb( v ) { return byte( v ) ; }");
    Line(out, 0, "hf( v ) { return v * 0.5 ; }");
    Line(out, 0, "hg( v ) { i3 = i3 + 1 ; return v ; }");
    Line(out, 0, "hk( v ) { v = v * 2 + 1 ; return v ; }");
    Line(out, 0, "hs( v ) { r.x = v ; r.y = v * 2 + 1 ; r.f = v * 0.5 ; r.m = v - 1 ; r.b = byte( v ) ; "
                 "r.a[0] = v ; r.a[1] = 1 ; r.a[2] = -2 ; return r ; }");
    // A member never assigned (made by reading it) is not copied by an assignment.
    Line(out, 0, "hu( v ) { r.x = v ; n = DataType( r.zz ) ; r.y = n ; r.f = 0.25 ; return r ; }");
    Function(out, "mix", 6);
    Function(out, "step", 4);
    Line(out, 0, "show( round )");
    Line(out, 0, "{");
    Line(out, 1, "printf( \"%d: %d %d %d %d | %d %d | %.9g %.9g | \", round, i0, i1, i2, i3, b0, b1, f0, f1 ) ;");
    Line(out, 1, "printf( \"%d %d %d %d %d | %d %d %d %d | %.9g %.9g %.9g %.9g | \", ai[0], ai[1], ai[2], ai[3], ai[4], "
                 "ab[0], ab[1], ab[2], ab[3], af[0], af[1], af[2], af[3] ) ;");
    Line(out, 1, "printf( \"%d %d %.9g %d %d %d %d | \", s.m, s.b, s.f, s.a[0], s.a[1], s.a[2], s.a[3] ) ;");
    Line(out, 1, "printf( \"%d %d %.9g %d %d %d | \", mi[0][0], mi[1][2], mf[1][0], mb[0][1], ci[1][0][1], cb[0][1][1] ) ;");
    Line(out, 1, "printf( \"%.9g %d %d %.9g %d %d | \", cf[1][1][0], t[1].m, t[0].b, t[2].f, t[1].a[2], t[2].m ) ;");
    Line(out, 1, "printf( \"%d %d %.9g %d %d %d %d %d %d\\n\", st.x, st.y, st.f, sv.x, sv.y, st == sv, DataType( t[2].f ), "
                 "strlen( ab ), GetArraySpan( ab ) ) ;");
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
    Block(out, inMain, 2, 12, true);
    Line(out, 2, "show( round ) ;");
    Line(out, 1, "}");
    Line(out, 1, "return 0 ;");
    Line(out, 0, "}");
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
