/*
 * Forwards the level's sounds to the audio manager, looked up on each call, and does nothing if
 * there is none. Foley plays on the manager's foley bus, either at a point or on a transform.
 */
#include "effects/LevelSounds.h"

#include "effects/AudioController.h"
#include "platform/engine/Transform.h"

void LevelSounds::PlayFoleyAt(const Audio::Clip& clip, glm::vec3 position, int priority,
                              float volume)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->PlayAt(audio->foleyBus, &clip, position, 0, 0, volume, 1.0f, false, priority);
    }
}

void LevelSounds::PlayFoleyOn(const Audio::Clip& clip, Engine::Transform& target, int priority,
                              float volume)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->PlayOn(audio->foleyBus, &clip, &target, 0, 0, volume, 1.0f, false, priority);
    }
}

void LevelSounds::PlayAmbience(const Engine::GameObject& ambienceTemplate)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        audio->PlayAmbience(&ambienceTemplate);
    }
}

void LevelSounds::AttachToCamera(Engine::Transform& camera)
{
    if (AudioController* audio = AudioController::FindOrLoad())
    {
        Engine::Transform* t = audio->transform();
        t->SetParent(&camera, false);
        // Set after the parenting because these values are relative to the camera: zero offset and
        // the identity rotation (w comes first) put the manager exactly at the camera's pose.
        t->SetLocalPosition(glm::vec3(0.0f));
        t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
}

void LevelSounds::Connect()
{
    // A function-local static lives until the program exits, so the pointer handed over stays
    // valid between levels.
    static LevelSounds sounds;
    LevelSoundPlayer::SetSource(&sounds);
}
