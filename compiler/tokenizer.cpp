// compiler/tokenizer.cpp — CompileProgram: source text to code token lists, one per function.
// Relies on compiler/source (readers), compiler/macros (directives, macros), values/ (literals)
// and the interpreter through the function registrar installed at start-up.
#include <array>
#include <cstdlib>
#include <cstring>

#include "compiler/compile.h"
#include "compiler/macros.h"
#include "compiler/token.h"
#include "values/environment.h"
#include "base/memory.h"
#include "base/messages.h"
#include "compiler/source.h"
#include "values/value.h"

const char* CompileFile = nullptr;
uint32_t CompileLine = 0;
const CodeToken* LastVisitedToken = nullptr;

namespace {
// Where the definitions go (the interpreter's function list).
FunctionRegistrar Registrar = nullptr;
}  // namespace

void SetFunctionRegistrar(FunctionRegistrar registrar) { Registrar = registrar; }

bool LocateError(const char** fileName, uint32_t* lineNumber) {
    if (CompileFile != nullptr) {
        *fileName = CompileFile;
        *lineNumber = CompileLine;
        return true;
    }
    const CodeToken* t = LastVisitedToken;
    while (t != nullptr && t->code != TokenCode::LineMarker) t = t->prev;
    if (t == nullptr) return false;
    *lineNumber = t->value.number;
    while (t != nullptr && t->code != TokenCode::FileMarker) t = t->prev;
    if (t == nullptr || t->value.text == nullptr) return false;
    *fileName = t->value.text;
    return true;
}

namespace {

// ---- Token records ---------------------------------------------------------------------------
// Tokens come in chunks; deleted records go to a free list. Compiled code lives until the
// process ends, so chunks are never returned (the chunk list keeps them all reachable).
struct TokenChunk {
    TokenChunk* previous;
    CodeToken tokens[Limits::TokenChunk];
};
TokenChunk* Chunks = nullptr;
size_t ChunkUsed = Limits::TokenChunk;
CodeToken* FreeTokens = nullptr;

CodeToken* AllocateToken() {
    if (FreeTokens != nullptr) {
        CodeToken* t = FreeTokens;
        FreeTokens = t->next;
        return t;
    }
    if (ChunkUsed == Limits::TokenChunk) {
        auto* chunk = static_cast<TokenChunk*>(CheckedAlloc(sizeof(TokenChunk)));
        chunk->previous = Chunks;
        Chunks = chunk;
        ChunkUsed = 0;
    }
    return &Chunks->tokens[ChunkUsed++];
}

// ---- Character classes -----------------------------------------------------------------------
enum CharClass : uint8_t { NameChar = 0, Blank = 1, OperatorChar = 2, LineEnd = 3 };

consteval std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> classes{};
    for (const char* s = " \t\n\r"; *s != '\0'; ++s) classes[static_cast<uint8_t>(*s)] = Blank;
    for (const char* s = "+-<>&|=!*/%^~?:,{};()[].'\"`#"; *s != '\0'; ++s)
        classes[static_cast<uint8_t>(*s)] = OperatorChar;
    classes[0] = LineEnd;
    return classes;
}
constexpr std::array<uint8_t, 256> CharClasses = MakeClasses();

inline uint8_t ClassOf(char c) { return CharClasses[static_cast<uint8_t>(c)]; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct KeywordRow {
    const char* name;
    size_t length;
    int32_t code;
};
constexpr KeywordRow KeywordTable[] = {
    {"if", 2, TokenCode::If},         {"else", 4, TokenCode::Else},
    {"switch", 6, TokenCode::Switch}, {"case", 4, TokenCode::Case},
    {"default", 7, TokenCode::Default}, {"while", 5, TokenCode::While},
    {"do", 2, TokenCode::Do},         {"for", 3, TokenCode::For},
    {"break", 5, TokenCode::Break},   {"continue", 8, TokenCode::Continue},
    {"goto", 4, TokenCode::Goto},     {"return", 6, TokenCode::Return},
};

consteval bool KeywordLengthsAgree() {
    for (const KeywordRow& row : KeywordTable) {
        size_t n = 0;
        while (row.name[n] != '\0') ++n;
        if (n != row.length) return false;
    }
    return true;
}
static_assert(KeywordLengthsAgree(), "every keyword row gives the length of its name");

int32_t KeywordCode(const char* name, size_t length) {
    for (const KeywordRow& row : KeywordTable)
        if (row.length == length && CompareIgnoringCase(row.name, name, length) == 0) return row.code;
    return 0;
}

// The code an operator takes when "=" follows it, or 0.
int32_t CompoundCode(int32_t code) {
    switch (code) {
    case TokenCode::BitOr: return TokenCode::OrAssign;
    case TokenCode::BitXor: return TokenCode::XorAssign;
    case TokenCode::BitAnd: return TokenCode::AndAssign;
    case TokenCode::Less: return TokenCode::LessEqual;
    case TokenCode::Greater: return TokenCode::GreaterEqual;
    case TokenCode::ShiftLeft: return TokenCode::ShlAssign;
    case TokenCode::ShiftRight: return TokenCode::ShrAssign;
    case TokenCode::Add: return TokenCode::AddAssign;
    case TokenCode::Subtract: return TokenCode::SubAssign;
    case TokenCode::Multiply: return TokenCode::MulAssign;
    case TokenCode::Divide: return TokenCode::DivAssign;
    case TokenCode::Remainder: return TokenCode::ModAssign;
    case TokenCode::Not: return TokenCode::NotEqual;
    default: return 0;
    }
}

// A token code that ends an operand, so that a following "+" or "-" has two operands.
bool EndsOperand(int32_t code) {
    switch (code) {
    case TokenCode::Name:
    case TokenCode::Value:
    case TokenCode::LocalSlot:
    case TokenCode::GroupClose:
    case TokenCode::IndexClose:
    case TokenCode::CallClose:
    case TokenCode::Member:
        return true;
    default:
        return false;
    }
}

// ---- Compilation state -----------------------------------------------------------------------
struct FunctionScope {
    int32_t blockCount;        // open "{" not yet closed
    int32_t callCount;         // open call "(" not yet closed
    int32_t groupingCount;     // open grouping "(" not yet closed
    int32_t arrayCount;        // open "[" not yet closed
    int32_t conditionalCount;  // "?" still waiting for their ":"
    char* name;                // owned copy
    CodeToken* openingBrace;   // searches for partners stop here
};

struct Compilation {
    CodeToken* cur;            // the empty token the next token is written into
    FunctionScope global;
    FunctionScope function;
    bool inFunction;
    CodeToken* resume;         // where global code continues after a function definition
    bool locationPending;      // global code resumes: markers before its next token
    int commentDepth;
    int macroDepth;            // macro readers open at once
};
Compilation State;

FunctionScope* Scope() { return State.inFunction ? &State.function : &State.global; }

// The nearest token before t that is no marker, or null.
CodeToken* Previous(const CodeToken* t) {
    CodeToken* p = t->prev;
    while (p != nullptr && p->code <= 3) p = p->prev;
    return p;
}

void WriteFileMarker(const char* fileName) {
    CodeToken* t = State.cur;
    t->code = TokenCode::FileMarker;
    t->value.text = fileName != nullptr ? DuplicateString(fileName) : nullptr;
    CompileFile = t->value.text;
    State.cur = NewToken(t);
    State.locationPending = false;
}

// A line marker directly after another replaces it, so blank lines leave one marker.
void WriteLineMarker(uint32_t line) {
    if (State.locationPending) WriteFileMarker(CurrentReader->fileName);
    CodeToken* last = State.cur->prev;
    if (last != nullptr && last->code == TokenCode::LineMarker) {
        last->value.number = static_cast<int32_t>(line);
    } else {
        State.cur->code = TokenCode::LineMarker;
        State.cur->value.number = static_cast<int32_t>(line);
        State.cur = NewToken(State.cur);
    }
    CompileLine = line;
}

// Writes code into the current token and starts the next one; returns the token written.
CodeToken* Emit(int32_t code) {
    if (State.locationPending) WriteLineMarker(CurrentReader->lineNumber);
    CodeToken* t = State.cur;
    t->code = code;
    State.cur = NewToken(t);
    return t;
}

// Moves to the next line, leaving ended readers for their parents. False when the whole
// source is read.
bool NextLine() {
    SourceReader* r = CurrentReader;
    if (ReadSourceLine(r)) {
        WriteLineMarker(r->lineNumber);
        return true;
    }
    if (r->parent == nullptr) return false;
    bool included = r->ownsFileName;
    if (!included) --State.macroDepth;
    CurrentReader = r->parent;
    FreeReader(r);
    if (included) WriteFileMarker(CurrentReader->fileName);
    WriteLineMarker(CurrentReader->lineNumber);
    return true;
}

// Searches back from t (inclusive) for the nearest unmatched token of code wanted (or
// alsoWanted), jumping over every linked pair together with what it encloses. Returns null
// when the stop token is reached first.
CodeToken* FindOpening(CodeToken* t, int32_t wanted, int32_t alsoWanted, const CodeToken* stop) {
    while (t != nullptr && t != stop) {
        if (t->link != nullptr) {
            t = t->link->prev;  // a closing token: go on before its partner
        } else if (t->code == wanted || t->code == alsoWanted) {
            return t;
        } else {
            t = t->prev;
        }
    }
    return nullptr;
}

void Link(CodeToken* a, CodeToken* b) {
    a->link = b;
    b->link = a;
}

// ---- Scopes and function definitions ------------------------------------------------------------
void CloseScope(FunctionScope* scope) {
    struct Count {
        int32_t value;
        int kind;  // message naming the construct
        char open, close;
    };
    const Count counts[] = {
        {scope->blockCount, 16, '{', '}'},      {scope->callCount, 17, '(', ')'},
        {scope->groupingCount, 18, '(', ')'},   {scope->arrayCount, 19, '[', ']'},
        {scope->conditionalCount, 20, '?', ':'},
    };
    for (const Count& c : counts)
        if (c.value != 0) ReportError(21, GetMessageText(c.kind), c.open, scope->name, c.close);
    if (Registrar != nullptr) Registrar(scope->name, scope->openingBrace);
    free(scope->name);
    scope->name = nullptr;
}

// Checks the parameter list of the definition whose call token is call and whose ")" is
// close: names separated by argument separators, which are deleted.
void CheckParameters(CodeToken* call, CodeToken* close) {
    int index = 1;
    bool expectName = true;
    CodeToken* t = call->next;
    for (;;) {
        while (t->code <= 3) t = t->next;
        if (expectName) {
            if (t == close && index == 1) return;  // "()"
            if (t->code != TokenCode::Name || IsEnvironmentName(t->value.text))
                ReportError(15, index, call->value.text);
            expectName = false;
            t = t->next;
        } else {
            if (t == close) return;
            if (t->code != TokenCode::ArgumentComma) ReportError(15, index, call->value.text);
            ++index;
            expectName = true;
            CodeToken* separator = t;
            t = t->next;
            DeleteToken(separator, true);
        }
    }
}

// "{" after a call's ")" at statement level of the global code: the call becomes a function
// definition, cut off the global list. Returns true when it did.
bool BeginFunction(CodeToken* brace) {
    CodeToken* close = Previous(brace);
    if (State.inFunction || State.global.blockCount != 1 || CodeOf(close) != TokenCode::CallClose)
        return false;
    CodeToken* call = close->link;
    int32_t before = CodeOf(Previous(call));
    if (!(before < 20 || before == TokenCode::Member)) return false;

    State.resume = call->prev;
    State.resume->next = nullptr;
    call->prev = nullptr;
    if (CurrentReader->fileName != nullptr) {
        CodeToken* file = NewToken(nullptr);
        file->code = TokenCode::FileMarker;
        file->value.text = DuplicateString(CurrentReader->fileName);
        CodeToken* line = NewToken(file);
        line->code = TokenCode::LineMarker;
        line->value.number = static_cast<int32_t>(CurrentReader->lineNumber);
        line->next = call;
        call->prev = line;
        CompileFile = file->value.text;
    }
    CheckParameters(call, close);
    State.function = FunctionScope{0, 0, 0, 0, 0, DuplicateString(call->value.text), brace};
    State.inFunction = true;
    return true;
}

// The "}" matching the function's opening brace: register it and resume the global code.
void EndFunction() {
    CloseScope(&State.function);
    State.inFunction = false;
    State.cur = NewToken(State.resume);
    State.locationPending = CurrentReader->fileName != nullptr;
}

// ---- Literals ------------------------------------------------------------------------------------
// A quoted literal that follows a byte value: its bytes are appended to that value.
void MergeLiteral(CodeToken* previous, Variable* added) {
    Variable* target = previous->value.variable;
    if (IsScalar(target)) {
        uint8_t byte = GetByte(target);
        Variable* array = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
        StoreElements(array, &byte, 0, 1);
        DestroyVariable(target, true);
        previous->value.variable = target = array;
    }
    int32_t minIndex = 0;
    int32_t maxIndex = GetSpan(target, &minIndex);
    bool wasString = target->block->isString != 0;
    int32_t at = wasString ? maxIndex : maxIndex + 1;  // a string's zero byte is overwritten
    bool addedString = !IsScalar(added) && added->block->isString != 0;
    if (IsScalar(added)) {
        uint8_t byte = GetByte(added);
        StoreElements(target, &byte, at, 1);
    } else {
        int32_t addedMin = 0;
        int32_t addedMax = GetSpan(added, &addedMin);
        StoreElements(target, ElementPointer(added, addedMin), at, addedMax - addedMin + 1);
    }
    if (addedString) MarkString(target->block);
    DestroyVariable(added, true);
}

// Reports message 29: the quote and the rest of the line from the opening quote.
[[noreturn]] void UnterminatedLiteral(const char* start) { ReportError(29, *start, start); }

// A quoted literal at p; returns the position after it.
char* ScanQuoted(char* p) {
    char quote = *p;
    char* q = p + 1;
    while (*q != quote) {
        if (*q == '\0') UnterminatedLiteral(p);
        if (*q == '\\' && quote != '`') {
            ++q;
            if (*q == '\0') UnterminatedLiteral(p);
        }
        ++q;
    }
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    const char* end = nullptr;
    // Only an empty single-quoted literal has no value.
    if (!ParseLiteral(v, p, false, &end)) {
        DestroyVariable(v, true);
        UnterminatedLiteral(p);
    }
    CodeToken* previous = Previous(State.cur);
    if (CodeOf(previous) == TokenCode::Value && TypeOf(previous->value.variable) == TypeCode::Byte) {
        MergeLiteral(previous, v);
    } else {
        Emit(TokenCode::Value)->value.variable = v;
    }
    return q + 1;
}

// ---- Shared number blocks -----------------------------------------------------------------
// Number literals of the same type and value share one data block: a literal never changes
// (wherever a script could write to it, it is copied first), so a source with the same
// number a million times keeps one block instead of a million. Each token still owns its
// Variable. The table holds a reference of its own to each block until the compilation ends.
struct NumberBlocks {
    DataBlock** slots;  // open addressing; null: free
    uint32_t capacity;  // a power of two, or 0
    uint32_t count;
};
NumberBlocks Numbers = {nullptr, 0, 0};

uint32_t NumberKey(const DataBlock* b) {
    uint32_t bits = b->inlineElement.intValue;  // the float's bits as they are
    return (bits * 2654435761u) ^ static_cast<uint32_t>(b->type);
}

bool SameNumber(const DataBlock* a, const DataBlock* b) {
    return a->type == b->type && a->inlineElement.intValue == b->inlineElement.intValue;
}

void GrowNumberBlocks() {
    uint32_t capacity = Numbers.capacity == 0 ? 256 : Numbers.capacity * 2;
    auto** slots = static_cast<DataBlock**>(CheckedAlloc(capacity * sizeof(DataBlock*)));
    memset(slots, 0, capacity * sizeof(DataBlock*));
    for (uint32_t i = 0; i < Numbers.capacity; ++i) {
        DataBlock* b = Numbers.slots[i];
        if (b == nullptr) continue;
        uint32_t j = NumberKey(b) & (capacity - 1);
        while (slots[j] != nullptr) j = (j + 1) & (capacity - 1);
        slots[j] = b;
    }
    free(Numbers.slots);
    Numbers.slots = slots;
    Numbers.capacity = capacity;
}

// The literal v (a new integer or float scalar) takes the block of an earlier equal one.
void ShareNumberBlock(Variable* v) {
    DataBlock* b = v->block;
    if (v->isElement || b->dimensions != 0 || (b->type != TypeCode::Int && b->type != TypeCode::Float)) return;
    if ((Numbers.count + 1) * 2 > Numbers.capacity) GrowNumberBlocks();
    uint32_t j = NumberKey(b) & (Numbers.capacity - 1);
    while (DataBlock* held = Numbers.slots[j]) {
        if (SameNumber(held, b)) {
            RetainBlock(held);
            v->block = held;
            ReleaseBlock(b);
            return;
        }
        j = (j + 1) & (Numbers.capacity - 1);
    }
    RetainBlock(b);
    Numbers.slots[j] = b;
    ++Numbers.count;
}

// Gives back the table's references (the blocks stay with the tokens that hold them).
void ForgetNumberBlocks() {
    for (uint32_t i = 0; i < Numbers.capacity; ++i)
        if (Numbers.slots[i] != nullptr) ReleaseBlock(Numbers.slots[i]);
    free(Numbers.slots);
    Numbers = NumberBlocks{nullptr, 0, 0};
}

char* ScanNumber(char* p) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    const char* end = nullptr;
    if (!ParseLiteral(v, p, false, &end) || end <= p) {
        // A digit always reads as a number; keep going rather than loop if it did not.
        DestroyVariable(v, true);
        return p + 1;
    }
    ShareNumberBlock(v);
    Emit(TokenCode::Value)->value.variable = v;
    return const_cast<char*>(end);
}

// ---- Names ---------------------------------------------------------------------------------------
// A name at p..end: keyword, macro, goto target, member name or plain name. Returns the
// position to scan on (inside a macro text when one was opened).
char* ScanName(char* p, char* end) {
    size_t length = static_cast<size_t>(end - p);
    if (int32_t code = KeywordCode(p, length)) {
        Emit(code);
        return end;
    }
    if (const char* text = FindMacro(p, length)) {
        if (State.macroDepth >= Limits::MacroNesting) ReportError(67);
        CurrentReader->position = end;
        CurrentReader = OpenTextReader(CurrentReader, text, strlen(text));
        ++State.macroDepth;
        return CurrentReader->position;
    }
    CodeToken* previous = Previous(State.cur);
    int32_t previousCode = CodeOf(previous);
    if ((previousCode == TokenCode::Goto || previousCode == TokenCode::Member) &&
        previous->value.text == nullptr) {
        Emit(previousCode)->value.text = CopyString(p, length);
        DeleteToken(previous, true);
        return end;
    }
    Emit(TokenCode::Name)->value.text = CopyString(p, length);
    return end;
}

// ---- Brackets and colons ---------------------------------------------------------------------------
void OpenParenthesis() {
    CodeToken* previous = Previous(State.cur);
    if (CodeOf(previous) == TokenCode::Name) {
        previous->code = TokenCode::Call;
        ++Scope()->callCount;
    } else {
        Emit(TokenCode::GroupOpen);
        ++Scope()->groupingCount;
    }
}

void CloseParenthesis() {
    FunctionScope* scope = Scope();
    CodeToken* open = FindOpening(State.cur->prev, TokenCode::GroupOpen, TokenCode::Call,
                                  scope->openingBrace);
    if (open == nullptr) ReportError(27, scope->name);
    CodeToken* close;
    if (open->code == TokenCode::GroupOpen) {
        close = Emit(TokenCode::GroupClose);
        --scope->groupingCount;
    } else {
        close = Emit(TokenCode::CallClose);
        --scope->callCount;
        // The commas of this call's own level separate its arguments.
        CodeToken* t = close->prev;
        while (t != open) {
            if (t->link != nullptr) {
                t = t->link->prev;
            } else {
                if (t->code == TokenCode::Comma) t->code = TokenCode::ArgumentComma;
                t = t->prev;
            }
        }
    }
    Link(open, close);
}

void CloseBracket() {
    FunctionScope* scope = Scope();
    CodeToken* open = FindOpening(State.cur->prev, TokenCode::IndexOpen, TokenCode::IndexOpen,
                                  scope->openingBrace);
    if (open == nullptr) ReportError(28, scope->name);
    Link(open, Emit(TokenCode::IndexClose));
    --scope->arrayCount;
}

void OpenBrace() {
    CodeToken* brace = Emit(TokenCode::BlockOpen);
    BeginFunction(brace);
    ++Scope()->blockCount;
}

void CloseBrace() {
    FunctionScope* scope = Scope();
    // The scope's own opening brace is an unmatched "{" too, so the search always ends.
    CodeToken* open = FindOpening(State.cur->prev, TokenCode::BlockOpen, TokenCode::BlockOpen, nullptr);
    --scope->blockCount;
    if (open == scope->openingBrace) {
        if (!State.inFunction) ReportError(26, scope->name);
        CodeToken* close = State.cur;
        close->code = TokenCode::BlockClose;
        close->next = nullptr;
        Link(open, close);
        EndFunction();
        return;
    }
    Link(open, Emit(TokenCode::BlockClose));
}

void Colon() {
    FunctionScope* scope = Scope();
    CodeToken* previous = Previous(State.cur);
    int32_t code = CodeOf(previous);
    if (code == TokenCode::Name) {
        // A statement starts after else, do and default (its colon dropped) as after ";".
        int32_t before = CodeOf(Previous(previous));
        if (before < 20 || before == TokenCode::Member || before == TokenCode::Else || before == TokenCode::Do ||
            before == TokenCode::Default) {
            previous->code = TokenCode::Label;
            return;
        }
    }
    if (code == TokenCode::Default) return;
    if (code == TokenCode::Case) ReportError(23, scope->name);
    if ((code == TokenCode::Name || code == TokenCode::Value) &&
        CodeOf(Previous(previous)) == TokenCode::Case)
        return;
    if (code == TokenCode::GroupClose && CodeOf(Previous(previous->link)) == TokenCode::Case) return;
    CodeToken* question = FindOpening(previous, TokenCode::Question, TokenCode::Question,
                                      scope->openingBrace);
    if (question == nullptr) ReportError(24, scope->name);
    Link(question, Emit(TokenCode::ConditionalColon));
    --scope->conditionalCount;
}

// ---- The scanner -------------------------------------------------------------------------------------
// Emits an operator and applies the "=" that may follow it; returns the position after it.
char* Operator(char* p, int32_t code) {
    CodeToken* t = Emit(code);
    if (*p == '=') {
        if (int32_t compound = CompoundCode(code)) {
            t->code = compound;
            ++p;
        }
    }
    return p;
}

void ScanSource() {
    char* p = CurrentReader->position;
    for (;;) {
        char c = *p;
        if (c == '\0') {
            if (!NextLine()) return;
            p = CurrentReader->position;
            continue;
        }
        if (State.commentDepth > 0) {
            if (c == '*' && p[1] == '/') {
                --State.commentDepth;
                p += 2;
            } else if (c == '/' && p[1] == '*') {
                ++State.commentDepth;
                p += 2;
            } else {
                ++p;
            }
            continue;
        }
        if (IsDigit(c)) {
            p = ScanNumber(p);
            continue;
        }
        switch (ClassOf(c)) {
        case Blank:
            ++p;
            continue;
        case NameChar: {
            char* end = p + 1;
            while (ClassOf(*end) == NameChar) ++end;
            p = ScanName(p, end);
            continue;
        }
        default:
            break;
        }
        char next = p[1];
        if (next == c) {
            // Pairs of the same character.
            int32_t pair = 0;
            switch (c) {
            case '&': pair = TokenCode::LogicalAnd; break;
            case '|': pair = TokenCode::LogicalOr; break;
            case '+': pair = TokenCode::Increment; break;
            case '-': pair = TokenCode::Decrement; break;
            case '<': pair = TokenCode::ShiftLeft; break;
            case '>': pair = TokenCode::ShiftRight; break;
            case '=': pair = TokenCode::Equal; break;
            case '/':
                p += strlen(p);  // a line comment ends the line
                continue;
            default: break;
            }
            if (pair != 0) {
                p = Operator(p + 2, pair);
                continue;
            }
        }
        ++p;
        switch (c) {
        case '!': p = Operator(p, TokenCode::Not); break;
        case '%': p = Operator(p, TokenCode::Remainder); break;
        case '&': p = Operator(p, TokenCode::BitAnd); break;
        case '^': p = Operator(p, TokenCode::BitXor); break;
        case '|': p = Operator(p, TokenCode::BitOr); break;
        case '~': p = Operator(p, TokenCode::Complement); break;
        case '<': p = Operator(p, TokenCode::Less); break;
        case '>': p = Operator(p, TokenCode::Greater); break;
        case '=': p = Operator(p, TokenCode::Assign); break;
        case ';': Emit(TokenCode::Semicolon); break;
        case ',': Emit(TokenCode::Comma); break;
        case '?':
            Emit(TokenCode::Question);
            ++Scope()->conditionalCount;
            break;
        case '*':
            if (*p == '/') ReportError(22);
            p = Operator(p, TokenCode::Multiply);
            break;
        case '/':
            if (*p == '*') {
                State.commentDepth = 1;
                ++p;
            } else {
                p = Operator(p, TokenCode::Divide);
            }
            break;
        case '+':
        case '-': {
            bool binary = EndsOperand(CodeOf(Previous(State.cur)));
            int32_t code = c == '+' ? (binary ? TokenCode::Add : TokenCode::UnaryPlus)
                                    : (binary ? TokenCode::Subtract : TokenCode::UnaryMinus);
            p = Operator(p, code);
            break;
        }
        case '.':
            if (IsDigit(*p)) p = ScanNumber(p - 1);
            else Emit(TokenCode::Member);
            break;
        case '"':
        case '\'':
        case '`':
            p = ScanQuoted(p - 1);
            break;
        case '(': OpenParenthesis(); break;
        case ')': CloseParenthesis(); break;
        case '[':
            Emit(TokenCode::IndexOpen);
            ++Scope()->arrayCount;
            break;
        case ']': CloseBracket(); break;
        case '{': OpenBrace(); break;
        case '}': CloseBrace(); break;
        case ':': Colon(); break;
        case '#': {
            SourceReader* before = CurrentReader;
            before->position = p - 1;
            DispatchDirective(before);
            if (CurrentReader != before) {
                WriteFileMarker(CurrentReader->fileName);
                WriteLineMarker(CurrentReader->lineNumber);
            }
            p = CurrentReader->position;
            break;
        }
        default: break;
        }
    }
}

}  // namespace

CodeToken* NewToken(CodeToken* after) {
    CodeToken* t = AllocateToken();
    t->code = TokenCode::Empty;
    t->value.pointer = nullptr;
    t->link = nullptr;
    t->prev = after;
    t->next = nullptr;
    if (after != nullptr) {
        t->next = after->next;
        if (after->next != nullptr) after->next->prev = t;
        after->next = t;
    }
    return t;
}

void DeleteToken(CodeToken* token, bool freeRecord) {
    if (token->prev != nullptr) token->prev->next = token->next;
    if (token->next != nullptr) token->next->prev = token->prev;
    // Error locations start from LastVisitedToken: hand it to a neighbour still in the list.
    if (LastVisitedToken == token) LastVisitedToken = token->prev != nullptr ? token->prev : token->next;
    switch (token->code) {
    case TokenCode::FileMarker:
    case TokenCode::Name:
    case TokenCode::Label:
    case TokenCode::Goto:
    case TokenCode::Call:
    case TokenCode::Member:
        free(token->value.text);
        break;
    case TokenCode::Value:
        if (token->value.variable != nullptr && token->value.variable->name == nullptr)
            DestroyVariable(token->value.variable, true);
        break;
    default:
        break;
    }
    token->value.pointer = nullptr;
    token->prev = token->next = token->link = nullptr;
    if (freeRecord) {
        token->code = TokenCode::Empty;
        token->next = FreeTokens;
        FreeTokens = token;
    }
}

void ForgetCompiledCode() {
    // Readers an error left open, innermost first (a macro reader shares its parent's name).
    while (SourceReader* r = CurrentReader) {
        CurrentReader = r->parent;
        FreeReader(r);
    }
    free(State.global.name);
    free(State.function.name);
    State = Compilation{};
    ForgetNumberBlocks();
    for (TokenChunk* chunk = Chunks; chunk != nullptr;) {
        size_t used = chunk == Chunks ? ChunkUsed : Limits::TokenChunk;
        for (size_t i = 0; i < used; ++i) {
            CodeToken* t = &chunk->tokens[i];
            if (t->code == TokenCode::Empty) continue;  // free or never written
            t->prev = t->next = nullptr;  // every token goes: no neighbour to mend
            DeleteToken(t, false);
        }
        TokenChunk* previous = chunk->previous;
        free(chunk);
        chunk = previous;
    }
    Chunks = nullptr;
    ChunkUsed = Limits::TokenChunk;
    FreeTokens = nullptr;
    LastVisitedToken = nullptr;
    CompileFile = nullptr;
    CompileLine = 0;
}

char* CompileProgram(const char* sourceName) {
    char* foundPath = nullptr;
    CurrentReader = OpenMainSource(sourceName, &foundPath);
    State = Compilation{};
    CodeToken* globalBrace = NewToken(nullptr);
    globalBrace->code = TokenCode::BlockOpen;
    State.global = FunctionScope{1, 0, 0, 0, 0, DuplicateString("_GlobalInitialization"), globalBrace};
    State.cur = NewToken(globalBrace);
    WriteFileMarker(CurrentReader->fileName);
    WriteLineMarker(CurrentReader->lineNumber);

    ScanSource();

    if (State.commentDepth > 0) ReportError(30);
    if (State.inFunction) ReportError(31, State.function.name);
    CodeToken* close = State.cur;
    close->code = TokenCode::BlockClose;
    Link(globalBrace, close);
    --State.global.blockCount;
    CloseScope(&State.global);
    ForgetNumberBlocks();
    FreeReader(CurrentReader);
    CurrentReader = nullptr;
    CompileFile = nullptr;
    return foundPath;
}
