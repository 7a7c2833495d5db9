/*
 * Builds the state that shooter tests stand on and takes it down again. SetUp registers the
 * component types, points the run profile at the fixture's own perk totals and sets the global
 * damage factors; TearDown clears that pointer and those factors, because they outlive the test
 * object. MakeShooter works without a level, while AddSurface needs an existing GameController, so
 * LoadDocks has to succeed first. A custom gadget table travels through a temporary folder, since
 * Constants::Sniper::Load reads it from the assets folder.
 */
#pragma once
// A fresh world for shooter tests: a concrete shooter that records its gadget notices and
// affliction hooks, rifles made from table text, perk totals set by the test, the built-in
// gadgets, and the built-in level "Docks" set up with its asset set.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/GameGlobals.h"
#include "data/RunHooks.h"
#include "data/Sniper.h"
#include "enemies/EnemyComponents.h"
#include "foundation/Parse.h"
#include "foundation/ParseCsv.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/Shooter.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace TestSupport
{
class TestShooter : public Shooter
{
public:
    // Kept in call order with repeats, so a test can check both the sequence and the number of
    // notices.
    std::vector<int> activated, deactivated;
    std::vector<std::string> hooks;

    glm::vec3 LookDir() const override { return transform()->forward(); }
    glm::vec3 shootingPosition() const override { return transform()->position(); }
    void SetRage(bool on) { _isInRage = on; }

protected:
    void OnGadgetActivated(int index) override { activated.push_back(index); }
    void OnGadgetDeactivated(int index) override { deactivated.push_back(index); }
    // Both variants arrive through this one hook and are told apart by the recorded word; the end
    // hook has no such argument and records a single word.
    void OnHitBySixteen(bool eightBit) override { hooks.push_back(eightBit ? "eight" : "sixteen"); }
    void OnSixteenEnd() override { hooks.push_back("sixteenEnd"); }
    void OnStunned() override { hooks.push_back("stunned"); }
    void OnStunnedEnd() override { hooks.push_back("stunnedEnd"); }
    void OnDazzled(float, float) override { hooks.push_back("dazzled"); }
    void OnDazzledEnd() override { hooks.push_back("dazzledEnd"); }
    void OnJammed(float) override { hooks.push_back("jammed"); }
    void OnJammedEnd() override { hooks.push_back("jammedEnd"); }
};

// A profile without progress: numbers are zero and data pointers null. Perk totals are read from
// the map at each query, so a test may change them after the shooter exists.
class PerkTotals : public Constants::RunProfile
{
public:
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view perkClass, bool, bool) const override
    {
        // The map's default ordering cannot look up a string_view, so a key string is built. The
        // method is const, which rules out operator[]; a perk that is not in the map counts as 0.
        const auto it = perks.find(std::string(perkClass));
        return it == perks.end() ? 0.0f : it->second;
    }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 0; }
    std::map<std::string, float> perks;
};

// damage 100, fire rate 2, clip 5, reload 2, thickness 0.05, no criticals, crit factor 2.
inline const std::string kTestRifle =
    "pid,level,base damage,base fire rate,base clip size,base reload time,base recoil,"
    "base bullet thickness,base crit chance,base crit factor\n"
    "r_test,0,100,2,5,2,1.5,0.05,0,2\n";

class ShooterFixture : public FreshWorld
{
protected:
    void SetUp() override
    {
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        TestSupport::RegisterLevelSceneTypes();
        // The source is a plain pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        Constants::RunProfile::SetSource(&perks_);
        // With the test rifle's damage of 100 this makes a head shot worth 300.
        Constants::GameGlobals::headshotMultiplier = 3;
        Constants::GameGlobals::rageDamageMod = 1.5f;
        Constants::Sniper::Load();
    }
    void TearDown() override
    {
        Constants::RunProfile::SetSource(nullptr);
        Constants::GameGlobals::headshotMultiplier = 0;
        Constants::GameGlobals::rageDamageMod = 0;
    }

    // The first rifle of the table text.
    static RiflePtr Rifle(const std::string& text)
    {
        // The leading :: is needed because the name of this function hides the type inside the
        // class.
        RiflePtr rifle = std::make_shared<::Rifle>();
        // The callback captures the local pointer by reference, so it has to run before this
        // function returns.
        Kv4::Parse::CsvText(text, nullptr, [&](Kv4::ParseCsv& csv) { rifle->Load(csv); });
        return rifle;
    }

    TestShooter* MakeShooter(glm::vec3 at)
    {
        Engine::GameObject* go = Engine::GameObject::Create("Shooter");
        go->transform()->SetPosition(at);
        Engine::GameObject* eye = Engine::GameObject::Create("Eye");
        eye->transform()->SetParent(go->transform(), false);
        auto* s = go->AddComponent<TestShooter>();
        s->observedTransform = eye;
        s->InitialiseRifle(Rifle(kTestRifle));
        s->SetGadgetWheel(std::make_shared<GadgetWheel>(Shooter::kNumMainGadgets));
        return s;
    }

    // Returns null when the players cannot be assembled, the scene does not load in time, no
    // controller exists or the setup does not end in time. Callers check the result before they
    // touch the level.
    GameController* LoadDocks()
    {
        if (!GamePlayer::AssemblePlayerList())
        {
            return nullptr;
        }
        const auto op = Engine::SceneManager::LoadSceneAsync("Docks");
        if (!Engine::World::RunUntil([&] { return op->isDone(); }, 5))
        {
            return nullptr;
        }
        GameController* level = GameController::instance();
        if (level == nullptr)
        {
            return nullptr;
        }
        const Engine::RoutineHandle setup = level->StartRoutine(level->SetupStart());
        return Engine::World::RunUntil([&] { return !setup.running(); }, 30) ? level : nullptr;
    }

    // A surface of the level that forces a damage type.
    static void AddSurface(const std::string& material, DamageType type)
    {
        GameAssets* assets = GameController::assets();
        auto& list = assets->physicProperties;
        std::size_t index = 0;
        while (index < list.size() && list[index].material != material)
        {
            ++index;
        }
        // The search ran off the end, so the material is new and is appended. In a list of 4
        // entries it gets index 4.
        if (index == list.size())
        {
            PhysicProperties p;
            p.material = material;
            list.push_back(p);
        }
        list[index].forceDamageType = true;
        list[index].damageType = type;
        // The map stores positions rather than pointers, so appending to the list leaves its
        // earlier entries valid.
        GameController::instance()->physicMap[material] = static_cast<int>(index);
    }

    // Reads `text` as table "gadgets" in place of the built-in one.
    static void LoadGadgetTable(const std::string& text)
    {
        // One folder per test: ctest runs the cases of a suite side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto root =
            std::filesystem::temp_directory_path() /
            (std::string("holdout-gadgets-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::create_directories(root / "tables");
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before Load opens the table.
        std::ofstream(root / "tables" / "gadgets.csv", std::ios::binary) << text;
        Engine::SetAssetsFolder(root);
        Constants::Sniper::Load();
        // The folder setting is reset before the directory goes, so it does not keep naming a
        // deleted path.
        Engine::SetAssetsFolder({});
        std::filesystem::remove_all(root);
    }

    PerkTotals perks_;
};

}  // namespace TestSupport
