// base/messages.cpp — the message table, the fatal error report and the hooks of the ways out.
// Relies on the C library only; the location and the exits come from the installed hooks.
#include "base/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/limits.h"

// Turns a message number and its arguments into text and sends it to standard output, to a buffer,
// or to standard error in one of two forms. A fatal error goes through ReportError, which gives up
// at once if ErrorInProgress is set, then offers the text to an installed catcher, and otherwise
// writes the report and ends through AbortProgram. The location and both exits are reached through
// function pointers that start as null and are tested before each call, so errors before start-up
// is finished still end the process. Reports that let the program go on share the same writers but
// bypass the catcher and the exits.
int ErrorInProgress = 0;

namespace {

// The index is the message number, so an entry may not be moved or removed without renumbering its
// callers. Each text is a printf format, and callers must pass arguments of matching type and
// order: message 21 takes a string, a character, a string and a character. A new message also
// needs a larger Limits::MessageCount; an entry left out at the end would be null and stop the
// build at the assertion below.
constexpr const char* MessageTable[Limits::MessageCount] = {
    /*   0 */ nullptr,  // not used
    /*   1 */ "Tamro: Qel interpreter version %d.%03d.%s\n",
    /*   2 */ "\nTamro is an open-source interpreter project; see README.md for documentation.\n",
    /*   3 */ "Report problems through the project's issue tracker, with the script and its output.\n",
    /*   4 */ "This program comes with no warranty of any kind.\n",
    /*   5 */ "\n\nSYNTAX: tamro <SourceCode> | <<ExecutableFile | BatchFile | -> arg1 arg2 arg3 ...>\nWhere:\n",
    /*   6 */ "   SourceCode - Text code to be interpreted by Tamro\n",
    /*   7 */ "   ExecutableFile - Executable text file ending with the extension \"%s\"\n",
    /*   8 */ "   BatchFile - File ending with extension \"%s\" will be executed between\n               \"%s\" and \"%s\".\n",
    /*   9 */ "   RexxFile - If the file with extension \"%s\" is a REXX file, then will\n              execute code between \"%s\" and \"%s\".\n",
    /*  10 */ "   -         - the script read from standard input\n   arg1 ...  - arguments passed to main(argc,argv) in the Executable or Batch\n\n",
    /*  11 */ "Examples: tamro HelloW.qel\n",
    /*  12 */ "          tamro 'printf(\"Hello World!\\n\")'\n"
                  "Without arguments, tamro runs the script on standard input; at a terminal it\n"
                  "reads one line of code at the \"Code: \" prompt.\n"
                  "\nOptions, before the script:\n"
                  "   --check FILE.. - every error and warning of the files, without running them;\n"
                  "                    exit code 1 after an error\n"
                  "   --strict       - with --check, exit code 1 after a warning too\n"
                  "   --messages=gnu - errors as PATH:LINE: error N: TEXT; also TAMRO_MESSAGES=gnu\n"
                  "   --help, -h     - this screen\n"
                  "   --version      - the version line\n",
    /*  13 */ "Calling exit recursively.",
    /*  14 */ "Unrecognized Preprocessor Directive \"%s\".",
    /*  15 */ "Invalid parameter %d declaration for function: %s.",
    /*  16 */ "block",
    /*  17 */ "function call",
    /*  18 */ "grouping",
    /*  19 */ "array",
    /*  20 */ "conditional",
    /*  21 */ "Unmatched %s \"%c\" in function \"%s\"; \"%c\" expected.",
    /*  22 */ "End comment (\"*/\") found, but no begin comment (\"/*\").",
    /*  23 */ "CASE statement without value in function \"%s\".",
    /*  24 */ "No matching conditional \"?\" for \":\" in function \"%s\".",
    /*  25 */ nullptr,  // not used
    /*  26 */ "Mismatched \"}\" in function \"%s\".",
    /*  27 */ "No matching \"(\" for \")\" in function \"%s\".",
    /*  28 */ "No matching array \"[\" for \"]\" in function \"%s\".",
    /*  29 */ "No terminating <%c> for string %s.",
    /*  30 */ "End-comment (\"*/\") never found.",
    /*  31 */ "Function %s is unfinished.",
    /*  32 */ "Error evaluating call argument %d.",
    /*  33 */ "Could not evaluate array index",
    /*  34 */ "Variable is not an array.",
    /*  35 */ "Structure member name not provided.",
    /*  36 */ "Variable is not a structure.",
    /*  37 */ "Could not evaluate conditional expression.",
    /*  38 */ "Could not evaluate expression. Check variables and function return values.",
    /*  39 */ "Expression in parentheses did not evaluate.",
    /*  40 */ "Code following unary operator did not evaluate.",
    /*  41 */ "Conditional expression did not evaluate.",
    /*  42 */ "Conditional missing \":\".",
    /*  43 */ "AND (&&) or OR (||) expression did not evaluate.",
    /*  44 */ "Could not locate function \"%s\".",
    /*  45 */ "Expected parameter %d has not been passed to function \"%s\".",
    /*  46 */ "Label \"%s\" not found to go to.",
    /*  47 */ "Cannot add arrays.",
    /*  48 */ nullptr,  // not used
    /*  49 */ "Cannot divide by zero.",
    /*  50 */ "Operation not valid on an array.",
    /*  51 */ "Operation not valid on a structure.",
    /*  52 */ "Variable must be an Lvalue.",
    /*  53 */ "Binary Op needs first operand.",
    /*  54 */ "Unable to open source file \"%s\" for reading.",
    /*  55 */ "Initial \"<\" not found for #INCLUDE directive.",
    /*  56 */ "Terminating \"%c\" not found for #INCLUDE directive.",
    /*  57 */ "Too many arguments to #include directive.",
    /*  58 */ "Cannot pop %d variables deep when stack contains %d.",
    /*  59 */ "Cannot peek %d variables deep when stack contains %d.",
    /*  60 */ "\"while\" not found after \"do\" statement.",
    /*  61 */ "for statement must meet format \"for(initialization;test;inc/dec-crement) statement\".",
    /*  62 */ "Need expression after switch statement.",
    /*  63 */ "\"{\" must follow switch statement.",
    /*  64 */ "Could not evaluate CASE expression.",
    /*  65 */ "Need Goto Label.",
    /*  66 */ "Do not know how to evaluate code type %04X here.",
    /*  67 */ "Insufficient Memory to continue operation.",
    /*  68 */ "Error near: File \"%s\", Line Number %u\n",
    /*  69 */ "Cannot evaluate Boolean value of a structure.",
    /*  70 */ "Variable \"%s\" is undefined.",
    /*  71 */ "Function returned no value (void), or variable is undefined.",
    /*  72 */ "Cannot set Array to lower dimension.",
    /*  73 */ "Cannot change variable type if it is an element of array.",
    /*  74 */ "Element in array initialization did not evaluate.",
    /*  75 */ "An element of an array has a different dimension than its first element.",
    /*  76 */ "Comma (,) expected between elements of array initialization.",
    /*  77 */ "Operation not valid with floating-point number.",
    /*  78 */ "Must not be an array",
    /*  79 */ "Array span Maximum index must be 0 or positive.",
    /*  80 */ "Array span Minimum index must be 0 or negative.",
    /*  81 */ "File variable is not valid",
    /*  82 */ "Unknown Format Type Specifier \"%c\" in ?printf string.",
    /*  83 */ "Zero width is invalid.",
    /*  84 */ "\"]\" character not found in scanf format string.",
    /*  85 */ "Unrecognized Type character \"%c\" in ?scanf format.",
    /*  86 */ "Assertion Failed:",
    /*  87 */ "Invalid VA_LIST.",
    /*  88 */ "va_start(): variable not in parameter list",
    /*  89 */ "Invalid fpos_t structure to fsetpos().",
    /*  90 */ "qsort compare function must return an integer.",
    /*  91 */ "qsort element count is bigger than array.",
    /*  92 */ "Unrecognized spawn() mode %d.",
    /*  93 */ "Cannot convert the %d spawn parameter to a string.",
    /*  94 */ "Parameter to pointer() must be numeric or 1-dimensional numeric array.",
    /*  95 */ "DosQProcStatus() error %d.",
    /*  96 */ "Calling bit-size must be BIT32 or BIT16.",
    /*  97 */ "Calling convention must be CDECL, PASCAL, or STDCALL.",
    /*  98 */ "Error %d loading dll module \"%s\".",
    /*  99 */ "Specified procedure may only be accessed via the CallGate form of DynamicLink().",
    /* 100 */ "Error %d getting procedure address.",
    /* 101 */ "Invalid type for parameter %d; must be number, unknown, byte array or blob.",
    /* 102 */ "somMethod() doesn't work in this beta.  Sorry.",
    /* 103 */ "Error %d: Unable to start Tamro2PM.exe from same directory as Tamro executable.",
    /* 104 */ "Error %d: Unable to communicate with Tamro2PM.exe.",
    /* 105 */ "Must be a whole number",
    /* 106 */ "Must be numeric",
    /* 107 */ "Must be LONG",
    /* 108 */ "Must be an array of characters",
    /* 109 */ "Must be an array",
    /* 110 */ "Must be a structure",
    /* 111 */ "Error with parameter %d to function \"%s\": %s.",
    /* 112 */ "Invalid parameter count %d passed to function \"%s\".",
    /* 113 */ "BLOb type %d is invalid.",
    /* 114 */ "The buffer size you specified is bigger than its source.",
    /* 115 */ "You specified reading more bytes than the BLOb contains.",
    /* 116 */ "Negative offsets are invalid on a BLOb; you specified %d.",
    /* 117 */ "Error %d returned from DosGetInfoBlocks()",
    /* 118 */ "Error parsing Environment Variable \"%s\".",
    /* 119 */ "Memory at address 0x%08X cannot be %s.",
    /* 120 */ "Include files nested more than %d deep; \"%s\" is not included.",
    /* 121 */ "More than %d MB of source text; \"%s\" is not read further.",
    /* 122 */ "Unknown form of messages \"%s\"; --messages= takes gnu or default.",
    /* 123 */ "Procedure %s of dll module \"%s\" faulted (%s).",
    /* 124 */ "Cannot write to %s: %s.",
    /* 125 */ "Unable to open source file \"%s\" for reading: %s.",
    /* 126 */ "Error %d: Unable to start Tamro2PM.exe: %s.",
    /* 127 */ "Error %d: Unable to communicate with Tamro2PM.exe: %s.",
};

// Evaluated by the compiler alone, so a gap in the table stops the build instead of handing a null
// format to printf at run time.
consteval bool TableIsComplete() {
    // The comparison fails in both directions: a null at 26 gives true != false, and a text at 25
    // gives false != true. Number 0 is left out of the loop and tested by the return.
    for (int n = 1; n < Limits::MessageCount; ++n)
        if ((MessageTable[n] == nullptr) != (n == 25 || n == 48)) return false;
    return MessageTable[0] == nullptr;
}
static_assert(TableIsComplete(), "every message of the table except 25 and 48 has a text");

}  // namespace

// No range check: n must lie in 0..127, and 0, 25 and 48 give null, which must not be used as a
// format. The functions below index the table under the same rule.
const char* GetMessageText(int n) { return MessageTable[n]; }

// Adds no line break of its own; the texts meant for this function carry theirs.
void PrintMessage(int n, ...) {
    va_list args;
    va_start(args, n);
    vfprintf(stdout, MessageTable[n], args);
    va_end(args);
}

namespace {
// Null means not installed. Each setter replaces the previous pointer, so only one handler of a
// kind is in force at a time.
ErrorLocator Locator = nullptr;
FatalExitHandler FatalExit = nullptr;
ProgramExitHandler ProgramExit = nullptr;
ErrorCatcher Catcher = nullptr;
}  // namespace

void SetErrorCatcher(ErrorCatcher catcher) { Catcher = catcher; }

// vsnprintf writes at most size - 1 characters and the terminating zero, so size must be at least
// 1 for the buffer to be terminated. Its result is dropped, so the caller is not told when the
// text was cut.
void FormatMessage(char* buffer, size_t size, int n, ...) {
    va_list args;
    va_start(args, n);
    vsnprintf(buffer, size, MessageTable[n], args);
    va_end(args);
}

void SetErrorLocator(ErrorLocator locator) { Locator = locator; }
void SetFatalExit(FatalExitHandler handler) { FatalExit = handler; }
void SetProgramExit(ProgramExitHandler handler) { ProgramExit = handler; }

// Without a locator the two outputs are left untouched, so a caller must go by the result and not
// by what the variables hold.
bool GetErrorLocation(const char** fileName, uint32_t* lineNumber) {
    return Locator != nullptr && Locator(fileName, lineNumber);
}

// The handler receives report, but the fallback ends with 1 whatever its value. That fallback also
// keeps the noreturn promise if a handler comes back.
void AbortProgram(int report) {
    if (FatalExit != nullptr) FatalExit(report);
    exit(1);  // before start-up installed the sequence (or if it returned)
}

// Same pattern as AbortProgram, except that the fallback passes the caller's code on.
void ExitProgram(int32_t code) {
    if (ProgramExit != nullptr) ProgramExit(code);
    exit(code);
}

namespace {

// Read by ReportError and WriteErrorReport to pick a writer; the tool-form functions ignore it.
MessageForm ChosenForm = MessageForm::Described;

// The base name of a location's file, as the described form shows it.
const char* BaseName(const char* path) {
    // The start moves behind each separator found, so the last one wins: for C:\src\a.qel it goes
    // to offsets 2, 3 and 7 and leaves "a.qel". A path without separators comes back whole, and
    // one that ends in a separator gives an empty name. The result points into path and lives no
    // longer than it.
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    return base;
}

// Writes text to standard error with every line break and carriage return as a blank.
void WriteOneLine(const char* text, size_t length) {
    // Goes by length, not by a terminating zero. Characters are replaced one for one, so a "\r\n"
    // pair becomes two blanks.
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        fputc(c == '\n' || c == '\r' ? ' ' : c, stderr);
    }
}

// Writes no location: WriteErrorReport adds it afterwards, while ReportError leaves it to the end
// sequence. The list is used up here, so the caller may only call va_end on it.
void WriteDescribedReport(int n, va_list args) {
    fputs("\n\r", stderr);
    vfprintf(stderr, MessageTable[n], args);
    fputs("\n\r", stderr);
}

}  // namespace

MessageForm GetMessageForm() { return ChosenForm; }
void SetMessageForm(MessageForm form) { ChosenForm = form; }

// *form is written only on a match; "GNU" returns false and leaves the caller's value as it was.
bool MessageFormNamed(const char* name, MessageForm* form) {
    if (strcmp(name, "gnu") == 0) *form = MessageForm::Tool;
    else if (strcmp(name, "default") == 0) *form = MessageForm::Described;
    else return false;
    return true;
}

void VWriteToolReport(int n, const char* file, uint32_t line, const char* format, va_list args) {
    // Without a file the line number is not shown either.
    if (file != nullptr) fprintf(stderr, "%s:%u: ", file, line);
    else fputs("tamro: ", stderr);
    if (n > 0) fprintf(stderr, "error %d: ", n);
    else fputs("warning: ", stderr);
    // The text is formatted first so that a line break in an argument cannot split the line.
    char fixed[1024];
    // The first vsnprintf uses up args, so a second pass over a long text needs its own copy,
    // taken before that first use.
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(fixed, sizeof fixed, format, args);
    // vsnprintf returns the full length without the zero, even when it cut the text: 1023
    // characters just fit, 1024 do not. The cast keeps the comparison signed, so a negative result
    // for a failed conversion is not mistaken for a huge length.
    if (length >= static_cast<int>(sizeof fixed)) {
        // Plain malloc: a failure here must not report again; the text is then cut.
        if (char* whole = static_cast<char*>(malloc(static_cast<size_t>(length) + 1))) {
            vsnprintf(whole, static_cast<size_t>(length) + 1, format, again);
            WriteOneLine(whole, static_cast<size_t>(length));
            free(whole);
            // Marks the text as already written, so that the common write below is skipped.
            length = -1;
        } else {
            // The first 1023 characters are still in fixed and are written instead of the whole
            // text.
            length = sizeof fixed - 1;
        }
    }
    va_end(again);
    // Skips an empty text, a failed conversion and a long text that is already out; the closing
    // line break follows in each case.
    if (length > 0) WriteOneLine(fixed, static_cast<size_t>(length));
    fputc('\n', stderr);
}

void WriteToolReport(int n, const char* file, uint32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWriteToolReport(n, file, line, format, args);
    va_end(args);
}

// Takes the line break from message 68 itself. The file must not be null, since BaseName reads it
// at once; WriteErrorReport tests for that first.
void WriteDescribedLocation(const char* file, uint32_t line) {
    fprintf(stderr, MessageTable[68], BaseName(file), line);
}

// Neither reads nor sets ErrorInProgress and does not consult the catcher, so it can be called
// repeatedly and returns each time.
void WriteErrorReport(const char* file, uint32_t line, int n, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, n);
    if (ChosenForm == MessageForm::Tool) {
        VWriteToolReport(n, file, line, MessageTable[n], args);
    } else {
        WriteDescribedReport(n, args);
        // Without a location a single line break stands in for the "Error near" line.
        if (file != nullptr) WriteDescribedLocation(file, line);
        else fputc('\n', stderr);
    }
    va_end(args);
}

// Passing 0 as the number selects the "warning: " label. The format is the caller's own text, not
// a table entry.
void ReportWarning(const char* file, uint32_t line, const char* format, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, format);
    VWriteToolReport(0, file, line, format, args);
    va_end(args);
}

// The order matters: the flag is tested before the catcher, so an error raised while the program
// is already ending is neither caught nor reported, and cannot start a second report. The flag is
// not set here; that belongs to the end sequence behind AbortProgram.
void ReportError(int n, ...) {
    if (ErrorInProgress) AbortProgram(1);  // abandons the failed operation
    if (Catcher != nullptr) {
        // Lives in this stack frame, so a catcher that leaves by a long jump must first copy
        // whatever it wants to keep. Longer texts are cut to 2047 characters.
        char text[Limits::CaughtReport];
        va_list args;
        va_start(args, n);
        vsnprintf(text, sizeof text, MessageTable[n], args);
        va_end(args);
        Catcher(n, text);  // does not return; if it did, the fatal report follows
    }
    fflush(stdout);  // what the script printed comes before the report where both streams meet
    va_list args;
    va_start(args, n);
    if (ChosenForm == MessageForm::Tool) {
        const char* file = nullptr;
        uint32_t line = 0;
        // The locator may have written to file before returning false; resetting it makes the
        // report start with "tamro: " instead of a doubtful place.
        if (!GetErrorLocation(&file, &line)) file = nullptr;
        VWriteToolReport(n, file, line, MessageTable[n], args);
    } else {
        WriteDescribedReport(n, args);
    }
    va_end(args);
    // The 1 tells the end sequence that a report was just written, which is how the described form
    // gets its "Error near" line.
    AbortProgram(1);
}
