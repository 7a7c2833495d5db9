/*
 * Explosion components that log the call; the simple one also activates its object.
 */
#include "enemies/Explosions.h"

#include "foundation/Debug.h"
#include "platform/engine/GameObject.h"

void BaseExplosion::Explode(float radius, int level)
{
    (void)radius;
    (void)level;
    Kv4::Debug::Info("BaseExplosion explode", this);
}

void SimpleExplosion::Explode(float radius, int level)
{
    (void)level;
    Kv4::Debug::Infof(this, "SimpleExplosion explode : {0}", radius);
    // Only switches on; nothing here switches the object off again.
    gameObject()->SetActive(true);
}
