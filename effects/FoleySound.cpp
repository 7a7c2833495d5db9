/*
 * Turns sound assets into play calls on the audio controller. A single sound draws one clip, then
 * a volume and a pitch, and passes them on with its distances and loop flag. A sequence walks its
 * cues and starts each one that may play with a delay, taking clips from the cue's sound but
 * volume and pitch from the cue itself. The clip draw keeps its weights in mutable state, so these
 * const methods still change the sound, and cues that share a sound also share its weights.
 */
#include "effects/FoleySound.h"

#include <algorithm>

#include "effects/AudioController.h"
#include "foundation/Debug.h"
#include "platform/audio/Audio.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Random.h"

namespace
{
// value + variation x r, r one of -1, 0 and 1.
float Vary(float value, float variation)
{
    // With value 1 and variation 0.05 the result is 0.95, 1 or 1.05, with nothing in between.
    return value + variation * static_cast<float>(Engine::Random::Range(-1, 2));
}
}  // namespace

std::shared_ptr<FoleySound> FoleySound::FromClipNames(std::string_view clipNames)
{
    auto sound = std::make_shared<FoleySound>();
    for (std::string_view name : Engine::Invariant::Split(clipNames, '|'))
    {
        const Audio::Clip* clip = Audio::Clip::Load(name);
        // One name that fails to load drops the whole sound, including the clips already found.
        if (clip == nullptr)
        {
            return nullptr;
        }
        sound->audioClips.push_back(clip);
    }
    if (sound->audioClips.empty())
    {
        Kv4::Debug::LogError("FoleySound: no clip named");
        return nullptr;
    }
    return sound;
}

float FoleySound::GetVolume() const
{
    return Vary(volume, volumeVariation);
}

float FoleySound::GetPitch() const
{
    return Vary(pitch, pitchVariation);
}

const Audio::Clip* FoleySound::GetRandomAudioClip() const
{
    if (audioClips.empty())
    {
        return nullptr;
    }
    const int n = static_cast<int>(audioClips.size());
    // The clip list is public and may change after the first draw, so the weights are rebuilt when
    // its size no longer matches. Swapping clips without changing the count keeps the old weights.
    if (!random_.initialized || static_cast<int>(random_.weights.size()) != n)
    {
        random_ = WeightedDecayRandom{};
        random_.SetDefaultWeights(n);
    }
    // The clamp keeps the index inside the list whatever the draw returns.
    return audioClips[static_cast<std::size_t>(std::clamp(random_.Draw(), 0, n - 1))];
}

std::optional<FoleySound::Draw> FoleySound::DrawPlay(float callerVolume) const
{
    const Audio::Clip* clip = GetRandomAudioClip();
    if (clip == nullptr)
    {
        return std::nullopt;
    }
    // Only the caller's volume is clamped, not the product: a drawn 1.05 with a caller volume of 3
    // gives 1.05, with 0.5 it gives 0.525.
    return Draw{clip, GetVolume() * std::clamp(callerVolume, 0.0f, 1.0f), GetPitch()};
}

int FoleySound::PlayAt(AudioController& controller, const AudioBus& bus, glm::vec3 position,
                       int priority, float callerVolume, bool debug) const
{
    (void)debug;
    const auto d = DrawPlay(callerVolume);
    return d ? controller.PlayAt(bus, d->clip, position, minDistance, maxDistance, d->volume,
                                 d->pitch, loop, priority)
             : -1;
}

int FoleySound::PlayOn(AudioController& controller, const AudioBus& bus, Engine::Transform* target,
                       int priority, float callerVolume, bool debug) const
{
    (void)debug;
    const auto d = DrawPlay(callerVolume);
    return d ? controller.PlayOn(bus, d->clip, target, minDistance, maxDistance, d->volume,
                                 d->pitch, loop, priority)
             : -1;
}

// ---- sequences ----------------------------------------------------------------------------

float FoleyCue::GetVolume() const
{
    return Vary(volume, volumeVariation);
}

float FoleyCue::GetPitch() const
{
    return Vary(pitch, pitchVariation);
}

float FoleyCue::GetDelay() const
{
    return Vary(delay, delayVariation);
}

float FoleySequence::GetVolume() const
{
    // Without cues the mean below would divide by zero.
    if (cues.empty())
    {
        return 0.0f;
    }
    float sum = 0;
    for (const FoleyCue& cue : cues)
    {
        // Muted cues and cues without a sound count here too, although they do not play.
        sum += cue.GetVolume();
    }
    return sum / static_cast<float>(cues.size());
}

template <class Play>
void FoleySequence::PlayCues(float callerVolume, Play play) const
{
    // Solo has to be known for the whole list before the first cue is judged, since a later solo
    // cue silences earlier ones.
    const bool anySolo =
        std::any_of(cues.begin(), cues.end(), [](const FoleyCue& c) { return c.solo; });
    for (const FoleyCue& cue : cues)
    {
        if ((anySolo && !cue.solo) || (!anySolo && cue.mute) || !cue.foley)
        {
            continue;
        }
        // Drawn only for cues that will play, so a skipped cue leaves its sound's clip weights
        // alone.
        const Audio::Clip* clip = cue.foley->GetRandomAudioClip();
        if (clip == nullptr)
        {
            continue;
        }
        // Each distance falls back by itself: a cue with minimum 0 and maximum 50 on a sound of 4
        // to 400 plays with 4 to 50.
        const float minDistance = cue.minDistance != 0 ? cue.minDistance : cue.foley->minDistance;
        const float maxDistance = cue.maxDistance != 0 ? cue.maxDistance : cue.foley->maxDistance;
        play(clip, cue.GetDelay(), minDistance, maxDistance,
             cue.GetVolume() * std::clamp(callerVolume, 0.0f, 1.0f), cue.GetPitch(), cue.loop);
    }
}

int FoleySequence::PlayAt(AudioController& controller, const AudioBus& bus, glm::vec3 position,
                          int priority, float callerVolume, bool) const
{
    PlayCues(callerVolume,
             [&](const Audio::Clip* clip, float delay, float minD, float maxD, float volume,
                 float pitch, bool loop)
             {
                 controller.PlayDelayedAt(bus, clip, delay, position, minD, maxD, volume, pitch,
                                          loop, priority);
             });
    // Also returned when cues have started, so a caller cannot tell from it whether anything
    // plays.
    return -1;
}

int FoleySequence::PlayOn(AudioController& controller, const AudioBus& bus,
                          Engine::Transform* target, int priority, float callerVolume, bool) const
{
    PlayCues(callerVolume,
             [&](const Audio::Clip* clip, float delay, float minD, float maxD, float volume,
                 float pitch, bool loop)
             {
                 controller.PlayDelayedOn(bus, clip, delay, target, minD, maxD, volume, pitch,
                                          loop, priority);
             });
    return -1;
}
