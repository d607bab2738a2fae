/*
 * Checks that settings survive on disk: written values, deletions, an interrupted write and a
 * damaged file. The tests write through one store and read through a new one on the same path, so
 * a value held only in memory cannot pass. Each test has its own temporary folder.
 */
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::SettingsStore;

struct SettingsStoreTest : ::testing::Test {
    testing_support::TempDir folder;
    // Built from folder, so it has to be declared after it; file depends on dir in the same way.
    const fs::path dir = folder.path();
    const std::string file = (dir / "settings.json").string();
};

TEST_F(SettingsStoreTest, ValuesReloadInANewInstanceExactly)
{
    // Newline, quotes, backslash and tab need escaping in JSON, and the last character is not
    // ASCII.
    const std::string awkward = "line one\nline \"two\"|a,b=c&d\\ \t\u00e9";
    {
        SettingsStore store(file);
        EXPECT_EQ(store.getString("Email", "none"), "none");
        EXPECT_EQ(store.getInt("High Score"), 0);
        store.setString("Email", "device-1");
        store.setString("share", awkward);
        store.setInt("High Score", 42);
        store.setInt("https://example.test/task?a=1", -7);
    }
    SettingsStore again(file);
    EXPECT_EQ(again.getString("Email"), "device-1");
    EXPECT_EQ(again.getString("share"), awkward);
    EXPECT_EQ(again.getInt("High Score"), 42);
    EXPECT_EQ(again.getInt("https://example.test/task?a=1"), -7);
    // A value of the other type reads as absent.
    EXPECT_EQ(again.getInt("Email", 5), 5);
    EXPECT_EQ(again.getString("High Score", "x"), "x");

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Readable and writable by the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, CrashBeforeRenameKeepsTheOldValue)
{
    {
        SettingsStore store(file);
        store.setString("Email", "old");
        // The hook throws once the temporary file is written but before it replaces the real one.
        store.setBeforeRenameHook([] { throw std::runtime_error("power cut"); });
        EXPECT_THROW(store.setString("Email", "new"), std::runtime_error);
    }
    EXPECT_TRUE(fs::exists(file + ".tmp"));
    SettingsStore after(file);
    EXPECT_EQ(after.getString("Email"), "old");
    after.setString("other", "1"); // the leftover temporary file does not get in the way
    EXPECT_EQ(SettingsStore(file).getString("Email"), "old");
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    {
        // The text stops inside a string, so it is not valid JSON.
        std::ofstream(file) << "{ \"Email\": \"half";
    }
    engine::Log log;
    SettingsStore store(file, &log);
    EXPECT_FALSE(store.hasKey("Email"));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, engine::Log::Level::Warning);
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // rfind from position 0 tests for a prefix; the rest of the name is left open.
        if (entry.path().filename().string().rfind("settings.json.unreadable-", 0) == 0)
            ++aside;
    }
    EXPECT_EQ(aside, 1);
    // The store must still be able to save after the damaged file was moved.
    store.setString("Email", "fresh");
    EXPECT_EQ(SettingsStore(file).getString("Email"), "fresh");
}

TEST_F(SettingsStoreTest, DeleteKeyPersists)
{
    SettingsStore store(file);
    store.setString("Email", "x");
    store.deleteKey("Email");
    // The first store is still alive here, so the deletion must have been written at once, not on
    // destruction.
    EXPECT_FALSE(SettingsStore(file).hasKey("Email"));
}

} // namespace
