// platform/console/console.cpp — the VIO and KBD calls over the terminal, and the C run-time's console part over them.
// Relies on termios, poll, TIOCGWINSZ, standard escape sequences, and signal handlers that give the terminal back.
#include "platform/console/console.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/time/clock.h"
#include "platform/limits.h"
#include "platform/process/signals.h"
#include "platform/memory/signalstack.h"

namespace {

constexpr int KeyboardFd = 0;  // standard input
constexpr int ScreenFd = 1;    // standard output

// ==== Key decoding ====

// A PC key: the character code its plain, Shift and Ctrl forms come with (224 for the grey
// cursor keys, 0 for function keys), and its scan codes plain, with Shift, Ctrl and Alt; the Alt
// form always comes with 0.
struct PcKey {
    UCHAR prefix;
    UCHAR plain, shift, ctrl, alt;
};

constexpr PcKey Up{224, 0x48, 0x48, 0x8D, 0x98};
constexpr PcKey Down{224, 0x50, 0x50, 0x91, 0xA0};
constexpr PcKey Right{224, 0x4D, 0x4D, 0x74, 0x9D};
constexpr PcKey Left{224, 0x4B, 0x4B, 0x73, 0x9B};
constexpr PcKey Home{224, 0x47, 0x47, 0x77, 0x97};
constexpr PcKey End{224, 0x4F, 0x4F, 0x75, 0x9F};
constexpr PcKey PageUp{224, 0x49, 0x49, 0x84, 0x99};
constexpr PcKey PageDown{224, 0x51, 0x51, 0x76, 0xA1};
constexpr PcKey Insert{224, 0x52, 0x52, 0x92, 0xA2};
constexpr PcKey Delete{224, 0x53, 0x53, 0x93, 0xA3};
constexpr PcKey F1{0, 0x3B, 0x54, 0x5E, 0x68};
constexpr PcKey F2{0, 0x3C, 0x55, 0x5F, 0x69};
constexpr PcKey F3{0, 0x3D, 0x56, 0x60, 0x6A};
constexpr PcKey F4{0, 0x3E, 0x57, 0x61, 0x6B};
constexpr PcKey F5{0, 0x3F, 0x58, 0x62, 0x6C};
constexpr PcKey F6{0, 0x40, 0x59, 0x63, 0x6D};
constexpr PcKey F7{0, 0x41, 0x5A, 0x64, 0x6E};
constexpr PcKey F8{0, 0x42, 0x5B, 0x65, 0x6F};
constexpr PcKey F9{0, 0x43, 0x5C, 0x66, 0x70};
constexpr PcKey F10{0, 0x44, 0x5D, 0x67, 0x71};
constexpr PcKey F11{0, 0x85, 0x87, 0x89, 0x8B};
constexpr PcKey F12{0, 0x86, 0x88, 0x8A, 0x8C};
constexpr PcKey ShiftTab{0, 0x0F, 0x0F, 0x0F, 0x0F};

struct SequenceKey {
    int code;  // the final letter, or the number before '~'
    const PcKey* key;
};

// "ESC[<letter>", "ESC[1;m<letter>" and "ESCO<letter>".
constexpr SequenceKey LetterKeys[] = {
    {'A', &Up},   {'B', &Down}, {'C', &Right}, {'D', &Left}, {'H', &Home}, {'F', &End},
    {'P', &F1},   {'Q', &F2},   {'R', &F3},    {'S', &F4},   {'Z', &ShiftTab},
};

// "ESC[n~" and "ESC[n;m~" (VT220 and xterm).
constexpr SequenceKey TildeKeys[] = {
    {1, &Home},  {2, &Insert}, {3, &Delete}, {4, &End},  {5, &PageUp}, {6, &PageDown}, {7, &Home},
    {8, &End},   {11, &F1},    {12, &F2},    {13, &F3},  {14, &F4},    {15, &F5},      {17, &F6},
    {18, &F7},   {19, &F8},    {20, &F9},    {21, &F10}, {23, &F11},   {24, &F12},
};

// "ESC[[<letter>" (the Linux console's F1-F5).
constexpr SequenceKey LinuxConsoleKeys[] = {{'A', &F1}, {'B', &F2}, {'C', &F3}, {'D', &F4}, {'E', &F5}};

const PcKey* Lookup(const SequenceKey* table, size_t size, int code) {
    for (size_t i = 0; i < size; ++i)
        if (table[i].code == code) return table[i].key;
    return nullptr;
}
template <size_t N>
const PcKey* Lookup(const SequenceKey (&table)[N], int code) {
    return Lookup(table, N, code);
}

// Scan codes of the characters on a US keyboard; control characters have the scan code of
// their letter, except those that are keys of their own.
constexpr std::array<UCHAR, 128> MakeScanCodes() {
    std::array<UCHAR, 128> codes{};
    auto row = [&codes](const char* keys, const char* shifted, UCHAR first) {
        for (int i = 0; keys[i] != '\0'; ++i) {
            codes[static_cast<unsigned char>(keys[i])] = static_cast<UCHAR>(first + i);
            codes[static_cast<unsigned char>(shifted[i])] = static_cast<UCHAR>(first + i);
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", 0x02);
    row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
    for (int c = 1; c <= 26; ++c) codes[c] = codes['a' + c - 1];
    codes[' '] = 0x39;
    codes[27] = 0x01;    // Esc
    codes[8] = 0x0E;     // Backspace
    codes[127] = 0x0E;
    codes['\t'] = 0x0F;  // Tab
    codes['\r'] = 0x1C;  // Enter
    codes['\n'] = 0x1C;  // Ctrl-Enter
    return codes;
}
constexpr std::array<UCHAR, 128> ScanCodes = MakeScanCodes();

USHORT ShiftStateOf(int modifiers) {
    USHORT state = 0;
    if (modifiers & 1) state |= KBDSTF_LEFTSHIFT;
    if (modifiers & (2 | 8)) state |= KBDSTF_ALT;  // Meta counts as Alt
    if (modifiers & 4) state |= KBDSTF_CONTROL;
    return state;
}

void SetKey(KBDKEYINFO* key, UCHAR character, UCHAR scan, USHORT shiftState) {
    *key = {};
    key->chChar = character;
    key->chScan = scan;
    key->fbStatus = KBDTRF_FINAL_CHAR_IN;
    // 0 or 224 with a scan code is a function or cursor key; without one it is that character
    // (a byte of a pipe, a Latin-1 or UTF-8 byte typed).
    if ((character == 0 || character == 224) && scan != 0) key->fbStatus |= KBDTRF_EXTENDED_CODE;
    key->fsState = shiftState;
}

// modifiers: xterm's parameter minus 1 (Shift 1, Alt 2, Ctrl 4, Meta 8), 0 for none.
void SetPcKey(KBDKEYINFO* key, const PcKey& pc, int modifiers) {
    if (modifiers & 4) {
        SetKey(key, pc.prefix, pc.ctrl, ShiftStateOf(modifiers));
    } else if (modifiers & (2 | 8)) {
        SetKey(key, 0, pc.alt, ShiftStateOf(modifiers));
    } else {
        SetKey(key, pc.prefix, (modifiers & 1) ? pc.shift : pc.plain, ShiftStateOf(modifiers));
    }
}

// Alt with the key of character c: false when the PC has no such combination.
bool SetAltKey(KBDKEYINFO* key, unsigned char c) {
    UCHAR scan = 0;
    if (c >= '1' && c <= '9') {
        scan = static_cast<UCHAR>(0x78 + c - '1');
    } else if (c == '0') {
        scan = 0x81;
    } else if (c == '-' || c == '_') {
        scan = 0x82;
    } else if (c == '=' || c == '+') {
        scan = 0x83;
    } else if (c == '\r' || c == 8 || c == 127 || (c >= 32 && c < 127)) {
        scan = ScanCodes[c];
    }
    if (scan == 0) return false;
    SetKey(key, 0, scan, KBDSTF_ALT);
    return true;
}

KeyDecodeResult Produced(size_t consumed) { return {KeyDecode::Key, consumed, 0, 0}; }
KeyDecodeResult Dropped(size_t consumed) { return {KeyDecode::Dropped, consumed, 0, 0}; }
constexpr KeyDecodeResult NeedMore = {KeyDecode::Incomplete, 0, 0, 0};

KeyDecodeResult EscapeKey(KBDKEYINFO* key) {
    SetKey(key, 27, 0x01, 0);
    return Produced(1);
}

// "ESC[" and what follows: parameters (digits and ';'), intermediate bytes, a final byte.
KeyDecodeResult DecodeControlSequence(const unsigned char* bytes, size_t count, bool final, bool expectReport,
                                      KBDKEYINFO* key) {
    if (count >= 3 && bytes[2] == '[') {  // the Linux console's function keys
        if (count == 3) return final ? Dropped(3) : NeedMore;
        const PcKey* pc = Lookup(LinuxConsoleKeys, bytes[3]);
        if (pc == nullptr) return Dropped(4);
        SetPcKey(key, *pc, 0);
        return Produced(4);
    }
    size_t i = 2;
    while (i < count && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    while (i < count && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    if (i >= PlatformLimits::EscapeSequenceLength) return Dropped(i < count ? i + 1 : count);
    if (i >= count) {
        if (!final) return NeedMore;
        if (count == 2 && SetAltKey(key, '[')) return Produced(2);  // ESC then '[': Alt-[
        return Dropped(count);
    }
    size_t consumed = i + 1;
    unsigned char finalByte = bytes[i];
    if (finalByte < 0x40 || finalByte > 0x7E) return Dropped(i);  // not a sequence after all

    // Up to two numeric parameters; a private marker ('<', '=', '>', '?') makes it no key.
    int parameters[2] = {-1, -1};
    int given = 0;
    for (size_t j = 2; j < i; ++j) {
        unsigned char c = bytes[j];
        if (c >= '0' && c <= '9') {
            if (given == 0) given = 1;
            int& p = parameters[given - 1];
            p = (p < 0 ? 0 : p) * 10 + (c - '0');
            if (p > 9999) return Dropped(consumed);
        } else if (c == ';') {
            if (given == 0) given = 1;
            if (++given > 2) return Dropped(consumed);
        } else {
            return Dropped(consumed);
        }
    }
    int modifiers = parameters[1] >= 2 ? parameters[1] - 1 : 0;

    if (finalByte == 'R' && expectReport && parameters[0] >= 1 && parameters[1] >= 1)
        return {KeyDecode::PositionReport, consumed, static_cast<USHORT>(parameters[0]),
                static_cast<USHORT>(parameters[1])};
    if (finalByte == '~') {
        const PcKey* pc = Lookup(TildeKeys, parameters[0]);
        if (pc == nullptr) return Dropped(consumed);
        SetPcKey(key, *pc, modifiers);
        return Produced(consumed);
    }
    const PcKey* pc = Lookup(LetterKeys, finalByte);
    if (pc == nullptr || parameters[0] > 1) return Dropped(consumed);
    SetPcKey(key, *pc, modifiers);
    return Produced(consumed);
}

// ==== The terminal: its mode, taken over and given back ====

struct TerminalState {
    termios original{};                      // the mode before the console took it over
    termios current{};                       // the mode the console set
    volatile sig_atomic_t changed = 0;       // the terminal is in the console's mode now
    volatile sig_atomic_t resumeAfterStop = 0;
    bool protectionsInstalled = false;
    int eraseByte = -1;                      // the terminal's erase character, read as Backspace
};
TerminalState Terminal;

bool KeyboardIsTerminal() { return isatty(KeyboardFd) == 1; }
bool ScreenIsTerminal() { return isatty(ScreenFd) == 1; }

// Async-signal-safe: used from the handlers as well.
void GiveTerminalBack() {
    if (Terminal.changed) {
        tcsetattr(KeyboardFd, TCSANOW, &Terminal.original);
        Terminal.changed = 0;
    }
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction PreviousActions[NSIG];
volatile sig_atomic_t HandlerInstalled[NSIG];

void InstallHandler(int signal, void (*handler)(int, siginfo_t*, void*));

// Gives the terminal back, then lets the signal do what it did before: an asynchronous signal
// is raised again (it stays blocked until this handler returns); a fault returns to the
// faulting instruction, which faults again under the earlier handler.
void OnEndingSignal(int signal, siginfo_t* info, void*) {
    int savedErrno = errno;
    GiveTerminalBack();
    sigaction(signal, &PreviousActions[signal], nullptr);
    HandlerInstalled[signal] = 0;
    bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    if (!fault || info == nullptr || info->si_code <= 0) raise(signal);
    errno = savedErrno;
}

// Ctrl-Z: stop with the terminal as the user had it; take it back on SIGCONT.
void OnStop(int signal, siginfo_t*, void*) {
    int savedErrno = errno;
    Terminal.resumeAfterStop = Terminal.changed;
    GiveTerminalBack();
    sigaction(signal, &PreviousActions[signal], nullptr);
    HandlerInstalled[signal] = 0;
    raise(signal);
    errno = savedErrno;
}

void OnContinue(int signal, siginfo_t* info, void* context) {
    int savedErrno = errno;
    if (!HandlerInstalled[SIGTSTP]) InstallHandler(SIGTSTP, OnStop);
    if (Terminal.resumeAfterStop) {
        tcsetattr(KeyboardFd, TCSANOW, &Terminal.current);
        Terminal.changed = 1;
        Terminal.resumeAfterStop = 0;
    }
    const struct sigaction& previous = PreviousActions[signal];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    }
    errno = savedErrno;
}

// Installs handler for the signal unless the signal is ignored (as under nohup): then it stays so.
void InstallHandler(int signal, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal, &action, &PreviousActions[signal]) == 0) HandlerInstalled[signal] = 1;
}

void AtExit() { RestoreConsole(); }

// Before the console changes the terminal's mode: what to give back, and every way out covered.
void PrepareTakeOver() {
    if (!Terminal.changed) {
        tcgetattr(KeyboardFd, &Terminal.original);
        cc_t erase = Terminal.original.c_cc[VERASE];
        Terminal.eraseByte = erase == _POSIX_VDISABLE ? -1 : erase;
    }
    if (!Terminal.protectionsInstalled) {
        Terminal.protectionsInstalled = true;
        InstallAlternateSignalStack();  // a fault on an overflowing stack is handled on a stack of its own
        atexit(AtExit);
    }
    for (int signal : EndingSignals)
        if (!HandlerInstalled[signal]) InstallHandler(signal, OnEndingSignal);
    if (!HandlerInstalled[SIGTSTP]) InstallHandler(SIGTSTP, OnStop);
    if (!HandlerInstalled[SIGCONT]) InstallHandler(SIGCONT, OnContinue);
}

bool SetTerminalMode(const termios& mode) {
    PrepareTakeOver();
    Terminal.current = mode;
    if (tcsetattr(KeyboardFd, TCSANOW, &mode) != 0) return false;
    Terminal.changed = 1;
    return true;
}

// Binary input: no line editing, no CR translation, no flow control; ISIG stays for Ctrl-C.
void MakeBinary(termios* mode) {
    mode->c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
    mode->c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    mode->c_cc[VMIN] = 1;
    mode->c_cc[VTIME] = 0;
}

// ASCII input: the line discipline as the user had it (or the usual one).
void MakeAscii(termios* mode) {
    constexpr tcflag_t LocalBits = ICANON | IEXTEN;
    constexpr tcflag_t InputBits = ICRNL | INLCR | IGNCR | IXON | ISTRIP;
    bool known = Terminal.changed && (Terminal.original.c_lflag & ICANON);
    tcflag_t local = known ? Terminal.original.c_lflag & LocalBits : LocalBits;
    tcflag_t input = known ? Terminal.original.c_iflag & InputBits : (ICRNL | IXON);
    mode->c_lflag = (mode->c_lflag & ~LocalBits) | local;
    mode->c_iflag = (mode->c_iflag & ~InputBits) | input;
    if (known) {
        mode->c_cc[VMIN] = Terminal.original.c_cc[VMIN];
        mode->c_cc[VTIME] = Terminal.original.c_cc[VTIME];
    }
}

// ==== The keyboard: bytes read, keys decoded, a position report awaited ====

struct KeyboardState {
    unsigned char bytes[PlatformLimits::KeyBytes];
    size_t byteCount = 0;
    KBDKEYINFO keys[PlatformLimits::KeyLookAhead];
    size_t firstKey = 0;
    size_t keyCount = 0;
    int reportsAwaited = 0;    // position reports asked for and not seen yet
    bool reportSeen = false;   // one arrived since the last query
    USHORT reportRow = 0;      // from 1
    USHORT reportColumn = 0;
    bool atEnd = false;        // standard input (not a terminal) is at its end
    int pendingScan = -1;      // ConsoleGetch: the scan code after a 0
};
KeyboardState Keyboard;

// The system's millisecond counter: key times and time-outs (differences, so its wrap is harmless).
ULONG MonotonicMilliseconds() {
    ULONG ms = 0;
    DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    return ms;
}

void PushKey(KBDKEYINFO key) {
    // A key beyond the look-ahead is lost, as a full PC keyboard buffer loses it.
    if (Keyboard.keyCount == PlatformLimits::KeyLookAhead) return;
    key.time = MonotonicMilliseconds();
    Keyboard.keys[(Keyboard.firstKey + Keyboard.keyCount++) % PlatformLimits::KeyLookAhead] = key;
}

// Decodes the bytes read so far into keys. final: no more bytes are coming soon.
void DecodeBytes(bool final) {
    while (Keyboard.byteCount > 0) {
        KBDKEYINFO key;
        int erase = KeyboardIsTerminal() ? Terminal.eraseByte : -1;
        KeyDecodeResult r = DecodeKeySequence(Keyboard.bytes, Keyboard.byteCount, final, Keyboard.reportsAwaited > 0,
                                              erase, &key);
        if (r.kind == KeyDecode::Incomplete) return;
        if (r.kind == KeyDecode::Key) PushKey(key);
        if (r.kind == KeyDecode::PositionReport) {
            --Keyboard.reportsAwaited;
            Keyboard.reportSeen = true;
            Keyboard.reportRow = r.row;
            Keyboard.reportColumn = r.column;
        }
        Keyboard.byteCount -= r.consumed;
        memmove(Keyboard.bytes, Keyboard.bytes + r.consumed, Keyboard.byteCount);
    }
}

enum class ReadResult { Got, Nothing, End };

// Reads what standard input has, waiting up to timeoutMs (-1: as long as it takes).
ReadResult ReadBytes(int timeoutMs) {
    if (Keyboard.byteCount == PlatformLimits::KeyBytes) return ReadResult::Got;
    ULONG deadline = MonotonicMilliseconds() + static_cast<ULONG>(timeoutMs);
    for (;;) {
        pollfd input = {KeyboardFd, POLLIN, 0};
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            LONG left = static_cast<LONG>(deadline - MonotonicMilliseconds());
            wait = left > 0 ? left : 0;
        }
        int ready = PollUnlessEnding(&input, 1, wait);
        // An ending signal ends the wait: the interpreter takes it at its next safe point.
        if (ready < 0 && errno == EINTR) {
            if (PendingSignal != 0) return ReadResult::End;
            continue;
        }
        if (ready < 0) return ReadResult::End;
        if (ready == 0) return ReadResult::Nothing;
        ssize_t n = read(KeyboardFd, Keyboard.bytes + Keyboard.byteCount, PlatformLimits::KeyBytes - Keyboard.byteCount);
        if (n > 0) {
            Keyboard.byteCount += static_cast<size_t>(n);
            return ReadResult::Got;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return ReadResult::End;
    }
}

// ---- Without a terminal: the keys are the bytes of the standard input stream ----
// getchar, gets and the other stream functions read the same bytes through the C library's
// stream, which reads ahead into its buffer: so the keys are read through that stream too,
// one byte at a time, and a key takes exactly its own bytes. What was read to decode it
// (the byte after an escape that began no sequence), and every byte of a key only looked at
// (kbhit), goes back into the stream.

// Whether the standard input stream has a byte to give now or within timeoutMs (-1: as long
// as it takes); its end counts as something to give. False when the time ran out or an ending
// signal came (the interpreter takes it at its next safe point).
bool StreamHasInput(int timeoutMs) {
    if (stdin->_IO_read_ptr < stdin->_IO_read_end) return true;  // bytes in the stream's buffer
    ULONG deadline = MonotonicMilliseconds() + static_cast<ULONG>(timeoutMs);
    for (;;) {
        pollfd input = {KeyboardFd, POLLIN, 0};
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            LONG left = static_cast<LONG>(deadline - MonotonicMilliseconds());
            wait = left > 0 ? left : 0;
        }
        int ready = PollUnlessEnding(&input, 1, wait);
        if (ready < 0 && errno == EINTR && PendingSignal == 0) continue;
        return ready != 0 && !(ready < 0 && errno == EINTR);  // a poll that fails lets the read find out
    }
}

bool NextStreamKey(KBDKEYINFO* key, bool wait, bool remove) {
    unsigned char bytes[PlatformLimits::EscapeSequenceLength];
    size_t count = 0;
    for (;;) {
        // The first byte as long as it takes (or not at all); the rest of a sequence within moments.
        bool more = count < sizeof bytes && StreamHasInput(count == 0 ? (wait ? -1 : 0) : PlatformLimits::EscapeWaitMs);
        if (count == 0 && !more) return false;
        int c = more ? getc(stdin) : EOF;
        if (c != EOF) bytes[count++] = static_cast<unsigned char>(c);
        if (count == 0) return false;  // the end of the input
        bool final = c == EOF;
        KeyDecodeResult r = DecodeKeySequence(bytes, count, final, false, -1, key);
        if (r.kind == KeyDecode::Incomplete) continue;
        size_t taken = r.kind == KeyDecode::Key && !remove ? 0 : r.consumed;
        for (size_t i = count; i > taken; --i) ungetc(bytes[i - 1], stdin);
        if (r.kind == KeyDecode::Key) {
            key->time = MonotonicMilliseconds();
            return true;
        }
        count = 0;  // a sequence that is no key: dropped, as a terminal's is
    }
}

// The next key: taken out (remove) or left in place; waiting for it or not.
bool NextKey(KBDKEYINFO* key, bool wait, bool remove) {
    if (!KeyboardIsTerminal()) return NextStreamKey(key, wait, remove);
    for (;;) {
        if (Keyboard.keyCount > 0) {
            *key = Keyboard.keys[Keyboard.firstKey];
            if (remove) {
                Keyboard.firstKey = (Keyboard.firstKey + 1) % PlatformLimits::KeyLookAhead;
                --Keyboard.keyCount;
            }
            return true;
        }
        if (Keyboard.byteCount > 0) {
            DecodeBytes(false);
            if (Keyboard.keyCount > 0 || Keyboard.byteCount == 0) continue;
            // The start of a sequence: the rest comes within moments, or it was all there is.
            if (ReadBytes(PlatformLimits::EscapeWaitMs) != ReadResult::Got) DecodeBytes(true);
            continue;
        }
        if (Keyboard.atEnd) return false;
        ReadResult r = ReadBytes(wait ? -1 : 0);
        if (r == ReadResult::End) {
            // A terminal's end of input (Ctrl-D on a line of its own) is one; a file's is final.
            if (!KeyboardIsTerminal()) Keyboard.atEnd = true;
            return false;
        }
        if (r == ReadResult::Nothing && !wait) return false;
    }
}

// ==== The screen ====

struct ScreenState {
    USHORT row = 0;  // the cursor as last set or reported, from 0
    USHORT column = 0;
    bool silent = false;  // the terminal did not answer a position query: it is not asked again
};
ScreenState Screen;

void ScreenSize(USHORT* columns, USHORT* rows) {
    winsize size = {};
    if (ScreenIsTerminal() && ioctl(ScreenFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        *columns = size.ws_col;
        *rows = size.ws_row;
    } else {
        *columns = PlatformLimits::DefaultScreenColumns;
        *rows = PlatformLimits::DefaultScreenRows;
    }
}

// Text goes through the standard output stream, so that it keeps its place after what the
// program printed before.
void WriteScreen(const char* text, size_t length) {
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

bool AskCursorPosition(USHORT* row, USHORT* column) {
    if (Screen.silent || !ScreenIsTerminal() || !KeyboardIsTerminal()) return false;
    fflush(stdout);
    // The answer comes as input: without echo and without waiting for a line. The mode is
    // borrowed for the query and returned after it.
    termios before;
    bool wasChanged = Terminal.changed;
    bool switched = false;
    if (tcgetattr(KeyboardFd, &before) == 0 && (before.c_lflag & (ICANON | ECHO)) != 0) {
        termios mode = before;
        MakeBinary(&mode);
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        if (!SetTerminalMode(mode)) return false;
        switched = true;
    }
    ++Keyboard.reportsAwaited;
    Keyboard.reportSeen = false;
    static const char query[] = "\x1b[6n";
    bool sent = write(ScreenFd, query, sizeof query - 1) == static_cast<ssize_t>(sizeof query - 1);
    ULONG deadline = MonotonicMilliseconds() + PlatformLimits::CursorReportWaitMs;
    while (sent && !Keyboard.reportSeen) {
        DecodeBytes(false);
        if (Keyboard.reportSeen) break;
        LONG left = static_cast<LONG>(deadline - MonotonicMilliseconds());
        if (left <= 0 || ReadBytes(left) == ReadResult::End) break;
    }
    if (switched) {
        if (wasChanged) {
            SetTerminalMode(before);
        } else {
            GiveTerminalBack();
        }
    }
    if (!Keyboard.reportSeen) {
        // A report that comes late is still recognised (reportsAwaited stays) and dropped.
        Screen.silent = true;
        if (!sent) --Keyboard.reportsAwaited;
        return false;
    }
    *row = static_cast<USHORT>(Keyboard.reportRow - 1);
    *column = static_cast<USHORT>(Keyboard.reportColumn - 1);
    return true;
}

// The SGR sequence for a PC text attribute: CGA colour numbers become ANSI ones; 0x07, light
// grey on black, is the terminal's own colours.
size_t AttributeSequence(BYTE attribute, char* out, size_t size) {
    static constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (attribute == 0x07) return static_cast<size_t>(snprintf(out, size, "\x1b[0m"));
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    int n = snprintf(out, size, "\x1b[0;%d;%d%sm", (foreground & 8 ? 90 : 30) + AnsiColour[foreground & 7],
                     40 + AnsiColour[background], attribute & 0x80 ? ";5" : "");
    return static_cast<size_t>(n);
}

}  // namespace

// ==== Key decoding ====

KeyDecodeResult DecodeKeySequence(const unsigned char* bytes, size_t count, bool final, bool expectReport,
                                  int eraseByte, KBDKEYINFO* key) {
    unsigned char first = bytes[0];
    if (first != 0x1B) {
        if (first == eraseByte) first = 8;
        SetKey(key, first, first < 128 ? ScanCodes[first] : 0, 0);
        return Produced(1);
    }
    if (count == 1) return final ? EscapeKey(key) : NeedMore;
    unsigned char second = bytes[1];
    if (second == '[') return DecodeControlSequence(bytes, count, final, expectReport, key);
    if (second == 'O') {
        if (count == 2) {
            if (!final) return NeedMore;
            SetAltKey(key, 'O');
            return Produced(2);
        }
        const PcKey* pc = Lookup(LetterKeys, bytes[2]);
        if (pc == nullptr || pc == &ShiftTab) return Dropped(3);
        SetPcKey(key, *pc, 0);
        return Produced(3);
    }
    if (SetAltKey(key, second)) return Produced(2);
    return EscapeKey(key);  // the next byte starts a key of its own
}

// ==== VIO ====

APIRET VioGetMode(VIOMODEINFO* mode, HVIO handle) {
    if (mode == nullptr) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    if (mode->cb < 3) return ERROR_VIO_INVALID_LENGTH;
    USHORT columns, rows;
    ScreenSize(&columns, &rows);
    VIOMODEINFO info = {};
    info.cb = static_cast<USHORT>(mode->cb < sizeof info ? mode->cb : sizeof info);
    info.fbType = 1;
    info.color = 4;
    info.col = columns;
    info.row = rows;
    info.hres = static_cast<USHORT>(columns * 9);
    info.vres = static_cast<USHORT>(rows * 16);
    info.attrib = 1;
    info.buf_length = info.full_length = info.partial_length = static_cast<ULONG>(columns) * rows * 2;
    memcpy(mode, &info, info.cb);
    return NO_ERROR;
}

APIRET VioGetCurPos(USHORT* row, USHORT* column, HVIO handle) {
    if (row == nullptr || column == nullptr) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    USHORT reportedRow, reportedColumn;
    if (AskCursorPosition(&reportedRow, &reportedColumn)) {
        Screen.row = reportedRow;
        Screen.column = reportedColumn;
    }
    *row = Screen.row;
    *column = Screen.column;
    return NO_ERROR;
}

APIRET VioSetCurPos(USHORT row, USHORT column, HVIO handle) {
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    USHORT columns, rows;
    ScreenSize(&columns, &rows);
    if (row >= rows) return ERROR_VIO_ROW;
    if (column >= columns) return ERROR_VIO_COL;
    Screen.row = row;
    Screen.column = column;
    if (ScreenIsTerminal()) {
        char move[32];
        int n = snprintf(move, sizeof move, "\x1b[%u;%uH", row + 1u, column + 1u);
        WriteScreen(move, static_cast<size_t>(n));
    }
    return NO_ERROR;
}

APIRET VioWrtNCell(const BYTE* cell, USHORT times, USHORT row, USHORT column, HVIO handle) {
    if (cell == nullptr) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_VIO_INVALID_HANDLE;
    USHORT columns, rows;
    ScreenSize(&columns, &rows);
    if (row >= rows) return ERROR_VIO_ROW;
    if (column >= columns) return ERROR_VIO_COL;
    if (!ScreenIsTerminal() || times == 0) return NO_ERROR;

    // A control character would steer the terminal rather than show: it is shown as a blank.
    char character = cell[0] < 0x20 || cell[0] == 0x7F ? ' ' : static_cast<char>(cell[0]);
    char colours[32];
    size_t colourLength = AttributeSequence(cell[1], colours, sizeof colours);
    fflush(stdout);
    fputs("\x1b" "7", stdout);  // keep the cursor where it is
    fwrite(colours, 1, colourLength, stdout);
    size_t cells = static_cast<size_t>(columns) * rows - (static_cast<size_t>(row) * columns + column);
    if (times > cells) times = static_cast<USHORT>(cells);
    if (character == ' ' && row == 0 && column == 0 && times == cells) {
        fputs("\x1b[2J", stdout);  // the whole screen: erased in the attribute's background
    } else {
        // Line by line, each placed explicitly: terminals differ in wrapping at the last column.
        size_t left = times;
        for (USHORT r = row, c = column; left > 0; ++r, c = 0) {
            fprintf(stdout, "\x1b[%u;%uH", r + 1u, c + 1u);
            size_t rest = static_cast<size_t>(columns - c);
            size_t run = rest < left ? rest : left;
            for (size_t i = 0; i < run; ++i) putc(character, stdout);
            left -= run;
        }
    }
    fputs("\x1b[0m\x1b" "8", stdout);
    fflush(stdout);
    return NO_ERROR;
}

// ==== KBD ====

APIRET KbdCharIn(KBDKEYINFO* key, USHORT wait, HKBD handle) {
    if (key == nullptr || wait > IO_NOWAIT) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_INVALID_HANDLE;
    if (NextKey(key, wait == IO_WAIT, true)) return NO_ERROR;
    *key = {};
    return wait == IO_WAIT ? ERROR_INVALID_FUNCTION : NO_ERROR;
}

APIRET KbdPeek(KBDKEYINFO* key, HKBD handle) {
    if (key == nullptr) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_INVALID_HANDLE;
    if (!NextKey(key, false, false)) *key = {};
    return NO_ERROR;
}

APIRET KbdGetStatus(KBDINFO* info, HKBD handle) {
    if (info == nullptr || info->cb != sizeof(KBDINFO)) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_INVALID_HANDLE;
    USHORT mask = KEYBOARD_BINARY_MODE | KEYBOARD_ECHO_OFF;
    termios mode;
    if (KeyboardIsTerminal() && tcgetattr(KeyboardFd, &mode) == 0) {
        mask = (mode.c_lflag & ECHO ? KEYBOARD_ECHO_ON : KEYBOARD_ECHO_OFF) |
               (mode.c_lflag & ICANON ? KEYBOARD_ASCII_MODE : KEYBOARD_BINARY_MODE);
    }
    *info = {static_cast<USHORT>(sizeof(KBDINFO)), mask, '\r', 0, 0};
    return NO_ERROR;
}

APIRET KbdSetStatus(const KBDINFO* info, HKBD handle) {
    if (info == nullptr || info->cb != sizeof(KBDINFO)) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_INVALID_HANDLE;
    USHORT mask = info->fsMask;
    if ((mask & KEYBOARD_ECHO_ON) && (mask & KEYBOARD_ECHO_OFF)) return ERROR_INVALID_PARAMETER;
    if ((mask & KEYBOARD_BINARY_MODE) && (mask & KEYBOARD_ASCII_MODE)) return ERROR_INVALID_PARAMETER;
    termios mode;
    if (!KeyboardIsTerminal() || tcgetattr(KeyboardFd, &mode) != 0) return NO_ERROR;  // nothing to set
    if (mask & KEYBOARD_ECHO_ON) mode.c_lflag |= ECHO;
    if (mask & KEYBOARD_ECHO_OFF) mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (mask & KEYBOARD_BINARY_MODE) MakeBinary(&mode);
    if (mask & KEYBOARD_ASCII_MODE) MakeAscii(&mode);
    SetTerminalMode(mode);
    return NO_ERROR;
}

// ==== The console part of the C run-time ====

namespace {

// Binary input without echo, kept from now on (see the header).
void TakeKeyboard() {
    KBDINFO info = {static_cast<USHORT>(sizeof(KBDINFO)), 0, 0, 0, 0};
    if (KbdGetStatus(&info, 0) != NO_ERROR) return;
    if ((info.fsMask & KEYBOARD_BINARY_MODE) && (info.fsMask & KEYBOARD_ECHO_OFF)) return;
    info.fsMask = KEYBOARD_BINARY_MODE | KEYBOARD_ECHO_OFF;
    KbdSetStatus(&info, 0);
}

}  // namespace

int ConsoleGetch() {
    if (Keyboard.pendingScan >= 0) {
        int scan = Keyboard.pendingScan;
        Keyboard.pendingScan = -1;
        return scan;
    }
    TakeKeyboard();
    KBDKEYINFO key;
    if (KbdCharIn(&key, IO_WAIT, 0) != NO_ERROR) return -1;
    if ((key.fbStatus & KBDTRF_EXTENDED_CODE) != 0) {
        Keyboard.pendingScan = key.chScan;
        return 0;
    }
    return key.chChar;
}

int ConsoleGetche() {
    int c = ConsoleGetch();
    if (c >= 0) {
        char byte = static_cast<char>(c);
        WriteScreen(&byte, 1);
    }
    return c;
}

int ConsoleKbhit() {
    TakeKeyboard();
    KBDKEYINFO key;
    KbdPeek(&key, 0);
    return (key.fbStatus & KBDTRF_FINAL_CHAR_IN) ? 64 : 0;
}

void ConsoleScreenSize(int* columns, int* rows) {
    VIOMODEINFO mode = {};
    mode.cb = sizeof mode;
    VioGetMode(&mode, 0);
    *columns = mode.col;
    *rows = mode.row;
}

void ConsoleClearScreen() {
    int columns, rows;
    ConsoleScreenSize(&columns, &rows);
    const BYTE blank[2] = {' ', 0x07};
    // VioWrtNCell writes at most 65535 cells a call.
    size_t total = static_cast<size_t>(columns) * rows;
    for (size_t done = 0; done < total;) {
        size_t n = total - done < 0xFFFF ? total - done : 0xFFFF;
        VioWrtNCell(blank, static_cast<USHORT>(n), static_cast<USHORT>(done / columns),
                    static_cast<USHORT>(done % columns), 0);
        done += n;
    }
    VioSetCurPos(0, 0, 0);
}

void ConsoleGotoXY(int column, int row) {
    int columns, rows;
    ConsoleScreenSize(&columns, &rows);
    if (column < 1 || row < 1 || column > columns || row > rows) return;
    VioSetCurPos(static_cast<USHORT>(row - 1), static_cast<USHORT>(column - 1), 0);
}

void ConsoleWhereXY(int* column, int* row) {
    USHORT r = 0, c = 0;
    VioGetCurPos(&r, &c, 0);
    *column = c + 1;
    *row = r + 1;
}

void RestoreConsole() { GiveTerminalBack(); }
