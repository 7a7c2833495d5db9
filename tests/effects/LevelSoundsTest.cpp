#include "effects/LevelSounds.h"

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "support/FreshWorld.h"

namespace
{
class LevelSoundsTest : public TestSupport::FreshWorld
{
protected:
    LevelSoundsTest() { LevelSounds::Connect(); }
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
    ASSERT_EQ(audio->freeSources().size(), free - 1);
    const Audio::Source* played = nullptr;
    for (const AudioState& state : audio->activeSources())
    {
        played = state.source ? state.source.get() : played;
    }
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->clip, level->footstepFoleyBig.get());
    EXPECT_EQ(played->priority, GameController::FOOTSTEP_FOLEY_PRIORITY);
    EXPECT_EQ(played->transform()->position(), glm::vec3(4, 0, 9));
}

TEST_F(LevelSoundsTest, TheManagerRidesOnTheCamera)
{
    Engine::GameObject* camera = Engine::GameObject::Create("Main");
    camera->transform()->SetLocalPosition({1, 2, 3});
    LevelSoundPlayer::Source()->AttachToCamera(*camera->transform());
    AudioController* audio = AudioController::Find();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->transform()->parent(), camera->transform());
    EXPECT_EQ(audio->transform()->position(), glm::vec3(1, 2, 3));
}
}  // namespace
