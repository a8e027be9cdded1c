// platform/posixhandles.h — owners for the POSIX handles the layer opens: a file descriptor and a
// directory stream, each closed when its owner goes. For the layer's own modules only.
#pragma once
#include <dirent.h>
#include <memory>
#include <unistd.h>

struct DirectoryCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;  // an open directory stream

// An open file descriptor (or -1), closed at the end of its scope.
class FileDescriptor {
public:
    constexpr explicit FileDescriptor(int fd = -1) : fd_(fd) {}  // constexpr: owners may be constinit
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and holds fd instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};
