#pragma once
// The base of the toolkit's components. Each says what it is, so the layout pass reads an
// object's parts in one walk over its components instead of one lookup per kind.

#include <cstdint>

#include "platform/engine/Component.h"

namespace UI
{
enum class Part : std::uint8_t
{
    Rect,
    Canvas,
    Scaler,
    Group,
    Raycaster,
    Graphic,
    Mask,
    LayoutGroup,
    Fitter,
    LayoutElement,
    Other,
};

class UIBehaviour : public Engine::Component
{
public:
    Part part() const { return part_; }

protected:
    explicit UIBehaviour(Part part) : part_(part) {}
    UIBehaviour(const UIBehaviour&) = default;

private:
    Part part_;
};

}  // namespace UI
