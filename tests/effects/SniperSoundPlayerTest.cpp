// The sniper's sounds reach the audio manager's dub bus by clip name and stop by cookie.

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "effects/SniperSoundPlayer.h"
#include "game/SniperServices.h"
#include "support/FreshWorld.h"

namespace
{
class SniperSoundPlayerTest : public TestSupport::FreshWorld
{
protected:
    // Connecting in the constructor puts a player behind the static SniperAudio calls before each
    // test body runs. Clearing the source in the destructor keeps that static state from reaching
    // the next test.
    SniperSoundPlayerTest() { SniperSoundPlayer::Connect(); }
    ~SniperSoundPlayerTest() override { SniperAudio::SetSource(nullptr); }
};

TEST_F(SniperSoundPlayerTest, ANamedClipPlaysOnTheDubBusUntilStopped)
{
    const int cookie = SniperAudio::Dub("reload_loop", 140);
    // The fixture creates no controller, so it is looked up only after Dub has run.
    AudioController* audio = AudioController::Find();
    ASSERT_NE(audio, nullptr);
    const Audio::Source* source = audio->GetSource(cookie);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->clip, nullptr);
    EXPECT_EQ(source->clip->name(), "reload_loop");
    EXPECT_EQ(source->priority, 140);
    EXPECT_TRUE(source->isPlaying());

    SniperAudio::StopSound(cookie);
    const Audio::Source* after = audio->GetSource(cookie);
    // A stopped sound may have lost its source or still hold a silent one, and either passes.
    EXPECT_TRUE(after == nullptr || !after->isPlaying());
}

TEST_F(SniperSoundPlayerTest, NoNameOrAnUnknownClipPlaysNothing)
{
    EXPECT_EQ(SniperAudio::Dub("", 140), -1);
    EXPECT_EQ(SniperAudio::Dub("no_such_clip", 140), -1);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error, "no_such_clip"));
}

}  // namespace
