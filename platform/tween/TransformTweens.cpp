/*
 * Makes tweens that drive a transform, each created in the library and tied to the transform's
 * game object. Plain moves, scales and rotations are a getter and a setter handed to the generic
 * tweener. Look-ats, paths and offsets are tween classes of their own: Startup captures where the
 * transform stands and works out the route, then ApplyFraction writes the value for each eased
 * fraction. Because the start is captured that late, a tween placed in a sequence sets out from
 * wherever the earlier ones left the object.
 */
#include "platform/tween/TransformTweens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Random.h"

namespace Tween
{
namespace
{
template <class T>
Tweener<T>& OnTransform(Engine::Transform& transform, std::function<T()> getter,
                        std::function<void(const T&)> setter, T end, float duration)
{
    auto& tween = To<T>(std::move(getter), std::move(setter), end, duration);
    // The getter and setter hold a raw pointer to the transform. The target is what lets the tween
    // be stopped once the object is gone, before they are called again.
    tween.SetTarget(transform.gameObject());
    return tween;
}

glm::quat LookRotation(glm::vec3 direction, glm::vec3 up)
{
    // A direction this short cannot be normalized, so the result is no rotation at all.
    if (glm::length(direction) < 1e-6f)
    {
        return glm::quat(1, 0, 0, 0);
    }
    direction = glm::normalize(direction);
    // Within about 0.8 degrees of up or down the sideways axis vanishes, so another up is chosen.
    // Forward serves unless the direction itself runs mostly along z, where right is used.
    if (std::abs(glm::dot(direction, glm::normalize(up))) > 0.9999f)
    {
        up = std::abs(direction.z) < 0.9f ? Engine::kForward : Engine::kRight;
    }
    return glm::quatLookAtLH(direction, up);
}

// The curve runs from p1 at u = 0 to p2 at u = 1, while p0 and p3 only shape it. Its slope at p1
// is half of p2 - p0, and at p2 half of p3 - p1, so neighbouring segments join without a kink.
glm::vec3 CatmullRom(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, float u)
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    return 0.5f * ((2.0f * p1) + (-p0 + p2) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u3);
}

// Blends the angles as plain numbers, one axis at a time. From 0 to 720 it therefore makes two
// whole turns, which a quaternion cannot express because 720 degrees is the same orientation as 0.
Tween& EulerTween(Engine::Transform& transform, glm::vec3 end, float duration, bool local)
{
    Engine::Transform* t = &transform;
    return OnTransform<glm::vec3>(
        transform, [t, local] { return local ? t->localEulerAngles() : t->eulerAngles(); },
        [t, local](const glm::vec3& e)
        {
            if (local)
            {
                t->SetLocalEulerAngles(e);
            }
            else
            {
                t->SetEulerAngles(e);
            }
        },
        end, duration);
}
}  // namespace

// Works in world space, so moving the parent meanwhile does not shift the destination; DoLocalMove
// is the one that follows the parent.
Tweener<glm::vec3>& DoMove(Engine::Transform& transform, glm::vec3 end, float duration)
{
    Engine::Transform* t = &transform;
    return OnTransform<glm::vec3>(
        transform, [t] { return t->position(); }, [t](const glm::vec3& p) { t->SetPosition(p); },
        end, duration);
}

Tweener<glm::vec3>& DoLocalMove(Engine::Transform& transform, glm::vec3 end, float duration)
{
    Engine::Transform* t = &transform;
    return OnTransform<glm::vec3>(
        transform, [t] { return t->localPosition(); },
        [t](const glm::vec3& p) { t->SetLocalPosition(p); }, end, duration);
}

Tweener<glm::vec3>& DoScale(Engine::Transform& transform, glm::vec3 end, float duration)
{
    Engine::Transform* t = &transform;
    return OnTransform<glm::vec3>(
        transform, [t] { return t->localScale(); },
        [t](const glm::vec3& s) { t->SetLocalScale(s); }, end, duration);
}

Tweener<glm::vec3>& DoScale(Engine::Transform& transform, float end, float duration)
{
    return DoScale(transform, glm::vec3(end), duration);
}

Tween& DoRotate(Engine::Transform& transform, glm::vec3 end, float duration, RotateMode mode)
{
    if (mode == RotateMode::FastBeyond360)
    {
        return EulerTween(transform, end, duration, false);
    }
    // The angles become a single orientation here, so any whole turns in them are lost.
    return DoRotateQuaternion(transform, Engine::Euler(end), duration);
}

Tween& DoLocalRotate(Engine::Transform& transform, glm::vec3 end, float duration, RotateMode mode)
{
    if (mode == RotateMode::FastBeyond360)
    {
        return EulerTween(transform, end, duration, true);
    }
    return DoLocalRotateQuaternion(transform, Engine::Euler(end), duration);
}

Tweener<glm::quat>& DoRotateQuaternion(Engine::Transform& transform, glm::quat end, float duration)
{
    Engine::Transform* t = &transform;
    return OnTransform<glm::quat>(
        transform, [t] { return t->rotation(); }, [t](const glm::quat& r) { t->SetRotation(r); },
        end, duration);
}

Tweener<glm::quat>& DoLocalRotateQuaternion(Engine::Transform& transform, glm::quat end,
                                            float duration)
{
    Engine::Transform* t = &transform;
    return OnTransform<glm::quat>(
        transform, [t] { return t->localRotation(); },
        [t](const glm::quat& r) { t->SetLocalRotation(r); }, end, duration);
}

namespace
{
// A look-at reads where to turn when it starts, not when it is made.
class LookAtTween final : public Tween
{
public:
    LookAtTween(Engine::Transform& t, glm::vec3 towards, float duration, glm::vec3 up)
        : Tween(duration), t_(&t), towards_(towards), up_(up)
    {
    }

protected:
    // The direction is worked out once from the position at the start. If the transform moves
    // during the turn, the end rotation is not adjusted.
    void Startup() override
    {
        start_ = t_->rotation();
        end_ = LookRotation(towards_ - t_->position(), up_);
    }
    // slerp turns at an even angular rate and takes the shorter way round.
    void ApplyFraction(float eased) override { t_->SetRotation(glm::slerp(start_, end_, eased)); }
    // Read only after Startup, when both rotations are known, to turn a speed into a duration.
    float Distance() const override { return DistanceBetween(start_, end_); }

private:
    Engine::Transform* t_;
    glm::vec3 towards_;
    glm::vec3 up_;
    glm::quat start_{1, 0, 0, 0};
    glm::quat end_{1, 0, 0, 0};
};
}  // namespace

Tween& DoLookAt(Engine::Transform& transform, glm::vec3 towards, float duration, glm::vec3 up)
{
    auto& tween = Tweens::Make<LookAtTween>(transform, towards, duration, up);
    tween.SetTarget(transform.gameObject());
    return tween;
}

// Measures the path once and keeps the running length at the end of each segment. Points at x = 0,
// 3 and 4 on a line give 3 and 4, which PointAt later searches.
Path::Path(std::vector<glm::vec3> points, PathType type, int resolution)
    : points_(std::move(points)), type_(type)
{
    // At least one piece, which also keeps the division below from being by zero.
    const int pieces = std::max(resolution, 1);
    for (std::size_t s = 0; s + 1 < points_.size(); ++s)
    {
        if (type_ == PathType::Linear)
        {
            length_ += glm::distance(points_[s], points_[s + 1]);
        }
        else
        {
            glm::vec3 last = points_[s];
            for (int i = 1; i <= pieces; ++i)
            {
                // Adds up the straight chords between sampled points. Starting at 1 and ending at
                // u = 1 covers the segment exactly from point to point.
                const glm::vec3 p = SegmentPoint(s, static_cast<float>(i) / pieces);
                length_ += glm::distance(last, p);
                last = p;
            }
        }
        cumulative_.push_back(length_);
    }
}

// Needs a segment with a point after it, so segment + 1 must be a valid index. Here u is the
// fraction within that one segment.
glm::vec3 Path::SegmentPoint(std::size_t segment, float u) const
{
    const glm::vec3& a = points_[segment];
    const glm::vec3& b = points_[segment + 1];
    if (type_ == PathType::Linear)
    {
        return a + (b - a) * u;
    }
    // An end segment lacks a neighbour, so one is made by mirroring. With only two points, 0 and
    // 2, the neighbours become -2 and 4, and the curve reduces to an even straight line.
    const glm::vec3 before = segment > 0 ? points_[segment - 1] : a - (b - a);
    const glm::vec3 after = segment + 2 < points_.size() ? points_[segment + 2] : b + (b - a);
    return CatmullRom(before, a, b, after, u);
}

glm::vec3 Path::PointAt(float t) const
{
    // Without length there is nothing to divide by or search. An empty path answers with the
    // origin.
    if (points_.size() < 2 || length_ <= 0)
    {
        return points_.empty() ? glm::vec3(0.0f) : points_.back();
    }
    // An ease such as InBack leaves the range 0 to 1, and the clamp holds such a fraction at the
    // path's ends.
    const float distance = std::clamp(t, 0.0f, 1.0f) * length_;
    // Finds the first segment whose end reaches the distance. With ends at 3 and 4, t = 0.875 is
    // distance 3.5, so segment 1 is taken, begin is 3, span is 1 and the fraction is 0.5. A
    // distance right on a joint belongs to the earlier segment.
    const auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), distance);
    const std::size_t segment = std::min<std::size_t>(
        static_cast<std::size_t>(it - cumulative_.begin()), cumulative_.size() - 1);
    const float begin = segment > 0 ? cumulative_[segment - 1] : 0.0f;
    const float span = cumulative_[segment] - begin;
    // A span of zero comes from repeated points, as when the first two are equal and the distance
    // is 0; the segment's end is then used.
    return SegmentPoint(segment, span > 0 ? (distance - begin) / span : 1.0f);
}

PathTween::PathTween(Engine::Transform& transform, std::vector<glm::vec3> points, float duration,
                     PathType type, bool local)
    : Tween(duration), transform_(&transform), given_(std::move(points)), type_(type), local_(local)
{
}

PathTween& PathTween::SetOrientToPath(bool orient)
{
    orient_ = orient;
    return *this;
}

// Takes effect only if set before the tween starts, since Startup measures the path with it.
PathTween& PathTween::SetResolution(int resolution)
{
    resolution_ = resolution;
    return *this;
}

// The current position becomes the first point, so even one given point makes a segment. With none
// given the path has no length and the transform stays where it is.
void PathTween::Startup()
{
    std::vector<glm::vec3> points;
    points.reserve(given_.size() + 1);
    points.push_back(local_ ? transform_->localPosition() : transform_->position());
    points.insert(points.end(), given_.begin(), given_.end());
    path_ = Path(std::move(points), type_, resolution_);
}

// Writes the position first, then, if asked, a rotation taken from two nearby points of the path.
// A local path sets the local rotation, since its direction is in the parent's space too.
void PathTween::ApplyFraction(float eased)
{
    const glm::vec3 p = PointAt(eased);
    if (local_)
    {
        transform_->SetLocalPosition(p);
    }
    else
    {
        transform_->SetPosition(p);
    }
    if (orient_)
    {
        constexpr float kLookAhead = 0.01f;
        // Near the end there is no point ahead, so the direction is taken from behind. At 0.995,
        // looking ahead would reach 1.005, so the step from 0.985 is used, which still points
        // forwards along the path.
        const glm::vec3 ahead = eased + kLookAhead <= 1 ? PointAt(eased + kLookAhead) - p
                                                        : p - PointAt(eased - kLookAhead);
        // Where the two points coincide there is no direction, and the last rotation is kept.
        if (glm::length(ahead) > 1e-6f)
        {
            const glm::quat r = LookRotation(ahead, Engine::kUp);
            if (local_)
            {
                transform_->SetLocalRotation(r);
            }
            else
            {
                transform_->SetRotation(r);
            }
        }
    }
}

namespace
{
PathTween& MakePath(Engine::Transform& transform, std::vector<glm::vec3> points, float duration,
                    PathType type, bool local)
{
    auto& tween = Tweens::Make<PathTween>(transform, std::move(points), duration, type, local);
    tween.SetTarget(transform.gameObject());
    return tween;
}
}  // namespace

PathTween& DoPath(Engine::Transform& transform, std::vector<glm::vec3> points, float duration,
                  PathType type)
{
    return MakePath(transform, std::move(points), duration, type, false);
}

PathTween& DoLocalPath(Engine::Transform& transform, std::vector<glm::vec3> points, float duration,
                       PathType type)
{
    return MakePath(transform, std::move(points), duration, type, true);
}

OffsetTween::OffsetTween(Engine::Transform& transform, OffsetChannel channel, Kind kind,
                         glm::vec3 amount, float duration, int vibrato,
                         float randomnessOrElasticity, bool fadeOut)
    : Tween(duration),
      transform_(&transform),
      channel_(channel),
      kind_(kind),
      amount_(amount),
      vibrato_(std::max(vibrato, 1)),
      shape_(randomnessOrElasticity),
      fadeOut_(fadeOut)
{
    // The swings have their own timing and fading, so the fraction should pass evenly unless the
    // caller sets another ease.
    SetEase(Ease::Linear);
}

// Stores the channel's resting value, then for a shake draws the whole list of random offsets in
// advance. OffsetAt can so be asked for any time, in any order, and gives the same answer.
void OffsetTween::Startup()
{
    switch (channel_)
    {
        case OffsetChannel::LocalPosition:
            base_ = transform_->localPosition();
            break;
        case OffsetChannel::LocalRotation:
            baseRotation_ = transform_->localRotation();
            break;
        case OffsetChannel::LocalScale:
            base_ = transform_->localScale();
            break;
    }
    if (kind_ != Kind::Shake)
    {
        return;
    }
    // At least 2, one swing and the closing zero. A vibrato of 10 over 0.5 s gives 5 points: 4
    // random ones and the zero.
    const int count = std::max(2, static_cast<int>(std::lround(vibrato_ * duration())));
    // Degrees become a blend weight, so 90 gives 0.5.
    const float randomness = std::clamp(shape_, 0.0f, 180.0f) / 180.0f;
    shakePoints_.clear();
    glm::vec3 previous(0.0f);
    for (int i = 0; i < count - 1; ++i)
    {
        glm::vec3 random(Engine::Random::Range(-1.0f, 1.0f), Engine::Random::Range(-1.0f, 1.0f),
                         Engine::Random::Range(-1.0f, 1.0f));
        // Too short to normalize, so a fixed direction stands in.
        if (glm::length(random) < 1e-4f)
        {
            random = Engine::kRight;
        }
        random = glm::normalize(random);
        glm::vec3 direction = random;
        if (i > 0)
        {
            // Weight 0 reverses the last direction exactly and weight 1 takes the random one
            // alone. When the two cancel out in the blend, the plain reverse is used.
            const glm::vec3 mixed = glm::mix(-previous, random, randomness);
            direction = glm::length(mixed) > 1e-4f ? glm::normalize(mixed) : -previous;
        }
        previous = direction;
        // With 5 points the four random ones are scaled by 1, 0.75, 0.5 and 0.25. The divisor is
        // at least 1 because count is at least 2.
        const float fade =
            fadeOut_ ? static_cast<float>(count - 1 - i) / static_cast<float>(count - 1) : 1.0f;
        // Multiplied per axis, so an axis with no strength stays still.
        shakePoints_.push_back(direction * amount_ * fade);
    }
    // The closing zero brings the channel back to its resting value, even without fading.
    shakePoints_.emplace_back(0.0f);
}

glm::vec3 OffsetTween::OffsetAt(float t) const
{
    t = std::clamp(t, 0.0f, 1.0f);
    if (kind_ == Kind::Punch)
    {
        // vibrato counts half waves, and the factor 1 - t below shrinks them to nothing. With
        // vibrato 2, elasticity 0.5 and amount 1, t = 0.25 gives 0.75 and t = 0.75 gives -1 * 0.5
        // * 0.25 = -0.125.
        float swing = std::sin(t * static_cast<float>(vibrato_) * std::numbers::pi_v<float>);
        if (swing < 0)
        {
            // Only swings to the far side are scaled, so elasticity 0 keeps the punch on its own
            // side.
            swing *= std::clamp(shape_, 0.0f, 1.0f);
        }
        return amount_ * swing * (1 - t);
    }
    if (shakePoints_.empty())
    {
        return glm::vec3(0.0f);
    }
    // Points are evenly spaced in time, the first reached from zero. With 5 points, t = 0.5 gives
    // u = 2.5, halfway from point 1 to point 2. At t = 1 the index is held at the last point and
    // the blend is full, so the result is zero.
    const float u = t * static_cast<float>(shakePoints_.size());
    const std::size_t i = std::min(static_cast<std::size_t>(u), shakePoints_.size() - 1);
    const glm::vec3 from = i > 0 ? shakePoints_[i - 1] : glm::vec3(0.0f);
    return glm::mix(from, shakePoints_[i], std::min(u - static_cast<float>(i), 1.0f));
}

// Adds to the value stored at the start, not to the current one, so offsets do not pile up over
// frames. Other changes to the same channel during the tween are overwritten.
void OffsetTween::ApplyFraction(float eased)
{
    const glm::vec3 offset = OffsetAt(eased);
    switch (channel_)
    {
        case OffsetChannel::LocalPosition:
            transform_->SetLocalPosition(base_ + offset);
            break;
        case OffsetChannel::LocalRotation:
            // Multiplied on the right, so the offset turns about the object's own axes as they
            // stood at the start.
            transform_->SetLocalRotation(baseRotation_ * Engine::Euler(offset));
            break;
        case OffsetChannel::LocalScale:
            transform_->SetLocalScale(base_ + offset);
            break;
    }
}

namespace
{
OffsetTween& MakeOffset(Engine::Transform& transform, OffsetChannel channel, OffsetTween::Kind kind,
                        glm::vec3 amount, float duration, int vibrato, float shape, bool fadeOut)
{
    auto& tween = Tweens::Make<OffsetTween>(transform, channel, kind, amount, duration, vibrato,
                                            shape, fadeOut);
    tween.SetTarget(transform.gameObject());
    return tween;
}
}  // namespace

OffsetTween& DoShakePosition(Engine::Transform& transform, float duration, glm::vec3 strength,
                             int vibrato, float randomness, bool fadeOut)
{
    return MakeOffset(transform, OffsetChannel::LocalPosition, OffsetTween::Kind::Shake, strength,
                      duration, vibrato, randomness, fadeOut);
}

OffsetTween& DoShakeRotation(Engine::Transform& transform, float duration, glm::vec3 strength,
                             int vibrato, float randomness, bool fadeOut)
{
    return MakeOffset(transform, OffsetChannel::LocalRotation, OffsetTween::Kind::Shake, strength,
                      duration, vibrato, randomness, fadeOut);
}

OffsetTween& DoShakeScale(Engine::Transform& transform, float duration, glm::vec3 strength,
                          int vibrato, float randomness, bool fadeOut)
{
    return MakeOffset(transform, OffsetChannel::LocalScale, OffsetTween::Kind::Shake, strength,
                      duration, vibrato, randomness, fadeOut);
}

OffsetTween& DoPunchPosition(Engine::Transform& transform, glm::vec3 punch, float duration,
                             int vibrato, float elasticity)
{
    // The last argument has no bearing on a punch, which fades by its own formula in OffsetAt.
    return MakeOffset(transform, OffsetChannel::LocalPosition, OffsetTween::Kind::Punch, punch,
                      duration, vibrato, elasticity, true);
}

OffsetTween& DoPunchRotation(Engine::Transform& transform, glm::vec3 punch, float duration,
                             int vibrato, float elasticity)
{
    return MakeOffset(transform, OffsetChannel::LocalRotation, OffsetTween::Kind::Punch, punch,
                      duration, vibrato, elasticity, true);
}

OffsetTween& DoPunchScale(Engine::Transform& transform, glm::vec3 punch, float duration,
                          int vibrato, float elasticity)
{
    return MakeOffset(transform, OffsetChannel::LocalScale, OffsetTween::Kind::Punch, punch,
                      duration, vibrato, elasticity, true);
}

}  // namespace Tween
