// tests/fuzz/replay.cpp — runs a fuzz target over files instead of a fuzzer: each argument is
// an input file or a folder of them. What .ci/run uses to replay the corpus and the regression
// inputs through the sanitizer build; a crash or a sanitizer report fails it.
//
// Each input runs in a child process forked from the state the set-up left, with the memory it
// may take capped (FuzzMemoryBudget): whatever one input leaves behind or uses up, the next one
// starts from the same state, so an input ends the same way whatever ran before it and however
// busy the machine is. An input must return to the replay: an exit, a signal or a sanitizer
// report in its child is a fault. The scratch folder goes when the replay ends, on SIGTERM,
// SIGINT and SIGHUP too (the child killed first, then the replay ends by the signal).
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/process/signals.h"
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t EndingSignal = 0;

void NoteEndingSignal(int signal) { EndingSignal = signal; }

// Without SA_RESTART: the wait for a child returns, and the replay ends at once.
void WatchEndingSignals() {
    struct sigaction action = {};
    action.sa_handler = NoteEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : EndingSignals) sigaction(signal, &action, nullptr);
}

void ForgetEndingSignals() {
    for (int signal : EndingSignals) ::signal(signal, SIG_DFL);
}

// Ends the replay as the signal that came would have, once the folder is gone.
[[noreturn]] void EndByEndingSignal() {
    FuzzRemoveScratch();
    EndBySignal(EndingSignal);
}

void Collect(const std::string& path, std::vector<std::string>* files) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        fprintf(stderr, "replay: %s: no such file\n", path.c_str());
        exit(2);
    }
    if (!S_ISDIR(info.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* dir = opendir(path.c_str());
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') Collect(path + "/" + entry->d_name, files);
    closedir(dir);
}

bool Read(const std::string& name, std::vector<uint8_t>* data) {
    FILE* f = fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data->insert(data->end(), buffer, buffer + n);
    fclose(f);
    return true;
}

// Runs one input in a child; true when it returned to the replay.
bool Replay(const std::string& name, const std::vector<uint8_t>& data) {
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        perror("replay: fork");
        exit(2);
    }
    if (child == 0) {
        ForgetEndingSignals();
        if (EndingSignal != 0) _exit(0);  // the replay is ending: no input runs
        FuzzLimitMemory(FuzzMemoryBudget);
        LLVMFuzzerTestOneInput(data.data(), data.size());
        fflush(nullptr);
        _exit(0);
    }
    int status;
    while (waitpid(child, &status, 0) < 0) {
        if (errno == EINTR && EndingSignal != 0) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            EndByEndingSignal();
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFEXITED(status))
        fprintf(stderr, "replay: %s: the input ended the process with exit code %d\n", name.c_str(), WEXITSTATUS(status));
    else
        fprintf(stderr, "replay: %s: the input ended the process by signal %d\n", name.c_str(), WTERMSIG(status));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    // Absolute names: the target's set-up changes the current directory.
    for (int i = 1; i < argc; ++i) {
        char* full = realpath(argv[i], nullptr);
        Collect(full != nullptr ? full : argv[i], &files);
        free(full);
    }
    LLVMFuzzerInitialize(&argc, &argv);
    WatchEndingSignals();
    size_t faults = 0;
    for (const std::string& name : files) {
        if (EndingSignal != 0) EndByEndingSignal();
        std::vector<uint8_t> data;
        if (!Read(name, &data)) {
            fprintf(stderr, "replay: %s: cannot be read\n", name.c_str());
            return 2;
        }
        if (!Replay(name, data)) ++faults;
    }
    if (faults != 0) {
        fprintf(stderr, "replay: %zu inputs, %zu faults\n", files.size(), faults);
        return 1;
    }
    fprintf(stderr, "replay: %zu inputs, no fault\n", files.size());
    return 0;
}
