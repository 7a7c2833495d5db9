// The audio manager's music on the built-in tracks: scheduling on the audio clock, changes
// at segment boundaries through the old tag's outro, loops that queue their own repetition,
// the end of a final outro, the fade-out, the requests that change nothing and the scene
// component that cues music.

#include <cmath>

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "effects/Music.h"
#include "effects/MusicOnCue.h"
#include "platform/engine/GameObject.h"
#include "platform/audio/Audio.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::World;

class MusicTest : public TestSupport::FreshWorld
{
protected:
    MusicTest() : audio(AudioController::FindOrLoad()) {}

    void RunUntilAudio(double time)
    {
        World::RunUntil([&] { return Audio::Mixer::dspTime() >= time; }, 100000);
    }
    const MusicState& music() const { return audio->music(); }
    // One frame of audio clock.
    static constexpr double kFrame = 1.0 / 30.0 + 1e-6;

    AudioController* audio;
};

TEST_F(MusicTest, AFirstRequestStartsATenthOfASecondLater)
{
    RunUntilAudio(10.0);
    const double now = Audio::Mixer::dspTime();
    EXPECT_FLOAT_EQ(audio->PlayMusic(MusicTag::Menus, MusicCue::Intro), -1.0f);
    ASSERT_EQ(music().requests.size(), 1u);
    EXPECT_NEAR(music().requests.front().schedTime, now + 0.1, 1e-9);
    EXPECT_EQ(music().requests.front().waveform.clipName, "music_menus_intro");

    // It is handed to a music source at once (due within a second) and sounds when due.
    World::Step();
    EXPECT_EQ(music().current.tag, MusicTag::Menus);
    Audio::Source* source = music().current.source.get();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->clip->name(), "music_menus_intro");
    EXPECT_FLOAT_EQ(source->volume, 0.8f);  // the track's volume at full settings
    // The intro's successor is the loop, queued for the end of the intro.
    ASSERT_EQ(music().requests.size(), 1u);
    EXPECT_EQ(music().requests.front().waveform.clipName, "music_menus_loop");
    EXPECT_NEAR(music().requests.front().schedTime, now + 0.1 + 4.0, 1e-9);
}

TEST_F(MusicTest, AChangeWaitsForTheNextSegmentBoundaryAndFollowsTheOutro)
{
    audio->PlayMusic(MusicTag::Menus, MusicCue::Intro);
    // Into the loop: 8 s in 4 segments of 2 s.
    World::RunUntil([&] { return music().current.waveform.clipName == "music_menus_loop"; }, 1000);
    const double loopStart = music().current.schedTime;
    RunUntilAudio(loopStart + 3.3);
    const double now = Audio::Mixer::dspTime();
    double boundary = loopStart;
    while (boundary < now)
    {
        boundary += 2.0;
    }

    audio->PlayMusic(MusicTag::Rage, MusicCue::Intro);
    ASSERT_EQ(music().requests.size(), 2u);  // the queued loop repetition was replaced
    const MusicRequest& outro = music().requests[0];
    const MusicRequest& rage = music().requests[1];
    EXPECT_EQ(outro.tag, MusicTag::Menus);
    EXPECT_EQ(outro.cue, MusicCue::Outro);
    EXPECT_NEAR(outro.schedTime, boundary, 1e-6);
    EXPECT_NEAR(boundary, loopStart + 4.0, 1e-6);
    EXPECT_EQ(rage.tag, MusicTag::Rage);
    EXPECT_NEAR(rage.schedTime, boundary + 2.0, 1e-6);  // behind the 2 s outro, no gap

    // The outro goes to the next source and ends the loop where it starts.
    World::RunUntil([&] { return music().current.tag == MusicTag::Rage; }, 1000);
    EXPECT_EQ(music().current.waveform.clipName, "music_rage_intro");
}

TEST_F(MusicTest, RequestsThatChangeNothing)
{
    EXPECT_FLOAT_EQ(audio->PlayMusic(MusicTag::Store, MusicCue::Intro), -1.0f);
    EXPECT_TRUE(music().requests.empty());
    EXPECT_FALSE(audio->StopMusic(0.5f).running());  // nothing queued: nothing to stop

    audio->PlayMusic(MusicTag::Tools, MusicCue::Intro);
    World::Step();
    const std::size_t queued = music().requests.size();
    const double next = music().requests.back().schedTime;
    EXPECT_FLOAT_EQ(audio->PlayMusic(MusicTag::Tools, MusicCue::Intro), -1.0f);
    EXPECT_FLOAT_EQ(audio->PlayMusic(MusicTag::Rage, MusicCue::Outro), -1.0f);
    EXPECT_EQ(music().requests.size(), queued);
    EXPECT_EQ(music().requests.back().schedTime, next);

    // A query answers when the outro would start and leaves the queue alone.
    const float wait = audio->PlayMusic(MusicTag::Tools, MusicCue::Outro, true);
    EXPECT_GT(wait, 0.0f);
    EXPECT_EQ(music().requests.size(), queued);
    EXPECT_EQ(music().requests.back().tag, MusicTag::Tools);
    EXPECT_EQ(music().requests.back().cue, MusicCue::Intro);
}

TEST_F(MusicTest, ATrackWithoutAnIntroStartsWithItsLoopAndRepeatsIt)
{
    audio->PlayMusic(MusicTag::EndOfChapter, MusicCue::Intro);
    ASSERT_EQ(music().requests.size(), 1u);
    EXPECT_EQ(music().requests.front().waveform.clipName, "music_end_of_chapter_loop");
    World::Step();
    const double first = music().current.schedTime;
    ASSERT_EQ(music().requests.size(), 1u);
    EXPECT_NEAR(music().requests.front().schedTime, first + 8.0, 1e-9);
    RunUntilAudio(first + 8.0);
    World::Step();
    EXPECT_NEAR(music().current.schedTime, first + 8.0, 1e-9);
    EXPECT_NEAR(music().requests.front().schedTime, first + 16.0, 1e-9);
}

TEST_F(MusicTest, ARequestDuringAFinalOutroStartsWhenItEnds)
{
    audio->PlayMusic(MusicTag::Tools, MusicCue::Intro);
    World::Step();
    // The outro as the last piece: the queued loop is dropped for it.
    audio->PlayMusic(MusicTag::Tools, MusicCue::Outro);
    World::RunUntil([&] { return music().requests.empty(); }, 1000);
    EXPECT_EQ(music().current.tag, MusicTag::None);
    const double outroEnd = music().lastOutroEnd;
    EXPECT_GT(outroEnd, Audio::Mixer::dspTime());

    audio->PlayMusic(MusicTag::Rage, MusicCue::Intro);
    ASSERT_EQ(music().requests.size(), 1u);
    EXPECT_NEAR(music().requests.front().schedTime, outroEnd, 1e-9);
}

TEST_F(MusicTest, StopMusicFadesThePieceOutThenStops)
{
    audio->PlayMusic(MusicTag::Menus, MusicCue::Intro);
    World::RunFrames(2);
    Audio::Source* source = music().current.source.get();
    ASSERT_NE(source, nullptr);
    const float full = source->volume;
    const Engine::RoutineHandle fade = audio->StopMusic(1.0f);
    ASSERT_TRUE(fade.running());
    World::RunFrames(15);
    EXPECT_NEAR(source->volume, full * 0.5f, full * 0.1f);
    World::RunUntil([&] { return !fade.running(); }, 100);
    EXPECT_FLOAT_EQ(source->volume, 0.0f);
    EXPECT_TRUE(music().requests.empty());
    EXPECT_EQ(music().current.tag, MusicTag::None);
}

TEST_F(MusicTest, AFadeOutEndsEarlyWhenTheLoopTakesOver)
{
    audio->PlayMusic(MusicTag::Rage, MusicCue::Intro);  // a 2 s intro
    World::Step();
    const double loopAt = music().requests.front().schedTime;
    // The loop is handed to its source a second before it starts, and takes over then.
    RunUntilAudio(loopAt - 1.5);
    ASSERT_EQ(music().current.waveform.clipName, "music_rage_intro");
    const Engine::RoutineHandle fade = audio->StopMusic(5.0f);
    World::RunUntil([&] { return !fade.running(); }, 200);
    ASSERT_EQ(music().current.waveform.clipName, "music_rage_loop");
    World::Step();
    EXPECT_FLOAT_EQ(music().current.source->volume, 1.0f);
    EXPECT_FALSE(music().requests.empty());
}

TEST_F(MusicTest, AFastTransitionFadesOutThenStartsTheNewTagAtOnce)
{
    audio->PlayMusic(MusicTag::Tools, MusicCue::Intro);
    World::Step();
    audio->SetMusicFade(0.2f, 0);
    const double asked = Audio::Mixer::dspTime();
    audio->PlayMusicFastTransition(1.0f, MusicTag::Rage, MusicCue::Intro);
    World::RunUntil([&] { return music().current.tag == MusicTag::Rage; }, 100);
    // Half the time fading out; the queue was empty, so the intro follows 0.1 s later.
    EXPECT_NEAR(music().current.schedTime, asked + 0.5 + 0.1, 0.05);
    EXPECT_EQ(music().current.waveform.clipName, "music_rage_intro");
    EXPECT_FLOAT_EQ(audio->musFadeTarget, 1.0f);
    EXPECT_FLOAT_EQ(audio->musFadeSpeed, 2.0f);
}


TEST_F(MusicTest, AMusicOnCueComponentCuesItsTagWhenEnabledAndByName)
{
    Engine::GameObject* o = Engine::GameObject::Create("Cue");
    o->SetActive(false);
    auto* cue = o->AddComponent<MusicOnCue>();
    ASSERT_TRUE(cue->SetSceneProperty("musicTag", "Menus"));
    ASSERT_TRUE(cue->SetSceneProperty("cueOnAwake", "true"));
    EXPECT_FALSE(cue->SetSceneProperty("musicTag", "Polka"));
    o->SetActive(true);
    ASSERT_EQ(music().requests.size(), 1u);
    EXPECT_EQ(music().requests.front().tag, MusicTag::Menus);
    EXPECT_EQ(music().requests.front().cue, MusicCue::Intro);

    World::Step();
    cue->CueMusicString("anything but the intro");
    ASSERT_FALSE(music().requests.empty());
    EXPECT_EQ(music().requests.back().cue, MusicCue::Outro);
}
}  // namespace
