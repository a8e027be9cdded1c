// driver/check.h — tamro --check [--strict] FILE...: each file compiled and checked without
// running anything (interp/check.h), every error and warning reported in the tool form.
#pragma once

// Checks the files (count names, "-" standard input; none: standard input), one program at a
// time, each finding written as one tool line (PATH:LINE: error N: TEXT, PATH:LINE: warning:
// TEXT), and ends the process: exit code 0 without errors, 1 after an error, and with strict
// after a warning too. Runs on the interpreter stack. Never returns.
[[noreturn]] void RunCheck(int count, char** files, bool strict);
