/*
 * Checks that sounds asked for by the level or through the `LevelSoundPlayer` source end up on the
 * audio manager's pooled sources. Each test connects the source, requests something, then finds
 * the manager and looks through its active sources for the clip, priority and position. The
 * manager is loaded on demand, and it can be hung on the camera so that it moves with it.
 */
#include "effects/LevelSounds.h"

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
class LevelSoundsTest : public TestSupport::FreshWorld
{
protected:
    LevelSoundsTest() { LevelSounds::Connect(); }
    // The source is static, so it is cleared before the next test builds its own world.
    ~LevelSoundsTest() override { LevelSoundPlayer::SetSource(nullptr); }
};

TEST_F(LevelSoundsTest, FootstepsPlayOnTheEffectsBusAtTheirPoint)
{
    GameController* level = Engine::GameObject::Create("Level")->AddComponent<GameController>();
    level->footstepFoleyBig = Audio::Clip::Load("footstep");
    AudioController* audio = AudioController::FindOrLoad();
    ASSERT_NE(audio, nullptr);
    const std::size_t free = audio->freeSources().size();
    level->PlayFootstep({4, 0, 9}, Constants::ZombieDef::Size::Big);
    // One source has moved from the free list to the active one, so exactly one sound was started.
    ASSERT_EQ(audio->freeSources().size(), free - 1);
    const Audio::Source* played = nullptr;
    for (const AudioState& state : audio->activeSources())
    {
        // Records without a source are skipped. The last one found is kept, which is enough with a
        // single sound playing.
        played = state.source ? state.source.get() : played;
    }
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->clip, level->footstepFoleyBig.get());
    EXPECT_EQ(played->priority, GameController::FOOTSTEP_FOLEY_PRIORITY);
    EXPECT_EQ(played->transform()->position(), glm::vec3(4, 0, 9));
}

TEST_F(LevelSoundsTest, AnAttachedSoundFollowsItsTarget)
{
    Engine::GameObject* runner = Engine::GameObject::Create("Runner");
    runner->transform()->SetPosition({2, 0, 5});
    const auto clip = Audio::Clip::Load("footstep");
    ASSERT_NE(clip, nullptr);
    LevelSoundPlayer::Source()->PlayFoleyOn(*clip, *runner->transform(), 128, 1.0f);
    // `Find` does not load anything, so a result here means that the request above brought the
    // manager in.
    AudioController* audio = AudioController::Find();
    ASSERT_NE(audio, nullptr);
    const Audio::Source* played = nullptr;
    for (const AudioState& state : audio->activeSources())
    {
        played = state.source ? state.source.get() : played;
    }
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->priority, 128);
    runner->transform()->SetPosition({7, 0, 5});
    // The sound was started at (2, 0, 5); the follow happens during a frame, so one has to run
    // after the move.
    Engine::World::Step();
    EXPECT_EQ(played->transform()->position(), glm::vec3(7, 0, 5));
}

TEST_F(LevelSoundsTest, TheManagerRidesOnTheCamera)
{
    Engine::GameObject* camera = Engine::GameObject::Create("Main");
    camera->transform()->SetLocalPosition({1, 2, 3});
    LevelSoundPlayer::Source()->AttachToCamera(*camera->transform());
    AudioController* audio = AudioController::Find();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->transform()->parent(), camera->transform());
    // The camera has no parent, so its local position is also its world position, and the manager
    // sits on it with no offset.
    EXPECT_EQ(audio->transform()->position(), glm::vec3(1, 2, 3));
}
}  // namespace
