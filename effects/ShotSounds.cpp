/*
 * Hands the shooters a function that plays their clips through the audio controller's dub bus,
 * giving -1 when there is no controller.
 */
#include "effects/ShotSounds.h"

#include "effects/AudioController.h"
#include "game/Shooter.h"

namespace
{
int PlayDub(const Audio::Clip& clip, int priority)
{
    AudioController* audio = AudioController::FindOrLoad();
    return audio != nullptr
               ? audio->PlayAt(audio->dubBus, &clip, glm::vec3(0.0f), 0, 0, 1, 1, false, priority)
               : -1;
}
}  // namespace

void ShotSounds::Connect()
{
    Shooter::dubPlayer = &PlayDub;
}
