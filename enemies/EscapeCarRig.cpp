#include "enemies/EscapeCarRig.h"

#include "enemies/Thief.h"
#include "game/Effector.h"
#include "game/GameStateManager.h"

namespace WnX
{
void EscapeCarRig::OnTriggerEnter(Physics::Collider& other)
{
    if (!GameStateManager::HasInstance() || !GameStateManager::instance()->isPlaying())
    {
        return;
    }
    Engine::GameObject* root = EffectorAux::GetRootEffector(other);
    if (Thief* thief = root != nullptr ? root->GetComponent<Thief>() : nullptr)
    {
        thief->SetAttackingVan(true);
    }
}
}  // namespace WnX
