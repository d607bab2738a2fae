/*
 * Checks the lookup order and path refusal of StaticFiles against a real temporary folder, and the
 * byte layout of the PNG pictures built into the server.
 */
#include "http/BuiltinAssets.hpp"
#include "http/StaticFiles.hpp"
#include "support/TestSupport.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace zorvane::server {
namespace {

TEST(ServerStaticFiles, ServesTheFolderThenTheBuiltins)
{
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "static" / "img");
    std::ofstream(dir.file("static/img/own.png")) << "own";
    // This name also exists among the built-ins, so reading back the file's own text shows that
    // the folder wins.
    std::ofstream(dir.file("static/banner1.png")) << "replaced";
    std::ofstream(dir.file("secret.txt")) << "secret";
    StaticFiles files(dir.path() / "static", builtinAssets());

    EXPECT_EQ(files.find("img/own.png")->content(), "own");
    EXPECT_EQ(files.find("img/own.png")->contentType, "image/png");
    EXPECT_EQ(files.find("banner1.png")->content(), "replaced");
    EXPECT_TRUE(files.find("banner2.png")->content().starts_with("\x89PNG"));
    // secret.txt really exists beside the static folder, so a lookup that followed the dots would
    // find it.
    for (const char* outside : {"../secret.txt", "img/../../secret.txt", "/etc/passwd", ".hidden", "img//own.png",
                                "img/", "%2e%2e/secret.txt", "a\\b", ""})
        EXPECT_FALSE(files.find(outside)) << outside;
}

TEST(ServerBuiltinAssets, PicturesAreWellFormedPngs)
{
    const auto assets = builtinAssets();
    for (const char* name : {"banner1.png", "banner2.png", "top.png"}) {
        const auto& bytes = assets.at(name).bytes;
        // The 8-byte signature and the 25-byte IHDR chunk take 33 bytes, and IEND must still
        // follow.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
        EXPECT_EQ(bytes.substr(12, 4), "IHDR") << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << name;
    }
}

} // namespace
} // namespace zorvane::server
