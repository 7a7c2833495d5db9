#pragma once
// Explosion components that scene content may call: the base only logs; the simple one also
// switches its own object on.

#include "platform/engine/Component.h"

class BaseExplosion : public Engine::Component
{
public:
    virtual void Explode(float radius, int level);
};

class SimpleExplosion final : public BaseExplosion
{
public:
    void Explode(float radius, int level) override;
};
