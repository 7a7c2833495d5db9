#pragma once
// A sound asset that callers hold and hand to the audio manager. Each kind of asset decides
// which clip plays and how; the manager only calls these, in this order of declaration.

#include <glm/glm.hpp>

namespace Engine
{
class Transform;
}

class AudioController;
struct AudioBus;

class FoleyAsset
{
public:
    virtual ~FoleyAsset() = default;

    // The asset's base volume.
    virtual float GetVolume() const = 0;
    // Plays through `controller` on `bus` at `position`; returns the cookie, or -1. `debug`
    // has no effect on the playback.
    virtual int PlayAt(AudioController& controller, const AudioBus& bus, glm::vec3 position,
                       int priority, float volume, bool debug) const = 0;
    // The same, following `target` while it exists.
    virtual int PlayOn(AudioController& controller, const AudioBus& bus, Engine::Transform* target,
                       int priority, float volume, bool debug) const = 0;
};
