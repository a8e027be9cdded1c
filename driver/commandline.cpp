// driver/commandline.cpp — the command line: source text or script name and arguments, the
// prompt, the default extension, the usage screen. Relies on the layer's information blocks.
#include "driver/commandline.h"

#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/text.h"
#include "compiler/source.h"
#include "platform/files/handles.h"
#include "platform/process/process.h"

namespace {

// The extension a script file has (shown in the usage screen), and the one added to a script
// name without extension: in lower case, as names are written here, so that a file that cannot
// be found is named as the search tried it (names are matched ignoring case anyway).
constexpr char DefaultExtension[] = "QEL";
constexpr char AddedExtension[] = "qel";

// The characters that make a command-line word source code rather than a file name.
constexpr char OperatorSet[] = "+-<>&|=!*/%^~?:,{};()[].#'\"`";
static_assert(sizeof(OperatorSet) - 1 == 28, "the operator set has 28 characters");

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsOperatorCharacter(char c) { return c != '\0' && strchr(OperatorSet, c) != nullptr; }

// '/' separates directories on this system, so it counts as a path character in both tests
// of the default-extension decision, as '\' does.
bool LooksLikeFileName(const char* word) {
    for (const char* p = word; *p != '\0'; ++p)
        if (IsOperatorCharacter(*p) && *p != ':' && *p != '.' && *p != '/') return false;
    return true;
}
bool StartsLikeSourceText(const char* word) { return IsOperatorCharacter(word[0]) && word[0] != '/'; }

CommandTextRange TrimOnce(CommandTextRange t) {
    while (t.length > 0 && IsBlank(t.text[0])) ++t.text, --t.length;
    while (t.length > 0 && IsBlank(t.text[t.length - 1])) --t.length;
    return t;
}

// Drops surrounding blanks, then one pair of enclosing quotes (and the blanks inside them).
CommandTextRange TrimAndUnquote(CommandTextRange t) {
    t = TrimOnce(t);
    if (t.length > 1 && (t.text[0] == '"' || t.text[0] == '\'') && t.text[t.length - 1] == t.text[0]) {
        ++t.text;
        t.length -= 2;
        t = TrimOnce(t);
    }
    return t;
}

// Reads one line (without its line break) into a buffer that starts at the fixed prompt size
// and grows as the line needs, so a long line is kept whole. Null at end of input.
const char* ReadPromptLine(FILE* input, uint32_t* length) {
    static char fixedBuffer[Limits::PromptBuffer];
    static char* buffer = fixedBuffer;
    static size_t capacity = sizeof(fixedBuffer);
    size_t n = 0;
    int c = getc(input);
    if (c == EOF) return nullptr;
    for (; c != EOF && c != '\n'; c = getc(input)) {
        if (n + 1 >= capacity) {
            if (capacity > UINT32_MAX / 4) ReportError(67);
            size_t grown = capacity * 2;
            char* bigger = static_cast<char*>(CheckedRealloc(buffer == fixedBuffer ? nullptr : buffer, grown));
            if (buffer == fixedBuffer) memcpy(bigger, fixedBuffer, n);
            buffer = bigger;
            capacity = grown;
        }
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    *length = static_cast<uint32_t>(n);
    return buffer;
}

// Splits a typed line into words: a word in double quotes runs to the next quote (or the end)
// without the quotes, any other word to the next blank.
char** SplitTypedLine(const char* program, CommandTextRange t, int* count) {
    size_t slots = 2;
    for (uint32_t i = 0; i < t.length; ++i)
        if (IsBlank(t.text[i]) || t.text[i] == '"') ++slots;
    auto** vector = static_cast<char**>(CheckedAlloc((slots + 1) * sizeof(char*)));
    int n = 0;
    vector[n++] = DuplicateString(program);
    uint32_t i = 0;
    while (i < t.length) {
        uint32_t start, end;
        if (t.text[i] == '"') {
            start = ++i;
            while (i < t.length && t.text[i] != '"') ++i;
            end = i;
            if (i < t.length) ++i;  // the closing quote
        } else {
            start = i;
            while (i < t.length && !IsBlank(t.text[i])) ++i;
            end = i;
        }
        vector[n++] = CopyString(t.text + start, end - start);
        while (i < t.length && IsBlank(t.text[i])) ++i;
    }
    vector[n] = nullptr;
    *count = n;
    return vector;
}

bool NeedsDefaultExtension(int argc, char** argv) {
    if (argc < 2 || !LooksLikeFileName(argv[1])) return false;
    // An existing file is the script as it is named; "-" is standard input.
    if (strcmp(argv[1], StandardInputName) == 0) return false;
    if (char* existing = FindExistingScript(argv[1])) {
        free(existing);
        return false;
    }
    PathParts parts = SplitPath(argv[1]);
    if (parts.nameLength == 0 || parts.extensionLength != 0) return false;
    return argc == 2 || !StartsLikeSourceText(argv[2]);
}

char** AddDefaultExtension(int argc, char** argv) {
    auto** vector = static_cast<char**>(CheckedAlloc((static_cast<size_t>(argc) + 1) * sizeof(char*)));
    for (int i = 0; i < argc; ++i) vector[i] = DuplicateString(argv[i]);
    size_t length = strlen(argv[1]);
    char* name = static_cast<char*>(CheckedAlloc(length + sizeof(AddedExtension) + 1));
    memcpy(name, argv[1], length);
    name[length] = '.';
    memcpy(name + length + 1, AddedExtension, sizeof(AddedExtension));
    free(vector[1]);
    vector[1] = name;
    vector[argc] = nullptr;
    return vector;
}

// ---- Options ----------------------------------------------------------------------------
// The options stand before the script (or the source text) and are taken off the argument
// vector and the argument text; the first argument that is none ends them.
enum class OptionOutcome : uint8_t {
    Taken = 0,     // done; the next argument may be another option
    Answered = 1,  // the option was the whole job (the usage screen, the version): nothing runs
};

OptionOutcome ShowHelp(const char*) {
    ShowUsage();
    return OptionOutcome::Answered;
}

OptionOutcome ShowVersion(const char*) {
    PrintMessage(1, Limits::VersionMajor, Limits::VersionMinor, Limits::ReleaseLabel);
    return OptionOutcome::Answered;
}

// --messages=gnu (the tool form) or --messages=default; any other form is message 122.
OptionOutcome ChooseMessages(const char* value) {
    MessageForm form;
    if (!MessageFormNamed(value, &form)) ReportError(122, value);
    SetMessageForm(form);
    return OptionOutcome::Taken;
}

// --check: the arguments after the options are files to check, not a script to run.
OptionOutcome AskCheck(const char*) {
    CheckWanted = true;
    return OptionOutcome::Taken;
}

OptionOutcome AskStrict(const char*) {
    CheckStrict = true;
    return OptionOutcome::Taken;
}

struct OptionRow {
    const char* name;                         // the whole argument, or its start up to "="
    OptionOutcome (*apply)(const char* value);  // value: the text after "=" (empty without)
};
constexpr OptionRow Options[] = {
    {"--help", ShowHelp},               // the usage screen
    {"-h", ShowHelp},                   // the same
    {"--version", ShowVersion},         // the banner line
    {"--messages=", ChooseMessages},    // the form of the error reports
    {"--check", AskCheck},              // check the files named after the options
    {"--strict", AskStrict},            // with --check: a warning fails the check too
};

// The row argument names: the name exactly, or (for a name ending in "=") its start.
const OptionRow* FindOption(const char* argument) {
    for (const OptionRow& row : Options) {
        size_t length = strlen(row.name);
        bool prefix = row.name[length - 1] == '=';
        if (prefix ? strncmp(argument, row.name, length) == 0 : strcmp(argument, row.name) == 0) return &row;
    }
    return nullptr;
}

// Applies the leading options of argv and takes them off the vector (a new one, rebuilt) and
// off the argument text *text (whose words are argv[1] ... joined by single blanks). False when
// an option answered and nothing runs.
bool TakeOptions(int* argc, char*** argv, bool* rebuilt, const char** text) {
    int taken = 0;
    while (taken + 1 < *argc) {
        const char* argument = (*argv)[taken + 1];
        const OptionRow* row = FindOption(argument);
        if (row == nullptr) break;
        const char* value = strchr(argument, '=');
        if (row->apply(value != nullptr ? value + 1 : "") == OptionOutcome::Answered) return false;
        ++taken;
        size_t length = strlen(argument);
        *text += strncmp(*text, argument, length) == 0 ? length : strlen(*text);
        if (**text == ' ') ++*text;
    }
    if (taken == 0) return true;
    int count = *argc - taken;
    auto** vector = static_cast<char**>(CheckedAlloc((static_cast<size_t>(count) + 1) * sizeof(char*)));
    vector[0] = DuplicateString((*argv)[0] != nullptr ? (*argv)[0] : "");
    for (int i = 1; i < count; ++i) vector[i] = DuplicateString((*argv)[i + taken]);
    vector[count] = nullptr;
    if (*rebuilt) FreeArgumentVector(*argc, *argv);
    *argc = count;
    *argv = vector;
    *rebuilt = true;
    return true;
}

// Standard input is a terminal (the console device), where a person types at the prompt.
bool StandardInputIsTerminal() {
    ULONG type, attribute;
    return DosQueryHType(0, &type, &attribute) == NO_ERROR && type == HANDTYPE_DEVICE &&
           (attribute & (DEVATTR_STDIN | DEVATTR_STDOUT)) != 0;
}

}  // namespace

char* ScriptNameAsRun(const char* name) {
    char program[] = "tamro";
    char* argv[] = {program, const_cast<char*>(name), nullptr};
    if (!NeedsDefaultExtension(2, argv)) return DuplicateString(name);
    char** named = AddDefaultExtension(2, argv);
    char* result = named[1];
    free(named[0]);
    free(named);
    return result;
}

bool CheckWanted = false;
bool CheckStrict = false;

bool ProcessCommandText(const char* text, int* argc, char*** argv, bool* rebuilt,
                        WithoutArguments without, FILE* input) {
    CommandText = CommandTextRange{"", 0};
    if (!TakeOptions(argc, argv, rebuilt, &text)) {
        CheckWanted = false;  // --help or --version was the whole job
        return false;
    }
    if (CheckWanted) return false;
    CommandText = TrimAndUnquote(CommandTextRange{text, static_cast<uint32_t>(strlen(text))});
    if (CommandText.length == 0 && without == WithoutArguments::PromptAtTerminal)
        without = StandardInputIsTerminal() ? WithoutArguments::Prompt : WithoutArguments::ReadScript;
    if (CommandText.length == 0 && without == WithoutArguments::ReadScript) {
        // A script piped or redirected in is run whole, as "-" runs it.
        CommandText = CommandTextRange{StandardInputName, static_cast<uint32_t>(strlen(StandardInputName))};
    } else if (CommandText.length == 0 && without == WithoutArguments::Prompt) {
        ShowUsage();
        fputs("\nCode: ", stdout);
        fflush(stdout);
        uint32_t length;
        const char* line = ReadPromptLine(input, &length);
        if (line != nullptr) CommandText = TrimAndUnquote(CommandTextRange{line, length});
    }
    if (CommandText.length > 0 && *argc < 2) {
        const char* program = (*argc > 0 && (*argv)[0] != nullptr) ? (*argv)[0] : "";
        int count;
        char** vector = SplitTypedLine(program, CommandText, &count);
        if (*rebuilt) FreeArgumentVector(*argc, *argv);
        *argc = count;
        *argv = vector;
        *rebuilt = true;
    }
    if (NeedsDefaultExtension(*argc, *argv)) {
        char** vector = AddDefaultExtension(*argc, *argv);
        if (*rebuilt) FreeArgumentVector(*argc, *argv);
        *argv = vector;
        *rebuilt = true;
    }
    return CommandText.length > 0 || *argc > 1;
}

bool ProcessCommandLine(int* argc, char*** argv, bool* rebuilt, bool allowPrompt) {
    PIB* process;
    APIRET rc = DosGetInfoBlocks(nullptr, &process);
    if (rc != NO_ERROR) ReportError(117, static_cast<int>(rc));
    // The argument text follows the program name in the command-line block.
    const char* arguments = process->pib_pchcmd + strlen(process->pib_pchcmd) + 1;
    WithoutArguments without = allowPrompt ? WithoutArguments::PromptAtTerminal : WithoutArguments::RunNothing;
    return ProcessCommandText(arguments, argc, argv, rebuilt, without, stdin);
}

void FreeArgumentVector(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) free(argv[i]);
    free(argv);
}

void ShowUsage() {
    PrintMessage(1, Limits::VersionMajor, Limits::VersionMinor, Limits::ReleaseLabel);
    PrintMessage(5);
    PrintMessage(6);
    PrintMessage(7, DefaultExtension);
    PrintMessage(8, "CMD", "GOTO TAMRO_EXIT", ":TAMRO_EXIT");
    PrintMessage(9, "CMD", "SIGNAL TAMRO_EXIT", "TAMRO_EXIT:");
    PrintMessage(10);
    PrintMessage(11);
    PrintMessage(12);
    PrintMessage(2);
    PrintMessage(3);
    PrintMessage(4);
}
