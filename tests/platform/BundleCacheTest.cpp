// Bundle files, their 128-bit versions and the folder-backed bundle cache.

#include "platform/bundles/BundleCache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/Resources.h"
#include "support/ConsoleRecorder.h"
#include "support/LoopbackHttpServer.h"

namespace
{
namespace fs = std::filesystem;
using Bundles::Hash128;

// Polls until the request is done or 20 seconds have passed, so a stuck transfer fails the test
// instead of hanging it. The steady clock keeps the limit unaffected by changes to the system
// time.
bool WaitDone(Bundles::Request& r)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.isDone() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::yield();
    }
    return r.isDone();
}
}  // namespace

TEST(BundleHash, TextFormRoundTripsAndOnlyThirtyTwoHexDigitsParse)
{
    // Upper-case digits are accepted, but the text form is lower case, so a hash has one spelling
    // when written out.
    const auto h = Hash128::Parse("0123456789ABCDEFfedcba9876543210");
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->ToString(), "0123456789abcdeffedcba9876543210");
    EXPECT_EQ(Hash128{}.ToString(), std::string(32, '0'));
    EXPECT_EQ(Hash128::FromNumber(7).ToString(), "00000000000000000000000000000007");
    // An empty text, one too short, one of the right length ending in the non-hex letter g, and
    // one of 33 digits.
    for (const char* bad :
         {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0"})
    {
        EXPECT_FALSE(Hash128::Parse(bad).has_value()) << bad;
    }
}

TEST(BundleFile, OpensTextAndManifestAssetsAndRefusesAnythingElse)
{
    const auto b = Bundles::Bundle::Open(
        R"({"assets":[{"type":"text","name":"a","text":"hi"},)"
        R"({"type":"manifest","name":"m","bundles":{"x.assetbundle":"0000000000000000000000000000000f"}}]})");
    ASSERT_NE(b, nullptr);
    // Loading goes by asset type: the bundle holds two assets and just the text one is returned.
    ASSERT_EQ(b->LoadAllAssets<Engine::TextAsset>().size(), 1u);
    EXPECT_EQ(b->LoadAllAssets<Engine::TextAsset>()[0]->text(), "hi");
    const auto manifests = b->LoadAllAssets<Bundles::Manifest>();
    ASSERT_EQ(manifests.size(), 1u);
    // The last hex digit f is 15, so a small number sits at the end of the hash text.
    EXPECT_EQ(manifests[0]->GetAssetBundleHash("x.assetbundle"), Hash128::FromNumber(15));
    // An unknown bundle name gives the zero hash rather than an error, so callers have to test for
    // zero.
    EXPECT_TRUE(manifests[0]->GetAssetBundleHash("y.assetbundle").isZero());

    // Fifty nested arrays are well-formed JSON, yet must still be refused with an error.
    const std::string deep = std::string(50, '[') + std::string(50, ']');
    // The others are no JSON at all, assets that aren't an array, an unknown asset type, and a
    // manifest hash that isn't 32 hex digits.
    for (const std::string& bad :
         {std::string("not json"), std::string(R"({"assets":{}})"), deep,
          std::string(R"({"assets":[{"type":"script","name":"x"}]})"),
          std::string(R"({"assets":[{"type":"manifest","name":"m","bundles":{"a":"zz"}}]})")})
    {
        std::string error;
        EXPECT_EQ(Bundles::Bundle::Open(bad, &error), nullptr) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(BundleCacheFolder, CachedVersionAnswersWithoutTransferAndADamagedCopyIsDropped)
{
    TestSupport::ConsoleRecorder console;
    const fs::path dir =
        fs::temp_directory_path() / ("holdout-bcache-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The cache folder is a process-wide setting, so it is cleared again at the end before the
    // folder is deleted.
    Bundles::Cache::SetFolder(dir);
    TestSupport::LoopbackHttpServer server;
    server.Set("/b", TestSupport::LoopbackHttpServer::Route::Ok(
                         R"({"assets":[{"type":"text","name":"a","text":"v1"}]})"));
    const Hash128 v = Hash128::FromNumber(1);
    EXPECT_FALSE(Bundles::Cache::IsVersionCached(server.Url("/b"), v));
    {
        auto r = Bundles::Cache::GetAssetBundle(server.Url("/b"), v);
        r->Send();
        ASSERT_TRUE(WaitDone(*r));
        ASSERT_NE(r->bundle(), nullptr);
        EXPECT_GT(r->downloadedBytes(), 0u);
    }
    EXPECT_TRUE(Bundles::Cache::IsVersionCached(server.Url("/b"), v));
    {
        // The plain number 1 must name the same version as the hash made from 1, or this would be
        // a second download.
        auto r = Bundles::Cache::GetAssetBundle(server.Url("/b"), 1u);
        r->Send();
        // There is no wait here: a cached version must be complete when Send returns, with no
        // bytes transferred.
        ASSERT_TRUE(r->isDone());
        EXPECT_EQ(r->downloadedBytes(), 0u);
        EXPECT_NE(r->bundle(), nullptr);
    }
    // Still one request, counted by the server itself and not by the client's figures.
    EXPECT_EQ(server.Count("GET", "/b"), 1);

    // A cached file damaged on disk opens as no bundle and is removed.
    for (const auto& e : fs::recursive_directory_iterator(dir))
    {
        if (e.is_regular_file())
        {
            // Opening the stream truncates the file. Every file under the folder is overwritten,
            // so the test needn't know how the cache names them.
            std::ofstream(e.path()) << "{garbage";
        }
    }
    auto r = Bundles::Cache::GetAssetBundle(server.Url("/b"), v);
    r->Send();
    // The damaged copy costs this request its bundle. Dropping it makes the version count as not
    // cached again.
    EXPECT_EQ(r->bundle(), nullptr);
    EXPECT_FALSE(Bundles::Cache::IsVersionCached(server.Url("/b"), v));
    EXPECT_TRUE(console.ContainsError("not a bundle"));

    Bundles::Cache::SetFolder({});
    fs::remove_all(dir);
}
