// platform/nls/nls.cpp — code pages and country conventions from the locale of the environment.
// Relies on newlocale, nl_langinfo_l, toupper_l and strcoll_l (the program's own locale stays C).
#include "platform/nls/nls.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

namespace {

// The locale the environment names, made once per call (the environment may change between
// calls); "C" when it names none that exists.
class EnvironmentLocale {
public:
    EnvironmentLocale() {
        // The empty name makes newlocale read LC_ALL, the LC_ variables and LANG. It returns null
        // when they name a locale that is not installed, hence the second try.
        locale_ = newlocale(LC_ALL_MASK, "", nullptr);
        if (locale_ == nullptr) locale_ = newlocale(LC_ALL_MASK, "C", nullptr);
    }
    ~EnvironmentLocale() {
        if (locale_ != nullptr) freelocale(locale_);
    }
    // The object owns its locale_t; a copy would free the same one twice.
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;
    locale_t Get() const { return locale_; }
    // The string belongs to the locale, so use it only while this object lives. Without a locale
    // the answer is an empty string, not null, so callers can read it untested.
    const char* Item(nl_item item) const { return locale_ != nullptr ? nl_langinfo_l(item, locale_) : ""; }

private:
    locale_t locale_;
};

struct CodeSetRow {
    const char* name;  // as nl_langinfo(CODESET) gives it
    ULONG codePage;
    // Pairs of first and last lead byte, both included. A pair that starts with 0 ends the list,
    // so {} means no lead bytes.
    UCHAR leadRanges[4][2];  // a double-byte set's lead bytes
};
constexpr CodeSetRow CodeSets[] = {
    {"UTF-8", 1208, {}},          {"ANSI_X3.4-1968", 437, {}}, {"ISO-8859-1", 819, {}},
    {"ISO-8859-2", 912, {}},      {"ISO-8859-5", 915, {}},     {"ISO-8859-7", 813, {}},
    {"ISO-8859-8", 916, {}},      {"ISO-8859-9", 920, {}},     {"ISO-8859-15", 923, {}},
    {"KOI8-R", 878, {}},          {"CP1250", 1250, {}},        {"CP1251", 1251, {}},
    {"CP1252", 1252, {}},         {"IBM437", 437, {}},         {"IBM850", 850, {}},
    {"IBM852", 852, {}},          {"IBM866", 866, {}},
    {"SHIFT_JIS", 932, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"GBK", 1386, {{0x81, 0xFE}}},
    {"BIG5", 950, {{0x81, 0xFE}}},
    {"EUC-KR", 970, {{0xA1, 0xFE}}},
};
constexpr ULONG AsciiCodePage = 437;  // the US code page: ASCII and more

// Null when the table does not have the set. Callers must handle that: CodePageOf falls back to
// 437, SingleByte answers true and DosQueryDBCSEnv gives an empty list.
const CodeSetRow* CodeSetOf(const EnvironmentLocale& locale) {
    const char* name = locale.Item(CODESET);
    for (const CodeSetRow& row : CodeSets)
        if (strcasecmp(row.name, name) == 0) return &row;
    return nullptr;
}

ULONG CodePageOf(const EnvironmentLocale& locale) {
    const CodeSetRow* row = CodeSetOf(locale);
    return row != nullptr ? row->codePage : AsciiCodePage;
}

// The only state kept between calls. The locale is read anew each time, so after a change of the
// environment this value may differ from the locale's code page.
ULONG ProcessCodePage = 0;  // 0: the locale's (DosSetProcessCp)

ULONG CurrentProcessCodePage(const EnvironmentLocale& locale) {
    return ProcessCodePage != 0 ? ProcessCodePage : CodePageOf(locale);
}

// The country: the international dialling code of the locale's territory, the United States'
// where the locale has none (the C locale).
ULONG CountryOf(const EnvironmentLocale& locale) {
    const char* code = locale.Item(_NL_TELEPHONE_INT_PREFIX);
    ULONG country = 0;
    // Reads decimal digits up to the first other character: "49" gives 4, then 4 * 10 + 9 = 49. An
    // empty string leaves 0, which becomes 1 below.
    for (const char* p = code; *p >= '0' && *p <= '9'; ++p) country = country * 10 + static_cast<ULONG>(*p - '0');
    return country != 0 ? country : 1;
}

APIRET CheckCountry(const COUNTRYCODE* which, const EnvironmentLocale& locale) {
    if (which == nullptr) return ERROR_INVALID_PARAMETER;
    // 0 stands for the current country, and in the next test for the current code page. Any other
    // value must equal the current one, since only the environment's locale can be served.
    if (which->country != 0 && which->country != CountryOf(locale)) return ERROR_NLS_NO_CTRY_CODE;
    if (which->codepage != 0 && which->codepage != CurrentProcessCodePage(locale)) return ERROR_CODE_PAGE_NOT_FOUND;
    return NO_ERROR;
}

bool SingleByte(const EnvironmentLocale& locale) {
    const CodeSetRow* row = CodeSetOf(locale);
    // UTF-8 has to be excluded by its number: its row has no lead ranges, so the second test alone
    // would take it for a single-byte set.
    return row == nullptr || (row->codePage != 1208 && row->leadRanges[0][0] == 0);
}

// Order of d, m and y in a date format: 0 m-d-y, 1 d-m-y, 2 y-m-d.
ULONG DateOrder(const char* format) {
    const char* d = nullptr;
    const char* m = nullptr;
    const char* y = nullptr;
    for (const char* p = format; *p != '\0'; ++p) {
        // A '%' at the very end has no letter after it; without the second test the step below
        // would reach the closing zero and the loop would run past it.
        if (*p != '%' || p[1] == '\0') continue;
        ++p;
        // Only the first place of each part is kept, as a pointer into the format, so the order
        // can be told by comparing the pointers at the end.
        if (*p == 'd' || *p == 'e') d = d ? d : p;
        else if (*p == 'm') m = m ? m : p;
        else if (*p == 'y' || *p == 'Y') y = y ? y : p;
        else if (*p == 'D') return 0;  // %m/%d/%y
        else if (*p == 'F') return 2;  // %Y-%m-%d
    }
    // A format that lacks one of the parts cannot be ordered and counts as m-d-y.
    if (d == nullptr || m == nullptr || y == nullptr) return 0;
    // In "%Y-%m-%d" the year stands before both others, which gives 2. In "%d.%m.%Y" it does not,
    // and d before m gives 1.
    if (y < m && y < d) return 2;
    return d < m ? 1 : 0;
}

// The first character of a format that is neither a conversion nor a letter: its separator.
char SeparatorOf(const char* format, char fallback) {
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p == '%') {
            if (p[1] == 'D') return '/';
            if (p[1] == 'F') return '-';
            if (p[1] == 'T' || p[1] == 'R') return ':';
            // Steps over the character after '%', whatever it is, so a flag is not taken for the
            // separator: "%-d.%m" gives '.', not '-'.
            if (p[1] != '\0') ++p;
            continue;
        }
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == ' ')) return *p;
    }
    return fallback;
}

bool TwentyFourHours(const char* format) {
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%' || p[1] == '\0') continue;
        ++p;
        // The first hour conversion decides, and the rest of the format is not looked at. A format
        // without one counts as 24 hours.
        if (*p == 'H' || *p == 'k' || *p == 'T' || *p == 'R') return true;
        if (*p == 'I' || *p == 'l' || *p == 'r') return false;
    }
    return true;
}

void CopyCharacter(CHAR* out, const char* text) {
    // An empty text gives two zero bytes, that is, an empty string.
    out[0] = text[0];
    out[1] = '\0';
}

// A number item of the locale (its first byte, unsigned); CHAR_MAX or more where it gives none.
int NumberItem(const EnvironmentLocale& locale, nl_item item) {
    const char* p = locale.Item(item);
    // The cast keeps the byte from going negative: a stored -1 reads as 255, so one test for
    // CHAR_MAX or more catches both ways of saying "not given".
    return static_cast<unsigned char>(p[0]);
}

}  // namespace

ULONG LocaleCodePage() {
    EnvironmentLocale locale;
    // The locale's own page, whatever DosSetProcessCp has set; DosQueryCp is the call that tells
    // both.
    return CodePageOf(locale);
}

APIRET DosQueryCp(ULONG size, PULONG arCP, PULONG written) {
    if (arCP == nullptr || written == nullptr) return ERROR_INVALID_PARAMETER;
    EnvironmentLocale locale;
    // The current page of the process comes first, then the locale's; a caller with room for one
    // number gets the process's.
    const ULONG pages[2] = {CurrentProcessCodePage(locale), CodePageOf(locale)};
    // Whole numbers only, two at most. A size of 6 gives 6 / 4 = 1: one page is copied, *written
    // is 4 and the code says the list is too small. A size of 100 gives both and 8.
    ULONG fit = std::min<ULONG>(size / sizeof(ULONG), 2);
    memcpy(arCP, pages, fit * sizeof(ULONG));
    *written = fit * static_cast<ULONG>(sizeof(ULONG));
    return fit < 2 ? ERROR_CPLIST_TOO_SMALL : NO_ERROR;
}

APIRET DosSetProcessCp(ULONG codePage) {
    EnvironmentLocale locale;
    // Only the locale's current page can be set, since the other calls here work from that locale.
    // This also keeps 0 out, which would mean "not set".
    if (codePage != CodePageOf(locale)) return ERROR_INVALID_CODE_PAGE;
    ProcessCodePage = codePage;
    return NO_ERROR;
}

APIRET DosQueryCtryInfo(ULONG size, const COUNTRYCODE* which, COUNTRYINFO* info, PULONG written) {
    if (info == nullptr || written == nullptr) return ERROR_INVALID_PARAMETER;
    EnvironmentLocale locale;
    if (APIRET rc = CheckCountry(which, locale); rc != NO_ERROR) return rc;
    // Starts all zero, so fields not set below read as 0 and the one-character separators are
    // already terminated.
    COUNTRYINFO c = {};
    c.country = CountryOf(locale);
    c.codepage = CurrentProcessCodePage(locale);
    const char* dateFormat = locale.Item(D_FMT);
    const char* timeFormat = locale.Item(T_FMT);
    c.fsDateFmt = DateOrder(dateFormat);
    // CRNCYSTR is the symbol after a sign: '-' before the value, '+' after it, '.' in place of
    // the decimal separator.
    const char* currency = locale.Item(CRNCYSTR);
    char position = currency[0];
    // Steps past the sign only if there is one, so that an empty item is not read beyond its zero.
    // "-$" leaves '-' as the position and "$" as the symbol.
    if (position != '\0') ++currency;
    // Leaves room for the closing zero; a longer symbol is cut.
    size_t n = std::min(strlen(currency), sizeof c.szCurrency - 1);
    memcpy(c.szCurrency, currency, n);
    CopyCharacter(c.szThousandsSeparator, locale.Item(THOUSEP));
    CopyCharacter(c.szDecimal, locale.Item(RADIXCHAR));
    c.szDateSeparator[0] = SeparatorOf(dateFormat, '/');
    c.szTimeSeparator[0] = SeparatorOf(timeFormat, ':');
    int separated = NumberItem(locale, P_SEP_BY_SPACE);
    // Bit 0 puts the symbol after the value, bit 1 a space between them, bit 2 the symbol in place
    // of the decimal point. '+' with a space gives 1 | 2 = 3.
    c.fsCurrencyFmt = static_cast<UCHAR>((position == '+' ? 1 : 0) | (separated == 1 ? 2 : 0) | (position == '.' ? 4 : 0));
    int decimals = NumberItem(locale, FRAC_DIGITS);  // CHAR_MAX (or -1 as a byte) where it gives none
    c.cDecimalPlace = static_cast<UCHAR>(decimals >= CHAR_MAX ? 2 : decimals);
    c.fsTimeFmt = TwentyFourHours(timeFormat) ? 1 : 0;
    // Where the comma is the decimal sign it cannot also part the items of a list, so ';' takes
    // its place.
    c.szDataSeparator[0] = c.szDecimal[0] == ',' ? ';' : ',';
    constexpr ULONG Filled = 38;  // what OS/2 reports having filled
    // The copy is bounded by the record's real size, the reported count by Filled. A size of 38 or
    // more reports 38 and succeeds; a size of 20 reports 20 and ERROR_NLS_TABLE_TRUNCATED.
    ULONG copied = std::min<ULONG>(size, sizeof c);
    memcpy(info, &c, copied);
    *written = std::min(size, Filled);
    return size < Filled ? ERROR_NLS_TABLE_TRUNCATED : NO_ERROR;
}

APIRET DosMapCase(ULONG size, const COUNTRYCODE* which, PCHAR text) {
    if (text == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    EnvironmentLocale locale;
    if (APIRET rc = CheckCountry(which, locale); rc != NO_ERROR) return rc;
    bool single = SingleByte(locale);
    for (ULONG k = 0; k < size; ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        // Mapped by arithmetic, not by the locale, so 'i' becomes 'I' in a Turkish locale too.
        if (c >= 'a' && c <= 'z') text[k] = static_cast<char>(c - 32);
        else if (single && c >= 0x80) text[k] = static_cast<char>(toupper_l(c, locale.Get()));
    }
    return NO_ERROR;
}

APIRET DosQueryCollate(ULONG size, const COUNTRYCODE* which, PCHAR table, PULONG written) {
    if (table == nullptr || written == nullptr) return ERROR_INVALID_PARAMETER;
    EnvironmentLocale locale;
    if (APIRET rc = CheckCountry(which, locale); rc != NO_ERROR) return rc;
    // The characters the locale orders: every byte of a single-byte set, ASCII in UTF-8.
    int ranked = SingleByte(locale) ? 256 : 128;
    unsigned char order[256];
    for (int c = 0; c < 256; ++c) order[c] = static_cast<unsigned char>(c);
    auto compare = [&](unsigned char a, unsigned char b) {
        // strcoll_l compares strings, so each byte becomes a string of one character.
        char x[2] = {static_cast<char>(a), '\0'}, y[2] = {static_cast<char>(b), '\0'};
        return strcoll_l(x, y, locale.Get());
    };
    // Starts at 1 because byte 0 would be an empty string; it keeps place and weight 0. The sort
    // is stable, so characters the locale holds equal stay in the order of their codes.
    std::stable_sort(order + 1, order + ranked, [&](unsigned char a, unsigned char b) { return compare(a, b) < 0; });
    unsigned char weights[256];
    weights[0] = 0;
    int weight = 0;
    for (int k = 1; k < ranked; ++k) {
        // Characters that compare equal share a weight: if the second and third in order are
        // equal, the weights run 1, 2, 2, 3. At most 255 characters are ranked, so a weight fits
        // in a byte.
        if (k == 1 || compare(order[k - 1], order[k]) != 0) ++weight;
        weights[order[k]] = static_cast<unsigned char>(weight);
    }
    // With 128 ranked, their weights reach 127 at most, so the upper bytes, which keep their own
    // value, sort after them.
    for (int c = ranked; c < 256; ++c) weights[c] = static_cast<unsigned char>(c);
    ULONG n = std::min<ULONG>(size, 256);
    memcpy(table, weights, n);
    *written = n;
    return size < 256 ? ERROR_NLS_TABLE_TRUNCATED : NO_ERROR;
}

APIRET DosQueryDBCSEnv(ULONG size, const COUNTRYCODE* which, PCHAR ranges) {
    if (ranges == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    EnvironmentLocale locale;
    if (APIRET rc = CheckCountry(which, locale); rc != NO_ERROR) return rc;
    // Clears the whole buffer first, so the pair of zeros that ends the list is already in place
    // after the last range.
    memset(ranges, 0, size);
    const CodeSetRow* row = CodeSetOf(locale);
    ULONG at = 0;
    for (int k = 0; row != nullptr && k < 4 && row->leadRanges[k][0] != 0; ++k) {
        // Only whole pairs are written; those that fitted before this return stay in the buffer.
        if (at + 2 > size) return ERROR_NLS_TABLE_TRUNCATED;
        ranges[at++] = static_cast<char>(row->leadRanges[k][0]);
        ranges[at++] = static_cast<char>(row->leadRanges[k][1]);
    }
    // The closing zeros need room as well. SHIFT_JIS has two ranges, 4 bytes, and so needs 6: with
    // a size of 4 both ranges are there, but the code says the table was cut. A set without lead
    // bytes needs 2.
    return at + 2 > size ? ERROR_NLS_TABLE_TRUNCATED : NO_ERROR;
}
