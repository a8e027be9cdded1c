// tests/unit/platform_modules.cpp — DosLoadModule and its kin: the forms of a module name, uses
// and handles, entries by name and ordinal, the layer's own modules, addresses across processes.
// Relies on libcallfixture.so beside the tests (and on the tests' run path for bare names).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/modules/ownmodules.h"
#include "platform/modules/modules.h"
#include "platform/process/process.h"
#include "tests/unit/callgate_support.h"

namespace {

std::string WithBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Loads the fixture by its full file name; the test fails when it cannot.
HMODULE LoadFixture() {
    HMODULE handle = 0;
    EXPECT_EQ(DosLoadModule(nullptr, 0, FixturePath("libcallfixture.so").c_str(), &handle), NO_ERROR);
    return handle;
}

TEST(PlatformModules, EveryFormOfTheNameReachesTheSameModule) {
    const std::string dir = TAMRO_FIXTURE_DIR;
    const std::string forms[] = {
        dir + "/libcallfixture.so",                 // as given
        dir + "/libcallfixture",                    // + ".so"
        dir + "/callfixture",                       // "lib" + name + ".so"
        dir + "/CALLFIXTURE",                       // lower-cased, "lib" + name + ".so"
        dir + "/LibCallFixture.SO",                 // lower-cased, as given
        WithBackslashes(dir + "/callfixture"),      // '\' as the separator
        dir + "/./callfixture",
        "callfixture",                              // bare: the run path of the program
        "CallFixture",
    };
    HMODULE first = LoadFixture();
    ASSERT_NE(first, 0u);
    for (const std::string& form : forms) {
        HMODULE handle = 0;
        char failName[100] = "untouched";
        EXPECT_EQ(DosLoadModule(failName, sizeof failName, form.c_str(), &handle), NO_ERROR) << form;
        EXPECT_EQ(handle, first) << form;
        EXPECT_STREQ(failName, "untouched") << form;
    }
    // One use per load: the handle stays valid until the last DosFreeModule.
    for (size_t i = 0; i < std::size(forms); ++i) EXPECT_EQ(DosFreeModule(first), NO_ERROR);
    PFN entry = nullptr;
    EXPECT_EQ(DosQueryProcAddr(first, 0, "Weigh3", &entry), NO_ERROR);
    EXPECT_EQ(DosFreeModule(first), NO_ERROR);
    EXPECT_EQ(DosQueryProcAddr(first, 0, "Weigh3", &entry), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFreeModule(first), ERROR_INVALID_HANDLE);
}

TEST(PlatformModules, HandlesOfFreedModulesStayInvalid) {
    HMODULE first = LoadFixture();
    ASSERT_EQ(DosFreeModule(first), NO_ERROR);
    HMODULE second = LoadFixture();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);  // the same slot, a new generation
    PFN entry = nullptr;
    EXPECT_EQ(DosQueryProcAddr(first, 0, "Weigh3", &entry), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosQueryProcAddr(second, 0, "Weigh3", &entry), NO_ERROR);
    EXPECT_EQ(DosFreeModule(second), NO_ERROR);
    for (HMODULE wrong : {0u, 0xFFFFu, 0x7FFF0000u, 0x12345678u}) {
        EXPECT_EQ(DosFreeModule(wrong), ERROR_INVALID_HANDLE) << wrong;
        EXPECT_EQ(DosQueryProcAddr(wrong, 0, "Weigh3", &entry), ERROR_INVALID_HANDLE) << wrong;
    }
}

TEST(PlatformModules, FailuresNameWhatCouldNotBeLoaded) {
    const std::string binary = FixturePath("fixture16.bin");  // no ELF object
    struct Case {
        std::string name;
        APIRET code;
        std::string failName;
    } cases[] = {
        {"nosuchmodule", ERROR_FILE_NOT_FOUND, "nosuchmodule"},
        {FixturePath("nosuchmodule"), ERROR_FILE_NOT_FOUND, FixturePath("nosuchmodule")},
        {"/no/such/dir/lib.so", ERROR_FILE_NOT_FOUND, "/no/such/dir/lib.so"},
        {binary, ERROR_BAD_EXE_FORMAT, binary},
        {"", ERROR_INVALID_NAME, ""},
        {"somedir/", ERROR_INVALID_NAME, "somedir/"},
        {std::string(5000, 'x'), ERROR_FILENAME_EXCED_RANGE, std::string(99, 'x')},
    };
    for (const Case& c : cases) {
        HMODULE handle = 0xDEAD;
        char failName[100];
        memset(failName, '?', sizeof failName);
        EXPECT_EQ(DosLoadModule(failName, sizeof failName, c.name.c_str(), &handle), c.code) << c.name;
        EXPECT_EQ(std::string(failName), c.failName) << c.name;
        EXPECT_EQ(handle, 0xDEADu) << c.name;
    }
    // The name is cut short to the buffer, always zero-terminated; no buffer is no error.
    char shortName[5];
    HMODULE handle = 0;
    EXPECT_EQ(DosLoadModule(shortName, sizeof shortName, "nosuchmodule", &handle), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(shortName, "nosu");
    EXPECT_EQ(DosLoadModule(nullptr, 0, "nosuchmodule", &handle), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosLoadModule(nullptr, 0, nullptr, &handle), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosLoadModule(nullptr, 0, "callfixture", nullptr), ERROR_INVALID_PARAMETER);
}

TEST(PlatformModules, ElfModulesExportNamesOfTheirOwnOnly) {
    HMODULE module = LoadFixture();
    PFN entry = nullptr;
    EXPECT_EQ(DosQueryProcAddr(module, 0, "Weigh3", &entry), NO_ERROR);
    EXPECT_NE(entry, nullptr);
    PFN viaOrdinal = nullptr;
    for (ULONG ordinal : {1u, 229u, 0xFFFFu})
        EXPECT_EQ(DosQueryProcAddr(module, ordinal, "Weigh3", &viaOrdinal), ERROR_INVALID_ORDINAL) << ordinal;
    EXPECT_EQ(DosQueryProcAddr(module, 0, "NoSuchEntry", &entry), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(DosQueryProcAddr(module, 0, "weigh3", &entry), ERROR_PROC_NOT_FOUND);  // ELF names keep case
    EXPECT_EQ(DosQueryProcAddr(module, 0, "memset", &entry), ERROR_PROC_NOT_FOUND);  // libc's, not the fixture's
    EXPECT_EQ(DosQueryProcAddr(module, 0, nullptr, &entry), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryProcAddr(module, 0, "Weigh3", nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosFreeModule(module), NO_ERROR);

    HMODULE libc = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "libc.so.6", &libc), NO_ERROR);
    EXPECT_EQ(DosQueryProcAddr(libc, 0, "memset", &entry), NO_ERROR);
    EXPECT_EQ(DosFreeModule(libc), NO_ERROR);
}

TEST(PlatformModules, OwnModulesByAnyFormOfTheirNames) {
    struct Case {
        const char* name;
        int module;  // index in OwnModules(), -1: not an own module
    } cases[] = {
        {"DOSCALLS", 0}, {"doscalls", 0}, {"DosCalls.Dll", 0}, {"DOSCALLS.DLL", 0}, {"SESMGR", 1},
        {"sesmgr.dll", 1}, {"MSG", 2}, {"Nls", 3}, {"quecalls.DLL", 4}, {"DOSCALLS.SO", -1}, {"DOSCALL", -1},
        {"C:\\OS2\\DLL\\DOSCALLS.DLL", -1}, {"./DOSCALLS", -1}, {".DLL", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindOwnModule(c.name), c.module) << c.name;
        HMODULE handle = 0;
        APIRET rc = DosLoadModule(nullptr, 0, c.name, &handle);
        if (c.module >= 0) {
            EXPECT_EQ(rc, NO_ERROR) << c.name;
            char name[16];
            EXPECT_EQ(DosQueryModuleName(handle, sizeof name, name), NO_ERROR);
            EXPECT_STREQ(name, OwnModules()[c.module].name);
            EXPECT_EQ(DosFreeModule(handle), NO_ERROR);  // own modules stay loaded
            EXPECT_EQ(DosQueryModuleName(handle, sizeof name, name), NO_ERROR);
        } else {
            EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << c.name;
        }
    }
}

TEST(PlatformModules, DoscallsEntriesByOrdinalAndByName) {
    HMODULE doscalls = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    PFN byOrdinal = nullptr;
    ASSERT_EQ(DosQueryProcAddr(doscalls, 229, nullptr, &byOrdinal), NO_ERROR);
    for (const char* name : {"DosSleep", "DOSSLEEP", "dossleep", "Dos32Sleep", "DOS32SLEEP"}) {
        PFN byName = nullptr;
        EXPECT_EQ(DosQueryProcAddr(doscalls, 0, name, &byName), NO_ERROR) << name;
        EXPECT_EQ(byName, byOrdinal) << name;
    }
    PFN entry = nullptr;
    // The ordinal wins over the name, as on OS/2.
    EXPECT_EQ(DosQueryProcAddr(doscalls, 229, "DosBeep", &entry), NO_ERROR);
    EXPECT_EQ(entry, byOrdinal);
    // 16-bit ordinals the layer has no entry for (32 is the 16-bit DosSleep) and calls it does
    // not offer (284 is DosDevIOCtl).
    for (ULONG ordinal : {32u, 284u, 9999u})
        EXPECT_EQ(DosQueryProcAddr(doscalls, ordinal, nullptr, &entry), ERROR_INVALID_ORDINAL) << ordinal;
    EXPECT_EQ(DosQueryProcAddr(doscalls, 0, "DosDevIOCtl", &entry), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(DosQueryProcAddr(doscalls, 0, "Dos32", &entry), ERROR_PROC_NOT_FOUND);
    // A 16-bit entry has no "Dos32" name.
    EXPECT_EQ(DosQueryProcAddr(doscalls, 0, "Dos32QProcStatus", &entry), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(DosQueryProcAddr(doscalls, 0, nullptr, &entry), ERROR_INVALID_PARAMETER);
    // Every row answers to its ordinal and to its name with one address (a 16-bit entry where
    // the system lets 16-bit code run).
    bool sixteenBit = TiledMemoryStatus() == NO_ERROR;
    for (const OwnEntry& row : OwnModules()[0].entries) {
        if (row.bits == 16 && !sixteenBit) {
            EXPECT_EQ(DosQueryProcAddr(doscalls, row.ordinal, nullptr, &entry), ERROR_INVALID_ORDINAL) << row.name;
            continue;
        }
        PFN a = nullptr, b = nullptr;
        EXPECT_EQ(DosQueryProcAddr(doscalls, row.ordinal, nullptr, &a), NO_ERROR) << row.name;
        EXPECT_EQ(DosQueryProcAddr(doscalls, 0, row.name, &b), NO_ERROR) << row.name;
        EXPECT_EQ(a, b) << row.name;
    }
    HMODULE sesmgr = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "SESMGR", &sesmgr), NO_ERROR);
    EXPECT_NE(sesmgr, doscalls);
    EXPECT_EQ(DosQueryProcAddr(sesmgr, 37, nullptr, &entry), NO_ERROR);  // DosStartSession
    PFN byName = nullptr;
    EXPECT_EQ(DosQueryProcAddr(sesmgr, 0, "DosStartSession", &byName), NO_ERROR);
    EXPECT_EQ(entry, byName);
    EXPECT_EQ(DosQueryProcAddr(sesmgr, 38, nullptr, &entry), ERROR_INVALID_ORDINAL);
}

TEST(PlatformModules, ModuleNamesAndHandles) {
    HMODULE module = LoadFixture();
    char name[PATH_MAX];
    ASSERT_EQ(DosQueryModuleName(module, sizeof name, name), NO_ERROR);
    EXPECT_EQ(RealPath(name), RealPath(FixturePath("libcallfixture.so")));
    char tiny[4];
    EXPECT_EQ(DosQueryModuleName(module, sizeof tiny, tiny), ERROR_BAD_LENGTH);
    EXPECT_EQ(DosQueryModuleName(module, sizeof name, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryModuleName(ExecutableModule, sizeof name, name), NO_ERROR);
    EXPECT_STREQ(name, ExecutablePath());
    EXPECT_EQ(DosQueryModuleName(0x4242, sizeof name, name), ERROR_INVALID_HANDLE);

    // DosQueryModuleHandle finds what DosLoadModule loaded, by any of its names, and loads nothing.
    for (const char* form : {"callfixture", "CALLFIXTURE", "libcallfixture.so"}) {
        HMODULE found = 0;
        EXPECT_EQ(DosQueryModuleHandle(form, &found), NO_ERROR) << form;
        EXPECT_EQ(found, module) << form;
    }
    HMODULE found = 0;
    EXPECT_EQ(DosQueryModuleHandle("doscalls.dll", &found), NO_ERROR);
    EXPECT_EQ(found, [] { HMODULE h = 0; DosLoadModule(nullptr, 0, "DOSCALLS", &h); return h; }());
    EXPECT_EQ(DosQueryModuleHandle("nosuchmodule", &found), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(DosFreeModule(module), NO_ERROR);
    EXPECT_EQ(DosQueryModuleHandle("callfixture", &found), ERROR_MOD_NOT_FOUND);
}

TEST(PlatformModules, AnAddressIsFoundAgainByItsModuleAndOffset) {
    HMODULE module = LoadFixture();
    PFN entry = nullptr;
    ASSERT_EQ(DosQueryProcAddr(module, 0, "Weigh3", &entry), NO_ERROR);
    char path[PATH_MAX];
    ULONG offset = 0;
    ASSERT_EQ(QueryModuleOfAddress(reinterpret_cast<void*>(entry), path, sizeof path, &offset), NO_ERROR);
    EXPECT_EQ(RealPath(path), RealPath(FixturePath("libcallfixture.so")));
    HMODULE again = 0;
    PFN resolved = nullptr;
    ASSERT_EQ(ResolveEntryInThisProcess(path, offset, &again, &resolved), NO_ERROR);
    EXPECT_EQ(resolved, entry);
    EXPECT_EQ(again, module);  // the same module, one more use
    EXPECT_EQ(DosFreeModule(again), NO_ERROR);

    // An offset that leads out of the module's code, as a confused peer might send.
    for (ULONG wrong : {0u, 0x7FFFFFF0u, offset + 0x100000u}) {
        HMODULE h = 0xDEAD;
        EXPECT_EQ(ResolveEntryInThisProcess(path, wrong, &h, &resolved), ERROR_INVALID_ADDRESS) << wrong;
        EXPECT_EQ(h, 0u);
    }
    char small[8];
    EXPECT_EQ(QueryModuleOfAddress(reinterpret_cast<void*>(entry), small, sizeof small, &offset), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosFreeModule(module), NO_ERROR);

    // The layer's own entries: their module's name and their ordinal.
    HMODULE doscalls = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    PFN sleep = nullptr;
    ASSERT_EQ(DosQueryProcAddr(doscalls, 229, nullptr, &sleep), NO_ERROR);
    ASSERT_EQ(QueryModuleOfAddress(reinterpret_cast<void*>(sleep), path, sizeof path, &offset), NO_ERROR);
    EXPECT_STREQ(path, "DOSCALLS");
    EXPECT_EQ(offset, 229u);
    ASSERT_EQ(ResolveEntryInThisProcess(path, offset, &again, &resolved), NO_ERROR);
    EXPECT_EQ(resolved, sleep);
    EXPECT_EQ(again, doscalls);

    // The executable cannot be loaded by another program; the stack belongs to no module.
    int local = 0;
    EXPECT_EQ(QueryModuleOfAddress(reinterpret_cast<void*>(&LoadFixture), path, sizeof path, &offset), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(QueryModuleOfAddress(&local, path, sizeof path, &offset), ERROR_INVALID_ADDRESS);
}

}  // namespace
