// tests/unit/hooks.cpp — every unit test runs with the hooks that start-up installs (the error
// location, the ways out, the function registrar, the built-in finder), as the program does.
#include <gtest/gtest.h>

#include "driver/run.h"

namespace {

class InstalledHooks : public testing::Environment {
public:
    void SetUp() override { InstallHooks(); }
};

const testing::Environment* const Hooks = testing::AddGlobalTestEnvironment(new InstalledHooks);

}  // namespace
