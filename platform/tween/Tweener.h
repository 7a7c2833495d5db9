#pragma once
// Value tweens: a value read through a getter when the tween starts and written through a
// setter as it runs, from there to an end value. Floats, vectors, colours (glm::vec4) and
// rotations (glm::quat, spherical) are tweened.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/tween/Tweens.h"

namespace Tween
{
template <class T>
T Interpolate(const T& a, const T& b, float t)
{
    return a + (b - a) * t;
}
template <>
inline glm::quat Interpolate(const glm::quat& a, const glm::quat& b, float t)
{
    return glm::slerp(a, b, t);
}

template <class T>
float DistanceBetween(const T& a, const T& b)
{
    if constexpr (std::is_arithmetic_v<T>)
    {
        return a < b ? b - a : a - b;
    }
    else if constexpr (std::is_same_v<T, glm::quat>)
    {
        return glm::degrees(glm::angle(glm::inverse(a) * b));
    }
    else
    {
        return glm::distance(a, b);
    }
}

template <class T>
class Tweener : public Tween
{
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    Tweener(Getter getter, Setter setter, T end, float duration)
        : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(end)
    {
    }

    // Starts from `start` instead of the value read when the tween starts; `setNow` writes it
    // at once, before any delay.
    Tweener& From(T start, bool setNow = true)
    {
        start_ = start;
        hasFrom_ = true;
        if (setNow && setter_)
        {
            setter_(start_);
        }
        return *this;
    }
    // Moves the end by the start value, read when the tween starts.
    Tweener& SetRelative(bool relative = true)
    {
        relative_ = relative;
        return *this;
    }

    const T& startValue() const { return start_; }
    const T& endValue() const { return end_; }

protected:
    void Startup() override
    {
        if (!hasFrom_ && getter_)
        {
            start_ = getter_();
        }
        if (relative_)
        {
            if constexpr (std::is_same_v<T, glm::quat>)
            {
                end_ = start_ * end_;
            }
            else
            {
                end_ = start_ + end_;
            }
        }
    }
    void ApplyFraction(float eased) override
    {
        if (setter_)
        {
            setter_(Interpolate(start_, end_, eased));
        }
    }
    float Distance() const override { return DistanceBetween(start_, end_); }

private:
    Getter getter_;
    Setter setter_;
    T start_{};
    T end_;
    bool hasFrom_ = false;
    bool relative_ = false;
};

// A value tween made in the library, playing.
template <class T>
Tweener<T>& To(typename Tweener<T>::Getter getter, typename Tweener<T>::Setter setter, T end,
               float duration)
{
    return Tweens::Make<Tweener<T>>(std::move(getter), std::move(setter), end, duration);
}

// A tween that runs a setter with the eased value from `from` to `to`, reading nothing.
Tweener<float>& Value(float from, float to, float duration, std::function<void(float)> setter);

}  // namespace Tween

namespace Tween
{
// Tweens of a material's named colour or number. `M` is any material type with
// GetColor/SetColor and GetFloat/SetFloat by property name; the material must outlive the
// tween, or be an engine object (then it is the tween's target).
template <class M>
Tweener<glm::vec4>& DoColor(M& material, std::string property, glm::vec4 end, float duration)
{
    M* m = &material;
    auto& tween = To<glm::vec4>([m, property] { return m->GetColor(property); },
                                [m, property](const glm::vec4& c) { m->SetColor(property, c); },
                                end, duration);
    if constexpr (std::is_base_of_v<Engine::Object, M>)
    {
        tween.SetTarget(m);
    }
    return tween;
}
template <class M>
Tweener<float>& DoFloat(M& material, std::string property, float end, float duration)
{
    M* m = &material;
    auto& tween =
        To<float>([m, property] { return m->GetFloat(property); },
                  [m, property](const float& v) { m->SetFloat(property, v); }, end, duration);
    if constexpr (std::is_base_of_v<Engine::Object, M>)
    {
        tween.SetTarget(m);
    }
    return tween;
}
}  // namespace Tween
