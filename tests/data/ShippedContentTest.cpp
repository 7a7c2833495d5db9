// The shipped content against the code that reads it: every template builds, every name the
// level asset set gives resolves and the shot's traces and hit effect are all there, every
// zombie shows hit effects and casts a shadow, every level has barricades zombies attack and
// draws shadows, every animator parameter the zombies' code sets or reads exists with its kind
// in the controller of every template that code runs on, and every tool level the server may
// offer is a row of the tools table, every tool and gadget finds its icon, and every sound a
// scene names is a clip.

#include <gtest/gtest.h>
#include "HoldoutPaths.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/Levels.h"
#include "data/Constants.h"
#include "data/MapInfo.h"
#include "data/ToolDefs.h"
#include "data/GadgetData.h"
#include "effects/BlobShadow.h"
#include "effects/HitVFX.h"
#include "effects/ParticleTrigger.h"
#include "effects/RoundTracerEffect.h"
#include "enemies/AnimStateBehaviours.h"
#include "enemies/EnemyComponents.h"
#include "enemies/GetawayVan.h"
#include "enemies/GiantBossZombie.h"
#include "enemies/ScavengerBase.h"
#include "enemies/Thief.h"
#include "enemies/ThiefTemplates.h"
#include "enemies/ZombieBarricade.h"
#include "gadgets/GadgetComponents.h"
#include "game/GameAssets.h"
#include "game/GameFlowComponents.h"
#include "frontend/SpriteBank.h"
#include "hud/HudComponents.h"
#include "hud/SniperHUD.h"
#include "platform/anim/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/physics/Colliders.h"
#include "platform/render/Camera.h"
#include "platform/ui/Graphic.h"
#include "server/EconomyTables.h"
#include "support/FreshWorld.h"
#include "support/LevelSceneTypes.h"

namespace
{
namespace fs = std::filesystem;
using Anim::ParameterType;

const fs::path kSource = HOLDOUT_SOURCE_DIR;

std::string ReadSource(const fs::path& file)
{
    std::ifstream in(kSource / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The zombie's parameter constants: "kName" -> the parameter's name.
std::map<std::string, std::string> ParameterConstants()
{
    std::map<std::string, std::string> out;
    const std::string text = ReadSource("enemies/ThiefParam.h");
    const std::regex constant(R"re((k\w+) = Anim::StringToHash\("([^"]+)"\))re");
    for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it)
    {
        out[(*it)[1]] = (*it)[2];
    }
    return out;
}

// Every animator parameter a source file sets or reads, by name and kind: the zombie's
// constants and names written out alike.
std::map<std::string, ParameterType> ParametersUsedBy(const fs::path& file)
{
    static const std::map<std::string, ParameterType> kinds = {{"Trigger", ParameterType::Trigger},
                                                               {"Bool", ParameterType::Bool},
                                                               {"Float", ParameterType::Float},
                                                               {"Integer", ParameterType::Int}};
    static const std::map<std::string, std::string> constants = ParameterConstants();
    const std::string text = ReadSource(file);
    const std::regex call(R"re(\b(?:Set|Get|Reset)(Trigger|Bool|Float|Integer)\()re"
                          R"re((?:ThiefParam::(k\w+)|"([^"]+)"))re");
    std::map<std::string, ParameterType> out;
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
    {
        const std::string name = (*it)[2].matched ? constants.at((*it)[2].str()) : (*it)[3].str();
        out[name] = kinds.at((*it)[1]);
    }
    return out;
}

class ShippedContentTest : public TestSupport::FreshWorld
{
protected:
    ShippedContentTest()
    {
        Engine::SetAssetsFolder((kSource / "assets").string());
        GameFlow::RegisterComponentTypes();
        Enemies::RegisterComponentTypes();
        FE::RegisterHudComponentTypes();
        Gadgets::RegisterComponentTypes();
        RegisterAnimStateBehaviours();
        TestSupport::RegisterLevelSceneTypes();
    }
    ~ShippedContentTest() override { Engine::SetAssetsFolder({}); }

    // Every template file, built.
    static std::vector<Engine::GameObject*> Templates()
    {
        std::vector<Engine::GameObject*> out;
        for (const auto& entry : fs::directory_iterator(kSource / "assets/templates"))
        {
            const std::string name = entry.path().stem().string();
            Engine::GameObject* templ = Engine::Resources::Load(name);
            if (templ == nullptr)
            {
                const std::string file = "templates/" + entry.path().filename().string();
                EXPECT_TRUE(Engine::Resources::RegisterTemplateFile(name, file)) << file;
                templ = Engine::Resources::Load(name);
            }
            EXPECT_NE(templ, nullptr) << name;
            if (templ != nullptr)
            {
                out.push_back(templ);
            }
        }
        return out;
    }
};

TEST_F(ShippedContentTest, EveryTemplateAndEveryNameOfTheLevelAssetSetResolves)
{
    EXPECT_FALSE(Templates().empty());
    const auto text = Engine::Resources::LoadText(GameAssets::kFileName);
    ASSERT_TRUE(text);
    const std::unique_ptr<GameAssets> assets = GameAssets::Parse(*text);
    for (const auto& line : console.lines)
    {
        EXPECT_EQ(line.level, Engine::LogLevel::Log) << line.text;
    }
    // Every trace a shot can pick: by the rifle's trail, in rage, piercing, as a machine gun
    // and for each explosive round's effect.
    const std::pair<const char*, const GameAssets::Prefab*> traces[] = {
        {"bullet", &assets->bulletTracePrefab},    {"laser", &assets->laserTracePrefab},
        {"magic", &assets->magicTracePrefab},      {"rail", &assets->railTracePrefab},
        {"rage", &assets->rageTracePrefab},        {"machine gun", &assets->machinegunTracePrefab},
        {"frost", &assets->frostTracePrefab},      {"fire", &assets->fireTracePrefab},
        {"electric", &assets->electricTracePrefab}};
    for (const auto& [kind, trace] : traces)
    {
        ASSERT_TRUE(*trace) << kind << " trace";
        EXPECT_NE((*trace)->GetComponent<RoundTracerEffect>(), nullptr) << kind << " trace";
    }
    // The hit effect, with every effect its choice can pick.
    ASSERT_TRUE(assets->hitVFX);
    Engine::GameObject* hit = Engine::Instantiate(assets->hitVFX.get());
    ASSERT_NE(hit, nullptr);
    const HitVFX* fx = hit->GetComponent<HitVFX>();
    ASSERT_NE(fx, nullptr);
    for (std::size_t i = 0; i < fx->effects.size(); ++i)
    {
        EXPECT_TRUE(fx->effects[i] && fx->effects[i]->ps) << HitVFX::kEffectNames[i];
    }
}

TEST_F(ShippedContentTest, EveryZombieShowsItsHitsAndCastsAShadow)
{
    std::size_t zombies = 0;
    for (Engine::GameObject* templ : Templates())
    {
        // Zombies only: gadgets such as the rocket are pawns too, but show no hits.
        const ThiefBase* pawn = templ->GetComponent<ThiefBase>();
        if (pawn == nullptr)
        {
            continue;
        }
        ++zombies;
        EXPECT_TRUE(pawn->showHitVFX) << templ->name();
        const BlobShadow* shadow = templ->GetComponent<BlobShadow>();
        ASSERT_NE(shadow, nullptr) << templ->name();
        EXPECT_EQ(shadow->type, BlobShadowType::Thief) << templ->name();
    }
    EXPECT_GE(zombies, 6u);
}

TEST_F(ShippedContentTest, EveryLevelHasBarricadesAndDrawsShadows)
{
    Constants::SetLoadStep(Constants::LoadStep::Maps, &Constants::LoadMaps);
    Constants::LoadMaps();
    std::set<std::string> scenes;
    for (const auto& map : Constants::Maps)
    {
        scenes.insert(map->SceneFile);
    }
    ASSERT_EQ(scenes.size(), 5u);
    for (const std::string& scene : scenes)
    {
        SCOPED_TRACE(scene);
        const auto op = Engine::SceneManager::LoadSceneAsync(scene);
        ASSERT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
        Engine::World::Step();
        const Render::Camera* camera = Render::Camera::main();
        ASSERT_NE(camera, nullptr);
        EXPECT_NE(camera->GetComponent<BlobShadowRenderer>(), nullptr);
        ASSERT_NE(GetawayVan::instance(), nullptr);
        std::vector<BlobShadow*> vanShadows;
        GetawayVan::instance()->gameObject()->GetComponentsInChildren<BlobShadow>(vanShadows);
        EXPECT_EQ(vanShadows.size(), 1u);
        Engine::GameObject* container = Engine::GameObject::Find("Barricades");
        ASSERT_NE(container, nullptr);
        std::vector<ZombieBarricade*> barricades;
        container->GetComponentsInChildren<ZombieBarricade>(barricades);
        EXPECT_GE(barricades.size(), 1u);
        for (const ZombieBarricade* barricade : barricades)
        {
            EXPECT_TRUE(barricade->triggerCollider) << barricade->name();
            EXPECT_GE(barricade->barricadeStates.size(), 1u) << barricade->name();
            EXPECT_NE(barricade->barricadeBreak, nullptr) << barricade->name();
        }
    }
}

TEST_F(ShippedContentTest, EveryAnimatorParameterTheCodeUsesIsInTheControllerItRunsOn)
{
    // The code that drives each kind of animated object, by the component that marks it.
    std::map<std::string, ParameterType> thief;
    for (const auto& entry : fs::directory_iterator(kSource / "enemies"))
    {
        const std::string file = entry.path().filename().string();
        // State behaviours set the parameters of the controllers that name them; the crew
        // has a controller of its own.
        if (file.rfind("GiantBossZombie", 0) != 0 && file.rfind("AnimStateBehaviours", 0) != 0 &&
            file.rfind("ScavengerBase", 0) != 0)
        {
            thief.merge(ParametersUsedBy(fs::path("enemies") / file));
        }
    }
    ASSERT_TRUE(thief.contains("Rage"));
    const std::map<std::string, ParameterType> giant =
        ParametersUsedBy("enemies/GiantBossZombie.cpp");
    ASSERT_FALSE(giant.empty());
    const std::map<std::string, ParameterType> crew = ParametersUsedBy("enemies/ScavengerBase.cpp");
    ASSERT_TRUE(crew.contains("Jump"));

    std::set<std::string> checked;
    for (Engine::GameObject* templ : Templates())
    {
        const Anim::Animator* animator = templ->GetComponent<Anim::Animator>();
        if (animator == nullptr || !animator->runtimeAnimatorController())
        {
            continue;
        }
        const Anim::AnimatorController& controller =
            animator->runtimeAnimatorController()->definition();
        const std::map<std::string, ParameterType>* used =
            templ->GetComponent<GiantBossZombie>() != nullptr ? &giant
            : templ->GetComponent<Thief>() != nullptr         ? &thief
            : templ->GetComponent<ScavengerBase>() != nullptr ? &crew
                                                              : nullptr;
        if (used == nullptr)
        {
            continue;
        }
        checked.insert(templ->name());
        for (const auto& [name, type] : *used)
        {
            const int index = controller.FindParameter(Anim::StringToHash(name));
            EXPECT_GE(index, 0) << templ->name() << " (" << controller.name() << "): " << name;
            if (index >= 0)
            {
                const ParameterType actual =
                    controller.parameters()[static_cast<std::size_t>(index)].type;
                // A trigger may be read as a bool.
                EXPECT_TRUE(actual == type ||
                            (type == ParameterType::Bool && actual == ParameterType::Trigger))
                    << templ->name() << " (" << controller.name() << "): " << name;
            }
        }
    }
    EXPECT_TRUE(checked.contains("ThiefChar_Zombie_big"));
    EXPECT_TRUE(checked.contains("ThiefChar_Zombie_giant"));
    EXPECT_TRUE(checked.contains("Prey_Female"));
}

TEST_F(ShippedContentTest, EveryToolLevelTheServerMayOfferIsInTheToolsTable)
{
    Constants::InstallToolTableSteps();
    Constants::Load();
    const HoldoutServer::EconomyTables server = HoldoutServer::EconomyTables::Load();
    ASSERT_FALSE(server.toolPools.empty());
    for (const auto& [pool, tools] : server.toolPools)
    {
        for (const auto& tool : tools)
        {
            const std::int64_t top = server.TopToolLevel(tool.tool);
            EXPECT_GE(top, 0) << pool << ": " << tool.tool;
            for (std::int64_t level = 0; level <= top; ++level)
            {
                EXPECT_TRUE(Constants::FindToolById(tool.tool, static_cast<std::int32_t>(level)))
                    << pool << ": " << tool.tool << " level " << level;
            }
        }
    }
}

// The HUD's sprite bank holds the icon of every tool and gadget the tables name (the pause
// panel's tool list and the gadget buttons show them), and the HUD scene's table of ammunition
// icons covers every ammunition tool.
TEST_F(ShippedContentTest, EveryToolAndGadgetOfTheTablesFindsItsIcon)
{
    ASSERT_NE(FE::SpriteBank::Load("HudSprites"), nullptr);
    Constants::InstallToolTableSteps();
    Constants::Load();
    ASSERT_FALSE(Constants::ToolDefs.empty());
    std::vector<std::string> ammunition;
    for (const auto& [id, levels] : Constants::ToolDefs)
    {
        for (const Constants::ToolDefPtr& tool : levels)
        {
            EXPECT_NE(UI::Sprite::Find(tool->iconName), nullptr) << id << ": " << tool->iconName;
            const Constants::ToolDef* t = tool.get();
            if (dynamic_cast<const Constants::ExplosionAmmo*>(t) != nullptr ||
                dynamic_cast<const Constants::PiercingAmmo*>(t) != nullptr ||
                dynamic_cast<const Constants::Ricochet*>(t) != nullptr)
            {
                ammunition.push_back(id);
            }
        }
    }
    const auto gadgets = GadgetSeries::LoadGadgets("gadgets");
    ASSERT_FALSE(gadgets.empty());
    for (const auto& series : gadgets.Values())
    {
        for (int level = 0; level < series->NumLevels(); ++level)
        {
            GadgetDataPtr gadget;
            ASSERT_TRUE(series->TryGetGadget(level, gadget)) << series->ProductID << " " << level;
            EXPECT_NE(UI::Sprite::Find(gadget->icon()), nullptr)
                << series->ProductID << ": " << gadget->icon();
        }
    }

    ASSERT_FALSE(ammunition.empty());
    const auto op = Engine::SceneManager::LoadSceneAsync("hud_sniper", Engine::LoadSceneMode::Additive);
    ASSERT_TRUE(Engine::World::RunUntil([&] { return op->isDone(); }, 5));
    const FE::SniperHUD* hud = FE::SniperHUD::instance();
    ASSERT_NE(hud, nullptr);
    for (const std::string& id : ammunition)
    {
        EXPECT_NE(hud->rifleAmmoSprites.Get(id), nullptr) << id;
    }
}

// What the chapter results grant for a level and what the server pays for it are read from the
// same text; both must read all of it.
TEST_F(ShippedContentTest, EveryLevelsRewardIsGrantedAsTheServerPaysIt)
{
    Constants::Load();
    const HoldoutServer::EconomyTables server = HoldoutServer::EconomyTables::Load();
    ASSERT_FALSE(Constants::LevelDefs.empty());
    int rewarded = 0;
    for (const auto& level : Constants::LevelDefs)
    {
        std::map<std::string, std::int32_t> granted;
        EXPECT_TRUE(Constants::AddLevelRewards(level->rewardString, granted))
            << "level " << level->level << ": " << level->rewardString;
        const auto paid = server.RewardsOfLevels(level->level - 1, level->level);
        EXPECT_EQ(granted["cash"], paid.cash) << "level " << level->level;
        EXPECT_EQ(granted["gold"], paid.gold) << "level " << level->level;
        EXPECT_EQ(granted.size(), 2u) << "only cash and gold: " << level->rewardString;
        rewarded += granted["cash"] + granted["gold"] > 0 ? 1 : 0;
    }
    EXPECT_GT(rewarded, 0);
}

// Every sound a scene or template names for a component to play is a clip of the clip table:
// a missing one is logged as an error each time it would play.
TEST_F(ShippedContentTest, EverySoundAScreenOrTemplateNamesIsAClip)
{
    const std::regex sound(R"re(\b(\w*(?:Sound|Cue)|foley)=(\w+))re");
    int named = 0;
    for (const char* folder : {"assets/scenes", "assets/templates"})
    {
        for (const auto& entry : fs::directory_iterator(kSource / folder))
        {
            const std::string text = ReadSource(entry.path().lexically_relative(kSource));
            for (std::sregex_iterator it(text.begin(), text.end(), sound), end; it != end; ++it)
            {
                ++named;
                EXPECT_NE(Audio::Clip::Load((*it)[2].str()), nullptr)
                    << entry.path().filename().string() << ": " << (*it)[0];
            }
        }
    }
    EXPECT_GT(named, 0);
}

}  // namespace
