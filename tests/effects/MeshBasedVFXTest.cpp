/*
 * Checks an effect that emits particles from a zombie's skinned mesh and plays an intro, a held
 * sustain and an outro around its duration. The fixture prepares the effect on an inactive object;
 * a test switches it on, calls `ConfigureVFX` with the body and duration, and runs frames to
 * chosen times. What sounds at each moment is read from the audio manager's active records,
 * matched by clip. Sounds also need a live `GameController`, and the last test takes it away.
 */
#include "effects/MeshBasedVFX.h"

#include <memory>

#include <gtest/gtest.h>

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "game/GameController.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::World;

// A body effect on a status-effect object in a level, its three sounds each a clip of its own.
class MeshBasedVFXTest : public TestSupport::FreshWorld
{
protected:
    MeshBasedVFXTest()
    {
        audio = AudioController::FindOrLoad();
        GameObject::Create("Level")->AddComponent<GameController>();
        body = GameObject::Create("Zombie")->AddComponent<Render::SkinnedMeshRenderer>();
        GameObject* o = GameObject::Create("Zapped");
        // The object stays off until a test switches it on, so the effect wakes with its particle
        // system, sounds and delays already set.
        o->SetActive(false);
        fx = o->AddComponent<MeshBasedVFX>();
        fx->meshBasedSystem = o->AddComponent<Particles::ParticleSystem>();
        fx->introSfx = Sound(intro);
        fx->sustainSfx = Sound(sustain);
        fx->outroSfx = Sound(outro);
        fx->introTimeDelay = 0.5f;
        fx->sustainTimeDelay = 1.0f;
        fx->outroTimeDelay = 0.5f;
    }
    static std::shared_ptr<FoleySound> Sound(const Audio::Clip& clip)
    {
        auto sound = std::make_shared<FoleySound>();
        // The sound keeps only the clip's address, so the clip must outlive it; the clips are
        // fixture members for that reason.
        sound->audioClips = {&clip};
        sound->loop = true;
        return sound;
    }
    // The clips playing now, in the order intro, sustain, outro.
    std::vector<bool> Playing() const
    {
        std::vector<bool> on;
        for (const Audio::Clip* clip : {&intro, &sustain, &outro})
        {
            bool found = false;
            for (const AudioState& record : audio->activeSources())
            {
                // A record with cookie 0 counts as silent, even if it still has a source.
                const Audio::Source* s = record.cookie != 0 ? record.source.get() : nullptr;
                found = found || (s != nullptr && s->clip == clip && s->isPlaying());
            }
            on.push_back(found);
        }
        return on;
    }
    static void RunTo(float start, float seconds)
    {
        // Stops at the first frame at or past the wanted time, so it may overshoot by part of a
        // frame. The limit of 1000 frames keeps it from running for ever.
        World::RunUntil([&] { return Engine::Time::time() - start >= seconds; }, 1000);
    }

    // At 30 s each, and looped, no clip ends by itself within a test of under four seconds, so one
    // that has gone silent was stopped.
    Audio::Clip intro{"zap_in", 30.0, 1, 48000};
    Audio::Clip sustain{"zap_hum", 30.0, 1, 48000};
    Audio::Clip outro{"zap_out", 30.0, 1, 48000};
    AudioController* audio = nullptr;
    Render::SkinnedMeshRenderer* body = nullptr;
    MeshBasedVFX* fx = nullptr;
};

TEST_F(MeshBasedVFXTest, TheZombiesBodyEmitsForTheEffectsDuration)
{
    fx->gameObject()->SetActive(true);
    fx->ConfigureVFX({body, 3.0f});
    const Particles::ParticleSystem& ps = *fx->meshBasedSystem;
    EXPECT_EQ(ps.shapeSkinnedMesh, body);
    EXPECT_FLOAT_EQ(ps.duration, 3.0f);
    EXPECT_TRUE(ps.isPlaying());
}

// Intro at 0.5 s, the sustain held from 1.5 s, and at duration + outro delay (3.5 s) the
// sustain stops and the outro sounds.
TEST_F(MeshBasedVFXTest, TheSoundsFollowTheirDelaysAndTheOutroComesAfterTheDuration)
{
    fx->gameObject()->SetActive(true);
    fx->ConfigureVFX({body, 3.0f});
    const float start = Engine::Time::time();
    struct Moment
    {
        float at;
        std::vector<bool> playing;
    };
    // The moments lie 0.1 s to either side of the changes. The sustain's delay counts from the
    // intro, 0.5 + 1.0 = 1.5 s, and the outro comes at 3.0 + 0.5 = 3.5 s. Nothing stops the intro,
    // so it is still heard at the end.
    for (const Moment& m : {Moment{0.4f, {false, false, false}}, Moment{0.6f, {true, false, false}},
                            Moment{1.6f, {true, true, false}}, Moment{3.4f, {true, true, false}},
                            Moment{3.6f, {true, false, true}}})
    {
        RunTo(start, m.at);
        EXPECT_EQ(Playing(), m.playing) << m.at;
    }
    // -1 means that no sustain is held, so there is nothing left to stop later.
    EXPECT_EQ(fx->sustainCookie(), -1);
}

TEST_F(MeshBasedVFXTest, DestroyingTheEffectStopsItsSustain)
{
    fx->gameObject()->SetActive(true);
    fx->ConfigureVFX({body, 3.0f});
    const float start = Engine::Time::time();
    // Just past the sustain's start at 1.5 s, so the effect holds a cookie when it is destroyed.
    RunTo(start, 1.6f);
    ASSERT_NE(fx->sustainCookie(), -1);
    Engine::Destroy(fx->gameObject());
    World::Step();
    // Index 1 is the sustain, which would otherwise loop on with nobody left to stop it.
    EXPECT_FALSE(Playing()[1]);
}

TEST_F(MeshBasedVFXTest, OutsideALevelNoSoundPlays)
{
    Engine::Destroy(GameController::instance()->gameObject());
    World::Step();
    ASSERT_EQ(GameController::instance(), nullptr);
    // A real sound gives -1 without a level, the same answer as a null sound on the next line.
    EXPECT_EQ(fx->PlaySfx(fx->introSfx.get()), -1);
    EXPECT_EQ(fx->PlaySfx(nullptr), -1);
}
}  // namespace
