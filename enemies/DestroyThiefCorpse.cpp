/*
 * Counts play time while enabled and destroys its own object once the count reaches `destroyTime`;
 * registering and unregistering in pairs keeps a disabled one from being updated.
 */
#include "enemies/DestroyThiefCorpse.h"

#include "platform/engine/GameObject.h"

void DestroyThiefCorpse::OnEnable()
{
    GameStateManager::RegisterPlayUpdateable(this);
}

void DestroyThiefCorpse::OnDisable()
{
    GameStateManager::UnRegisterPlayUpdateable(this);
}

void DestroyThiefCorpse::PlayUpdate(float deltaTime)
{
    timer += deltaTime;
    if (timer >= destroyTime)
    {
        Engine::Destroy(gameObject());
    }
}
