// tests/agreement/generate.cpp — writes random Qel programs that use every operator on every
// kind of target and every statement form, for comparing the interpreter with and without its
// shortcuts, and with a C compiler. Plain C++ with a seeded generator of its own: the same seed
// gives the same program anywhere.
//
// Usage: agreement_generator [--plain | --plain-c] SEED > program
//
// A program mixes bytes, integers and floats; uses all eleven assignment codes, every binary
// and unary operator, ?:, && and ||, the comma, ++ and -- before and after; assigns globals,
// locals, parameters passed by reference and by value, array elements, structure members and
// elements of a member, for increments; steps views of byte, integer and float arrays on and
// back (past their ends too); runs its statements in loops (so that what is decoded
// at the first run is used again), inside functions and in the global code, and prints every
// value it holds after each round. Every value it makes is known to the generator by type, so
// no operator meets an operand it refuses (a float under %, a bitwise operator or a shift; a
// zero divisor): the program runs to its end.
//
// Its statements take every form, braced or not: if and else, else-if chains and the dangling
// else, for loops with every part or with empty parts and commas, while and do, loops as the
// body of loops, switches, break, continue, forward goto (out of anything, into a branch or a
// case, never into a loop) and return, the empty statement and labels before any statement;
// in code that runs and in code walked over (an untaken branch, a loop that never runs, what
// follows a break, a case not taken). Every loop ends: its counter is its own, and a continue
// steps it as well.
//
// --plain writes a program of integers whose expressions have no side effects (C may evaluate
// operands in any order) and that is C as well, but for the lines --plain-c writes instead
// (declarations, the global code as a function): the same seed in both modes gives the same
// statements, so the C compiler's program is an oracle for the interpreter's results.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    bool mayReturn;               // a return anywhere (in mix and step)
    const char* counter;          // the prefix of the loop counters' names
    std::vector<Target> targets;  // assignable places
};

constexpr int Rounds = 24;

// --plain and --plain-c (see the header).
bool Plain = false;
bool WritingC = false;

// The counters of the loops around the code being written, which it may read.
std::vector<std::string> OpenCounters;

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

// An integer expression without side effects, as C computes it too: no division or shift
// outside the range where both agree, no ++, no assignment, no call.
Expr PlainExpression(const Scope& scope, int depth) {
    if (depth <= 0 || Chance(25)) {
        if (Chance(45)) {
            static const char* const edges[] = {"0", "1", "-1", "2", "3", "7", "255", "1000", "65535", "2147483647"};
            if (Chance(40)) return {edges[Pick(static_cast<int>(std::size(edges)))], Ty::Int, 14};
            return {std::to_string(Pick(41) - 10), Ty::Int, 14};
        }
        if (depth > 0 && Chance(25)) {
            Expr index = PlainExpression(scope, depth - 1);
            return {std::string(Chance(50) ? "ai" : "s.a") + "[ " + Wrap(index, 8) + " & 3 ]", Ty::Int, 14};
        }
        if (!OpenCounters.empty() && Chance(15))
            return {OpenCounters[static_cast<size_t>(Pick(static_cast<int>(OpenCounters.size())))], Ty::Int, 14};
        return {scope.targets[static_cast<size_t>(Pick(static_cast<int>(scope.targets.size())))].text, Ty::Int, 14};
    }
    Expr a = PlainExpression(scope, depth - 1);
    Expr b = PlainExpression(scope, depth - 1);
    int k = Pick(100);
    if (k < 50) {
        static const char* const ops[] = {"+", "-", "*", "&", "|", "^", "==", "!=", "<", "<=", ">", ">=", "&&", "||"};
        static const int levels[] = {11, 11, 12, 7, 5, 6, 8, 8, 9, 9, 9, 9, 4, 3};
        int o = Pick(static_cast<int>(std::size(ops)));
        return {Wrap(a, levels[o]) + " " + ops[o] + " " + Wrap(b, levels[o] + 1), Ty::Int, levels[o]};
    }
    if (k < 60) {
        // Division of a value that is never negative by a constant; shifts of one by 0 to 7.
        if (Chance(50))
            return {"( " + Wrap(a, 7) + " & 1023 ) " + (Chance(50) ? "/ " : "% ") + std::to_string(1 + Pick(9)),
                    Ty::Int, 12};
        return {"( " + Wrap(a, 7) + " & 65535 ) " + (Chance(50) ? "<< " : ">> ") + "( " + Wrap(b, 7) + " & 7 )",
                Ty::Int, 10};
    }
    if (k < 75) {
        static const char* const ops[] = {"- ", "! ", "~ "};
        return {ops[Pick(3)] + Wrap(a, 13), Ty::Int, 13};
    }
    if (k < 85) {
        Expr c = PlainExpression(scope, depth - 1);
        return {Wrap(c, 3) + " ? " + Wrap(a, 1) + " : " + Wrap(b, 2), Ty::Int, 2};
    }
    return {"( " + a.text + " )", Ty::Int, 14};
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
    if (!OpenCounters.empty() && Chance(12)) {
        // A copy: passed to a parameter (which is a reference), the counter would be assigned.
        const std::string& k = OpenCounters[static_cast<size_t>(Pick(static_cast<int>(OpenCounters.size())))];
        return {"( " + k + " | 0 )", Ty::Int, 14};
    }
    Target t = PickTarget(scope, nonFloat);
    return {t.text, t.type, 14};
}

// "target op= right", the value it leaves being the target's.
Expr Assignment(const Scope& scope, int depth, bool nonFloat) {
    if (Plain) {
        static const char* const plainOps[] = {"=", "+=", "-=", "*=", "&=", "|=", "^="};
        Target t = PickTarget(scope, true);
        return {t.text + " " + plainOps[Pick(7)] + " " + Wrap(PlainExpression(scope, depth), 1), t.type, 1};
    }
    static const char* const ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    int k = Pick(11);
    bool integerOnly = k >= 5;  // %= and the bitwise ones refuse floats on either side
    Target t = PickTarget(scope, nonFloat || integerOnly);
    Expr right = k == 4 || k == 5 ? Divisor(scope, depth, integerOnly) : Generate(scope, depth, integerOnly);
    return {t.text + " " + ops[k] + " " + Wrap(right, 1), t.type, 1};
}

Expr Call(const Scope& scope, int depth) {
    // Integers passed by reference: variables, elements and members reached by every kind of path.
    static const char* const byReference[] = {"i0",      "i1",          "i2",   "ai[1]",  "s.m",
                                              "s.a[2]",  "t[1].m",      "st.x", "t[2].a[1]",
                                              "mi[1][2]", "ci[1][0][1]"};
    Expr byValue = Generate(scope, depth, true);
    Expr f = Generate(scope, depth, false);
    std::string name = Chance(50) ? "mix" : "step";
    std::string p = byReference[Pick(static_cast<int>(std::size(byReference)))];
    return {name + "( " + p + ", = " + Wrap(byValue, 2) + ", " + Wrap(f, 2) + " )", Ty::Int, 14};
}

// A call of one of the small helpers (which call nothing but hq itself): hi gives an integer, hb
// a byte, hf a float, hg its argument after stepping the global i3 (so that a read of i3 before
// the call and one after it differ), hk an integer computed into its own parameter, and hq an
// integer from a recursion of at most 8 calls that returns from its if at the end.
Expr Generate(const Scope& scope, int depth, bool nonFloat);

// An argument of the forms that a call computes as numbers before it calls: a variable, a
// literal, a variable and a literal joined by an operator, a helper's call of such.
Expr NumberArgument(const Scope& scope, int depth, bool nonFloat) {
    int k = Pick(depth > 0 ? 4 : 3);
    Target t = PickTarget(scope, nonFloat);
    if (k == 0) return {t.text, t.type, 14};
    Expr literal = Literal(nonFloat);
    if (k == 1) return literal;
    if (k == 2) {
        static const char* const ops[] = {"+", "-", "*"};
        return {t.text + " " + ops[Pick(3)] + " " + literal.text, Greater(t.type, literal.type), 11};
    }
    return {"hi( " + NumberArgument(scope, depth - 1, true).text + " )", Ty::Int, 14};
}

Expr HelperCall(const Scope& scope, int depth, bool nonFloat) {
    Expr a = Chance(50) ? NumberArgument(scope, depth, true) : Generate(scope, depth, true);
    if (Chance(30)) {
        // Three of them take two arguments: hm chooses with ?: and reads the global i0, hd divides
        // by a divisor of 1 to 8, hr returns from the first of its ifs that holds (integers
        // only for the last two).
        bool integral = nonFloat || Chance(50);
        Expr b = Chance(50) ? NumberArgument(scope, depth, integral) : Generate(scope, depth, integral);
        if (b.type != Ty::Float && Chance(40))
            return {std::string(Chance(50) ? "hd( " : "hr( ") + Wrap(a, 2) + ", " + Wrap(b, 2) + " )", Ty::Int, 14};
        return {"hm( " + Wrap(a, 2) + ", " + Wrap(b, 2) + " )", b.type == Ty::Float ? Ty::Float : Ty::Int, 14};
    }
    int k = Pick(nonFloat ? 5 : 6);
    static const char* const names[] = {"hi", "hb", "hg", "hk", "hq", "hf"};
    // hk assigns its parameter: a literal passed to it must be a copy.
    if (k == 3 && Chance(60)) a = {IntLiteral(), Ty::Int, 14};
    Ty type = k == 0 || k == 3 || k == 4 ? Ty::Int : k == 1 ? Ty::Byte : k == 2 ? a.type : Ty::Float;
    return {std::string(names[k]) + "( " + Wrap(a, 2) + " )", type, 14};
}

// A call of a helper that computes its result from its parameters alone (hi, hf, hm, hd, hn),
// with arguments computed as numbers.
Expr LeafCall(const Scope& scope, int depth, bool nonFloat) {
    Expr a = NumberArgument(scope, depth, true);
    int k = Pick(nonFloat ? 4 : 5);
    if (k == 0) return {"hi( " + Wrap(a, 2) + " )", Ty::Int, 14};
    Expr b = NumberArgument(scope, depth, true);
    if (k == 1) return {"hd( " + Wrap(a, 2) + ", " + Wrap(b, 2) + " )", Ty::Int, 14};
    if (k == 2) return {"hm( " + Wrap(a, 2) + ", " + Wrap(b, 2) + " )", Ty::Int, 14};
    if (k == 3) return {"hn( " + Wrap(a, 2) + ", " + Wrap(b, 2) + " )", Ty::Int, 14};
    return {"hf( " + Wrap(a, 2) + " )", Ty::Float, 14};
}

// Operands joined at one level, calls of helpers among them, as an assignment's right side or
// a return value takes them: "hi( x ) * 3 + i2 - hb( 7 )". Some chains are made of such leaf
// calls and numbers only.
Expr CallChain(const Scope& scope, int depth, bool nonFloat) {
    bool leaves = Chance(30);
    auto helper = [&]() { return leaves ? LeafCall(scope, depth, nonFloat) : HelperCall(scope, depth, nonFloat); };
    auto operand = [&]() { return leaves ? NumberArgument(scope, depth, nonFloat) : Generate(scope, depth, nonFloat); };
    Expr e = Chance(60) ? helper() : operand();
    // A variable first, which the walk reads only after the call that follows it (hg steps i3).
    if (Chance(25)) {
        Target t = Chance(50) ? Target{"i3", Ty::Int} : PickTarget(scope, nonFloat);
        e = {t.text, t.type, 14};
        if (Chance(70)) {
            Expr b = helper();
            bool floats = e.type == Ty::Float || b.type == Ty::Float;
            e = {e.text + " + " + b.text, floats ? Ty::Float : Greater(e.type, b.type), 11};
        }
    }
    int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) {
        Expr b = Chance(55) ? helper() : operand();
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
    if (Plain) return PlainExpression(scope, depth);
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

// ---- Statements ----------------------------------------------------------------------------------

// Where a statement stands: what it may begin with and what it may hold.
struct Place {
    int indent;
    bool afterCondition;  // after a condition's ")": no "(" and no prefix operator but ++ and -- first
    bool afterCase;       // after a case value or default: a name, a keyword, "{" or ";" first
    bool breakable;       // a break may stand here (in a loop or a switch, not ending a round)
    bool inLoop;          // a continue may stand here
    bool top;             // the statements of a function or of a round: jumps only under a condition
};

// The place of a statement inside the one at at (a body, a block's statements).
Place Inside(const Place& at, bool afterCondition) {
    return {at.indent + 1, afterCondition, false, at.breakable, at.inLoop, false};
}

// The place of a loop's body.
Place LoopBody(const Place& at, bool afterCondition) {
    Place body = Inside(at, afterCondition);
    body.breakable = body.inLoop = true;
    return body;
}

int Traces = 0;  // the numbers of the statements that trace the way of the run
std::vector<int> OpenLoops;  // the loops around the statement being written, outermost first
int LoopIds = 0;

// An if that has no else yet, at the end of what was written: an else written now belongs to
// the innermost one (the dangling else), whose place and loops its statement takes.
struct OpenIf {
    Place at;
    std::vector<int> loops;
};
using OpenIfs = std::vector<OpenIf>;  // outermost first

// The labels of the gotos written so far that are not written yet. A label goes after its goto,
// where the loops open are among the goto's own: a goto leaves loops, never enters one (a
// loop entered in the middle would go on from whatever its counter holds).
struct PendingLabel {
    std::string name;
    std::vector<int> loops;  // the loops open at the goto, outermost first
};
std::vector<PendingLabel> PendingLabels;
int LabelIds = 0;

bool MayPlace(const PendingLabel& label) {
    if (OpenLoops.size() > label.loops.size()) return false;
    for (size_t i = 0; i < OpenLoops.size(); ++i)
        if (OpenLoops[i] != label.loops[i]) return false;
    return true;
}

// Writes some of the pending labels that may stand here (all of them with all): before the
// statement that follows, or with an empty statement of their own at the end of a list.
void PlaceLabels(std::string& out, int indent, bool all, bool endOfList) {
    for (size_t i = 0; i < PendingLabels.size();) {
        if (MayPlace(PendingLabels[i]) && (all || Chance(35))) {
            Line(out, indent, PendingLabels[i].name + (endOfList ? " : ;" : " :"));
            PendingLabels.erase(PendingLabels.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The end of a function's statements (or of a round's): every label still pending.
void PlaceAllLabels(std::string& out, int indent) {
    PlaceLabels(out, indent, true, true);
    if (!PendingLabels.empty()) {
        fprintf(stderr, "agreement_generator: label %s has no place\n", PendingLabels.front().name.c_str());
        exit(1);
    }
}

// The counter of a loop opened here, kind "" for a for loop's and "w" for one stepped in a
// condition: its own among the loops around it.
std::string Counter(const Scope& scope, const char* kind) {
    return scope.counter + std::string(kind) + std::to_string(OpenLoops.size() % 6);
}

OpenIfs Statement(std::string& out, const Scope& scope, const Place& at, int depth);
OpenIfs Body(std::string& out, const Scope& scope, const Place& at, int depth);

// A condition, or one of the constants that make code walked over.
std::string Condition(const Scope& scope) { return Generate(scope, 3, false).text; }

// A statement that leaves: break, continue, a forward goto, return.
std::string Jump(const Scope& scope, const Place& at) {
    std::vector<int> kinds = {2};
    if (at.breakable) kinds.push_back(0);
    if (at.inLoop) kinds.push_back(1);
    if (scope.mayReturn) kinds.push_back(3);
    switch (kinds[static_cast<size_t>(Pick(static_cast<int>(kinds.size())))]) {
    case 0:
        return "break ;";
    case 1:
        return "continue ;";
    case 3:
        return "return " + Generate(scope, 2, true).text + " ;";
    default: {
        std::string name = "lab" + std::to_string(LabelIds++);
        PendingLabels.push_back({name, OpenLoops});
        return "goto " + name + " ;";
    }
    }
}

// else and its statement, which belongs to the innermost open if.
void Else(std::string& out, const Scope& scope, OpenIfs& open, int depth);

// if ( condition ) statement, with else parts (an else-if chain, an else that a dangling if
// takes before this one) or without.
OpenIfs If(std::string& out, const Scope& scope, const Place& at, int depth, const std::string& condition) {
    Line(out, at.indent, "if ( " + condition + " )");
    OpenIfs open = {{at, OpenLoops}};
    OpenIfs inner = Body(out, scope, Inside(at, true), depth - 1);
    open.insert(open.end(), inner.begin(), inner.end());
    int elses = Chance(50) ? (Chance(20) ? 2 : 1) : 0;
    for (int i = 0; i < elses && !open.empty(); ++i) Else(out, scope, open, depth);
    return open;
}

void Else(std::string& out, const Scope& scope, OpenIfs& open, int depth) {
    OpenIf taker = open.back();
    open.pop_back();
    std::vector<int> loops = OpenLoops;
    OpenLoops = taker.loops;
    Line(out, taker.at.indent, "else");
    Place at = Inside(taker.at, false);
    OpenIfs inner = depth > 1 && Chance(35) ? If(out, scope, at, depth - 1, Condition(scope))
                                            : Body(out, scope, at, depth - 1);
    OpenLoops = loops;
    open.insert(open.end(), inner.begin(), inner.end());
}

// if ( condition ) jump, with an else or without.
OpenIfs JumpIf(std::string& out, const Scope& scope, const Place& at, int depth) {
    // Often a condition that holds one time in four, so that what follows the jump runs too.
    std::string condition = Chance(50) ? Condition(scope) : "( " + Wrap(Generate(scope, 2, true), 8) + " & 3 ) == 0";
    Line(out, at.indent, "if ( " + condition + " )");
    Line(out, at.indent + 1, Jump(scope, Inside(at, true)));
    OpenIfs open = {{at, OpenLoops}};
    if (Chance(40)) Else(out, scope, open, depth);
    return open;
}

// A loop of one of the forms below around a body; its counter is its own, stepped where a
// continue steps it too, and read in the body. skipped: a loop that never runs its body.
OpenIfs Loop(std::string& out, const Scope& scope, const Place& at, int depth, bool skipped) {
    std::string k = Counter(scope, ""), w = Counter(scope, "w");
    OpenLoops.push_back(LoopIds++);
    auto line = [&](const std::string& text) { Line(out, at.indent, text); };
    // The body, where the counter can be read.
    auto body = [&](const std::string& counter, const Place& place) {
        OpenCounters.push_back(counter);
        OpenIfs open = Body(out, scope, place, depth - 1);
        OpenCounters.pop_back();
        return open;
    };
    OpenIfs open;
    int form = skipped ? -1 : Pick(100);
    if (form < 0) {
        line(Chance(50) ? "while ( 0 )" : "for ( ; 0 ; )");
        open = body(w, LoopBody(at, true));
    } else if (form < 40) {
        // A counted loop; its increment in one of several forms.
        static const char* const heads[] = {
            "for ( %s = 0 ; %s < 5 ; %s ++ )",  "for ( %s = 1 ; %s < 40 ; %s <<= 1 )",
            "for ( %s = 60 ; %s > 0 ; %s >>= 1 )", "for ( %s = 0 ; %s < 9 ; %s += 3 )",
            "for ( %s = 3 ; %s != 0 ; %s -- )",  "for ( %s = 0 ; %s <= 6 ; %s |= %s + 1 )",
            "for ( %s = 3 ; %s -- > 0 ; )",
        };
        char text[160];
        snprintf(text, sizeof text, heads[Pick(static_cast<int>(std::size(heads)))], k.c_str(), k.c_str(), k.c_str(),
                 k.c_str());
        line(text);
        open = body(k, LoopBody(at, false));
    } else if (form < 55) {
        line("while ( " + w + " ++ % 4 != 3 )");
        open = body(w, LoopBody(at, true));
    } else if (form < 70) {
        line("do");
        body(w, LoopBody(at, false));
        line("while ( " + w + " ++ % 3 != 2 ) ;");
    } else if (form < 78) {
        line("for ( ; " + w + " ++ % 4 != 3 ; )");
        open = body(w, LoopBody(at, false));
    } else if (form < 90) {
        // No test: the body's own if ends the loop.
        bool counted = Chance(50);
        line(counted ? "for ( " + k + " = 0 ; ; " + k + " ++ )" : "for ( ; ; )");
        Place inner = LoopBody(at, false);
        Line(out, inner.indent, counted ? "if ( " + k + " >= 3 ) break ;" : "if ( " + w + " ++ % 4 == 3 ) break ;");
        Line(out, inner.indent, "else");
        open = body(counted ? k : w, Inside(inner, false));
    } else {
        // Commas in the first and the third part (an assignment with a ?: in parentheses, whose
        // second branch would take the comma).
        auto part = [&]() {
            std::string a = Assignment(scope, 1, false).text;
            return a.find(" ? ") != std::string::npos ? "( " + a + " )" : a;
        };
        std::string first = k + " = 0 , " + part();
        std::string third = Chance(50) ? k + " ++ , " + part() : part() + " , " + k + " ++";
        line("for ( " + first + " ; " + k + " < 4 ; " + third + " )");
        open = body(k, LoopBody(at, false));
    }
    OpenLoops.pop_back();
    return open;
}

// A case label: mostly integer constants, also written as expressions and characters, sometimes
// a float, a variable's value or a duplicate of an earlier label (the first one matches); every
// label that is no plain number is in parentheses, as a case value followed by its ":" must be.
// Plain programs use distinct integer constants, as C's switch wants them.
std::string CaseLabel(const Scope& scope, const std::vector<std::string>& earlier, bool constant,
                      std::vector<int>& used) {
    if (Plain) {
        // Mostly values that "& 7" gives; room for the 16 labels a switch may have, none 20 or more.
        int v = Pick(10) - 1;
        for (int tries = 0; std::find(used.begin(), used.end(), v) != used.end(); ++tries)
            v = tries < 4 ? Pick(10) - 1 : Pick(20) - 4;
        used.push_back(v);
        if (v < 0) return "( - " + std::to_string(-v) + " )";
        if (Chance(30)) {
            int a = Pick(v + 1);
            return "( " + std::to_string(a) + " + " + std::to_string(v - a) + " )";
        }
        return std::to_string(v);
    }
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

// The statements of one case; the first follows the case value, so it never begins with "("
// or a prefix operator (which would continue the value). Mostly ends with a break (or a
// continue in a loop), sometimes with a statement after it that never runs.
void CaseStatements(std::string& out, const Scope& scope, const Place& at, int depth) {
    int n = Pick(3);
    for (int i = 0; i < n; ++i) {
        PlaceLabels(out, at.indent, false, false);
        Place here = at;
        here.afterCase = i == 0;
        Statement(out, scope, here, depth - 1);
    }
    int end = Pick(100);
    bool ended = end < 45 || (end < 55 && at.inLoop);
    if (ended) Line(out, at.indent, end < 45 ? "break ;" : "continue ;");
    if (ended && Chance(15)) {
        Place dead = at;
        dead.afterCase = false;
        Statement(out, scope, dead, depth - 1);
    }
    if (Chance(20)) PlaceLabels(out, at.indent, false, true);
}

// A switch on an integer (sometimes a byte or a float), with fall-through, a default anywhere
// (or none) and labels of every kind; missed: a value no label takes, without a default.
void Switch(std::string& out, const Scope& scope, const Place& at, int depth, const std::string& mix, bool missed) {
    std::string value;
    int v = Pick(100);
    Expr e = Generate(scope, 2, true);
    if (Chance(60)) {
        // Mostly an integer variable: a value that integer plans compute.
        Target t = PickTarget(scope, true);
        for (int tries = 0; t.type != Ty::Int && tries < 8; ++tries) t = PickTarget(scope, true);
        e = {t.text, t.type, 14};
    }
    if (missed) value = "( ( " + Wrap(e, 8) + " & 7 ) + 20 )";
    else if (v < 70 || Plain) value = "( " + Wrap(e, 8) + " & 7 )" + mix;
    else if (v < 80) value = "( " + Wrap(e, 12) + " % 5 )" + mix;
    else if (v < 90) value = "byte( " + Wrap(e, 8) + " & 7 )";
    else value = "( ( " + Wrap(e, 8) + " & 3 ) + 0.5 )";
    Line(out, at.indent, "switch ( " + value + " ) {");
    bool constant = Chance(70);  // labels that never change (no float, no variable)
    int cases = 2 + Pick(7);
    int defaultAt = Chance(75) && !missed ? Pick(cases + 1) : -1;
    std::vector<std::string> labels;
    std::vector<int> used;
    Place inside = Inside(at, false);
    inside.breakable = true;
    for (int c = 0; c <= cases; ++c) {
        if (c == defaultAt) {
            Line(out, at.indent, "default :");
            CaseStatements(out, scope, inside, depth);
        }
        if (c == cases) break;
        int stacked = Chance(20) ? 2 : 1;
        for (int k = 0; k < stacked; ++k) {
            std::string label = CaseLabel(scope, labels, constant, used);
            labels.push_back(label);
            Line(out, at.indent, "case " + label + " :");
        }
        CaseStatements(out, scope, inside, depth);
    }
    Line(out, at.indent, "}");
}

// The statements of a list (a block, a function, a round), labels before them.
void Statements(std::string& out, const Scope& scope, const Place& at, int count, int depth) {
    for (int i = 0; i < count; ++i) {
        PlaceLabels(out, at.indent, false, false);
        Statement(out, scope, at, depth);
    }
    if (Chance(30)) PlaceLabels(out, at.indent, false, true);
}

// The one statement of an if, an else or a loop, often a loop, a jump or nothing, sometimes
// labelled.
OpenIfs Body(std::string& out, const Scope& scope, const Place& at, int depth) {
    if (Chance(15)) PlaceLabels(out, at.indent, false, false);
    int kind = Pick(100);
    if (kind < 12) {
        Line(out, at.indent, Jump(scope, at));
        return {};
    }
    if (kind < 16) {
        Line(out, at.indent, ";");
        return {};
    }
    if (kind < 30 && depth > 0) return Loop(out, scope, at, depth, false);
    if (kind < 40 && depth > 0 && at.inLoop) {
        if (Chance(50)) return JumpIf(out, scope, at, depth);
        // A jump between two statements of the loop's body: the second runs only without it.
        Place inner = Inside(at, false);
        Line(out, at.indent, "{");
        Statement(out, scope, inner, depth - 1);
        JumpIf(out, scope, inner, depth - 1);
        Statement(out, scope, inner, depth - 1);
        Line(out, at.indent, "}");
        return {};
    }
    return Statement(out, scope, at, depth);
}

// One statement; none begins with "(" or a prefix operator other than ++ and -- where it
// follows a condition's ")", nor with either after a case value (there it would continue the
// expression). Returns the ifs left open at its end.
OpenIfs Statement(std::string& out, const Scope& scope, const Place& at, int depth) {
    int indent = at.indent;
    int kind = Pick(100);
    if ((depth <= 0 || kind < 38) && Chance(20)) {
        // The way the run took: each such statement its own number in a trace that show prints
        // (the functions' own, as a call statement of the global code or main steps cr).
        // A counter of a loop around it shows the turn as well.
        std::string trace = scope.mayCall ? "cr = cr * 3 + " : "fr = fr * 3 + ";
        trace += std::to_string(Traces++);
        if (!OpenCounters.empty() && Chance(60)) trace += " + " + OpenCounters.back();
        Line(out, indent, trace + " ;");
        return {};
    }
    if (depth <= 0 || kind < 38) {
        Expr a = Assignment(scope, 3, false);
        Line(out, indent, a.text + " ;");
        return {};
    }
    if (kind < 44 && !Plain && Chance(40)) {
        // A view of a byte, integer or float array stepped on or back (past either end it makes
        // the element it reaches), alone or with its old value kept.
        static const char* const views[] = {"va", "vi", "vf"};
        static const char* const forms[] = {"%s ++ ;", "%s -- ;", "vq = %s ++ ;", "vq = %s -- ;", "++ %s ;", "-- %s ;"};
        char text[128];
        snprintf(text, sizeof text, forms[Pick(at.afterCase ? 4 : 6)], views[Pick(3)]);
        Line(out, indent, text);
        return {};
    }
    if (kind < 44) {
        Target t = PickTarget(scope, Plain);
        static const char* const forms[] = {"%s ++ ;", "%s -- ;", "++ %s ;", "-- %s ;"};
        char text[128];
        snprintf(text, sizeof text, forms[Pick(at.afterCase ? 2 : 4)], t.text.c_str());
        Line(out, indent, text);
        return {};
    }
    if (kind < 48 && !at.afterCondition && !at.afterCase) {
        // An expression statement of another shape: a comma list, a parenthesis.
        Expr a = Assignment(scope, 2, false);
        Expr b = Generate(scope, 2, false);
        // In parentheses when the right side has a ?:, whose second branch would take the comma.
        bool parenthesised = Chance(50) || a.text.find(" ? ") != std::string::npos;
        Line(out, indent, parenthesised ? "( " + a.text + " ) , " + Wrap(b, 1) + " ;" : a.text + " , " + Wrap(b, 1) + " ;");
        return {};
    }
    if (kind < 54 && scope.mayCall) {
        if (Plain) {
            // A copy of each argument: the function does not assign its parameters, and C has no
            // references.
            Expr p = PlainExpression(scope, 2), q = PlainExpression(scope, 2);
            Line(out, indent, std::string("cr = cr * 31 + ") + (Chance(50) ? "mix" : "step") + "( " + Wrap(p, 11) +
                                  " + 0 , " + Wrap(q, 11) + " + 0 ) ;");
        } else {
            Line(out, indent, Call(scope, 2).text + " ;");
        }
        return {};
    }
    if (kind < 57 && !Plain) {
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
        return {};
    }
    if (kind < 64) return If(out, scope, at, depth, Condition(scope));
    if (kind < 74) return Loop(out, scope, at, depth, false);
    if (kind < 77) {
        Switch(out, scope, at, depth - 1, "", false);
        return {};
    }
    if (kind < 79) {
        // A switch in a loop that runs many times: its labels are met again and again.
        std::string k = Counter(scope, "");
        OpenLoops.push_back(LoopIds++);
        Line(out, indent, "for ( " + k + " = 0 ; " + k + " < " + std::to_string(20 + Pick(40)) + " ; " + k + " ++ )");
        OpenCounters.push_back(k);
        Switch(out, scope, LoopBody(at, false), depth - 1, " + ( " + k + " % 9 )", false);
        OpenCounters.pop_back();
        OpenLoops.pop_back();
        return {};
    }
    if (kind < 81 && !Plain) {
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
        return {};
    }
    if (kind < 83 && !Plain) {
        // Structures returned, copied and assigned: into a variable (moved when the result
        // dies anyway), into an element of an array of structures, from one to another.
        Expr a = Generate(scope, 2, true);
        static const char* const forms[] = {"st = hs( %s ) ;", "t[ 2 ] = hs( %s ) ;", "{ sv = st ; st.x = %s ; }",
                                            "st = hu( %s ) ;", "{ sv = hs( %s ) ; sv.y += 1 ; }"};
        char text[512];
        snprintf(text, sizeof text, forms[Pick(5)], Wrap(a, 2).c_str());
        Line(out, indent, text);
        return {};
    }
    if (kind < 89) {
        // A jump, under a condition where it would end a function or a round.
        if (at.top || Chance(55)) return JumpIf(out, scope, at, depth);
        Line(out, indent, Jump(scope, at));
        return {};
    }
    if (kind < 90) {
        Line(out, indent, ";");
        return {};
    }
    if (kind < 94) {
        // Code walked over: a branch never taken, a loop that never runs, a case not taken.
        switch (Pick(4)) {
        case 0:
            return If(out, scope, at, depth, "0");
        case 1:
            return If(out, scope, at, depth, "1");
        case 2:
            return Loop(out, scope, at, depth, true);
        default:
            Switch(out, scope, at, depth - 1, "", true);
            return {};
        }
    }
    Line(out, indent, "{");
    Statements(out, scope, Inside(at, false), 1 + Pick(3), depth - 1);
    Line(out, indent, "}");
    return {};
}

// The global code's scope: its loop counters are globals of their own, so that the loops of
// the functions (whose counters are their locals) never step them. Plain programs have the
// integers only.
Scope GlobalScope() {
    Scope s{true, false, "gk", {}};
    for (const char* name : {"i0", "i1", "i2", "i3"}) s.targets.push_back({name, Ty::Int});
    if (!Plain) {
        for (const char* name : {"b0", "b1"}) s.targets.push_back({name, Ty::Byte});
        for (const char* name : {"f0", "f1"}) s.targets.push_back({name, Ty::Float});
    }
    s.targets.push_back({"ai[0]", Ty::Int});
    s.targets.push_back({"ai[3]", Ty::Int});
    if (!Plain) {
        s.targets.push_back({"ab[1]", Ty::Byte});
        s.targets.push_back({"ab[4]", Ty::Byte});  // the zero byte of "kQzd": a string grows past it
        s.targets.push_back({"af[2]", Ty::Float});
    }
    s.targets.push_back({"s.m", Ty::Int});
    if (!Plain) {
        s.targets.push_back({"s.b", Ty::Byte});
        s.targets.push_back({"s.f", Ty::Float});
    }
    s.targets.push_back({"s.a[1]", Ty::Int});
    s.targets.push_back({"s.a[3]", Ty::Int});
    if (Plain) return s;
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
// value, both integers; r a float). A plain function assigns no parameter.
Scope FunctionScope() {
    Scope s = GlobalScope();
    s.mayCall = false;
    s.mayReturn = true;
    s.counter = "k";
    for (const char* name : {"li", "lj"}) s.targets.push_back({name, Ty::Int});
    if (Plain) return s;
    s.targets.push_back({"lb", Ty::Byte});
    s.targets.push_back({"lf", Ty::Float});
    s.targets.push_back({"p", Ty::Int});
    s.targets.push_back({"q", Ty::Int});
    s.targets.push_back({"r", Ty::Float});
    return s;
}

// The names of the six counters of a kind, "k0 , k1 , ...", and their start "kw0 = 0 ; ...".
std::string Counters(const std::string& prefix, const char* separator) {
    std::string names;
    for (int i = 0; i < 6; ++i) names += (i > 0 ? separator : "") + prefix + std::to_string(i);
    return names;
}
std::string StartCounters(const std::string& prefix) { return Counters(prefix, " = 0 ; ") + " = 0 ;"; }

// The statements at the top of a function, or of the body of a loop of rounds (where neither
// break nor continue would stand: they would end the rounds or skip what they show).
Place TopOf(int indent) { return {indent, false, false, false, false, true}; }

void Function(std::string& out, const char* name, int statements) {
    Scope scope = FunctionScope();
    OpenLoops.clear();
    if (WritingC) {
        Line(out, 0, std::string("int ") + name + "( int p, int q )");
        Line(out, 0, "{");
        Line(out, 1, "int li, lj, " + Counters("k", ", ") + ", " + Counters("kw", ", ") + " ;");
    } else {
        Line(out, 0, std::string(name) + (Plain ? "( p, q )" : "( p, q, r )"));
        Line(out, 0, "{");
    }
    Line(out, 1, Plain ? "li = q ; lj = p ;" : "li = q ; lj = p ; lb = byte( q ) ; lf = r ;");
    Line(out, 1, StartCounters("kw"));
    // A function of its own loop counters: the callers' loops go on with theirs.
    Statements(out, scope, TopOf(1), statements, 3);
    PlaceAllLabels(out, 1);
    Expr result = Chance(50) && !Plain ? CallChain(scope, 2, true) : Generate(scope, 3, true);
    Line(out, 1, "return " + result.text + " ;");
    Line(out, 0, "}");
}

// The global code: its own statements, some of them in a loop.
void GlobalCode(std::string& out) {
    Scope global = GlobalScope();
    OpenLoops.clear();
    Statements(out, global, TopOf(0), 3, 3);
    PlaceAllLabels(out, 0);
    Line(out, 0, "for ( g = 0 ; g < 4 ; g ++ ) {");
    OpenLoops.push_back(LoopIds++);
    Statements(out, global, TopOf(1), 3, 3);
    PlaceAllLabels(out, 1);
    Line(out, 0, "}");
}

// main: the rounds, each of its statements and then show( round ).
void Main(std::string& out) {
    Scope inMain = GlobalScope();
    inMain.counter = "k";  // locals of main
    OpenLoops.clear();
    Line(out, 0, WritingC ? "int main( void )" : "main()");
    Line(out, 0, "{");
    if (WritingC) {
        Line(out, 1, "int round, " + Counters("k", ", ") + ", " + Counters("kw", ", ") + " ;");
        Line(out, 1, "global_code( ) ;");
    }
    Line(out, 1, StartCounters("kw"));
    Line(out, 1, "show( -1 ) ;");
    Line(out, 1, "for ( round = 0 ; round < " + std::to_string(Rounds) + " ; round ++ ) {");
    OpenLoops.push_back(LoopIds++);
    Statements(out, inMain, TopOf(2), 12, 3);
    PlaceAllLabels(out, 2);
    // Both functions run in every round.
    if (Plain) {
        Line(out, 2, "cr = cr * 31 + mix( i0 + 0 , round + 0 ) ;");
        Line(out, 2, "cr = cr * 31 + step( i1 + 0 , round + 0 ) ;");
    } else {
        Line(out, 2, "mix( i0, = round, f0 ) ;");
        Line(out, 2, "step( s.m, = round, f1 ) ;");
        Line(out, 2, "cr = cr * 31 + hc( round % 4 , 2.5 ) + hc( round % 3 + 0.5 , byte( round % 5 ) ) + "
                     "hc( byte( 3 ) , round % 4 ) + hc( 3 , 3 ) ;");
    }
    Line(out, 2, "show( round ) ;");
    Line(out, 1, "}");
    Line(out, 1, "return 0 ;");
    Line(out, 0, "}");
}

void AgreementProgram(std::string& out) {
    Line(out, 0, "i0 = 6 ; i1 = -7 ; i2 = 2147483647 ; i3 = 13 ; cr = 0 ; fr = 0 ;");
    Line(out, 0, "b0 = byte( 200 ) ; b1 = byte( 3 ) ; f0 = 1.5 ; f1 = -2.25 ;");
    Line(out, 0, "ai[0] = 5 ; ai[1] = -9 ; ai[2] = 40 ; ai[3] = 3 ; ai[4] = 0 ;");
    Line(out, 0, "ab = \"kQzd\" ; ab[2] = byte( 200 ) ; af[0] = 0.5 ; af[1] = 2.0 ; af[2] = -1.25 ; af[3] = 8.0 ;");
    Line(out, 0, "s.m = 4 ; s.b = byte( 250 ) ; s.f = 0.75 ; s.a[0] = 1 ; s.a[1] = 2 ; s.a[2] = -3 ; s.a[3] = 7 ;");
    Line(out, 0, "for ( g = 0 ; g < 3 ; g ++ ) for ( h = 0 ; h < 3 ; h ++ ) { mi[g][h] = g * 3 - h ; mb[g][h] = byte( 250 + g * 3 + h ) ; mf[g][h] = g - h * 0.25 ; }");
    Line(out, 0, "for ( g = 0 ; g < 2 ; g ++ ) for ( h = 0 ; h < 2 ; h ++ ) for ( u = 0 ; u < 2 ; u ++ ) { ci[g][h][u] = g - h * 5 + u ; cb[g][h][u] = byte( 'a' + g + h + u ) ; cf[g][h][u] = g * 0.5 - h + u ; }");
    Line(out, 0, "for ( g = 0 ; g < 3 ; g ++ ) { t[g].m = g + 1 ; t[g].b = byte( 254 + g ) ; t[g].f = g * 1.5 ; t[g].a[0] = g ; t[g].a[1] = -g ; t[g].a[2] = 9 ; }");
    Line(out, 0, "st.x = 1 ; st.y = 2 ; st.f = 0.5 ; sv = st ;");
    Line(out, 0, "va = ab + 1 ; vi = ai + 2 ; vf = af ; vq = va ;");
    Line(out, 0, StartCounters("gkw"));
    GlobalCode(out);
    Line(out, 0, "hi( v ) { return v * 3 + 1 ; }");
    Line(out, 0, "hb( v ) { return byte( v ) ; }");
    Line(out, 0, "hf( v ) { return v * 0.5 ; }");
    Line(out, 0, "hm( a, b ) { return a < b ? b - a * 2 : a + b * 3 + i0 ; }");
    Line(out, 0, "hd( a, b ) { return ( a & 1023 ) / ( ( b & 7 ) + 1 ) ; }");
    Line(out, 0, "hn( a, b ) { return a * 3 - b ^ 5 ; }");
    Line(out, 0, "hr( a, b ) { if ( a < b ) return b ; if ( a == ( b & 3 ) ) return i0 ; if ( b ) return 3 ; "
                 "return a - b * 2 ; }");
    Line(out, 0, "hq( n ) { if ( n <= 0 ) return n ; return hq( ( n & 7 ) - 1 ) + 2 ; }");
    Line(out, 0, "hg( v ) { i3 = i3 + 1 ; return v ; }");
    Line(out, 0, "hk( v ) { v = v * 2 + 1 ; return v ; }");
    Line(out, 0, "hs( v ) { r.x = v ; r.y = v * 2 + 1 ; r.f = v * 0.5 ; r.m = v - 1 ; r.b = byte( v ) ; "
                 "r.a[0] = v ; r.a[1] = 1 ; r.a[2] = -2 ; return r ; }");
    // A member never assigned (made by reading it) is not copied by an assignment.
    Line(out, 0, "hu( v ) { r.x = v ; n = DataType( r.zz ) ; r.y = n ; r.f = 0.25 ; return r ; }");
    // Comparisons of locals and parameters whose types differ from one activation to the next
    // (integers, floats, bytes), with each other and with constants, as loop tests and conditions.
    Line(out, 0, "hc( x, y ) { a = x ; c = y ; n = 0 ; for ( k = 0 ; k < a ; k ++ ) n ++ ; "
                 "for ( k = 0 ; c > k ; k ++ ) n += 2 ; while ( a >= k ) { k ++ ; n += 3 ; } "
                 "for ( e = byte( 0 ) ; e <= c ; e ++ ) n += 5 ; if ( a == c ) n += 100 ; "
                 "if ( a != 3 ) n += 1000 ; if ( c < 2 ) n += 10000 ; for ( k = 0 ; x > k ; k ++ ) n += 7 ; "
                 "if ( y <= 2 ) n += 20000 ; return n ; }");
    Function(out, "mix", 6);
    Function(out, "step", 4);
    Line(out, 0, "show( round )");
    Line(out, 0, "{");
    Line(out, 1, "printf( \"%d: %d %d %d %d | %d %d | %.9g %.9g | %d %d | \", round, i0, i1, i2, i3, b0, b1, f0, f1, cr, fr ) ;");
    Line(out, 1, "printf( \"%d %d %d %d %d | %d %d %d %d | %.9g %.9g %.9g %.9g | \", ai[0], ai[1], ai[2], ai[3], ai[4], "
                 "ab[0], ab[1], ab[2], ab[3], af[0], af[1], af[2], af[3] ) ;");
    Line(out, 1, "printf( \"%d %d %.9g %d %d %d %d | \", s.m, s.b, s.f, s.a[0], s.a[1], s.a[2], s.a[3] ) ;");
    Line(out, 1, "printf( \"%d %d %.9g %d %d %d | \", mi[0][0], mi[1][2], mf[1][0], mb[0][1], ci[1][0][1], cb[0][1][1] ) ;");
    Line(out, 1, "printf( \"%.9g %d %d %.9g %d %d | \", cf[1][1][0], t[1].m, t[0].b, t[2].f, t[1].a[2], t[2].m ) ;");
    Line(out, 1, "printf( \"%d %d %.9g %d %d %d %d %d %d\\n\", st.x, st.y, st.f, sv.x, sv.y, st == sv, DataType( t[2].f ), "
                 "strlen( ab ), GetArraySpan( ab ) ) ;");
    Line(out, 1, "printf( \"%d %d %d %d %d %d %d %d | \", GetArraySpan( va, lo ), lo, GetArraySpan( vi, lo ), lo, "
                 "GetArraySpan( vf, lo ), lo, GetArraySpan( vq, lo ), lo ) ;");
    Line(out, 1, "printf( \"%d %d %d %d %d %d\\n\", GetArraySpan( ab, lo ), lo, GetArraySpan( ai, lo ), lo, "
                 "GetArraySpan( af, lo ), lo ) ;");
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
    Main(out);
}

// The plain program: as C, the declarations first and the global code in a function of its own.
void PlainProgram(std::string& out) {
    if (WritingC) {
        Line(out, 0, "#include <stdio.h>");
        Line(out, 0, "int i0, i1, i2, i3, cr, fr, g, ai[5], " + Counters("gk", ", ") + ", " + Counters("gkw", ", ") + " ;");
        Line(out, 0, "struct { int m ; int a[4] ; } s ;");
        Line(out, 0, "int mix( int p, int q ) ;");
        Line(out, 0, "int step( int p, int q ) ;");
        Line(out, 0, "static void show( int round ) ;");
        Line(out, 0, "static void global_code( void )");
        Line(out, 0, "{");
    }
    Line(out, 0, "i0 = 6 ; i1 = -7 ; i2 = 2147483647 ; i3 = 13 ; cr = 0 ; fr = 0 ;");
    Line(out, 0, "ai[0] = 5 ; ai[1] = -9 ; ai[2] = 40 ; ai[3] = 3 ; ai[4] = 0 ;");
    Line(out, 0, "s.m = 4 ; s.a[0] = 1 ; s.a[1] = 2 ; s.a[2] = -3 ; s.a[3] = 7 ;");
    Line(out, 0, StartCounters("gkw"));
    GlobalCode(out);
    if (WritingC) Line(out, 0, "}");
    Function(out, "mix", 6);
    Function(out, "step", 4);
    Line(out, 0, WritingC ? "static void show( int round )" : "show( round )");
    Line(out, 0, "{");
    Line(out, 1, "printf( \"%d: %d %d %d %d | %d %d %d %d %d | %d %d %d %d %d | %d %d\\n\", round, i0, i1, i2, i3, "
                 "ai[0], ai[1], ai[2], ai[3], ai[4], s.m, s.a[0], s.a[1], s.a[2], s.a[3], cr, fr ) ;");
    Line(out, 0, "}");
    Main(out);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc == 3 ? argv[1] : "";
    if (argc == 3 && strcmp(mode, "--plain") == 0) {
        Plain = true;
    } else if (argc == 3 && strcmp(mode, "--plain-c") == 0) {
        Plain = WritingC = true;
    } else if (argc != 2) {
        fprintf(stderr, "usage: agreement_generator [--plain | --plain-c] SEED\n");
        return 2;
    }
    const char* seed = argv[argc - 1];
    State = strtoull(seed, nullptr, 10);
    std::string out;
    Line(out, 0, std::string("// generated by tests/agreement/generate.cpp") + (Plain ? " --plain" : "") + ", seed " + seed);
    if (Plain) PlainProgram(out);
    else AgreementProgram(out);
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
