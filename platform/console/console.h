// platform/console/console.h — the text console: the video and keyboard calls (VIO, KBD) over the terminal,
// and the C run-time's console part on top of them (keys without echo, screen size, cursor, clearing).
#pragma once
#include <cstddef>

#include "platform/os2.h"

// The screen is the terminal on standard output; the keyboard is standard input. With no
// terminal there, the screen is 80 x 25, writes nothing and tells no cursor position but the
// last one set; keys are the bytes of standard input, decoded in the same way.
//
// Key input in binary mode without echo puts the terminal into a raw mode: no line editing, no
// echo, no CR to LF translation and no flow control; Ctrl-C still interrupts. The first key
// call that needs it takes the terminal over, and it stays so until RestoreConsole, which runs
// at exit, before a child process starts, and from the handlers of the signals that end the
// program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT; SIGTSTP
// suspends with the terminal restored, SIGCONT takes it back). Kept between calls so that keys
// typed between two reads are neither echoed nor held back for a line, as a PC keyboard would.
//
// Keys as the PC keyboard gives them: an ordinary key is its character (and its scan code on a
// US keyboard); a cursor or editing key is 224 then its scan code, a function key 0 then its
// scan code; Alt with a letter or punctuation key is 0 then that key's scan code, Alt with a
// digit 1-9, 0, '-', '=' is 0 then 120-131. The terminal's sequences:
//
//   key        sequences                       plain     Ctrl      Alt       (Shift: as plain)
//   Up         ESC[A  ESCOA  ESC[1;mA          224,72    224,141   0,152
//   Down       ESC[B  ESCOB                    224,80    224,145   0,160
//   Right      ESC[C  ESCOC                    224,77    224,116   0,157
//   Left       ESC[D  ESCOD                    224,75    224,115   0,155
//   Home       ESC[H  ESCOH  ESC[1~  ESC[7~    224,71    224,119   0,151
//   End        ESC[F  ESCOF  ESC[4~  ESC[8~    224,79    224,117   0,159
//   PgUp       ESC[5~                          224,73    224,132   0,153
//   PgDn       ESC[6~                          224,81    224,118   0,161
//   Ins        ESC[2~                          224,82    224,146   0,162
//   Del        ESC[3~                          224,83    224,147   0,163
//
//   key        sequences                       plain  Shift  Ctrl  Alt
//   F1-F4      ESCOP-ESCOS  ESC[11~-ESC[14~    0,59-62  0,84-87  0,94-97  0,104-107
//              ESC[[A-ESC[[D  ESC[1;mP-ESC[1;mS
//   F5         ESC[15~  ESC[[E                 0,63   0,88   0,98   0,108
//   F6-F10     ESC[17~-ESC[21~                 0,64-68  0,89-93  0,99-103  0,109-113
//   F11, F12   ESC[23~, ESC[24~                0,133-134  0,135-136  0,137-138  0,139-140
//   Shift-Tab  ESC[Z                           0,15
//
// m is xterm's modifier parameter (1 + Shift 1, Alt 2, Ctrl 4; "ESC[n;m~" likewise); Ctrl wins
// over Alt, Alt over Shift. ESC followed by another character is Alt with that key; ESC alone
// (nothing more within 100 ms) is the Esc key, 27. The terminal's erase character (DEL) is
// Backspace, 8. Any other escape sequence is dropped whole.

using HVIO = USHORT;  // 0: the screen
using HKBD = USHORT;  // 0: the keyboard

inline constexpr APIRET ERROR_VIO_ROW = 358;
inline constexpr APIRET ERROR_VIO_COL = 359;
inline constexpr APIRET ERROR_VIO_INVALID_HANDLE = 436;
inline constexpr APIRET ERROR_VIO_INVALID_LENGTH = 438;

#pragma pack(push, 1)
// The video mode, as VioGetMode fills it.
struct VIOMODEINFO {
    USHORT cb;            // in: bytes the caller has room for; out: bytes filled
    UCHAR fbType;         // 1: a colour text mode
    UCHAR color;          // 4: 16 colours
    USHORT col;           // columns of the screen
    USHORT row;           // rows of the screen
    USHORT hres;          // pixels across (9 per column)
    USHORT vres;          // pixels down (16 per row)
    UCHAR fmt_ID;         // 0
    UCHAR attrib;         // 1
    ULONG buf_addr;       // 0: there is no video buffer to address
    ULONG buf_length;     // col * row * 2
    ULONG full_length;    // the same
    ULONG partial_length; // the same
    PCHAR ext_data_addr;  // 0
};

// One key, as KbdCharIn and KbdPeek give it.
struct KBDKEYINFO {
    UCHAR chChar;    // the character; 0 or 224 for keys that have none (then see chScan)
    UCHAR chScan;    // the PC scan code
    UCHAR fbStatus;  // KBDTRF_* bits
    UCHAR bNlsShift; // 0
    USHORT fsState;  // shift state: KBDSTF_* bits of the modifiers the terminal reported
    ULONG time;      // milliseconds of the monotonic clock when the key was read
};

// The keyboard mode, as KbdGetStatus and KbdSetStatus take it.
struct KBDINFO {
    USHORT cb;            // 10
    USHORT fsMask;        // KEYBOARD_* bits
    USHORT chTurnAround;  // the character that ends a line: 13
    USHORT fsInterim;     // 0
    USHORT fsState;       // 0
};
#pragma pack(pop)
static_assert(sizeof(VIOMODEINFO) == 34, "VIOMODEINFO layout");
static_assert(sizeof(KBDKEYINFO) == 10 && sizeof(KBDINFO) == 10, "KBD record layouts");

inline constexpr UCHAR KBDTRF_EXTENDED_CODE = 0x02;  // chChar is 0 or 224 with a scan code: the key is chScan
inline constexpr UCHAR KBDTRF_FINAL_CHAR_IN = 0x40;  // a complete key is there

inline constexpr USHORT KBDSTF_LEFTSHIFT = 0x0002;
inline constexpr USHORT KBDSTF_CONTROL = 0x0004;
inline constexpr USHORT KBDSTF_ALT = 0x0008;

inline constexpr USHORT KEYBOARD_ECHO_ON = 0x0001;
inline constexpr USHORT KEYBOARD_ECHO_OFF = 0x0002;
inline constexpr USHORT KEYBOARD_BINARY_MODE = 0x0004;
inline constexpr USHORT KEYBOARD_ASCII_MODE = 0x0008;

inline constexpr USHORT IO_WAIT = 0;
inline constexpr USHORT IO_NOWAIT = 1;

// ---- VIO ----

// Fills the first mode->cb bytes of the mode record (at most its size; cb is set to the bytes
// filled): a 16-colour text mode with the terminal's columns and rows (80 x 25 without a
// terminal). Returns NO_ERROR, ERROR_VIO_INVALID_LENGTH when cb is below 3,
// ERROR_VIO_INVALID_HANDLE for another handle than 0, ERROR_INVALID_PARAMETER for null.
APIRET VioGetMode(VIOMODEINFO* mode, HVIO handle);

// The cursor position, counted from 0: asked of the terminal (its cursor position report, with
// a time-out; a terminal that once did not answer is not asked again), else the position last
// set or reported (0, 0 at first). Keys that arrive while the report is awaited are kept for
// the keyboard. Returns NO_ERROR, ERROR_VIO_INVALID_HANDLE, ERROR_INVALID_PARAMETER.
APIRET VioGetCurPos(USHORT* row, USHORT* column, HVIO handle);

// Moves the cursor to row and column (from 0). Returns NO_ERROR, ERROR_VIO_ROW or ERROR_VIO_COL
// when the position is off the screen, ERROR_VIO_INVALID_HANDLE.
APIRET VioSetCurPos(USHORT row, USHORT column, HVIO handle);

// Writes the cell (character, attribute) times times from row and column on, line after line,
// stopping at the end of the screen; the cursor stays where it was. The attribute's colours are
// the PC's (low nibble foreground, next three bits background, 0x80 blink); 0x07 is the
// terminal's own colours. Returns NO_ERROR, ERROR_VIO_ROW, ERROR_VIO_COL,
// ERROR_VIO_INVALID_HANDLE, ERROR_INVALID_PARAMETER.
APIRET VioWrtNCell(const BYTE* cell, USHORT times, USHORT row, USHORT column, HVIO handle);

// ---- KBD ----

// Reads one key into key. wait IO_WAIT: waits for it (fbStatus has KBDTRF_FINAL_CHAR_IN);
// IO_NOWAIT: takes it only when one is there, else key->fbStatus is 0. In ASCII mode the
// terminal hands keys over a line at a time. Returns NO_ERROR, or ERROR_INVALID_FUNCTION
// (fbStatus 0) when the keyboard is at its end or fails, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER.
APIRET KbdCharIn(KBDKEYINFO* key, USHORT wait, HKBD handle);

// As KbdCharIn with IO_NOWAIT, but the key stays to be read. Returns as KbdCharIn.
APIRET KbdPeek(KBDKEYINFO* key, HKBD handle);

// The keyboard mode as the terminal is set: echo on or off, binary (raw) or ASCII (lines);
// without a terminal binary with echo off. info->cb must be 10. Returns NO_ERROR,
// ERROR_INVALID_PARAMETER, ERROR_INVALID_HANDLE.
APIRET KbdGetStatus(KBDINFO* info, HKBD handle);

// Sets the echo and input mode bits given in info->fsMask (both of a pair: invalid). The first
// change takes the terminal over as described above. Returns NO_ERROR, ERROR_INVALID_PARAMETER,
// ERROR_INVALID_HANDLE.
APIRET KbdSetStatus(const KBDINFO* info, HKBD handle);

// ---- The C run-time's console part (its text window is the whole screen) ----

// getch: waits for a key and returns its character without echo; for a key whose character is
// 0 or 224 returns 0, and the next call returns its scan code at once. -1 when no key can be
// read (end of input). Switches the keyboard to binary mode without echo when it is not so.
int ConsoleGetch();

// getche: as ConsoleGetch, and writes the value returned to the screen as one byte.
int ConsoleGetche();

// kbhit: 64 when a key is waiting (it stays to be read), else 0. A scan code waiting after
// ConsoleGetch returned 0 is no key.
int ConsoleKbhit();

// The screen's columns and rows of the current mode.
void ConsoleScreenSize(int* columns, int* rows);

// clrscr: fills the screen with blanks in the current text attribute (0x07) and puts the cursor
// in the top-left corner.
void ConsoleClearScreen();

// gotoxy: moves the cursor to column and row counted from 1; a position off the screen is
// ignored.
void ConsoleGotoXY(int column, int row);

// wherex and wherey in one call: the cursor's column and row counted from 1.
void ConsoleWhereXY(int* column, int* row);

// Returns the terminal to the mode it had before the console took it over, if it did; the
// next key call takes it again. Safe to call at any time and more than once; the driver's exit
// path calls it, and so does an exit without it (it is also registered with atexit).
void RestoreConsole();

// ---- Key decoding (the table above), for the keyboard and its tests ----

enum class KeyDecode {
    Key,             // *key is a key, `consumed` bytes long
    Dropped,         // `consumed` bytes were a sequence that is no key
    PositionReport,  // `consumed` bytes were a cursor position report: *row, *column (from 1)
    Incomplete,      // more bytes may follow: decode again with more, or with final set
};

struct KeyDecodeResult {
    KeyDecode kind;
    size_t consumed;
    USHORT row;     // PositionReport only
    USHORT column;
};

// Decodes the key that the bytes (count > 0) begin with. final: no more bytes will come soon,
// so a prefix is taken as far as it goes (ESC alone is the Esc key). expectReport: a cursor
// position report is awaited, so "ESC[row;colR" is that rather than a modified F3. eraseByte:
// the terminal's erase character (-1 for none), given as Backspace.
KeyDecodeResult DecodeKeySequence(const unsigned char* bytes, size_t count, bool final, bool expectReport,
                                  int eraseByte, KBDKEYINFO* key);
