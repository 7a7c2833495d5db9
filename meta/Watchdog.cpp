/*
 * Ties the start of client statistics to a single persistent component that listens for low
 * memory. LinkClientStats hands over a start callback that runs FindOrCreate; the component is
 * then subscribed while enabled and records through the shared statistics handle.
 */
#include "meta/Watchdog.h"

#include "foundation/ClientStats.h"
#include "platform/engine/GameObject.h"
#include "services/DeviceHelper.h"

namespace
{
Engine::Handle<Watchdog> gInstance;
Engine::Handle<Kv4::ClientStats> gStats;
}  // namespace

void Watchdog::FindOrCreate(Kv4::ClientStats* stats)
{
    if (gInstance)
    {
        return;
    }
    Engine::GameObject* go = Engine::GameObject::Create("@@ Watchdog");
    Engine::DontDestroyOnLoad(go);
    // Set before the component exists, so none of its warnings can find the handle still empty.
    gStats = stats;
    gInstance = go->AddComponent<Watchdog>();
}

Watchdog* Watchdog::instance() { return gInstance.get(); }

Kv4::ClientStats* Watchdog::clientStats() { return gStats.get(); }

void Watchdog::LinkClientStats()
{
    Kv4::ClientStats::SetStartLinks(
        {[](Kv4::ClientStats* stats) { FindOrCreate(stats); },
         [] { return Kv4::DeviceHelper::CrashDetected; }});
}

void Watchdog::OnMemoryWarning(const std::string&)
{
    if (Kv4::ClientStats* stats = gStats.get())
    {
        stats->RecordStat(Kv4::ClientStats::Stat::LowMemory, 1);
    }
}

void Watchdog::OnEnable()
{
    subscription_ =
        Device::SubscribeLowMemory([this](const std::string& msg) { OnMemoryWarning(msg); });
}

void Watchdog::OnDisable()
{
    Device::UnsubscribeLowMemory(subscription_);
    subscription_ = 0;
}

void Watchdog::OnDestroy()
{
    // Only the registered instance clears the shared handles; destroying another one leaves them.
    if (gInstance.get() == this)
    {
        gInstance.Reset();
        gStats.Reset();
    }
}
