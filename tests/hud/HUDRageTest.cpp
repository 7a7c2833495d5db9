// The rage meter: heads lit by the run's headshot streak, the bar, the rage marker and the
// sounds and music of each step.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "game/RunFlowServices.h"
#include "hud/HUDRage.h"
#include "hud/HudHooks.h"
#include "hud/RecordingSniper.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/ui/Graphic.h"
#include "support/FreshWorld.h"

namespace
{
// Stands in for the run's sounds and music: clips and music calls go into one list in call order,
// so a test can check the sequence as well as the set. The overrides with empty bodies leave no
// trace in it.
class HeardEffects final : public GameFlow::RunEffects
{
public:
    std::vector<std::string> heard;
    void PlayMusic(GameFlow::MusicTag tag) override
    {
        heard.push_back(tag == GameFlow::MusicTag::Rage ? "music rage" : "music other");
    }
    void PlayMusicFastTransition(float seconds, GameFlow::MusicTag tag) override
    {
        // std::to_string writes six decimals, so three characters keep one of them for times below
        // ten: 1.0f gives "1.000000" and is logged as "1.0". Further digits are cut, not rounded.
        heard.push_back((tag == GameFlow::MusicTag::Rage ? "music rage in " : "music other in ") +
                        std::to_string(seconds).substr(0, 3));
    }
    Engine::RoutineHandle StopMusic(float seconds) override
    {
        heard.push_back("stop music " + std::to_string(seconds).substr(0, 3));
        return {};
    }
    void StopAllSounds() override {}
    // The bare clip name is logged and the number dropped, so the expected lists hold entries such
    // as "rage_up".
    void PlayDub(std::string sound, int) override { heard.push_back(sound); }
    void PickRandomShaderPreset() override {}
    void ApplyShaderPreset() override {}
    void InstantiateShaderSceneObjects() override {}
    void ClearDamagePopups() override {}
    void ResetShake() override {}
    void ShowMetaLoading() override {}
};

// A meter with six heads where rage needs five headshots.
class HUDRageTest : public TestSupport::FreshWorld
{
protected:
    HUDRageTest()
    {
        chapter = std::make_shared<Constants::ChapterDef>();
        chapter->id = 0;  // the chapter read without a match
        chapter->allowRageMode = true;
        // The global list shares this definition with the fixture, so a test that changes a flag
        // through chapter changes what the game data holds.
        Constants::ChapterDefs = {chapter};
        Constants::GameGlobals::rageHeadshotsRequirement = 5;
        FE::HudSniper::SetSource(&sniper);
        GameFlow::RunEffects::SetSource(&effects);

        Engine::GameObject* root = Engine::GameObject::Create("Rage");
        std::string paths;
        // One head more than the requirement of five, so the tests can see the surplus head
        // hidden.
        for (int i = 0; i < 6; ++i)
        {
            const std::string name = "Head" + std::to_string(i);
            Child(root, name)->AddComponent<UI::Image>();
            // Builds "Head0;Head1;...;Head5", the value of the "heads" property.
            paths += (i > 0 ? ";" : "") + name;
        }
        Child(root, "Bar")->AddComponent<UI::Image>();
        Child(root, "Active");
        // Kept inactive until every property is set, so the meter first becomes active with its
        // heads, bar and colours in place.
        root->SetActive(false);
        rage = root->AddComponent<FE::HUDRage>();
        const std::pair<const char*, std::string> props[] = {
            {"heads", paths},
            {"bar", "Bar"},
            {"active", "Active"},
            {"headOnColor", "1,0,0,1"},
            {"headOffColor", "0,0,0,1"},
            {"sfxRageUp", "rage_up"},
            {"sfxRageReset", "rage_reset"},
            {"sfxRageActive", "rage_on"},
            {"sfxRageCompleted", "rage_done"},
            {"sfxRageHit", "rage_hit"},
            {"pitchUp", "0.5"},
        };
        for (const auto& [key, value] : props)
        {
            EXPECT_TRUE(rage->SetSceneProperty(key, value)) << key;
        }
        root->SetActive(true);
        // One step lets the meter settle, so tests can check its idle look at once.
        Engine::World::Step();
    }
    ~HUDRageTest() override
    {
        // Both sources point at members of this fixture, so they are cleared before those members
        // are destroyed.
        FE::HudSniper::SetSource(nullptr);
        GameFlow::RunEffects::SetSource(nullptr);
        Constants::ChapterDefs.clear();
        Constants::GameGlobals::rageHeadshotsRequirement = 0;
    }
    static Engine::GameObject* Child(Engine::GameObject* parent, const std::string& name)
    {
        Engine::GameObject* o = Engine::GameObject::Create(name);
        o->transform()->SetParent(parent->transform());
        return o;
    }
    static GameDataManager::ChapterData& Run()
    {
        return GameDataManager::instance()->chapterData();
    }
    // How many heads are lit, among those shown.
    int Lit() const
    {
        int n = 0;
        for (const auto& head : rage->heads)
        {
            // The && binds before the ?:, so a head counts only when it is active and its colour
            // equals headOnColor exactly.
            n += head->gameObject()->activeSelf() && head->color() == rage->headOnColor ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<Constants::ChapterDef> chapter;
    TestSupport::RecordingSniper sniper;
    HeardEffects effects;
    FE::HUDRage* rage = nullptr;
};

TEST_F(HUDRageTest, TheStreakLightsHeadsUpToTheRequirementAndRageFillsTheMeter)
{
    ASSERT_EQ(rage->heads.size(), 6u);
    EXPECT_TRUE(rage->heads[4]->gameObject()->activeSelf());
    EXPECT_FALSE(rage->heads[5]->gameObject()->activeSelf());  // rage needs only five
    EXPECT_EQ(Lit(), 0);

    // The streak goes from 0 to 2 in one step and then to 3: three heads light, but "rage_up" is
    // heard twice, once for each step that raised it.
    Run().rageHeadshotStreak = 2;
    Engine::World::Step();
    Run().rageHeadshotStreak = 3;
    Engine::World::Step();
    EXPECT_EQ(Lit(), 3);
    EXPECT_FLOAT_EQ(rage->bar->fillAmount(), 0.6f);
    EXPECT_TRUE(rage->lastTweenSeq);  // the third head pings
    EXPECT_FALSE(rage->active->activeSelf());

    Run().rageHeadshotStreak = 0;
    Engine::World::Step();
    EXPECT_EQ(Lit(), 0);
    EXPECT_EQ(effects.heard, (std::vector<std::string>{"rage_up", "rage_up", "rage_reset"}));

    effects.heard.clear();
    // The streak is still 0 here, so the full bar and five lit heads come from rage alone.
    sniper.rage = true;
    Engine::World::Step();
    EXPECT_TRUE(rage->active->activeSelf());
    EXPECT_FLOAT_EQ(rage->bar->fillAmount(), 1.0f);
    EXPECT_EQ(Lit(), 5);
    Run().totalHeadKills += 1;  // a kill in rage
    Engine::World::Step();
    // The second step adds no kill, so the single "rage_hit" expected below shows that a hit is
    // not sounded again.
    Engine::World::Step();
    sniper.rage = false;
    Engine::World::Step();
    EXPECT_FALSE(rage->active->activeSelf());
    EXPECT_EQ(effects.heard, (std::vector<std::string>{"rage_on", "music rage in 1.0", "rage_hit",
                                                       "rage_done", "stop music 0.5"}));
}

TEST_F(HUDRageTest, TheRisingClipIsPitchedByTheStreaksShareOfTheRequirement)
{
    // With pitchUp 0.5 and a requirement of 5, a streak of 3 gives 1 + 0.5 * 3 / 5 = 1.3.
    EXPECT_FLOAT_EQ(rage->RageUpPitch(3), 1.3f);
    EXPECT_FLOAT_EQ(rage->RageUpPitch(0), 1.0f);
}

TEST_F(HUDRageTest, AChapterWithoutRageHidesTheHeadsAndASniperlessLevelShowsNothing)
{
    chapter->allowRageMode = false;
    Engine::World::Step();
    for (const auto& head : rage->heads)
    {
        EXPECT_FALSE(head->gameObject()->activeSelf());
    }
    sniper.here = false;
    // Called directly, so the view is refreshed without stepping the world.
    rage->UpdateView();
    EXPECT_FLOAT_EQ(rage->bar->fillAmount(), 0.0f);
    EXPECT_FALSE(rage->active->activeSelf());
}

}  // namespace
