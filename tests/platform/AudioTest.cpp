/*
 * Drives the mixer and its sources frame by frame and compares clip positions, play states and
 * gains with values worked out by hand. Playback moves on when the world is stepped, so a test
 * first builds clips and sources, then plays them, then runs frames and looks. At 30 frames a
 * second each step is 1600 samples of the 48 kHz clock, which makes ends and delays land on exact
 * frames. A source's gain combines its own volume, its distance to the listener and the volumes of
 * its group chain.
 */
#include "platform/audio/Audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Audio::Mixer;
using Audio::Source;

// Sources hold plain pointers to clips, so the fixture owns the clips for the length of a test.
class AudioPlatform : public TestSupport::FreshWorld
{
protected:
    // A clip of `seconds` at 48 kHz, so one 30 fps frame plays 1600 of its samples.
    const Audio::Clip* MakeClip(double seconds)
    {
        // Each clip has its own heap allocation, so pointers handed out earlier stay valid when
        // the vector grows.
        clips.push_back(std::make_unique<Audio::Clip>("test", seconds, 1, Mixer::kSampleRate));
        return clips.back().get();
    }

    Source* MakeSource(const Audio::Clip* clip, glm::vec3 position = glm::vec3(0.0f))
    {
        Engine::GameObject* object = Engine::GameObject::Create("source");
        object->transform()->SetPosition(position);
        Source* s = object->AddComponent<Source>();
        s->clip = clip;
        return s;
    }

    std::vector<std::unique_ptr<Audio::Clip>> clips;
};

TEST_F(AudioPlatform, ClipsComeFromTheClipTableByName)
{
    const Audio::Clip* shot = Audio::Clip::Load("rifle_shot");
    ASSERT_NE(shot, nullptr);
    EXPECT_DOUBLE_EQ(shot->length(), 0.9);
    EXPECT_EQ(shot->channels(), 2);
    EXPECT_EQ(shot->frequency(), 44100);
    // A second load gives the same object, so clips can be compared by pointer.
    EXPECT_EQ(Audio::Clip::Load("rifle_shot"), shot);
    EXPECT_FALSE(console.Contains(Engine::LogLevel::Error, "malformed"))
        << "the built-in clip table reads clean";

    EXPECT_EQ(Audio::Clip::Load("no_such_clip"), nullptr);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Error, "no clip named 'no_such_clip'"));
}

TEST_F(AudioPlatform, MalformedClipRowsAreSkippedWithTheirLineNumbers)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("holdout-clips-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "audio");
    std::ofstream(folder / "audio" / "clips.csv") << "name,length,channels,frequency\n"
                                                     "good,1.5,2,44100\n"
                                                     "negative,-1,2,44100\n"
                                                     "channels,1,0,44100\n"
                                                     "short,1,2\n"
                                                     ",1,2,44100\n";
    Engine::SetAssetsFolder(folder);
    // Both clips are loaded while the test folder is in force, since the next lines switch back to
    // the normal assets and delete it.
    const Audio::Clip* good = Audio::Clip::Load("good");
    const Audio::Clip* negative = Audio::Clip::Load("negative");
    // Restored before the assertions, because a failing ASSERT leaves the test at once and would
    // strand later tests on this folder.
    Engine::SetAssetsFolder({});
    std::filesystem::remove_all(folder);

    ASSERT_NE(good, nullptr);
    // 1.5 s at 44100 samples a second is 66150.
    EXPECT_EQ(good->samples(), 66150);
    EXPECT_EQ(negative, nullptr);
    for (int line : {3, 4, 5, 6})
    {
        EXPECT_TRUE(console.Contains(Engine::LogLevel::Error,
                                     "clip table line " + std::to_string(line) + " is malformed"))
            << line;
    }
}

TEST_F(AudioPlatform, TheClockCountsWholeSamplesOfUnscaledFrameTime)
{
    // 30 frames of 1600 samples are 48000, exactly one second with no rounding drift.
    Engine::World::RunFrames(30);
    EXPECT_EQ(Mixer::dspSamples(), Mixer::kSampleRate);
    EXPECT_DOUBLE_EQ(Mixer::dspTime(), 1.0);
}

TEST_F(AudioPlatform, ASoundEndsAfterItsLengthAndALoopGoesOn)
{
    // Half a second is 24000 samples, or 15 frames at normal pitch.
    Source* once = MakeSource(MakeClip(0.5));
    Source* looped = MakeSource(MakeClip(0.5));
    looped->loop = true;
    Source* fast = MakeSource(MakeClip(0.5));
    fast->pitch = 2.0f;
    once->Play();
    looped->Play();
    fast->Play();

    Engine::World::RunFrames(10);  // 1/3 s
    EXPECT_TRUE(once->isPlaying());
    EXPECT_NEAR(once->time(), 1.0 / 3.0, 1e-9);
    EXPECT_FALSE(fast->isPlaying()) << "two-thirds of a second of a 0.5 s clip at pitch 2";

    // Frame 15 lands exactly on the clip's end: the single sound must already have stopped there,
    // and the loop must have wrapped to 0 instead of resting at 0.5.
    Engine::World::RunFrames(5);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_FLOAT_EQ(once->gain(), 0.0f);
    EXPECT_TRUE(looped->isPlaying());
    EXPECT_NEAR(looped->time(), 0.0, 1e-9);
}

TEST_F(AudioPlatform, ADelayedStartCountsAsPlayingButIsHeardOnlyFromItsTime)
{
    Source* s = MakeSource(MakeClip(1.0));
    // The delay is 15 frames. After 10 the source is still waiting, with its position at 0.
    s->PlayDelayed(0.5);
    Engine::World::RunFrames(10);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->gain(), 0.0f);
    EXPECT_DOUBLE_EQ(s->time(), 0.0);

    Engine::World::RunFrames(6);  // 16/30 s: 1/30 s past the start
    EXPECT_FLOAT_EQ(s->gain(), 1.0f);
    EXPECT_NEAR(s->time(), 1.0 / 30.0, 1e-9);

    // 0.1 s is three frames, so the source must have stopped on the frame that reaches the end
    // time, long before its one-second clip runs out.
    s->SetScheduledEndTime(Mixer::dspTime() + 0.1);
    Engine::World::RunFrames(3);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioPlatform, PauseHoldsThePlaceAndSilences)
{
    Source* s = MakeSource(MakeClip(1.0));
    s->Play();
    Engine::World::RunFrames(3);
    s->Pause();
    // A whole second passes while paused, as long as the clip itself. The position stays at the
    // 0.1 s reached in three frames, and three more after resuming give 0.2.
    Engine::World::RunFrames(30);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    EXPECT_FLOAT_EQ(s->gain(), 0.0f);
    EXPECT_NEAR(s->time(), 0.1, 1e-9);
    s->UnPause();
    Engine::World::RunFrames(3);
    EXPECT_NEAR(s->time(), 0.2, 1e-9);
    EXPECT_FLOAT_EQ(s->gain(), 1.0f);
}

TEST_F(AudioPlatform, DistanceRollsOffPositionalSourcesOnly)
{
    struct Case
    {
        const char* what;
        float blend;
        Audio::Rolloff rolloff;
        float distance;
        float expected;
    };
    // With distances 2 and 30, the logarithmic curve is minimum over distance, 2/8 = 0.25, and the
    // linear one is (30-16)/(30-2) = 0.5. Past the maximum the result is 0, although 2/40 would
    // still give 0.05. The blend mixes this with full volume: half of 1 plus half of 0 is 0.5.
    const Case cases[] = {
        {"beyond max distance", 1.0f, Audio::Rolloff::Logarithmic, 40.0f, 0.0f},
        {"at max distance", 1.0f, Audio::Rolloff::Linear, 30.0f, 0.0f},
        {"inside min distance", 1.0f, Audio::Rolloff::Logarithmic, 1.5f, 1.0f},
        {"logarithmic between", 1.0f, Audio::Rolloff::Logarithmic, 8.0f, 0.25f},
        {"linear between", 1.0f, Audio::Rolloff::Linear, 16.0f, 0.5f},
        {"flat far away", 0.0f, Audio::Rolloff::Logarithmic, 40.0f, 1.0f},
        {"half blend far away", 0.5f, Audio::Rolloff::Logarithmic, 40.0f, 0.5f},
    };
    Engine::GameObject* ear = Engine::GameObject::Create("ear");
    // The listener stands away from the origin, so a gain measured from the origin instead of from
    // the listener would be wrong in the near cases.
    ear->transform()->SetPosition(glm::vec3(0, 0, 100));
    ear->AddComponent<Audio::Listener>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Source* s = MakeSource(MakeClip(5.0), glm::vec3(c.distance, 0, 100));
        s->spatialBlend = c.blend;
        s->rolloff = c.rolloff;
        s->minDistance = 2.0f;
        s->maxDistance = 30.0f;
        s->Play();
        Engine::World::Step();
        EXPECT_NEAR(s->gain(), c.expected, 1e-6f);
        EXPECT_TRUE(s->isPlaying()) << "a silent source still plays on";
        // Removes this case's source, so the cases don't pile up in the world.
        Engine::Destroy(s->gameObject());
    }
}

TEST_F(AudioPlatform, GroupsMultiplyAndASnapshotFadesLinearlyOnAudioTime)
{
    Audio::MixerGroup& sfx = Mixer::AddGroup("SFX");
    Audio::MixerGroup& foley = Mixer::AddGroup("Foley", &sfx);
    // Asking for an existing name returns that group, and leaving out the parent this time doesn't
    // detach it from SFX.
    EXPECT_EQ(&Mixer::AddGroup("Foley"), &foley);
    EXPECT_EQ(foley.parent(), &sfx);
    Source* s = MakeSource(MakeClip(10.0));
    s->output = &foley;
    s->volume = 0.8f;
    foley.SetVolume(0.5f);
    s->Play();
    Engine::World::Step();
    // 0.8 from the source, 0.5 from Foley and 1 from SFX multiply to 0.4.
    EXPECT_FLOAT_EQ(s->gain(), 0.4f);

    Mixer::AddSnapshot("Silent", {{&sfx, 0.0f}});
    EXPECT_FALSE(Mixer::TransitionToSnapshot("Nothing", 1.0));
    const double start = Mixer::dspTime();
    ASSERT_TRUE(Mixer::TransitionToSnapshot("Silent", 1.0));
    // Half of the fade takes SFX from 1 to 0.5, and through the parent link the source's gain
    // drops from 0.4 to 0.2.
    Engine::World::RunFrames(15);
    EXPECT_NEAR(Mixer::dspTime() - start, 0.5, 1e-9);
    EXPECT_NEAR(sfx.volume(), 0.5f, 1e-6f);
    EXPECT_NEAR(s->gain(), 0.2f, 1e-6f);
    // That makes 29 frames, one short of the full second, so a little volume must be left.
    Engine::World::RunFrames(14);
    EXPECT_GT(sfx.volume(), 0.0f) << "not yet at 1 s";
    Engine::World::Step();
    EXPECT_DOUBLE_EQ(Mixer::dspTime() - start, 1.0);
    EXPECT_FLOAT_EQ(sfx.volume(), 0.0f);
    EXPECT_FLOAT_EQ(s->gain(), 0.0f);
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioPlatform, TheListenerHearsLoudestFirstAndADisabledSourceStops)
{
    // The quiet source is created and played first, so finding the loud one in front shows sorting
    // by gain and not by order of creation. The third source never plays and must not be listed.
    Source* quiet = MakeSource(MakeClip(5.0));
    quiet->volume = 0.3f;
    Source* loud = MakeSource(MakeClip(5.0));
    Source* idle = MakeSource(MakeClip(5.0));
    (void)idle;
    quiet->Play();
    loud->Play();
    Engine::World::Step();
    std::vector<Audio::Voice> heard;
    Mixer::GetAudible(heard);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].source, loud);
    EXPECT_EQ(heard[1].source, quiet);

    loud->gameObject()->SetActive(false);
    EXPECT_FALSE(loud->isPlaying());
    loud->gameObject()->SetActive(true);
    // Activating the object again is followed by a new Play, so that disabling the component is
    // tried on a playing source.
    loud->Play();
    loud->SetEnabled(false);
    EXPECT_FALSE(loud->isPlaying());
    Engine::World::Step();
    // The same vector is passed again with two entries in it, so GetAudible must replace its
    // contents rather than append.
    Mixer::GetAudible(heard);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].source, quiet);
}

}  // namespace
