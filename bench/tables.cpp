// Reading the built-in definition tables with the server tuning overlay on (a tuning record
// with cell overrides for the tables read): the full load in its fixed order, then each step
// of the load order on its own, so the time per table shows. Target: the full load under 20 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data/Constants.h"
#include "foundation/Parse.h"
#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "services/Dataset.h"
#include "services/Meta.h"

namespace
{
// A services hub whose tuning record overrides cells of the tables read so far.
class TunedHub
{
public:
    TunedHub()
    {
        Engine::Console::SetQuiet(true);
        hub_ = Engine::GameObject::Create("Kv4Services")->AddComponent<Kv4::Meta>();
        const Kv4::ParseTree tree =
            Kv4::Parse::Tree(R"({"tun_globals":{"file":"game_globals","index":"setting","rows":[)"
                             R"("max_energy",["value","40"],"max_restarts",["value","3"]]},)"
                             R"("tun_gadgets":{"file":"gadgets","index":"class|pid|level","rows":[)"
                             R"("TurretGadgetData|gadget_turret|0",["cooldown","35"],)"
                             R"("AirStrikeGadgetData|gadget_airstrike|0",["custom 1","30"]]}})");
        tuning_.SyncReply(tree.empty() ? Kv4::ParseNode::List() : tree.front().Children(), nullptr,
                          nullptr);
        hub_->tuningData = &tuning_;
    }

private:
    Kv4::Meta* hub_ = nullptr;
    Kv4::Dataset tuning_;
};

TunedHub& Hub()
{
    static TunedHub hub;
    return hub;
}

void BM_FullLoad(benchmark::State& state)
{
    Hub();
    for (auto _ : state)
    {
        Constants::Load();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond);

void BM_LoadStep(benchmark::State& state, Constants::LoadStep step)
{
    Hub();
    for (auto _ : state)
    {
        Constants::RunLoadStep(step);
        benchmark::ClobberMemory();
    }
}

// One benchmark per step that has a loader, named after the tables it reads.
const bool registered = []
{
    for (const auto& info : Constants::LoadOrder())
    {
        if (!Constants::HasLoadStep(info.step))
        {
            continue;
        }
        const std::string name =
            "BM_LoadStep/" + std::string(info.name) + " [" + std::string(info.tables) + "]";
        benchmark::RegisterBenchmark(name.c_str(), BM_LoadStep, info.step)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
