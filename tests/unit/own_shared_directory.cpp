// tests/unit/own_shared_directory.cpp — every run of the test program keeps its shared services
// in a directory of its own, so that what it checks of the shared range and the registry (a
// freed tile is free, an object is gone) holds whatever other test programs run beside it.
// The programs it starts are handed the directory in the variable. This program takes its
// record in the registry before any test, so that it is the last of the layer to leave (a
// child that ends first must not remove the directory from under it); at its exit the layer
// removes the registry, the arena and the directory.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ipc/registry.h"
#include "platform/limits.h"

namespace {

char Directory[64];

void RemoveDirectory() { rmdir(Directory); }  // left when the layer could not be used

class TakeRecordFirst : public testing::Environment {
public:
    void SetUp() override { OwnRecord(); }
};

[[gnu::constructor]] void UseOwnSharedDirectory() {
    // A child role, or a run given a directory, keeps the one it was given.
    if (getenv(PlatformLimits::SharedDirectoryVariable) != nullptr) return;
    snprintf(Directory, sizeof Directory, "%s/tamro-%u-unit-XXXXXX", PlatformLimits::SharedDirectory,
             static_cast<unsigned>(geteuid()));
    if (mkdtemp(Directory) == nullptr) return;  // the well-known directory serves then
    setenv(PlatformLimits::SharedDirectoryVariable, Directory, 1);
    atexit(RemoveDirectory);
    testing::AddGlobalTestEnvironment(new TakeRecordFirst);
}

}  // namespace
