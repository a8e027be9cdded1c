// clib/time.cpp — the time built-ins: clock, calendar times, the tm structure and its texts.
// Relies on platform/time/clock (millisecond counter, date and time) and the C library's time rules.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "builtins/blob.h"
#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "clib/clib.h"
#include "compiler/macros.h"
#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "platform/time/clock.h"

namespace {

// The counter at program start; clock() counts from here. A counter that cannot be read
// makes clock() return -1.
bool ReadCounter(uint32_t* ms) { return DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, ms, sizeof *ms) == 0; }

uint32_t StartCount = [] {
    uint32_t ms = 0;
    ReadCounter(&ms);
    return ms;
}();

// The members of the time structure, in the order they are created and read.
struct TimeMember {
    const char* name;
    int tm::*field;
};
constexpr TimeMember TimeMembers[] = {
    {"tm_sec", &tm::tm_sec},   {"tm_min", &tm::tm_min},   {"tm_hour", &tm::tm_hour},
    {"tm_mday", &tm::tm_mday}, {"tm_mon", &tm::tm_mon},   {"tm_year", &tm::tm_year},
    {"tm_wday", &tm::tm_wday}, {"tm_yday", &tm::tm_yday}, {"tm_isdst", &tm::tm_isdst},
};

// Copies between a script structure and a C record. To the script, a missing member is
// created as an integer and one that holds no number becomes one; from the script, a
// missing member or one that holds no number reads as 0. Other members are left alone.
void TimeFields(MemberList* list, tm* record, bool toScript) {
    for (const TimeMember& m : TimeMembers) {
        Variable* member = FindMember(list, m.name, toScript, TypeCode::Int, 0);
        bool holdsNumber = member != nullptr && IsScalar(member) && IsNumericType(TypeOf(member));
        if (toScript) {
            if (!holdsNumber) PrepareType(member, TypeCode::Int, 0);
            SetInt(member, record->*m.field);
        } else {
            record->*m.field = holdsNumber ? GetInt(member) : 0;
        }
    }
}

tm RecordArgument(int32_t index) {
    tm record{};
    TimeFields(MembersOf(GetParameter(index, Requirement::Structure)), &record, false);
    return record;
}

void SetTimeStructureResult(const tm* record) {
    if (record == nullptr) {
        SetIntegerResult(0);
        return;
    }
    Variable* result = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    tm copy = *record;
    TimeFields(MembersOf(result), &copy, true);
    SetResult(result, ResultMode::Temporary);
}

// The text of asctime, formatted here so that every year fits (the C library's own static
// buffer is not sized for large years everywhere). Fields outside their range name "???".
void SetAsciiTimeResult(const tm& t) {
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* day = (t.tm_wday >= 0 && t.tm_wday < 7) ? Days[t.tm_wday] : "???";
    const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? Months[t.tm_mon] : "???";
    char text[96];
    int n = std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld\n", day, month, t.tm_mday, t.tm_hour,
                          t.tm_min, t.tm_sec, static_cast<long long>(t.tm_year) + 1900);
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) >= sizeof text) n = sizeof text - 1;
    SetResult(NewString(text, static_cast<size_t>(n)), ResultMode::Temporary);
}

void TimeClock() {
    uint32_t now = 0;
    SetIntegerResult(ReadCounter(&now) ? static_cast<int32_t>(now - StartCount) : -1);
}

// time ([variable]): the result is also assigned to the argument.
void Time() {
    Variable* result = MakeInteger(nullptr, CurrentCalendarTime(nullptr), nullptr);
    if (ArgumentCount() == 1) Assign(GetArgument(1), result);
    SetResult(result, ResultMode::Temporary);
}

void TimeDifftime() {
    int32_t t1 = GetInt(GetParameter(0, Requirement::Numeric));
    int32_t t0 = GetInt(GetParameter(1, Requirement::Numeric));
    SetSingleResult(std::difftime(static_cast<time_t>(t1), static_cast<time_t>(t0)));
}

// mktime (tm): the structure is normalised in place.
void TimeMktime() {
    Variable* structure = GetParameter(0, Requirement::Structure);
    tm record{};
    TimeFields(MembersOf(structure), &record, false);
    time_t t = std::mktime(&record);
    TimeFields(MembersOf(structure), &record, true);
    SetIntegerResult(static_cast<int32_t>(t));
}

void TimeAsctime() { SetAsciiTimeResult(RecordArgument(0)); }

time_t CalendarArgument() { return static_cast<time_t>(GetInt(GetParameter(0, Requirement::LongOnly))); }

void TimeCtime() {
    time_t t = CalendarArgument();
    const tm* local = std::localtime(&t);
    if (local == nullptr)
        SetResult(NewString("", 0), ResultMode::Temporary);
    else
        SetAsciiTimeResult(*local);
}

void TimeGmtime() {
    time_t t = CalendarArgument();
    SetTimeStructureResult(std::gmtime(&t));
}

void TimeLocaltime() {
    time_t t = CalendarArgument();
    SetTimeStructureResult(std::localtime(&t));
}

// strftime (dest, [maxSize,] format, tm): the number of characters produced, 0 when the text
// does not fit; a size of 0 or less gives an empty text. The work buffer grows as far as the
// size asks, so a large size costs memory only when the text needs it.
void TimeStrftime() {
    int32_t count = ArgumentCount();
    Variable* dest = PrepareByteArrayArgument(0, true);
    const char* format = StringText(GetParameter(count - 2, Requirement::ByteString));
    tm record = RecordArgument(count - 1);
    // The structure has no zone fields: %z and %Z describe it as a local time, as they do
    // for the record localtime gives.
    tm probe = record;
    std::mktime(&probe);
    record.tm_gmtoff = probe.tm_gmtoff;
    record.tm_zone = probe.tm_zone;
    int32_t maxSize = count == 4 ? GetInt(GetParameter(1, Requirement::Numeric)) : Limits::StrftimeDefaultSize;
    char small[Limits::StrftimeDefaultSize];
    char* buffer = small;
    size_t produced = 0;
    if (maxSize > 0 && *format != 0) {
        size_t limit = static_cast<size_t>(maxSize);
        if (limit > Limits::StrftimeBufferLimit) limit = Limits::StrftimeBufferLimit;
        size_t size = limit < sizeof small ? limit : sizeof small;
        while (true) {
            produced = std::strftime(buffer, size, format, &record);
            if (produced > 0 || size >= limit) break;
            size = size * 2 < limit ? size * 2 : limit;
            if (buffer != small) std::free(buffer);
            buffer = static_cast<char*>(CheckedAlloc(size));
        }
    }
    StoreElements(dest, buffer, 0, static_cast<int32_t>(produced));
    SetByteAt(dest, 0, static_cast<int32_t>(produced));
    if (buffer != small) std::free(buffer);
    SetIntegerResult(static_cast<int32_t>(produced));
}

}  // namespace

int32_t CurrentCalendarTime(uint8_t* hundredths) {
    DATETIME now{};
    if (DosGetDateTime(&now) != 0) return -1;
    if (hundredths != nullptr) *hundredths = now.hundredths;
    tm fields{};
    fields.tm_sec = now.seconds;
    fields.tm_min = now.minutes;
    fields.tm_hour = now.hours;
    fields.tm_mday = now.day;
    fields.tm_mon = now.month - 1;
    fields.tm_year = now.year - 1900;
    fields.tm_isdst = -1;  // let the time-zone rules decide
    return static_cast<int32_t>(std::mktime(&fields));
}

namespace {
constexpr PredefinedMacro TimeConstants[] = {{"CLOCKS_PER_SEC", 1000}};
}  // namespace

void DefineTimeConstants() { DefinePredefinedMacros(TimeConstants); }

const BuiltinEntry TimeTable[] = {
    {"clock", TimeClock, 0, 0},               // milliseconds since start
    {"time", Time, 0, 1},                 // ([variable])
    {"difftime", TimeDifftime, 2, 2},   // float seconds
    {"mktime", TimeMktime, 1, 1},           // normalises the structure
    {"asctime", TimeAsctime, 1, 1},         // new string
    {"ctime", TimeCtime, 1, 1},        // new string
    {"gmtime", TimeGmtime, 1, 1},      // new structure (UTC)
    {"localtime", TimeLocaltime, 1, 1},       // new structure (local time)
    {"strftime", TimeStrftime, 3, 4},       // (dest, [maxSize,] format, tm)
    {nullptr, nullptr, 0, 0},
};
