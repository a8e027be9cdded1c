// platform/pm/pm.cpp — anchor block, message queue, windows and switch list over the message queues
// of the registry. Relies on the registry (registry.h), futexes and /proc.
#include "platform/pm/pm.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/ipc/registry.h"
#include "platform/ipc/sharedmem.h"

// A process's message queue is the ring of its record in the registry, which lives in the
// user's own directory: no other user can post to it, take its place or stop it. A post takes
// the queue's robust mutex, stores the message, bumps the queue's futex word and wakes the
// owner when it sleeps; the owner takes messages under the same mutex, and when there is none
// watches the word for a moment (a partner on another processor answers within microseconds)
// before it sleeps on it. A process whose user is no longer the registry's (a forked child
// that changed its user) cannot post.
//
// A window handle is (record + 1) << 20 | (generation & 0xFF) << 12 | number: the registry
// record of the owning process, which gives its queue, the generation of that record, which
// tells a handle of a process that has ended and whose record was taken again, and a number
// within the process (1 to 0xFFE). Windows live in the owning process only; the registry
// publishes the one window other processes need to find, the switch entry's frame.
//
// Only the frame's procedure is the layer's: it keeps WM_CREATE and WM_DESTROY and hands every
// other message to its client's procedure, so a message posted to the frame reaches the client.

namespace {

using namespace PlatformLimits;

constexpr uint32_t NumberMask = 0xFFFu;
constexpr uint32_t QueueNumber = NumberMask;  // the number part of a queue handle
constexpr uint32_t LastWindowNumber = NumberMask - 1;
static_assert(RegistryProcesses < 0x1000u, "a window handle keeps 12 bits for the record");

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
    return (static_cast<uint32_t>(record + 1) << 20) | ((generation & 0xFFu) << 12) | number;
}
int RecordOfHandle(HWND handle) { return static_cast<int>(handle >> 20) - 1; }
uint32_t GenerationOfHandle(HWND handle) { return (handle >> 12) & 0xFFu; }

ULONG MillisecondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<ULONG>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

uint32_t Load(const uint32_t& word) { return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(); }
void Store(uint32_t& word, uint32_t value) { std::atomic_ref<uint32_t>(word).store(value); }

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

// Takes the next message of the process's queue, waiting for one; false when the queue fails.
// *accepted is false for a message that is dropped: for a window the process does not have.
bool ReceiveOne(QMSG* message, bool* accepted) {
    *accepted = false;
    Registry* registry = MapRegistry();
    if (registry == nullptr || State.record < 0) return false;
    MessageQueue& queue = registry->messageQueues[State.record];
    std::atomic_ref<uint32_t> word(queue.word);
    std::atomic_ref<uint32_t> sleeping(queue.sleeping);
    QueuedMessage taken;
    for (;;) {
        if (!LockRobust(&queue.lock)) return false;
        uint32_t seen = word.load();
        bool found = queue.head != Load(queue.tail);
        if (found) {
            taken = queue.ring[queue.head % QueueMessages];
            ++queue.head;
        }
        pthread_mutex_unlock(&queue.lock);
        if (found) break;
        if (SpinWhileUnchanged(&queue.word, seen)) continue;
        // A post either sees the owner sleeping or changes the word before the owner sleeps.
        sleeping.store(1);
        if (word.load() == seen) FutexWait(&queue.word, seen, nullptr);
        sleeping.store(0);
    }
    if (FindWindow(taken.hwnd) == nullptr) return true;
    *message = {taken.hwnd, taken.msg, reinterpret_cast<MPARAM>(uintptr_t{taken.mp1}),
                reinterpret_cast<MPARAM>(uintptr_t{taken.mp2}), taken.time, {0, 0}, 0};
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
    Registry* registry = MapRegistry();
    if (registry == nullptr) return 0;
    MessageQueue& queue = registry->messageQueues[State.record];
    {
        RegistryLock lock(registry);
        if (!lock.Held()) return 0;
        if (queue.lockMade == 0) {
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            bool made = pthread_mutex_init(&queue.lock, &attributes) == 0;
            pthread_mutexattr_destroy(&attributes);
            if (!made) return 0;
            queue.lockMade = 1;
        }
    }
    // Emptied under its own lock: a poster that still holds an old handle of the record may be
    // inside it (and finds the new owner there, so it stores nothing).
    if (!LockRobust(&queue.lock)) return 0;
    queue.head = 0;
    Store(queue.tail, 0);
    Store(queue.sleeping, 0);
    Store(queue.owner, State.generation);
    pthread_mutex_unlock(&queue.lock);
    State.queue = MakeHandle(State.record, State.generation, QueueNumber);
    State.backlogCount = 0;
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
    Store(registry->messageQueues[State.record].owner, 0);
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
    if (record < 0 || record >= static_cast<int>(RegistryProcesses) || (window & NumberMask) == 0 ||
        (window & NumberMask) == QueueNumber)
        return 0;
    Registry* registry = MapRegistry();
    if (registry == nullptr || registry->user != geteuid()) return 0;
    // Read without the lock: the generation read on both sides of the pid tells a record that
    // was taken again meanwhile.
    const ProcessRecord& process = registry->processes[record];
    uint32_t before = Load(process.generation);
    uint32_t pid = Load(process.pid);
    uint32_t flags = Load(process.pmFlags);
    uint32_t after = Load(process.generation);
    if (pid == 0 || before != after || (before & 0xFFu) != GenerationOfHandle(window) || (flags & ProcessHasQueue) == 0)
        return 0;
    MessageQueue& queue = registry->messageQueues[record];
    if (Load(queue.owner) != before || !LockRobust(&queue.lock)) return 0;
    // Never blocks: a full queue fails the post, as it does on OS/2.
    bool stored = Load(queue.owner) == before && Load(queue.tail) - queue.head < QueueMessages;
    if (stored) {
        queue.ring[Load(queue.tail) % QueueMessages] = {window, message,
                                                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameter1)),
                                                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parameter2)),
                                                        MillisecondsNow()};
        Store(queue.tail, Load(queue.tail) + 1);
        std::atomic_ref<uint32_t>(queue.word).fetch_add(1);
    }
    pthread_mutex_unlock(&queue.lock);
    if (stored && Load(queue.sleeping) != 0) FutexWakeOne(&queue.word);
    return stored ? 1 : 0;
}

BOOL WinGetMsg(HAB anchor, QMSG* message, HWND window, ULONG first, ULONG last) {
    if (message == nullptr || anchor == 0 || anchor != State.anchor || State.queue == 0) return 0;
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
