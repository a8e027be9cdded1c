// tests/fuzz/replay.cpp — runs a fuzz target over files instead of a fuzzer: each argument is
// an input file or a folder of them. What .ci/run uses to replay the corpus and the regression
// inputs through the sanitizer build; a crash or a sanitizer report fails it. The inputs run in
// batches, each in a child process of its own: the reset between two inputs leaves what a run
// abandoned behind (support.cpp), and over thousands of inputs that would fill the 32-bit
// address space of one process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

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
    constexpr size_t Batch = 50;
    for (size_t first = 0; first < files.size(); first += Batch) {
        fflush(nullptr);
        pid_t child = fork();
        if (child < 0) {
            perror("replay: fork");
            return 2;
        }
        if (child > 0) {
            int status = 0;
            if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                fprintf(stderr, "replay: the batch of inputs from %s ended with status %d\n", files[first].c_str(),
                        status);
                return 1;
            }
            continue;
        }
        for (size_t k = first; k < files.size() && k < first + Batch; ++k) {
            const std::string& name = files[k];
            FILE* f = fopen(name.c_str(), "rb");
            if (f == nullptr) {
                fprintf(stderr, "replay: %s: cannot be read\n", name.c_str());
                _exit(2);
            }
            std::vector<uint8_t> data;
            uint8_t buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
            fclose(f);
            LLVMFuzzerTestOneInput(data.data(), data.size());
        }
        fflush(nullptr);
        _exit(0);
    }
    fprintf(stderr, "replay: %zu inputs, no fault\n", files.size());
    return 0;
}
