// Sounds on cue: scene spot effects with their delay, chance and layer limits, interface spot
// effects with their ranked 0.3 s rule, the proxy, and foley sequences with solo and mute.

#include "effects/SpotEffects.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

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

class SpotEffects : public TestSupport::FreshWorld
{
protected:
    SpotEffects()
    {
        audio = AudioController::FindOrLoad();
        // The last interface cue is static and would carry over from an earlier test. A time of
        // -1e9 puts it far outside the 0.3 s window.
        UISpotEffectOnCue::lastName.clear();
        UISpotEffectOnCue::lastTime = -1e9;
    }

    // A looping sound with no variation: a component keeps its cookie while it plays.
    std::shared_ptr<FoleySound> Loop()
    {
        auto sound = std::make_shared<FoleySound>();
        sound->audioClips = {&clip};
        sound->volumeVariation = 0;
        sound->pitchVariation = 0;
        sound->loop = true;
        return sound;
    }
    template <class T>
    T* Add(const char* cueName)
    {
        // The object is active from the start, so the component is already enabled when its name
        // and sound are set.
        T* effect = Engine::GameObject::Create(cueName)->AddComponent<T>();
        effect->cueName = cueName;
        effect->foley = Loop();
        return effect;
    }
    // Counts the controller's records in use. A free record has cookie 0, unlike a component,
    // which shows -1 when it holds no sound.
    int Playing() const
    {
        const auto& records = audio->activeSources();
        return static_cast<int>(std::count_if(records.begin(), records.end(),
                                              [](const AudioState& r) { return r.cookie != 0; }));
    }

    Audio::Clip clip{"spot", 5.0, 1, 48000};
    AudioController* audio = nullptr;
};

TEST_F(SpotEffects, ADelayedEffectPlaysAfterItsDelayPlusVariationOnlyForItsName)
{
    auto* effect = Add<SpotEffectOnCue>("onTrigger");
    effect->delay = 0.5f;
    effect->delayVariation = 0.25f;
    effect->CueWithName("onOther");
    effect->CueWithName("onTrigger");
    World::RunFrames(22);  // 0.733 s
    EXPECT_EQ(effect->cookie, -1);
    // The variation adds to the delay in full: 0.5 + 0.25 = 0.75 s. Frame 22 falls just short of
    // it, and frame 24, at 0.8 s, is past it.
    World::RunFrames(2);
    EXPECT_NE(effect->cookie, -1);
    EXPECT_EQ(Playing(), 1) << "the other name played nothing";
}

TEST_F(SpotEffects, ALayerSoundsOnlyUpToItsLimitAndAStoppedLoopGivesItsPlaceBack)
{
    SpotEffectLayerInfo& birds = SpotEffectOnCue::layers()[1];
    ASSERT_EQ(birds.max, 3);
    // The layer's count is shared by all effects, so places already taken are subtracted instead
    // of assuming the layer is empty.
    const int free = birds.max - birds.count;
    std::vector<SpotEffectOnCue*> singers;
    // Runs one time more than there are free places: with 3 free, four birds are cued and the last
    // finds the layer full.
    for (int i = 0; i <= free; ++i)
    {
        auto* bird = Add<SpotEffectOnCue>("");
        bird->layer = SpotEffectLayer::Birds;
        bird->Cue();
        singers.push_back(bird);
    }
    EXPECT_EQ(Playing(), free);
    EXPECT_EQ(singers.back()->cookie, -1) << "one more than the layer allows";
    // Deactivating the first bird stops its loop and frees one place, which the refused bird can
    // take when it is cued again.
    singers.front()->gameObject()->SetActive(false);
    EXPECT_EQ(Playing(), free - 1);
    singers.back()->Cue();
    EXPECT_NE(singers.back()->cookie, -1);
}

TEST_F(SpotEffects, AChanceOfNothingNeverPlays)
{
    auto* effect = Add<SpotEffectOnCue>("");
    effect->chance = 0;
    // Chance is a matter of luck, so one silent cue would show little; twenty in a row make the
    // point.
    for (int i = 0; i < 20; ++i)
    {
        effect->Cue();
    }
    EXPECT_EQ(Playing(), 0);
}

TEST_F(SpotEffects, ASpotEffectCuesItselfOnceStartedAndAtEveryLaterEnabling)
{
    Engine::GameObject* o = Engine::GameObject::Create("Radio");
    auto* effect = o->AddComponent<SpotEffect>();
    effect->foley = Loop();
    EXPECT_EQ(Playing(), 0) << "not started yet";
    // The first cue waits for the component's start, which needs a frame. Enabling it again later
    // sounds at once, with no frame in between.
    World::RunFrames(1);
    EXPECT_EQ(Playing(), 1);
    o->SetActive(false);
    EXPECT_EQ(Playing(), 0);
    o->SetActive(true);
    EXPECT_EQ(Playing(), 1);
}

// The interface cue rule: a less important named cue within 0.3 s of the last is dropped.
TEST_F(SpotEffects, ALessImportantInterfaceCueSoonAfterAnotherIsDropped)
{
    struct Case
    {
        const char* first;
        const char* second;
        int frames;  // between the two, at 30 frames a second
        // Sounds in the count after the second cue: 1 when it was dropped, 2 when both play.
        int playing;
    };
    const Case cases[] = {
        {"onClick", "onChange", 6, 1},   // 0.2 s: the less important is dropped
        {"onChange", "onClick", 6, 2},   // the more important comes through
        {"onClick", "onClick", 3, 2},    // equal ranks both sound
        {"onClick", "onChange", 10, 2},  // 0.33 s: past the window
        {"onAlert", "onError", 3, 1},    // an unlisted name drops every listed one
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        // Without this the previous row's last cue could still be inside the window and drop this
        // row's first one.
        UISpotEffectOnCue::lastTime = -1e9;
        auto* a = Add<UISpotEffectOnCue>(c.first);
        auto* b = Add<UISpotEffectOnCue>(c.second);
        World::RunFrames(1);
        // Both calls go to the same component, whose loop keeps its one cookie, so together they
        // add a single sound to the count.
        a->Cue();
        a->CueWithName(c.first);
        World::RunFrames(c.frames);
        b->CueWithName(c.second);
        EXPECT_EQ(Playing(), c.playing);
        Engine::Destroy(a->gameObject());
        Engine::Destroy(b->gameObject());
        // Gives the destroyed effects a frame to go, so that the next row starts counting from
        // silence.
        World::RunFrames(1);
    }
}

TEST_F(SpotEffects, AnOffToggleOfAGroupStaysSilentAndTheProxyCuesEveryEffect)
{
    Engine::GameObject* panel = Engine::GameObject::Create("Panel");
    // The panel stays inactive until both children exist, since the proxy has to find them by name
    // when it is enabled.
    panel->SetActive(false);
    auto* proxy = panel->AddComponent<UISpotEffectProxy>();
    // The scene property lists the effects' object names, separated by semicolons.
    ASSERT_TRUE(proxy->SetSceneProperty("effects", "A;B"));
    for (const char* name : {"A", "B"})
    {
        Engine::GameObject* child = Engine::GameObject::Create(name);
        child->transform()->SetParent(panel->transform(), false);
        auto* effect = child->AddComponent<UISpotEffectOnCue>();
        // Neither effect is given a cue name here, so both answer onSelect with the name they have
        // by default.
        effect->foley = Loop();
    }
    panel->SetActive(true);
    ASSERT_EQ(proxy->spotEffects.size(), 2u);
    proxy->CueWithNameByProxy("onSelect");
    EXPECT_EQ(Playing(), 2);
}

TEST_F(SpotEffects, ASequencePlaysOnlyItsSoloCuesElseEveryUnmutedOneAfterItsDelay)
{
    // Each cue gets a loop of its own, so every cue that plays shows up in Playing().
    const auto cue = [this](bool mute, bool solo, float delay)
    {
        FoleyCue c;
        c.foley = Loop();
        c.mute = mute;
        c.solo = solo;
        c.delay = delay;
        return c;
    };
    FoleySequence sequence;
    sequence.cues = {cue(true, true, 0), cue(false, false, 0), cue(false, false, 0)};
    // A sequence returns -1 even though a cue sounds. There is no cookie to stop it by, hence
    // StopAll below.
    EXPECT_EQ(sequence.PlayAt(*audio, audio->foleyBus, {}, 128, 1.5f, false), -1);
    EXPECT_EQ(Playing(), 1) << "the solo cue, muted as it is";
    audio->StopAll();
    World::RunFrames(1);

    sequence.cues = {cue(true, false, 0), cue(false, false, 0.5f), cue(false, false, 0)};
    sequence.PlayAt(*audio, audio->foleyBus, {}, 128, 1.0f, false);
    // No frame has run since PlayAt, so the cue delayed by 0.5 s is already counted: it takes its
    // record at once and not when its delay is over.
    EXPECT_EQ(Playing(), 2) << "the muted cue stays silent";
    EXPECT_FLOAT_EQ(sequence.GetVolume(), 1.0f);
}

TEST_F(SpotEffects, AFoleySoundPlaysAtItsVolumeVariedWithTheCallersClampedToOne)
{
    auto sound = std::make_shared<FoleySound>();
    sound->audioClips = {&clip};
    for (int i = 0; i < 30; ++i)
    {
        // The caller's 1.5 becomes 1 before the variation of 0.05 either way. Each draw only has
        // to match one of the three steps; not all of them need to appear.
        const int cookie = sound->PlayAt(*audio, audio->foleyBus, {}, 128, 1.5f, false);
        const float v = audio->GetVolume(cookie);
        EXPECT_TRUE(std::abs(v - 0.95f) < 1e-5f || std::abs(v - 1.0f) < 1e-5f ||
                    std::abs(v - 1.05f) < 1e-5f)
            << v;
        audio->Stop(cookie);
    }
}
}  // namespace
