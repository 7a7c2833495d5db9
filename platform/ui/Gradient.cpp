/*
 * Blends time-ordered colour and alpha keys and multiplies the result into a graphic's vertices.
 * SetKeys writes through the shared keys and marks no graphic, so a mesh that is already tinted
 * shows the edit only after its next rebuild. ModifyMesh runs inside Graphic::Rebuild, once the
 * graphic has filled its vertex list.
 */
#include "platform/ui/Gradient.h"

#include <algorithm>

#include "platform/engine/GameObject.h"

namespace UI
{
namespace
{
// Needs keys in time order. Two keys at one time make a hard step: with keys at 0, 0.5 and 0.5,
// time 0.5 gives the second key and a later time the third.
template <class Key, class Value, class Read>
Value Sample(const std::vector<Key>& keys, float time, Value fallback, Read read)
{
    if (keys.empty())
    {
        return fallback;
    }
    if (time <= keys.front().time)
    {
        return read(keys.front());
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
    {
        if (time <= keys[i].time)
        {
            const float span = keys[i].time - keys[i - 1].time;
            const float f = span > 0 ? (time - keys[i - 1].time) / span : 1;
            return read(keys[i - 1]) + (read(keys[i]) - read(keys[i - 1])) * f;
        }
    }
    return read(keys.back());
}

// Stable, so keys given for the same time keep their order, and with it the direction of the step.
template <class Key>
void SortByTime(std::vector<Key>& keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
}
}  // namespace

Gradient::Gradient() : Gradient(Color(1.0f), Color(1.0f)) {}

Gradient::Gradient(Color from, Color to) : keys_(std::make_shared<Keys>())
{
    keys_->colors = {{from, 0}, {to, 1}};
    keys_->alphas = {{from.a, 0}, {to.a, 1}};
}

Color Gradient::Evaluate(float time) const
{
    time = std::clamp(time, 0.0f, 1.0f);
    const glm::vec3 rgb = Sample(keys_->colors, time, glm::vec3(1.0f),
                                 [](const ColorKey& k) { return glm::vec3(k.color); });
    const float a = Sample(keys_->alphas, time, 1.0f, [](const AlphaKey& k) { return k.alpha; });
    return {rgb, a};
}

void Gradient::SetKeys(std::vector<ColorKey> colorKeys, std::vector<AlphaKey> alphaKeys)
{
    SortByTime(colorKeys);
    SortByTime(alphaKeys);
    keys_->colors = std::move(colorKeys);
    keys_->alphas = std::move(alphaKeys);
}

Gradient Gradient::Clone() const
{
    // The default constructor gives the copy keys of its own; copying the Gradient itself would
    // share them.
    Gradient copy;
    *copy.keys_ = *keys_;
    return copy;
}

void GradientEffect::SetGradient(const Gradient& gradient)
{
    gradient_ = gradient;
    MarkGraphic();
}

void GradientEffect::MarkGraphic()
{
    if (Graphic* graphic = GetComponent<Graphic>())
    {
        graphic->SetVerticesDirty();
    }
}

void GradientEffect::ModifyMesh(VertexHelper& vh)
{
    const Graphic* graphic = GetComponent<Graphic>();
    if (graphic == nullptr || vh.currentVertCount() == 0)
    {
        return;
    }
    const Rect r = graphic->rectTransform().rect();
    const int axis = direction == Direction::Vertical ? 1 : 0;
    const float span = r.size[axis];
    for (UIVertex& v : vh.mutableVertices())
    {
        // With min -50 and span 100, a vertex at 25 gets 0.75. A rectangle without extent takes
        // the colour at 0.
        const float t = span > 0 ? (v.position[axis] - r.min[axis]) / span : 0;
        v.color *= gradient_.Evaluate(t);
    }
}

}  // namespace UI
