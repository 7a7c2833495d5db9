// Status effects shown on real zombies of a level.

#include <gtest/gtest.h>

#include "data/AreaEffectDef.h"
#include "data/ZombieDefs.h"
#include "effects/MeshBasedVFX.h"
#include "effects/StatusEffectVfx.h"
#include "enemies/MaskAsset.h"
#include "enemies/Thief.h"
#include "enemies/ZombieLevel.h"
#include "foundation/ResourceManager.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/GamePlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/Colliders.h"

namespace
{
class ThiefLooksTest : public TestSupport::ZombieLevel
{
protected:
    ThiefLooksTest()
    {
        assets = LoadAssets();
        EXPECT_NE(assets, nullptr);
        Play();
    }
    // A fresh zombie under an electric effect of `seconds`, its zapped look shown.
    Thief* Zapped(float seconds)
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 87}, 0);
        Engine::World::Step();
        auto electric = std::make_shared<Constants::AreaEffectDef>();
        electric->type = AreaEffectType::Electric;
        electric->duration = seconds;
        z->effects.emplace_back(electric);
        z->ShowFx(EffectType::Zapped);
        return z;
    }
    // The live copies of the template in the scene (pooled copies are inactive).
    static int Shown(const Engine::Transform& bone, const std::string& name)
    {
        int n = 0;
        for (std::size_t i = 0; i < bone.childCount(); ++i)
        {
            const Engine::GameObject* c = bone.GetChild(i)->gameObject();
            n += c->activeInHierarchy() && c->name().starts_with(name) ? 1 : 0;
        }
        return n;
    }
    // Makes the mask asset of the name and puts it in the resource manager's cache.
    MaskAsset* CacheMask(const std::string& name, bool showHead)
    {
        MaskAsset* made = nullptr;
        Engine::Resources::RegisterAddress(name,
                                           [&made, showHead](const std::string& address)
                                           {
                                               auto mask = std::make_unique<MaskAsset>(address);
                                               mask->_showHead = showHead;
                                               made = mask.get();
                                               return Engine::Resources::Keep(std::move(mask));
                                           });
        bool done = false;
        resources.FetchObjectAsync(
            name, [&done](Engine::Object*) { done = true; }, true);
        EXPECT_TRUE(Engine::World::RunUntil([&] { return done; }, 2));
        return made;
    }
    // A zombie whose participant wears the mask.
    Thief* Masked(const std::string& templ, const std::string& maskId, glm::vec3 at)
    {
        Thief* z = Spawn("walker", templ, 0, at, 0);
        GamePlayer::FindPlayerWithPlayerID(z->_thiefPlayerID)->persona.maskID = maskId;
        Engine::World::Step();
        return z;
    }

    GameAssets* assets = nullptr;
    ResourceManager resources;
};

TEST_F(ThiefLooksTest, MaskIsTheCachedAssetOfItsTableNameOnTheHead)
{
    ASSERT_EQ(ResourceManager::instance(), &resources);
    MaskAsset* hockey = CacheMask("Mask_Hockey", false);
    MaskAsset* hockeyFemale = CacheMask("Mask_Hockey_female", true);
    ASSERT_NE(hockey, nullptr);
    ASSERT_TRUE(Constants::FindMask("mask_hockey")->hasFemaleVariant);

    Thief* male = Masked("ThiefChar_maleZombie", "mask_hockey", {-3, 0, 87});
    Thief* female = Masked("ThiefChar_female_Zombie", "mask_hockey", {3, 0, 87});
    ASSERT_TRUE(male->_mask);
    EXPECT_EQ(male->maskAsset, hockey);
    EXPECT_EQ(female->maskAsset, hockeyFemale);
    EXPECT_EQ(male->_mask->name(), "mask_hockey");
    EXPECT_EQ(male->_mask->transform()->parent(), male->headBone);
    EXPECT_EQ(male->_mask->layer(), male->gameObject()->layer());
    EXPECT_TRUE(male->maskRenderer);
    EXPECT_TRUE(male->_concealmentMask.head);
    EXPECT_FALSE(female->_concealmentMask.head);

    // A head shot bursts the masked head: no head collider, no mask.
    male->headExplode = true;
    ASSERT_NE(male->headCollider(), nullptr);
    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    shot.amount = 1;
    shot.headshot = true;
    male->OnTakeDamage(shot);
    EXPECT_GT(male->health, 0);
    EXPECT_EQ(male->headCollider(), nullptr);
    EXPECT_FALSE(male->maskRenderer);
    Engine::World::Step();
    EXPECT_FALSE(male->_mask);
}

TEST_F(ThiefLooksTest, MissingOrOutsideMaskAssetLeavesTheZombieBare)
{
    // "mask_gas" names "Mask_Gas", which nothing cached.
    Thief* z = Masked("ThiefChar_maleZombie", "mask_gas", {0, 0, 87});
    EXPECT_FALSE(z->_mask);
    EXPECT_FALSE(z->maskRenderer);
    EXPECT_TRUE(console.ContainsError("Start: failed to load mask asset: Mask_Gas"));

    // A table cell that tries to leave the assets folder loads nothing, cached or not.
    CacheMask("../Mask_Skull", true);
    auto outside = std::make_shared<Constants::ThiefMask>(*Constants::FindMask("mask_skull"));
    outside->asset = "../Mask_Skull";
    z->maskInfo = outside;
    z->TrySetupMask();
    EXPECT_FALSE(z->_mask);
    EXPECT_TRUE(console.ContainsError("Start: failed to load mask asset: ../Mask_Skull"));
}

TEST_F(ThiefLooksTest, StatusEffectsLastAsLongAsTheZombiesAreaEffectOfTheirType)
{
    ASSERT_NE(assets, nullptr);
    Engine::GameObject* ice = Engine::GameObject::CreateTemplate("Freeze fx");
    Engine::GameObject* fire = Engine::GameObject::CreateTemplate("Fire fx");
    Engine::GameObject* hit = Engine::GameObject::CreateTemplate("Fire hit fx");
    assets->frozenFxPrefab = ice;
    assets->fireBurnFxPrefab = fire;
    assets->fireHitFxPrefab = hit;
    assets->fireHitFxDuration = 1.0f;
    Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 87}, 0);
    Engine::World::Step();
    Engine::Transform* chest = z->GetBoneTransform(Anim::HumanBodyBones::Chest);
    ASSERT_NE(chest, nullptr);

    // Without an area effect of its type the effect has no time: it goes back at once.
    z->ShowFx(EffectType::Frozen);
    EXPECT_EQ(Shown(*chest, "Freeze fx"), 1);
    Engine::World::RunFrames(2);
    EXPECT_EQ(Shown(*chest, "Freeze fx"), 0);

    auto burn = std::make_shared<Constants::AreaEffectDef>();
    burn->type = AreaEffectType::Fire;
    burn->duration = 3.0f;
    auto shortBurn = std::make_shared<Constants::AreaEffectDef>(*burn);
    shortBurn->duration = 1.5f;
    z->effects.emplace_back(shortBurn);
    z->effects.emplace_back(burn);
    z->ShowFx(EffectType::Burned);
    EXPECT_EQ(Shown(*chest, "Fire fx"), 1);
    EXPECT_EQ(Shown(*chest, "Fire hit fx"), 1);
    Engine::World::RunFrames(60);  // 2 s: the hit is over, the burn (the longer effect) is not
    EXPECT_EQ(Shown(*chest, "Fire fx"), 1);
    EXPECT_EQ(Shown(*chest, "Fire hit fx"), 0);
    Engine::World::RunFrames(35);
    EXPECT_EQ(Shown(*chest, "Fire fx"), 0);

    // Types without a row show nothing; details without a zombie fall back (logged).
    const std::size_t before = chest->childCount();
    z->ShowFlareGunFx();
    EXPECT_EQ(chest->childCount(), before);
    Thief::EffectDetails lone;
    EXPECT_FLOAT_EQ(lone.GetDuration(AreaEffectType::Freeze, 2.5f), 2.5f);
}
}  // namespace

namespace
{
TEST_F(ThiefLooksTest, ThermalViewReturnsEachZombieToItsOwnLookAndFadesTheDead)
{
    ASSERT_NE(assets, nullptr);
    assets->heatmapMaterial = std::make_shared<Render::Material>("Heat", "FX/Heat");
    const auto skin = std::make_shared<Render::Material>("Skin", "Zombie/Skin");
    skin->SetMainTexture(std::make_shared<Render::Texture>("Skin", 4, 4));
    std::vector<Thief*> zombies;
    for (float x : {-3.0f, 3.0f})
    {
        Thief* z = Spawn("walker", "ThiefChar_maleZombie", 0, {x, 0, 87}, 0);
        z->gameObject()->AddComponent<Render::SkinnedMeshRenderer>()->SetSharedMaterial(skin);
        zombies.push_back(z);
    }
    Engine::World::Step();
    Thief* frozen = zombies[1];
    for (Thief* z : zombies)
    {
        ASSERT_TRUE(z->characterRenderer);
        ASSERT_TRUE(z->standardMaterial());
        EXPECT_NE(z->standardMaterial(), skin);  // the level's own copy
        EXPECT_EQ(z->characterRenderer->sharedMaterial(), z->standardMaterial());
        ASSERT_TRUE(z->frozenMaterial());
        EXPECT_EQ(z->frozenMaterial()->mainTexture(), skin->mainTexture());
    }
    EXPECT_EQ(zombies[0]->frozenMaterial(), frozen->frozenMaterial());  // cached per texture
    frozen->state().Set(ThiefFlags::Frozen, true);
    frozen->ApplyFlags();
    EXPECT_EQ(frozen->characterRenderer->sharedMaterial(), frozen->frozenMaterial());

    for (Thief* z : zombies)
    {
        z->ShowHeat(true);
    }
    EXPECT_EQ(zombies[0]->characterRenderer->sharedMaterial(), zombies[0]->heatMaterial());
    EXPECT_EQ(frozen->characterRenderer->sharedMaterial(), frozen->frozenMaterial());
    for (Thief* z : zombies)
    {
        z->ShowHeat(false);
    }
    EXPECT_EQ(zombies[0]->characterRenderer->sharedMaterial(), zombies[0]->standardMaterial());
    EXPECT_EQ(frozen->characterRenderer->sharedMaterial(), frozen->frozenMaterial());

    // A dead zombie's heat fades from 1 to 0 over two seconds in the thermal view.
    Thief* z = zombies[0];
    z->ShowHeat(true);
    z->KillSilent();
    const int heat = Render::Shader::PropertyToID("heat");
    Engine::World::RunFrames(30);
    EXPECT_NEAR(z->bodyBlock().GetFloat(heat), 0.5f, 0.05f);
    Engine::World::RunFrames(32);
    EXPECT_FLOAT_EQ(z->bodyBlock().GetFloat(heat), 0.0f);

    // A forced see-through body keeps its material whatever the look asks.
    assets->seeThroughMaterial = std::make_shared<Render::Material>("See", "FX/SeeThrough");
    z->ForceSeeThroughMaterial();
    z->ShowHeat(false);
    EXPECT_EQ(z->characterRenderer->sharedMaterial(), assets->seeThroughMaterial);
}
}  // namespace

namespace
{
// Hears the zombie's "ConfigureVFX" on a status effect's object.
class VfxListener final : public Engine::Component, public ConfigureVfxReceiver
{
public:
    static inline std::vector<std::pair<Render::Renderer*, float>> heard;
    void ConfigureVFX(const StatusEffectDetails& details) override
    {
        heard.emplace_back(details.body, details.duration);
    }
};

// The built-in mask files as the level loads them: the map's tint on the mask, the mask's
// size and mesh scale under a big head, and the head burst that takes the mask away.
TEST_F(ThiefLooksTest, ABuiltInMaskIsWornTintedKeptInSizeAndLostWithTheHead)
{
    bool loaded = false;
    resources.FetchObjectAsync(
        "Mask_Pumpkin", [&](Engine::Object*) { loaded = true; }, true);
    ASSERT_TRUE(Engine::World::RunUntil([&] { return loaded; }, 3));
    ASSERT_EQ(Engine::SceneManager::GetActiveScene().name(), "Suburbs");
    Thief* z = Masked("ThiefChar_maleZombie", "mask_pumpkin", {0, 0, 87});
    ASSERT_TRUE(z->_mask);
    ASSERT_NE(z->maskAsset, nullptr);
    EXPECT_EQ(z->maskAsset->name(), "Mask_Pumpkin");
    EXPECT_TRUE(z->_concealmentMask.head);  // the pumpkin hides the head
    ASSERT_TRUE(z->maskRenderer);
    EXPECT_EQ(z->maskRenderer->sharedMaterial()->mainTexture()->name(), "Mask_Pumpkin");
    const int tint = Render::Shader::PropertyToID("_TintIntensity");
    const int meshScale = Render::Shader::PropertyToID("_MeshScale");
    EXPECT_FLOAT_EQ(z->maskBlock().GetFloat(tint), 0.25f);  // Suburbs' tint

    // A frozen look clears the blocks and puts the tint back.
    z->SwitchShader(Thief::ThiefShaderMode::Frozen);
    EXPECT_FLOAT_EQ(z->maskBlock().GetFloat(tint), 0.25f);
    // Frozen masks of one texture share the level's frozen material: a big head's mesh scale
    // stays on this zombie's own block.
    Thief* other = Masked("ThiefChar_maleZombie", "mask_pumpkin", {3, 0, 87});
    other->SwitchShader(Thief::ThiefShaderMode::Frozen);
    ASSERT_TRUE(other->maskRenderer);
    ASSERT_EQ(other->maskRenderer->sharedMaterial(), z->maskRenderer->sharedMaterial());

    z->SetBigHead(3.0f, true);
    EXPECT_FLOAT_EQ(z->headBone->localScale().x, 3.0f);
    EXPECT_NEAR(z->_mask->transform()->localScale().x, 1.0f / 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(z->maskBlock().GetFloat(meshScale), 3.0f);
    EXPECT_NE(other->maskRenderer->sharedMaterial()->GetFloat("_MeshScale"), 3.0f);
    EXPECT_NE(other->maskBlock().GetFloat(meshScale), 3.0f);
    z->headExplode = true;
    DamageDescriptor shot;
    shot.type = DamageType::Bullet;
    shot.amount = 1;
    shot.headshot = true;
    z->OnTakeDamage(shot);
    EXPECT_EQ(z->headCollider(), nullptr);
    EXPECT_FALSE(z->maskRenderer);
    Engine::World::Step();
    EXPECT_FALSE(z->_mask);
}

TEST_F(ThiefLooksTest, AStatusEffectHearsTheBodyOfTheZombieThatSpawnedItAndForHowLong)
{
    ASSERT_NE(assets, nullptr);
    Engine::GameObject* zap = Engine::GameObject::CreateTemplate("Zap fx");
    zap->AddComponent<VfxListener>();
    assets->zappedFxPrefab = zap;
    VfxListener::heard.clear();
    Thief* z = Zapped(2.5f);
    ASSERT_EQ(VfxListener::heard.size(), 1u);
    ASSERT_TRUE(z->characterRenderer);
    EXPECT_EQ(VfxListener::heard[0].first, z->characterRenderer.get());
    EXPECT_FLOAT_EQ(VfxListener::heard[0].second, 2.5f);
}

// The shipped zapped effect crawls over the zombie's own body for as long as the shock lasts.
TEST_F(ThiefLooksTest, TheShippedZappedEffectEmitsFromTheZombiesBody)
{
    ASSERT_NE(assets, nullptr);
    ASSERT_TRUE(assets->zappedFxPrefab);
    Thief* z = Zapped(2.5f);
    Engine::Transform* chest = z->GetBoneTransform(Anim::HumanBodyBones::Chest);
    ASSERT_NE(chest, nullptr);
    std::vector<MeshBasedVFX*> shown;
    chest->gameObject()->GetComponentsInChildren(shown, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FLOAT_EQ(shown[0]->duration(), 2.5f);
    ASSERT_TRUE(shown[0]->meshBasedSystem);
    EXPECT_EQ(shown[0]->meshBasedSystem->shapeSkinnedMesh, z->characterRenderer.get());
    EXPECT_TRUE(shown[0]->meshBasedSystem->isPlaying());
}
}  // namespace
