/*
 * Implements small scene components that each drive one property of their own object: its
 * lifetime, rotation, position, picture, colour or light. Scene text fills the public fields
 * through SetSceneProperty, Start looks up sibling components and captures starting values, and
 * per-frame updates or routines do the rest. Delayed work runs in static routines that hold a
 * handle instead of a bare pointer, so they can tell after a wait that the component has gone.
 * Billboards are the exception to working alone: they share one process-wide list and turn only
 * when a caller asks for the whole batch.
 */
#include "effects/SmallEffects.h"

#include <algorithm>

#include "effects/BeamCore.h"
#include "effects/BurstEffects.h"
#include "effects/MeshBasedVFX.h"
#include "effects/VFXArcBeam.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Noise.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace
{
Render::Light* LightOn(const Engine::Component& c)
{
    return c.GetComponent<Render::Light>();
}

// Parses the value straight into the field paired with the matching name. False covers both an
// unknown key and text that is not a finite number, so callers can return the result as it is.
bool ReadNumber(std::string_view key, std::string_view value,
                std::initializer_list<std::pair<std::string_view, float*>> fields)
{
    for (const auto& [name, field] : fields)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadFinite(value, *field);
        }
    }
    return false;
}
}  // namespace

// ---- self-destruction -------------------------------------------------------------------

bool AutoDestroy::SetSceneProperty(std::string_view key, std::string_view value)
{
    return key == "delay" && Engine::PropertyText::ReadNonNegative(value, delay);
}

void AutoDestroy::Start()
{
    // The delay is copied into the routine here, so changing it after Start has no effect on the
    // wait.
    StartRoutine(DestroyAfter(Engine::Handle<AutoDestroy>(this), delay));
}

Engine::Routine AutoDestroy::DestroyAfter(Engine::Handle<AutoDestroy> self, float seconds)
{
    co_await Engine::WaitForSeconds{seconds};
    // The object may have been destroyed by something else during the wait; the handle is then
    // empty and nothing is left to do.
    if (AutoDestroy* c = self.get())
    {
        Engine::Destroy(c->gameObject());
    }
}

void ParticleSelfDestruct::SelfDestruct()
{
    Engine::Destroy(gameObject());
}

void ParticleSystemAux::EnableEmission(Particles::ParticleSystem& ps, bool enabled)
{
    ps.emissionEnabled = enabled;
}

float ParticleSystemAux::GetEmissionRate(const Particles::ParticleSystem& ps)
{
    return ps.rateOverTime;
}

void ParticleSystemAux::SetEmissionRate(Particles::ParticleSystem& ps, float emissionRate)
{
    ps.rateOverTime = emissionRate;
}

// ---- billboards -------------------------------------------------------------------------

std::vector<Engine::Transform*>& Billboard::transforms()
{
    // Built on first use and shared by all billboards. It holds raw pointers, so an entry has to
    // leave the list before its transform dies, which is what OnDisable sees to.
    static std::vector<Engine::Transform*> all;
    return all;
}

void Billboard::OnEnable()
{
    transforms().push_back(transform());
}

void Billboard::OnDisable()
{
    auto& all = transforms();
    all.erase(std::remove(all.begin(), all.end(), transform()), all.end());
}

// Each direction is taken from the billboard's own position, so billboards in different places
// turn by different angles towards the same point. The component has no update of its own; without
// this call its rotation stays as it was.
void Billboard::BatchUpdateTransforms(glm::vec3 lookAtPos)
{
    for (Engine::Transform* t : transforms())
    {
        t->SetRotation(Engine::LookRotation(lookAtPos - t->position(), t->rotation()));
    }
}

// ---- flip-book image --------------------------------------------------------------------

bool ImageAnimation::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "sprites")
    {
        sprites.clear();
        for (std::string_view name : Engine::Invariant::Split(value, ';'))
        {
            UI::Sprite* sprite = UI::Sprite::Find(name);
            if (sprite == nullptr)
            {
                // An unknown name ends the parse; the old list is already cleared and the sprites
                // found before the bad name stay in it.
                return false;
            }
            sprites.push_back(sprite);
        }
        return true;
    }
    if (key == "phase")
    {
        return Engine::PropertyText::ReadInt(value, phase);
    }
    if (key == "loop")
    {
        return Engine::PropertyText::ReadFlag(value, loop);
    }
    return ReadNumber(key, value, {{"spriteTime", &spriteTime}, {"delay", &delay}});
}

void ImageAnimation::Start()
{
    // A target assigned beforehand wins; otherwise the image on the same object is used.
    if (!target)
    {
        target = GetComponent<UI::Image>();
    }
    // Animate takes remainders by the number of sprites, so an empty list must not reach it.
    if (!sprites.empty())
    {
        StartRoutine(Animate(Engine::Handle<ImageAnimation>(this)));
    }
}

void ImageAnimation::Show() const
{
    // The size is checked on every call because the list is public and may have become shorter
    // than the count Animate took when it began.
    if (UI::Image* image = target.get(); image != nullptr && idx < static_cast<int>(sprites.size()))
    {
        image->SetSprite(sprites[static_cast<std::size_t>(idx)]);
    }
}

Engine::Routine ImageAnimation::Animate(Engine::Handle<ImageAnimation> self)
{
    if (!self)
    {
        co_return;
    }
    const int n = static_cast<int>(self->sprites.size());
    // Wraps any phase into 0..n-1, negative ones too, since the remainder keeps the sign in C++.
    // With 4 sprites, phase -1 gives -1, then 3, then 3; phase 5 gives 1, then 5, then 1.
    const int start = ((self->phase % n) + n) % n;
    self->idx = start;
    while (self)
    {
        self->Show();
        // The extra delay belongs to the starting picture and returns on each lap: with a delay of
        // 0.5 and a sprite time of 0.1 it stays 0.6 seconds and the others 0.1.
        const float hold = self->idx == start ? self->delay + self->spriteTime : self->spriteTime;
        co_await Engine::WaitForSeconds{hold};
        if (!self)
        {
            co_return;
        }
        self->idx = (self->idx + 1) % n;
        // Without looping the index has moved on but Show is not called again, so the starting
        // picture stays on the image. The flag is read after each hold, so clearing it stops a
        // running animation.
        if (!self->loop)
        {
            co_return;
        }
    }
}

// ---- noise wobble -----------------------------------------------------------------------

namespace
{
// Reads "x,y", split at the first comma. Both halves go into a local first, so a bad second number
// leaves the caller's vector untouched.
bool ReadVector2(std::string_view text, glm::vec2& out)
{
    const std::size_t comma = text.find(',');
    glm::vec2 v;
    if (comma == std::string_view::npos ||
        !Engine::PropertyText::ReadFinite(text.substr(0, comma), v.x) ||
        !Engine::PropertyText::ReadFinite(text.substr(comma + 1), v.y))
    {
        return false;
    }
    out = v;
    return true;
}
}  // namespace

bool Organic::SetSceneProperty(std::string_view key, std::string_view value)
{
    using namespace Engine::PropertyText;
    if (key == "doPosition")
    {
        return ReadFlag(value, doPosition);
    }
    if (key == "doColor")
    {
        return ReadFlag(value, doColor);
    }
    if (key == "movement")
    {
        return ReadVector2(value, movement);
    }
    if (key == "speed")
    {
        return ReadVector2(value, speed);
    }
    if (key == "startColor")
    {
        return ReadVector4(value, startColor);
    }
    if (key == "endColor")
    {
        return ReadVector4(value, endColor);
    }
    return ReadNumber(key, value, {{"phase", &phase}, {"colorSpeed", &colorSpeed}});
}

void Organic::Start()
{
    rect_ = GetComponent<UI::RectTransform>();
    image_ = GetComponent<UI::Image>();
    // The rest position is captured once; every later offset is added to it, not to the current
    // position, so the wobble cannot drift.
    start_ = rect_ ? rect_->anchoredPosition : glm::vec2(0.0f);
    startTime_ = Engine::Time::time();
}

void Organic::LateUpdate()
{
    const float t = Engine::Time::time() - startTime_;
    if (UI::RectTransform* rect = rect_.get(); rect != nullptr && doPosition)
    {
        // Subtracting 0.5 centres the noise, so a movement of 10 with a noise value of 0.8 shifts
        // the element by 3. The phase is the second noise coordinate for x and the first for y,
        // which makes the axes follow different paths; another phase gives another wobble.
        rect->anchoredPosition = {
            start_.x + (Engine::PerlinNoise(t * speed.x, phase) - 0.5f) * movement.x,
            start_.y + (Engine::PerlinNoise(phase, t * speed.y) - 0.5f) * movement.y};
    }
    if (UI::Image* image = image_.get(); image != nullptr && doColor)
    {
        const float n = Engine::PerlinNoise(t * colorSpeed, t * colorSpeed);
        // A noise value of 0 gives the start colour and 1 the end colour; alpha is blended along
        // with the rest.
        image->SetColor(startColor + (endColor - startColor) * n);
    }
}

// ---- movers -----------------------------------------------------------------------------

void RandomMovement::Start()
{
    // Only the yaw is random, so with pitch and roll at zero the object travels level.
    transform()->SetEulerAngles({0.0f, Engine::Random::Range(0.0f, 360.0f), 0.0f});
}

void RandomMovement::Update()
{
    // The step is per frame, not per second: 60 frames a second make 6 units. Forward is read anew
    // each time, so turning the object bends its path.
    transform()->SetPosition(transform()->position() + transform()->forward() * 0.1f);
}

bool Rotator::SetSceneProperty(std::string_view key, std::string_view value)
{
    return key == "speed" && Engine::PropertyText::ReadVector3(value, speed);
}

// Adds to the local angles, so a parent's rotation is kept apart. A speed of 90 over a 0.02 second
// frame turns the object by 1.8 degrees.
void Rotator::LateUpdate()
{
    Engine::Transform* t = transform();
    // On the fixed-step clock the smoothed frame time is the frame time itself.
    t->SetLocalEulerAngles(t->localEulerAngles() + speed * Engine::Time::deltaTime());
}

void LocoSpline::Start()
{
    // This override replaces the walker's own Start, so the base has to be called explicitly for
    // its setup to run.
    SplineWalker::Start();
    animator = GetComponent<Anim::Animator>();
}

void LocoSpline::OnAnimatorMove(Anim::Animator& moved)
{
    // A paused frame has no time to divide by; the walker keeps its pace.
    if (const float dt = Engine::Time::deltaTime(); dt > 0)
    {
        // Only the length of the step counts, its direction is dropped: 0.05 units in 0.02 seconds
        // give a speed of 2.5.
        speed = glm::length(moved.deltaPosition()) / dt;
    }
}

// ---- lights -----------------------------------------------------------------------------

bool light::SetSceneProperty(std::string_view key, std::string_view value)
{
    return ReadNumber(key, value, {{"max_intensity", &max_intensity}});
}

void light::Start()
{
    light_ = LightOn(*this);
    if (Render::Light* l = light_.get())
    {
        l->intensity = max_intensity;
    }
}

void light::Update()
{
    if (Render::Light* l = light_.get())
    {
        // The decay is geometric and counted in frames: after 30 of them about 36 percent of the
        // maximum is left.
        l->intensity *= 29.0f / 30.0f;
    }
}

float light::intensity() const
{
    const Render::Light* l = light_.get();
    return l != nullptr ? l->intensity : 0.0f;
}

bool light_delayed::SetSceneProperty(std::string_view key, std::string_view value)
{
    return ReadNumber(key, value,
                      {{"delay", &delay}, {"max_intensity", &max_intensity}, {"reduction", &reduction}});
}

void light_delayed::Start()
{
    light_ = LightOn(*this);
    if (Render::Light* l = light_.get())
    {
        // The light starts dark so that Update can raise it until the flash.
        l->intensity = 0;
    }
    StartRoutine(StartAfter(Engine::Handle<light_delayed>(this), delay));
}

Engine::Routine light_delayed::StartAfter(Engine::Handle<light_delayed> self, float seconds)
{
    co_await Engine::WaitForSeconds{seconds};
    if (light_delayed* c = self.get())
    {
        c->Light_start();
    }
}

void light_delayed::Light_start()
{
    // Switches Update from rising to fading. The flash starts a quarter above the maximum, so a
    // maximum of 2 jumps to 2.5.
    state = true;
    if (Render::Light* l = light_.get())
    {
        l->intensity = 1.25f * max_intensity;
    }
}

void light_delayed::Update()
{
    Render::Light* l = light_.get();
    // Both branches divide by the reduction; at zero the intensity is left alone.
    if (l == nullptr || reduction == 0)
    {
        return;
    }
    if (!state)
    {
        // Closes a fixed share of the gap each frame, so the rise slows near the maximum. With a
        // maximum of 1 and a reduction of 2 the share is a tenth: 0.1, then 0.19.
        l->intensity += (max_intensity - l->intensity) / (5.0f * reduction);
    }
    else
    {
        // A reduction of 4 removes a quarter each frame, 1.25 falling to 0.9375; a reduction of 1
        // puts the light out in one frame.
        l->intensity -= l->intensity / reduction;
    }
}

float light_delayed::intensity() const
{
    const Render::Light* l = light_.get();
    return l != nullptr ? l->intensity : 0.0f;
}

namespace Effects
{
// The strings are the names scene text has to use, and they need not match the C++ name:
// FE::BeamCore is known simply as "BeamCore".
void RegisterSmallEffectTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<AutoDestroy>("AutoDestroy");
    ComponentTypes::Register<ParticleSelfDestruct>("ParticleSelfDestruct");
    ComponentTypes::Register<Billboard>("Billboard");
    ComponentTypes::Register<ImageAnimation>("ImageAnimation");
    ComponentTypes::Register<RandomMovement>("RandomMovement");
    ComponentTypes::Register<Rotator>("Rotator");
    ComponentTypes::Register<Organic>("Organic");
    ComponentTypes::Register<LocoSpline>("LocoSpline");
    ComponentTypes::Register<light>("light");
    ComponentTypes::Register<light_delayed>("light_delayed");
    ComponentTypes::Register<TintBooster>("TintBooster");
    ComponentTypes::Register<BoostedLightprobe>("BoostedLightprobe");
    ComponentTypes::Register<TeleporterVFX>("TeleporterVFX");
    ComponentTypes::Register<EMPEffect>("EMPEffect");
    ComponentTypes::Register<BeamSimpleVFX>("BeamSimpleVFX");
    ComponentTypes::Register<BeamOriginLocator>("BeamOriginLocator");
    ComponentTypes::Register<FE::BeamCore>("BeamCore");
    ComponentTypes::Register<VFXArcBeam>("VFXArcBeam");
    ComponentTypes::Register<MeshBasedVFX>("MeshBasedVFX");
}
}  // namespace Effects
