// The content-bundle downloader against a loopback content host and a bundle cache in a
// temporary folder: manifest first, hashes and versions kept in preferences, retries.

#include "services/AssetBundleDownloader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/World.h"
#include "platform/prefs/Prefs.h"
#include "services/DeviceHelper.h"
#include "support/ConsoleRecorder.h"
#include "support/LoopbackHttpServer.h"

namespace
{
namespace fs = std::filesystem;
using Kv4::AssetBundleDownloader;
using Route = TestSupport::LoopbackHttpServer::Route;

// Two different hashes of 32 hex digits. Publishing the second in place of the first is how a test
// announces a changed bundle.
constexpr const char* kHash1 = "0123456789abcdef0123456789abcdef";
constexpr const char* kHash2 = "fedcba9876543210fedcba9876543210";
constexpr const char* kManifestPath = "/AssetBundles/live/Android/Android";
constexpr const char* kZombiesPath = "/AssetBundles/live/Android/zombies.assetbundle";

// A bundle is JSON text with a list of assets. This one holds the manifest, which maps each
// bundle's file name to its hash.
std::string ManifestBundle(const std::string& zombiesHash)
{
    return R"({"assets":[{"type":"manifest","name":"AssetBundleManifest","bundles":{)"
           R"("zombies.assetbundle":")" +
           zombiesHash + R"("}}]})";
}

// The text goes in unescaped. The asset's name differs from the bundle id, and Request passes only
// the id and the asset type.
std::string TextBundle(const std::string& text)
{
    return R"({"assets":[{"type":"text","name":"horde","text":")" + text + R"("}]})";
}

// Turns every callback into one line of a single list, so tests can compare the order of events
// across kinds and bundles.
struct Recorder final : Kv4::IAssetBundleAnalytics
{
    void OnBundleStartDownload(const std::string& id) override { events.push_back("start " + id); }
    void OnBundleRequested(const std::string& id) override { events.push_back("requested " + id); }
    void OnBundleEndDownload(const std::string& id, const std::optional<std::string>& error,
                             std::uint64_t, std::int64_t) override
    {
        // A failure adds its error after the id, as in "end zombies Empty bundle"; a success ends
        // with the id. The two numbers are not recorded.
        events.push_back("end " + id + (error ? " " + *error : ""));
    }
    std::vector<std::string> events;
};

class BundleDownloads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together give each test its own folder; what an earlier run
        // with the same name left behind is removed first.
        dir_ = fs::temp_directory_path() /
               ("holdout-bundles-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        Engine::SetUserDataFolder(dir_);
        Prefs::SetFolder(dir_);
        Engine::World::Reset();
        // The manifest is static and would outlive the test that loaded it, so it is dropped here
        // and again in TearDown; without that, a test would start with another's manifest.
        AssetBundleDownloader::platformBundleManifest.reset();
        AssetBundleDownloader::SetAnalyticsHandler(&analytics_);
        // Saved so that TearDown can undo SetReachable, which changes facts shared by the whole
        // process.
        facts_ = Device::GetFacts();
        // Created after the world is reset, so that the reset does not act on it.
        Engine::GameObject::Create("services")->AddComponent<Kv4::AssetBundleDownloaderService>();
        // The default content: a manifest with the first hash and a bundle that matches it. Tests
        // replace a route by setting it again.
        server_.Set(kManifestPath, Route::Ok(ManifestBundle(kHash1)));
        server_.Set(kZombiesPath, Route::Ok(TextBundle("walkers")));
    }
    void TearDown() override
    {
        Engine::World::Reset();
        AssetBundleDownloader::platformBundleManifest.reset();
        // The handler points at a member of this fixture, so it must be cleared before the fixture
        // is destroyed.
        AssetBundleDownloader::SetAnalyticsHandler(nullptr);
        Device::SetFacts(facts_);
        Prefs::SetFolder({});
        Engine::SetAssetsFolder({});
        Engine::SetUserDataFolder({});
        // Removed last, once preferences and user data no longer point into it.
        fs::remove_all(dir_);
    }

    std::string Host() const { return server_.Url("/"); }

    // Steps frames (transfers run on real time) until `done` holds.
    static bool RunUntil(const std::function<bool()>& done)
    {
        // The limit is clock time rather than a number of frames, because a frame count says
        // nothing about how long a transfer takes. The condition is evaluated once more at the
        // end, so the result is false only if it still does not hold.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            Engine::World::Step();
            std::this_thread::yield();
        }
        return done();
    }

    // Appends one result per callback: "zombies=walkers" for a loaded asset, "zombies=null" for
    // none. The callback may run before this call returns, as it does for refused ids.
    void Request(AssetBundleDownloader& d, const std::string& id)
    {
        d.DownloadOrGetSingleAssetFromCache<Engine::TextAsset>(
            id,
            [this](std::shared_ptr<Engine::TextAsset> asset, const std::string& gotId)
            { results_.push_back(gotId + "=" + (asset ? asset->text() : "null")); },
            false);
    }

    void SetReachable(bool reachable)
    {
        // Starts from the saved facts, so only reachability differs from the real device.
        Device::Facts f = facts_;
        f.reachability = reachable ? Device::Reachability::ViaLocalAreaNetwork
                                   : Device::Reachability::NotReachable;
        Device::SetFacts(f);
    }

    fs::path dir_;
    TestSupport::ConsoleRecorder console_;
    TestSupport::LoopbackHttpServer server_;
    Recorder analytics_;
    Device::Facts facts_;
    // Grows over the whole test unless the test clears it, so waits compare against the running
    // total.
    std::vector<std::string> results_;
};
}  // namespace

TEST_F(BundleDownloads, ManifestFirstThenTheBundleUnderItsManifestHash)
{
    AssetBundleDownloader d(Host(), false);
    // Asked for at once, before the manifest has arrived; the events below show the request being
    // noted and the bundle's download starting only after the manifest has ended.
    Request(d, "zombies");
    ASSERT_TRUE(RunUntil([&] { return !results_.empty(); }));
    EXPECT_EQ(results_, std::vector<std::string>{"zombies=walkers"});
    ASSERT_NE(AssetBundleDownloader::platformBundleManifest, nullptr);
    // Preferences start out empty in the test's new folder, so the first manifest gets version 1.
    EXPECT_EQ(AssetBundleDownloader::LastManifestVersion(), 1u);
    EXPECT_EQ(AssetBundleDownloader::GetLastHash("zombies").ToString(), kHash1);
    EXPECT_EQ(Prefs::GetString("KT.AssetBundleDownloader.lastVersion.zombies"), kHash1);
    EXPECT_EQ(server_.Count("GET", kManifestPath), 1);
    EXPECT_EQ(server_.Count("GET", kZombiesPath), 1);
    EXPECT_EQ(analytics_.events,
              (std::vector<std::string>{"start Android", "requested zombies", "end Android",
                                        "start zombies", "end zombies"}));
}

TEST_F(BundleDownloads, UnchangedHashIsAnsweredFromTheCacheAndAChangedOneFetchesAgain)
{
    {
        AssetBundleDownloader d(Host(), false);
        Request(d, "zombies");
        ASSERT_TRUE(RunUntil([&] { return results_.size() == 1; }));
        // The same id under the same hash: a second result arrives, yet the host still counts one
        // GET for the bundle.
        Request(d, "zombies");
        ASSERT_TRUE(RunUntil([&] { return results_.size() == 2; }));
        EXPECT_EQ(server_.Count("GET", kZombiesPath), 1) << "cached under its version";
    }

    // A new manifest names a new hash: the bundle is fetched under it and the hash stored.
    AssetBundleDownloader::platformBundleManifest.reset();
    server_.Set(kManifestPath, Route::Ok(ManifestBundle(kHash2)));
    server_.Set(kZombiesPath, Route::Ok(TextBundle("runners")));
    AssetBundleDownloader d(Host(), false);
    Request(d, "zombies");
    ASSERT_TRUE(RunUntil([&] { return results_.size() == 3; }));
    EXPECT_EQ(results_.back(), "zombies=runners");
    EXPECT_EQ(server_.Count("GET", kZombiesPath), 2);
    EXPECT_EQ(server_.Count("GET", kManifestPath), 2);
    EXPECT_EQ(AssetBundleDownloader::LastManifestVersion(), 2u) << "raised by each manifest";
    EXPECT_EQ(AssetBundleDownloader::GetLastHash("zombies").ToString(), kHash2);
    EXPECT_EQ(AssetBundleDownloader::GetLastVersion("zombies").ToString(), kHash2);
}

TEST_F(BundleDownloads, TwoRequestsForOneBundleRunOneAfterTheOther)
{
    AssetBundleDownloader d(Host(), false);
    Request(d, "zombies");
    Request(d, "zombies");
    ASSERT_TRUE(RunUntil([&] { return results_.size() == 2; }));
    EXPECT_EQ(results_, (std::vector<std::string>{"zombies=walkers", "zombies=walkers"}));
    EXPECT_EQ(server_.Count("GET", kZombiesPath), 1);
    // The second one starts only after the first has ended.
    std::vector<std::string> startsAndEnds;
    // Keeps only this bundle's events. Overlapping downloads would show as two starts in a row, so
    // strict alternation proves that they ran in turn.
    for (const auto& e : analytics_.events)
    {
        if (e == "start zombies" || e == "end zombies")
        {
            startsAndEnds.push_back(e);
        }
    }
    EXPECT_EQ(startsAndEnds, (std::vector<std::string>{"start zombies", "end zombies",
                                                       "start zombies", "end zombies"}));
}

TEST_F(BundleDownloads, BundlesWithoutTheWantedAssetFailAfterThreeAttempts)
{
    struct Case
    {
        const char* name;
        Route route;
        const char* endEvent;
    };
    // A readable bundle without a text asset reports "No assets in bundle"; a 404 answer and
    // unparsable content both report "Empty bundle".
    const Case cases[] = {
        {"only a manifest inside", Route::Ok(ManifestBundle(kHash2)),
         "end zombies No assets in bundle"},
        {"not found", Route::Answer(404, "missing"), "end zombies Empty bundle"},
        {"damaged", Route::Ok("{\"assets\":[{]"), "end zombies Empty bundle"},
    };
    for (const Case& c : cases)
    {
        // The cases share one fixture, so the cache, preferences, manifest, results and events are
        // cleared for each; otherwise the counts would carry over from the case before.
        fs::remove_all(Bundles::Cache::folder());
        Prefs::DeleteAll();
        AssetBundleDownloader::platformBundleManifest.reset();
        results_.clear();
        analytics_.events.clear();
        server_.Set(kZombiesPath, c.route);
        AssetBundleDownloader d(Host(), false);
        Request(d, "zombies");
        ASSERT_TRUE(RunUntil([&] { return !results_.empty(); })) << c.name;
        EXPECT_EQ(results_, std::vector<std::string>{"zombies=null"}) << c.name;
        // Each attempt ends with an event of its own, so three failures give three ends, but the
        // caller hears back just once, with null.
        EXPECT_EQ(std::count(analytics_.events.begin(), analytics_.events.end(), c.endEvent), 3)
            << c.name;
    }
    EXPECT_TRUE(console_.ContainsError("AssetBundle download failed after retries! ID:zombies"));
}

TEST_F(BundleDownloads, NetworkFailureClearsTheHashAndWaitsForConnectivity)
{
    AssetBundleDownloader d(Host(), false);
    // The manifest is loaded while the server still runs, so the failure that follows belongs to
    // the bundle alone.
    ASSERT_TRUE(RunUntil([] { return AssetBundleDownloader::platformBundleManifest != nullptr; }));
    server_.Stop();
    SetReachable(false);
    Request(d, "zombies");
    // Counts this bundle's ends by prefix, whatever error text follows the id.
    const auto ends = [&]
    {
        return std::count_if(analytics_.events.begin(), analytics_.events.end(),
                             [](const std::string& e) { return e.rfind("end zombies", 0) == 0; });
    };
    ASSERT_TRUE(RunUntil([&] { return ends() == 1; }));
    EXPECT_TRUE(AssetBundleDownloader::GetLastHash("zombies").isZero());
    // Frames go by without another end event, which shows that the retry waits for connectivity
    // and not just for time.
    Engine::World::RunFrames(50);
    EXPECT_EQ(ends(), 1) << "no retry while offline";
    EXPECT_TRUE(results_.empty());
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log,
                                  "waiting for connection to retry the download..."));

    // Only reachability returns; the server stays stopped. The two remaining attempts therefore
    // fail as well, making 1 + 2 = 3 ends and a null result.
    SetReachable(true);
    ASSERT_TRUE(RunUntil([&] { return !results_.empty(); }));
    EXPECT_EQ(results_, std::vector<std::string>{"zombies=null"});
    EXPECT_EQ(ends(), 3);
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "connection available; retrying..."));
}

TEST_F(BundleDownloads, LocalBundlesAreReadFromTheDataFolder)
{
    // The local layout has no "live" folder, unlike the paths on the content host.
    const fs::path assets = dir_ / "assets";
    fs::create_directories(assets / "AssetBundles" / "Android");
    // Each stream is a temporary that closes at the end of its statement, so the file is complete
    // before anything reads it.
    std::ofstream(assets / "AssetBundles" / "Android" / "Android") << ManifestBundle(kHash1);
    std::ofstream(assets / "AssetBundles" / "Android" / "zombies.assetbundle")
        << TextBundle("local");
    // Set before the downloader is built, because its host URL is made from this folder.
    Engine::SetAssetsFolder(assets);
    AssetBundleDownloader d("", true);
    EXPECT_EQ(d.hostURL(), "file://" + assets.string() + "/");
    Request(d, "zombies");
    ASSERT_TRUE(RunUntil([&] { return !results_.empty(); }));
    EXPECT_EQ(results_, std::vector<std::string>{"zombies=local"});
}

TEST_F(BundleDownloads, UnsafeIdsAreRefused)
{
    AssetBundleDownloader d(Host(), false);
    // Ids that climb out of the folder, carry query characters or start at the root.
    for (const char* id : {"../secrets", "a?b=c", "/abs", ""})
    {
        results_.clear();
        Request(d, id);
        // Checked without stepping a frame: a refusal calls back with null inside the request
        // itself.
        EXPECT_EQ(results_, std::vector<std::string>{std::string(id) + "=null"}) << id;
    }
    EXPECT_TRUE(console_.ContainsError("refused bundle id"));
}
