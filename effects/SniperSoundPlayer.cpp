/*
 * Supplies the sniper code with an audio source that forwards its clips to the audio controller's
 * dub bus and stops them by the cookie that playing returned.
 */
#include "effects/SniperSoundPlayer.h"

#include "effects/AudioController.h"
#include "game/SniperServices.h"

namespace
{
// Within this distance the zoom clip plays at full volume.
constexpr float kZoomClipMaxDistance = 100.0f;

class DubBus final : public SniperAudio
{
public:
    int PlayDub(const Audio::Clip& clip, int priority) override
    {
        AudioController* audio = AudioController::FindOrLoad();
        return audio != nullptr ? audio->PlayAt(audio->dubBus, &clip, glm::vec3(0.0f), 0, 0, 1, 1,
                                                false, priority)
                                : -1;
    }
    void Stop(int cookie) override
    {
        // Uses Find, not FindOrLoad: without a controller there is no sound to stop.
        if (AudioController* audio = AudioController::Find())
        {
            audio->Stop(cookie);
        }
    }
    void PlayZoomClip(const Audio::Clip& clip, float volume, float pitch, int priority) override
    {
        if (AudioController* audio = AudioController::FindOrLoad())
        {
            // The cookie is dropped, so a zoom clip cannot be stopped through Stop.
            audio->PlayAt(audio->dubBus, &clip, glm::vec3(0.0f), 0, kZoomClipMaxDistance, volume,
                          pitch, false, priority);
        }
    }
};
}  // namespace

void SniperSoundPlayer::Connect()
{
    // SetSource receives a bare pointer, so the object is static and outlives this call; repeated
    // calls pass the same one.
    static DubBus bus;
    SniperAudio::SetSource(&bus);
}
