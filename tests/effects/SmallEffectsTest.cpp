// The small effect components: flip-book images, the two flashing lights, timed destruction,
// the billboards' registry, the noise wobble, the root-motion spline walker, the bursts and the
// simple beam.

#include "effects/SmallEffects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "effects/BurstEffects.h"

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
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
    // Kept inactive until the pictures, phase and timing are set, because the component reads them
    // when it starts.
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
    // Thirty frames are about 1 s, ten picture times, so a running flip-book would have moved on.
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
    // The first picture lasts delay plus one picture time, 0.2 + 0.1 = 0.3 s, and the second until
    // 0.4 s. The checks fall at about 0.27, 0.33 and 0.43 s.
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
    // This light starts at its maximum and has lost one unit after its first frame.
    EXPECT_FLOAT_EQ(flash->intensity(), 29.0f);

    GameObject* other = GameObject::Create("Delayed");
    other->AddComponent<Render::Light>();
    auto* delayed = other->AddComponent<light_delayed>();
    delayed->reduction = 2;
    delayed->max_intensity = 4;
    delayed->delay = 0.5f;
    World::RunFrames(1);
    EXPECT_FLOAT_EQ(delayed->intensity(), 0.4f);  // (4 - 0) / (5 x 2)
    // state turns true when the delay is over. The 0.5 s take about 15 frames, well within the 30
    // allowed. The flash then reaches 5, above max_intensity, and is down to half a frame later.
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
    // 25 frames are about 0.83 s, short of the 1 s delay; ten more make about 1.17 s.
    World::RunFrames(25);
    EXPECT_TRUE(handle);
    World::RunFrames(10);
    EXPECT_FALSE(handle);

    GameObject* board = GameObject::Create("Board");
    board->AddComponent<Billboard>();
    // The registry is static and shared by all billboards. The batch update turns those listed in
    // it, and a board leaves the list as soon as it is disabled.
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
        // Nothing plays by itself, so a playing system later on proves that Show started it.
        c->AddComponent<Particles::ParticleSystem>()->playOnAwake = false;
    }
    auto* tp = go->AddComponent<TeleporterVFX>();
    // Pairs each property name with the child it refers to. The assertion stops the test before an
    // unset system is used below.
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
    // The base lives for a third of the four seconds that Show uses when no duration is given.
    EXPECT_FLOAT_EQ(tp->rings_base->startLifetime, 4.0f / 3.0f);
    EXPECT_TRUE(tp->main->isPlaying());
    // With isStart set the same call uses the timing for the start of a teleport: the rings no
    // longer wait and the base has no duration.
    tp->isStart = true;
    tp->Show(2.0f);
    EXPECT_FLOAT_EQ(tp->rings->startDelay, 0.0f);
    EXPECT_FLOAT_EQ(tp->rings_base->duration, 0.0f);

    GameObject* emp = GameObject::Create("EMP");
    emp->AddComponent<Particles::ParticleSystem>()->playOnAwake = false;
    auto* shock = emp->AddComponent<EMPEffect>();
    // The first argument sets the size, 8 giving a start size of 2, and the second becomes the
    // ring's lifetime unchanged. The effect takes the particle system from its own object, as no
    // property is set here.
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
    // The end lies along +X from the beam at the origin, while an unturned object faces +Z, so a
    // forward x of 1 can only come from turning.
    end->transform()->SetPosition({10, 0, 0});
    beam->Beam(end->transform());
    World::RunFrames(1);
    EXPECT_NEAR(go->transform()->forward().x, 1.0f, 1e-4f);
}
// An element wobbles within half its movement of where it started and its image flickers
// between the two colours; an element with both off stays as it is.
TEST_F(SmallEffectsTest, AnOrganicElementWobblesAboutItsStartAndFlickersBetweenItsColours)
{
    // Both elements get the same movement, speeds and colours. Position and colour changes stay
    // off until a test switches them on, so the two differ only in those switches.
    const auto element = [](const char* name)
    {
        GameObject* o = GameObject::Create(name);
        o->AddComponent<UI::RectTransform>()->anchoredPosition = {100, 50};
        o->AddComponent<UI::Image>()->SetColor({0.5f, 0.5f, 0.5f, 1});
        auto* organic = o->AddComponent<Organic>();
        organic->phase = 0.37f;
        organic->movement = {20, 10};
        organic->speed = {1.3f, 0.7f};
        organic->startColor = {0, 0, 0, 1};
        organic->endColor = {1, 1, 1, 1};
        organic->colorSpeed = 0.9f;
        return organic;
    };
    Organic* moving = element("Moving");
    // Switched on before the first frame, so the element still stands at (100, 50) when it records
    // its start.
    moving->doPosition = true;
    moving->doColor = true;
    Organic* still = element("Still");
    const UI::RectTransform& rect = *moving->GetComponent<UI::RectTransform>();
    const UI::Image& image = *moving->GetComponent<UI::Image>();

    // The bounds start inverted so that the first frame replaces both.
    glm::vec2 low{1e9f}, high{-1e9f};
    float dimmest = 1, brightest = 0;
    for (int frame = 0; frame < 90; ++frame)
    {
        World::Step();
        const glm::vec2 p = rect.anchoredPosition;
        // movement is the whole width of the wobble, so 20 by 10 allows 10 to either side and 5 up
        // or down.
        ASSERT_LE(std::abs(p.x - 100), 10.0f) << frame;
        ASSERT_LE(std::abs(p.y - 50), 5.0f) << frame;
        low = glm::min(low, p);
        high = glm::max(high, p);
        const UI::Color c = image.color();
        // A blend of opaque black and opaque white has equal channels and full alpha, so red alone
        // can stand for the brightness.
        ASSERT_FLOAT_EQ(c.r, c.g);
        ASSERT_FLOAT_EQ(c.a, 1.0f);
        dimmest = std::min(dimmest, c.r);
        brightest = std::max(brightest, c.r);
    }
    EXPECT_EQ(moving->start(), glm::vec2(100, 50));
    // The limits above would also hold for an element that never moved. These minimum spans over
    // 90 frames, about 3 s, show that it does.
    EXPECT_GT(high.x - low.x, 2.0f);
    EXPECT_GT(high.y - low.y, 1.0f);
    EXPECT_GT(brightest - dimmest, 0.1f);
    EXPECT_EQ(still->GetComponent<UI::RectTransform>()->anchoredPosition, glm::vec2(100, 50));
    EXPECT_EQ(still->GetComponent<UI::Image>()->color(), UI::Color(0.5f, 0.5f, 0.5f, 1));
}

// A zombie that faces across its spline walks along it at the walk's own pace: the walker
// moves it, the animation only sets how fast.
TEST_F(SmallEffectsTest, ALocoSplineWalksItsSplineAsFastAsTheAnimationWalks)
{
    GameObject* o = GameObject::Create("Walker");
    // The facing is at right angles to the spline, which runs along +Z. If the animation's own
    // motion were applied as well, x would drift away from 0.
    o->transform()->SetEulerAngles({0, 90, 0});  // facing +X
    auto* animator = o->AddComponent<Anim::Animator>();
    animator->SetController(Anim::AnimatorController::Load("zombie"));
    auto* walker = o->AddComponent<LocoSpline>();
    walker->controlPoints = {{0, 0, 0}, {0, 0, 20}};
    // Starts from zero so that the speed checked below can only have come from the animation.
    walker->speed = 0;
    // The walker finds the animator on its own object in this first frame, before the walk is
    // started.
    World::Step();
    EXPECT_EQ(walker->animator.get(), animator);
    animator->SetFloat("Speed", 1.0f);
    animator->Play("Walk");
    World::RunFrames(30);
    EXPECT_NEAR(walker->speed, 1.4f, 1e-3f);  // the walk's root motion, 0.7 units in 0.5 s
    const glm::vec3 at = o->transform()->position();
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    // Thirty frames are about 1 s, so a full second at 1.4 gives z = 1.4. The lower bound leaves
    // room for the first frames, before the walk's speed is picked up.
    EXPECT_GT(at.z, 1.0f);
    EXPECT_LT(at.z, 1.45f);
}

}  // namespace
