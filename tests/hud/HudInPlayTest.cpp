// The HUD scene over a built-in level in play, linked to the real sniper: gadget buttons
// pressed by touches, buttons bound as gadgets arrive, the rifle reticle following the
// sniper's reload and rage, and the sniper's calls reaching the HUD.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/ChapterDef.h"
#include "data/ToolDefs.h"
#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/HordeDefs.h"
#include "data/Sniper.h"
#include "effects/CameraEffects.h"
#include "effects/SharedShake.h"
#include "effects/AudioController.h"
#include "effects/SpotEffects.h"
#include "effects/StageVFX.h"
#include "enemies/EnemyComponents.h"
#include "enemies/GetawayVan.h"
#include "enemies/LootGoblin.h"
#include "enemies/TentacleSpawner.h"
#include "enemies/Thief.h"
#include "enemies/ThiefBase.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/GameFlowComponents.h"
#include "game/GamePlayer.h"
#include "game/GameStateManager.h"
#include "game/RifleSeries.h"
#include "game/SniperPlayer.h"
#include "game/SniperServices.h"
#include "frontend/SpriteBank.h"
#include "frontend/Widgets.h"
#include "gadgets/DiscoGadget.h"
#include "gadgets/GadgetComponents.h"
#include "hud/GadgetBtnSniper.h"
#include "hud/HUDOptions.h"
#include "hud/HUDRaceBar.h"
#include "hud/HUDRadar.h"
#include "hud/ProximityIndicator.h"
#include "hud/HUDReticle.h"
#include "hud/HUDVanHealth.h"
#include "hud/HealthBars.h"
#include "hud/HudComponents.h"
#include "hud/HudHooks.h"
#include "hud/HudLinks.h"
#include "hud/SniperHUD.h"
#include "hud/SniperHUDRPGReticle.h"
#include "platform/anim/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/input/TouchScript.h"
#include "platform/physics/Colliders.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

// Steps the level, the sniper and the HUD each unpaused frame, as the play state does.
class PlayDriver final : public Engine::Component
{
protected:
    void Update() override
    {
        if (GameStateManager::instance()->isPaused)
        {
            return;
        }
        const float dt = Engine::Time::deltaTime();
        if (GameController* level = GameController::instance())
        {
            level->PlayUpdate(dt);
        }
        if (SniperPlayer* sniper = SniperPlayer::instance())
        {
            sniper->PlayUpdate(dt);
        }
        if (FE::SniperHUD* hud = FE::SniperHUD::instance())
        {
            hud->PlayUpdate(dt);
        }
    }
};

// Stars by the van's health, as the profile counts them with thresholds 0.3, 0.6 and 0.9.
class VanStarCount final : public FE::HudStars
{
public:
    int GetCurrentStarsForVanHp(bool) const override
    {
        const GetawayVan* van = GetawayVan::instance();
        const float h = van != nullptr && van->maxHealth() > 0
                            ? static_cast<float>(van->currentHealth()) / van->maxHealth()
                            : 1.0f;
        return h >= 0.9f ? 3 : h >= 0.6f ? 2 : 1;
    }
};

// The profile's control settings as the pause panel reads them; it records what is stored.
class RecordingSettings final : public FE::HudProfile
{
public:
    std::vector<float> looks, taps;
    float lookSensitivity() const override { return 0.25f; }
    float tapSensitivity() const override { return 0.5f; }
    void SetLookSensitivity(float v) override { looks.push_back(v); }
    void SetTapSensitivity(float v) override { taps.push_back(v); }
    bool show3DRifle() const override { return false; }
};

class HudInPlayTest : public TestSupport::FreshWorld
{
protected:
    HudInPlayTest()
    {
        Input::System::Reset();
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        Effects::RegisterCameraEffectTypes();
        FE::RegisterHudComponentTypes();
        Effects::RegisterSpotEffectTypes();
        Gadgets::RegisterLevelSceneTypes();
        Constants::SniperRifles::Install();
        Constants::Load();
        Constants::GameGlobals::controlScheme = ControlScheme::TapToShootPinchToZoom;
        FE::HudLinks::Install();
        FE::HudStars::SetSource(&stars);
        FE::HudProfile::SetSource(&settings);

        EXPECT_TRUE(GamePlayer::AssemblePlayerList());
        Load("Docks", Engine::LoadSceneMode::Single);
        Load("hud_sniper", Engine::LoadSceneMode::Additive);
        level = GameController::instance();
        hud = FE::SniperHUD::instance();
        if (level == nullptr || hud == nullptr)
        {
            ADD_FAILURE() << "no level or no HUD";
            return;
        }
        const Engine::RoutineHandle setup = level->StartRoutine(level->SetupStart());
        EXPECT_TRUE(World::RunUntil([&] { return !setup.running(); }, 30));
        sniper = SniperPlayer::instance();
        if (sniper == nullptr)
        {
            ADD_FAILURE() << "no sniper";
            return;
        }
        sniper->gamePlayer->persona.gearID = "r_start";
        sniper->gamePlayer->persona.gearLevel = 0;
        sniper->enableAutoZoom = false;
        sniper->StartRoutine(sniper->SetupStart());
        hud->SetupStart();
        sniper->PlayStart();
        hud->PlayStart();
        GameObject::Create("Driver")->AddComponent<PlayDriver>();
        GameObject::Create("EventSystem")->AddComponent<UI::EventSystem>();
        Frames(15);  // the play contents fade in and take touches
    }
    ~HudInPlayTest() override
    {
        FE::HudSniper::SetSource(nullptr);
        FE::HudZombies::SetSource(nullptr);
        FE::HudStars::SetSource(nullptr);
        FE::HudProfile::SetSource(nullptr);
        SniperServices::SetSource(nullptr);
        SharedShake::amplitude = 0;
        Input::System::Reset();
        Constants::Sniper::loadRifles = nullptr;
    }

    static void Load(const char* scene, Engine::LoadSceneMode mode)
    {
        const auto op = Engine::SceneManager::LoadSceneAsync(scene, mode);
        EXPECT_TRUE(World::RunUntil([&] { return op->isDone(); }, 5)) << scene;
    }
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            World::Step();
        }
    }
    // A tap on the middle of the button's touch area, as a finger gives it.
    static void Tap(const FE::GadgetBtnSniper& button) { Tap(*button.actionButton->gameObject()); }
    static void Tap(const GameObject& button)
    {
        UI::Canvas::ForceUpdateCanvases();
        const UI::Rect r = button.GetComponent<UI::RectTransform>()->screenRect();
        const glm::vec2 at = r.min + 0.5f * r.size;
        const std::string x = std::to_string(static_cast<int>(at.x));
        const std::string y = std::to_string(static_cast<int>(at.y));
        std::vector<std::string> errors;
        const auto script =
            Input::TouchScript::Parse("frame 1 touch 0 began " + x + " " + y +
                                          "\nframe 3 touch 0 ended " + x + " " + y + "\n",
                                      errors);
        ASSERT_TRUE(script.has_value());
        Input::System::PlayScript(*script);
        Frames(5);
    }
    FE::GadgetBtnSniper& Button(std::size_t i) { return *hud->simpleGadgets.at(i).get(); }
    static int UsesOf(const std::string& gadget)
    {
        const auto& used = GameDataManager::instance()->waveData().gadgetsUsed;
        const auto it = used.find(gadget);
        return it == used.end() ? 0 : it->second;
    }

    VanStarCount stars;
    RecordingSettings settings;
    GameController* level = nullptr;
    FE::SniperHUD* hud = nullptr;
    SniperPlayer* sniper = nullptr;
};

TEST_F(HudInPlayTest, ATouchOnAReadyButtonFiresItsGadgetAndABusyOneRefusesIt)
{
    ASSERT_NE(sniper, nullptr);
    ASSERT_EQ(hud->simpleGadgets.size(), 3u);
    const int slot = sniper->AddGadget(-1, "gadget_rpg_explosive", 0);
    ASSERT_EQ(slot, 0);
    Frames(1);  // the button takes touches from its next play step
    FE::GadgetBtnSniper& button = Button(0);
    ASSERT_TRUE(button.actionButton);
    const GadgetSlot* held = sniper->GetGadget(0);
    ASSERT_NE(held, nullptr);
    EXPECT_FLOAT_EQ(held->coolDownPCT(), 0.0f);

    Tap(button);
    // The touch went to the button, not to the rifle: the gadget fired, no cartridge did.
    EXPECT_EQ(UsesOf("gadget_rpg_explosive"), 1);
    EXPECT_EQ(sniper->shotCount(), 0);
    EXPECT_FALSE(sniper->GadgetLoaded());
    held = sniper->GetGadget(0);
    ASSERT_NE(held, nullptr);
    EXPECT_GT(held->coolDownPCT(), 0.9f);
    EXPECT_FALSE(button.selected());
    // The overlay and the countdown show the cooldown.
    ASSERT_TRUE(button.cooldown);
    EXPECT_GT(button.cooldown->fillAmount(), 0.9f);
    ASSERT_TRUE(button.cooldownTimerObj);
    EXPECT_TRUE(button.cooldownTimerObj->activeSelf());
    EXPECT_EQ(button.cooldownTimer->text(), "15");

    // Cooling down: a second touch loads nothing.
    Tap(button);
    EXPECT_EQ(UsesOf("gadget_rpg_explosive"), 1);
    EXPECT_EQ(sniper->LoadedGadgetIndex(), -1);

    // Jammed gadgets take no touch, whatever the cooldown.
    sniper->GetGadget(0)->coolDownTimer = 0;
    sniper->SetGadgetsJammed(true);
    Frames(2);
    EXPECT_FALSE(button.buttonEnabled());
    EXPECT_FALSE(button.actionButton->interactable);
    Tap(button);
    EXPECT_EQ(UsesOf("gadget_rpg_explosive"), 1);
    sniper->SetGadgetsJammed(false);
    Frames(2);
    EXPECT_TRUE(button.buttonEnabled());
    Tap(button);
    EXPECT_EQ(UsesOf("gadget_rpg_explosive"), 2);
}

// The pause panel: the pause button opens it and stops the wave, the back key resumes without
// keeping the sliders, continue keeps them, and the run's tools are listed once each.
TEST_F(HudInPlayTest, ThePausePanelStopsTheWaveListsTheToolsAndResumesWithOrWithoutKeeping)
{
    ASSERT_NE(sniper, nullptr);
    ASSERT_TRUE(hud->optionsButton);
    FE::HUDOptions* panel = hud->options->GetComponent<FE::HUDOptions>();
    ASSERT_NE(panel, nullptr);
    Constants::LoadToolDefs();
    for (const char* id : {"tool_damage", "tool_clip", "tool_van_health"})
    {
        const auto tool = Constants::FindToolById(id, 0);
        ASSERT_NE(tool, nullptr) << id;
        EXPECT_TRUE(GameDataManager::instance()->AddTool(tool));
    }
    GameStateManager* gsm = GameStateManager::instance();
    Tap(*hud->optionsButton);
    const float timer = level->gameTimer;
    EXPECT_TRUE(gsm->isPaused);
    EXPECT_TRUE(hud->options->activeSelf());
    EXPECT_EQ(sniper->shotCount(), 0) << "the touch went to the button, not to the rifle";
    ASSERT_TRUE(panel->lookSensitivity && panel->continueButton && panel->toolsList);
    EXPECT_FLOAT_EQ(panel->lookSensitivity->value(), 0.25f);
    const auto& entries = panel->toolsList->entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->tool()->id, "tool_damage");
    EXPECT_EQ(entries[2]->tool()->id, "tool_van_health");
    EXPECT_TRUE(entries[2]->gameObject()->activeInHierarchy());
    Frames(30);
    EXPECT_FLOAT_EQ(level->gameTimer, timer) << "the wave's clock stands while paused";

    // The back key resumes and keeps nothing.
    panel->lookSensitivity->SetValue(0.9f);
    Input::System::AddBackKeyEvent();
    Frames(2);
    EXPECT_FALSE(gsm->isPaused);
    EXPECT_FALSE(hud->options->activeSelf());
    EXPECT_TRUE(settings.looks.empty());
    Frames(3);
    EXPECT_GT(level->gameTimer, timer);

    // Paused again, the list is the same entries; continue keeps the sliders and resumes.
    Tap(*hud->optionsButton);
    ASSERT_TRUE(gsm->isPaused);
    EXPECT_EQ(panel->toolsList->entries.size(), 3u);
    EXPECT_FLOAT_EQ(panel->lookSensitivity->value(), 0.25f);
    panel->lookSensitivity->SetValue(0.75f);
    Tap(*panel->continueButton->gameObject());
    EXPECT_FALSE(gsm->isPaused);
    EXPECT_FALSE(hud->options->activeSelf());
    EXPECT_EQ(settings.looks, std::vector<float>{0.75f});
    EXPECT_EQ(settings.taps.size(), 1u);
}

TEST_F(HudInPlayTest, AGadgetArrivingOnTheWheelIsBoundToItsButtonAndEmptySlotsAreMarked)
{
    ASSERT_NE(sniper, nullptr);
    // No gadget at all: no button and no empty-slot marker shows.
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(Button(i).gameObject()->activeSelf()) << i;
        EXPECT_FALSE(hud->gadgetEmptySlots.at(i)->activeSelf()) << i;
    }
    UI::Sprite::Create("icon_gadget_turret", {64, 64});
    ASSERT_EQ(sniper->AddGadget(1, "gadget_turret", 1), 1);
    FE::GadgetBtnSniper& button = Button(1);
    EXPECT_TRUE(button.gameObject()->activeSelf());
    ASSERT_TRUE(button.gadgetSlot());
    EXPECT_EQ(button.gadgetSlot()->productID(), "gadget_turret");
    EXPECT_EQ(button.gadgetIndex(), 1);
    EXPECT_EQ(button.buttonExtra, "gadget_turret");
    ASSERT_TRUE(button.image);
    ASSERT_NE(button.image->sprite(), nullptr);
    EXPECT_EQ(button.image->sprite()->name(), "icon_gadget_turret");
    ASSERT_TRUE(button.levelBackground);
    EXPECT_EQ(button.levelBackground->color(), button.levelColours.at(1));
    EXPECT_FALSE(Button(0).gadgetSlot());

    // The same product again is raised a level in its slot; the button follows the new slot,
    // whose cooldown the wheel runs.
    ASSERT_EQ(sniper->AddGadget(-1, "gadget_turret", 0), 1);
    ASSERT_EQ(sniper->GetGadget(1)->constData->level(), 2);
    EXPECT_EQ(button.gadgetSlot().get(), sniper->GetGadget(1));
    EXPECT_EQ(button.levelBackground->color(), button.levelColours.at(2));

    // The next play start marks the slots without a gadget.
    hud->PlayEnd();
    hud->PlayStart();
    EXPECT_TRUE(hud->gadgetEmptySlots[0]->activeSelf());
    EXPECT_FALSE(hud->gadgetEmptySlots[1]->activeSelf());
    EXPECT_TRUE(hud->gadgetEmptySlots[2]->activeSelf());
    EXPECT_FALSE(Button(0).gameObject()->activeSelf());
    EXPECT_TRUE(Button(1).gameObject()->activeSelf());
}

TEST_F(HudInPlayTest, TheReticleFollowsTheRiflesReloadAndRage)
{
    ASSERT_NE(sniper, nullptr);
    // The rifle's icon comes from the HUD scene's sprite bank.
    ASSERT_TRUE(hud->rifleIcon && hud->rifleSprites);
    ASSERT_NE(hud->rifleIcon->sprite(), nullptr);
    EXPECT_EQ(hud->rifleIcon->sprite()->name(), sniper->rifle()->icon());
    EXPECT_EQ(hud->rifleIcon->sprite(), hud->rifleSprites->FindSprite(sniper->rifle()->icon()));

    const Engine::Transform* reticle = hud->reticleCore->transform()->parent();
    FE::HUDReticle* looks = reticle->gameObject()->GetComponent<FE::HUDReticle>();
    ASSERT_NE(looks, nullptr);
    ASSERT_TRUE(looks->framesGroup && looks->reloadGroup && looks->rifle && looks->rageRing);
    // The ring is drawn from its mesh data; the reload meter turns its lead with the fill.
    ASSERT_TRUE(looks->rageRing->data && looks->rageRing->data->HasMeshData());
    ASSERT_TRUE(hud->reloadTimeCircleMeter && hud->reloadTimeCircleMeter->meterLead);
    const glm::vec3 idle = looks->rifleIdle->transform()->position();
    const glm::vec3 reloadingAt = looks->rifleReloading->transform()->position();
    ASSERT_NE(idle, reloadingAt);
    EXPECT_EQ(looks->rifle->transform()->position(), idle);

    sniper->StartReload(1.0f);
    Frames(15);
    ASSERT_TRUE(sniper->reloading());
    EXPECT_FLOAT_EQ(looks->framesGroup->alpha, 1.0f);
    EXPECT_FLOAT_EQ(looks->reloadGroup->alpha, 0.0f);
    EXPECT_EQ(looks->rifle->transform()->position(), reloadingAt);
    EXPECT_TRUE(hud->reloadTimeCircleMeter->showing());
    EXPECT_LT(hud->reloadTimeCircleMeter->meterLead->transform()->up().y, 0.99f);  // turned
    ASSERT_TRUE(World::RunUntil([&] { return !sniper->reloading(); }, 300));
    Frames(15);
    EXPECT_FLOAT_EQ(looks->framesGroup->alpha, 0.0f);
    EXPECT_FLOAT_EQ(looks->reloadGroup->alpha, 1.0f);
    EXPECT_EQ(looks->rifle->transform()->position(), idle);

    EXPECT_FALSE(looks->rageRing->gameObject()->activeSelf());
    sniper->BeginRage();
    Frames(10);
    EXPECT_TRUE(looks->rageRing->gameObject()->activeSelf());
    EXPECT_NE(looks->rageRing->color(), looks->rageDefaultColor);  // pulsing towards rage
    sniper->ForceEndRage();
    Frames(2);
    EXPECT_FALSE(looks->rageRing->gameObject()->activeSelf());
    EXPECT_EQ(looks->rageRing->color(), looks->rageDefaultColor);
}

// The reticle graphic is the level asset set's mesh of the rifle's reticle index, picked again
// at each set-up; an index the asset set has no mesh for leaves the graphic as it was.
TEST_F(HudInPlayTest, TheReticleGraphicIsTheMeshOfTheRiflesReticle)
{
    ASSERT_NE(sniper, nullptr);
    ASSERT_TRUE(hud->reticleMesh);
    const RiflePtr rifle = sniper->rifle();
    ASSERT_NE(rifle, nullptr);
    ASSERT_TRUE(hud->reticleMesh->data);
    EXPECT_EQ(hud->reticleMesh->data->name(), "Reticle" + std::to_string(rifle->reticle));
    for (const int reticle : {3, 1, 0, 2})
    {
        rifle->reticle = reticle;
        hud->SetupStart();
        ASSERT_TRUE(hud->reticleMesh->data) << reticle;
        EXPECT_EQ(hud->reticleMesh->data->name(), "Reticle" + std::to_string(reticle));
        EXPECT_TRUE(hud->reticleMesh->data->HasMeshData()) << reticle;
    }
    rifle->reticle = 9;
    hud->SetupStart();
    ASSERT_TRUE(hud->reticleMesh->data);
    EXPECT_EQ(hud->reticleMesh->data->name(), "Reticle2");
}

// The HUD's own camera draws the interface and maps its positions; the sniper aims through the
// level's camera, through the point of the level's view that lies under the reticle centre.
TEST_F(HudInPlayTest, TheHudCameraMapsTheReticleAndTheLevelsCameraAimsThroughIt)
{
    ASSERT_NE(sniper, nullptr);
    const Render::Camera* hudCamera = hud->camera.get();
    ASSERT_NE(hudCamera, nullptr) << "the HUD scene's camera";
    const auto* canvas = hud->GetComponent<UI::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->renderMode, UI::RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(canvas->worldCamera.get(), hudCamera);
    const Render::Camera* levelCamera = level->gameCamera->mainCamera.get();
    ASSERT_NE(levelCamera, nullptr);
    EXPECT_EQ(Render::Camera::main(), levelCamera);
    EXPECT_FALSE(hudCamera->isMain());

    // The centre point stands in the middle of its scaler, which the rifle's accuracy sizes.
    auto* centre = hud->reticleCenterScaler->GetComponent<UI::RectTransform>();
    ASSERT_NE(centre, nullptr);
    struct Case
    {
        Input::ScreenFacts screen;
        glm::vec2 offset;  // of the reticle centre, in pixels
    };
    const Case cases[] = {
        {{}, {0, 0}},
        {{}, {150, -60}},
        {{1280, 720, 320, {0, 0, 1280, 720}}, {-40, 90}},
    };
    for (const Case& c : cases)
    {
        Input::System::SetScreen(c.screen);
        hud->SetupStart();
        centre->anchoredPosition = c.offset;
        UI::Canvas::ForceUpdateCanvases();
        const glm::vec2 size(c.screen.width, c.screen.height);
        const glm::vec2 expected = (0.5f * size + c.offset) / size;
        const glm::vec3 viewport = hud->getReticleCenter();
        EXPECT_NEAR(viewport.x, expected.x, 1e-4f) << c.screen.width << " " << c.offset.x;
        EXPECT_NEAR(viewport.y, expected.y, 1e-4f) << c.screen.width << " " << c.offset.y;
        const Render::Ray aim = sniper->LookRay();
        const Render::Ray through = levelCamera->ViewportPointToRay({expected.x, expected.y, 0});
        EXPECT_NEAR(glm::distance(aim.direction, through.direction), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(aim.origin, through.origin), 0.0f, 1e-3f);
    }
    centre->anchoredPosition = {0, 0};
    Input::System::SetScreen({});
}

// The disco gadget shows and hides the HUD's disco: its sound cue and the level's party lights.
TEST_F(HudInPlayTest, TheHudsDiscoSoundsItsCueAndShowsThenHidesTheLevelsPartyLights)
{
    ASSERT_TRUE(hud->discoFoley) << "the HUD scene's disco sound";
    ASSERT_NE(level->discoPartyVFX(), nullptr);
    auto* party = level->discoPartyVFX()->GetComponent<DiscoPartyVFX>();
    ASSERT_TRUE(party && !party->lights.empty());
    const GameObject* light = party->lights[0]->gameObject();
    const auto sounding = [](std::string_view clip)
    {
        const AudioController* audio = AudioController::Find();
        for (const AudioState& state : audio != nullptr ? audio->activeSources()
                                                        : std::vector<AudioState>{})
        {
            const Audio::Source* source = state.source.get();
            if (source != nullptr && source->clip != nullptr && source->clip->name() == clip &&
                source->isPlaying())
            {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(sounding("disco_loop"));
    EXPECT_FALSE(light->activeSelf());

    hud->ShowDisco();
    Frames(1);
    EXPECT_TRUE(sounding("disco_loop"));
    EXPECT_TRUE(light->activeSelf());
    hud->HideDisco();
    Frames(60);
    EXPECT_FALSE(light->activeSelf());
}

// The disco overlay dances while its "show" is on; each level's set-up hides it with "show"
// off, and the end of play hides it.
TEST_F(HudInPlayTest, TheDiscoOverlayDancesOnShowAndSetUpAndPlayEndHideIt)
{
    GameObject* disco = hud->discoObject.get();
    Anim::Animator* animator = hud->discoAnimator.get();
    ASSERT_TRUE(disco != nullptr && animator != nullptr) << "the HUD scene's disco";
    EXPECT_FALSE(disco->activeSelf());
    const auto state = [&] { return animator->GetCurrentAnimatorStateInfo(0); };

    disco->SetActive(true);
    animator->SetBool("show", true);
    Frames(30);
    EXPECT_TRUE(state().IsName("Dance"));
    animator->SetBool("show", false);
    Frames(30);
    EXPECT_TRUE(state().IsName("Hidden"));

    animator->SetBool("show", true);
    hud->SetupStart();
    EXPECT_FALSE(disco->activeSelf());
    EXPECT_FALSE(animator->GetBool("show"));

    hud->PlayStart();
    disco->SetActive(true);
    hud->PlayEnd();
    EXPECT_FALSE(disco->activeSelf());
}

TEST_F(HudInPlayTest, TheHudReadsTheSniperAndTheSniperReachesTheHud)
{
    ASSERT_NE(sniper, nullptr);
    ASSERT_EQ(sniper->GetAmmoClip(), 5);
    ASSERT_TRUE(sniper->DoFire(false).has_value());
    Frames(1);
    // Five cartridges, one spent; the sixth bullet image is not part of the clip.
    for (int i = 0; i < 6; ++i)
    {
        const UI::Image* bullet = hud->bullets.at(static_cast<std::size_t>(i)).get();
        EXPECT_EQ(bullet->enabled(), i < 5) << i;
        if (i < 5)
        {
            EXPECT_EQ(bullet->color(), i < 4 ? hud->bulletReadyColor : hud->bulletUsedColor) << i;
        }
    }
    // The sniper's aim goes through the HUD's reticle centre.
    EXPECT_EQ(SniperServices::ReticleCenter(), glm::vec2(hud->getReticleCenter()));

    // A stun shakes the HUD.
    EXPECT_FALSE(hud->shaking());
    sniper->Stunned(1.0f);
    EXPECT_TRUE(hud->shaking());
    EXPECT_FLOAT_EQ(SharedShake::amplitude, SniperPlayer::kHudShakeStrength);

    // The retro looks reach the level's game camera; turning one off turns both off.
    GameFlow::GameCamera* camera = level->gameCamera.get();
    ASSERT_NE(camera, nullptr);
    SniperServices* services = SniperServices::Source();
    services->ShowRetroLook(true, true);
    EXPECT_EQ(camera->enabledMask & GameFlow::GameCamera::EightBit, GameFlow::GameCamera::EightBit);
    services->ShowRetroLook(false, true);
    EXPECT_NE(camera->enabledMask & GameFlow::GameCamera::SixteenBit, 0u);
    services->ShowRetroLook(false, false);
    EXPECT_EQ(
        camera->enabledMask & (GameFlow::GameCamera::EightBit | GameFlow::GameCamera::SixteenBit),
        0u);

    // Thermal requests are counted by the HUD, whose play step switches the view.
    services->ShowThermal(true);
    EXPECT_EQ(hud->showThermalCount(), 1);
    Frames(1);
    EXPECT_NE(camera->enabledMask & GameFlow::GameCamera::NightVision, 0u);
    services->ShowThermal(false);
    EXPECT_EQ(hud->showThermalCount(), 0);

    // A headshot streak at a threshold shows its callout.
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    ASSERT_NE(chapter, nullptr);
    chapter->allowCallouts = true;
    const std::vector<std::int32_t> thresholds{3, 5};
    services->CheckCallout(SniperServices::Callout::ConsecutiveHeadshots, 5, thresholds, true);
    EXPECT_TRUE(hud->calloutsText->gameObject()->activeSelf());

    // Auto zoom from the HUD's toggle reaches the sniper.
    hud->ToggleAutoZoom(true);
    EXPECT_TRUE(sniper->enableAutoZoom);
    hud->ToggleAutoZoom(false);
    EXPECT_FALSE(sniper->enableAutoZoom);
}

// A blast that shakes the camera moves the HUD's shaking elements by the shared amplitude as
// it builds up, and they settle back where they were once the shake has died away.
TEST_F(HudInPlayTest, ABlastsCameraShakeMovesTheHudAndItSettlesBack)
{
    GameObject* ammo = hud->bulletsInfoGroup.get();
    ASSERT_NE(ammo, nullptr);
    const SharedShake* shake = ammo->GetComponent<SharedShake>();
    ASSERT_NE(shake, nullptr);
    const auto center = [&]
    {
        UI::Canvas::ForceUpdateCanvases();
        return ammo->GetComponent<UI::RectTransform>()->canvasRect().center();
    };
    const glm::vec2 rest = center();

    auto* blast = GameObject::Create("Blast")->AddComponent<StageVFX>();
    blast->cameraShake = true;
    blast->shakeIntensity = 10;
    blast->shakeTime = 0.8f;
    blast->TestPlay(1);
    ASSERT_FLOAT_EQ(SharedShake::amplitude, 10);
    float farthest = 0;
    while (blast->shaking())
    {
        Frames(1);
        const glm::vec2 off = center() - rest;
        const float reach = shake->smoothedAmplitude() * shake->multiplier;
        EXPECT_LE(std::abs(off.x), reach + 1e-3f);
        EXPECT_LE(std::abs(off.y), reach + 1e-3f);
        farthest = std::max({farthest, std::abs(off.x), std::abs(off.y)});
    }
    EXPECT_GT(farthest, 5.0f) << "the element followed the amplitude";
    EXPECT_FLOAT_EQ(SharedShake::amplitude, 0);
    ASSERT_TRUE(World::RunUntil([&] { return !shake->shaking(); }, 300));
    EXPECT_EQ(center(), rest);
}

TEST_F(HudInPlayTest, TheVanHealthBarAndStarsFollowTheVanAndShakeOnlyOnAChange)
{
    ASSERT_NE(sniper, nullptr);
    GetawayVan* van = GetawayVan::instance();
    ASSERT_NE(van, nullptr);
    // The run's van as a chapter start gives it.
    van->SetMaxHealth(1000);
    van->SetCurrentHealth(900);
    hud->PlayEnd();
    hud->PlayStart();
    FE::HUDVanHealth* bar = hud->vanHealthBar.get();
    FE::UIProgressStars* row = hud->vanStars.get();
    ASSERT_TRUE(bar != nullptr && row != nullptr && bar->healthBar && bar->hpText);
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(bar->healthBar->fillAmount(),
                    static_cast<float>(van->currentHealth()) / van->maxHealth());
    EXPECT_EQ(bar->hpText->text(), std::to_string(van->currentHealth()));
    EXPECT_FALSE(bar->lastTweenSeq);
    EXPECT_EQ(row->shownStars(), 3);

    const int half = van->maxHealth() / 2;
    van->SetCurrentHealth(half);
    Frames(1);
    EXPECT_FLOAT_EQ(bar->healthBar->fillAmount(), static_cast<float>(half) / van->maxHealth());
    EXPECT_EQ(bar->hpText->text(), std::to_string(half));
    EXPECT_EQ(row->shownStars(), 1);
    const Tween::Handle shake = bar->lastTweenSeq;
    EXPECT_TRUE(shake);
    Frames(1);
    EXPECT_EQ(bar->lastTweenSeq, shake);  // the same health shakes no more

    van->SetCurrentHealth(van->maxHealth());  // a repair shakes too
    Frames(1);
    EXPECT_NE(bar->lastTweenSeq, shake);
    EXPECT_EQ(row->shownStars(), 3);
}

TEST_F(HudInPlayTest, AReadyRocketMarksTheEnemyInSightWithItsKindsLockOn)
{
    ASSERT_NE(sniper, nullptr);
    ASSERT_TRUE(hud->explosiveReticle && hud->freezeReticle && hud->electricReticle);
    EXPECT_TRUE(FE::SniperHUD::IsInScope({960, 0, 0}));
    EXPECT_FALSE(FE::SniperHUD::IsInScope({900, 0, 400}));  // depth counts too

    const int explosive = sniper->AddGadget(-1, "gadget_rpg_explosive", 0);
    const int freeze = sniper->AddGadget(-1, "gadget_rpg_freeze", 0);
    ASSERT_GE(explosive, 0);
    ASSERT_GE(freeze, 0);
    sniper->GetGadget(freeze)->coolDownTimer = 100;  // cooling: its mark stays hidden

    // An enemy straight ahead, on the layer the sniper's shots hit.
    const Render::Ray ray = sniper->LookRay();
    GameObject* body = GameObject::Create("Enemy");
    body->SetLayer(Physics::Layers::NameToLayer("Pawns"));
    body->transform()->SetPosition(ray.origin + 30.0f * ray.direction);
    body->AddComponent<Physics::BoxCollider>()->SetSize({2, 2, 2});
    auto* enemy = body->AddComponent<ThiefBase>();
    enemy->health = enemy->maxHealth = 100;
    enemy->headBone = body->transform();
    // Without an aim point (no head collider, no hip bone) it cannot be shot, so not marked.
    Frames(25);  // past a search
    EXPECT_EQ(hud->targetedZombie.get(), nullptr);
    enemy->hipBone = body->transform();
    Frames(25);
    ASSERT_EQ(hud->targetedZombie.get(), enemy);
    EXPECT_TRUE(hud->explosiveReticle->showing());
    EXPECT_FALSE(hud->freezeReticle->showing());
    EXPECT_FALSE(hud->electricReticle->showing());
    const glm::vec3 mark = hud->explosiveReticle->transform()->position();
    EXPECT_NEAR(mark.x, 960.0f, 2.0f);
    EXPECT_NEAR(mark.y, 540.0f, 2.0f);

    // No rocket ready: no target, no mark.
    sniper->GetGadget(explosive)->coolDownTimer = 100;
    Frames(25);
    EXPECT_EQ(hud->targetedZombie.get(), nullptr);
    EXPECT_FALSE(hud->explosiveReticle->showing());
}

}  // namespace

namespace
{
// Zombies put by hand near the van, listed as the zombie registry lists started ones.
class HudZombiesTest : public HudInPlayTest
{
protected:
    ~HudZombiesTest() override
    {
        for (Thief* z : made)
        {
            std::erase(Thief::thieves(), z);
        }
    }
    template <class Kind = Thief>
    Thief* Zombie(glm::vec3 at, glm::vec3 head)
    {
        GameObject* body = GameObject::Create("Zombie" + std::to_string(made.size()));
        body->transform()->SetPosition(at);
        GameObject* headObject = GameObject::Create("Head");
        headObject->transform()->SetParent(body->transform());
        headObject->transform()->SetPosition(head);
        Thief* z = body->AddComponent<Kind>();
        z->health = z->maxHealth = 100;
        z->headBone = headObject->transform();
        Thief::thieves().push_back(z);
        made.push_back(z);
        return z;
    }
    std::vector<Thief*> made;
};

// The arrow at the zombie nearest the van hides while the scope shows it and points at it
// from the edge once it is out of sight, behind the camera too.
TEST_F(HudZombiesTest, TheZombieNearestTheVanHasAnArrowOnceTheScopeCannotShowIt)
{
    ASSERT_NE(sniper, nullptr);
    FE::ProximityIndicator* arrow = hud->closestThiefIndicator.get();
    ASSERT_NE(arrow, nullptr);
    const GetawayVan* van = GetawayVan::instance();
    ASSERT_NE(van, nullptr);
    const glm::vec3 v = van->transform()->position();
    const Render::Ray ray = sniper->LookRay();

    // In the sight line: no arrow.
    Thief* near = Zombie(v + glm::vec3(1, 0, 0), ray.origin + 30.0f * ray.direction);
    Zombie(v + glm::vec3(8, 0, 0), ray.origin + 30.0f * ray.direction);
    Frames(2);
    const auto found = hud->FindClosestZombieToVan();
    ASSERT_TRUE(found.has_value());
    EXPECT_NEAR(found->distanceToExit, 1.0f, 1e-4f);
    EXPECT_FALSE(arrow->gameObject()->activeSelf());

    // Behind the camera: the arrow shows, with the zombie's distance to the van.
    near->headBone->SetPosition(ray.origin - 10.0f * ray.direction);
    Frames(2);
    EXPECT_TRUE(arrow->gameObject()->activeSelf());
    EXPECT_NEAR(arrow->distance, 1.0f, 1e-4f);

    // Straight above the reticle: turned -90 degrees from its left-pointing art.
    near->headBone->SetPosition(ray.origin + 30.0f * ray.direction + glm::vec3(0, 40, 0));
    Frames(2);
    ASSERT_TRUE(arrow->gameObject()->activeSelf());
    const glm::vec3 left = arrow->transform()->localRotation() * glm::vec3(-1, 0, 0);
    EXPECT_NEAR(left.x, 0.0f, 1e-3f);
    EXPECT_NEAR(left.y, 1.0f, 1e-3f) << "the arrow points up";

    // Dead, it leaves the arrow to the next nearest.
    near->health = 0;
    Frames(2);
    const auto next = hud->FindClosestZombieToVan();
    ASSERT_TRUE(next.has_value());
    EXPECT_NEAR(next->distanceToExit, 8.0f, 1e-4f);
}

// The loot arrow points at the loot zombie alone, out of the scope's view, and not at the
// ordinary zombies around it.
TEST_F(HudZombiesTest, TheLootArrowPointsAtTheLootZombieAndAtNoOther)
{
    ASSERT_NE(sniper, nullptr);
    FE::ProximityIndicator* arrow = hud->closestLootGoblinIndicator.get();
    ASSERT_NE(arrow, nullptr);
    const GetawayVan* van = GetawayVan::instance();
    ASSERT_NE(van, nullptr);
    const glm::vec3 v = van->transform()->position();
    const Render::Ray ray = sniper->LookRay();
    const glm::vec3 behind = ray.origin - 10.0f * ray.direction;

    Zombie(v + glm::vec3(1, 0, 0), behind);
    Zombie(v + glm::vec3(2, 0, 0), behind);
    Frames(2);
    EXPECT_FALSE(arrow->gameObject()->activeSelf()) << "no loot zombie in play";

    Thief* loot = Zombie<LootGoblin>(v + glm::vec3(8, 0, 0), behind);
    Frames(2);
    EXPECT_TRUE(arrow->gameObject()->activeSelf());

    loot->headBone->SetPosition(ray.origin + 30.0f * ray.direction);
    Frames(2);
    EXPECT_FALSE(arrow->gameObject()->activeSelf()) << "the scope shows it";
}

// A threat within its threshold flashes once and pulses; leaving, the arrow fades back and
// the next approach flashes again.
TEST_F(HudZombiesTest, AnArrowPulsesWhileItsThreatIsNearAndFlashesOncePerApproach)
{
    auto* arrow = GameObject::Create("Arrow")->AddComponent<FE::ProximityIndicator>();
    arrow->distance = 4;
    Frames(1);
    EXPECT_TRUE(arrow->_inRange);
    EXPECT_FLOAT_EQ(arrow->_proximity, 0.2f);
    EXPECT_FLOAT_EQ(arrow->_colorLoc, 1.0f);  // a step of 1.7 reaches the top at once
    Frames(1);
    EXPECT_FLOAT_EQ(arrow->_colorLoc, 0.0f);
    arrow->distance = 1;
    Frames(1);
    EXPECT_FLOAT_EQ(arrow->_colorLoc, 0.8f);
    arrow->distance = 10;
    Frames(3);
    EXPECT_TRUE(arrow->_inRange) << "still fading back";
    Frames(4);  // 0.2 s
    EXPECT_FALSE(arrow->_inRange);
    EXPECT_FLOAT_EQ(arrow->_colorLoc, 0.0f);
}

// The radar lists every live enemy within its range of the van at its bearing from the
// sniper's view and its range from the van; the rest are not drawn.
TEST_F(HudZombiesTest, TheRadarShowsEachLiveEnemyInRangeAtItsBearingAndRange)
{
    ASSERT_NE(sniper, nullptr);
    FE::HUDRadar* radar = hud->radar.get();
    ASSERT_NE(radar, nullptr);
    EXPECT_FALSE(radar->gameObject()->activeSelf()) << "shown in the van-turret mode only";
    radar->gameObject()->SetActive(true);
    radar->SetupStart();
    ASSERT_EQ(radar->_dots.size(), 16u);
    const float radius = radar->_radarRadius;
    ASSERT_GT(radius, FE::HUDRadar::INNER_DISPLAY_RADIUS);
    const glm::vec3 v = GetawayVan::instance()->transform()->position();
    const glm::vec3 eye = sniper->LaunchPosition()->position();

    // Straight ahead of the view, 20 from the van; 20 to the side; one dead; one out of range.
    Zombie(glm::vec3(eye.x, 0, v.z + 20), {});
    Zombie(v + glm::vec3(-20, 0, 0), {});
    Zombie(v + glm::vec3(0, 0, 10), {})->health = 0;
    Zombie(v + glm::vec3(0, 0, 50.5f), {});
    radar->PlayUpdate(0.1f);
    int shown = 0;
    for (const auto& dot : radar->_dots)
    {
        shown += dot->gameObject()->activeSelf() ? 1 : 0;
    }
    EXPECT_EQ(shown, 2);

    // On screen (the parent turned with the view), the one ahead is straight up the radar at
    // its share of the range: its distance to the van, taken at the sniper's height.
    const float dy = eye.y - v.y;
    const float d = std::sqrt(20.0f * 20.0f + dy * dy);
    const glm::vec3 centre = radar->dotsPoolParent->transform()->position();
    const glm::vec3 ahead = radar->_dots[0]->transform()->position() - centre;
    EXPECT_NEAR(ahead.x, 0.0f, 0.5f);
    EXPECT_NEAR(glm::length(ahead), d / 50.0f * radius, 0.5f);
    EXPECT_GT(ahead.y, 0.0f);
    const glm::vec3 side = radar->_dots[1]->transform()->position() - centre;
    EXPECT_LT(side.x, 0.0f) << "a zombie to the sniper's left shows to the left";

    // The nearest enemy sets the pulse.
    EXPECT_NEAR(radar->pulseSpeed,
                glm::mix(radar->pulseSpeedMin, radar->pulseSpeedMax, 1.0f - d / 50.0f), 1e-4f);

    // Exactly at the rim is in range; just beyond is not.
    const float rim = std::sqrt(50.0f * 50.0f - dy * dy);
    FE::HUDRadar::Placement at;
    EXPECT_TRUE(radar->Place(v + glm::vec3(0, 3, rim - 1e-3f), at));
    EXPECT_NEAR(at.distance, 50.0f, 1e-3f);
    EXPECT_FALSE(radar->Place(v + glm::vec3(0, 0, rim + 0.01f), at));
}

// Racers fed by hand, as the chase's prey would feed them.
class HandRacers final : public FE::HudRacers
{
public:
    std::vector<Racer> list;
    void Racers(std::vector<Racer>& out) const override { out = list; }
};

// Each racer moves along the bar toward the van as it closes in, the nearest on top; one that
// leaves the game shows the dead face for a moment and its marker goes back to the pool.
// Racers on a route of their own stand at their share of it.
TEST_F(HudZombiesTest, TheRaceBarMovesEachRacerTowardTheVanAndMarksTheOnesGone)
{
    GameObject* root = GameObject::Create("Race");
    root->SetActive(false);
    root->AddComponent<UI::RectTransform>();
    root->AddComponent<UI::Canvas>();
    GameObject* faces = GameObject::Create("Faces");
    faces->transform()->SetParent(root->transform());
    faces->AddComponent<UI::RectTransform>()->sizeDelta = {400, 40};
    GameObject* marker = GameObject::Create("Marker");
    marker->transform()->SetParent(root->transform());
    marker->AddComponent<UI::Image>();
    marker->AddComponent<FE::HUDRaceMarker>();
    auto* bar = root->AddComponent<FE::HUDRaceBar>();
    EXPECT_TRUE(bar->SetSceneProperty("markerPrefab", "Marker"));
    EXPECT_TRUE(bar->SetSceneProperty("faceContainer", "Faces"));
    EXPECT_TRUE(bar->SetSceneProperty("deathShowTime", "1"));
    UI::Sprite* dead = UI::Sprite::Create("face_dead", {8, 8});
    EXPECT_TRUE(bar->SetSceneProperty("deadFace", "face_dead"));
    root->SetActive(true);
    UI::Canvas::ForceUpdateCanvases();
    bar->Configure();
    const float exit = bar->mainExitDistance();
    ASSERT_GT(exit, 0.0f) << "the level's spawn points lie away from the van";

    HandRacers racers;
    FE::HudRacers::SetSource(&racers);
    const glm::vec3 v = GetawayVan::instance()->transform()->position();
    int a = 0, b = 0;
    racers.list = {{&a, v + glm::vec3(exit, 0, 0), true, nullptr, std::nullopt},
                   {&b, v + glm::vec3(exit * 0.25f, 0, 0), true, nullptr, std::nullopt}};
    bar->PlayUpdate(0.1f);
    ASSERT_EQ(bar->racers().size(), 2u);
    FE::HUDRaceMarker* far = bar->racers().at(&a).get();
    FE::HUDRaceMarker* near = bar->racers().at(&b).get();
    EXPECT_NEAR(far->transform()->localPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(near->transform()->localPosition().x, 300.0f, 1e-2f);
    EXPECT_EQ(near->transform()->GetSiblingIndex(), faces->transform()->childCount() - 1);

    racers.list.pop_back();
    bar->PlayUpdate(0.1f);
    EXPECT_EQ(bar->racers().size(), 1u);
    EXPECT_EQ(near->faceIcon->sprite(), dead);
    bar->PlayUpdate(1.0f);  // its moment is over
    Frames(25);
    EXPECT_FALSE(near->gameObject()->activeSelf()) << "back in the pool";
    bar->Clear();
    EXPECT_TRUE(bar->racers().empty());

    // Racers that tell their own progress stand at it, whatever their distance to the van; the
    // one furthest along is on top, and a progress beyond the ends is held at the ends.
    int c = 0;
    racers.list = {{&a, v, true, nullptr, 0.25f},
                   {&b, v, true, nullptr, 1.5f},
                   {&c, v + glm::vec3(exit, 0, 0), true, nullptr, 0.5f}};
    bar->PlayUpdate(0.1f);
    ASSERT_EQ(bar->racers().size(), 3u);
    EXPECT_NEAR(bar->racers().at(&a)->transform()->localPosition().x, 100.0f, 1e-2f);
    EXPECT_NEAR(bar->racers().at(&b)->transform()->localPosition().x, 400.0f, 1e-2f);
    EXPECT_NEAR(bar->racers().at(&c)->transform()->localPosition().x, 200.0f, 1e-2f);
    EXPECT_EQ(bar->racers().at(&b)->transform()->GetSiblingIndex(),
              faces->transform()->childCount() - 1);
    bar->Clear();
    FE::HudRacers::SetSource(nullptr);
}

// The tentacle horde on the HUD: an arrow at each standing tentacle out of the scope, none at
// one that is down, and the wave's common health bar following the hits.
TEST_F(HudInPlayTest, TheHudPointsAtEachStandingTentacleAndShowsTheWavesCommonHealth)
{
    ASSERT_NE(sniper, nullptr);
    const Render::Ray ray = sniper->LookRay();
    for (const float side : {-3.0f, 3.0f})
    {
        GameObject* point = GameObject::Create("TentaclePoint");
        point->transform()->SetPosition(ray.origin - 10.0f * ray.direction + glm::vec3(side, 0, 0));
        point->AddComponent<TentacleSpawn>();
        level->tentacleSpawnPoints.emplace_back(point);
    }
    auto wave = std::make_shared<Constants::TentacleWaveDef>();
    for (int i = 0; i < 2; ++i)
    {
        auto def = std::make_shared<Constants::TentacleDef>();
        def->health = 100;
        def->hpDespawnThreshold = 50;
        def->respawnDelay = 5;
        def->hitRate = 100;
        wave->tentacles.push_back(def);
    }
    wave->globalHp = true;
    auto horde = std::make_shared<Constants::TentacleHordeDef>();
    horde->waves.push_back(wave);
    TentacleSpawner* spawner = TentacleSpawner::instance();
    spawner->Initialize();
    spawner->Spawn(horde);
    ASSERT_TRUE(World::RunUntil([&] { return spawner->tentacles.size() == 2; }, 30));
    Frames(2);
    ASSERT_EQ(hud->tentacleIndicators.size(), 2u);
    EXPECT_TRUE(hud->tentacleIndicators[0]->gameObject()->activeSelf());
    EXPECT_TRUE(hud->tentacleIndicators[1]->gameObject()->activeSelf());
    FE::GlobalHealthBar* bar = hud->globalHealthBar.get();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(bar->n, 1.0f);

    Tentacle* first = spawner->tentacles[0];
    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    shot.amount = 50;
    first->OnTakeDamage(shot);
    ASSERT_TRUE(World::RunUntil([&] { return first->Hidden(); }, 5));
    Frames(2);
    EXPECT_FLOAT_EQ(bar->n, 0.75f);
    EXPECT_FALSE(hud->tentacleIndicators[0]->gameObject()->activeSelf());
    EXPECT_TRUE(hud->tentacleIndicators[1]->gameObject()->activeSelf());
}

TEST(HudRadarSector, ADotBeyondTheInnerRadiusIsPinnedToTheSectorAtItsDistance)
{
    FE::HUDRadar radar;
    radar._radarRadius = 100;
    const auto at = [](float r, float degrees)
    {
        const float a = glm::radians(degrees);
        return glm::vec2(-r * std::sin(a), r * std::cos(a));  // counter-clockwise from up
    };
    const auto angle = [](glm::vec2 p)
    { return glm::degrees(std::atan2(-p.x, p.y)); };
    EXPECT_NEAR(angle(radar.PinToSector(at(100, 70), 0)), 50.0f, 1e-3f);
    EXPECT_NEAR(angle(radar.PinToSector(at(100, -70), 0)), -50.0f, 1e-3f);
    EXPECT_NEAR(angle(radar.PinToSector(at(100, 40), 0)), 40.0f, 1e-3f);
    EXPECT_NEAR(angle(radar.PinToSector(at(65, 170), 0)), 170.0f, 1e-3f) << "no limit inside";
    // Halfway out the limit is halfway between 90 and 50; the view's turn counts.
    EXPECT_NEAR(angle(radar.PinToSector(at(82.5f, 80), 0)), 70.0f, 1e-3f);
    EXPECT_NEAR(angle(radar.PinToSector(at(100, 30), 30)), 20.0f, 1e-3f);
}
}  // namespace
