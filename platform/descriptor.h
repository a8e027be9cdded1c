// platform/descriptor.h — ownership of a Linux file descriptor (inside platform/ only).
// Closes it when the owner goes; relies on close(2) alone.
#pragma once
#include <unistd.h>

class FileDescriptor {
public:
    constexpr FileDescriptor() = default;
    constexpr explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() {
        int held = fd;
        fd = -1;
        return held;
    }
    // Closes the descriptor held (if any) and holds `replacement` instead.
    void Reset(int replacement = -1) {
        if (fd >= 0) close(fd);
        fd = replacement;
    }

private:
    int fd = -1;
};
