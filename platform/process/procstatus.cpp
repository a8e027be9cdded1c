// platform/process/procstatus.cpp — DosQProcStatus: a snapshot of the processes, threads and program
// modules in /proc, laid out as OS/2's process status records. Relies on /proc/<pid>/{stat,task,exe,cmdline}.
#include "platform/process/procstatus.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/limits.h"
#include "platform/posixhandles.h"
#include "platform/process/process.h"

namespace {

// Reads the start of a small /proc file into text (zero-terminated); its length, -1 on failure.
ssize_t ReadProcFile(const std::string& path, char* text, size_t size) {
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return -1;
    ssize_t n;
    do n = read(file.Get(), text, size - 1);
    while (n < 0 && errno == EINTR);
    text[n > 0 ? n : 0] = '\0';
    return n;
}

// The numeric entries of a /proc directory (pids, or thread ids in a task directory), sorted.
bool ListIds(const std::string& path, std::vector<uint32_t>* ids) {
    DirectoryHandle dir(opendir(path.c_str()));
    if (!dir) return false;
    while (dirent64* entry = readdir64(dir.get())) {
        char* end;
        unsigned long id = strtoul(entry->d_name, &end, 10);
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && *end == '\0' && id <= 0xFFFFFFFFul)
            ids->push_back(static_cast<uint32_t>(id));
    }
    std::sort(ids->begin(), ids->end());
    return true;
}

// The fields of one /proc/<pid>/stat or task/<tid>/stat line that the records use.
struct StatLine {
    char state = '?';
    uint32_t parent = 0;
    uint32_t session = 0;
    int32_t terminal = 0;
    uint64_t userTicks = 0;
    uint64_t systemTicks = 0;
    int32_t nice = 0;
    uint32_t realtimePriority = 0;
    uint32_t policy = 0;
};

bool ReadStat(const std::string& path, StatLine* line) {
    char text[PlatformLimits::ProcFileBuffer];
    if (ReadProcFile(path, text, sizeof text) <= 0) return false;
    // The command name in parentheses may hold blanks and parentheses; the fields follow the last ')'.
    char* p = strrchr(text, ')');
    if (p == nullptr) return false;
    ++p;
    // Fields from the state (3rd of the line) on: field number - 3 is the index here.
    char* fields[40] = {};
    int count = 0;
    for (char* save = nullptr; count < 40; ++count) {
        fields[count] = strtok_r(count == 0 ? p : nullptr, " \n", &save);
        if (fields[count] == nullptr) break;
    }
    if (count < 18) return false;
    auto number = [&](int field) { return field - 3 < count ? strtoull(fields[field - 3], nullptr, 10) : 0ull; };
    line->state = fields[0][0];
    line->parent = static_cast<uint32_t>(number(4));
    line->session = static_cast<uint32_t>(number(6));
    line->terminal = static_cast<int32_t>(number(7));
    line->userTicks = number(14);
    line->systemTicks = number(15);
    line->nice = static_cast<int32_t>(strtol(fields[19 - 3], nullptr, 10));
    line->realtimePriority = static_cast<uint32_t>(number(40));
    line->policy = static_cast<uint32_t>(number(41));
    return true;
}

struct ThreadInfo {
    uint32_t id;
    ULONG priority;
    ULONG systemMs;
    ULONG userMs;
    UCHAR state;
};

struct ProcessInfo {
    uint32_t id;
    uint32_t parent;
    uint32_t session;
    ULONG type;
    ULONG status;
    USHORT module;
    std::vector<ThreadInfo> threads;
};

struct Snapshot {
    std::vector<ProcessInfo> processes;
    std::vector<std::string> modules;  // handle h is modules[h - 1]
    std::unordered_map<std::string, USHORT> handles;
    size_t threadCount = 0;
};

UCHAR ThreadState(char letter) {
    switch (letter) {
        case 'R': return QPS_THREAD_RUNNING;
        case 'T': case 't': return QPS_THREAD_FROZEN;
        case 'Z': case 'X': case 'x': return QPS_THREAD_ENDED;
        default: return QPS_THREAD_BLOCKED;
    }
}

// Class and level as the table in the header gives them.
ULONG Priority(const StatLine& line) {
    constexpr uint32_t Fifo = 1, RoundRobin = 2, Idle = 5;
    if (line.policy == Fifo || line.policy == RoundRobin) return 0x0300 + std::min<uint32_t>(line.realtimePriority / 4, 31);
    if (line.policy == Idle) return 0x0100;
    int nice = std::clamp(line.nice, -20, 19);
    if (nice <= 0) return static_cast<ULONG>(0x0200 - nice);
    return static_cast<ULONG>(0x0100 + 20 - nice);
}

ULONG Milliseconds(uint64_t ticks) {
    static const long perSecond = sysconf(_SC_CLK_TCK) > 0 ? sysconf(_SC_CLK_TCK) : 100;
    return static_cast<ULONG>(ticks * 1000 / static_cast<uint64_t>(perSecond));  // a counter: wraps
}

ThreadInfo MakeThread(uint32_t id, const StatLine& line) {
    return {id, Priority(line), Milliseconds(line.systemTicks), Milliseconds(line.userTicks), ThreadState(line.state)};
}

USHORT ModuleHandle(Snapshot* snapshot, const std::string& name) {
    if (name.empty()) return 0;
    auto found = snapshot->handles.find(name);
    if (found != snapshot->handles.end()) return found->second;
    if (snapshot->modules.size() >= PlatformLimits::ModuleHandles) return 0;
    snapshot->modules.push_back(name);
    USHORT handle = static_cast<USHORT>(snapshot->modules.size());
    snapshot->handles.emplace(name, handle);
    return handle;
}

// The program's name as the system tells it: the executable's path, else argv[0]. Kernel
// threads and zombies have neither.
std::string ProgramName(const std::string& directory) {
    char text[PlatformLimits::ProcFileBuffer];
    ssize_t n = readlink((directory + "/exe").c_str(), text, sizeof text - 1);
    if (n > 0) return std::string(text, static_cast<size_t>(n));
    if (ReadProcFile(directory + "/cmdline", text, sizeof text) > 0) return text;  // up to its first zero
    return {};
}

bool TakeSnapshot(Snapshot* snapshot) {
    std::vector<uint32_t> pids;
    if (!ListIds("/proc", &pids)) return false;
    ModuleHandle(snapshot, ExecutablePath());  // handle 1: this program
    for (uint32_t pid : pids) {
        std::string directory = "/proc/" + std::to_string(pid);
        StatLine line;
        if (!ReadStat(directory + "/stat", &line)) continue;  // ended meanwhile
        ProcessInfo process = {pid, line.parent, line.session,
                               line.terminal != 0 ? QPS_TYPE_WINDOWED : QPS_TYPE_DETACHED,
                               line.state == 'Z' ? QPS_STATUS_DYING : 0, 0, {}};
        process.module = ModuleHandle(snapshot, ProgramName(directory));
        std::vector<uint32_t> tids;
        if (ListIds(directory + "/task", &tids)) {
            // The main thread, whose id is the process's, is thread 1 even when the ids of the
            // others have wrapped around below it.
            if (auto main = std::find(tids.begin(), tids.end(), pid); main != tids.end())
                std::rotate(tids.begin(), main, main + 1);
            for (uint32_t tid : tids) {
                if (process.threads.size() >= PlatformLimits::ThreadsPerProcess) break;
                StatLine threadLine;
                if (ReadStat(directory + "/task/" + std::to_string(tid) + "/stat", &threadLine))
                    process.threads.push_back(MakeThread(tid, threadLine));
            }
        }
        // Every process has a thread; when its task list cannot be read, the process's own
        // line stands for its main thread.
        if (process.threads.empty() && line.state != 'Z') process.threads.push_back(MakeThread(pid, line));
        snapshot->threadCount += process.threads.size();
        snapshot->processes.push_back(std::move(process));
    }
    return true;
}

size_t Aligned(size_t n) { return (n + 3) & ~size_t{3}; }

size_t SizeOf(const Snapshot& snapshot) {
    size_t size = sizeof(QPSHEADER) + sizeof(QPSTOTALS);
    size += (snapshot.processes.size() + 1) * sizeof(QPSPROCESS) + snapshot.threadCount * sizeof(QPSTHREAD);
    for (const std::string& name : snapshot.modules) size += sizeof(QPSMODULE) + Aligned(name.size() + 1);
    return size;
}

// Lays the snapshot out in buffer (SizeOf bytes). Records are copied in whole, as the caller
// promises no alignment; the addresses inside point into the buffer itself.
void WriteSnapshot(const Snapshot& snapshot, char* base) {
    memset(base, 0, SizeOf(snapshot));
    auto at = [base](size_t offset) { return base + offset; };
    size_t offset = sizeof(QPSHEADER) + sizeof(QPSTOTALS);

    QPSHEADER header = {};
    header.totals = reinterpret_cast<QPSTOTALS*>(at(sizeof(QPSHEADER)));
    header.processes = reinterpret_cast<QPSPROCESS*>(at(offset));
    QPSTOTALS totals = {static_cast<ULONG>(snapshot.threadCount), static_cast<ULONG>(snapshot.processes.size()),
                        static_cast<ULONG>(snapshot.modules.size()), 0};

    for (const ProcessInfo& process : snapshot.processes) {
        size_t threadsOffset = offset + sizeof(QPSPROCESS);
        QPSPROCESS record = {};
        record.recordType = QPS_PROCESS_RECORD;
        record.threads = reinterpret_cast<QPSTHREAD*>(at(threadsOffset));
        record.pid = static_cast<USHORT>(process.id);
        record.parentPid = static_cast<USHORT>(process.parent);
        record.type = process.type;
        record.status = process.status;
        record.sessionId = process.session;
        record.moduleHandle = process.module;
        record.threadCount = static_cast<USHORT>(process.threads.size());
        record.wholeProcessId = process.id;
        record.wholeParentId = process.parent;
        memcpy(at(offset), &record, sizeof record);
        USHORT number = 0;
        for (const ThreadInfo& thread : process.threads) {
            QPSTHREAD threadRecord = {QPS_THREAD_RECORD, ++number, static_cast<USHORT>(thread.id), thread.id,
                                      thread.priority, thread.systemMs, thread.userMs, thread.state, 0, 0};
            memcpy(at(threadsOffset), &threadRecord, sizeof threadRecord);
            threadsOffset += sizeof threadRecord;
        }
        offset = threadsOffset;
    }
    QPSPROCESS end = {};
    end.recordType = QPS_END_RECORD;
    memcpy(at(offset), &end, sizeof end);
    offset += sizeof end;

    size_t previous = 0;  // offset of the last module record written, 0 for none yet
    for (size_t i = 0; i < snapshot.modules.size(); ++i) {
        const std::string& name = snapshot.modules[i];
        QPSMODULE record = {};
        record.handle = static_cast<USHORT>(i + 1);
        record.type = 1;
        record.name = at(offset + sizeof record);
        memcpy(at(offset), &record, sizeof record);
        memcpy(at(offset + sizeof record), name.c_str(), name.size() + 1);
        QPSMODULE* self = reinterpret_cast<QPSMODULE*>(at(offset));
        if (previous == 0) {
            header.modules = self;
        } else {
            memcpy(at(previous + offsetof(QPSMODULE, next)), &self, sizeof self);
        }
        previous = offset;
        offset += sizeof record + Aligned(name.size() + 1);
    }
    memcpy(at(0), &header, sizeof header);
    memcpy(at(sizeof header), &totals, sizeof totals);
}

}  // namespace

APIRET QueryProcessStatus(PVOID buffer, ULONG bufferSize, ULONG* sizeNeeded) {
    if (buffer == nullptr && bufferSize != 0) return ERROR_INVALID_PARAMETER;
    Snapshot snapshot;
    if (!TakeSnapshot(&snapshot)) return ERROR_ACCESS_DENIED;
    size_t size = SizeOf(snapshot);
    if (sizeNeeded != nullptr) *sizeNeeded = static_cast<ULONG>(size);
    if (size > bufferSize) return ERROR_BUFFER_OVERFLOW;
    WriteSnapshot(snapshot, static_cast<char*>(buffer));
    return NO_ERROR;
}

USHORT DosQProcStatus(PVOID buffer, USHORT bufferSize) {
    ULONG needed = 0;
    APIRET rc = QueryProcessStatus(buffer, bufferSize, &needed);
    if (rc == ERROR_BUFFER_OVERFLOW && buffer != nullptr && bufferSize >= sizeof needed)
        memcpy(buffer, &needed, sizeof needed);
    return static_cast<USHORT>(rc);
}
