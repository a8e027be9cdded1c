// interp/warnings.cpp — the warnings of tamro --check, found on the code as compiled (before the
// names are linked): names read but never assigned, numbers compared with strings, calls with
// another number of arguments than parameters; and the errors a call or goto would meet.
// Relies on the function list and the token lists; what it finds goes to NoteAt (check.cpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/text.h"
#include "interp/check.h"
#include "interp/evaluate.h"

namespace {

// ---- Tokens ---------------------------------------------------------------------------------

inline CodeToken* PeekPrev(CodeToken* t) {
    t = t->prev;
    while (t != nullptr && t->code <= 3) t = t->prev;
    return t;
}

inline int32_t CodeBefore(CodeToken* t) { return CodeOf(PeekPrev(t)); }
inline int32_t CodeAfter(CodeToken* t) { return CodeOf(PeekNext(t)); }

// The token after an operand's postfix chain of indexes and members ("a[i].x" -> what follows).
CodeToken* PastChain(CodeToken* t) {
    CodeToken* e = PeekNext(t);
    for (;;) {
        if (CodeOf(e) == TokenCode::IndexOpen && e->link != nullptr)
            e = PeekNext(e->link);
        else if (CodeOf(e) == TokenCode::Member)
            e = PeekNext(e);
        else
            return e;
    }
}

inline bool IsName(const CodeToken* t) {
    return CodeOf(t) == TokenCode::Name && !IsEnvironmentName(t->value.text);
}

// ---- A function's own names ---------------------------------------------------------------

enum class Kind : uint8_t { Unset, Number, String, Unknown };

Kind Join(Kind a, Kind b) {
    if (a == Kind::Unset) return b;
    if (b == Kind::Unset || a == b) return a;
    return Kind::Unknown;
}

struct NameUse {
    const char* name;     // the text of its first token (borrowed from the code)
    CodeToken* firstRead; // null when never read
    bool assigned;        // assigned with "=", whole or through an element or member
    bool passed;          // a whole call argument: the callee may assign it
    bool parameter;
    bool global;          // a global here (the global code uses it, and it is no parameter)
    bool changed;         // passed, or assigned through an element or member: no known kind
    Kind kind;            // what its plain assignments give it
};

uint32_t HashIgnoringCase(const char* name) {
    uint32_t h = 2166136261u;
    for (const char* p = name; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(FoldCase(*p))) * 16777619u;
    return h;
}

// The names of one function in the order first met, found without regard to case through an
// open-addressed index (slots hold use + 1, 0 when free; twice as many slots as uses at most),
// so that a function of many thousand names is analysed in linear time.
struct NameTable {
    NameUse* uses = nullptr;
    int32_t count = 0, capacity = 0;
    int32_t* slots = nullptr;
    uint32_t slotCount = 0;  // a power of two, or 0

    NameUse* Find(const char* name) const {
        if (slotCount == 0) return nullptr;
        for (uint32_t i = HashIgnoringCase(name) & (slotCount - 1);; i = (i + 1) & (slotCount - 1)) {
            if (slots[i] == 0) return nullptr;
            if (CompareIgnoringCase(uses[slots[i] - 1].name, name) == 0) return &uses[slots[i] - 1];
        }
    }
    NameUse* Add(const char* name) {
        if (NameUse* u = Find(name)) return u;
        if (count == capacity) {
            capacity = capacity == 0 ? 16 : capacity * 2;
            uses = static_cast<NameUse*>(CheckedRealloc(uses, sizeof(NameUse) * capacity));
        }
        uses[count] = {name, nullptr, false, false, false, false, false, Kind::Unset};
        ++count;
        if (static_cast<uint32_t>(count) * 2 > slotCount) Reindex();
        else Place(count - 1);
        return &uses[count - 1];
    }
    void Free() {
        free(uses);
        free(slots);
        *this = NameTable{};
    }

  private:
    void Place(int32_t use) {
        uint32_t i = HashIgnoringCase(uses[use].name) & (slotCount - 1);
        while (slots[i] != 0) i = (i + 1) & (slotCount - 1);
        slots[i] = use + 1;
    }
    void Reindex() {
        free(slots);
        slotCount = slotCount == 0 ? 32 : slotCount * 2;
        slots = static_cast<int32_t*>(CheckedAlloc(sizeof(int32_t) * slotCount));
        memset(slots, 0, sizeof(int32_t) * slotCount);
        for (int32_t use = 0; use < count; ++use) Place(use);
    }
};

// What is known of one function before any of them is linked.
struct FunctionFacts {
    ScriptFunction* function;
    CodeToken* definition;  // its call token (null for the global code)
    int32_t parameters;
    bool variadic;          // calls va_start or va_arg: more arguments than parameters are its own
    NameTable names;
};

// The built-ins whose arguments are read only: a variable passed to them keeps what it holds.
constexpr const char* ReadingBuiltins[] = {"printf", "fprintf", "puts", "fputs", "strlen", "strcmp",
                                           "stricmp", "strncmp", "atoi", "atol", "atof"};
// The built-ins whose result is always a number.
constexpr const char* NumberBuiltins[] = {"atoi", "atol", "atof", "strlen", "strcmp", "stricmp", "strncmp",
                                          "strtol", "abs", "rand"};

bool NamedIn(const char* name, const char* const* names, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (CompareIgnoringCase(name, names[i]) == 0) return true;
    return false;
}

// The call token whose argument list holds t directly (t a whole argument's first token), or null.
CodeToken* CallOfArgument(CodeToken* t) {
    CodeToken* p = PeekPrev(t);
    if (CodeOf(p) == TokenCode::Call) return p;
    if (CodeOf(p) != TokenCode::ArgumentComma) return nullptr;
    // Back over the arguments before it to the call token.
    for (CodeToken* q = PeekPrev(p); q != nullptr; q = PeekPrev(q)) {
        int32_t c = q->code;
        if (c == TokenCode::Call) return q;
        if ((c == TokenCode::GroupClose || c == TokenCode::IndexClose || c == TokenCode::CallClose ||
             c == TokenCode::BlockClose) && q->link != nullptr)
            q = q->link;
        else if (c == TokenCode::GroupOpen || c == TokenCode::IndexOpen || c == TokenCode::BlockOpen)
            return nullptr;
    }
    return nullptr;
}

FunctionObject* ScriptFunctionNamed(const char* name);

// Whether a call of this name reads its arguments only (a built-in of the list no script
// function hides).
bool ReadsOnly(const CodeToken* call) {
    return ScriptFunctionNamed(call->value.text) == nullptr &&
           NamedIn(call->value.text, ReadingBuiltins, sizeof ReadingBuiltins / sizeof *ReadingBuiltins);
}

// The uses of every name token of the function's body.
void CollectNames(FunctionFacts* facts, const NameTable* globals) {
    NameTable& names = facts->names;
    if (facts->definition != nullptr) {
        CodeToken* close = facts->definition->link;
        for (CodeToken* t = PeekNext(facts->definition); t != nullptr && t != close; t = PeekNext(t))
            if (t->code == TokenCode::Name) names.Add(t->value.text)->parameter = true;
    }
    CodeToken* body = facts->function->body;
    for (CodeToken* t = body; t != nullptr && t != body->link; t = t->next) {
        if (!IsName(t)) continue;
        NameUse* u = names.Add(t->value.text);
        if (!u->parameter && (facts->definition == nullptr || globals->Find(u->name) != nullptr)) u->global = true;
        CodeToken* after = PastChain(t);
        int32_t a = CodeOf(after), b = CodeBefore(t);
        bool chained = after != PeekNext(t);
        if (TokenLevel(a) == 1 || a == TokenCode::Increment || a == TokenCode::Decrement ||
            b == TokenCode::Increment || b == TokenCode::Decrement) {
            if (chained) u->changed = true;
            // "x += 1" and "x++" read x first: only "=" gives a name its first value.
            if (a == TokenCode::Assign) u->assigned = true;
            else if (u->firstRead == nullptr) u->firstRead = t;
            continue;
        }
        // A whole argument is passed by reference: the callee may assign it (a built-in that
        // only reads its arguments reads it).
        CodeToken* call = (a == TokenCode::ArgumentComma || a == TokenCode::CallClose) ? CallOfArgument(t) : nullptr;
        if (call != nullptr && (a == TokenCode::ArgumentComma || after->link == call) && !ReadsOnly(call)) {
            u->passed = true;
            u->changed = true;
            continue;
        }
        if (u->firstRead == nullptr) u->firstRead = t;
    }
}

// ---- Kinds of values ------------------------------------------------------------------------

struct KindScope {
    FunctionFacts* facts;
    bool isMain;
};

bool IsArgv(const KindScope& s, const CodeToken* t) {
    if (!s.isMain || s.facts->definition == nullptr) return false;
    CodeToken* first = PeekNext(s.facts->definition);
    CodeToken* second = first != nullptr ? PeekNext(first) : nullptr;
    return CodeOf(second) == TokenCode::Name && CompareIgnoringCase(second->value.text, t->value.text) == 0;
}

bool IsArgc(const KindScope& s, const CodeToken* t) {
    if (!s.isMain || s.facts->definition == nullptr) return false;
    CodeToken* first = PeekNext(s.facts->definition);
    return CodeOf(first) == TokenCode::Name && CompareIgnoringCase(first->value.text, t->value.text) == 0;
}

// The kind of the operand that begins at t, and the token after it (*after).
Kind OperandKind(const KindScope& s, CodeToken* t, CodeToken** after) {
    switch (CodeOf(t)) {
    case TokenCode::Value:
        *after = PeekNext(t);
        return IsScalar(t->value.variable) ? Kind::Number : Kind::String;
    case TokenCode::UnaryMinus:
    case TokenCode::UnaryPlus: {
        Kind k = OperandKind(s, PeekNext(t), after);
        return k == Kind::Number ? k : Kind::Unknown;
    }
    case TokenCode::Call:
        *after = t->link != nullptr ? PeekNext(t->link) : nullptr;
        return ScriptFunctionNamed(t->value.text) == nullptr &&
                       NamedIn(t->value.text, NumberBuiltins, sizeof NumberBuiltins / sizeof *NumberBuiltins)
                   ? Kind::Number
                   : Kind::Unknown;
    case TokenCode::Name: {
        *after = PastChain(t);
        int indexes = 0;
        for (CodeToken* e = PeekNext(t); e != *after; e = PeekNext(e->code == TokenCode::IndexOpen ? e->link : e)) {
            if (e->code != TokenCode::IndexOpen) return Kind::Unknown;  // a member
            ++indexes;
        }
        if (IsArgv(s, t)) return indexes == 1 ? Kind::String : indexes == 2 ? Kind::Number : Kind::Unknown;
        if (indexes == 0 && IsArgc(s, t)) return Kind::Number;
        const NameUse* u = s.facts->names.Find(t->value.text);
        if (u == nullptr || u->global || u->parameter || u->changed) return Kind::Unknown;
        if (indexes == 0) return u->kind == Kind::Unset ? Kind::Unknown : u->kind;
        return indexes == 1 && u->kind == Kind::String ? Kind::Number : Kind::Unknown;
    }
    default:
        *after = nullptr;
        return Kind::Unknown;
    }
}

// The kind of the right side of "name = ...": one operand, or numbers joined by arithmetic.
Kind ValueKind(const KindScope& s, CodeToken* t) {
    CodeToken* after;
    Kind k = OperandKind(s, t, &after);
    int32_t c = CodeOf(after);
    if (EndsExpression(c) || c == TokenCode::ConditionalColon) return k;
    while (TokenLevel(c) >= 5 && TokenLevel(c) <= 12 && TokenLevel(c) != 8 && TokenLevel(c) != 9) {
        if (k != Kind::Number) return Kind::Unknown;
        k = OperandKind(s, PeekNext(after), &after);
        c = CodeOf(after);
    }
    return k == Kind::Number && (EndsExpression(c) || c == TokenCode::ConditionalColon) ? k : Kind::Unknown;
}

// The kinds of the function's own names, from every plain assignment, until nothing changes.
void FindKinds(const KindScope& s) {
    CodeToken* body = s.facts->function->body;
    for (int round = 0; round < 8; ++round) {
        bool moved = false;
        for (CodeToken* t = body; t != nullptr && t != body->link; t = t->next) {
            if (!IsName(t)) continue;
            NameUse* u = s.facts->names.Find(t->value.text);
            if (u->global || u->parameter || u->changed) continue;
            CodeToken* op = PeekNext(t);
            int32_t c = CodeOf(op);
            Kind k;
            if (c == TokenCode::Assign)
                k = ValueKind(s, PeekNext(op));
            else if (TokenLevel(c) == 1 && c != TokenCode::AddAssign && c != TokenCode::SubAssign)
                k = Kind::Number;
            else
                continue;
            Kind joined = Join(u->kind, k);
            if (joined != u->kind) {
                u->kind = joined;
                moved = true;
            }
        }
        if (!moved) return;
    }
}

inline bool IsComparison(int32_t c) { return TokenLevel(c) == 8 || TokenLevel(c) == 9; }

// The operand that ends at t (the token before a comparison), or null when it is more than one
// operand with its indexes, or no kind of operand that has a kind.
CodeToken* OperandEndingAt(CodeToken* t) {
    while (CodeOf(t) == TokenCode::IndexClose && t->link != nullptr) t = PeekPrev(t->link);
    if (CodeOf(t) == TokenCode::CallClose) return t->link;
    if (CodeOf(t) == TokenCode::Value || CodeOf(t) == TokenCode::Name) {
        CodeToken* p = PeekPrev(t);
        return CodeOf(p) == TokenCode::UnaryMinus || CodeOf(p) == TokenCode::UnaryPlus ? p : t;
    }
    return nullptr;
}

inline bool IsZero(const CodeToken* t) {
    return CodeOf(t) == TokenCode::Value && IsScalar(t->value.variable) && GetFloat(t->value.variable) == 0.0f;
}

// An operand as the warning names it: "name", "name[...]", "name(...)", a number's value.
void Describe(char* buffer, size_t size, CodeToken* t) {
    int32_t c = CodeOf(t);
    if (c == TokenCode::Name || c == TokenCode::Call)
        snprintf(buffer, size, "\"%.40s%s\"", t->value.text,
                 c == TokenCode::Call ? "(...)" : (CodeAfter(t) == TokenCode::IndexOpen ? "[...]" : ""));
    else if (c == TokenCode::Value && IsScalar(t->value.variable) && TypeOf(t->value.variable) == TypeCode::Float)
        snprintf(buffer, size, "%g", static_cast<double>(GetFloat(t->value.variable)));
    else if (c == TokenCode::Value && IsScalar(t->value.variable))
        snprintf(buffer, size, "%d", static_cast<int>(GetInt(t->value.variable)));
    else if (c == TokenCode::Value)
        snprintf(buffer, size, "a string literal");
    else
        snprintf(buffer, size, "a signed number");
}

// Comparisons of a number with a string: they compare dimensions, never the values.
void WarnAboutComparisons(const KindScope& s) {
    CodeToken* body = s.facts->function->body;
    for (CodeToken* op = body; op != nullptr && op != body->link; op = op->next) {
        if (!IsComparison(op->code)) continue;
        int32_t level = TokenLevel(op->code);
        CodeToken* left = OperandEndingAt(PeekPrev(op));
        if (left == nullptr || TokenLevel(CodeBefore(left)) >= level || CodeBefore(left) == TokenCode::Member)
            continue;
        CodeToken* past;
        Kind l = OperandKind(s, left, &past);
        if (past != op) continue;
        CodeToken* right = PeekNext(op);
        Kind r = OperandKind(s, right, &past);
        if (past == nullptr || TokenLevel(CodeOf(past)) > level) continue;
        bool mixed = (l == Kind::Number && r == Kind::String && !IsZero(left)) ||
                     (l == Kind::String && r == Kind::Number && !IsZero(right));
        if (!mixed) continue;
        char a[64], b[64];
        Describe(a, sizeof a, left);
        Describe(b, sizeof b, right);
        NoteAt(op, 0,
               "Comparison of %s with %s, a number with a string: that compares their dimensions, not "
               "their values; convert the string with atoi or atof.",
               l == Kind::Number ? a : b, l == Kind::Number ? b : a);
    }
}

// ---- Misspelt names -------------------------------------------------------------------------

// The edit distance (insertions, deletions, changes, swaps of neighbours) ignoring case, or a
// large number for long names.
int Distance(const char* a, const char* b) {
    constexpr int Longest = 48;
    int n = static_cast<int>(strlen(a)), m = static_cast<int>(strlen(b));
    if (n > Longest || m > Longest) return 1000;
    int d[Longest + 1][Longest + 1];
    for (int i = 0; i <= n; ++i) d[i][0] = i;
    for (int j = 0; j <= m; ++j) d[0][j] = j;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            int cost = FoldCase(a[i - 1]) == FoldCase(b[j - 1]) ? 0 : 1;
            int best = d[i - 1][j - 1] + cost;
            if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
            if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
            if (i > 1 && j > 1 && FoldCase(a[i - 1]) == FoldCase(b[j - 2]) && FoldCase(a[i - 2]) == FoldCase(b[j - 1]) &&
                d[i - 2][j - 2] + 1 < best)
                best = d[i - 2][j - 2] + 1;
            d[i][j] = best;
        }
    return d[n][m];
}

// The program's globals that something assigns: in the global code or in a function where
// the name is the global.
bool GlobalAssigned(const FunctionFacts* all, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; ++i) {
        const NameUse* u = all[i].names.Find(name);
        if (u != nullptr && u->global && (u->assigned || u->passed)) return true;
    }
    return false;
}

// The closest name that the function can read with a value: its parameters, what it assigns or
// passes, the globals something assigns. Null when none is close.
const char* ClosestAssigned(const FunctionFacts* all, int32_t count, const FunctionFacts& f, const char* name) {
    int len = static_cast<int>(strlen(name));
    if (len < 3) return nullptr;  // any short name is close to many others
    int limit = len == 3 ? 1 : (len <= 8 ? 2 : 3);
    const char* best = nullptr;
    int bestDistance = limit + 1;
    auto consider = [&](const char* candidate) {
        int d = Distance(name, candidate);
        if (d > 0 && d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    };
    for (int32_t i = 0; i < f.names.count; ++i) {
        const NameUse& u = f.names.uses[i];
        if (u.parameter || (!u.global && (u.assigned || u.passed))) consider(u.name);
    }
    for (int32_t k = 0; k < count; ++k)
        for (int32_t i = 0; i < all[k].names.count; ++i) {
            const NameUse& u = all[k].names.uses[i];
            if (u.global && (u.assigned || u.passed)) consider(u.name);
        }
    return best;
}

void WarnAboutNames(const FunctionFacts* all, int32_t count, const FunctionFacts& f) {
    for (int32_t i = 0; i < f.names.count; ++i) {
        const NameUse& u = f.names.uses[i];
        if (u.firstRead == nullptr || u.parameter || u.assigned || u.passed) continue;
        if (u.global && GlobalAssigned(all, count, u.name)) continue;
        const char* near = ClosestAssigned(all, count, f, u.name);
        if (near != nullptr)
            NoteAt(u.firstRead, 0, "\"%s\" is read in function \"%s\" but never assigned there; did you mean \"%s\"?",
                   u.name, f.function->base.name, near);
        else
            NoteAt(u.firstRead, 0, "\"%s\" is read in function \"%s\" but never assigned there.", u.name,
                   f.function->base.name);
    }
}

// ---- Calls and gotos ------------------------------------------------------------------------

FunctionFacts* AllFacts = nullptr;
int32_t AllCount = 0;

FunctionObject* ScriptFunctionNamed(const char* name) {
    // As FindFunction finds it: the first of that name in the list, the newest definition.
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next)
        if (CompareIgnoringCase(f->name, name) == 0) return f->call == RunScriptFunction ? f : nullptr;
    return nullptr;
}

const FunctionFacts* FactsOf(const FunctionObject* f) {
    for (int32_t i = 0; i < AllCount; ++i)
        if (&AllFacts[i].function->base == f) return &AllFacts[i];
    return nullptr;
}

// The number of arguments between a call token and its ")".
// -1 when one of them is empty ("f(1, )"): the walk reports that argument (32), as the call would.
int32_t ArgumentCount(CodeToken* call) {
    CodeToken* close = call->link;
    CodeToken* t = PeekNext(call);
    if (t == close) return 0;
    if (CodeOf(t) == TokenCode::ArgumentComma) return -1;
    int32_t n = 1;
    for (; t != nullptr && t != close; t = PeekNext(t)) {
        if (t->code == TokenCode::ArgumentComma) {
            int32_t after = CodeOf(PeekNext(t));
            if (after == TokenCode::ArgumentComma || after == TokenCode::CallClose) return -1;
            ++n;
        }
        if ((t->code == TokenCode::GroupOpen || t->code == TokenCode::Call || t->code == TokenCode::IndexOpen ||
             t->code == TokenCode::BlockOpen) && t->link != nullptr)
            t = t->link;
    }
    return n;
}

void WarnAboutCalls(const FunctionFacts& f, BuiltinCountCheck takes) {
    CodeToken* body = f.function->body;
    for (CodeToken* t = body; t != nullptr && t != body->link; t = t->next) {
        if (t->code != TokenCode::Call || t->link == nullptr) continue;
        FunctionObject* callee = ScriptFunctionNamed(t->value.text);
        if (callee == nullptr) {
            FunctionObject* builtin = FindFunction(t->value.text, false);
            char text[Limits::CaughtReport];
            if (builtin == nullptr) {
                FormatMessage(text, sizeof text, 44, t->value.text);
                NoteAt(t, 44, "%s", text);
            } else if (int32_t n = ArgumentCount(t); n >= 0 && takes != nullptr && !takes(builtin, n)) {
                FormatMessage(text, sizeof text, 112, static_cast<int>(n), builtin->name);
                NoteAt(t, 112, "%s", text);
            }
            continue;
        }
        const FunctionFacts* target = FactsOf(callee);
        if (target == nullptr || target->definition == nullptr) continue;
        int32_t n = ArgumentCount(t);
        if (n < 0 || n == target->parameters || (n > target->parameters && target->variadic)) continue;
        NoteAt(t, 0, "Function \"%s\" has %d parameter%s but is called with %d argument%s.", callee->name,
               static_cast<int>(target->parameters), target->parameters == 1 ? "" : "s", static_cast<int>(n),
               n == 1 ? "" : "s");
    }
}

// A goto needs its label in the same function (messages 65 and 46, as running it reports).
void CheckGotos(const FunctionFacts& f) {
    CodeToken* body = f.function->body;
    for (CodeToken* t = body; t != nullptr && t != body->link; t = t->next) {
        if (t->code != TokenCode::Goto) continue;
        if (t->value.text == nullptr) {
            NoteAt(t, 65, "%s", GetMessageText(65));
            continue;
        }
        bool found = false;
        for (CodeToken* l = body; l != nullptr && l != body->link && !found; l = l->next)
            found = l->code == TokenCode::Label && CompareIgnoringCase(l->value.text, t->value.text) == 0;
        if (!found) {
            char text[Limits::CaughtReport];
            FormatMessage(text, sizeof text, 46, t->value.text);
            NoteAt(t, 46, "%s", text);
        }
    }
}

// Whether the function reads arguments beyond its parameters: va_start walks them, va_arg
// also reads them by number without it.
bool ReadsMoreArguments(const ScriptFunction* f) {
    for (CodeToken* t = f->body; t != nullptr && t != f->body->link; t = t->next)
        if (t->code == TokenCode::Call && (CompareIgnoringCase(t->value.text, "va_start") == 0 ||
                                           CompareIgnoringCase(t->value.text, "va_arg") == 0))
            return true;
    return false;
}

}  // namespace

void AnalyseFunctions(ScriptFunction* const* functions, int32_t count, const ScriptFunction* global,
                      BuiltinCountCheck takes) {
    auto* facts = static_cast<FunctionFacts*>(CheckedAlloc(sizeof(FunctionFacts) * (count + 1)));
    AllFacts = facts;
    AllCount = count;
    NameTable globals;
    for (int32_t i = 0; i < count; ++i) {
        FunctionFacts& f = facts[i];
        f = FunctionFacts{functions[i], nullptr, 0, ReadsMoreArguments(functions[i]), NameTable{}};
        if (functions[i] != global) {
            CodeToken* close = PeekPrev(functions[i]->body);
            f.definition = CodeOf(close) == TokenCode::CallClose ? close->link : nullptr;
            for (CodeToken* t = f.definition != nullptr ? PeekNext(f.definition) : nullptr; t != nullptr && t != close;
                 t = PeekNext(t))
                ++f.parameters;
        }
    }
    // The names of the global code are the globals everywhere.
    for (int32_t i = 0; i < count; ++i)
        if (functions[i] == global) {
            CollectNames(&facts[i], &globals);
            for (int32_t k = 0; k < facts[i].names.count; ++k) globals.Add(facts[i].names.uses[k].name);
        }
    for (int32_t i = 0; i < count; ++i)
        if (functions[i] != global) CollectNames(&facts[i], &globals);
    for (int32_t i = 0; i < count; ++i) {
        KindScope scope = {&facts[i], CompareIgnoringCase(functions[i]->base.name, "main") == 0};
        FindKinds(scope);
        WarnAboutNames(facts, count, facts[i]);
        WarnAboutComparisons(scope);
        WarnAboutCalls(facts[i], takes);
        CheckGotos(facts[i]);
    }
    for (int32_t i = 0; i < count; ++i) facts[i].names.Free();
    globals.Free();
    free(facts);
    AllFacts = nullptr;
    AllCount = 0;
}
