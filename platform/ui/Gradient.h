#pragma once
// Colour gradients and the effect that colours a graphic by one. A gradient is shared, not
// copied: every copy of a `Gradient` refers to the same keys, so an edit through one is seen
// by every holder (a style and the panels and animations it was applied to).

#include <memory>
#include <vector>

#include "platform/ui/Graphic.h"

namespace UI
{
class Gradient
{
public:
    struct ColorKey
    {
        Color color{1.0f};  // its alpha is not used
        float time = 0;
    };
    struct AlphaKey
    {
        float alpha = 1;
        float time = 0;
    };

    // White and opaque from 0 to 1.
    Gradient();
    // From `from` at 0 to `to` at 1.
    Gradient(Color from, Color to);

    // The colour at `time` (clamped to 0..1): colour and alpha keys blended linearly, each held
    // flat before its first key and after its last.
    Color Evaluate(float time) const;
    // Keys are kept in time order; an empty list stands for one white (or opaque) key.
    void SetKeys(std::vector<ColorKey> colorKeys, std::vector<AlphaKey> alphaKeys);
    const std::vector<ColorKey>& colorKeys() const { return keys_->colors; }
    const std::vector<AlphaKey>& alphaKeys() const { return keys_->alphas; }

    // A gradient of its own with the same keys.
    Gradient Clone() const;
    // Whether both refer to the same keys.
    bool SharesKeysWith(const Gradient& other) const { return keys_ == other.keys_; }

private:
    struct Keys
    {
        std::vector<ColorKey> colors;
        std::vector<AlphaKey> alphas;
    };
    std::shared_ptr<Keys> keys_;
};

// A component beside a graphic that changes the graphic's vertices after it built them.
class MeshModifier
{
public:
    virtual ~MeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// Tints a graphic's vertices by a gradient across its rectangle: bottom to top (vertical) or
// left to right (horizontal), multiplying each vertex colour.
class GradientEffect final : public UIBehaviour, public MeshModifier
{
public:
    enum class Direction : std::uint8_t
    {
        Vertical,
        Horizontal,
    };
    GradientEffect() : UIBehaviour(Part::Other) {}
    GradientEffect(const GradientEffect&) = default;

    Direction direction = Direction::Vertical;

    const Gradient& gradient() const { return gradient_; }
    // Shares the gradient and asks the graphic for a new vertex list.
    void SetGradient(const Gradient& gradient);

    void ModifyMesh(VertexHelper& vh) override;

protected:
    void OnEnable() override { MarkGraphic(); }
    void OnDisable() override { MarkGraphic(); }

private:
    void MarkGraphic();
    Gradient gradient_;
};

}  // namespace UI
