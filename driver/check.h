// driver/check.h — tamro --check [--strict] FILE...: each file compiled and checked without
// running anything (interp/check.h), every error and warning reported in the tools' form.
#pragma once

// True when the command line asks for the check: its first arguments are options among
// "--check" and "--strict", "--check" one of them.
bool WantsCheck(int argc, char** argv);
// Checks every file named after the options ("-" is standard input; none: standard input),
// one program at a time, and ends the process: exit code 0 without errors, 1 after an error,
// and with --strict after a warning too. Runs on the interpreter stack. Never returns.
[[noreturn]] void RunCheck(int argc, char** argv);
