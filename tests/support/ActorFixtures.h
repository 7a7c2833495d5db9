/*
 * Lets actor tests put pawns into an empty world and read afterwards what the game code did to
 * them. The recording classes keep what they are told in public fields. SpawnerWorld has to be set
 * up before pawns are made, because its constructor declares the pawn classes and initializes the
 * shared pawn set. RecordingRun works through a static source instead: it is the current run for
 * as long as the object lives.
 */
#pragma once
// A fresh world with the level's spawner, test pawn classes that record what reaches them,
// a stand-in chapter run and area-effect definitions, shared by the actor tests.

#include <memory>
#include <vector>

#include "data/AreaEffectDef.h"
#include "data/ChapterDef.h"
#include "game/ChapterRun.h"
#include "game/Effector.h"
#include "game/Pawn.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Rigidbody.h"
#include "support/FreshWorld.h"

namespace TestSupport
{
// A pawn that records every health change it shows.
class RecordingPawn : public Pawn
{
public:
    std::vector<HealthChangeDescriptor> changes;
    void OnHealthChange(const HealthChangeDescriptor& hp) override
    {
        changes.push_back(hp);
        Pawn::OnHealthChange(hp);
    }
};
// Adds nothing but its type: a LootZombiePawn is also a ZombiePawn and a RecordingPawn, which
// gives tests three levels of class to tell apart.
class ZombiePawn : public RecordingPawn
{
};
class LootZombiePawn final : public ZombiePawn
{
};
// A pawn class the game never declared.
class StrayPawn final : public Pawn
{
};

// A root effector that records what reaches it and is alive while `alive`.
class RecordingRoot final : public Effector
{
public:
    bool alive = true;
    std::vector<DamageDescriptor> damage;
    int collisions = 0;
    int areaExits = 0;
    bool IsAlive() const override { return alive; }
    // Stores a copy and leaves the descriptor itself unchanged, so the caller gets back what it
    // passed in.
    void OnTakeDamage(DamageDescriptor& d) override { damage.push_back(d); }
    void OnCollisionEffect(const Physics::Collision&) override { ++collisions; }
    bool OnAreaEffectExit(const std::shared_ptr<const Constants::AreaEffectDef>&) override
    {
        ++areaExits;
        return false;
    }
};

class RecordingRun final : public ChapterRun
{
public:
    // Makes this object the run source, and the destructor withdraws it. Keep only one alive at a
    // time: the end of either of two would clear the source. A copy would not register itself but
    // would still clear it, hence the deleted copy operations.
    RecordingRun() { SetSource(this); }
    ~RecordingRun() override { SetSource(nullptr); }
    RecordingRun(const RecordingRun&) = delete;
    RecordingRun& operator=(const RecordingRun&) = delete;

    // The run record's chapter; the match's (the record's when unset); the last unlocked.
    std::shared_ptr<Constants::ChapterDef> chapter, match, unlocked;
    bool runState = true;
    std::vector<std::string> reports;
    std::shared_ptr<const Constants::ChapterDef> currentChapter() const override { return chapter; }
    bool HasRunState() const override { return runState; }
    std::shared_ptr<const Constants::ChapterDef> matchChapter() const override
    {
        return match ? match : chapter;
    }
    std::shared_ptr<const Constants::ChapterDef> lastUnlockedChapter() const override
    {
        return unlocked;
    }
    void ReportKillHeadshot(const Constants::ZombieDef&) override { reports.push_back("head"); }
    void ReportKillBodyshot(const Constants::ZombieDef&) override { reports.push_back("body"); }
    void ReportKillViaGadget(const Constants::ZombieDef&) override { reports.push_back("gadget"); }
    void AddEarnings(std::int32_t cashAdded, std::int32_t xpAdded) override
    {
        cash += cashAdded;
        xp += xpAdded;
    }
    std::int32_t cash = 0;
    std::int32_t xp = 0;

    static std::shared_ptr<Constants::ChapterDef> Chapter(int id, float gadgetMultiplier)
    {
        auto c = std::make_shared<Constants::ChapterDef>();
        c->id = id;
        c->gadgetDamageMultiplier = gadgetMultiplier;
        return c;
    }
};

inline std::shared_ptr<Constants::AreaEffectDef> Explosion(int damage, float triggerRadius,
                                                           float effectRadius, float inner,
                                                           float attenuation)
{
    auto def = std::make_shared<Constants::AreaEffectDef>();
    def->name = "test_blast";
    def->type = AreaEffectType::Explosion;
    def->damageType = DamageType::Explosion;
    def->damageParam = damage;
    def->triggerRadius = triggerRadius;
    def->effectRadius = effectRadius;
    def->innerRadius = inner;
    def->distanceAttenuation = attenuation;
    return def;
}

class SpawnerWorld : public FreshWorld
{
protected:
    SpawnerWorld()
    {
        // The classes are declared before the set is initialized. StrayPawn is left out, so that
        // tests have a pawn of an undeclared class.
        Pawn::Set::DeclareClass<RecordingPawn>();
        Pawn::Set::DeclareClass<ZombiePawn>();
        Pawn::Set::DeclareClass<LootZombiePawn>();
        Pawn::InitializeSet();
        spawner = Engine::GameObject::Create("Spawner")->AddComponent<PrefabSpawner>();
    }
    // The set is static and outlives this world, so it is initialized again for the next test.
    ~SpawnerWorld() override { Pawn::InitializeSet(); }

    // A live pawn of class T with a sphere collider (on a kinematic body when `body`).
    template <class T>
    T* MakePawn(const char* name, glm::vec3 at, int hp, bool body = false)
    {
        Engine::GameObject* go = Engine::GameObject::Create(name);
        go->transform()->SetPosition(at);
        go->AddComponent<Physics::SphereCollider>()->SetRadius(0.3f);
        if (body)
        {
            // A kinematic body is not moved by gravity or forces, so the pawn stays where it was
            // put.
            go->AddComponent<Physics::Rigidbody>()->SetIsKinematic(true);
        }
        T* p = go->AddComponent<T>();
        p->health = hp;
        p->maxHealth = hp;
        return p;
    }

    PrefabSpawner* spawner = nullptr;
};

}  // namespace TestSupport
