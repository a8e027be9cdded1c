// tests/harness/ptyrun.cpp — runs a program on a pseudo-terminal that plays a small terminal:
// it types keys as its standard input says, answers cursor position queries, and writes what
// the program showed to standard output. Relies on forkpty; used by run_case.sh (--- terminal).
//
// Usage: ptyrun COLUMNSxROWS PROGRAM ARGS... < steps
//
// Each line of the steps is one step:
//   raw           wait until the program has the terminal in raw mode (no ICANON, no ECHO)
//   wait TEXT     wait until the program's output so far contains TEXT (after the last wait)
//   type BYTES    type the bytes (what follows "type "; a CR is Enter)
//   pause MS      wait MS milliseconds
// After the steps the program is waited for. The terminal tracks the cursor as the program
// writes (printable bytes, CR, LF, BS, "ESC[row;colH", "ESC[H", "ESC 7", "ESC 8"; colours and
// erasing are ignored) and answers "ESC[6n" with "ESC[row;colR". The exit code is the program's
// (128 + the signal that ended it). Faults of the run go to standard error: a step that times
// out (the output so far is shown), and a terminal left in another mode than it was given in.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/harness/terminal.h"

namespace {

// How long a step may wait for the program: 30 s, for a busy machine (a step that never comes
// fails with its own report, within the case's time limit of 60 s).
constexpr int StepTimeoutMs = 30000;

int Master = -1;
pid_t Child = -1;
std::string Output;       // everything the program wrote
size_t Searched = 0;      // where the next wait looks from
bool ChildEnded = false;
int ChildStatus = 0;

TerminalModel Terminal;  // the cursor, and the answers to position queries

long long NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Answer(const std::string& text) {
    if (write(Master, text.data(), text.size()) < 0) perror("ptyrun: write");
}

// Reads what the program wrote within timeoutMs; false when the terminal closed.
bool Pump(int timeoutMs) {
    pollfd p = {Master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buffer[512];
    ssize_t n = read(Master, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
        std::string answer = Terminal.Track(static_cast<unsigned char>(buffer[i]));
        if (!answer.empty()) Answer(answer);
    }
    Output.append(buffer, static_cast<size_t>(n));
    return true;
}

bool IsRaw() {
    termios mode;
    return tcgetattr(Master, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
}

[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "ptyrun: %s; the output so far:\n", what.c_str());
    for (unsigned char c : Output) {
        if (c >= 0x20 && c < 0x7f && c != '\\') fputc(c, stderr);
        else if (c == '\n') fputs("\\n\n", stderr);
        else fprintf(stderr, "\\x%02X", c);
    }
    fputc('\n', stderr);
    if (Child > 0) kill(Child, SIGKILL);
    exit(125);
}

// Pumps the output until ready() holds.
template <typename Ready>
void Await(const std::string& what, Ready ready) {
    long long deadline = NowMs() + StepTimeoutMs;
    while (!ready()) {
        long long left = deadline - NowMs();
        if (left <= 0) Fail("timed out waiting for " + what);
        if (!Pump(static_cast<int>(left < 50 ? left : 50))) Fail("the terminal closed while waiting for " + what);
    }
}

void RunStep(const std::string& line) {
    if (line.empty()) return;
    if (line == "raw") {
        Await("raw mode", IsRaw);
    } else if (line.rfind("wait ", 0) == 0) {
        std::string text = line.substr(5);
        Await(text, [&] {
            size_t at = Output.find(text, Searched);
            if (at == std::string::npos) return false;
            Searched = at + text.size();
            return true;
        });
    } else if (line.rfind("type ", 0) == 0) {
        Answer(line.substr(5));
    } else if (line.rfind("pause ", 0) == 0) {
        long long until = NowMs() + atoi(line.c_str() + 6);
        while (NowMs() < until) Pump(static_cast<int>(until - NowMs()));
    } else {
        fprintf(stderr, "ptyrun: unknown step: %s\n", line.c_str());
        exit(2);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int Columns = 0, Rows = 0;
    if (argc < 3 || sscanf(argv[1], "%dx%d", &Columns, &Rows) != 2 || Columns < 1 || Rows < 1) {
        fprintf(stderr, "usage: ptyrun COLUMNSxROWS PROGRAM ARGS... < steps\n");
        return 2;
    }
    Terminal.Reset(Columns, Rows);
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(Columns);
    size.ws_row = static_cast<unsigned short>(Rows);
    // The program starts only once the mode it is given has been read: under load it could
    // otherwise take the terminal over before the mode is read, and its own mode be taken for it.
    int started[2];
    if (pipe(started) != 0) {
        perror("ptyrun: pipe");
        return 2;
    }
    fflush(nullptr);
    Child = forkpty(&Master, nullptr, nullptr, &size);
    if (Child < 0) {
        perror("ptyrun: forkpty");
        return 2;
    }
    if (Child == 0) {
        close(started[1]);
        char go;
        while (read(started[0], &go, 1) < 0 && errno == EINTR) {}
        close(started[0]);
        execvp(argv[2], argv + 2);
        perror("ptyrun: exec");
        _exit(127);
    }
    close(started[0]);
    termios given;
    tcgetattr(Master, &given);
    if (write(started[1], "g", 1) != 1) perror("ptyrun: write");
    close(started[1]);

    std::string line;
    for (int c; (c = getchar()) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        RunStep(line);
        line.clear();
    }
    RunStep(line);

    // The rest of the output, until the program has ended and the terminal is drained.
    long long deadline = NowMs() + StepTimeoutMs;
    while (!ChildEnded) {
        if (NowMs() > deadline) Fail("timed out waiting for the program to end");
        Pump(20);
        pid_t r = waitpid(Child, &ChildStatus, WNOHANG);
        if (r == Child) ChildEnded = true;
    }
    termios left;
    bool restored = tcgetattr(Master, &left) == 0 && left.c_lflag == given.c_lflag && left.c_iflag == given.c_iflag;
    for (;;) {
        pollfd p = {Master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0 || !Pump(0)) break;
    }
    fwrite(Output.data(), 1, Output.size(), stdout);
    fflush(stdout);
    if (!restored) fprintf(stderr, "ptyrun: the program left the terminal in another mode than it was given\n");
    if (WIFSIGNALED(ChildStatus)) return 128 + WTERMSIG(ChildStatus);
    return WEXITSTATUS(ChildStatus);
}
