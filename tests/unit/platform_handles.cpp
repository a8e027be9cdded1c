// tests/unit/platform_handles.cpp — DosQueryHType on each kind of handle: a disk file, a pipe,
// a socket, the null device, another character device and a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/files/handles.h"

namespace {

// Queries open descriptors and compares the type and attribute reported with what is expected for
// that kind of handle. Query makes the call and packs its return code and both outputs into one
// Kind; ExpectKind checks the three and names the handle on a mismatch. One test opens and closes
// a sample of each kind in turn, the other covers refusals of bad handles and null output
// pointers.
struct Kind {
    APIRET rc;
    ULONG type;
    ULONG attribute;
};

Kind Query(int fd) {
    // The outputs start at 0xFFFF, not 0, so that an expected attribute of 0, as for the disk file
    // and the pipe, can only match if the call really wrote it.
    Kind k{0, 0xFFFF, 0xFFFF};
    k.rc = DosQueryHType(static_cast<HFILE>(fd), &k.type, &k.attribute);
    return k;
}

void ExpectKind(int fd, ULONG type, ULONG attribute, const char* what) {
    Kind k = Query(fd);
    EXPECT_EQ(k.rc, NO_ERROR) << what;
    EXPECT_EQ(k.type, type) << what;
    EXPECT_EQ(k.attribute, attribute) << what;
}

TEST(PlatformHandles, EachKindOfHandle) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    ExpectKind(fileno(file), HANDTYPE_FILE, 0, "a disk file");
    fclose(file);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ExpectKind(pipeEnds[0], HANDTYPE_PIPE, 0, "the read end of a pipe");
    ExpectKind(pipeEnds[1], HANDTYPE_PIPE, 0, "the write end of a pipe");
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ExpectKind(sockets[0], HANDTYPE_PIPE, 0, "a socket");
    close(sockets[0]);
    close(sockets[1]);

    int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    ExpectKind(null, HANDTYPE_DEVICE, DEVATTR_NUL, "the null device");
    close(null);

    int zero = open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    ExpectKind(zero, HANDTYPE_DEVICE, 0, "another character device");
    close(zero);

    int controller, terminal;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    ExpectKind(terminal, HANDTYPE_DEVICE, DEVATTR_STDIN | DEVATTR_STDOUT, "a terminal");
    close(terminal);
    close(controller);
}

TEST(PlatformHandles, RefusesWhatIsNoOpenHandle) {
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    close(fd);
    // Nothing is opened after the close, so the number that was valid a moment ago now names no
    // open descriptor.
    EXPECT_EQ(Query(fd).rc, ERROR_INVALID_HANDLE);
    EXPECT_EQ(Query(-1).rc, ERROR_INVALID_HANDLE);
    ULONG type;
    // One output pointer is null in each call, so neither output is optional.
    EXPECT_EQ(DosQueryHType(0, &type, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosQueryHType(0, nullptr, &type), ERROR_INVALID_PARAMETER);
}

}  // namespace
