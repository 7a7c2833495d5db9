#pragma once
// The low-memory watchdog: turns the device's low-memory warnings into a client statistic for
// the server. One exists, on its own persistent object "@@ Watchdog".

#include "platform/device/Device.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Kv4
{
class ClientStats;
}

class Watchdog : public Engine::Component
{
public:
    // Creates the watchdog reporting to `stats` when none exists; otherwise nothing (the
    // statistics of the first call stay).
    static void FindOrCreate(Kv4::ClientStats* stats);
    static Watchdog* instance();
    static Kv4::ClientStats* clientStats();

    // Makes starting client statistics create the watchdog and record a crash of the previous
    // run; the services set-up calls it once.
    static void LinkClientStats();

    // Records LowMemory with the value 1; the message is ignored.
    void OnMemoryWarning(const std::string& msg);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Device::Subscription subscription_ = 0;
};
