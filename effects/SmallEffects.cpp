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
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Lighting.h"
#include "platform/ui/Graphic.h"

namespace
{
Render::Light* LightOn(const Engine::Component& c)
{
    return c.GetComponent<Render::Light>();
}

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
    StartRoutine(DestroyAfter(Engine::Handle<AutoDestroy>(this), delay));
}

Engine::Routine AutoDestroy::DestroyAfter(Engine::Handle<AutoDestroy> self, float seconds)
{
    co_await Engine::WaitForSeconds{seconds};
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
    if (!target)
    {
        target = GetComponent<UI::Image>();
    }
    if (!sprites.empty())
    {
        StartRoutine(Animate(Engine::Handle<ImageAnimation>(this)));
    }
}

void ImageAnimation::Show() const
{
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
    const int start = ((self->phase % n) + n) % n;
    self->idx = start;
    while (self)
    {
        self->Show();
        const float hold = self->idx == start ? self->delay + self->spriteTime : self->spriteTime;
        co_await Engine::WaitForSeconds{hold};
        if (!self)
        {
            co_return;
        }
        self->idx = (self->idx + 1) % n;
        if (!self->loop)
        {
            co_return;
        }
    }
}

// ---- movers -----------------------------------------------------------------------------

void RandomMovement::Start()
{
    transform()->SetEulerAngles({0.0f, Engine::Random::Range(0.0f, 360.0f), 0.0f});
}

void RandomMovement::Update()
{
    transform()->SetPosition(transform()->position() + transform()->forward() * 0.1f);
}

bool Rotator::SetSceneProperty(std::string_view key, std::string_view value)
{
    return key == "speed" && Engine::PropertyText::ReadVector3(value, speed);
}

void Rotator::LateUpdate()
{
    Engine::Transform* t = transform();
    // On the fixed-step clock the smoothed frame time is the frame time itself.
    t->SetLocalEulerAngles(t->localEulerAngles() + speed * Engine::Time::deltaTime());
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
    state = true;
    if (Render::Light* l = light_.get())
    {
        l->intensity = 1.25f * max_intensity;
    }
}

void light_delayed::Update()
{
    Render::Light* l = light_.get();
    if (l == nullptr || reduction == 0)
    {
        return;
    }
    if (!state)
    {
        l->intensity += (max_intensity - l->intensity) / (5.0f * reduction);
    }
    else
    {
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
void RegisterSmallEffectTypes()
{
    using Engine::ComponentTypes;
    ComponentTypes::Register<AutoDestroy>("AutoDestroy");
    ComponentTypes::Register<ParticleSelfDestruct>("ParticleSelfDestruct");
    ComponentTypes::Register<Billboard>("Billboard");
    ComponentTypes::Register<ImageAnimation>("ImageAnimation");
    ComponentTypes::Register<RandomMovement>("RandomMovement");
    ComponentTypes::Register<Rotator>("Rotator");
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
