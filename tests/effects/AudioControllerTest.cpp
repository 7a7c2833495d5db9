/*
 * Plays sounds through the audio manager and uses the cookies it returns to look up, change and
 * stop them while the world is stepped frame by frame. A cookie holds a slot number in its low
 * five bits and a serial above them, so the tests mask with 31 to compare slots. The pool starts
 * with 27 free sources, and the stealing tests fill exactly that many before asking for one more.
 * Fades, following and the freeing of finished sounds show only after a world step, so the checks
 * depend on how many frames have run. The last test reads the volume preferences without a
 * manager.
 */
#include "effects/AudioController.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/World.h"
#include "platform/prefs/Prefs.h"
#include "support/FreshWorld.h"

namespace
{
// Volume settings that a test changes directly through the fields. With all volumes at 1, a
// source's volume is the one requested.
struct FakeVolumes final : AudioVolumeSettings
{
    bool IsInitialised() const override { return initialised; }
    float sfxVolume() const override { return sfx; }
    float musicVolume() const override { return music; }
    float masterVolume() const override { return master; }

    bool initialised = true;
    float sfx = 1.0f;
    float music = 1.0f;
    float master = 1.0f;
};

// Records what the manager asks of an asset and plays one clip for it.
struct RecordingAsset final : FoleyAsset
{
    // Not 1, so a manager that mixed the asset's own volume into a request would show it in the
    // recorded calls. PlayDub records 1.
    float GetVolume() const override { return 0.5f; }
    // Records first and then plays, so a call is noted even when no source is found. The zero in
    // the place of the maximum distance leaves the bus's own distance in force.
    int PlayAt(AudioController& c, const AudioBus& bus, glm::vec3 position, int priority,
               float volume, bool debug) const override
    {
        calls.push_back(Call{&bus, position, nullptr, priority, volume, debug});
        return c.PlayAt(bus, clip, position, 0, 0, volume, 1, false, priority);
    }
    int PlayOn(AudioController& c, const AudioBus& bus, Engine::Transform* target, int priority,
               float volume, bool debug) const override
    {
        calls.push_back(Call{&bus, glm::vec3(0.0f), target, priority, volume, debug});
        return c.PlayOn(bus, clip, target, 0, 0, volume, 1, false, priority);
    }

    struct Call
    {
        // Kept as a pointer so that a test can tell by address which of the manager's buses was
        // used.
        const AudioBus* bus;
        glm::vec3 position;
        // Null for a sound played at a position. For a followed sound this is set and the position
        // is just zero.
        Engine::Transform* target;
        int priority;
        float volume;
        bool debug;
    };
    // Has to be set before the asset plays, since a null clip gives -1 instead of a cookie.
    const Audio::Clip* clip = nullptr;
    // Mutable because the play methods that fill it are const.
    mutable std::vector<Call> calls;
};

class AudioManager : public TestSupport::FreshWorld
{
protected:
    AudioManager()
    {
        AudioController::SetVolumeSettings(&volumes);
        audio = AudioController::FindOrLoad();
    }
    // The manager was given a pointer to a member of this fixture, so it is taken back before that
    // member is destroyed.
    ~AudioManager() override { AudioController::SetVolumeSettings(nullptr); }

    // Plays the 60 second clip at the origin on the dub bus and returns its cookie, or -1 when no
    // source can be had. The clip outlasts the frames run here, so such a sound ends only by being
    // stopped or stolen.
    int PlayLong(int prio, bool loop = false, float volume = 1.0f)
    {
        return audio->PlayAt(audio->dubBus, &longClip, glm::vec3(0.0f), 0, 0, volume, 1, loop,
                             prio);
    }
    // False both for a stale cookie, which has no source, and for a source that is still held but
    // stopped.
    bool Plays(int cookie) const
    {
        const Audio::Source* s = audio->GetSource(cookie);
        return s != nullptr && s->isPlaying();
    }

    FakeVolumes volumes;
    Audio::Clip longClip{"long", 60.0, 1, 48000};
    // 0.1 s is three frames at 30 frames a second, so a handful of frames sees it end.
    Audio::Clip shortClip{"short", 0.1, 1, 48000};
    AudioController* audio = nullptr;
};

TEST_F(AudioManager, OneManagerWithItsPoolLivesAcrossSceneLoads)
{
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->gameObject()->name(), "@@ AudioController");
    EXPECT_EQ(AudioController::Find(), audio);
    EXPECT_EQ(AudioController::FindOrLoad(), audio);
    EXPECT_EQ(audio->freeSources().size(), 27u);
    // Slots run from 0 to 31, which is what lets a slot number fit the low five bits of a cookie.
    EXPECT_EQ(audio->activeSources().size(), 32u);
    ASSERT_EQ(audio->musicSources().size(), 3u);
    EXPECT_EQ(audio->musicSources()[0]->priority, 100);

    Engine::SceneManager::Register("level", [](Engine::Scene) {});
    Engine::SceneManager::LoadScene("level");
    Engine::World::RunFrames(2);
    EXPECT_EQ(AudioController::Find(), audio);
    // The entries test false once their source is destroyed, so this shows the pool itself
    // surviving the load.
    EXPECT_TRUE(audio->freeSources().back());

    // Destruction takes effect in the step that follows. From then on the fixture's pointer must
    // not be used, so the rest works on the newly loaded manager.
    Engine::Destroy(audio->gameObject());
    Engine::World::Step();
    EXPECT_EQ(AudioController::Find(), nullptr);
    AudioController* again = AudioController::FindOrLoad();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->freeSources().size(), 27u);
    Engine::SceneManager::Unregister("level");
}

TEST_F(AudioManager, CookiesCarrySlotAndSerialAndGoStaleWithTheirSound)
{
    const int first = PlayLong(128, false, 0.7f);
    // The first sound takes slot 0 with serial 1, and 1 * 32 + 0 is 32. The next takes slot 1 with
    // serial 2, which is 64 + 1.
    EXPECT_EQ(first, 32 | 0);
    EXPECT_FLOAT_EQ(audio->GetVolume(first), 0.7f);
    const int second = PlayLong(128);
    EXPECT_EQ(second, 64 | 1);

    audio->Stop(first);
    EXPECT_EQ(audio->GetSource(first), nullptr);
    EXPECT_EQ(audio->freeSources().size(), 26u);
    const int reused = PlayLong(128, false, 0.2f);
    // Slot 0 is used again, but the serial is the third one handed out by the manager, not the
    // second of that slot: 3 * 32 + 0.
    EXPECT_EQ(reused, 96 | 0);

    // The old cookie 32 names the same slot as the live 96. Only the serial tells them apart, and
    // without that check these calls would stop the new sound or change its volume.
    audio->Stop(first);
    audio->SetVolume(first, 1.0f);
    EXPECT_EQ(audio->GetVolume(first), 0.0f);
    EXPECT_TRUE(Plays(reused));
    EXPECT_FLOAT_EQ(audio->GetVolume(reused), 0.2f);

    // Callers may hand back the -1 of a failed play. Its low five bits would name slot 31, yet it
    // must match no sound.
    audio->Stop(-1);
    audio->SetVolume(-1, 1.0f);
    EXPECT_EQ(audio->GetSource(-1), nullptr);
    EXPECT_TRUE(Plays(reused));
    EXPECT_TRUE(Plays(second));

    audio->StopAll();
    EXPECT_EQ(audio->activeMask(), 0u);
    EXPECT_EQ(audio->freeSources().size(), 27u);
}

TEST_F(AudioManager, AFinishedSoundsCookieStopsNothing)
{
    const int finished =
        audio->PlayAt(audio->dubBus, &shortClip, glm::vec3(0.0f), 0, 0, 1, 1, false, 128);
    // Five frames are about 0.167 s, longer than the clip's 0.1 s.
    Engine::World::RunFrames(5);  // the clip ends, then the pass frees its slot
    EXPECT_EQ(audio->GetSource(finished), nullptr);
    EXPECT_EQ(audio->activeMask(), 0u);
    EXPECT_EQ(audio->freeSources().size(), 27u);

    const int next = PlayLong(128);
    EXPECT_EQ(next & 31, finished & 31) << "the same slot, a later serial";
    audio->Stop(finished);
    EXPECT_TRUE(Plays(next));
}

// Every source but two is held by a loop, which is never taken: the last two are the pool.
TEST_F(AudioManager, OnAPoolOfTwoTheLowestPriorityIsStolen)
{
    // 25 loops leave 2 of the 27 sources. Their priority of 8 is below the later requests of 140
    // and 90, so only looping protects them.
    for (int i = 0; i < 25; ++i)
    {
        ASSERT_GE(PlayLong(8, true), 0);
    }
    const int footstep = PlayLong(8);
    const int shot = PlayLong(140);
    ASSERT_TRUE(audio->freeSources().empty());

    // A higher number wins: 90 displaces the footstep at 8 and leaves the shot at 140 alone.
    const int impact = PlayLong(90);
    ASSERT_GE(impact, 0);
    EXPECT_EQ(audio->GetSource(footstep), nullptr);
    EXPECT_TRUE(Plays(shot));
    EXPECT_TRUE(Plays(impact));
    EXPECT_EQ(audio->GetSource(impact)->priority, 90);

    // Nothing below 90 is left: a request of 90 or less finds no source and stops nothing.
    EXPECT_EQ(PlayLong(90), -1);
    EXPECT_EQ(PlayLong(8), -1);
    EXPECT_TRUE(Plays(shot));
    EXPECT_TRUE(Plays(impact));
}

TEST_F(AudioManager, AFullPoolReclaimsAStoppedSourceBeforeStealing)
{
    std::vector<int> cookies;
    for (int i = 0; i < 27; ++i)
    {
        cookies.push_back(PlayLong(10));
    }
    // Stopped on the source itself and not through the manager, so slot 3 is still counted as in
    // use when the next request comes.
    audio->GetSource(cookies[3])->Stop();
    const int request = PlayLong(128);
    // All the sounds are below 128, so stealing would have taken slot 26. Getting slot 3 shows
    // that stopped sources are looked for first.
    EXPECT_EQ(request & 31, 3);
    EXPECT_TRUE(Plays(cookies[20]));
    EXPECT_TRUE(Plays(cookies[26]));
}

TEST_F(AudioManager, AFullPoolStealsTheHighestNumberedLowerNonLoopingSound)
{
    struct Case
    {
        const char* what;
        int prio;
        bool loop;
        // Whether a request of priority 128 is expected to take a slot from a pool full of such
        // sounds.
        bool stolen;
    };
    // 127 is just below the request and is taken, while an equal 128 is not. The loops at 8 are
    // kept in spite of their low priority.
    const Case cases[] = {
        {"lower priority values", 127, false, true},
        {"equal priority values", 128, false, false},
        {"higher priority values", 250, false, false},
        {"only loops", 8, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<int> cookies;
        for (int i = 0; i < 27; ++i)
        {
            // An empty pool fills from slot 0 upwards, so cookies[i] sits in slot i and the last
            // one in slot 26.
            cookies.push_back(PlayLong(c.prio, c.loop));
        }
        const int request = PlayLong(128);
        if (c.stolen)
        {
            EXPECT_EQ(request & 31, 26);
            EXPECT_EQ(audio->GetSource(cookies[26]), nullptr);
            EXPECT_TRUE(Plays(cookies[25]));
        }
        else
        {
            EXPECT_EQ(request, -1);
            for (int cookie : cookies)
            {
                EXPECT_TRUE(Plays(cookie));
            }
        }
        // Empties the pool, as the next case again needs all 27 sources.
        audio->StopAll();
    }
}

TEST_F(AudioManager, VolumesComeFromTheSettingsAndTheFade)
{
    // Uninitialised settings count as 1 when a sound starts but as 0 in the manager's pass, so the
    // sound begins at 0.5 and is silenced by the next step.
    volumes.initialised = false;
    const int early = PlayLong(128, false, 0.5f);
    EXPECT_FLOAT_EQ(audio->GetSource(early)->volume, 0.5f) << "settings taken as 1 at the start";
    Engine::World::Step();
    EXPECT_FLOAT_EQ(audio->GetSource(early)->volume, 0.0f) << "but as 0 by the pass";

    volumes.initialised = true;
    volumes.sfx = 0.5f;
    volumes.master = 0.8f;
    const int later = PlayLong(128, false, 0.5f);
    // The request times the effects and master volumes: 0.5 * 0.5 * 0.8 = 0.2.
    EXPECT_FLOAT_EQ(audio->GetSource(later)->volume, 0.2f);
    audio->SetVolume(later, 1.0f);
    audio->sfxFadeCurrent = 0.5f;
    // The target equals the current value, so the step leaves the fade at 0.5. The later sound is
    // then 1 * 0.5 * 0.8 * 0.5 = 0.2 and the early one, requested at 0.5, gets 0.1.
    audio->SetSfxFade(0.5f, 1.0f);
    Engine::World::Step();
    EXPECT_FLOAT_EQ(audio->GetSource(later)->volume, 0.2f);
    EXPECT_FLOAT_EQ(audio->GetSource(early)->volume, 0.1f);
}

TEST_F(AudioManager, AFadeMovesByFrameTimeOverLengthOfTheDistanceLeft)
{
    audio->sfxFadeCurrent = 0.0f;
    audio->SetSfxFade(1.0f, 2.0f);
    Engine::World::Step();
    // A frame of 1/30 s over a length of 2 s covers 1/60 of what is left. The second frame covers
    // 1/60 of the remaining 59/60, so the steps keep shrinking.
    EXPECT_NEAR(audio->sfxFadeCurrent, 1.0f / 60.0f, 1e-6f);
    Engine::World::Step();
    EXPECT_NEAR(audio->sfxFadeCurrent, 1.0f / 60.0f + (59.0f / 60.0f) / 60.0f, 1e-6f);
    Engine::World::RunFrames(58);
    // After 2 + 58 = 60 frames the part left is 59/60 to the power 60, about 0.365. The length is
    // therefore not the time at which the fade ends.
    EXPECT_NEAR(audio->sfxFadeCurrent, 1.0f - std::pow(59.0f / 60.0f, 60.0f), 1e-4f);
    EXPECT_NEAR(audio->sfxFadeCurrent, 0.64f, 0.01f) << "about two thirds after 2 s";

    audio->SetMusicFade(0.0f, 0.0f);
    // A length of 0 cannot be divided by, and gives speed 1. Other lengths give their inverse, so
    // 0.1 gives 10.
    EXPECT_FLOAT_EQ(audio->musFadeSpeed, 1.0f);
    audio->SetMusicFade(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(audio->musFadeSpeed, 10.0f);
    Engine::World::Step();
    // Speed 10 for 1/30 s covers a third of the way from 1 to 0.
    EXPECT_NEAR(audio->musFadeCurrent, 2.0f / 3.0f, 1e-6f);
    audio->SetMusicFade(0.0f, 0.01f);
    // Speed 100 for 1/30 s would be 3.3 times the distance, so the share is held at 1 and the
    // value lands on 0 without passing it.
    Engine::World::Step();
    EXPECT_FLOAT_EQ(audio->musFadeCurrent, 0.0f) << "a step longer than the fade stops on it";
}

TEST_F(AudioManager, APositionalSoundBeyondItsMaxDistanceIsSilent)
{
    Engine::GameObject* camera = Engine::GameObject::Create("camera");
    camera->AddComponent<Audio::Listener>();
    // 40 units from the listener with a maximum distance of 30. The sound is silent but goes on
    // playing and keeps its slot.
    const int far =
        audio->PlayAt(audio->foleyBus, &longClip, glm::vec3(40, 0, 0), 0, 30, 1, 1, false, 128);
    // A maximum distance of 0 stands for the bus's own, as checked below.
    const int near =
        audio->PlayAt(audio->foleyBus, &longClip, glm::vec3(1, 0, 0), 0, 0, 1, 1, false, 128);
    Engine::World::Step();
    EXPECT_TRUE(Plays(far));
    EXPECT_FLOAT_EQ(audio->GetSource(far)->gain(), 0.0f);
    EXPECT_FLOAT_EQ(audio->GetSource(far)->maxDistance, 30.0f);
    EXPECT_FLOAT_EQ(audio->GetSource(near)->maxDistance, audio->foleyBus.maxDistance);
    EXPECT_GT(audio->GetSource(near)->gain(), 0.0f);
    EXPECT_EQ(audio->GetSource(near)->output, audio->foleyBus.group);
}

TEST_F(AudioManager, ADelayedSoundHoldsItsSlotUntilHeard)
{
    const int cookie = audio->PlayDelayedAt(audio->dubBus, &shortClip, 0.5f, glm::vec3(0.0f), 0, 0,
                                            1, 1, false, 128);
    ASSERT_GE(cookie, 0);
    // The delay of 0.5 s is 15 frames. After 14 the slot is held in silence, after 16 the clip is
    // heard, and after 21 both the delay and the 0.1 s clip, 18 frames together, are over.
    Engine::World::RunFrames(14);
    ASSERT_NE(audio->GetSource(cookie), nullptr);
    EXPECT_FLOAT_EQ(audio->GetSource(cookie)->gain(), 0.0f);
    Engine::World::RunFrames(2);
    EXPECT_GT(audio->GetSource(cookie)->gain(), 0.0f);
    Engine::World::RunFrames(5);
    EXPECT_EQ(audio->GetSource(cookie), nullptr);
}

TEST_F(AudioManager, AFollowedSoundStaysWhereItsTargetWasDestroyed)
{
    Engine::GameObject* zombie = Engine::GameObject::Create("zombie");
    zombie->transform()->SetPosition(glm::vec3(1, 2, 3));
    const int cookie =
        audio->PlayOn(audio->foleyBus, &longClip, zombie->transform(), 0, 0, 1, 1, true, 32);
    Audio::Source* s = audio->GetSource(cookie);
    // Checked before a step has run, so the source is placed on its target at once and does not
    // wait for the first pass.
    EXPECT_EQ(s->transform()->position(), glm::vec3(1, 2, 3));
    zombie->transform()->SetPosition(glm::vec3(5, 0, 0));
    Engine::World::Step();
    EXPECT_EQ(s->transform()->position(), glm::vec3(5, 0, 0));
    Engine::Destroy(zombie);
    // The first step carries out the destruction, and the second runs the manager with the target
    // already gone.
    Engine::World::Step();
    Engine::World::Step();
    EXPECT_EQ(s->transform()->position(), glm::vec3(5, 0, 0));
    EXPECT_TRUE(Plays(cookie));
}

TEST_F(AudioManager, AFullSceneLoadReplacesDestroyedFreeSources)
{
    const int playing = PlayLong(128);
    // Destroyed behind the manager's back: the two entries stay in the list, so its size is still
    // 26, one less than 27 for the playing sound.
    Engine::Destroy(audio->freeSources()[0]->gameObject());
    Engine::Destroy(audio->freeSources()[5]->gameObject());
    Engine::World::Step();
    ASSERT_EQ(audio->freeSources().size(), 26u);
    Engine::SceneManager::Register("extra", [](Engine::Scene) {});
    Engine::SceneManager::LoadScene("extra", Engine::LoadSceneMode::Additive);
    Engine::World::Step();
    EXPECT_FALSE(audio->freeSources()[0]) << "an additive load changes nothing";

    Engine::SceneManager::LoadScene("extra");
    Engine::World::Step();
    // The list is refilled to 27 live sources even though one sound is still playing on a source
    // outside it.
    ASSERT_EQ(audio->freeSources().size(), 27u);
    for (const auto& source : audio->freeSources())
    {
        EXPECT_TRUE(source);
    }
    EXPECT_TRUE(Plays(playing));
    Engine::SceneManager::Unregister("extra");
}

TEST_F(AudioManager, AssetsPlayOnTheirBusesAndAMissingOneGivesMinusOne)
{
    RecordingAsset asset;
    asset.clip = &longClip;
    EXPECT_EQ(audio->PlayDub(nullptr, 128), -1);
    EXPECT_EQ(audio->PlayFoleyAt(nullptr, glm::vec3(0.0f), 128, 1, true), -1);
    EXPECT_TRUE(asset.calls.empty());

    EXPECT_GE(audio->PlayDub(&asset, 100), 0);
    Engine::GameObject* van = Engine::GameObject::Create("van");
    EXPECT_GE(audio->PlayFoleyOn(&asset, van->transform(), 64, 0.3f, true), 0);
    ASSERT_EQ(asset.calls.size(), 2u);
    EXPECT_EQ(asset.calls[0].bus, &audio->dubBus);
    EXPECT_EQ(asset.calls[0].position, glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(asset.calls[0].volume, 1.0f);
    EXPECT_EQ(asset.calls[0].priority, 100);
    EXPECT_EQ(asset.calls[1].bus, &audio->foleyBus);
    EXPECT_EQ(asset.calls[1].target, van->transform());
    EXPECT_TRUE(asset.calls[1].debug);

    // A null clip is answered like a null asset, with -1 and no slot taken.
    EXPECT_EQ(audio->PlayAt(audio->dubBus, static_cast<const Audio::Clip*>(nullptr),
                            glm::vec3(0.0f), 0, 0, 1, 1, false, 128),
              -1);
}

TEST_F(AudioManager, AmbienceIsMadeOnceUntilForgotten)
{
    Engine::GameObject* ambienceTemplate = Engine::GameObject::CreateTemplate("ambience");
    audio->PlayAmbience(ambienceTemplate);
    Engine::GameObject* first = audio->ambience();
    ASSERT_NE(first, nullptr);
    audio->PlayAmbience(ambienceTemplate);
    EXPECT_EQ(audio->ambience(), first);
    // Stopping only makes the manager forget the object. It is not destroyed, and the next play
    // makes a new one beside it.
    audio->StopAmbience();
    EXPECT_EQ(audio->ambience(), nullptr);
    EXPECT_FALSE(first->isDestroying());
    audio->PlayAmbience(ambienceTemplate);
    EXPECT_NE(audio->ambience(), first);
}

TEST_F(AudioManager, AfterShutDownCookiesDoNothing)
{
    const int cookie = PlayLong(128);
    // Fetched before the shutdown, because afterwards the cookie no longer leads to the source.
    Audio::Source* s = audio->GetSource(cookie);
    audio->Shutdown();
    EXPECT_FALSE(s->isPlaying());
    audio->Stop(cookie);
    audio->SetVolume(cookie, 1);
    EXPECT_EQ(audio->GetSource(cookie), nullptr);
    EXPECT_EQ(PlayLong(128), -1);
    // The world still steps the manager after a shutdown, and that pass has to cope with having
    // nothing to play on.
    Engine::World::Step();
}

TEST(AudioPreferences, VolumesComeFromTheDevicePreferencesClamped)
{
    Prefs::SetFloat("sfxVolume", 0.25f);
    Prefs::SetFloat("masterVolume", 7.0f);
    // Not a number compares false with both bounds, so a plain clamp could let it through. The
    // result expected is 1, the same as for a missing key.
    Prefs::SetFloat("musicVolume", std::nanf(""));
    const PreferenceVolumeSettings settings;
    EXPECT_TRUE(settings.IsInitialised());
    EXPECT_FLOAT_EQ(settings.sfxVolume(), 0.25f);
    EXPECT_FLOAT_EQ(settings.masterVolume(), 1.0f);
    EXPECT_FLOAT_EQ(settings.musicVolume(), 1.0f);
    // The same settings object gives the new answer, so the preferences are read on each call and
    // not copied when it is built.
    Prefs::DeleteKey("sfxVolume");
    EXPECT_FLOAT_EQ(settings.sfxVolume(), 1.0f);
    // Preferences are global and would otherwise carry over into later tests.
    Prefs::DeleteAll();
}

}  // namespace
