/*
 * Shows one round's tracer: Configure restarts the particles, stores the origin and duration, and
 * hands over to ShowBeam unless the tracer is a machine gun's. ShowBeam places the line and builds
 * a sequence of two colour tweens, whose completion runs BeamComplete and, if asked for, the
 * delayed destruction. The tweens and the routine hold handles instead of pointers, since they can
 * run after the component is gone.
 */
#include "effects/RoundTracerEffect.h"

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tweener.h"

namespace
{
constexpr float kOriginAdjustDistance = 2.0f;
const glm::vec4 kTransparentBlack{0.0f};

struct ColorPair
{
    glm::vec4 start;
    glm::vec4 end;
};
}  // namespace

void RoundTracerEffect::Awake()
{
    if (!particleSystem)
    {
        particleSystem = GetComponent<Particles::ParticleSystem>();
    }
    if (!beamCore)
    {
        beamCore = GetComponent<Render::LineRenderer>();
    }
}

void RoundTracerEffect::OnDestroy()
{
    // Ends a running sequence together with the component it colours.
    _seq.Kill();
}

void RoundTracerEffect::RemapReferences(const Engine::CloneMap& map)
{
    particleSystem = map.Remap(particleSystem);
    beamCore = map.Remap(beamCore);
}

void RoundTracerEffect::Configure(glm::vec3 originPoint, bool originAdjust)
{
    Configure(originPoint, lineDuration, originAdjust);
}

void RoundTracerEffect::Configure(glm::vec3 originPoint, float duration, bool originAdjust)
{
    if (Particles::ParticleSystem* particles = particleSystem.get())
    {
        particles->Stop();
        particles->Play();
    }
    _originPoint = originPoint;
    _duration = duration;
    // A machine-gun tracer needs only its particles and unit scale. No sequence is started here,
    // so autoDestroy does not come into play on this path.
    if (isMachineGun)
    {
        transform()->SetLocalScale(glm::vec3(1.0f));
        return;
    }
    ShowBeam(originAdjust);
}

void RoundTracerEffect::SetLineColors(glm::vec4 start, glm::vec4 end)
{
    if (Render::LineRenderer* line = beamCore.get())
    {
        line->SetColors(start, end);
    }
}

void RoundTracerEffect::ShowBeam(bool originAdjust)
{
    Render::LineRenderer* line = beamCore.get();
    if (line == nullptr)
    {
        return;
    }
    // Hides the line until the first tween step, so it does not flash in the colours left by the
    // previous round.
    SetLineColors(kTransparentBlack, kTransparentBlack);
    // An effect configured again before its last sequence ended would otherwise have two sequences
    // writing the same colours.
    _seq.Kill();
    const glm::vec3 here = transform()->position();
    glm::vec3 first = here;
    // The comparison keeps a zero vector out of normalize. With the effect at (10, 0, 0) and the
    // origin at (0, 0, 0), the line starts at (12, 0, 0).
    if (originAdjust && here != _originPoint)
    {
        first = here + glm::normalize(here - _originPoint) * kOriginAdjustDistance;
    }
    line->SetPositionCount(2);
    line->SetPosition(0, first);
    line->SetPosition(1, _originPoint);

    const ColorPair from{lineStartA, lineStartB};
    const ColorPair to{lineEndA, lineEndB};
    const ColorPair gone{kTransparentBlack, kTransparentBlack};
    const Engine::Handle<RoundTracerEffect> self(this);
    // Builds the setter for one tween: it mixes both ends of the line from pair a to pair b by t.
    // An alpha going from 1 to 0 is 0.75 at t = 0.25.
    const auto blend = [self](const ColorPair& a, const ColorPair& b)
    {
        return [self, a, b](float t)
        {
            if (RoundTracerEffect* tracer = self.get())
            {
                tracer->SetLineColors(a.start + (b.start - a.start) * t,
                                      a.end + (b.end - a.end) * t);
            }
        };
    };
    Tween::Tweener<float>& brighten = Tween::Value(0.0f, 1.0f, _duration, blend(from, to));
    if (animCurve)
    {
        brighten.SetEase(*animCurve);
    }
    else
    {
        brighten.SetEase(Tween::Ease::Linear);
    }
    // The fade starts where the first tween ends. A duration of 0.2 s and a fadeTime of 0.5 give a
    // fade of 0.1 s, inserted at 0.2 s, so the whole sequence takes 0.3 s.
    Tween::Tweener<float>& fade = Tween::Value(0.0f, 1.0f, _duration * fadeTime, blend(to, gone));
    fade.SetEase(Tween::Ease::Linear);
    Tween::Sequence& sequence = Tween::Tweens::Make<Tween::Sequence>();
    sequence.Insert(0.0f, brighten).Insert(_duration, fade);
    sequence.SetTarget(this);
    sequence.OnComplete(
        [self]
        {
            if (RoundTracerEffect* tracer = self.get())
            {
                tracer->BeamComplete();
            }
        });
    _seq = sequence;
}

void RoundTracerEffect::BeamComplete()
{
    // Empties the handle so that tweening() reports false from here on, also during the destroy
    // delay.
    _seq = Tween::Handle();
    if (autoDestroy)
    {
        StartRoutine(DestroyAfter(Engine::Handle<RoundTracerEffect>(this), destroyDelay));
    }
}

Engine::Routine RoundTracerEffect::DestroyAfter(Engine::Handle<RoundTracerEffect> self, float delay)
{
    // The object may be destroyed by other code during the wait, so the handle is resolved only
    // afterwards.
    co_await Engine::WaitForSeconds{delay};
    if (RoundTracerEffect* tracer = self.get())
    {
        Engine::Destroy(tracer->gameObject());
    }
}

bool RoundTracerEffect::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    if (key == "duration")
    {
        return ReadNonNegative(value, lineDuration);
    }
    if (key == "fade")
    {
        return ReadNonNegative(value, fadeTime);
    }
    if (key == "machineGun")
    {
        return ReadFlag(value, isMachineGun);
    }
    if (key == "autoDestroy")
    {
        return ReadFlag(value, autoDestroy);
    }
    if (key == "destroyDelay")
    {
        return ReadNonNegative(value, destroyDelay);
    }
    return false;
}

namespace Effects
{
void RegisterTracerTypes()
{
    Engine::ComponentTypes::Register<RoundTracerEffect>("RoundTracerEffect");
}
}  // namespace Effects
