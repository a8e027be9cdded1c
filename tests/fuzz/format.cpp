// tests/fuzz/format.cpp — fuzz target: the printf and scanf format walks with arguments of
// every kind. An input is a format, a zero byte, the text to scan, a zero byte, then one byte
// per argument choosing its kind (and the bytes after it its value); they become a script
// that calls sprintf, printf, sscanf and vsprintf with them, run as the run target runs one.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fuzz/support.h"

namespace {

void AppendQuoted(std::string* out, const uint8_t* p, size_t n) {
    *out += '"';
    char hex[8];
    for (size_t i = 0; i < n; ++i) {
        snprintf(hex, sizeof hex, "\\x%02X", p[i]);
        *out += hex;
    }
    *out += '"';
}

// One argument of the given kind, its value from the following bytes (as many as are left).
std::string Argument(uint8_t kind, const uint8_t** p, const uint8_t* end) {
    uint32_t bits = 0;
    for (int i = 0; i < 4 && *p < end; ++i) bits = bits * 256 + *(*p)++;
    int32_t n = static_cast<int32_t>(bits);
    char buffer[64];
    switch (kind % 12) {
        case 0: snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(n)); return buffer;
        case 1: snprintf(buffer, sizeof buffer, "%ld.%ld", static_cast<long>(n % 100000), static_cast<long>(kind)); return buffer;
        case 2: snprintf(buffer, sizeof buffer, "'\\x%02X'", static_cast<unsigned>(n & 255)); return buffer;
        case 3: {
            std::string s;
            size_t length = static_cast<size_t>(n & 15);
            if (length > static_cast<size_t>(end - *p)) length = static_cast<size_t>(end - *p);
            AppendQuoted(&s, *p, length);
            *p += length;
            return s;
        }
        case 4: return "undefinedName";
        case 5: return "ints";
        case 6: return "floats";
        case 7: return "text";
        case 8: return "record";
        case 9: return "record.member";
        case 10: return "-2147483647 - 1";
        default: return "1e38 * 10";
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* format = data;
    const uint8_t* formatEnd = static_cast<const uint8_t*>(memchr(format, 0, size));
    if (formatEnd == nullptr) formatEnd = end;
    const uint8_t* scanned = formatEnd < end ? formatEnd + 1 : end;
    const uint8_t* scannedEnd = static_cast<const uint8_t*>(memchr(scanned, 0, static_cast<size_t>(end - scanned)));
    if (scannedEnd == nullptr) scannedEnd = end;
    const uint8_t* p = scannedEnd < end ? scannedEnd + 1 : end;
    std::string arguments;
    for (int count = 0; p < end && count < 12; ++count) {
        uint8_t kind = *p++;
        arguments += ", " + Argument(kind, &p, end);
    }
    std::string fmt, text;
    AppendQuoted(&fmt, format, static_cast<size_t>(formatEnd - format));
    AppendQuoted(&text, scanned, static_cast<size_t>(scannedEnd - scanned));
    std::string script =
        "ints = {1, -2, 3}; floats = {1.5, -2.25}; text = \"abc\"; record.member = 7;\n"
        "list(f, ...) { va_start(l, f); s = \"\"; vsprintf(s, f, l); va_end(l); return s; }\n"
        "main() {\n"
        "   s = \"\";\n"
        "   sprintf(s, " + fmt + arguments + ");\n"
        "   printf(" + fmt + arguments + ");\n"
        "   list(" + fmt + arguments + ");\n"
        "   sscanf(" + text + ", " + fmt + arguments + ");\n"
        "}\n";
    FuzzReset();
    FuzzWriteFile("input.qel", reinterpret_cast<const uint8_t*>(script.data()), script.size());
    FuzzRun("input.qel", 50);
    return 0;
}
