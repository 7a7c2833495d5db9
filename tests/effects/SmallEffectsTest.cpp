// The small effect components: flip-book images, the two flashing lights, timed destruction,
// the billboards' registry, the bursts and the simple beam.

#include "effects/SmallEffects.h"

#include <utility>

#include <gtest/gtest.h>

#include "effects/BurstEffects.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/ui/Graphic.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

class SmallEffectsTest : public TestSupport::FreshWorld
{
};

TEST_F(SmallEffectsTest, AFlipBookStartsAtItsPhaseAndWithoutLoopShowsOnlyThatPicture)
{
    GameObject* go = GameObject::Create("Flip");
    go->SetActive(false);
    auto* image = go->AddComponent<UI::Image>();
    auto* flip = go->AddComponent<ImageAnimation>();
    for (const char* name : {"a", "b", "c"})
    {
        flip->sprites.push_back(UI::Sprite::Create(name, {4.0f, 4.0f}));
    }
    flip->phase = 5;
    flip->spriteTime = 0.1f;
    go->SetActive(true);
    World::RunFrames(1);
    EXPECT_EQ(image->sprite(), flip->sprites[2]) << "5 modulo 3";
    World::RunFrames(30);
    EXPECT_EQ(image->sprite(), flip->sprites[2]);

    // Looping, the first picture is held for its delay as well.
    GameObject* looped = GameObject::Create("Loop");
    looped->SetActive(false);
    auto* shown = looped->AddComponent<UI::Image>();
    auto* again = looped->AddComponent<ImageAnimation>();
    again->sprites = flip->sprites;
    again->loop = true;
    again->spriteTime = 0.1f;
    again->delay = 0.2f;
    looped->SetActive(true);
    World::RunFrames(8);  // 0.27 s: still the first
    EXPECT_EQ(shown->sprite(), again->sprites[0]);
    World::RunFrames(2);
    EXPECT_EQ(shown->sprite(), again->sprites[1]);
    World::RunFrames(3);
    EXPECT_EQ(shown->sprite(), again->sprites[2]);
}

TEST_F(SmallEffectsTest, TheFlashLightsRiseFlashAndFadeByTheirSteps)
{
    GameObject* go = GameObject::Create("Lights");
    go->AddComponent<Render::Light>();
    auto* flash = go->AddComponent<light>();
    flash->max_intensity = 30;
    World::RunFrames(1);  // started, then one frame
    EXPECT_FLOAT_EQ(flash->intensity(), 29.0f);

    GameObject* other = GameObject::Create("Delayed");
    other->AddComponent<Render::Light>();
    auto* delayed = other->AddComponent<light_delayed>();
    delayed->reduction = 2;
    delayed->max_intensity = 4;
    delayed->delay = 0.5f;
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(delayed->intensity(), 0.4f);  // (4 - 0) / (5 x 2)
    World::RunUntil([&] { return delayed->state; }, 30);
    ASSERT_TRUE(delayed->state);
    EXPECT_FLOAT_EQ(delayed->intensity(), 5.0f);
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(delayed->intensity(), 2.5f);
}

TEST_F(SmallEffectsTest, AnAutoDestroyGoesAfterItsDelayAndBillboardsAreListedWhileEnabled)
{
    GameObject* go = GameObject::Create("Gone");
    go->AddComponent<AutoDestroy>()->delay = 1.0f;
    const Engine::Handle<GameObject> handle(go);
    World::RunFrames(25);
    EXPECT_TRUE(handle);
    World::RunFrames(10);
    EXPECT_FALSE(handle);

    GameObject* board = GameObject::Create("Board");
    board->AddComponent<Billboard>();
    EXPECT_EQ(Billboard::transforms().size(), 1u);
    Billboard::BatchUpdateTransforms({0, 0, 10});
    EXPECT_NEAR(board->transform()->forward().z, 1.0f, 1e-5f);
    board->SetActive(false);
    EXPECT_TRUE(Billboard::transforms().empty());
}
}  // namespace

namespace
{
TEST_F(SmallEffectsTest, BurstsTimeTheirSystemsByTheirDurationAndRadius)
{
    GameObject* go = GameObject::Create("Teleport");
    go->SetActive(false);
    for (const char* name : {"Main", "Shimmer", "Rings", "Base", "Spikes"})
    {
        GameObject* c = GameObject::Create(name);
        c->transform()->SetParent(go->transform(), false);
        c->AddComponent<Particles::ParticleSystem>()->playOnAwake = false;
    }
    auto* tp = go->AddComponent<TeleporterVFX>();
    for (const auto& [key, path] : {std::pair{"main", "Main"}, {"shimmer", "Shimmer"},
                                    {"rings", "Rings"}, {"rings_base", "Base"},
                                    {"spikes", "Spikes"}})
    {
        ASSERT_TRUE(tp->SetSceneProperty(key, path));
    }
    go->SetActive(true);
    tp->Show();  // four seconds, at a teleport's end
    EXPECT_FLOAT_EQ(tp->shimmer->startDelay, 1.85f);
    EXPECT_FLOAT_EQ(tp->rings->startDelay, 1.0f);
    EXPECT_FLOAT_EQ(tp->spikes->startDelay, 2.0f);
    EXPECT_FLOAT_EQ(tp->rings_base->startLifetime, 4.0f / 3.0f);
    EXPECT_TRUE(tp->main->isPlaying());
    tp->isStart = true;
    tp->Show(2.0f);
    EXPECT_FLOAT_EQ(tp->rings->startDelay, 0.0f);
    EXPECT_FLOAT_EQ(tp->rings_base->duration, 0.0f);

    GameObject* emp = GameObject::Create("EMP");
    emp->AddComponent<Particles::ParticleSystem>()->playOnAwake = false;
    auto* shock = emp->AddComponent<EMPEffect>();
    shock->ShowEffect(8.0f, 1.5f);
    EXPECT_FLOAT_EQ(shock->shockring->startSize, 2.0f);
    EXPECT_FLOAT_EQ(shock->shockring->startLifetime, 1.5f);
    EXPECT_TRUE(shock->shockring->isPlaying());
}

TEST_F(SmallEffectsTest, ASimpleBeamTurnsToItsEndWhileItEmits)
{
    GameObject* go = GameObject::Create("Beam");
    go->AddComponent<Particles::ParticleSystem>()->playOnAwake = false;
    auto* beam = go->AddComponent<BeamSimpleVFX>();
    GameObject* end = GameObject::Create("End");
    end->transform()->SetPosition({10, 0, 0});
    beam->Beam(end->transform());
    World::RunFrames(1);
    EXPECT_NEAR(go->transform()->forward().x, 1.0f, 1e-4f);
}
}  // namespace
