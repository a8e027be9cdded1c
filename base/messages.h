// base/messages.h — the numbered message table and the fatal error report, and the ways out of
// the program that the driver installs at start-up. Every script-visible failure goes here.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// 1 from the first fatal error on; never cleared.
extern int ErrorInProgress;

// Text of message n (a printf format); n must be a number of the table.
const char* GetMessageText(int n);

// Formats message n with the arguments and writes it to standard output (usage screen).
void PrintMessage(int n, ...);

// The fatal error report, in the chosen form (below): described, "\n\r", message n formatted,
// "\n\r", then AbortProgram(1) (which adds the bells and the "Error near" line); in the tool
// form the one line "PATH:LINE: error N: TEXT". Never returns to its caller: when a report is
// already in progress the failed operation is abandoned instead (see AbortProgram); with a
// catcher installed (below) the report goes to it instead.
[[noreturn]] void ReportError(int n, ...);

// Message n formatted with the arguments into buffer (cut to fit, always terminated).
void FormatMessage(char* buffer, size_t size, int n, ...);

// Takes the reports of ReportError instead of the fatal sequence (tamro --check, which goes
// on after an error): message n and its formatted text. Must not return; the location is
// where GetErrorLocation finds it. Null (the start) restores the fatal report.
using ErrorCatcher = void (*)(int n, const char* text);
void SetErrorCatcher(ErrorCatcher catcher);

// ---- The form of the reports on standard error ---------------------------------------------
enum class MessageForm : uint8_t {
    Described = 0,  // the message framed by "\n\r", then "Error near: File "NAME", Line Number N"
    Tool = 1,       // "PATH:LINE: error N: TEXT": the form of compilers, for editors, grep and CI
};
// The form chosen (Described until the driver reads TAMRO_MESSAGES and --messages=).
MessageForm GetMessageForm();
void SetMessageForm(MessageForm form);
// The form a name chooses: "gnu" the tool form, "default" the described one (exact, lower
// case); false for any other name.
bool MessageFormNamed(const char* name, MessageForm* form);

// One report in the tool form on standard error, whatever form is chosen: "PATH:LINE: error N:
// TEXT" when n > 0, "PATH:LINE: warning: TEXT" when n is 0; "tamro: error N: TEXT" (or
// "tamro: warning: TEXT") when file is null. TEXT is format with the arguments; a line break
// or carriage return in it becomes a blank, so that every report is one line. PATH is the file
// as it was named (directories kept, the name as it is on disk).
void WriteToolReport(int n, const char* file, uint32_t line, const char* format, ...);
void VWriteToolReport(int n, const char* file, uint32_t line, const char* format, va_list args);
// A report of message n that does not end the program (a walk that goes on after an error),
// in the chosen form: the tool line, or the described report with its "Error near" line
// (without bells). file null: no location.
void WriteErrorReport(const char* file, uint32_t line, int n, ...);
// A warning "PATH:LINE: warning: TEXT" (always in the tool form: the described form has none).
void ReportWarning(const char* file, uint32_t line, const char* format, ...);
// The "Error near" line of the described form (message 68) for a location: the file's base
// name (the part after its last '/', '\\' or ':') and the line.
void WriteDescribedLocation(const char* file, uint32_t line);

// ---- Hooks: what the lowest floor needs from the highest ----------------------------------
// In the manner of a panic procedure, the driver installs at start-up where an error
// happened and how the program ends; until then an error has no location and the program
// ends at once (exit with 1, or with the code).

// Where the error happened: false when there is no location.
using ErrorLocator = bool (*)(const char** fileName, uint32_t* lineNumber);
// The end-after-error sequence (report 1: after a report, with the "Error near" line); must
// not return.
using FatalExitHandler = void (*)(int report);
// The exit sequence of `exit` and of the end of the script; must not return.
using ProgramExitHandler = void (*)(int32_t code);

void SetErrorLocator(ErrorLocator locator);
void SetFatalExit(FatalExitHandler handler);
void SetProgramExit(ProgramExitHandler handler);

// The location through the installed locator; false without one.
bool GetErrorLocation(const char** fileName, uint32_t* lineNumber);
// The installed end-after-error sequence: sets ErrorInProgress, writes the location after a
// report, closes the script's streams and ends the process with 1. Never returns.
[[noreturn]] void AbortProgram(int report);
// The installed exit sequence (runs the exit functions, closes the streams, writes the SET file,
// ends the process with code). Never returns.
[[noreturn]] void ExitProgram(int32_t code);
