/*
 * Checks the build settings that BuildVersion serves: the shipped values, the overrides read from
 * a build.ini in the user data folder, the logging of bad input, and the helpers that compare
 * versions and build keys. BuildVersion holds its settings for the whole process, so the fixture
 * gives a test an empty folder of its own and calls Reload() after a change of folder or file. Log
 * messages go to the fixture's recorder, which the tests query afterwards. The last two tests run
 * without the fixture.
 */
#include "data/BuildVersion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/Paths.h"
#include "support/ConsoleRecorder.h"

namespace
{
class BuildVersionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dataDir_ = std::filesystem::temp_directory_path() /
                   ("holdout-bv-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder name contains the test name, so tests of this fixture do not share one.
        // Clearing it first removes a build.ini that an aborted run could have left under the same
        // name.
        std::filesystem::remove_all(dataDir_);
        std::filesystem::create_directories(dataDir_);
        Engine::SetUserDataFolder(dataDir_);
        BuildVersion::Reload();
    }
    void TearDown() override
    {
        Engine::SetUserDataFolder({});
        std::filesystem::remove_all(dataDir_);
        // Reload comes last, after the folder setting is emptied and the file is deleted, so that
        // the overrides of this test do not carry over into the next.
        BuildVersion::Reload();
    }
    void WriteUserFile(const std::string& text)
    {
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before Reload reads it.
        std::ofstream(dataDir_ / "build.ini") << text;
        BuildVersion::Reload();
    }
    std::filesystem::path dataDir_;
    TestSupport::ConsoleRecorder console_;
};
}  // namespace

TEST_F(BuildVersionTest, ShippedSettingsAreRead)
{
    EXPECT_EQ(BuildVersion::gameId(), "wnxq");
    EXPECT_EQ(BuildVersion::gameVersion(), "1.04.0021");
    EXPECT_EQ(BuildVersion::version(), "0021");
    EXPECT_EQ(BuildVersion::gameVersionMajorMinor(), "1.04");
    EXPECT_EQ(BuildVersion::requestSalt().size(), 8u);
    // 17 is the 9 characters of the game version plus 8 more, the length of requestSalt.
    EXPECT_EQ(BuildVersion::requestHashSalt().size(), 17u);
    EXPECT_EQ(BuildVersion::requestHashSalt().substr(0, 9), "1.04.0021");
    EXPECT_EQ(BuildVersion::androidPublicKey().size(), 392u);
    EXPECT_EQ(BuildVersion::environment(), "production");
    EXPECT_EQ(BuildVersion::GameEnv(), "live");
    EXPECT_EQ(BuildVersion::TOU_VERSION(), 1);
    EXPECT_TRUE(BuildVersion::useObb());
    EXPECT_FALSE(BuildVersion::developerSwitches());
    EXPECT_FALSE(BuildVersion::ServerAddress().empty());
    EXPECT_TRUE(console_.lines.empty());
}

TEST_F(BuildVersionTest, UserFileOverridesSingleValues)
{
    WriteUserFile("# local stand-in\nserverAddress = 127.0.0.1:7443\ncaFile=/tmp/ca.pem\n"
                  "developerSwitches = on\n");
    EXPECT_EQ(BuildVersion::ServerAddress(), "127.0.0.1:7443");
    EXPECT_EQ(BuildVersion::caFile(), "/tmp/ca.pem");
    EXPECT_TRUE(BuildVersion::developerSwitches());
    EXPECT_EQ(BuildVersion::gameVersion(), "1.04.0021");  // untouched values stay
}

TEST_F(BuildVersionTest, MalformedUserLinesAreLoggedAndSkipped)
{
    // Four bad lines come before a good one: reading must go on to "stream = beta", and useObb
    // must keep its shipped value because "maybe" is not a switch value.
    WriteUserFile("no equals sign here\nuseObb = maybe\nmystery = 1\n" + std::string(5000, 'x') +
                  "\nstream = beta\n");
    EXPECT_EQ(BuildVersion::stream(), "beta");
    EXPECT_TRUE(BuildVersion::useObb());
    EXPECT_TRUE(console_.ContainsError("has no \"=\""));
    EXPECT_TRUE(console_.ContainsError("useObb \"maybe\""));
    EXPECT_TRUE(console_.ContainsError("too long"));
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Warning, "unknown setting mystery"));
}

TEST_F(BuildVersionTest, SecretValuesNeverReachTheLog)
{
    WriteUserFile("requestSalt = short\n");
    EXPECT_TRUE(console_.ContainsError("requestSalt must be 8 characters"));
    for (const auto& line : console_.lines)
    {
        EXPECT_EQ(line.text.find("short"), std::string::npos) << line.text;
    }
}

TEST_F(BuildVersionTest, OversizedUserFileIsIgnored)
{
    // The filler sits in a comment line, yet the valid stream line before it is dropped too: the
    // size limit rejects the whole file, not single lines.
    WriteUserFile("stream = huge\n# " + std::string(70 * 1024, 'p') + "\n");
    EXPECT_EQ(BuildVersion::stream(), "main");
    EXPECT_TRUE(console_.ContainsError("larger than"));
}

TEST(BuildVersionCompare, ComparesPartsAsNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool majorMinorOnly;
        int expected;
    };
    // "1.10" beats "1.9" because 10 > 9, and "04" equals "4". A part that is not a number, as in
    // "1.x", counts as 0. With majorMinorOnly set, 2.0.5 and 2.0.9 are equal because the third
    // part is not looked at.
    const Case cases[] = {
        {"1.7.2", "1.8", false, -1},  {"2.0.5", "2.0.9", true, 0}, {"2.0.5", "2.0.9", false, -1},
        {"1.10", "1.9", false, 1},    {"1.2.3", "1.2.3", false, 0}, {"1.x", "1.0", false, 0},
        {"3", "3.1", false, -1},      {"1.04.0021", "1.4.21", false, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BuildVersion::CompareVersions(c.a, c.b, c.majorMinorOnly), c.expected)
            << c.a << " vs " << c.b;
    }
}

TEST(BuildVersionKeys, StreamKeyAndMajorMinor)
{
    EXPECT_EQ(BuildVersion::GetStreamUniqueKey("shared:deviceid"), "wnxq:shared:deviceid");
    EXPECT_EQ(BuildVersion::MajorMinorVersion("3.4.12345"), "3.4");
    EXPECT_EQ(BuildVersion::GetCloudFrontPath("bundles/a.bin"),
              BuildVersion::contentBase() + "/bundles/a.bin");
}
