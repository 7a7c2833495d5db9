#pragma once
// The minigun on the van's turret mount, manned by the sniper in the van-turret mode.

#include "platform/engine/Component.h"

class MiniGunModel final : public Engine::Component
{
public:
    // The game camera moves onto the gun's camera mount ("cameraPos"), facing along it.
    void IntroStart();
};
