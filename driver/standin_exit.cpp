// driver/standin_exit.cpp — temporary end-after-error sequence until the run sequence lands.
#include <cstdio>
#include <cstdlib>

#include "driver/messages.h"

void AbortProgram(int report) {
    if (!ErrorInProgress) {
        ErrorInProgress = 1;
        if (report == 1) {
            fputs("\a\a", stderr);
            const char* file;
            uint32_t line;
            if (GetErrorLocation(&file, &line)) fprintf(stderr, GetMessageText(68), file, line);
        }
    }
    exit(1);
}
