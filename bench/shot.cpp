// One shot of the sniper on the docks level with 50 zombies (a body, and a head on the head-shot
// surface, each), as the shot runs it: the sphere cast against the level's bullet layers, the hits
// sorted by distance, the surfaces looked up, a critical rolled and a damage event to each
// hit zombie's root effector. The zombies stand on a grid over the quay with `range(0)` of them
// in the line of fire (two: the usual shot; ten: a crowded lane); a piercing shot crosses them
// all and the warehouse wall behind, a plain one stops at the first. Target: under 20 us a
// shot. The bare cast and sort through the physics layer, in the same run, show what the shot
// adds to the query; the cast's cost grows with the colliders along the ray.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"
#include "game/Effector.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/Shooter.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"

namespace
{
constexpr int kZombies = 50;
const Render::Ray kRay{{35, 1.5f, 20}, {0, 0, 1}};
// The starting rifle of the built-in table.
const std::string kRifle =
    "pid,level,base damage,base fire rate,base clip size,base bullet thickness,"
    "base crit chance,base crit factor\n"
    "r_start,0,100,1.2,5,0.08,0.05,2\n";

class CountingRoot final : public Effector
{
public:
    long hits = 0;
    bool IsAlive() const override { return true; }
    void OnTakeDamage(DamageDescriptor& d) override { hits += d.amount; }
};

class BenchShooter final : public Shooter
{
public:
    glm::vec3 LookDir() const override { return {0, 0, 1}; }
    glm::vec3 shootingPosition() const override { return transform()->position(); }

protected:
    void OnGadgetActivated(int) override {}
    void OnGadgetDeactivated(int) override {}
};

void Part(Effector* root, glm::vec3 at, float radius, const char* material)
{
    Engine::GameObject* part = Engine::GameObject::Create("Part");
    // Where a zombie's body parts sit, so the bullet layers reach them.
    part->SetLayer(Physics::Layers::NameToLayer("Pawns"));
    part->transform()->SetPosition(at);
    auto* c = part->AddComponent<Physics::SphereCollider>();
    c->SetRadius(radius);
    c->SetSharedMaterialName(material);
    part->AddComponent<Effector>()->parentEffector = root;
}

struct Level
{
    BenchShooter* shooter = nullptr;
    std::vector<CountingRoot*> zombies;
    bool ready = false;

    explicit Level(int inLine)
    {
        Engine::World::Reset();
        GameFlow::RegisterComponentTypes();
        GamePlayer::AssemblePlayerList();
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        Engine::World::RunUntil([&] { return op->isDone(); }, 5);
        GameController* level = GameController::instance();
        if (level == nullptr)
        {
            return;
        }
        const Engine::RoutineHandle setup = level->StartRoutine(level->SetupStart());
        Engine::World::RunUntil([&] { return !setup.running(); }, 30);
        for (int i = 0; i < kZombies; ++i)
        {
            Engine::GameObject* go = Engine::GameObject::Create("Zombie");
            auto* root = go->AddComponent<CountingRoot>();
            zombies.push_back(root);
            const auto row = static_cast<float>(i / 10), column = static_cast<float>(i % 10);
            const glm::vec3 at = i < inLine
                                     ? glm::vec3(35, 0, 25 + 3.0f * static_cast<float>(i))
                                     : glm::vec3(-45 + 8.0f * column + row, 0, 25 + 6.0f * row);
            go->transform()->SetPosition(at);
            Part(root, at + glm::vec3(0, 1.2f, 0), 0.35f, "");
            Part(root, at + glm::vec3(0.1f, 1.5f, 0.5f), 0.15f, "Headshot");
        }
        Physics::SyncTransforms();
        Engine::GameObject* go = Engine::GameObject::Create("Sniper");
        go->transform()->SetPosition(kRay.origin);
        shooter = go->AddComponent<BenchShooter>();
        auto rifle = std::make_shared<Rifle>();
        Kv4::Parse::CsvText(kRifle, nullptr, [&](Kv4::ParseCsv& csv) { rifle->Load(csv); });
        shooter->InitialiseRifle(rifle);
        ready = true;
    }
    ~Level() { Engine::World::Reset(); }

    // How many zombies the shots have hit.
    int ZombiesHit() const
    {
        return static_cast<int>(std::count_if(zombies.begin(), zombies.end(),
                                              [](const CountingRoot* z) { return z->hits > 0; }));
    }
};

void BM_Shot(benchmark::State& state)
{
    Level level(static_cast<int>(state.range(0)));
    if (!level.ready)
    {
        state.SkipWithError("the docks level did not set up");
        return;
    }
    level.shooter->rifle()->SetRailgunMode(state.range(1) != 0);
    std::size_t entries = 0;
    for (auto _ : state)
    {
        const ShootResult sr = level.shooter->Shoot(kRay);
        entries = sr.hitFX ? sr.hitFX->size() : 0;
        benchmark::DoNotOptimize(entries);
        level.shooter->PlayEnd();
    }
    state.counters["hits"] = static_cast<double>(entries);
    state.counters["zombiesHit"] = level.ZombiesHit();
    if (level.ZombiesHit() == 0)
    {
        state.SkipWithError("the shot hit no zombie");
    }
}
BENCHMARK(BM_Shot)
    ->ArgNames({"inLine", "piercing"})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_BareSphereCastAndSort(benchmark::State& state)
{
    Level level(static_cast<int>(state.range(0)));
    if (!level.ready)
    {
        state.SkipWithError("the docks level did not set up");
        return;
    }
    // The same query the shot makes: the rifle's thickness against the level's bullet layers.
    const Physics::LayerMask layers = GameController::instance()->bulletLayers;
    const float thickness = level.shooter->rifle()->GetAdjustedAccuracy();
    std::vector<Physics::RaycastHit> hits(128);
    int n = 0;
    for (auto _ : state)
    {
        n = Physics::SphereCastAll(kRay.origin, thickness, kRay.direction, hits,
                                   Physics::kMaxQueryDistance, layers);
        std::sort(hits.begin(), hits.begin() + n,
                  [](const Physics::RaycastHit& a, const Physics::RaycastHit& b)
                  { return a.distance < b.distance; });
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = n;
}
BENCHMARK(BM_BareSphereCastAndSort)
    ->ArgName("inLine")
    ->Arg(2)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
