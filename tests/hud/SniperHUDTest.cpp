#include "hud/SniperHUD.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/TableFixture.h"
#include "data/TextBible.h"
#include "data/ToolDefs.h"
#include "effects/SharedShake.h"
#include "frontend/Widgets.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameStateManager.h"
#include "hud/HUDOptions.h"
#include "hud/HudHooks.h"
#include "hud/RecordingSniper.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Camera.h"
#include "platform/render/Lighting.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "support/HeldWave.h"

namespace
{
using FE::SniperHUD;
using Callout = SniperHUD::CalloutType;

using TestSupport::RecordingSniper;

// Keeps every call, not just the latest state, so a repeated or missing switch shows up when the
// list is compared.
class RecordingZombies final : public FE::HudZombies
{
public:
    std::vector<bool> heat;
    void ShowHeat(bool show) override { heat.push_back(show); }
};

// Answers one perk class with a value the test sets and all others with 0. The chapter id 77 has
// to equal the id SetUp gives its chapter, which is how the run and the chapter's callout
// permission belong together.
class MatchProfile final : public Constants::RunProfile
{
public:
    float ammoPerk = 0;
    std::int32_t xp() const override { return 0; }
    std::int32_t GetLastChapterUnlocked() const override { return 0; }
    float GetPerkTotal(std::string_view perkClass, bool, bool) const override
    {
        return perkClass == "perk_rifle_ammo_increase" ? ammoPerk : 0.0f;
    }
    Kv4::Dataset* userData() const override { return nullptr; }
    Kv4::DataSection* savedGameData() const override { return nullptr; }
    std::int32_t matchChapterId() const override { return 77; }
};

// Something of the level: counts its frame steps and waits a second of game time.
class LevelThing final : public Engine::Component
{
public:
    int updates = 0;
    bool waited = false;
    // The flag is set after the wait, so it stays false for as long as game time stands still.
    Engine::Routine Wait()
    {
        co_await Engine::WaitForSeconds{1};
        waited = true;
    }

protected:
    void Update() override { ++updates; }
};

class SniperHUDTest : public TestSupport::TableFixture
{
protected:
    SniperHUDTest() { Engine::World::Reset(); }
    ~SniperHUDTest() override
    {
        // These sources point at members of this fixture. The destructor body runs before the
        // members are destroyed, so nothing global is left pointing at them.
        FE::HudSniper::SetSource(nullptr);
        FE::HudZombies::SetSource(nullptr);
        Constants::RunProfile::SetSource(nullptr);
        Constants::ChapterDefs.clear();
        // The shake amplitude is shared by the whole program, and a test that stops in the middle
        // of a shake would pass it on to the next one.
        SharedShake::amplitude = 0;
        Prefs::DeleteAll();
        Engine::World::Reset();
    }

    // The order matters: the text file is written before the TextBible that names it, and the
    // chapter and the sources are in place before the HUD is built and gets its first frame.
    void SetUp() override
    {
        TableFixture::SetUp();
        std::filesystem::create_directories(root_ / "text");
        // The number at the end of a key is the callout's level counted from 1, so the first
        // threshold of a list leads to the key ending in 1.
        std::ofstream(root_ / "text" / "general_text.csv", std::ios::binary)
            << "key,text\nCALLOUTS_HEADSHOT_1,Headshot!\nCALLOUTS_HEADSHOT_2,Double!\n"
               "CALLOUTS_EXPL_BARREL_MULTI_2,Two in one!\n";
        Engine::GameObject::Create("TextBible")
            ->AddComponent<TextBible>(std::vector<std::string>{"general_text"},
                                      std::vector<std::string>{});
        chapter = std::make_shared<Constants::ChapterDef>();
        chapter->id = 77;
        chapter->allowCallouts = true;
        // The list shares ownership with the fixture's pointer, so a test that changes
        // chapter->allowCallouts changes the chapter in the list as well.
        Constants::ChapterDefs = {chapter};
        Constants::RunProfile::SetSource(&profile);
        FE::HudSniper::SetSource(&sniper);
        FE::HudZombies::SetSource(&zombies);
        BuildHud();
        Engine::World::Step();
    }

    // Without a parent the object goes under root, so root has to be created first.
    Engine::GameObject* Child(const char* name, Engine::GameObject* parent = nullptr)
    {
        Engine::GameObject* o = Engine::GameObject::Create(name);
        o->transform()->SetParent((parent != nullptr ? parent : root)->transform());
        return o;
    }

    // A level without a sniper spot ends its set-up at once (logged); its wave never ends.
    bool EnterPlay()
    {
        GameStateManager* gsm = GameStateManager::instance();
        auto* level = Engine::GameObject::Create("Level")->AddComponent<GameController>();
        // The lambda captures the fixture, so the factory is set just for SetupSpawner and cleared
        // straight after; a later call through it could outlive the horde it refers to.
        GameFlow::EnemyServices::hordeSpawnerFactory = [this](auto)
        { return std::make_unique<TestSupport::HeldWaveSpawner>(horde); };
        level->SetupSpawner();
        GameFlow::EnemyServices::hordeSpawnerFactory = nullptr;
        gsm->Initialize();
        gsm->machine()->ChangeState(GameStateManager::State::Play);
        // Returns whether play was reached within the limit. Callers assert it, since the checks
        // that follow mean nothing outside play.
        return Engine::World::RunUntil([&] { return gsm->isPlaying(); }, 30);
    }

    // Builds the object tree first and the HUD component last, because the scene properties name
    // their targets by path below the root. The widgets are kept in fields so that tests read them
    // directly instead of through the HUD.
    void BuildHud()
    {
        root = Engine::GameObject::Create("SniperHUD");
        callout = Child("Callout")->AddComponent<UI::Text>();
        options = Child("Options");
        pause = Child("PauseButton");
        reloading = Child("Reloading");
        fader = Child("Play")->AddComponent<UI::CanvasGroup>();
        reloadMeter = Meter("ReloadMeter");
        aimMeter = Meter("AimMeter");
        shotMeter = Meter("ShotMeter");
        Engine::GameObject* ammoGroup = Child("Ammo");
        std::string paths;
        // Ten bullets are more than the largest clip tested, 9, so there is a surplus one to find
        // switched off. The path list grows alongside: after two rounds it is "Ammo/B0;Ammo/B1".
        for (int i = 0; i < 10; ++i)
        {
            const std::string name = "B" + std::to_string(i);
            bullets.push_back(Child(name.c_str(), ammoGroup)->AddComponent<UI::Image>());
            paths += (i > 0 ? ";Ammo/" : "Ammo/") + name;
        }
        // Created after the bullets, so it begins as the last child of the group; its place among
        // them later is the HUD's doing.
        separator = Child("Sep", ammoGroup)->AddComponent<UI::Image>();
        Engine::GameObject* types = Child("AmmoTypes");
        for (const char* name : {"T0", "T1", "T2", "T3"})
        {
            ammoTypes.push_back(Child(name, types)->AddComponent<UI::Image>());
        }
        // The icons must exist under these names before the rifleAmmoSprites property refers to
        // them.
        for (const char* sprite : {"fire_icon", "ice_icon", "zap_icon", "acid_icon", "nuke_icon"})
        {
            UI::Sprite::Create(sprite, {8, 8});
        }
        // The component is added while the root is off, and the root goes on again after the
        // properties are set, so the HUD first becomes active with its references in place.
        root->SetActive(false);
        hud = root->AddComponent<SniperHUD>();
        // Values are written as scene text: an object is a path below the root, lists are split by
        // semicolons, the sprite map pairs a tool id with a sprite name by a colon, and colours
        // are four numbers split by commas.
        const std::pair<const char*, std::string> props[] = {
            {"calloutsText", "Callout"},
            {"options", "Options"},
            {"optionsButton", "PauseButton"},
            {"reloadingObject", "Reloading"},
            {"playingContentsFader", "Play"},
            {"reloadTimeCircleMeter", "ReloadMeter"},
            {"autoAimCircleMeter", "AimMeter"},
            {"shootTimeCircleMeter", "ShotMeter"},
            {"bulletsInfoGroup", "Ammo"},
            {"bullets", paths},
            {"bulletSeparator", "Ammo/Sep"},
            {"rifleAmmoTypes", "AmmoTypes/T0;AmmoTypes/T1;AmmoTypes/T2;AmmoTypes/T3"},
            {"rifleAmmoSprites",
             "fire:fire_icon;ice:ice_icon;zap:zap_icon;acid:acid_icon;nuke:nuke_icon"},
            {"bulletReadyColor", "1,1,1,1"},
            {"bulletUsedColor", "0,0,0,1"},
        };
        for (const auto& [key, value] : props)
        {
            EXPECT_TRUE(hud->SetSceneProperty(key, value)) << key;
        }
        // A value that does not parse and a key the HUD does not know are both refused with false.
        EXPECT_FALSE(hud->SetSceneProperty("bulletReadyColor", "red"));
        EXPECT_FALSE(hud->SetSceneProperty("radarPanel", "Radar"));
        root->SetActive(true);
    }

    // A radial meter drawing through the image on its own object.
    UI::Image* Meter(const char* name)
    {
        Engine::GameObject* object = Child(name);
        UI::Image* image = object->AddComponent<UI::Image>();
        object->AddComponent<UICircleMeter>();
        return image;
    }
    static void StepSeconds(float seconds)
    {
        // Counts a step as a thirtieth of a second. Adding 0.5 before the cut rounds to the
        // nearest step, so 2.1 seconds give 63 steps even if the float product falls just below
        // 63.
        for (int i = 0; i < static_cast<int>(seconds * 30.0f + 0.5f); ++i)
        {
            Engine::World::Step();
        }
    }
    // Reads the callout's own switch, so the answer does not depend on whether the root above it
    // is on.
    bool CalloutShows() const { return callout->gameObject()->activeSelf(); }

    std::shared_ptr<Constants::ChapterDef> chapter;
    MatchProfile profile;
    RecordingSniper sniper;
    RecordingZombies zombies;
    TestSupport::HeldHorde horde;
    Engine::GameObject* root = nullptr;
    SniperHUD* hud = nullptr;
    UI::Text* callout = nullptr;
    Engine::GameObject* options = nullptr;
    Engine::GameObject* pause = nullptr;
    Engine::GameObject* reloading = nullptr;
    UI::CanvasGroup* fader = nullptr;
    UI::Image* reloadMeter = nullptr;
    UI::Image* aimMeter = nullptr;
    UI::Image* shotMeter = nullptr;
    // Filled in the order of the "bullets" property, so index i here is the HUD's bullet i.
    std::vector<UI::Image*> bullets;
    UI::Image* separator = nullptr;
    std::vector<UI::Image*> ammoTypes;
};

TEST_F(SniperHUDTest, StartsSwitchedOffAndSetUpSwitchesItOnWithPlayContentsFadedOut)
{
    // SetUp switched the root on and ran one frame, so finding it off here means that the HUD
    // switched itself off.
    EXPECT_EQ(SniperHUD::instance(), hud);
    EXPECT_FALSE(root->activeSelf());
    EXPECT_FALSE(CalloutShows());
    EXPECT_FALSE(pause->activeSelf());

    // Has to be stored before SetupStart, which reads it and passes it to the sniper. The whole
    // list is compared below, so a second switch would fail too.
    Prefs::SetInt("autoZoomToggle", 0);
    hud->SetupStart();
    EXPECT_TRUE(root->activeSelf());
    EXPECT_EQ(fader->alpha, 0.0f);
    EXPECT_FALSE(fader->interactable);
    EXPECT_EQ(sniper.autoZoom, std::vector<bool>{false});
    for (const UI::Image* b : bullets)
    {
        // The clip is 8 by now, yet no bullet shows: SetupStart leaves them off, and PlayUpdate
        // brings them in.
        EXPECT_FALSE(b->enabled());
    }

    hud->PlayStart();
    EXPECT_TRUE(pause->activeSelf());
    // Input is accepted from the start of the fade, while the alpha needs the following half
    // second, 15 steps, to reach 1.
    EXPECT_TRUE(fader->interactable);
    StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(fader->alpha, 1.0f);
    hud->PlayEnd();
    EXPECT_FALSE(pause->activeSelf());
    StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(fader->alpha, 0.0f);

    hud->ToggleAutoZoom(true);
    // The default of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(Prefs::GetInt("autoZoomToggle", -1), 1);
    EXPECT_EQ(sniper.autoZoom.back(), true);
}

TEST_F(SniperHUDTest, TheLevelReachesTheHudThroughItsServiceAndAimsThroughTheReticle)
{
    ASSERT_EQ(GameFlow::LevelHud::Source(), hud);
    // Without a HUD camera the aim goes through the middle of the view.
    EXPECT_EQ(hud->getReticleCenter(), glm::vec3(0.5f, 0.5f, 0.0f));

    Engine::GameObject* camObject = Engine::GameObject::Create("HudCamera");
    auto* cam = camObject->AddComponent<Render::Camera>();
    Engine::GameObject* centre = Engine::GameObject::Create("Centre");
    // Straight ahead of a camera left at its initial pose, so the point lands in the middle of the
    // view, 0.5 on both axes. Moving it to x = 1 below must push the result to the right.
    centre->transform()->SetPosition({0, 0, 10});
    hud->camera = cam;
    hud->reticleCenter = centre;
    const glm::vec3 straight = hud->getReticleCenter();
    EXPECT_NEAR(straight.x, 0.5f, 1e-4f);
    EXPECT_NEAR(straight.y, 0.5f, 1e-4f);
    centre->transform()->SetPosition({1, 0, 10});
    EXPECT_GT(hud->getReticleCenter().x, 0.5f);

    // The callout types arrive as numbers through the service.
    hud->SetupStart();
    // Type 0 is the consecutive headshots callout: the value 3 matches the first threshold and
    // gives the text of level 1.
    GameFlow::LevelHud::Source()->CheckCallout(0, 3, {3}, true);
    EXPECT_EQ(callout->text(), "Headshot!");

    Engine::Destroy(root);
    // The step lets the destruction take effect before the checks. Both the service and the
    // instance must be withdrawn, or the level would call into a dead HUD.
    Engine::World::Step();
    EXPECT_EQ(GameFlow::LevelHud::Source(), nullptr);
    EXPECT_EQ(SniperHUD::instance(), nullptr);
}

TEST_F(SniperHUDTest, CalloutsFireOnAnEqualThresholdOnceAndOneAtATime)
{
    hud->SetupStart();
    const std::vector<int> thresholds = {3, 5, 10};
    // 4 lies between the thresholds 3 and 5. A test for "at least" would fire here; the match has
    // to be exact.
    hud->CheckCallout(Callout::ConsecutiveHeadshots, 4, thresholds, true);
    EXPECT_FALSE(CalloutShows());
    hud->CheckCallout(Callout::ConsecutiveHeadshots, 3, thresholds, true);
    ASSERT_TRUE(CalloutShows());
    EXPECT_EQ(callout->text(), "Headshot!");

    // Raised while another shows: lost, not queued.
    hud->CheckCallout(Callout::ConsecutiveHeadshots, 5, thresholds, true);
    EXPECT_EQ(callout->text(), "Headshot!");
    // 63 steps, long enough for the callout to take itself down.
    StepSeconds(2.1f);
    EXPECT_FALSE(CalloutShows());
    // The same value that was lost above works now that nothing shows. 5 is at index 1, so the key
    // ends in 2.
    hud->CheckCallout(Callout::ConsecutiveHeadshots, 5, thresholds, true);
    EXPECT_EQ(callout->text(), "Double!");
    StepSeconds(2.1f);

    // A descending search takes the last equal entry; level 1 names key 2.
    hud->CheckCallout(Callout::ExplosiveBarrelKilledSingleExplosion, 2, {2, 2}, false);
    // An ascending search would stop at index 0 and ask for the key ending in 1, which the text
    // table does not hold.
    EXPECT_EQ(callout->text(), "Two in one!");
    StepSeconds(2.1f);

    // The barrel freeze has no text, and play's end takes a showing callout down.
    hud->CheckCallout(Callout::FreezeBarrelFrozenSingleExplosion, 1, {1}, true);
    EXPECT_FALSE(CalloutShows());
    hud->CheckCallout(Callout::ConsecutiveHeadshots, 3, thresholds, true);
    hud->PlayEnd();
    EXPECT_FALSE(CalloutShows());

    // Changed after SetupStart, so the permission has to be looked up at the moment of the
    // callout, not remembered from the set-up.
    chapter->allowCallouts = false;
    hud->CheckCallout(Callout::ConsecutiveHeadshots, 3, thresholds, true);
    EXPECT_FALSE(CalloutShows());
}

TEST_F(SniperHUDTest, BulletsShowTheRunsClipWithTheSeparatorAfterTheRiflesOwn)
{
    struct Case
    {
        int clip, rifleClip, ammo;
        float perk;
        bool rage, separatorOn;
        std::size_t separatorAfter;  // bullet index the separator follows, when on
    };
    // The separator is on when the clip exceeds the rifle's own share, and that share is rifleClip
    // plus the perk's whole part. In the last case 6 + 1 = 7 of 9, so it follows index 6; in the
    // second 6 of 6 leaves nothing to separate.
    const Case cases[] = {
        {8, 6, 3, 0, false, true, 5},  // tools add two cartridges
        {6, 6, 6, 0, false, false, 5},
        {9, 6, 9, 1.7f, true, true, 6},  // the whole perk bonus counts with the rifle's
    };
    hud->SetupStart();
    for (const Case& c : cases)
    {
        sniper.clip = c.clip;
        sniper.rifleClip = c.rifleClip;
        sniper.ammo = c.ammo;
        sniper.rage = c.rage;
        profile.ammoPerk = c.perk;
        hud->PlayUpdate(1.0f / 30);
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ(bullets[i]->enabled(), i < c.clip) << i;
        }
        EXPECT_EQ(bullets[0]->color(), c.rage ? hud->rageBulletReadyColor : hud->bulletReadyColor);
        // With a full clip there is no used bullet, and index ammo would be the first one beyond
        // the clip. With 3 of 8 left, bullets 0 to 2 are ready and bullet 3 is the first used one.
        if (c.ammo < c.clip)
        {
            EXPECT_EQ(bullets[c.ammo]->color(), hud->bulletUsedColor);
        }
        EXPECT_EQ(separator->enabled(), c.separatorOn);
        // Both indices are read after the separator has moved, so the shift it causes among the
        // later bullets does not disturb the comparison. The place is checked even while the
        // separator is off.
        EXPECT_EQ(separator->transform()->GetSiblingIndex(),
                  bullets[c.separatorAfter]->transform()->GetSiblingIndex() + 1);
    }
}

TEST_F(SniperHUDTest, AmmunitionIconsShowTheRunsToolsOnAllImagesButOne)
{
    // An entry without a colon is refused, and the map from BuildHud must survive that: the icons
    // expected below come from it.
    EXPECT_FALSE(hud->SetSceneProperty("rifleAmmoSprites", "fire"));
    // A reference to the run's own tool list, so the changes made here are what the HUD reads. It
    // is filled before SetupStart, which sets the icons.
    auto& tools = GameDataManager::instance()->chapterData().tools;
    tools.clear();
    for (const char* id : {"dmg", "fire", "ice", "zap", "acid", "nuke"})
    {
        Constants::ValueMap v{{"id", std::string(id)}, {"class", std::string("RifleDamageScale")}};
        tools.push_back(Constants::MakeTool("Constants+RifleDamageScale", v));
    }
    hud->SetupStart();
    std::vector<std::string> shown;
    for (const UI::Image* image : ammoTypes)
    {
        if (image->gameObject()->activeSelf())
        {
            shown.push_back(image->sprite()->name());
        }
    }
    // "dmg" has no icon; five tools have one, three images of four are used.
    EXPECT_EQ(shown, (std::vector<std::string>{"fire_icon", "ice_icon", "zap_icon"}));

    // PlayStart has to read the tools again; icons kept from SetupStart would still be showing.
    tools.clear();
    hud->PlayStart();
    for (const UI::Image* image : ammoTypes)
    {
        EXPECT_FALSE(image->gameObject()->activeSelf());
    }
}

TEST_F(SniperHUDTest, ReloadAndShotMetersAndTheMachineGunLook)
{
    hud->SetupStart();
    sniper.reloadLeft = 0.5f;
    sniper.shotLeft = 0.25f;
    // A time step of 0 shows that the meters follow the sniper's values and not the time passed:
    // 0.5 of 2 and 0.25 of 1 both fill a quarter.
    hud->PlayUpdate(0);
    EXPECT_TRUE(reloading->activeSelf());
    EXPECT_FLOAT_EQ(reloadMeter->fillAmount(), 0.25f);
    EXPECT_FLOAT_EQ(shotMeter->fillAmount(), 0.25f);
    sniper.reloadLeft = 0;
    // shotLeft is still 0.25 here, so a plain division would give infinity instead of an empty
    // meter.
    sniper.shot = 0;  // no division by a zero shot time
    hud->PlayUpdate(0);
    EXPECT_FALSE(reloading->activeSelf());
    EXPECT_FLOAT_EQ(shotMeter->fillAmount(), 0.0f);

    // The bullets' parent holds the separator too, so the machine gun look hides the whole group
    // with one switch.
    Engine::GameObject* ammo = bullets[0]->transform()->parent()->gameObject();
    sniper.machineGun = true;
    hud->PlayUpdate(0);
    EXPECT_FALSE(ammo->activeSelf());
    sniper.machineGun = false;
    hud->PlayUpdate(0);
    EXPECT_TRUE(ammo->activeSelf());
}

TEST_F(SniperHUDTest, AutoAimMeterFollowsItsResponseCurve)
{
    hud->SetupStart();
    EXPECT_FLOAT_EQ(aimMeter->fillAmount(), 0.0f);
    // The initial curve passes this value through unchanged, which makes the effect of the
    // replaced curve below visible.
    hud->SetAutoAimMeter(0.4f);
    EXPECT_FLOAT_EQ(aimMeter->fillAmount(), 0.4f);
    hud->autoAimCurve = Tween::Curve::Linear(0, 0, 0.5f, 1);  // full at half the aim time
    hud->SetAutoAimMeter(0.25f);
    EXPECT_FLOAT_EQ(aimMeter->fillAmount(), 0.5f);
    // Far past the end of the curve at 0.5, where the fill stays at 1.
    hud->SetAutoAimMeter(2);
    EXPECT_FLOAT_EQ(aimMeter->fillAmount(), 1.0f);
    hud->autoAimCircleMeter = nullptr;
    hud->SetAutoAimMeter(0.1f);  // no meter: nothing
    EXPECT_FLOAT_EQ(aimMeter->fillAmount(), 1.0f);
}

TEST_F(SniperHUDTest, ThermalFollowsTheRequestCountAndShakeKeepsTheLarger)
{
    Engine::GameObject* rigObject = Engine::GameObject::Create("Rig");
    auto* night = rigObject->AddComponent<Render::ImagePass>();
    auto* rig = rigObject->AddComponent<GameFlow::GameCamera>();
    rig->nightVision = night;
    rig->UpdateEffects();
    // No level controller: no thermal view.
    hud->SetupStart();
    hud->ShowThermal(true);
    hud->PlayUpdate(0);
    EXPECT_FALSE(rig->UsingNightVision());
    // Brings the request count back to zero, so the counting below starts clean once there is a
    // level.
    hud->ShowThermal(false);

    GameController* level = Engine::GameObject::Create("Level")->AddComponent<GameController>();
    level->gameCamera = rig;

    // Two requests stand for two gadgets running at once. The view stays until both are withdrawn,
    // so each true needs its own false.
    hud->ShowThermal(true);
    hud->ShowThermal(true);
    hud->PlayUpdate(0);
    EXPECT_TRUE(rig->UsingNightVision());
    hud->ShowThermal(false);
    hud->PlayUpdate(0);
    EXPECT_TRUE(rig->UsingNightVision());  // one gadget still runs
    hud->ShowThermal(false);
    hud->PlayUpdate(0);
    hud->PlayUpdate(0);
    EXPECT_FALSE(rig->UsingNightVision());
    // One pair for two overlapping requests: the zombies are told just when the count leaves zero
    // and returns to it. The request made without a level left no entry.
    EXPECT_EQ(zombies.heat, (std::vector<bool>{true, false}));

    hud->Show8BitRender(true);
    EXPECT_NE(rig->enabledMask & GameFlow::GameCamera::EightBit, 0u);

    // Amplitude and time are each kept at their larger value: 5 with 0.3 and then 2 with 1 give
    // amplitude 5 for a time of 1. After one update of 0.6 there is 0.4 left, and the second ends
    // the shake.
    hud->Shake(5, 0.3f);
    hud->Shake(2, 1);
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 5);
    EXPECT_FLOAT_EQ(hud->shakeTime(), 1);
    hud->PlayUpdate(0.6f);
    EXPECT_TRUE(hud->shaking());
    hud->PlayUpdate(0.6f);
    EXPECT_FALSE(hud->shaking());
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 0);
}

TEST_F(SniperHUDTest, PauseComesFromTheBackKeyAndFromLosingFocusInPlayOnly)
{
    GameStateManager* gsm = GameStateManager::instance();
    hud->SetupStart();

    // Outside play, losing focus does nothing.
    Input::System::AddFocusEvent(false);
    Engine::World::Step();
    EXPECT_FALSE(gsm->isPaused);
    Input::System::AddFocusEvent(true);
    Engine::World::Step();

    // The step turns the queued event into a key press for that frame, and PlayUpdate then has to
    // see it before another step replaces the frame's input.
    Input::System::AddBackKeyEvent();
    Engine::World::Step();
    hud->PlayUpdate(0);
    EXPECT_TRUE(gsm->isPaused);
    EXPECT_TRUE(options->activeSelf());
    hud->OnHUDPause(false);
    EXPECT_FALSE(gsm->isPaused);
    EXPECT_FALSE(options->activeSelf());

    // In play, losing focus opens the options and pauses; losing it again while paused
    // changes nothing.
    ASSERT_TRUE(EnterPlay());
    Input::System::AddFocusEvent(false);
    Engine::World::Step();
    EXPECT_TRUE(gsm->isPaused);
    EXPECT_TRUE(options->activeSelf());
    // Closed by hand while the game stays paused, so that a second reaction to losing focus would
    // show as the panel opening again.
    options->SetActive(false);
    Input::System::AddFocusEvent(true);
    Engine::World::Step();
    Input::System::AddFocusEvent(false);
    Engine::World::Step();
    EXPECT_FALSE(options->activeSelf());

    // Quit from the options closes them; the run's end through the states is covered by the
    // state machine's own tests.
    options->SetActive(true);
    hud->OnQuit();
    EXPECT_FALSE(options->activeSelf());
}

// The pause panel resumes: a back key, never the one that paused, and never the focus coming
// back.
TEST_F(SniperHUDTest, APauseIsResumedByTheNextBackKeyAndNotByRegainingTheFocus)
{
    // Gives the plain options object the panel's own behaviour, which the other tests leave out so
    // that nothing but the HUD reacts to the keys.
    options->AddComponent<FE::HUDOptions>();
    GameStateManager* gsm = GameStateManager::instance();
    hud->SetupStart();
    ASSERT_TRUE(EnterPlay());

    Input::System::AddBackKeyEvent();
    Engine::World::Step();
    hud->PlayUpdate(0);
    // Gives the open panel a frame of its own. If the key that paused were taken up again here,
    // the pause would already be over.
    Engine::World::Step();
    EXPECT_TRUE(gsm->isPaused);
    EXPECT_TRUE(options->activeSelf());
    Input::System::AddBackKeyEvent();
    Engine::World::Step();
    EXPECT_FALSE(gsm->isPaused);
    EXPECT_FALSE(options->activeSelf());

    Input::System::AddFocusEvent(false);
    Engine::World::Step();
    EXPECT_TRUE(gsm->isPaused);
    // Regaining focus must leave the pause to the player, so the panel stays open until the back
    // key below.
    Input::System::AddFocusEvent(true);
    Engine::World::Step();
    EXPECT_TRUE(gsm->isPaused);
    EXPECT_TRUE(options->activeSelf());
    Input::System::AddBackKeyEvent();
    Engine::World::Step();
    EXPECT_FALSE(gsm->isPaused);
}

// The player's pause stops the game clock: the level (a pausable scene, as the scene loader
// loads it) gets no frame step and its waits stand still, until the pause ends in a resume,
// a quit or the HUD's end.
TEST_F(SniperHUDTest, ThePlayersPauseStopsTheGameClockAndTheLevelUntilItEnds)
{
    hud->SetupStart();
    ASSERT_TRUE(EnterPlay());
    // The scene is described by a function that fills it. It is loaded additively to keep the HUD
    // and the level already there, and its name is unregistered once two frames have let the load
    // finish.
    Engine::SceneManager::Register(
        "pause-level", [](Engine::Scene)
        { Engine::GameObject::Create("Zombie")->AddComponent<LevelThing>(); });
    Engine::SceneManager::LoadScene("pause-level", Engine::LoadSceneMode::Additive);
    Engine::World::RunFrames(2);
    Engine::SceneManager::Unregister("pause-level");
    Engine::SceneManager::GetSceneByName("pause-level").SetPausable(true);
    Engine::GameObject* zombie = Engine::GameObject::Find("Zombie");
    ASSERT_NE(zombie, nullptr);
    LevelThing* thing = zombie->GetComponent<LevelThing>();
    thing->StartRoutine(thing->Wait());
    // 15 frames are half of the one second wait, so the pause falls in its middle.
    Engine::World::RunFrames(15);
    const float before = Engine::Time::time();
    const int updates = thing->updates;

    hud->OnHUDPause(true);
    // 150 frames would be five seconds of game time, far more than the wait still needs, so a
    // clock that kept running could not go unnoticed.
    Engine::World::RunFrames(150);
    EXPECT_EQ(Engine::Time::timeScale(), 0.0f);
    EXPECT_FLOAT_EQ(Engine::Time::time(), before);
    EXPECT_EQ(thing->updates, updates);
    EXPECT_FALSE(thing->waited);

    hud->OnHUDPause(false);
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
    ASSERT_TRUE(Engine::World::RunUntil([&] { return thing->waited; }, 30));
    // Half a second must remain after the resume. The tolerance of one and a half frames allows
    // for the wait ending on a frame boundary.
    EXPECT_NEAR(Engine::Time::time() - before, 0.5f, 1.5f / 30) << "the wait's other half";
    EXPECT_GT(thing->updates, updates);

    hud->OnHUDPause(true);
    hud->OnQuit();
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f) << "the way out runs on game time";

    // Destroying the HUD during a pause must give the time scale back, since nobody else would be
    // left to end the pause.
    hud->OnHUDPause(true);
    Engine::Destroy(root);
    Engine::World::Step();
    EXPECT_EQ(Engine::Time::timeScale(), 1.0f);
}

}  // namespace
