#pragma once
// A mark on a placed gadget that shows how far it reaches: a ring or a disc on the ground,
// sized to a radius. The gadgets size the marks their templates carry; the marks themselves
// are the aiming marks of the HUD's side.

#include "platform/engine/Component.h"

class GadgetRangeMark : public Engine::Component
{
public:
    virtual void ShowRange(float radius) = 0;
};
