// interp/check.cpp — the check walk: every function of a compiled program walked in check
// mode, statement by statement, an error noted and the walk resumed after the statement.
// Relies on the statement walker and the evaluator (CheckingWalk) and on ReportError's catcher.
#include "interp/check.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/text.h"
#include "interp/evaluate.h"

bool CheckingWalk = false;

namespace {

// ---- Notes ----------------------------------------------------------------------------------

struct CheckNote {
    char* file;       // owned copy, null without a location
    uint32_t line;
    int number;       // message number of an error, 0 for a warning
    char* text;       // owned
    uint32_t serial;  // order of finding
};

CheckNote* Notes = nullptr;
uint32_t NoteCount = 0, NoteCapacity = 0;

void AddNote(const char* file, uint32_t line, int number, const char* text) {
    if (NoteCount == NoteCapacity) {
        NoteCapacity = NoteCapacity == 0 ? 16 : NoteCapacity * 2;
        Notes = static_cast<CheckNote*>(CheckedRealloc(Notes, sizeof(CheckNote) * NoteCapacity));
    }
    Notes[NoteCount] = {file != nullptr ? DuplicateString(file) : nullptr, line, number, DuplicateString(text),
                        NoteCount};
    ++NoteCount;
}

// The location of a token as an error there would be located.
bool LocationOf(const CodeToken* t, const char** file, uint32_t* line) {
    const CodeToken* kept = LastVisitedToken;
    LastVisitedToken = t;
    bool located = t != nullptr && GetErrorLocation(file, line);
    LastVisitedToken = kept;
    return located;
}

// ---- Recovery ---------------------------------------------------------------------------------

// A point the walk goes back to after an error: the innermost one is where the report goes.
struct Recovery {
    jmp_buf jump;
    Recovery* outer;
};
Recovery* Innermost = nullptr;

void CatchReport(int n, const char* text) {
    const char* file = nullptr;
    uint32_t line = 0;
    if (!GetErrorLocation(&file, &line)) file = nullptr;
    AddNote(file, line, n, text);
    if (Innermost != nullptr) longjmp(Innermost->jump, 1);
}

// ---- The walk of statements ---------------------------------------------------------------

// After a "(...)" where a statement form has one; where there is none, the token itself.
CodeToken* PastGroup(CodeToken* t) {
    return CodeOf(t) == TokenCode::GroupOpen && t->link != nullptr ? NextToken(t->link) : t;
}

inline bool OpensPair(int32_t code) {
    return code == TokenCode::GroupOpen || code == TokenCode::Call || code == TokenCode::ResolvedCall ||
           code == TokenCode::IndexOpen || code == TokenCode::BlockOpen;
}

// Where the statement at t ends, from the shapes of the statement forms alone: the walk goes on
// there after an error in it (a statement the walk could not finish is passed over whole).
CodeToken* PastStatement(CodeToken* t) {
    switch (CodeOf(t)) {
    case 0:
    case TokenCode::BlockClose:
        return t;
    case TokenCode::BlockOpen:
        return t->link != nullptr ? NextToken(t->link) : NextToken(t);
    case TokenCode::Label:
        return PastStatement(NextToken(t));
    case TokenCode::If:
        t = PastStatement(PastGroup(NextToken(t)));
        return CodeOf(t) == TokenCode::Else ? PastStatement(NextToken(t)) : t;
    case TokenCode::While:
    case TokenCode::For:
    case TokenCode::Switch:
        return PastStatement(PastGroup(NextToken(t)));
    case TokenCode::Do:
        t = PastStatement(NextToken(t));
        if (CodeOf(t) == TokenCode::While) t = PastGroup(NextToken(t));
        return CodeOf(t) == TokenCode::Semicolon ? NextToken(t) : t;
    default:
        // An expression (or a return, break, continue, goto): to its ";".
        while (CodeOf(t) != 0 && CodeOf(t) != TokenCode::Semicolon && CodeOf(t) != TokenCode::BlockClose) {
            if (OpensPair(t->code) && t->link != nullptr) t = t->link;
            t = NextToken(t);
        }
        return CodeOf(t) == TokenCode::Semicolon ? NextToken(t) : t;
    }
}

// One statement walked in check mode with its own recovery point; the position after it.
struct StatementWalk {
    ScriptFunction* context;
    CodeToken* position;  // in: the statement; out: after it
    VariableStack* stack;
    int allowed;
    const char** pendingLabel;
};

void WalkStatement(void* argument) {
    auto* w = static_cast<StatementWalk*>(argument);
    int code = 0;
    w->position = ExecuteStatements(w->context, w->position, w->stack, w->allowed, &code, false, w->pendingLabel);
}

CodeToken* CheckStatement(ScriptFunction* context, CodeToken* start, VariableStack* stack, int allowed,
                          const char** pendingLabel) {
    const uint32_t depth = stack->count;
    StatementWalk walk = {context, start, stack, allowed, pendingLabel};
    if (RunChecked(WalkStatement, &walk)) return walk.position;
    while (stack->count > depth) PopTop(stack);  // what the abandoned walk left
    return PastStatement(start);
}

// The keyword after which the next statement of the same block cannot run ("return",
// "break", "continue", "goto"), or null: the statement at t, its labels passed over.
const char* EndingKeyword(CodeToken* t) {
    while (CodeOf(t) == TokenCode::Label) t = PeekNext(t);
    switch (CodeOf(t)) {
    case TokenCode::Return: return "return";
    case TokenCode::Break: return "break";
    case TokenCode::Continue: return "continue";
    case TokenCode::Goto: return "goto";
    default: return nullptr;
    }
}

// Whether a label stands anywhere from t up to end: a goto may reach the code there.
bool HoldsLabel(CodeToken* t, CodeToken* end) {
    for (; t != nullptr && t != end; t = PeekNext(t))
        if (t->code == TokenCode::Label) return true;
    return false;
}

// One statement of a block or of a switch body after the one before it, which ended the flow
// when `ended` names its keyword: the statement from start to after is warned about unless a
// label in it may be reached by a goto, or it is a lone ";". Returns what ends the flow now.
const char* FollowFlow(CodeToken* start, CodeToken* after, const char* ended) {
    const char* ends = EndingKeyword(start);
    if (ended != nullptr && CodeOf(start) != TokenCode::Semicolon && !HoldsLabel(start, after)) {
        NoteAt(start, 0, "Code after \"%s\" is never run.", ended);
        return nullptr;  // once for the code that follows
    }
    return ends;
}

}  // namespace

void CheckBlock(ScriptFunction* context, CodeToken* first, VariableStack* stack, int allowed,
                const char** pendingLabel) {
    const char* ended = nullptr;
    for (CodeToken* p = first;;) {
        int32_t c = CodeOf(p);
        if (c == 0 || c == TokenCode::BlockClose) return;
        CodeToken* start = p;
        p = CheckStatement(context, p, stack, allowed | Completion::Done, pendingLabel);
        ended = FollowFlow(start, p, ended);
    }
}

namespace {

// A case value walked as the switch walks it (message 64).
struct CaseWalk {
    ScriptFunction* context;
    CodeToken* position;  // in: the value's first token; out: after it
};

void WalkCaseValue(void* argument) {
    auto* w = static_cast<CaseWalk*>(argument);
    VariableStack caseStack;
    InitStack(&caseStack);
    int caseValue = 0;
    if (!Evaluate(w->context, &caseStack, &w->position, nullptr, &caseValue, false, false, true) || !caseValue)
        ReportError(64);
    ClearStack(&caseStack, false);
}

// The case value after caseToken, with its own recovery point, and its warnings; the position
// after it.
CodeToken* CheckCaseValue(ScriptFunction* context, CodeToken* caseToken) {
    CodeToken* start = NextToken(caseToken);
    // The value is one name, literal or parenthesis.
    CodeToken* single = CodeOf(start) == TokenCode::GroupOpen && start->link != nullptr ? start->link : start;
    if (single == nullptr) return nullptr;
    CaseWalk walk = {context, start};
    if (!RunChecked(WalkCaseValue, &walk)) {
        walk.position = NextToken(single);
    } else if (walk.position != PeekNext(single)) {
        // An operator after it takes the start of the statement into the value ("case 1: -x;"
        // compares with 1 - x).
        NoteAt(caseToken, 0,
               "The case value runs on into the statement after it: the operator that begins the "
               "statement is taken into the value compared; put the statement in braces.");
    }
    // A string is compared by its storage: a literal is no other array's storage.
    if (CodeOf(start) == TokenCode::Value && start->value.variable->name == nullptr && !IsScalar(start->value.variable))
        NoteAt(caseToken, 0,
               "A case value that is a string literal never matches: a switch compares arrays by their "
               "storage, not their text; compare strings with strcmp.");
    return walk.position;
}

}  // namespace

void CheckSwitchBody(ScriptFunction* context, CodeToken* first, CodeToken* close, VariableStack* stack,
                     int allowed, const char** pendingLabel) {
    const char* ended = nullptr;
    for (CodeToken* p = first; p != close && p != nullptr;) {
        int32_t c = CodeOf(p);
        if (c == TokenCode::Default || c == TokenCode::Case) {
            ended = nullptr;
            p = c == TokenCode::Default ? NextToken(p) : CheckCaseValue(context, p);
            continue;
        }
        CodeToken* start = p;
        p = CheckStatement(context, p, stack, allowed | Completion::Done | Completion::Break, pendingLabel);
        ended = FollowFlow(start, p, ended);
    }
}

void NoteAt(const CodeToken* at, int number, const char* format, ...) {
    char text[Limits::CaughtReport];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const char* file = nullptr;
    uint32_t line = 0;
    if (!LocationOf(at, &file, &line)) file = nullptr;
    AddNote(file, line, number, text);
}

void BeginCheck() {
    NoteCount = 0;
    Innermost = nullptr;
    SetErrorCatcher(CatchReport);
}

void EndCheck() {
    SetErrorCatcher(nullptr);
    CheckingWalk = false;
    Innermost = nullptr;
}

bool RunChecked(void (*body)(void*), void* argument) {
    Recovery recovery;
    recovery.outer = Innermost;
    Innermost = &recovery;
    volatile bool finished = false;
    if (setjmp(recovery.jump) == 0) {
        body(argument);
        finished = true;
    }
    Innermost = recovery.outer;
    return finished;
}

namespace {

// The files of the notes in the order they were first met.
uint32_t FileRank(const char* file, const char** seen, uint32_t* seenCount) {
    if (file == nullptr) return 0;
    for (uint32_t i = 0; i < *seenCount; ++i)
        if (strcmp(seen[i], file) == 0) return i + 1;
    seen[*seenCount] = file;
    return ++*seenCount;
}

struct Ranked {
    uint32_t rank;
    const CheckNote* note;
};

int CompareRanked(const void* a, const void* b) {
    const Ranked* x = static_cast<const Ranked*>(a);
    const Ranked* y = static_cast<const Ranked*>(b);
    if (x->rank != y->rank) return x->rank < y->rank ? -1 : 1;
    if (x->note->line != y->note->line) return x->note->line < y->note->line ? -1 : 1;
    return x->note->serial < y->note->serial ? -1 : (x->note->serial > y->note->serial ? 1 : 0);
}

}  // namespace

void WriteCheckNotes(int* errors, int* warnings) {
    if (NoteCount == 0) return;
    auto* seen = static_cast<const char**>(CheckedAlloc(sizeof(const char*) * NoteCount));
    auto* order = static_cast<Ranked*>(CheckedAlloc(sizeof(Ranked) * NoteCount));
    uint32_t seenCount = 0;
    for (uint32_t i = 0; i < NoteCount; ++i) order[i] = {FileRank(Notes[i].file, seen, &seenCount), &Notes[i]};
    qsort(order, NoteCount, sizeof(Ranked), CompareRanked);
    fflush(stdout);
    for (uint32_t i = 0; i < NoteCount; ++i) {
        const CheckNote* n = order[i].note;
        WriteToolReport(n->number, n->file, n->line, "%s", n->text);
        ++*(n->number > 0 ? errors : warnings);
    }
    for (uint32_t i = 0; i < NoteCount; ++i) {
        free(Notes[i].file);
        free(Notes[i].text);
    }
    free(order);
    free(seen);
    NoteCount = 0;
}

namespace {

ScriptFunction* Walked = nullptr;  // the function RunChecked walks or links

void LinkWalked(void*) { LinkScriptFunction(Walked); }

void WalkWalked(void*) {
    VariableStack stack;
    InitStack(&stack);
    const char* pendingLabel = nullptr;
    CheckBlock(Walked, NextToken(Walked->body), &stack,
               Completion::Return | Completion::Goto | Completion::BlockEnd, &pendingLabel);
    ClearStack(&stack, false);
}

}  // namespace

void CheckProgram(BuiltinCountCheck takes) {
    // The script functions in the order of their definitions (the list has the newest first);
    // the global code is registered last, at the end of the source.
    int32_t count = 0;
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next)
        if (f->call == RunScriptFunction) ++count;
    auto** functions = static_cast<ScriptFunction**>(CheckedAlloc(sizeof(ScriptFunction*) * (count + 1)));
    int32_t i = count;
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next)
        if (f->call == RunScriptFunction) functions[--i] = reinterpret_cast<ScriptFunction*>(f);
    ScriptFunction* global = nullptr;
    for (i = 0; i < count; ++i)
        if (PrevToken(functions[i]->body) == nullptr) global = functions[i];
    AnalyseFunctions(functions, count, global, takes);

    // The global code is linked first, as it runs first: its names are the globals.
    CheckingWalk = true;
    bool* linked = static_cast<bool*>(CheckedAlloc(sizeof(bool) * (count + 1)));
    if (global != nullptr) {
        Walked = global;
        linked[count] = RunChecked(LinkWalked, nullptr);
    }
    for (i = 0; i < count; ++i) {
        Walked = functions[i];
        linked[i] = functions[i] == global ? linked[count] : RunChecked(LinkWalked, nullptr);
    }
    for (i = 0; i < count; ++i) {
        if (!linked[i]) continue;
        Walked = functions[i];
        RunChecked(WalkWalked, nullptr);
    }
    CheckingWalk = false;
    free(linked);
    free(functions);
}
