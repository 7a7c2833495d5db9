/*
 * Shapes an arc from muzzle to target out of five control points, then runs a timetable along it
 * with one tween sequence. Configure must come before FireBeam: it stores the duration, builds the
 * arc, fills the pool of node beams and places the effects. FireBeam then starts the bursts, the
 * sequence and the looping sound. The node beams follow the control points, while the line is
 * drawn through denser samples of the same curve. The sequence ends in BeamComplete, which
 * destroys the object; OnDisable kills the sequence and stops the sound.
 */
#include "effects/VFXArcBeam.h"

#include <cmath>
#include <string>

#include "effects/AudioController.h"
#include "effects/BeamCore.h"
#include "effects/FoleyAsset.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TransformTweens.h"

namespace
{
constexpr int kSmoothResolution = 10;
constexpr int kMoverResolution = 5;
constexpr float kLeaderTime = 1.0f;
constexpr float kTargetStartDelay = 0.5f;
// How much shorter than the beam the origin and target bursts emit.
constexpr float kBurstShortening = 2.0f;
constexpr float kFadeInTime = 0.4f;
constexpr float kFadeOutTime = 0.5f;
constexpr float kMuzzleStopBeforeEnd = 1.0f;
constexpr float kSfxStopBeforeEnd = 0.5f;
// The beam's object outlives its duration by this long, so the last node beams finish.
constexpr float kLinger = 2.0f;

const std::string kAlpha = "_Alpha";

// Halves go to the even neighbour.
int RoundToEven(float value)
{
    // nearbyint follows the current rounding mode, by default 2.5 to 2 and 3.5 to 4.
    return static_cast<int>(std::nearbyint(value));
}

void SwitchOn(Particles::ParticleSystem* ps)
{
    if (ps != nullptr)
    {
        ps->gameObject()->SetActive(true);
        ps->Play();
    }
}

void Place(Engine::GameObject* object, const Engine::Transform* at, bool withRotation)
{
    if (object == nullptr || at == nullptr)
    {
        return;
    }
    object->transform()->SetPosition(at->position());
    if (withRotation)
    {
        object->transform()->SetRotation(at->rotation());
    }
}

template <class T>
Engine::GameObject* ObjectOf(const Engine::Handle<T>& h)
{
    T* c = h.get();
    return c != nullptr ? c->gameObject() : nullptr;
}
}  // namespace

// The unit vector of the midpoint between -c and c - p is that of -p.
glm::vec3 VFXArcBeam::GetProjectedPoint(glm::vec3 c, glm::vec3 p, float d)
{
    const float length = glm::length(p);
    // A zero vector has no direction, so c comes back unchanged instead of a division by zero.
    // Otherwise c = (0, 0, 10), p = (0, 0, 5) and d = 2 give (0, 0, 8).
    return length > 0 ? c - p / length * d : c;
}

int VFXArcBeam::NodesNeeded(float duration) const
{
    // With the defaults, 6 seconds give (6 - 3) / 0.3 - 0.3 = 9.7, so 10 beams. A duration at or
    // below the node lifetime gives zero or less, and Configure then adds no copies.
    return RoundToEven((duration - _nodeLifetime) / _nodeGap - _nodeGap);
}

void VFXArcBeam::Awake()
{
    for (Engine::GameObject* o :
         {ObjectOf(vfxTarget), ObjectOf(vfxMuzzle), ObjectOf(vfxLeader), ObjectOf(vfxBeam)})
    {
        if (o != nullptr)
        {
            o->SetActive(false);
        }
    }
}

void VFXArcBeam::BuildNodes()
{
    Engine::GameObject* ref = pathRef.get();
    const Engine::GameObject* muzzle = _muzzle.get();
    const Engine::GameObject* target = _target.get();
    if (ref == nullptr || muzzle == nullptr || target == nullptr)
    {
        return;
    }
    const glm::vec3 m = muzzle->transform()->position();
    const glm::vec3 t = target->transform()->position() + Engine::kUp * beamTargetHeight;
    Engine::Transform& path = *ref->transform();
    path.SetPosition(m);
    // The tilt is multiplied on the right, so it turns about the side axis of the heading just
    // found, not the world's. The resulting forward is the direction in which the arc leaves the
    // muzzle.
    path.SetRotation(Engine::LookRotation(t - m, path.rotation()) *
                     Engine::AngleAxis(arcAngle, Engine::kRight));
    const glm::vec3 forward = path.forward();

    const glm::vec3 p = GetProjectedPoint(t, t - m, _arcTargetOffsetFixed);
    // Negating forward makes the helper step ahead of the muzzle instead of back. With p 10 units
    // away and arcApex 0.5, the apex lies 5 units out along the tilted heading.
    const glm::vec3 apex = GetProjectedPoint(m, -forward, glm::distance(m, p) * arcApex);
    const glm::vec3 v = glm::mix(apex, p, 0.425f);
    // q and v lie equally far from the apex, one towards the muzzle and one towards p. Their
    // midpoint, pulled three quarters of the way to the apex, becomes a top that rounds off the
    // corner.
    const glm::vec3 q = GetProjectedPoint(apex, apex - m, glm::distance(apex, v));
    const glm::vec3 top = glm::mix((q + v) * 0.5f, apex, 0.75f);
    // At 0.541 the second node sits a little over halfway from the top back to the muzzle. The
    // order matters, since the line and the moving beams both run from first to last.
    _nodes = {m, glm::mix(top, m, _arcMidBackDist), top, glm::mix(p, top, 0.22f), t};

    const Tween::Path smooth(_nodes, Tween::PathType::CatmullRom, kSmoothResolution);
    const float length = smooth.length();
    // The count is the length squared over 5: a 10 unit arc gives 10 / 0.5 = 20 samples, a 20 unit
    // arc 80. Zero length is caught before the division.
    const int count = length > 0 ? RoundToEven(length / (5.0f / length)) : 0;
    _nodesSmooth.clear();
    for (int i = 0; i < count; ++i)
    {
        _nodesSmooth.push_back(smooth.PointAt(static_cast<float>(i) / static_cast<float>(count)));
    }
    // i / count stays below 1, so the end point is added here to make the line reach the target.
    // For an arc of no length it is the whole line.
    _nodesSmooth.push_back(t);
}

void VFXArcBeam::Configure(Engine::Transform* target, Engine::Transform* muzzle,
                           Engine::Transform* origin, float duration)
{
    _target = target != nullptr ? target->gameObject() : nullptr;
    _muzzle = muzzle != nullptr ? muzzle->gameObject() : nullptr;
    _origin = origin != nullptr ? origin->gameObject() : nullptr;
    _duration = duration;
    const int needed = NodesNeeded(duration);
    // Needs _target and _muzzle from above, and leaves pathRef at the muzzle with the arc's
    // heading for the placements below.
    BuildNodes();

    Engine::GameObject* nodes = pool.get();
    const Engine::GameObject* ref = pathRef.get();
    if (nodes == nullptr || ref == nullptr)
    {
        return;
    }
    Engine::Transform& beams = *nodes->transform();
    // Copies need a template, so an empty pool stays empty. Children beyond the needed number are
    // kept, and MakeSequence sends them too.
    if (beams.childCount() > 0)
    {
        const Engine::GameObject* first = beams.GetChild(0)->gameObject();
        while (static_cast<int>(beams.childCount()) < needed)
        {
            Engine::Instantiate(first, &beams);
        }
    }
    for (std::size_t i = 0; i < beams.childCount(); ++i)
    {
        Engine::GameObject* node = beams.GetChild(i)->gameObject();
        Place(node, ref->transform(), true);
        node->SetActive(false);
        node->SetName("beam_node_" + std::to_string(i));
    }
    Place(ObjectOf(vfxOrigin), origin, false);
    Place(ObjectOf(vfxMuzzle), muzzle, true);
    Place(ObjectOf(vfxTarget), target, false);
    Place(ObjectOf(vfxLeader), ref->transform(), false);
    if (Render::LineRenderer* line = vfxBeam.get())
    {
        line->SetPositions(_nodesSmooth);
    }
}

void VFXArcBeam::FireBeam()
{
    // The flag is cleared in BeamComplete, so a repeated call while the beam runs cannot start a
    // second sequence or sound loop.
    if (_isFiring)
    {
        return;
    }
    _isFiring = true;
    for (Engine::GameObject* o : {ObjectOf(vfxBeam), ObjectOf(vfxMuzzle)})
    {
        if (o != nullptr)
        {
            o->SetActive(true);
        }
    }
    StartBursts();
    _animSeq = MakeSequence();
    if (AudioController* audio = AudioController::Find(); audio != nullptr && sfxLoop)
    {
        _audioCookie =
            audio->PlayFoleyAt(sfxLoop.get(), transform()->position(), kSfxPriority, 1.0f, true);
    }
}

// The target's bursts start half a second late; origin and target emit for all but the
// beam's last two seconds.
void VFXArcBeam::StartBursts()
{
    // A 6 second beam gets 4 second bursts. Delay and duration are set before Play so that they
    // apply to the run it starts.
    const float burst = _duration - kBurstShortening;
    for (const auto& sub : vfxTargetSubs)
    {
        if (Particles::ParticleSystem* ps = sub.get())
        {
            ps->startDelay = kTargetStartDelay;
            ps->duration = burst;
            ps->Play();
        }
    }
    if (Particles::ParticleSystem* ps = vfxTarget.get())
    {
        ps->startDelay = kTargetStartDelay;
        ps->duration = burst;
        SwitchOn(ps);
    }
    for (const auto& sub : vfxOriginSubs)
    {
        if (Particles::ParticleSystem* ps = sub.get())
        {
            ps->duration = burst;
            SwitchOn(ps);
        }
    }
    if (Particles::ParticleSystem* ps = vfxOrigin.get())
    {
        ps->duration = burst;
        SwitchOn(ps);
    }
}

// A light beam sent along the arc, its light turning from when it leaves.
Tween::PathTween& VFXArcBeam::MoveAlongArc(FE::BeamCore& beam, float time) const
{
    Tween::PathTween& move =
        Tween::DoPath(*beam.transform(), _nodes, time, Tween::PathType::CatmullRom);
    move.SetResolution(kMoverResolution);
    move.SetEase(vfxMoverEase);
    // The callback holds a handle and a copied time, since the beam may be gone when its turn
    // comes. Configure runs at this beam's own departure, not while the sequence is being built.
    const Engine::Handle<FE::BeamCore> light(&beam);
    const float lightTime = _nodeDuration;
    move.OnStart(
        [light, lightTime]
        {
            if (FE::BeamCore* b = light.get())
            {
                b->Configure(lightTime);
            }
        });
    return move;
}

Tween::Handle VFXArcBeam::MakeSequence()
{
    const Engine::Handle<VFXArcBeam> self(this);
    Tween::Sequence& seq = Tween::Tweens::Make<Tween::Sequence>();
    if (FE::BeamCore* leader = vfxLeader.get())
    {
        seq.Insert(0, MoveAlongArc(*leader, kLeaderTime));
    }
    if (Engine::GameObject* nodes = pool.get())
    {
        Engine::Transform& beams = *nodes->transform();
        for (std::size_t i = 0; i < beams.childCount(); ++i)
        {
            if (auto* beam = beams.GetChild(i)->gameObject()->GetComponent<FE::BeamCore>())
            {
                // Departures are _nodeGap apart: at the defaults, beam 9 leaves at 2.7 seconds and
                // arrives at 4.7. A child without a BeamCore is skipped, but its time slot stays
                // empty.
                seq.Insert(_nodeGap * static_cast<float>(i),
                           MoveAlongArc(*beam, _nodeDuration).SetOrientToPath());
            }
        }
    }
    const auto alphaTo = [self](float from, float to, float time) -> Tween::Tween&
    {
        return Tween::Value(from, to, time,
                            [self](float a)
                            {
                                if (VFXArcBeam* beam = self.get())
                                {
                                    beam->SetAlpha(a);
                                }
                            })
            .SetEase(Tween::Ease::Linear);
    };
    // For a 6 second beam the line fades in until 0.4 and out from 5.5 to 6, the muzzle stops at
    // 5, the sound at 5.5, and BeamComplete runs at 8.
    seq.Insert(0, alphaTo(0, 1, kFadeInTime));
    seq.Insert(_duration - kFadeOutTime, alphaTo(1, 0, kFadeOutTime));
    seq.InsertCallback(
        _duration - kMuzzleStopBeforeEnd,
        [self]
        {
            VFXArcBeam* beam = self.get();
            if (Particles::ParticleSystem* ps = beam != nullptr ? beam->vfxMuzzle.get() : nullptr)
            {
                ps->Stop();
            }
        });
    seq.InsertCallback(_duration - kSfxStopBeforeEnd,
                       [self]
                       {
                           if (VFXArcBeam* beam = self.get())
                           {
                               beam->StopSfx();
                           }
                       });
    seq.InsertCallback(_duration + kLinger,
                       [self]
                       {
                           if (VFXArcBeam* beam = self.get())
                           {
                               beam->BeamComplete();
                           }
                       });
    seq.SetTarget(this);
    seq.OnKill(
        [self]
        {
            if (VFXArcBeam* beam = self.get())
            {
                beam->_animSeq = Tween::Handle();
            }
        });
    return seq;
}

void VFXArcBeam::BeamComplete()
{
    _animSeq.Kill();
    if (Engine::GameObject* nodes = pool.get())
    {
        Engine::Transform& beams = *nodes->transform();
        for (std::size_t i = 0; i < beams.childCount(); ++i)
        {
            Engine::GameObject* node = beams.GetChild(i)->gameObject();
            node->SetActive(false);
            // Child 0 is the template and is just switched off here.
            if (i > 0)
            {
                Engine::Destroy(node);
            }
        }
    }
    _isFiring = false;
    gameObject()->SetActive(false);
    // vfxOrigin is still read below, which relies on Destroy taking effect later than this call.
    Engine::Destroy(gameObject());
    if (Engine::GameObject* origin = ObjectOf(vfxOrigin))
    {
        origin->SetActive(false);
    }
}

void VFXArcBeam::OnDisable()
{
    _animSeq.Kill();
    StopSfx();
}

// Both the sequence and OnDisable call this. A cookie of -1 means no running sound, so a second
// call does nothing.
void VFXArcBeam::StopSfx()
{
    if (AudioController* audio = AudioController::Find(); audio != nullptr && _audioCookie != -1)
    {
        audio->Stop(_audioCookie);
    }
    _audioCookie = -1;
}

void VFXArcBeam::SetAlpha(float value)
{
    Render::LineRenderer* line = vfxBeam.get();
    if (Render::Material* m = line != nullptr ? line->material() : nullptr)
    {
        m->SetFloat(kAlpha, value);
    }
}

float VFXArcBeam::alpha() const
{
    Render::LineRenderer* line = vfxBeam.get();
    const Render::Material* m = line != nullptr ? line->material() : nullptr;
    return m != nullptr ? m->GetFloat(kAlpha) : 0.0f;
}

void VFXArcBeam::RemapReferences(const Engine::CloneMap& map)
{
    // Handles into the copied hierarchy are pointed at the clone's own objects. _target, _muzzle
    // and _origin are left out because Configure sets them from outside.
    pool = map.Remap(pool);
    pathRef = map.Remap(pathRef);
    vfxTarget = map.Remap(vfxTarget);
    vfxOrigin = map.Remap(vfxOrigin);
    vfxMuzzle = map.Remap(vfxMuzzle);
    for (auto* subs : {&vfxTargetSubs, &vfxOriginSubs})
    {
        for (auto& sub : *subs)
        {
            sub = map.Remap(sub);
        }
    }
    vfxLeader = map.Remap(vfxLeader);
    vfxBeam = map.Remap(vfxBeam);
}
