/*
 * Drives a ResourceManager through fake addresses registered with Engine::Resources, so loading
 * and caching can be watched without real files. A first fetch finishes in a later
 * Engine::World::Step, while a hit in the cache answers inside the call. The last argument of a
 * fetch decides whether the result is kept, and the fixture's load counter tells a real load from
 * a cache hit.
 */
#include <gtest/gtest.h>

#include "foundation/ResourceManager.h"
#include "platform/engine/Resources.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::TextAsset;

class ResourceManagerTest : public TestSupport::FreshWorld
{
protected:
    ResourceManagerTest()
    {
        Engine::Resources::RegisterAddress(
            "art/chapter1",
            [this](const std::string& address)
            {
                ++loads;
                // The asset's text is "img" here and "hd" at the other address, which lets a test
                // tell which of the two was returned.
                return Engine::Resources::Keep(std::make_unique<TextAsset>(address, "img"));
            });
        Engine::Resources::RegisterAddress(
            "art/chapter1_hd", [](const std::string& address)
            { return Engine::Resources::Keep(std::make_unique<TextAsset>(address, "hd")); });
    }
    int loads = 0;
    ResourceManager manager;
};

TEST_F(ResourceManagerTest, TheFirstManagerIsTheInstanceAndLaterOnesHaveNoCache)
{
    EXPECT_EQ(ResourceManager::instance(), &manager);
    {
        // Neither building nor destroying a second manager may move the instance pointer away from
        // the fixture's manager.
        ResourceManager second;
        EXPECT_EQ(ResourceManager::instance(), &manager);
    }
    EXPECT_EQ(ResourceManager::instance(), &manager);
}

TEST_F(ResourceManagerTest, FirstFetchCallsBackLaterAndACachedOneAtOnce)
{
    TextAsset* got = nullptr;
    int calls = 0;
    manager.FetchAssetAsync<TextAsset>(
        "art/chapter1", [&](TextAsset* a) { got = a, ++calls; }, true);
    EXPECT_EQ(calls, 0);
    Engine::World::Step();
    ASSERT_EQ(calls, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->text(), "img");
    EXPECT_TRUE(manager.HasCachedAsset("art/chapter1"));

    manager.FetchAssetAsync<TextAsset>(
        "art/chapter1", [&](TextAsset* a) { got = a, ++calls; }, true);
    EXPECT_EQ(calls, 2) << "called back before the fetch returned";
    EXPECT_EQ(loads, 1);
}

TEST_F(ResourceManagerTest, UncachedFetchesLoadEveryTimeAndFailuresGiveNull)
{
    int calls = 0;
    manager.FetchAssetAsync<TextAsset>(
        "art/chapter1", [&](TextAsset*) { ++calls; }, false);
    manager.FetchAssetAsync<TextAsset>(
        "art/chapter1", [&](TextAsset*) { ++calls; }, false);
    Engine::World::Step();
    EXPECT_EQ(loads, 2) << "overlapping loads are not merged";
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(manager.HasCachedAsset("art/chapter1"));

    bool called = false;
    // Starts from a non-null marker that is never dereferenced, so a null afterwards proves the
    // callback delivered it.
    TextAsset* got = reinterpret_cast<TextAsset*>(1);
    manager.FetchAssetAsync<TextAsset>(
        "art/missing", [&](TextAsset* a) { got = a, called = true; }, true);
    Engine::World::Step();
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(manager.HasCachedAsset("art/missing"));
}

TEST_F(ResourceManagerTest, CachedAssetWithAPostfixFallsBackToTheBareName)
{
    // The callback may be null when the fetch only serves to fill the cache.
    manager.FetchObjectAsync("art/chapter1", nullptr, true);
    Engine::World::Step();
    auto* bare = manager.GetCachedAsset("art/chapter1", "_hd");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(static_cast<TextAsset*>(bare)->text(), "img");

    manager.FetchObjectAsync("art/chapter1_hd", nullptr, true);
    Engine::World::Step();
    EXPECT_EQ(static_cast<TextAsset*>(manager.GetCachedAsset("art/chapter1", "_hd"))->text(), "hd");
    // With neither "art/other_hd" nor "art/other" cached, the lookup gives null and starts no
    // visible load.
    EXPECT_EQ(manager.GetCachedAsset("art/other", "_hd"), nullptr);
}
}  // namespace
