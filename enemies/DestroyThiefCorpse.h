#pragma once
// Removes a dead enemy's object once it has lain for `destroyTime` seconds of play.

#include "game/GameStateManager.h"
#include "platform/engine/Component.h"

class DestroyThiefCorpse : public Engine::Component, public GameStateManager::IPlayUpdateable
{
public:
    float destroyTime = 5.0f;
    float timer = 0;

    void PlayUpdate(float deltaTime) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};
