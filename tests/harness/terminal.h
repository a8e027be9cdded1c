// tests/harness/terminal.h — the little of a terminal that a program on a pseudo-terminal needs
// from the other side: the cursor tracked as the program writes (printable bytes, CR, LF, BS,
// "ESC[row;colH", "ESC[H", "ESC 7", "ESC 8"; colours and erasing are ignored) and the answer to
// a cursor position query ("ESC[6n" -> "ESC[row;colR"). Used by ptyrun and the machine fuzz target.
#pragma once
#include <cstdio>
#include <string>

struct TerminalModel {
    int columns = 80, rows = 25;
    int row = 0, column = 0, savedRow = 0, savedColumn = 0;  // from 0
    std::string sequence;                                     // an escape sequence being received

    void Reset(int newColumns, int newRows) {
        *this = TerminalModel();
        columns = newColumns, rows = newRows;
    }

    // Takes one byte the program wrote; returns what the terminal answers (empty for most).
    std::string Track(unsigned char c) {
        if (!sequence.empty()) {
            sequence += static_cast<char>(c);
            bool done = sequence.size() == 2 ? sequence[1] != '[' : (c >= 0x40 && c <= 0x7E);
            if (!done) return {};
            std::string answer = Obey(sequence);
            sequence.clear();
            return answer;
        }
        switch (c) {
            case 0x1b: sequence.assign(1, static_cast<char>(0x1b)); break;
            case '\r': column = 0; break;
            case '\n': row = Clamp(row + 1, rows); break;
            case '\b': column = Clamp(column - 1, columns); break;
            default:
                if (c >= 0x20 && c != 0x7f && ++column >= columns) {  // wraps at the end of a line
                    column = 0;
                    row = Clamp(row + 1, rows);
                }
        }
        return {};
    }

private:
    static int Clamp(int value, int extent) { return value < 0 ? 0 : (value >= extent ? extent - 1 : value); }

    // A complete escape sequence (ESC included).
    std::string Obey(const std::string& s) {
        if (s == "\x1b" "7") {
            savedRow = row, savedColumn = column;
        } else if (s == "\x1b" "8") {
            row = savedRow, column = savedColumn;
        } else if (s == "\x1b[6n") {
            char report[32];
            snprintf(report, sizeof report, "\x1b[%d;%dR", row + 1, column + 1);
            return report;
        } else if (s.size() >= 3 && s[1] == '[' && (s.back() == 'H' || s.back() == 'f')) {
            int r = 1, c = 1;
            if (s.size() > 3) sscanf(s.c_str() + 2, "%d;%d", &r, &c);
            row = Clamp(r - 1, rows), column = Clamp(c - 1, columns);
        }
        return {};
    }
};
