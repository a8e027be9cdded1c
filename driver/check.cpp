// driver/check.cpp — tamro --check: the files named on the command line compiled and checked
// one after another, each a program of its own. Relies on the compiler, the check walk of
// interp/ and the tools' report form of base/.
#include "driver/check.h"

#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/messages.h"
#include "base/text.h"
#include "builtins/builtin.h"
#include "compiler/compile.h"
#include "compiler/macros.h"
#include "compiler/source.h"
#include "driver/commandline.h"
#include "driver/exit.h"
#include "interp/call.h"
#include "interp/check.h"

namespace {

int FileCount = 0;
char** Files = nullptr;
bool Strict = false;
uint32_t ConstantsMark = 0;

void DefineConstants() {
    DefineIntegerConstant("_OS2_", 1);
    DefineBuiltinConstants();
    ConstantsMark = MarkMacros();
}

// Forgets the compiled program, so that the next file is a program of its own: its functions,
// globals and code, the macros it defined, its directory.
void ForgetProgram() {
    FunctionList = nullptr;  // the records stay allocated, a few bytes a function
    InitVariableList(&GlobalVariables);
    Frame = CallFrame{nullptr, 0, nullptr, nullptr};
    ResultVariable = nullptr;
    ForgetCompiledCode();
    if (!ForgetMacrosSince(ConstantsMark)) {
        ForgetMacros();
        DefineConstants();
    }
    ScriptDirectory[0] = '\0';
}

void CompileNamed(void* name) { free(CompileProgram(static_cast<const char*>(name))); }

// A name the compiler would take as source text (no such file, and no script extension that
// the search path could find) is reported here as the run reports a file it cannot open.
bool Compilable(const char* name) {
    if (strcmp(name, StandardInputName) == 0) return true;
    if (char* existing = FindExistingScript(name)) {
        free(existing);
        return true;
    }
    size_t n = strlen(name);
    if (n >= 4 && (CompareIgnoringCase(name + n - 4, ".qel") == 0 || CompareIgnoringCase(name + n - 4, ".cmd") == 0))
        return true;
    RunChecked([](void* missing) { ReportError(54, static_cast<const char*>(missing)); }, const_cast<char*>(name));
    return false;
}

int32_t CheckFiles() {
    DefineConstants();
    int errors = 0, warnings = 0;
    BeginCheck();
    static char standardInput[] = "-";
    static char* onlyStandardInput[] = {standardInput};
    char** files = FileCount > 0 ? Files : onlyStandardInput;
    for (int i = 0; i < (FileCount > 0 ? FileCount : 1); ++i) {
        // Named as running it names it: "util" is util.qel, found along the search path.
        char* name = ScriptNameAsRun(files[i]);
        if (Compilable(name) && RunChecked(CompileNamed, name)) CheckProgram(BuiltinTakes);
        free(name);
        WriteCheckNotes(&errors, &warnings);
        ForgetProgram();
    }
    EndCheck();
    FinalExit(errors > 0 || (Strict && warnings > 0) ? 1 : 0);
}

}  // namespace

void RunCheck(int count, char** files, bool strict) {
    FileCount = count;
    Files = files;
    Strict = strict;
    RunGuarded(CheckFiles);
}
