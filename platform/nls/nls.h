// platform/nls/nls.h — national language support: the code page of the process and the country's
// conventions, case mapping, collation and double-byte ranges, from the Linux locale that the
// environment names (LC_ALL, LC_CTYPE, LANG ...; the global locale of the program is left alone).
#pragma once
#include <cstddef>

#include "platform/os2.h"

// Which country and code page a call is about; 0 and 0: the current ones.
struct COUNTRYCODE {
    ULONG country;   // the international telephone code (1 for the United States, 49 for Germany)
    ULONG codepage;  // an OS/2 code page number (437, 850, 1208 for UTF-8 ...)
};

// The country's conventions (44 bytes).
struct COUNTRYINFO {
    ULONG country;
    ULONG codepage;
    ULONG fsDateFmt;               // 0 month-day-year, 1 day-month-year, 2 year-month-day
    CHAR szCurrency[5];            // the currency symbol, zero-terminated
    CHAR szThousandsSeparator[2];  // one character and its zero
    CHAR szDecimal[2];
    CHAR szDateSeparator[2];
    CHAR szTimeSeparator[2];
    UCHAR fsCurrencyFmt;           // bit 0: symbol after the value; bit 1: a blank between;
                                   // bit 2: the symbol takes the decimal separator's place
    UCHAR cDecimalPlace;           // decimals of an amount of money
    UCHAR fsTimeFmt;               // 0: 12 hours, 1: 24 hours
    USHORT abReserved1[2];
    CHAR szDataSeparator[2];       // the list separator
    USHORT abReserved2[5];
};
static_assert(sizeof(COUNTRYINFO) == 44 && offsetof(COUNTRYINFO, szCurrency) == 12 &&
                  offsetof(COUNTRYINFO, fsCurrencyFmt) == 25 && offsetof(COUNTRYINFO, szDataSeparator) == 32,
              "COUNTRYINFO as OS/2 lays it out");

inline constexpr APIRET ERROR_NLS_NO_CTRY_CODE = 398;
inline constexpr APIRET ERROR_NLS_TABLE_TRUNCATED = 399;
inline constexpr APIRET ERROR_INVALID_CODE_PAGE = 472;
inline constexpr APIRET ERROR_CPLIST_TOO_SMALL = 473;
inline constexpr APIRET ERROR_CODE_PAGE_NOT_FOUND = 476;

// The locale's character set as an OS/2 code page: UTF-8 1208, the ISO 8859 sets and the
// Windows and IBM code pages by their numbers, plain ASCII (the C locale) 437.
ULONG LocaleCodePage();

// arCP[0] = the process's code page, arCP[1] = the one the system prepares (the locale's), as
// far as `size` bytes hold; *written the bytes stored. NO_ERROR; ERROR_CPLIST_TOO_SMALL when
// not both fit (what fits is stored); ERROR_INVALID_PARAMETER for null pointers.
APIRET DosQueryCp(ULONG size, PULONG arCP, PULONG written);

// Makes `codePage` the process's code page: only the prepared one (the locale's) can be.
// NO_ERROR or ERROR_INVALID_CODE_PAGE.
APIRET DosSetProcessCp(ULONG codePage);

// The conventions of the locale's country: up to `size` bytes of a COUNTRYINFO (the reserved
// fields 0), *written the bytes of it that OS/2 fills (38) as far as `size` holds them.
// NO_ERROR; ERROR_NLS_TABLE_TRUNCATED when size is smaller than that; ERROR_NLS_NO_CTRY_CODE
// for another country, ERROR_CODE_PAGE_NOT_FOUND for another code page than the process's;
// ERROR_INVALID_PARAMETER for null pointers.
APIRET DosQueryCtryInfo(ULONG size, const COUNTRYCODE* which, COUNTRYINFO* info, PULONG written);

// Turns `size` bytes at text into upper case as the locale does (in a multi-byte code page such
// as UTF-8 only the ASCII letters, since a character's case can change its length). NO_ERROR;
// ERROR_NLS_NO_CTRY_CODE, ERROR_CODE_PAGE_NOT_FOUND; ERROR_INVALID_PARAMETER.
APIRET DosMapCase(ULONG size, const COUNTRYCODE* which, PCHAR text);

// The collating table: table[c] is the sort weight of byte c, from the locale's order of the
// single characters (bytes that are no character by themselves, as in UTF-8 above 127, keep
// their order after them). *written = the bytes stored, at most 256. NO_ERROR;
// ERROR_NLS_TABLE_TRUNCATED when size is below 256; ERROR_NLS_NO_CTRY_CODE,
// ERROR_CODE_PAGE_NOT_FOUND; ERROR_INVALID_PARAMETER.
APIRET DosQueryCollate(ULONG size, const COUNTRYCODE* which, PCHAR table, PULONG written);

// The lead-byte ranges of a double-byte code page as pairs of bytes, ended by a pair of zeros,
// the rest of `size` bytes zeros: Shift-JIS (932), GBK (1386), Big5 (950) and EUC-KR (970) have
// them; the single-byte sets and UTF-8 have none. NO_ERROR;
// ERROR_NLS_TABLE_TRUNCATED when size is below 2; ERROR_NLS_NO_CTRY_CODE,
// ERROR_CODE_PAGE_NOT_FOUND; ERROR_INVALID_PARAMETER.
APIRET DosQueryDBCSEnv(ULONG size, const COUNTRYCODE* which, PCHAR ranges);
