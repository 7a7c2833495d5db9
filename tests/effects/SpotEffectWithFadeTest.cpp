/*
 * Checks sounds that fade between named cues, and the volume variation of a foley sound. The
 * fixture adds the effect to an inactive object; a test fills in the cues, activates the object,
 * cues by name and steps frames. Volumes are then read from the shared audio controller through
 * the cookie each cue holds, where -1 stands for no sound.
 */
#include "effects/SpotEffectWithFade.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::World;

class FadingSounds : public TestSupport::FreshWorld
{
protected:
    FadingSounds()
    {
        audio = AudioController::FindOrLoad();
        Engine::GameObject* o = Engine::GameObject::Create("Engine");
        // Kept inactive so that a test can fill in the cues before the component is first enabled.
        o->SetActive(false);
        effect = o->AddComponent<SpotEffectWithFade>();
    }

    // A cue of a looping sound with no variation, so volumes are exact.
    SpotEffectWithFade::CueData Cue(const char* name, float minVolume, float fadeIn, float fadeOut)
    {
        auto sound = std::make_shared<FoleySound>();
        sound->audioClips = {&clip};
        sound->volumeVariation = 0;
        sound->pitchVariation = 0;
        sound->loop = true;
        SpotEffectWithFade::CueData cue;
        cue.name = name;
        cue.foley = sound;
        cue.minVolume = minVolume;
        cue.maxVolume = 1;
        cue.fadeInTime = fadeIn;
        cue.fadeOutTime = fadeOut;
        return cue;
    }
    // Only meaningful while the cue holds a cookie, so tests check for -1 first or cue the name
    // beforehand.
    float Volume(int i) const { return audio->GetVolume(effect->cues[i].cookie); }

    Audio::Clip clip{"engine", 5.0, 1, 48000};
    AudioController* audio = nullptr;
    SpotEffectWithFade* effect = nullptr;
};

TEST_F(FadingSounds, CueingANameFadesItInAndTheOthersOut)
{
    effect->cues = {Cue("Healthy", 0, 0.5f, 0.5f), Cue("Damaged", 0, 1, 1.5f)};
    effect->gameObject()->SetActive(true);
    // The result is the cue's own fade-in time, 0.5 here and 1 for Damaged below.
    EXPECT_FLOAT_EQ(effect->CueInWithName("Healthy"), 0.5f);
    ASSERT_NE(effect->cues[0].cookie, -1);
    // Fading out a cue that has not sounded yet does not start it.
    EXPECT_EQ(effect->cues[1].cookie, -1);
    // Each frame closes 1/15 of the distance still to go.
    World::RunFrames(90);
    // What is left after 90 frames is (14/15)^90, about 0.002, well inside the tolerance.
    EXPECT_NEAR(Volume(0), 1.0f, 0.01f);

    EXPECT_FLOAT_EQ(effect->CueInWithName("Damaged"), 1.0f);
    EXPECT_TRUE(effect->cues[1].fadeIn);
    EXPECT_FALSE(effect->cues[0].fadeIn);
    World::RunFrames(5);
    EXPECT_LT(Volume(0), 1.0f);
    EXPECT_GT(Volume(1), 0.0f);
    EXPECT_FLOAT_EQ(effect->CueInWithName("Nothing"), 0.0f);
    // The star takes in both cues, and the result is the longer of their fade-outs, 0.5 and 1.5.
    EXPECT_FLOAT_EQ(effect->CueOutWithName("*"), 1.5f);
    EXPECT_FLOAT_EQ(effect->CueOutWithName("Damaged"), 1.5f);
    EXPECT_FLOAT_EQ(effect->CueOutWithName("Nothing"), 0.0f);
}

TEST_F(FadingSounds, ACueStopsOnlyWhenItFadesToNothing)
{
    // The minimum volume decides the outcome: Quiet fades to 0 and loses its cookie, while Hum
    // settles at 0.2 and keeps playing.
    effect->cues = {Cue("Quiet", 0, 0.1f, 0.1f), Cue("Hum", 0.2f, 0.1f, 0.1f)};
    effect->gameObject()->SetActive(true);
    effect->CueInWithName("Quiet");
    effect->CueInWithName("Hum");  // fades Quiet out to 0
    World::RunFrames(30);
    EXPECT_EQ(effect->cues[0].cookie, -1);
    effect->CueOutWithName("Hum");
    World::RunFrames(60);
    ASSERT_NE(effect->cues[1].cookie, -1);
    EXPECT_NEAR(Volume(1), 0.2f, 0.01f);

    effect->gameObject()->SetActive(false);
    // Disabling stops even a cue whose minimum volume would keep it sounding.
    EXPECT_EQ(effect->cues[1].cookie, -1);
}

TEST_F(FadingSounds, AFoleySoundVariesByWholeStepsAndClampsTheCallersVolume)
{
    FoleySound sound;
    sound.audioClips = {&clip};
    std::set<float> volumes;
    // The steps are drawn at random, so it takes many draws for all three to turn up.
    for (int i = 0; i < 60; ++i)
    {
        const int cookie = sound.PlayAt(*audio, audio->foleyBus, glm::vec3(0.0f), 128, 1.5f, false);
        ASSERT_NE(cookie, -1);
        volumes.insert(audio->GetVolume(cookie));
        audio->Stop(cookie);
    }
    // The caller's 1.5 is clamped to 1 before the variation of 0.05 either way is applied, which
    // is why 1.05 can still come out.
    EXPECT_EQ(volumes, (std::set<float>{0.95f, 1.0f, 1.05f}));
    EXPECT_EQ(FoleySound::FromClipNames("no_such_clip"), nullptr);
    // The bar separates clip names, and each must resolve for the size below to be 2.
    const auto named = FoleySound::FromClipNames("van_hit|rifle_shot");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->audioClips.size(), 2u);
}

}  // namespace
