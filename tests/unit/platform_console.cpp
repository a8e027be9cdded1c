// tests/unit/platform_console.cpp — the console: key sequences decoded; in a pseudo-terminal keys fed, the
// position query answered, the terminal's mode after every way out; without one, keys from standard input.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/process/exec.h"

namespace {

// ---- Decoding ----

TEST(PlatformConsole, KeySequencesDecodeAsThePcKeyboardGivesThem) {
    struct Case {
        const char* bytes;
        size_t consumed;
        int character;  // -1: no key
        int scan;
        USHORT state;
    };
    constexpr USHORT Ctrl = KBDSTF_CONTROL, Alt = KBDSTF_ALT, Shift = KBDSTF_LEFTSHIFT;
    const Case cases[] = {
        {"a", 1, 'a', 0x1E, 0},
        {"A", 1, 'A', 0x1E, 0},
        {"\r", 1, 13, 0x1C, 0},
        {"\t", 1, 9, 0x0F, 0},
        {"\x03", 1, 3, 0x2E, 0},
        {"\xe9", 1, 0xE9, 0, 0},
        {"\x1b[A", 3, 224, 72, 0},
        {"\x1bOB", 3, 224, 80, 0},
        {"\x1b[C", 3, 224, 77, 0},
        {"\x1b[D", 3, 224, 75, 0},
        {"\x1b[1;2A", 6, 224, 72, Shift},
        {"\x1b[1;5A", 6, 224, 141, Ctrl},
        {"\x1b[1;3A", 6, 0, 152, Alt},
        {"\x1b[1;7D", 6, 224, 115, Ctrl | Alt},  // Ctrl wins
        {"\x1b[H", 3, 224, 71, 0},
        {"\x1bOF", 3, 224, 79, 0},
        {"\x1b[1~", 4, 224, 71, 0},
        {"\x1b[7~", 4, 224, 71, 0},
        {"\x1b[4~", 4, 224, 79, 0},
        {"\x1b[5~", 4, 224, 73, 0},
        {"\x1b[6~", 4, 224, 81, 0},
        {"\x1b[6;5~", 6, 224, 118, Ctrl},
        {"\x1b[2~", 4, 224, 82, 0},
        {"\x1b[3~", 4, 224, 83, 0},
        {"\x1b[3;3~", 6, 0, 163, Alt},
        {"\x1bOP", 3, 0, 59, 0},
        {"\x1bOS", 3, 0, 62, 0},
        {"\x1b[11~", 5, 0, 59, 0},
        {"\x1b[[A", 4, 0, 59, 0},
        {"\x1b[[E", 4, 0, 63, 0},
        {"\x1b[1;2P", 6, 0, 84, Shift},
        {"\x1b[1;5S", 6, 0, 97, Ctrl},
        {"\x1b[15~", 5, 0, 63, 0},
        {"\x1b[17~", 5, 0, 64, 0},
        {"\x1b[21~", 5, 0, 68, 0},
        {"\x1b[21;3~", 7, 0, 113, Alt},
        {"\x1b[23~", 5, 0, 133, 0},
        {"\x1b[24~", 5, 0, 134, 0},
        {"\x1b[23;2~", 7, 0, 135, Shift},
        {"\x1b[24;5~", 7, 0, 138, Ctrl},
        {"\x1b[Z", 3, 0, 15, 0},
        {"\x1bx", 2, 0, 0x2D, Alt},
        {"\x1b" "1", 2, 0, 0x78, Alt},
        {"\x1b" "0", 2, 0, 0x81, Alt},
        {"\x1b=", 2, 0, 0x83, Alt},
        {"\x1b\x1b[A", 1, 27, 0x01, 0},     // Esc, then a key of its own
        {"\x1b\x01", 1, 27, 0x01, 0},       // no Alt form: Esc, then Ctrl-A
        {"\x1b[Axyz", 3, 224, 72, 0},       // only the first key
        {"\xe0\x48", 1, 224, 0, 0},         // a byte 224 is that character, no key's prefix
        {"\x1b[99~", 5, -1, 0, 0},          // unknown: dropped whole
        {"\x1b[?1;2c", 7, -1, 0, 0},        // a terminal's answer, no key
        {"\x1b[3;40R", 7, -1, 0, 0},        // a position report nobody asked for
        {"\x1bOx", 3, -1, 0, 0},
        {"\x1b[12345678901234567890~", 23, -1, 0, 0},  // too long to be a key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        KBDKEYINFO key = {};
        KeyDecodeResult r = DecodeKeySequence(reinterpret_cast<const unsigned char*>(c.bytes), strlen(c.bytes),
                                              false, false, -1, &key);
        EXPECT_EQ(r.consumed, c.consumed);
        if (c.character < 0) {
            EXPECT_EQ(r.kind, KeyDecode::Dropped);
            continue;
        }
        ASSERT_EQ(r.kind, KeyDecode::Key);
        EXPECT_EQ(key.chChar, c.character);
        EXPECT_EQ(key.chScan, c.scan);
        EXPECT_EQ(key.fsState, c.state);
        EXPECT_NE(key.fbStatus & KBDTRF_FINAL_CHAR_IN, 0);
        EXPECT_EQ((key.fbStatus & KBDTRF_EXTENDED_CODE) != 0, (c.character == 0 || c.character == 224) && c.scan != 0);
    }
}

// Decodes each prefix twice. While more bytes may come it must be reported as incomplete; once
// nothing more comes it has to be settled, either as a key or by dropping it. "\x1b[" thus ends as
// Alt-[, while "\x1b[1;5" is dropped with all its 5 bytes.
TEST(PlatformConsole, PrefixesWaitForMoreUnlessNoMoreComes) {
    struct Case {
        const char* bytes;
        KeyDecode final;  // what the bytes are when nothing follows
        size_t consumed;
        int character;
        int scan;
    };
    const Case cases[] = {
        {"\x1b", KeyDecode::Key, 1, 27, 0x01},       // the Esc key
        {"\x1b[", KeyDecode::Key, 2, 0, 0x1A},       // Alt-[
        {"\x1bO", KeyDecode::Key, 2, 0, 0x18},       // Alt-O
        {"\x1b[1;5", KeyDecode::Dropped, 5, 0, 0},
        {"\x1b[2", KeyDecode::Dropped, 3, 0, 0},
        {"\x1b[[", KeyDecode::Dropped, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        auto bytes = reinterpret_cast<const unsigned char*>(c.bytes);
        KBDKEYINFO key = {};
        EXPECT_EQ(DecodeKeySequence(bytes, strlen(c.bytes), false, false, -1, &key).kind, KeyDecode::Incomplete);
        KeyDecodeResult r = DecodeKeySequence(bytes, strlen(c.bytes), true, false, -1, &key);
        EXPECT_EQ(r.kind, c.final);
        EXPECT_EQ(r.consumed, c.consumed);
        // The zeros in the dropped rows are fillers and are not compared.
        if (c.final == KeyDecode::Key) {
            EXPECT_EQ(key.chChar, c.character);
            EXPECT_EQ(key.chScan, c.scan);
        }
    }
}

TEST(PlatformConsole, PositionReportsAndTheEraseCharacter) {
    auto bytes = reinterpret_cast<const unsigned char*>("\x1b[12;40R");
    KBDKEYINFO key;
    // The fourth argument says that a report is awaited. The sequence is 8 bytes long and gives
    // the row before the column.
    KeyDecodeResult r = DecodeKeySequence(bytes, 8, false, true, -1, &key);
    EXPECT_EQ(r.kind, KeyDecode::PositionReport);
    EXPECT_EQ(r.consumed, 8u);
    EXPECT_EQ(r.row, 12);
    EXPECT_EQ(r.column, 40);
    // Without a report awaited "ESC[1;2R" is Shift-F3, with one a report of row 1, column 2.
    bytes = reinterpret_cast<const unsigned char*>("\x1b[1;2R");
    r = DecodeKeySequence(bytes, 6, false, false, -1, &key);
    EXPECT_EQ(r.kind, KeyDecode::Key);
    // Shifted function keys count up from 84 for Shift-F1, as in the table above, so Shift-F3 is
    // 86, or 0x56.
    EXPECT_EQ(key.chScan, 0x56);
    r = DecodeKeySequence(bytes, 6, false, true, -1, &key);
    EXPECT_EQ(r.kind, KeyDecode::PositionReport);

    // The same byte means two things: as the terminal's erase character it becomes Backspace,
    // character 8 with scan code 0x0E; with none set it stays 0x7F.
    const unsigned char erase = 0x7F;
    DecodeKeySequence(&erase, 1, false, false, 0x7F, &key);
    EXPECT_EQ(key.chChar, 8);
    EXPECT_EQ(key.chScan, 0x0E);
    DecodeKeySequence(&erase, 1, false, false, -1, &key);
    EXPECT_EQ(key.chChar, 0x7F);
}

// ---- In a pseudo-terminal ----

// A child process on the slave side of a pseudo-terminal; the test is the terminal: it reads
// what the child writes and types keys.
class PtyChild {
public:
    // Runs body in the child, which then ends with _exit(0) (body may end it otherwise).
    explicit PtyChild(void (*body)(), unsigned short columns = 80, unsigned short rows = 24) {
        winsize size = {};
        size.ws_col = columns;
        size.ws_row = rows;
        // Empties the stdio buffers before the fork; otherwise the child would inherit pending
        // output and write it a second time.
        fflush(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            body();
            // _exit neither flushes stdio nor runs exit functions. The flush is therefore done by
            // hand, and the child's copy of the test framework gets no chance to act.
            fflush(nullptr);
            _exit(0);
        }
    }
    // Kills and reaps a child that nobody waited for, so a test that stops at a failed assertion
    // leaves no process behind.
    ~PtyChild() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (master_ >= 0) close(master_);
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // A failed ASSERT returns from this function only; the calling test goes on. An empty string
    // writes nothing and expects a count of 0.
    void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // Reads until the output so far contains text; the whole output read (empty on time-out).
    std::string ReadUntil(const std::string& text, int timeoutMs = 60000) {
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        while (output_.find(text) == std::string::npos) {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (elapsed >= timeoutMs) {
                ADD_FAILURE() << "no " << testing::PrintToString(text) << " in "
                              << testing::PrintToString(output_);
                return {};
            }
            pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(timeoutMs - elapsed)) <= 0) continue;
            char buffer[512];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                ADD_FAILURE() << "the terminal closed; output " << testing::PrintToString(output_);
                return {};
            }
            output_.append(buffer, static_cast<size_t>(n));
        }
        return output_;
    }

    // The terminal's mode as the child left it.
    termios Mode() const {
        // On Linux the master side reports the settings of the slave side, and it keeps the
        // terminal alive. The mode can thus be read even after the child has ended.
        termios mode = {};
        EXPECT_EQ(tcgetattr(master_, &mode), 0);
        return mode;
    }

    int Wait(int options = 0) {
        int status = -1;
        while (waitpid(pid_, &status, options) < 0 && errno == EINTR) {
        }
        // A stopped child has not been reaped. Marking it as waited for would keep the destructor
        // from killing it.
        if ((options & WUNTRACED) == 0 || !WIFSTOPPED(status)) waited_ = true;
        return status;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string output_;
};

// Looks at the flags the tests depend on: no line editing, no echo, and Enter delivered as 13
// instead of 10. A mode with just some of them changed is neither raw nor cooked by these two
// functions.
bool IsRaw(const termios& mode) { return (mode.c_lflag & (ICANON | ECHO)) == 0 && (mode.c_iflag & ICRNL) == 0; }
bool IsCooked(const termios& mode) {
    return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) && (mode.c_iflag & ICRNL) != 0;
}

// printf, flushed: the child's standard output was set up for full buffering in the test
// process before it became a terminal.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    fflush(stdout);
}

void ReadKeys() {
    Say("K0=%d\n", ConsoleKbhit());
    Say("READY\n");
    int keys[8];
    for (int i = 0; i < 6; ++i) keys[i] = ConsoleGetch();
    Say("ESC\n");  // the lone Esc is taken: what is typed now cannot belong to it
    keys[6] = ConsoleGetch();
    keys[7] = ConsoleGetche();
    Say("KEYS=%d,%d,%d,%d,%d,%d,%d,%d\n", keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6], keys[7]);
    Say("READY2\n");
    int hit = 0;
    for (int i = 0; i < 6000 && hit == 0; ++i) {  // a minute at most
        hit = ConsoleKbhit();
        if (hit == 0) usleep(10000);
    }
    int again = ConsoleKbhit();
    Say("HIT=%d,%d,%d\n", hit, again, ConsoleGetch());
    RestoreConsole();  // as the driver's exit path does
}

TEST(PlatformConsole, KeysInATerminal) {
    PtyChild child(ReadKeys);
    ASSERT_TRUE(child.Started());
    child.ReadUntil("READY\r\n");
    EXPECT_TRUE(IsRaw(child.Mode())) << "kbhit took the keyboard";
    // A letter, a cursor key and a function key at once; Esc alone; Enter; a key to echo.
    child.Type("a\x1b[A\x1bOP");
    child.Type("\x1b");
    child.ReadUntil("ESC\r\n");  // however long the child took to find the Esc alone
    child.Type("\rx");
    std::string output = child.ReadUntil("\r\nREADY2\r\n");
    EXPECT_NE(output.find("K0=0\r\n"), std::string::npos);
    EXPECT_NE(output.find("xKEYS=97,0,72,0,59,27,13,120\r\n"), std::string::npos) << "getche echoes x";
    // kbhit sees a key without taking it.
    child.Type("z");
    output = child.ReadUntil("HIT=");
    output = child.ReadUntil("\r\n");
    EXPECT_NE(output.find("HIT=64,64,122\r\n"), std::string::npos);
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(IsCooked(child.Mode())) << "given back at exit";
}

// The order of calls here is the script that ScreenAndCursorInATerminal answers: one position
// query gets its reply, a later one is left in silence.
void ScreenCalls() {
    int columns, rows;
    ConsoleScreenSize(&columns, &rows);
    Say("SIZE=%d,%d\n", columns, rows);
    Say("Q\n");
    int column, row;
    ConsoleWhereXY(&column, &row);
    Say("POS=%d,%d\n", column, row);
    Say("AFTER=%d\n", ConsoleGetch());
    ConsoleGotoXY(3, 4);
    ConsoleGotoXY(0, 1);     // off the screen: ignored
    ConsoleGotoXY(101, 1);
    // Rows count from 0 here, so row 40 is just past the last of the 40 rows and the call returns
    // 358.
    Say("ROW=%u\n", VioSetCurPos(40, 0, 0));
    ConsoleClearScreen();
    Say("CLEARED\n");
    // The terminal stays silent: the position last set is all there is, and it is not asked
    // again; its late answer is no key.
    ConsoleGotoXY(7, 8);
    ConsoleWhereXY(&column, &row);
    ConsoleWhereXY(&column, &row);
    Say("SILENT=%d,%d\n", column, row);
    Say("NEXT=%d\n", ConsoleGetch());
    RestoreConsole();
}

TEST(PlatformConsole, ScreenAndCursorInATerminal) {
    PtyChild child(ScreenCalls, 100, 40);
    ASSERT_TRUE(child.Started());
    child.ReadUntil("Q\r\n");
    // Waits for the query itself, so the mode is checked while the child is waiting for the reply.
    child.ReadUntil("\x1b[6n");
    EXPECT_TRUE(IsRaw(child.Mode())) << "the answer is read without echo";
    child.Type("q\x1b[5;12R");  // a key typed before the answer is kept
    std::string output = child.ReadUntil("CLEARED\r\n");
    EXPECT_NE(output.find("SIZE=100,40\r\n"), std::string::npos);
    // The reply "5;12" names row 5 and column 12, while the call hands back the column first.
    EXPECT_NE(output.find("POS=12,5\r\n"), std::string::npos);
    EXPECT_NE(output.find("AFTER=113\r\n"), std::string::npos);
    // ConsoleGotoXY(3, 4) takes the column first and the sequence puts the row first, hence "4;3".
    // The offset found here lets the later searches check the order of the output too.
    size_t moved = output.find("\x1b[4;3H");
    EXPECT_NE(moved, std::string::npos);
    // This is what ConsoleGotoXY(0, 1) would have sent had it not been ignored.
    EXPECT_EQ(output.find("\x1b[1;0H"), std::string::npos);
    EXPECT_NE(output.find("ROW=358\r\n"), std::string::npos);
    size_t cleared = output.find("\x1b[2J", moved);
    EXPECT_NE(cleared, std::string::npos);
    EXPECT_NE(output.find("\x1b[1;1H", cleared), std::string::npos);

    output = child.ReadUntil("SILENT=");
    output = child.ReadUntil("\r\n");
    size_t asked = output.find("\x1b[8;7H");
    ASSERT_NE(asked, std::string::npos);
    EXPECT_NE(output.find("SILENT=7,8\r\n", asked), std::string::npos);
    // Searching from the last cursor move leaves out the first query, the one that was answered.
    size_t query = output.find("\x1b[6n", asked);
    EXPECT_NE(query, std::string::npos);
    EXPECT_EQ(output.find("\x1b[6n", query + 1), std::string::npos) << "asked once";
    // The late reply has to be swallowed, so that the next getch returns k, 107, and not a piece
    // of the sequence.
    child.Type("\x1b[9;9Rk");
    output = child.ReadUntil("NEXT=");
    output = child.ReadUntil("\r\n");
    EXPECT_NE(output.find("NEXT=107\r\n"), std::string::npos);
    int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(IsCooked(child.Mode()));
}

// ---- The terminal given back ----

void TakeThenBlock() {
    // The kbhit call puts the terminal in raw mode before TAKEN is printed, so the test can check
    // the mode as soon as it sees the word.
    ConsoleKbhit();
    Say("TAKEN\n");
    ConsoleGetch();
    Say("UNBLOCKED\n");
}

void TakeThenExit() {
    ConsoleKbhit();
    Say("TAKEN\n");
    exit(3);  // the exit functions give the terminal back
}

void TakeThenFault() {
    // The fault is intended, so no core file should be left behind.
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ConsoleKbhit();
    Say("TAKEN\n");
    usleep(100 * 1000);
    // A page without access: a real fault, one that no sanitizer check stops beforehand.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void TakeThenRunAChild() {
    ConsoleKbhit();
    Say("TAKEN\n");
    char sh[] = "sh";
    char c[] = "-c";
    char script[] = "echo CHILD; read line";  // runs until the test has looked and typed a line
    char* argv[] = {sh, c, script, nullptr};
    SpawnProgram(P_WAIT, "sh", argv, nullptr);
    ConsoleKbhit();
    Say("RETAKEN\n");
    ConsoleGetch();
}

TEST(PlatformConsole, TheTerminalIsGivenBackOnEveryWayOut) {
    {
        PtyChild child(TakeThenExit);
        child.ReadUntil("TAKEN\r\n");
        int status = child.Wait();
        // Status 3 tells this exit from the _exit(0) that PtyChild makes when a body returns.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
        EXPECT_TRUE(IsCooked(child.Mode())) << "after exit";
    }
    struct Case {
        const char* how;
        int signal;
        const char* keys;
    };
    // A signal of 0 marks the row in which no kill is sent: there the typed Ctrl-C has to bring
    // about SIGINT. The other rows type nothing.
    const Case cases[] = {{"SIGTERM", SIGTERM, ""}, {"Ctrl-C", 0, "\x03"}, {"SIGHUP", SIGHUP, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        PtyChild child(TakeThenBlock);
        child.ReadUntil("TAKEN\r\n");
        EXPECT_TRUE(IsRaw(child.Mode()));
        usleep(50 * 1000);  // into the read
        if (c.signal != 0) kill(child.Pid(), c.signal);
        child.Type(c.keys);
        int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        // Giving the terminal back must not turn the signal into an ordinary exit, since a waiting
        // parent would then see the wrong cause of death.
        EXPECT_EQ(WTERMSIG(status), c.signal != 0 ? c.signal : SIGINT) << "ended by the signal itself";
        EXPECT_TRUE(IsCooked(child.Mode()));
    }
    {
        PtyChild child(TakeThenFault);
        child.ReadUntil("TAKEN\r\n");
        int status = child.Wait();
        // Accepts both death by a signal and a nonzero exit, as a sanitizer may catch the fault
        // and exit by itself.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(IsCooked(child.Mode())) << "after a fault";
    }
}

// A stop needs a job control shell: a process group that is not orphaned. The session leader
// plays the shell: it runs the body as the foreground job, says when the job stops, and ends
// as the job ends.
void StopWithinAJob() {
    // The job waits on this pipe until the leader has made it the foreground group. Touching the
    // terminal from the background could stop it with SIGTTIN or SIGTTOU.
    int go[2];
    if (pipe(go) != 0) _exit(90);
    pid_t job = fork();
    if (job == 0) {
        char byte;
        // Without the job's own copy of the write end, a leader that dies early makes the read
        // return 0, and the job exits with 91 and does not hang.
        close(go[1]);
        if (read(go[0], &byte, 1) != 1) _exit(91);  // in the foreground now
        ConsoleKbhit();
        Say("JOB=%d\n", static_cast<int>(getpid()));
        ConsoleGetch();
        Say("UNBLOCKED\n");
        RestoreConsole();
        _exit(0);
    }
    // The job gets a group of its own, while its parent stays in another group of the same
    // session. That keeps the group from being orphaned, in which case the kernel would discard a
    // SIGTSTP stop.
    setpgid(job, job);
    tcsetpgrp(0, job);
    close(go[0]);
    if (write(go[1], "g", 1) != 1) _exit(92);
    for (;;) {
        int status;
        // WUNTRACED makes waitpid return for a stop as well; without it STOPPED would never be
        // printed.
        if (waitpid(job, &status, WUNTRACED) < 0) _exit(93);
        if (WIFSTOPPED(status)) {
            Say("STOPPED\n");
            continue;
        }
        // Passes the job's exit status on to the test; 94 stands for a job ended by a signal.
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 94);
    }
}

TEST(PlatformConsole, StoppedAndChildProcessesFindTheTerminalAsTheUserHadIt) {
    {
        PtyChild child(StopWithinAJob);
        std::string output = child.ReadUntil("JOB=");
        output = child.ReadUntil("\r\n");
        pid_t job = static_cast<pid_t>(atoi(output.c_str() + output.find("JOB=") + 4));
        ASSERT_GT(job, 0);
        EXPECT_TRUE(IsRaw(child.Mode()));
        usleep(50 * 1000);
        kill(job, SIGTSTP);
        child.ReadUntil("STOPPED\r\n");
        EXPECT_TRUE(IsCooked(child.Mode())) << "while stopped";
        kill(job, SIGCONT);
        for (int i = 0; i < 6000 && !IsRaw(child.Mode()); ++i) usleep(10 * 1000);
        EXPECT_TRUE(IsRaw(child.Mode())) << "taken back on continuing";
        child.Type("k");
        child.ReadUntil("UNBLOCKED\r\n");
        int status = child.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(IsCooked(child.Mode()));
    }
    {
        PtyChild child(TakeThenRunAChild);
        child.ReadUntil("CHILD\r\n");
        EXPECT_TRUE(IsCooked(child.Mode())) << "while the child runs";
        child.Type("done\r");
        child.ReadUntil("RETAKEN\r\n");
        EXPECT_TRUE(IsRaw(child.Mode()));
        child.Type("k");
        child.Wait();
    }
}

// ---- Without a terminal ----

// Runs body with standard input fed from input and standard output collected; its output.
std::string RunWithoutTerminal(void (*body)(), const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    // As in PtyChild, keeps buffered output from being written by both processes.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // The child must drop its copy of in[1], or it would hold its own input open and never see
        // the end of it.
        close(in[0]), close(in[1]), close(out[0]), close(out[1]), close(null);
        setsid();  // no controlling terminal either
        body();
        fflush(nullptr);
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    // The input is written whole before any output is read, so it should stay small enough not to
    // fill the pipe.
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing the write end gives the child its end of input, which getch reports as -1.
    close(in[1]);
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status;
    // Comes after the output has been read to its end; waiting first could hang on a child blocked
    // on a full pipe.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return output;
}

void ConsoleWithoutTerminal() {
    int columns, rows, column, row;
    ConsoleScreenSize(&columns, &rows);
    ConsoleWhereXY(&column, &row);
    printf("SIZE=%d,%d POS=%d,%d\n", columns, rows, column, row);
    ConsoleClearScreen();
    ConsoleGotoXY(5, 6);
    ConsoleWhereXY(&column, &row);
    printf("POS=%d,%d\n", column, row);
    // The input is cursor down and q: two calls give 0 and 80, getche gives 113, and from then on
    // the input is at its end. kbhit answers 0 there, and getch keeps giving -1.
    int keys[5];
    keys[0] = ConsoleGetch();
    keys[1] = ConsoleGetch();
    keys[2] = ConsoleGetche();
    keys[3] = ConsoleGetch();
    int hit = ConsoleKbhit();
    keys[4] = ConsoleGetch();
    printf("\nKEYS=%d,%d,%d,%d,%d HIT=%d\n", keys[0], keys[1], keys[2], keys[3], keys[4], hit);
    KBDINFO info = {static_cast<USHORT>(sizeof info), 0, 0, 0, 0};
    KbdGetStatus(&info, 0);
    printf("MODE=%d\n", info.fsMask);
}

TEST(PlatformConsole, WithoutATerminalKeysComeFromStandardInput) {
    std::string output = RunWithoutTerminal(ConsoleWithoutTerminal, "\x1b[Bq");
    // The exact comparison also shows that clearing the screen and moving the cursor write no
    // escape sequences without a terminal, though the position set is remembered.
    EXPECT_EQ(output,
              "SIZE=80,25 POS=1,1\n"
              "POS=5,6\n"
              "q\nKEYS=0,80,113,-1,-1 HIT=0\n"
              "MODE=6\n");  // binary, echo off
}

}  // namespace
