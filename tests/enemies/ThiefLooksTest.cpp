// Status effects shown on real zombies of a level.

#include <gtest/gtest.h>

#include "data/AreaEffectDef.h"
#include "enemies/Thief.h"
#include "enemies/ZombieLevel.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"

namespace
{
class ThiefLooksTest : public TestSupport::ZombieLevel
{
protected:
    ThiefLooksTest()
    {
        level->StartRoutine(GameController::PreloadGameAssets());
        Engine::World::RunFrames(2);
        assets = GameController::assets();
        EXPECT_NE(assets, nullptr);
        Play();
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
    GameAssets* assets = nullptr;
};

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
