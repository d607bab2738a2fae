#pragma once

// A test against a real zorvane-server on loopback: skipped when this build
// has no server, and given a fresh folder for its database and the app's data.
// The target defines ZORVANE_TEST_BIN_DIR and ZORVANE_E2E_HAS_SERVER.

#include "tests/e2e/Processes.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace e2e {

inline const std::filesystem::path kBin = ZORVANE_TEST_BIN_DIR;

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ZORVANE_E2E_HAS_SERVER)
            GTEST_SKIP() << "the server is not part of this build (ZORVANE_PARTS)";
        ASSERT_TRUE(std::filesystem::exists(kBin / "zorvane-server")) << "build zorvane-server first";
    }
    // For a test that adds its own set-up after this one.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    testing_support::TempDir folder;
};

} // namespace e2e
