/*
 * Checks how the watchdog comes to exist, what it writes into the client statistics and how it
 * goes away. It is made either when linked statistics start or when the services hub starts and
 * passes on its messenger's statistics. From then on a low memory warning from the device becomes
 * an event in those statistics. The start link and the crash flag are static, so they are reset
 * after each test.
 */
#include "meta/Watchdog.h"

#include <gtest/gtest.h>

#include "foundation/ClientStats.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "services/DeviceHelper.h"
#include "services/Meta.h"
#include "services/ServerMessenger.h"

namespace
{
class WatchdogTest : public ::testing::Test
{
protected:
    void SetUp() override { Engine::World::Reset(); }
    void TearDown() override
    {
        Kv4::ClientStats::SetStartLinks({});
        Kv4::DeviceHelper::CrashDetected = false;
        Engine::World::Reset();
    }
};

// Counts the events still waiting in the statistics, so it can show both a missing event and a
// doubled one.
std::size_t Count(const Kv4::ClientStats& s, std::string_view id)
{
    std::size_t n = 0;
    for (const auto& m : s.pending())
    {
        n += m.id == id ? 1 : 0;
    }
    return n;
}
}  // namespace

TEST_F(WatchdogTest, StartingStatisticsCreatesOneWatchdogThatRecordsLowMemory)
{
    Watchdog::LinkClientStats();
    // Set before the statistics start, so that the crash is reported as "client_crash" during the
    // step below.
    Kv4::DeviceHelper::CrashDetected = true;
    auto* first = Engine::GameObject::Create("services")->AddComponent<Kv4::ClientStats>();
    auto* second = Engine::GameObject::Create("other")->AddComponent<Kv4::ClientStats>();
    Engine::World::Step();
    ASSERT_NE(Watchdog::instance(), nullptr);
    EXPECT_EQ(Watchdog::instance()->gameObject()->name(), "@@ Watchdog");
    EXPECT_EQ(Watchdog::clientStats(), first);  // the second call kept the first statistics
    EXPECT_EQ(Count(*first, "client_crash"), 1u);
    Device::RaiseLowMemoryWarning("trim");
    EXPECT_EQ(Count(*first, "client_low_memory"), 1u);
    EXPECT_EQ(Count(*second, "client_low_memory"), 0u);
    EXPECT_TRUE(first->pending().back().labels == std::nullopt);
}

TEST_F(WatchdogTest, DestroyedWatchdogStopsListeningAndCanBeMadeAgain)
{
    auto* stats = Engine::GameObject::Create("services")->AddComponent<Kv4::ClientStats>();
    Engine::World::Step();
    Watchdog::FindOrCreate(stats);
    Engine::Destroy(Watchdog::instance()->gameObject());
    // The destruction takes effect by this step, after which the instance must read as null and
    // the warning must find no listener.
    Engine::World::Step();
    EXPECT_EQ(Watchdog::instance(), nullptr);
    Device::RaiseLowMemoryWarning("x");
    EXPECT_EQ(Count(*stats, "client_low_memory"), 0u);
    Watchdog::FindOrCreate(stats);
    EXPECT_NE(Watchdog::instance(), nullptr);
}

TEST_F(WatchdogTest, ServicesHubStartCreatesTheWatchdogWithTheMessengersStatistics)
{
    Watchdog::LinkClientStats();
    // Statistics that never start themselves: only the hub can link them to the watchdog.
    Engine::GameObject* idle = Engine::GameObject::Create("idle statistics");
    // On an inactive object the component's start does not run, which leaves the hub as the only
    // way to the watchdog.
    idle->SetActive(false);
    auto* stats = idle->AddComponent<Kv4::ClientStats>();
    Engine::GameObject* services = Engine::GameObject::Create("Kv4Services");
    auto* messenger = services->AddComponent<Kv4::ServerMessenger>();
    messenger->autoreconnect = false;
    messenger->SetClientStats(stats);
    auto* hub = services->AddComponent<Kv4::Meta>();
    Engine::World::Step();
    ASSERT_TRUE(hub->Started);
    ASSERT_NE(Watchdog::instance(), nullptr);
    EXPECT_EQ(Watchdog::clientStats(), stats);
}
