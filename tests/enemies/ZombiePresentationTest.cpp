// A zombie of the shipped templates on a built-in level shows itself as a player sees it: a
// hit spawns the level's hit effect where it lands, and the zombie casts a blob shadow while it
// is about.

#include <gtest/gtest.h>

#include "ZombieLevel.h"
#include "effects/BlobShadow.h"
#include "effects/HitVFX.h"
#include "effects/LevelPawnPresentation.h"
#include "enemies/Thief.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"

namespace
{
class ZombiePresentation : public TestSupport::ZombieLevel
{
protected:
    ZombiePresentation()
    {
        Effects::RegisterHitEffectTypes();
        LevelPawnPresentation::Install();
    }
    ~ZombiePresentation() override { PawnPresentation::SetSource(nullptr); }
};

TEST_F(ZombiePresentation, AHitShowsTheLevelsHitEffectAndTheZombieCastsAShadow)
{
    ASSERT_NE(LoadAssets(), nullptr);
    Play();
    const int shadowsBefore = BlobShadowManager::RegisteredCount(BlobShadowType::Thief);
    Thief* zombie = Spawn("walker", "ThiefChar_maleZombie", 0, {0, 0, 40}, 180);
    ASSERT_NE(zombie, nullptr);
    Engine::World::RunFrames(2);
    EXPECT_EQ(BlobShadowManager::RegisteredCount(BlobShadowType::Thief), shadowsBefore + 1);

    DamageDescriptor shot = Hit(DamageType::Bullet, 1);
    zombie->OnTakeDamage(shot);
    Engine::GameObject* effect = Engine::GameObject::Find("HitVFX(Clone)");
    ASSERT_NE(effect, nullptr);
    const HitVFX* fx = effect->GetComponent<HitVFX>();
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->isPlaying());
    EXPECT_EQ(fx->vfxPackage, std::vector<HitVFX::Effect>{HitVFX::HitBody});
    EXPECT_EQ(fx->pawn.get(), zombie);

    zombie->gameObject()->SetActive(false);
    EXPECT_EQ(BlobShadowManager::RegisteredCount(BlobShadowType::Thief), shadowsBefore);
}

}  // namespace
