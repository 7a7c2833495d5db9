/*
 * Cross-casts a root effector to its enemy side; null stays null.
 */
#include "game/EnemyServices.h"

#include "game/Effector.h"

namespace GameFlow
{
EnemyTarget* EnemyTarget::Of(Effector* root)
{
    return dynamic_cast<EnemyTarget*>(root);
}
}  // namespace GameFlow
