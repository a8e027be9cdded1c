// tests/unit/docs_reference.cpp — the user documentation against the tables it describes:
// every row of the built-in tables has a synopsis in docs/library.md with the row's argument
// counts and every synopsis a row; every numbered message has its heading, with its text, in
// docs/messages.md.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <set>
#include <sys/stat.h>
#include <tuple>

#include "base/limits.h"
#include "base/messages.h"
#include "builtins/tables.h"
#include "platform/modules/ownmodules.h"

namespace {

// A file that cannot be opened records a failure and gives an empty list, so the calling test
// still runs on and reports its rows as missing. EXPECT is used because gtest's ASSERT macros
// return without a value, which a function with a result cannot do.
std::vector<std::string> DocumentLines(const char* name) {
    std::ifstream in(std::string(TAMRO_SOURCE_DIR) + "/docs/" + name);
    EXPECT_TRUE(in.good()) << "docs/" << name << " cannot be read";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the synopses of one built-in allow: the fewest and the most arguments (-1: no limit).
struct Allowed {
    // Both bounds start at the wrong end, above any real count and at zero, so the first synopsis
    // replaces them through min and max without a special case.
    int minArgs = 1000;
    int maxArgs = 0;
    // Lines count from 1, so 0 means that no synopsis has been seen yet.
    int line = 0;  // of the first synopsis
};

// One synopsis line: NAME(PARAMETERS) followed by anything. A parameter inside [ ] is optional,
// "..." stands for any number more: fgets([target, [n,]] stream) takes 1 to 3 arguments.
bool ParseSynopsis(const std::string& text, std::string* name, int* minArgs, int* maxArgs) {
    size_t open = text.find('(');
    if (open == std::string::npos || open == 0) return false;
    *name = text.substr(0, open);
    // The cast matters for documentation text beyond ASCII: isalnum is undefined for negative char
    // values.
    for (char c : *name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    int depth = 0, required = 0, optional = 0;
    bool variadic = false, inParameter = false, parameterOptional = false;
    std::string parameter;
    // Ends the parameter collected so far. An empty one counts for nothing, so NAME() gives 0 to 0
    // and the comma in "[n,]" adds no extra parameter. "..." only lifts the upper limit and adds
    // nothing to the required count.
    auto finish = [&] {
        if (parameter == "...") variadic = true;
        else if (!parameter.empty()) (parameterOptional ? optional : required)++;
        parameter.clear();
        inParameter = false;
    };
    for (size_t i = open + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '[') ++depth;
        else if (c == ']') --depth;
        else if (c == ',' || c == ')') {
            finish();
            // The first closing parenthesis ends the synopsis, and what follows it is ignored.
            // Brackets still open here make the line invalid; the counts are already written by
            // then, so callers use them only after a true result.
            if (c == ')') {
                *minArgs = required;
                *maxArgs = variadic ? -1 : required + optional;
                return depth == 0;
            }
        } else if (c != ' ') {
            // The depth at the parameter's first character decides, not the depth at the comma
            // that ends it. In f(a[, b]) the comma after a is already inside the bracket, yet a
            // stays required and the result is 1 to 2.
            if (!inParameter) parameterOptional = depth > 0;
            inParameter = true;
            parameter += c;
        }
    }
    return false;
}

// The synopses of docs/library.md: the lines of its ```synopsis blocks.
std::map<std::string, Allowed> LibrarySynopses() {
    std::map<std::string, Allowed> entries;
    std::vector<std::string> lines = DocumentLines("library.md");
    bool inBlock = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("```", 0) == 0) {
            // Any fence closes an open synopsis block, but only the exact opening line starts one.
            // For a block of another kind both its fences leave inBlock false, so its lines are
            // skipped.
            inBlock = !inBlock && line == "```synopsis";
            continue;
        }
        if (!inBlock || line.empty()) continue;
        std::string name;
        int minArgs, maxArgs;
        if (!ParseSynopsis(line, &name, &minArgs, &maxArgs)) {
            ADD_FAILURE() << "docs/library.md:" << i + 1 << ": not a synopsis: " << line;
            continue;
        }
        // Several synopses of one name widen a single entry: f(a) and f(a, b, [c]) together allow
        // 1 to 3 arguments.
        Allowed& a = entries[name];
        if (a.line == 0) a.line = static_cast<int>(i + 1);
        a.minArgs = std::min(a.minArgs, minArgs);
        // Once one synopsis is variadic, -1 must stick; a plain max with a later count would turn
        // it back into a finite limit.
        if (a.maxArgs != -1) a.maxArgs = maxArgs == -1 ? -1 : std::max(a.maxArgs, maxArgs);
    }
    return entries;
}

TEST(LibraryReference, EveryRowHasItsSynopsisWithItsArgumentCounts) {
    std::map<std::string, Allowed> entries = LibrarySynopses();
    for (size_t t = 0; t < BuiltinTables.size(); ++t) {
        // Each table ends with a row whose name is null.
        for (const BuiltinEntry* row = BuiltinTables[t]; row->name != nullptr; ++row) {
            // The lookup is case-sensitive, so the synopsis must spell the name just as the row
            // does.
            auto found = entries.find(row->name);
            if (found == entries.end()) {
                ADD_FAILURE() << "docs/library.md has no entry for the built-in " << row->name
                              << " (table " << t + 1 << ", " << int{row->minArgs} << " to "
                              << int{row->maxArgs} << " arguments): add one under its family, "
                              << "with its synopsis in a ```synopsis block, e.g. "
                              << row->name << "(argument, [optional]) -> result";
                continue;
            }
            EXPECT_EQ(found->second.minArgs, row->minArgs)
                << "docs/library.md:" << found->second.line << ": " << row->name << " takes at least "
                << int{row->minArgs} << " arguments";
            EXPECT_EQ(found->second.maxArgs, row->maxArgs)
                << "docs/library.md:" << found->second.line << ": " << row->name << " takes at most "
                << int{row->maxArgs} << " arguments (-1: any number, written ...)";
        }
    }
}

TEST(LibraryReference, EveryEntryIsARow) {
    for (const auto& [name, allowed] : LibrarySynopses()) {
        bool found = false;
        // One side is a std::string, so this compares the characters of the names and not their
        // addresses.
        for (const BuiltinEntry* table : BuiltinTables)
            for (const BuiltinEntry* row = table; row->name != nullptr; ++row) found |= name == row->name;
        EXPECT_TRUE(found) << "docs/library.md:" << allowed.line << ": " << name
                           << " is no row of the built-in tables (a name is written as the table writes it)";
    }
}

TEST(MessageReference, EveryMessageHasItsHeadingWithItsText) {
    std::map<int, std::string> headings;  // number -> the rest of the heading line
    for (const std::string& line : DocumentLines("messages.md")) {
        if (line.rfind("### ", 0) != 0) continue;
        // For "### 12 Some text" the blank is found at 6, which gives number 12 and the rest "Some
        // text". Without a blank the number runs to the end of the line and the rest is empty.
        // Each "### " heading in this document has to begin with a number, since std::stoi throws
        // otherwise.
        size_t end = line.find(' ', 4);
        int number = std::stoi(line.substr(4, end - 4));
        // This has to come before the assignment below, which creates the entry and would make the
        // count 1 for each heading.
        EXPECT_EQ(headings.count(number), 0u) << "message " << number << " has two headings";
        headings[number] = end == std::string::npos ? "" : line.substr(end + 1);
    }
    for (int n = 1; n < Limits::MessageCount; ++n) {
        const char* text = GetMessageText(n);
        // A null text marks a number that is not in use, and such a number must not have a heading
        // either.
        if (text == nullptr) {
            EXPECT_EQ(headings.count(n), 0u) << "docs/messages.md has a heading for the unused number " << n;
            continue;
        }
        auto found = headings.find(n);
        if (found == headings.end()) {
            ADD_FAILURE() << "docs/messages.md has no heading \"### " << n << " ...\" for: " << text;
            continue;
        }
        // A text of one line stands in the heading as it is; a longer one is shown below it.
        if (std::string(text).find('\n') == std::string::npos) {
            EXPECT_EQ(found->second, text) << "docs/messages.md: the heading of message " << n;
        }
    }
    // The loop above visits only valid numbers; this one catches headings outside that range, such
    // as 0.
    for (const auto& [n, rest] : headings)
        EXPECT_TRUE(n >= 1 && n < Limits::MessageCount) << "docs/messages.md: no message " << n;
}

// The served-entry table of docs/library.md: its rows "| MODULE | ordinal | `Name` | ... | cases |"
// are the rows of the own modules' tables, each with script cases that exist.
TEST(LibraryReference, TheServedEntriesAreTheOwnModulesRows) {
    using Row = std::tuple<std::string, ULONG, std::string>;
    // The whole tuple is compared, so a wrong ordinal or a misspelt name shows up as both a
    // missing row and one that is not served.
    std::set<Row> documented;
    for (const std::string& line : DocumentLines("library.md")) {
        std::vector<std::string> cells;
        std::stringstream in(line);
        // The bar at the start of a row yields an empty cell 0, so the module is cell 1 and a row
        // of five columns has six cells. The closing bar adds none if nothing follows it.
        for (std::string cell; std::getline(in, cell, '|');) {
            size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        // The size is tested first so that cells[1] exists, and the module lookup drops lines of
        // other tables before std::stoul meets text that is no number.
        if (cells.size() != 6 || OwnModules().empty() || FindOwnModule(cells[1].c_str()) < 0) continue;
        // Takes off the first and last character, the backquotes around the name.
        std::string name = cells[3].size() > 2 ? cells[3].substr(1, cells[3].size() - 2) : cells[3];
        // emplace reports false for a row already in the set, so a row listed twice fails here.
        EXPECT_TRUE(documented.emplace(cells[1], static_cast<ULONG>(std::stoul(cells[2])), name).second) << line;
        std::stringstream cases(cells[5]);
        for (std::string c; std::getline(cases, c, ',');) {
            c.erase(0, c.find_first_not_of(' '));
            struct stat info;
            std::string path = std::string(TAMRO_SOURCE_DIR) + "/tests/scripts/os2/" + c + ".expect";
            EXPECT_EQ(stat(path.c_str(), &info), 0) << name << ": no script case " << c;
        }
    }
    std::set<Row> served;
    for (const OwnModule& module : OwnModules())
        for (const OwnEntry& entry : module.entries) served.emplace(module.name, entry.ordinal, entry.name);
    for (const Row& row : served)
        EXPECT_TRUE(documented.count(row)) << "docs/library.md has no row for " << std::get<0>(row) << " "
                                           << std::get<1>(row) << " " << std::get<2>(row);
    for (const Row& row : documented)
        EXPECT_TRUE(served.count(row)) << "docs/library.md lists " << std::get<2>(row) << ", which is not served";
    // Two empty sets would pass both loops above; this lower bound makes sure that there was
    // something to compare.
    EXPECT_GE(served.size(), 90u);
}

}  // namespace
