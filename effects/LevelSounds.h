#pragma once
// The audio manager as the level controller plays through it: footsteps at a point on the
// effects bus, the level's ambience, and the manager riding on the level's main camera.

#include "game/GameController.h"

class LevelSounds final : public LevelSoundPlayer
{
public:
    void PlayFoleyAt(const Audio::Clip& clip, glm::vec3 position, int priority,
                     float volume) override;
    void PlayFoleyOn(const Audio::Clip& clip, Engine::Transform& target, int priority,
                     float volume) override;
    void PlayAmbience(const Engine::GameObject& ambienceTemplate) override;
    void AttachToCamera(Engine::Transform& camera) override;

    // Connects the one instance to the level controller.
    static void Connect();
};
