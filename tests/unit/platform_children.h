// tests/unit/platform_children.h — other processes for the platform tests: this test program
// started again in a child role (platform_children.cpp), talked to through two pipes.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/pm/pm.h"

// Messages the "window" role's client procedure understands.
inline constexpr ULONG TestFill = WM_USER + 1;   // mp1 address, mp2 words: word i = address + 4 i; post
inline constexpr ULONG TestEcho = WM_USER + 2;   // post the semaphore at once
inline constexpr ULONG TestFree = WM_USER + 3;   // DosFreeMem(mp1); print "freed RC"; post
inline constexpr ULONG TestWhere = WM_USER + 4;  // print "client HWND" (the handle it was called with); post
inline constexpr ULONG TestRead = WM_USER + 5;   // print "read WORD" (first word at mp1); post

// A child started as "<this program> --platform-child ROLE ARGUMENTS...", its standard input
// and output on pipes; killed and reaped when the object goes.
class ChildProcess {
public:
    ChildProcess(const char* role, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid; }
    // The next line the child printed, without its line break; "" after timeoutMs or at its end.
    std::string ReadLine(int timeoutMs = 60000);
    // The words of the next line; the first must be `tag` (else the list is empty).
    std::vector<std::string> Expect(const char* tag, int timeoutMs = 60000);
    void Send(const std::string& line);
    // Waits for the child to end; its wait status.
    int Wait();
    void Kill(int signal);

private:
    pid_t pid = -1;
    int input = -1;   // the child's standard input
    int output = -1;  // the child's standard output
    std::string pending;
    bool reaped = false;
};

// A number printed by a child (decimal, or hexadecimal with 0x).
unsigned long Number(const std::string& word);

bool FileExists(const std::string& path);

// Whether this process may read (write) the byte at address, found without taking a fault.
bool Readable(const void* address);
bool Writable(void* address);

// True while the process exists and is not a zombie.
bool ProcessRuns(pid_t pid);

// Waits up to timeoutMs for the process to stop running; true when it did.
bool WaitUntilGone(pid_t pid, int timeoutMs);
