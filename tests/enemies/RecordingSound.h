/*
 * Turns play requests into rows of a log that the test owns, so a case can check which sound was
 * asked for, where and how loud, without anything being heard.
 */
#pragma once
// A sound asset that records every positioned play the audio manager hands it.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "effects/AudioController.h"
#include "effects/FoleyAsset.h"

namespace TestSupport
{
struct RecordingSound final : FoleyAsset
{
    struct Play
    {
        std::string sound;
        glm::vec3 position;
        int priority;
        float volume;
    };

    RecordingSound(std::string soundName, std::vector<Play>& log)
        : name(std::move(soundName)), plays(&log)
    {
    }

    float GetVolume() const override { return 1.0f; }
    int PlayAt(AudioController&, const AudioBus&, glm::vec3 position, int priority, float volume,
               bool) const override
    {
        plays->push_back({name, position, priority, volume});
        return -1;
    }
    int PlayOn(AudioController&, const AudioBus&, Engine::Transform*, int priority, float volume,
               bool) const override
    {
        // A play on a transform is logged at the origin, not at the transform's position.
        plays->push_back({name, glm::vec3(0.0f), priority, volume});
        return -1;
    }

    std::string name;
    // Not owned: the log must outlive this asset, and several assets may share it.
    std::vector<Play>* plays;
};

}  // namespace TestSupport
