#pragma once
// One sound with interchangeable clips and small random variations of volume and pitch: the
// sound asset scenes name by its clips. A clip just played is less likely to come again. And
// sequences of such sounds played together, each after its own delay.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "effects/FoleyAsset.h"
#include "foundation/WeightedDecayRandom.h"

namespace Audio
{
class Clip;
}

class FoleySound final : public FoleyAsset
{
public:
    std::vector<const Audio::Clip*> audioClips;
    float minDistance = 4;
    float maxDistance = 400;
    float volume = 1;
    float volumeVariation = 0.05f;
    float pitch = 1;
    float pitchVariation = 0.05f;
    bool loop = false;

    // A sound of the clip table's clips named in `clipNames` ('|' between names); null, with
    // a logged error, when a name is unknown or none is given.
    static std::shared_ptr<FoleySound> FromClipNames(std::string_view clipNames);

    float GetVolume() const override;
    float GetPitch() const;
    // Null without clips.
    const Audio::Clip* GetRandomAudioClip() const;

    int PlayAt(AudioController& controller, const AudioBus& bus, glm::vec3 position, int priority,
               float volume, bool debug) const override;
    int PlayOn(AudioController& controller, const AudioBus& bus, Engine::Transform* target,
               int priority, float volume, bool debug) const override;

private:
    struct Draw
    {
        const Audio::Clip* clip;
        float volume;  // with the caller's, clamped to 0..1
        float pitch;
    };
    std::optional<Draw> DrawPlay(float callerVolume) const;

    mutable WeightedDecayRandom random_;
};

// One part of a sequence: clips drawn from a sound, with the part's own volume, pitch, delay
// and loop; distances of 0 take the sound's own.
struct FoleyCue
{
    std::shared_ptr<const FoleySound> foley;
    float minDistance = 0;
    float maxDistance = 0;
    float volume = 1;
    float volumeVariation = 0;
    float pitch = 1;
    float pitchVariation = 0;
    float delay = 0;
    float delayVariation = 0;
    bool loop = false;
    bool mute = false;
    bool solo = false;

    float GetVolume() const;
    float GetPitch() const;
    float GetDelay() const;
};

// Several sounds played together, each after its own delay. When any cue is solo only the
// solo cues play, muted or not; otherwise every cue that is not muted.
class FoleySequence final : public FoleyAsset
{
public:
    std::vector<FoleyCue> cues;

    // The mean of one volume draw per cue.
    float GetVolume() const override;
    // A sequence is several sounds: both answer -1.
    int PlayAt(AudioController& controller, const AudioBus& bus, glm::vec3 position, int priority,
               float volume, bool debug) const override;
    int PlayOn(AudioController& controller, const AudioBus& bus, Engine::Transform* target,
               int priority, float volume, bool debug) const override;

private:
    template <class Play>
    void PlayCues(float callerVolume, Play play) const;
};
