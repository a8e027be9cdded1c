// platform/pm/pm.cpp — anchor block, message queue, windows and switch list over datagram sockets
// in the abstract namespace. Relies on SO_PASSCRED, /proc and the registry (registry.h).
#include "platform/pm/pm.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/posixhandles.h"
#include "platform/ipc/registry.h"
#include "platform/ipc/sharedmem.h"

// A process's message queue is a datagram socket named "tamro-v<version>-queue-<pid>" in the
// abstract namespace (a pid names one process system-wide). The namespace has no permissions,
// so the receiver asks the kernel for the sender's credentials with every datagram
// (SO_PASSCRED) and drops what comes from another user, malformed datagrams and any
// descriptors passed along.
//
// A window handle is (record + 1) << 24 | (generation & 0xFF) << 16 | number: the registry
// record of the owning process, which gives its pid (and so its socket), the generation of that
// record, which tells a handle of a process that has ended and whose record was taken again,
// and a number within the process (1 to 0xFFFE). Windows live in the owning process only; the
// registry publishes the one window other processes need to find, the switch entry's frame.
//
// Only the frame's procedure is the layer's: it keeps WM_CREATE and WM_DESTROY and hands every
// other message to its client's procedure, so a message posted to the frame reaches the client.

namespace {

using namespace PlatformLimits;

constexpr uint32_t QueueNumber = 0xFFFFu;  // the low half of a queue handle
constexpr uint32_t LastWindowNumber = 0xFFFEu;

// What crosses a queue socket. The sender is the kernel's to tell.
struct WireMessage {
    uint32_t hwnd;
    uint32_t msg;
    uint32_t mp1;
    uint32_t mp2;
    uint32_t time;
};

struct WindowClass {
    char name[WindowClassName];  // empty: the row is free
    PFNWP procedure;
};

struct Window {
    HWND handle;       // 0: the row is free
    PFNWP procedure;
    HWND partner;      // the frame's client, the client's frame, or 0
    uint64_t created;  // creation order, for "the first frame"
    bool frame;
    bool visible;      // WS_VISIBLE was given
    bool destroying;   // WM_DESTROY is being sent
};

struct PmState {
    HAB anchor = 0;
    uint32_t initializations = 0;
    int record = -1;           // this process's registry record
    uint32_t generation = 0;   // ... and its generation
    HMQ queue = 0;
    FileDescriptor queueSocket;
    FileDescriptor sendSocket;
    uint32_t nextNumber = 1;
    uint64_t created = 0;
    WindowClass classes[WindowClasses] = {};
    Window windows[Windows] = {};
    QMSG backlog[MessageBacklog] = {};  // fetched while a filter was set, in arrival order
    uint32_t backlogCount = 0;
};
// Constant-initialised: the services may be used before the program's static constructors
// have run (from another module's start-up code), when a zero descriptor would be stdin.
constinit PmState State;

HWND MakeHandle(int record, uint32_t generation, uint32_t number) {
    return (static_cast<uint32_t>(record + 1) << 24) | ((generation & 0xFFu) << 16) | number;
}
int RecordOfHandle(HWND handle) { return static_cast<int>(handle >> 24) - 1; }
uint32_t GenerationOfHandle(HWND handle) { return (handle >> 16) & 0xFFu; }

ULONG MillisecondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<ULONG>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

socklen_t QueueAddress(pid_t pid, sockaddr_un* address) {
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace; the name is not zero-terminated.
    int n = snprintf(address->sun_path + 1, QueueSocketName, "tamro-v%u-queue-%d", RegistryVersion,
                     static_cast<int>(pid));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}
static_assert(QueueSocketName + 1 <= sizeof(sockaddr_un::sun_path), "queue names fit a socket address");

uint32_t Load(const uint32_t& word) { return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(); }

// The window of this process with that handle, or null.
Window* FindWindow(HWND handle) {
    if (handle == 0 || State.anchor == 0 || RecordOfHandle(handle) != State.record ||
        GenerationOfHandle(handle) != (State.generation & 0xFFu))
        return nullptr;
    for (Window& window : State.windows)
        if (window.handle == handle) return &window;
    return nullptr;
}

Window* NewWindow(PFNWP procedure, bool frame) {
    for (Window& window : State.windows) {
        if (window.handle != 0) continue;
        // Numbers go round; one still in use is passed over.
        for (uint32_t tries = 0; tries < LastWindowNumber; ++tries) {
            uint32_t number = State.nextNumber;
            State.nextNumber = number >= LastWindowNumber ? 1 : number + 1;
            HWND handle = MakeHandle(State.record, State.generation, number);
            if (FindWindow(handle) != nullptr) continue;
            window = {handle, procedure, 0, ++State.created, frame, false, false};
            return &window;
        }
        return nullptr;
    }
    return nullptr;
}

// Publishes the oldest frame the process still has as its switch entry's window.
void PublishSwitchWindow() {
    Registry* registry = MapRegistry();
    if (registry == nullptr || State.record < 0) return;
    const Window* first = nullptr;
    for (const Window& window : State.windows)
        if (window.handle != 0 && window.frame && !window.destroying && (first == nullptr || window.created < first->created))
            first = &window;
    ProcessRecord& process = registry->processes[State.record];
    std::atomic_ref<uint32_t> flags(process.pmFlags);
    if (first != nullptr && first->visible)
        flags.fetch_or(ProcessFrameVisible);
    else
        flags.fetch_and(~ProcessFrameVisible);
    std::atomic_ref<uint32_t>(process.frameWindow).store(first != nullptr ? first->handle : 0);
}

// Sends WM_DESTROY to one window and frees its row.
void DestroyOne(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->destroying) return;
    window->destroying = true;
    PFNWP procedure = window->procedure;
    procedure(handle, WM_DESTROY, nullptr, nullptr);
    window = FindWindow(handle);  // the procedure may have changed the table
    if (window != nullptr) *window = Window{};
}

bool Matches(const QMSG& message, HWND window, ULONG first, ULONG last) {
    if (window != 0 && message.hwnd != window) return false;
    if (first == 0 && last == 0) return true;
    if (first <= last) return message.msg >= first && message.msg <= last;
    return message.msg >= first || message.msg <= last;
}

// Reads one datagram; false when the queue fails. *accepted is false for a datagram that is
// dropped: from another user, of the wrong size, or for a window the process does not have.
bool ReceiveOne(QMSG* message, bool* accepted) {
    WireMessage wire;
    iovec part = {&wire, sizeof wire};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    msghdr header = {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n = recvmsg(State.queueSocket.Get(), &header, MSG_CMSG_CLOEXEC);
    *accepted = false;
    if (n < 0) return errno == EINTR;
    bool sameUser = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET) continue;
        if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials;
            memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            sameUser = credentials.uid == geteuid();
        } else if (c->cmsg_type == SCM_RIGHTS) {
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                close(fd);
            }
        }
    }
    if (!sameUser || n != static_cast<ssize_t>(sizeof wire) || (header.msg_flags & MSG_TRUNC) != 0) return true;
    if (FindWindow(wire.hwnd) == nullptr) return true;
    *message = {wire.hwnd, wire.msg, reinterpret_cast<MPARAM>(uintptr_t{wire.mp1}),
                reinterpret_cast<MPARAM>(uintptr_t{wire.mp2}), wire.time, {0, 0}, 0};
    *accepted = true;
    return true;
}

extern "C" MRESULT FrameWindowProcedure(HWND frame, ULONG message, MPARAM parameter1, MPARAM parameter2) {
    if (message == WM_CREATE || message == WM_DESTROY) return nullptr;
    const Window* window = FindWindow(frame);
    const Window* client = window != nullptr ? FindWindow(window->partner) : nullptr;
    if (client != nullptr) return client->procedure(client->handle, message, parameter1, parameter2);
    return WinDefWindowProc(frame, message, parameter1, parameter2);
}

}  // namespace

void ForgetInheritedMessageQueue() {
    State.queueSocket.Reset();
    State.sendSocket.Reset();
    State.anchor = 0;
    State.initializations = 0;
    State.record = -1;
    State.generation = 0;
    State.queue = 0;
    State.backlogCount = 0;
    memset(State.classes, 0, sizeof State.classes);
    memset(static_cast<void*>(State.windows), 0, sizeof State.windows);
}

HAB WinInitialize(ULONG) {
    if (State.anchor != 0) {
        ++State.initializations;
        return State.anchor;
    }
    uint32_t generation = 0;
    int record = OwnRecord(&generation);
    if (record < 0) return 0;
    State.record = record;
    State.generation = generation;
    State.initializations = 1;
    State.anchor = MakeHandle(record, generation, 0);
    return State.anchor;
}

BOOL WinTerminate(HAB anchor) {
    if (anchor == 0 || anchor != State.anchor) return 0;
    if (--State.initializations > 0) return 1;
    if (State.queue != 0) WinDestroyMsgQueue(State.queue);
    memset(State.classes, 0, sizeof State.classes);
    State.anchor = 0;
    return 1;
}

HMQ WinCreateMsgQueue(HAB anchor, LONG) {
    if (anchor == 0 || anchor != State.anchor || State.queue != 0) return 0;
    FileDescriptor queueSocket(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!queueSocket.IsOpen()) return 0;
    int on = 1;
    sockaddr_un address;
    socklen_t length = QueueAddress(getpid(), &address);
    if (setsockopt(queueSocket.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(queueSocket.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0)
        return 0;
    State.queueSocket = std::move(queueSocket);
    State.queue = MakeHandle(State.record, State.generation, QueueNumber);
    State.backlogCount = 0;
    Registry* registry = MapRegistry();
    std::atomic_ref<uint32_t>(registry->processes[State.record].pmFlags).fetch_or(ProcessHasQueue);
    return State.queue;
}

BOOL WinDestroyMsgQueue(HMQ queue) {
    if (queue == 0 || queue != State.queue) return 0;
    for (const Window& window : State.windows)
        if (window.handle != 0 && window.frame) WinDestroyWindow(window.handle);
    for (const Window& window : State.windows)
        if (window.handle != 0) WinDestroyWindow(window.handle);
    Registry* registry = MapRegistry();
    std::atomic_ref<uint32_t>(registry->processes[State.record].pmFlags).fetch_and(~ProcessHasQueue);
    State.queueSocket.Reset();
    State.queue = 0;
    State.backlogCount = 0;
    return 1;
}

BOOL WinRegisterClass(HAB anchor, PCSZ className, PFNWP procedure, ULONG, ULONG) {
    if (anchor == 0 || anchor != State.anchor || className == nullptr || className[0] == '\0' || procedure == nullptr ||
        strlen(className) >= WindowClassName)
        return 0;
    WindowClass* free = nullptr;
    for (WindowClass& windowClass : State.classes) {
        if (strcmp(windowClass.name, className) == 0) {
            windowClass.procedure = procedure;
            return 1;
        }
        if (windowClass.name[0] == '\0' && free == nullptr) free = &windowClass;
    }
    if (free == nullptr) return 0;
    strcpy(free->name, className);
    free->procedure = procedure;
    return 1;
}

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, PULONG, PCSZ clientClass, PCSZ, ULONG, HMODULE, ULONG,
                        PHWND client) {
    if (client != nullptr) *client = 0;
    if (State.queue == 0 || (parent != HWND_DESKTOP && parent != HWND_OBJECT)) return 0;
    const WindowClass* windowClass = nullptr;
    if (clientClass != nullptr && clientClass[0] != '\0') {
        for (const WindowClass& c : State.classes)
            if (c.name[0] != '\0' && strcmp(c.name, clientClass) == 0) windowClass = &c;
        if (windowClass == nullptr) return 0;
    }
    Window* frame = NewWindow(FrameWindowProcedure, true);
    if (frame == nullptr) return 0;
    frame->visible = (frameStyle & WS_VISIBLE) != 0;
    HWND frameHandle = frame->handle;
    HWND clientHandle = 0;
    if (windowClass != nullptr) {
        Window* clientWindow = NewWindow(windowClass->procedure, false);
        if (clientWindow == nullptr) {
            *frame = Window{};
            return 0;
        }
        clientHandle = clientWindow->handle;
        clientWindow->partner = frameHandle;
        frame->partner = clientHandle;
        PFNWP procedure = clientWindow->procedure;
        if (procedure(clientHandle, WM_CREATE, nullptr, nullptr) != nullptr) {
            // The client refused: both go without WM_DESTROY, as they never were created.
            if (Window* w = FindWindow(clientHandle)) *w = Window{};
            if (Window* w = FindWindow(frameHandle)) *w = Window{};
            return 0;
        }
    }
    PublishSwitchWindow();
    if (client != nullptr) *client = clientHandle;
    return frameHandle;
}

BOOL WinDestroyWindow(HWND handle) {
    Window* window = FindWindow(handle);
    if (window == nullptr || window->destroying) return 0;
    HWND partner = window->partner;
    if (window->frame) {
        DestroyOne(partner);
        DestroyOne(handle);
    } else {
        DestroyOne(handle);
        if (Window* frame = FindWindow(partner)) frame->partner = 0;
    }
    PublishSwitchWindow();
    return 1;
}

BOOL WinPostMsg(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2) {
    int record = RecordOfHandle(window);
    if (record < 0 || record >= static_cast<int>(RegistryProcesses) || (window & 0xFFFFu) == 0 ||
        (window & 0xFFFFu) == QueueNumber)
        return 0;
    Registry* registry = MapRegistry();
    if (registry == nullptr) return 0;
    // Read without the lock: the generation read on both sides of the pid tells a record that
    // was taken again meanwhile.
    const ProcessRecord& process = registry->processes[record];
    uint32_t before = Load(process.generation);
    uint32_t pid = Load(process.pid);
    uint32_t flags = Load(process.pmFlags);
    uint32_t after = Load(process.generation);
    if (pid == 0 || before != after || (before & 0xFFu) != GenerationOfHandle(window) || (flags & ProcessHasQueue) == 0)
        return 0;
    if (!State.sendSocket.IsOpen()) {
        State.sendSocket.Reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!State.sendSocket.IsOpen()) return 0;
    }
    WireMessage wire = {window, message, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameter1)),
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameter2)), MillisecondsNow()};
    sockaddr_un address;
    socklen_t length = QueueAddress(static_cast<pid_t>(pid), &address);
    // Never blocks: a full queue fails the post, as it does on OS/2.
    ssize_t n = sendto(State.sendSocket.Get(), &wire, sizeof wire, MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&address), length);
    return n == static_cast<ssize_t>(sizeof wire) ? 1 : 0;
}

BOOL WinGetMsg(HAB anchor, QMSG* message, HWND window, ULONG first, ULONG last) {
    if (message == nullptr || anchor == 0 || anchor != State.anchor || !State.queueSocket.IsOpen()) return 0;
    QMSG taken;
    for (;;) {
        bool found = false;
        for (uint32_t i = 0; i < State.backlogCount && !found; ++i) {
            if (!Matches(State.backlog[i], window, first, last)) continue;
            taken = State.backlog[i];
            memmove(&State.backlog[i], &State.backlog[i + 1], (State.backlogCount - i - 1) * sizeof(QMSG));
            --State.backlogCount;
            found = true;
        }
        if (found && FindWindow(taken.hwnd) != nullptr) break;
        if (found) continue;  // its window went while it waited
        bool accepted = false;
        if (!ReceiveOne(&taken, &accepted)) {
            *message = QMSG{0, WM_QUIT, nullptr, nullptr, MillisecondsNow(), {0, 0}, 0};
            return 0;
        }
        if (!accepted) continue;
        if (Matches(taken, window, first, last)) break;
        // Held back for a later call; when the backlog is full the message is dropped.
        if (State.backlogCount < MessageBacklog) State.backlog[State.backlogCount++] = taken;
    }
    *message = taken;
    AcceptGivenSharedMem();
    return taken.msg != WM_QUIT;
}

MRESULT WinDispatchMsg(HAB, const QMSG* message) {
    if (message == nullptr) return nullptr;
    const Window* window = FindWindow(message->hwnd);
    if (window == nullptr) return nullptr;
    return window->procedure(message->hwnd, message->msg, message->mp1, message->mp2);
}

MRESULT WinDefWindowProc(HWND window, ULONG message, MPARAM, MPARAM) {
    if (message == WM_CLOSE) WinPostMsg(window, WM_QUIT, nullptr, nullptr);
    return nullptr;
}

HSWITCH WinQuerySwitchHandle(HWND window, PID pid) {
    if (window != 0) {
        int record = RecordOfHandle(window);
        Registry* registry = MapRegistry();
        if (record < 0 || record >= static_cast<int>(RegistryProcesses) || registry == nullptr) return 0;
        const ProcessRecord& process = registry->processes[record];
        if ((Load(process.generation) & 0xFFu) != GenerationOfHandle(window)) return 0;
        pid = Load(process.pid);
    }
    ProcessStat stat;
    if (pid == 0 || pid >= SwitchHandleFlag || !ReadProcessStat(static_cast<pid_t>(pid), &stat) || stat.state == 'Z' ||
        stat.state == 'X')
        return 0;
    return SwitchHandleFlag | pid;
}

ULONG WinQuerySwitchEntry(HSWITCH handle, SWCNTRL* entry) {
    if (entry == nullptr) return ERROR_INVALID_PARAMETER;
    PID pid = handle & ~SwitchHandleFlag;
    ProcessStat stat;
    if ((handle & SwitchHandleFlag) == 0 || pid == 0 || !ReadProcessStat(static_cast<pid_t>(pid), &stat) ||
        stat.state == 'Z' || stat.state == 'X')
        return ERROR_INVALID_HANDLE;
    memset(entry, 0, sizeof *entry);
    entry->idProcess = pid;
    entry->idSession = stat.session;
    snprintf(entry->szSwtitle, sizeof entry->szSwtitle, "%s", stat.name);
    uint32_t flags = 0;
    Registry* registry = MapRegistry();
    int record = registry != nullptr ? FindProcessRecord(registry, static_cast<pid_t>(pid)) : -1;
    if (record >= 0) {
        entry->hwnd = Load(registry->processes[record].frameWindow);
        flags = Load(registry->processes[record].pmFlags);
    }
    entry->uchVisibility = entry->hwnd != 0 && (flags & ProcessFrameVisible) ? SWL_VISIBLE : SWL_INVISIBLE;
    entry->fbJump = SWL_JUMPABLE;
    entry->bProgType = (flags & ProcessHasQueue) ? PROG_PM : PROG_WINDOWABLEVIO;
    return NO_ERROR;
}
