// tests/unit/platform_session.cpp — DosStartSession: arguments, environment, errors, the session
// its program leads, and a related session ending with its parent.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/pm/pm.h"
#include "platform/process/process.h"
#include "platform/process/session.h"
#include "tests/unit/platform_children.h"

namespace {

// Builds the valid description that the tests start from and then change in single fields. Fields
// not set here stay zero or null, so there is no title, environment block, queue or tracing. Only
// the pointers are stored: both strings must outlive the returned structure.
STARTDATA Description(const char* program, const char* inputs) {
    STARTDATA data = {};
    data.Length = 32;
    data.Related = SSF_RELATED_CHILD;
    data.FgBg = SSF_FGBG_BACK;
    data.PgmName = const_cast<char*>(program);
    data.PgmInputs = reinterpret_cast<PBYTE>(const_cast<char*>(inputs));
    data.InheritOpt = SSF_INHERTOPT_PARENT;
    data.SessionType = SSF_TYPE_PM;
    return data;
}

// Starts a session with its standard output on a pipe and returns all it printed.
std::string OutputOfSession(const STARTDATA& data, APIRET* rc) {
    // When no pipe can be made, rc is left as it was. Callers therefore set it to 1 beforehand,
    // and their check for NO_ERROR fails instead of passing by accident.
    int ends[2];
    if (pipe(ends) != 0) return "";
    // Text still buffered for stdout would otherwise be flushed into the pipe later and mix with
    // the program's output.
    fflush(stdout);
    int saved = dup(1);
    dup2(ends[1], 1);
    ULONG session = 0;
    PID pid = 0;
    *rc = DosStartSession(&data, &session, &pid);
    // Standard output is put back before anything is read, so messages of the test itself go to
    // the usual place again.
    dup2(saved, 1);
    close(saved);
    // The read loop ends only when no write end is open any more. If this process kept its own,
    // read would wait for ever after the program had ended.
    close(ends[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    return text;
}

TEST(PlatformSession, TheArgumentTextIsSplitAtBlanks) {
    // Blanks at both ends, a double blank and a tab must yield no empty arguments. The two leading
    // words select the child's role and are not counted, which leaves argc 3.
    STARTDATA data = Description(ExecutablePath(), "  --platform-child args one  two\tthree ");
    APIRET rc = 1;
    setenv("TAMRO_TEST_SESSION", "inherited", 1);
    std::string output = OutputOfSession(data, &rc);
    unsetenv("TAMRO_TEST_SESSION");
    ASSERT_EQ(rc, NO_ERROR);
    EXPECT_EQ(output, "argc 3\narg one\narg two\narg three\nenv inherited\n");
}

TEST(PlatformSession, TheEnvironmentIsTheOneAskedFor) {
    struct Case {
        const char* block;  // the session's own environment, or null
        USHORT inherit;
        const char* expected;
    };
    // Each string ends with a zero and an empty string ends the block. The last written \0 ends
    // OTHER=1, and the zero the compiler adds to the literal is the empty string.
    static const char Own[] = "TAMRO_TEST_SESSION=own\0OTHER=1\0";
    const Case cases[] = {
        {nullptr, SSF_INHERTOPT_PARENT, "env now\n"},     // as it is now
        {nullptr, SSF_INHERTOPT_SHELL, "env (none)\n"},   // as the program started
        {Own, SSF_INHERTOPT_PARENT, "env own\n"},
    };
    for (const Case& c : cases) {
        STARTDATA data = Description(ExecutablePath(), "--platform-child args");
        // With a null block the inherit option decides. The third case also asks for the parent's
        // environment, yet expects "own": a given block wins over the option.
        data.Environment = reinterpret_cast<PBYTE>(const_cast<char*>(c.block));
        data.InheritOpt = c.inherit;
        APIRET rc = 1;
        // Set only now, after the test program started. The current environment thus has the
        // variable while the one from the program's start does not, which tells the two inherit
        // options apart.
        setenv("TAMRO_TEST_SESSION", "now", 1);
        std::string output = OutputOfSession(data, &rc);
        unsetenv("TAMRO_TEST_SESSION");
        ASSERT_EQ(rc, NO_ERROR);
        // The child prints its argument count first, so the environment line is searched for
        // within the output.
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
}

TEST(PlatformSession, BadDescriptionsAndProgramsAreRefused) {
    char junk[] = "/tmp/tamro-session-junk-XXXXXX";
    int fd = mkstemp(junk);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "no program\n", 11), 11);
    close(fd);
    // The file must be executable, or the start would be refused for its permissions and not for
    // its format.
    chmod(junk, 0700);
    BYTE queue[4] = {};
    struct Case {
        const char* what;
        STARTDATA data;
        APIRET expected;
    };
    // Takes the description by value, so each case differs from the valid base in one field and
    // the base itself stays unchanged.
    auto with = [](STARTDATA data, auto change) {
        change(data);
        return data;
    };
    const STARTDATA base = Description(ExecutablePath(), "--platform-child args");
    const Case cases[] = {
        {"short", with(base, [](STARTDATA& d) { d.Length = 20; }), ERROR_INVALID_PARAMETER},
        {"no program", with(base, [](STARTDATA& d) { d.PgmName = nullptr; }), ERROR_INVALID_PARAMETER},
        {"empty program", with(base, [](STARTDATA& d) { d.PgmName = const_cast<char*>(""); }), ERROR_INVALID_PARAMETER},
        {"related 2", with(base, [](STARTDATA& d) { d.Related = 2; }), ERROR_INVALID_PARAMETER},
        {"session type", with(base, [](STARTDATA& d) { d.SessionType = 9; }), ERROR_INVALID_PARAMETER},
        {"tracing", with(base, [](STARTDATA& d) { d.TraceOpt = 1; }), ERROR_NOT_SUPPORTED},
        {"queue", with(base, [&](STARTDATA& d) { d.TermQ = queue; }), ERROR_NOT_SUPPORTED},
        {"missing path", with(base, [](STARTDATA& d) { d.PgmName = const_cast<char*>("/no/such/program"); }), ERROR_FILE_NOT_FOUND},
        {"missing name", with(base, [](STARTDATA& d) { d.PgmName = const_cast<char*>("no-such-program-here"); }), ERROR_FILE_NOT_FOUND},
        {"not runnable", with(base, [](STARTDATA& d) { d.PgmName = const_cast<char*>("/etc/passwd"); }), ERROR_ACCESS_DENIED},
        {"no program format", with(base, [&](STARTDATA& d) { d.PgmName = junk; }), ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        // 77 stands for "not touched": a refused start must leave the caller's process id alone.
        ULONG session = 77;
        PID pid = 77;
        EXPECT_EQ(DosStartSession(&c.data, &session, &pid), c.expected) << c.what;
        EXPECT_EQ(pid, 77u) << c.what;
    }
    EXPECT_EQ(DosStartSession(nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    unlink(junk);

    // The fields past a length of 24 count as 0: an independent session of the default type.
    STARTDATA shortOne = base;
    shortOne.Length = 24;
    // With the full length an unknown session type is refused, as the "session type" case shows.
    // Here it lies beyond the stated length, so the start must succeed.
    shortOne.SessionType = 99;
    APIRET rc = 1;
    EXPECT_NE(OutputOfSession(shortOne, &rc).find("argc 0"), std::string::npos);
    EXPECT_EQ(rc, NO_ERROR);
}

TEST(PlatformSession, ASessionIsLedByItsProgram) {
    STARTDATA data = Description(ExecutablePath(), "--platform-child sleeper");
    ULONG session = 0;
    PID pid = 0;
    ASSERT_EQ(DosStartSession(&data, &session, &pid), NO_ERROR);
    EXPECT_NE(pid, 0u);
    // The session's number is the process id of its program, and getsid confirms that this process
    // leads a session of that id.
    EXPECT_EQ(session, pid);
    EXPECT_EQ(getsid(static_cast<pid_t>(pid)), static_cast<pid_t>(pid));
    SWCNTRL entry;
    // The switch entry is looked up by process id alone and must name the same session.
    ASSERT_EQ(WinQuerySwitchEntry(WinQuerySwitchHandle(0, pid), &entry), 0u);
    EXPECT_EQ(entry.idSession, session);
    kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(WaitUntilGone(static_cast<pid_t>(pid), 60000) || !ProcessRuns(static_cast<pid_t>(pid)));
}

// The session is started by a helper process, not by the test, so that its parent can end while
// the test goes on watching. The helper reports the result code and the ids, and ends when told
// to.
TEST(PlatformSession, ARelatedSessionEndsWithItsParent) {
    struct Case {
        USHORT related;
        bool endsWithParent;
    };
    for (Case c : {Case{SSF_RELATED_CHILD, true}, Case{SSF_RELATED_INDEPENDENT, false}}) {
        SCOPED_TRACE(c.related);
        ChildProcess parent("session-parent", {std::to_string(c.related)});
        auto started = parent.Expect("started");
        ASSERT_EQ(started.size(), 4u);
        ASSERT_EQ(started[1], "0");
        pid_t session = static_cast<pid_t>(Number(started[3]));
        EXPECT_TRUE(ProcessRuns(session));
        parent.Send("end");
        // Waiting for the helper's end first makes sure that what follows observes the session
        // after its parent has gone.
        parent.Wait();
        if (c.endsWithParent) {
            EXPECT_TRUE(WaitUntilGone(session, 60000));  // at once; a minute on a busy machine
        } else {
            // An independent session must still be there after the wait. Nothing else would end
            // it, so the test kills it.
            EXPECT_FALSE(WaitUntilGone(session, 300));
            kill(session, SIGKILL);
        }
    }
}

}  // namespace
