#pragma once
// The trigger volume of the van's rig: a zombie that walks into it during play starts
// attacking the van.

#include "platform/engine/Component.h"
#include "platform/physics/Physics.h"

namespace WnX
{
class EscapeCarRig final : public Engine::Component, public Physics::ContactReceiver
{
public:
    void OnTriggerEnter(Physics::Collider& other) override;
};
}  // namespace WnX
