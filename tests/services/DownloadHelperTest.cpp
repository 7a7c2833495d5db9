// The expansion-file download against a loopback HTTP server: the file moved into place with
// the build marked and the application restarted, the size check, failures that keep no file,
// and progress delivered at most once a frame.

#include "services/DownloadHelper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/BuildVersion.h"
#include "platform/device/AndroidPlugin.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/World.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"
#include "support/ConsoleRecorder.h"
#include "support/DeviceSandbox.h"
#include "support/LoopbackHttpServer.h"

namespace
{
namespace fs = std::filesystem;
namespace Plugin = Device::Plugin;
using Kv4::DeviceHelper;
using Kv4::DownloadHelper;
using Route = TestSupport::LoopbackHttpServer::Route;

// Character i is '0' plus (i * 13) mod 43, so the text runs through 43 different characters from
// '0' to 'Z' before it repeats: index 0 gives '0', index 1 gives '=', index 4 gives '9'. A lost or
// repeated block shifts the rest and fails the comparison, unless its length is a multiple of 43.
std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
    {
        s[i] = static_cast<char>('0' + (i * 13) % 43);
    }
    return s;
}

// Read in binary so the bytes compare unchanged. A file that cannot be opened gives an empty
// string and not an error.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExpansionDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Engine::World::Reset();
        // The game object owns the component, so this pointer is valid only until the object is
        // destroyed or the world is reset.
        helper_ = Engine::GameObject::Create("boot")->AddComponent<DownloadHelper>();
        obb_ = DeviceHelper::GetObbPath();
    }
    // Runs before the fixture's members are destroyed, so the component, whose callbacks capture
    // the fixture, goes while progress_ and results_ still exist.
    void TearDown() override { Engine::World::Reset(); }

    void Start(const std::string& path)
    {
        helper_->Download(
            server_.Url(path), obb_,
            [this](int bytes, int total, int percent) {
                progress_.push_back({bytes, total, percent});
            },
            [this](bool success) { results_.push_back(success); });
    }

    // Steps frames until the download has reported its end (the transfer runs on real time).
    bool RunUntilDone()
    {
        // Limits the wait in real time, so a stuck transfer fails the test and does not hang it.
        // The steady clock is not affected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Any entry already in results_ ends the loop at once, so a test that starts a second
        // download must clear the list first.
        while (results_.empty() && std::chrono::steady_clock::now() < deadline)
        {
            Engine::World::Step();
            ++frames_;
            std::this_thread::yield();
        }
        return !results_.empty();
    }

    // Waits, without running a frame, until the transfer has stored its completion.
    bool WaitForCompletionSlot()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!helper_->pendingCompletion() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::yield();
        }
        // Asks again after the loop, so a completion that arrives right at the deadline still
        // counts.
        return helper_->pendingCompletion() != nullptr;
    }

    struct Progress
    {
        int bytes, total, percent;
    };

    // Declared first, so it is built before the other members and destroyed after them.
    TestSupport::DeviceSandbox sandbox_{"holdout-obb"};
    TestSupport::ConsoleRecorder console_;
    TestSupport::LoopbackHttpServer server_;
    DownloadHelper* helper_ = nullptr;
    std::string obb_;
    std::vector<Progress> progress_;
    std::vector<bool> results_;
    int frames_ = 0;
};
}  // namespace

TEST_F(ExpansionDownload, FullFileIsMovedIntoPlaceMarkedAndTheAppRestarts)
{
    const std::string body = Pattern(2 << 20);
    server_.Set("/main.obb", Route::Ok(body));
    EXPECT_FALSE(DeviceHelper::IsObbDownloaded());
    Start("/main.obb");
    ASSERT_TRUE(RunUntilDone());

    EXPECT_EQ(results_, std::vector<bool>{true});
    EXPECT_EQ(ReadFile(obb_), body);
    // The bytes are collected under this second name and only a finished file takes the real one,
    // so nothing may be left here after success.
    EXPECT_FALSE(fs::exists(obb_ + ".download"));
    EXPECT_EQ(helper_->downloadSize(), static_cast<int>(body.size()));
    EXPECT_EQ(Prefs::GetString(DeviceHelper::kObbDownloadedBuildKey), BuildVersion::version());
    // Throws away the values in memory, so the next check sees only what was written to disk.
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetString(DeviceHelper::kObbDownloadedBuildKey), BuildVersion::version())
        << "the mark is saved";
    EXPECT_TRUE(DeviceHelper::IsObbDownloaded());

    ASSERT_EQ(Plugin::RelaunchCount(), 1);
    const Plugin::CallRecord* relaunch = nullptr;
    for (const auto& c : Plugin::Calls())
    {
        // Keeps the last startActivity record, or null if there is none; the assertion below
        // catches the null before it is used.
        relaunch = c.member == "startActivity" ? &c : relaunch;
    }
    ASSERT_NE(relaunch, nullptr);
    ASSERT_EQ(relaunch->args.size(), 4u);
    EXPECT_EQ(relaunch->args[1], Plugin::Value(std::int32_t{0x10200000}));
    EXPECT_EQ(relaunch->args[2], Plugin::Value(std::string("android.intent.action.MAIN")));
    EXPECT_EQ(relaunch->args[3], Plugin::Value(std::string("android.intent.category.LAUNCHER")));

    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back().percent, 100);
    EXPECT_EQ(progress_.back().bytes, static_cast<int>(body.size()));
    // Every report needs a frame to deliver it, so there can be no more reports than steps counted
    // in frames_.
    EXPECT_LE(static_cast<int>(progress_.size()), frames_) << "at most one report a frame";

    // A later build wants its own file.
    BuildVersion::Set("gameVersion", "1.04.0022");
    // The file is still in place, but its mark names the earlier build and no longer matches.
    EXPECT_FALSE(DeviceHelper::IsObbDownloaded());
}

TEST_F(ExpansionDownload, FailuresReportFalseAndKeepNoFileInPlace)
{
    struct Case
    {
        const char* name;
        Route route;
        bool tempKept;  // the transfer ran and left its partial file
    };
    const std::string body = Pattern(300000);
    // The order matters: "not found" must come first, because it expects no temporary file and the
    // two cases after it leave one. The second announces 300010 bytes for a body of 300000, and
    // the third stops after 150000.
    const Case cases[] = {
        {"not found", Route::Answer(404, "missing"), false},
        {"wrong announced length", Route::Ok(body).HeadLength(body.size() + 10), true},
        {"dropped half way", Route::Ok(body).DropAfter(body.size() / 2), true},
    };
    for (const Case& c : cases)
    {
        // Without this, RunUntilDone would return at once with the result of the previous case.
        results_.clear();
        server_.Set("/main.obb", c.route);
        Start("/main.obb");
        ASSERT_TRUE(RunUntilDone()) << c.name;
        EXPECT_EQ(results_, std::vector<bool>{false}) << c.name;
        EXPECT_FALSE(fs::exists(obb_)) << c.name;
        EXPECT_EQ(fs::exists(obb_ + ".download"), c.tempKept) << c.name;
        EXPECT_FALSE(Prefs::HasKey(DeviceHelper::kObbDownloadedBuildKey)) << c.name;
        EXPECT_EQ(Plugin::RelaunchCount(), 0) << c.name;
        EXPECT_FALSE(DeviceHelper::IsObbDownloaded()) << c.name;
    }
    // Comes from the second case, where all 300000 bytes arrived but the announced length was ten
    // more.
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "incomplete download! 300000 != 300010"));
}

TEST_F(ExpansionDownload, HeadFailureTouchesNoFile)
{
    fs::create_directories(fs::path(obb_).parent_path());
    std::ofstream(obb_) << "old file";
    std::ofstream(obb_ + ".download") << "old part";
    // The address is taken while the server is still running; once it is stopped, the very first
    // request fails.
    const std::string url = server_.Url("/main.obb");
    server_.Stop();
    helper_->Download(url, obb_, nullptr, [this](bool ok) { results_.push_back(ok); });
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(results_, std::vector<bool>{false});
    // Both old files keep their content, so nothing may be deleted or opened for writing until the
    // size request has succeeded.
    EXPECT_EQ(ReadFile(obb_), "old file");
    EXPECT_EQ(ReadFile(obb_ + ".download"), "old part");
}

TEST_F(ExpansionDownload, NextDownloadReplacesAPartialOne)
{
    const std::string body = Pattern(100000);
    server_.Set("/main.obb", Route::Ok(body).DropAfter(5000));
    Start("/main.obb");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(fs::file_size(obb_ + ".download"), 5000u);

    results_.clear();
    server_.Set("/main.obb", Route::Ok(body));
    Start("/main.obb");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(results_, std::vector<bool>{true});
    // An exact match shows that the second transfer started afresh. Appending to the 5000 bytes
    // left behind would give 105000.
    EXPECT_EQ(ReadFile(obb_), body);
}

TEST_F(ExpansionDownload, WithoutAnnouncedLengthNoSizeIsCheckedUnlessOneWasLeftBehind)
{
    server_.Set("/plain.obb", Route::Ok("abcdef").NoLength());
    Start("/plain.obb");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(results_, std::vector<bool>{true});
    // Zero stands for an unknown size, and with it the six bytes received are accepted unchecked.
    EXPECT_EQ(helper_->downloadSize(), 0);

    // An earlier download's size stays and is checked against a server that announces none.
    server_.Set("/sized.obb", Route::Ok("0123456789"));
    results_.clear();
    Start("/sized.obb");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(helper_->downloadSize(), 10);
    results_.clear();
    // The same component is used throughout, so the size of 10 still stands when the six bytes of
    // this file arrive.
    Start("/plain.obb");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(results_, std::vector<bool>{false});
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "incomplete download! 6 != 10"));
}

TEST_F(ExpansionDownload, ProgressThatOutrunsTheFramesArrivesOnceWithTheLatestValues)
{
    const std::string body = Pattern(4 << 20);
    server_.Set("/main.obb", Route::Ok(body));
    Start("/main.obb");
    // No frame runs while the transfer goes on, so its progress reports pile up with nobody to
    // collect them.
    ASSERT_TRUE(WaitForCompletionSlot());
    EXPECT_TRUE(progress_.empty() && results_.empty()) << "nothing before a frame";

    Engine::World::Step();
    // Later reports replace earlier ones in place of queueing, so a single frame delivers just the
    // last values, together with the result.
    ASSERT_EQ(progress_.size(), 1u);
    EXPECT_EQ(progress_[0].bytes, static_cast<int>(body.size()));
    EXPECT_EQ(progress_[0].total, static_cast<int>(body.size()));
    EXPECT_EQ(progress_[0].percent, 100);
    EXPECT_EQ(results_, std::vector<bool>{true});

    // A delivered report and result must be used up, or this second frame would hand them over
    // again.
    Engine::World::Step();
    EXPECT_EQ(progress_.size(), 1u);
    EXPECT_EQ(results_.size(), 1u);
}

TEST_F(ExpansionDownload, DestroyingTheComponentMidTransferIsSafe)
{
    // Eight mebibytes, so that the transfer is likely to be still under way after the single frame
    // below.
    server_.Set("/main.obb", Route::Ok(Pattern(8 << 20)));
    Start("/main.obb");
    Engine::World::Step();
    Engine::Destroy(helper_->gameObject());
    // A frame after the destruction gives any pending callback its chance to run; results_ must
    // stay empty all the same.
    Engine::World::Step();
    EXPECT_TRUE(results_.empty());
}

TEST_F(ExpansionDownload, FileThatCannotBeMovedIntoPlaceReportsFailure)
{
    // The folder has a child, so it is not empty, and a plain file cannot be renamed over it. The
    // transfer itself succeeds and only the last move fails.
    fs::create_directories(fs::path(obb_) / "in-the-way");  // a folder holds the file's name
    server_.Set("/main.obb", Route::Ok("data"));
    Start("/main.obb");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(results_, std::vector<bool>{false});
    // The mark and the restart come after the move, so a failed move must leave both undone.
    EXPECT_FALSE(Prefs::HasKey(DeviceHelper::kObbDownloadedBuildKey));
    EXPECT_EQ(Plugin::RelaunchCount(), 0);
    EXPECT_TRUE(console_.ContainsError("cannot move"));
}
