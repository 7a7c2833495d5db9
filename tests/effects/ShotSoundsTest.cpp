// The shooters' sounds reach the audio manager's dub bus at the priority they ask for.

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "effects/ShotSounds.h"
#include "game/Shooter.h"
#include "support/FreshWorld.h"

namespace
{
// Checks the path from a shooter's sound hook to a playing source. The hook is static on Shooter,
// so the destructor clears it for the tests that follow.
class ShotSoundsTest : public TestSupport::FreshWorld
{
protected:
    ~ShotSoundsTest() override { Shooter::dubPlayer = nullptr; }
};

TEST_F(ShotSoundsTest, ShotSoundsPlayOnTheDubBus)
{
    ShotSounds::Connect();
    ASSERT_TRUE(Shooter::dubPlayer);
    const Audio::Clip shot{"shot", 1.0, 1, 48000};
    // The returned cookie is the key for finding the source again. The source points at the clip
    // itself, so shot must outlive its use here.
    const int cookie = Shooter::dubPlayer(shot, Shooter::RIFLE_SOUND_PRIORITY);
    AudioController* audio = AudioController::Find();
    ASSERT_NE(audio, nullptr);
    const Audio::Source* source = audio->GetSource(cookie);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->clip, &shot);
    EXPECT_EQ(source->priority, Shooter::RIFLE_SOUND_PRIORITY);
    EXPECT_TRUE(source->isPlaying());
}

}  // namespace
