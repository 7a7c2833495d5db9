#include "enemies/EscapeCarRig.h"

#include "enemies/ZombieAttacks.h"
#include "game/Effector.h"
#include "game/GameStateManager.h"
#include "platform/physics/Colliders.h"

namespace WnX
{
void EscapeCarRig::OnTriggerEnter(Physics::Collider& other)
{
    if (!GameStateManager::HasInstance() || !GameStateManager::instance()->isPlaying())
    {
        return;
    }
    // A zombie's limbs carry no effector of their own: the first one up their chain is the
    // zombie's.
    Engine::GameObject* root = EffectorAux::GetRootEffector(*other.gameObject());
    if (auto* zombie = root != nullptr ? root->GetComponent<ZombieAttacks>() : nullptr)
    {
        zombie->SetAttackingVan(true);
    }
}
}  // namespace WnX
