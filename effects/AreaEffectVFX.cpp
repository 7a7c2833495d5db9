/*
 * Holds the area effect visuals and the locator beam, which share only the path helpers at the
 * top. Scene properties just store child paths as text; Awake turns them into handles, so the
 * paths must be set before the component wakes. The fire, freeze and poison effects then run one
 * sequence: Begin stops the core system, the radius is written into the named systems, and
 * PlayCore starts the core. The rocket keeps lists of handles instead of named slots and also
 * picks one object by level. The beam is a separate small state machine: DeactivateBeam starts a
 * countdown, Update runs it down, and OnEnable resets it.
 */
#include "effects/AreaEffectVFX.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace
{
Engine::Transform* Child(const Engine::Component& owner, std::string_view path)
{
    // An empty path means "not configured" and gives null, never the owner's own transform.
    return path.empty() ? nullptr : owner.transform()->Find(std::string(path));
}

// Null covers both a missing child and a child without the component, so callers cannot tell the
// two apart.
template <class T>
T* ChildComponent(const Engine::Component& owner, std::string_view path)
{
    const Engine::Transform* t = Child(owner, path);
    return t != nullptr ? t->gameObject()->GetComponent<T>() : nullptr;
}

// ';'-separated paths.
std::vector<std::string_view> SplitPaths(std::string_view text)
{
    // The views point into the caller's text and must not outlive it. Empty pieces are dropped:
    // "a;;b" gives "a" and "b".
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size())
    {
        // Without a further ';' find answers npos, which min cuts to the text's length, so the
        // last piece needs no closing separator.
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start)
        {
            out.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

// Replaces each handle in place, keeping count and order; vfxLevels depends on this because its
// index is the level.
template <class T>
void RemapAll(std::vector<Engine::Handle<T>>& handles, const Engine::CloneMap& map)
{
    for (auto& h : handles)
    {
        h = map.Remap(h);
    }
}
}  // namespace

// ---- named systems ----------------------------------------------------------------------

bool NamedParticleSystems::SetPath(std::string_view name, std::string_view path)
{
    for (Slot& slot : slots)
    {
        if (slot.name == name)
        {
            // Only the text changes here; the system is looked up later, in Resolve.
            slot.path = std::string(path);
            return true;
        }
    }
    return false;
}

void NamedParticleSystems::Resolve(const Engine::Component& owner)
{
    for (Slot& slot : slots)
    {
        // A handle that is already set wins over the path, so resolving again does not replace it.
        if (!slot.system)
        {
            slot.system = ChildComponent<Particles::ParticleSystem>(owner, slot.path);
        }
    }
}

void NamedParticleSystems::Remap(const Engine::CloneMap& map)
{
    for (Slot& slot : slots)
    {
        slot.system = map.Remap(slot.system);
    }
}

// Answers null both for an unknown name and for a slot whose child was not found, so the setters
// below simply skip either case.
Particles::ParticleSystem* NamedParticleSystems::Get(std::string_view name) const
{
    for (const Slot& slot : slots)
    {
        if (slot.name == name)
        {
            return slot.system.get();
        }
    }
    return nullptr;
}

// ---- base -------------------------------------------------------------------------------

bool AOEBaseVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "radius")
    {
        return Engine::PropertyText::ReadNonNegative(value, radius);
    }
    if (key == "level")
    {
        int v = 0;
        const bool ok = Engine::PropertyText::ReadInt(value, v);
        _level = v;
        return ok;
    }
    // "core" and "root" are matched before the slots, so a kind cannot use those words, nor
    // "radius" or "level", as system names.
    if (key == "core" || key == "root")
    {
        (key == "core" ? corePath_ : rootPath_) = std::string(value);
        return true;
    }
    return systems_.SetPath(key, value);
}

void AOEBaseVFX::Awake()
{
    if (!coreParticleSystem)
    {
        // Here an empty path does have a meaning: the core is the particle system on this very
        // object.
        coreParticleSystem = corePath_.empty()
                                 ? GetComponent<Particles::ParticleSystem>()
                                 : ChildComponent<Particles::ParticleSystem>(*this, corePath_);
    }
    if (!vfxRoot)
    {
        // With no root path, vfxRoot stays null and the effects start without switching anything
        // on.
        const Engine::Transform* root = Child(*this, rootPath_);
        vfxRoot = root != nullptr ? root->gameObject() : nullptr;
    }
    systems_.Resolve(*this);
}

// Copying the component copies its handles as they are, so each one has to pass through the map to
// follow the clone. A new handle field needs its own line here.
void AOEBaseVFX::RemapReferences(const Engine::CloneMap& map)
{
    coreParticleSystem = map.Remap(coreParticleSystem);
    vfxRoot = map.Remap(vfxRoot);
    systems_.Remap(map);
}

void AOEBaseVFX::Explode(float effectRadius, std::int32_t level)
{
    radius = effectRadius;
    _level = level;
}

void AOEBaseVFX::Begin(float r)
{
    if (Engine::GameObject* root = vfxRoot.get())
    {
        root->SetActive(true);
    }
    radius = r;
    if (Particles::ParticleSystem* core = coreParticleSystem.get())
    {
        // The core stays stopped while the kinds write their shapes and sizes, and PlayCore
        // restarts it last, so it starts with the new radius in place.
        core->Stop();
    }
}

void AOEBaseVFX::SetShapeRadius(std::string_view system, float r) const
{
    if (Particles::ParticleSystem* ps = systems_.Get(system))
    {
        ps->shapeRadius = r;
    }
}

void AOEBaseVFX::SetStartSize(std::string_view system, float size) const
{
    if (Particles::ParticleSystem* ps = systems_.Get(system))
    {
        ps->startSize = size;
    }
}

void AOEBaseVFX::PlayCore() const
{
    if (Particles::ParticleSystem* core = coreParticleSystem.get())
    {
        core->Play();
    }
}

// ---- kinds ------------------------------------------------------------------------------

void AOEFireVFX::Explode(float r, std::int32_t)
{
    // The level is ignored. Ground fire and dome get the full width of the circle, ring and dust
    // the plain radius: for r = 3 the ring's shape radius and the dust size are 3, the fire and
    // dome sizes 6.
    Begin(r);
    SetShapeRadius("fireRing", r);
    SetStartSize("groundFire", 2 * r);
    SetStartSize("groundDust", r);
    SetStartSize("fireDome", 2 * r);
    PlayCore();
}

void AOEFreezeVFX::Explode(float r, std::int32_t)
{
    // As with fire, only the dome takes twice the radius: r = 3 gives a dome of 6, with snow and
    // flash at 3.
    Begin(r);
    SetShapeRadius("snow", r);
    SetStartSize("frostDome", 2 * r);
    SetStartSize("groundFlash", r);
    PlayCore();
}

void AOEPoisonVFX::Explode(float r, std::int32_t)
{
    // Both rings take the radius as their shape, while ground and dust take it as their size; the
    // dome again gets 2 * r.
    Begin(r);
    SetShapeRadius("ring", r);
    SetShapeRadius("ring2", r);
    SetStartSize("ground", r);
    SetStartSize("groundDust", r);
    SetStartSize("dome", 2 * r);
    PlayCore();
}

bool AOERocketVFX::SetSceneProperty(std::string_view key, std::string_view value)
{
    // The rocket's own keys are tried first and anything else goes to the base, which also decides
    // whether the key is unknown.
    std::string* paths = key == "radiusCircle"   ? &circlePaths_
                         : key == "radiusToSize" ? &sizePaths_
                         : key == "levels"       ? &levelPaths_
                                                 : nullptr;
    if (paths == nullptr)
    {
        return AOEBaseVFX::SetSceneProperty(key, value);
    }
    *paths = std::string(value);
    return true;
}

void AOERocketVFX::Awake()
{
    AOEBaseVFX::Awake();
    const auto systems = [this](const std::string& paths,
                                std::vector<Engine::Handle<Particles::ParticleSystem>>& into)
    {
        // The test is for the whole list: one that already has entries is left alone, even if some
        // of them are null.
        if (!into.empty())
        {
            return;
        }
        for (std::string_view path : SplitPaths(paths))
        {
            // A child that is not found still adds a null handle, which Explode skips.
            into.emplace_back(ChildComponent<Particles::ParticleSystem>(*this, path));
        }
    };
    systems(circlePaths_, radiusCircle);
    systems(sizePaths_, radiusToSize);
    if (vfxLevels.empty())
    {
        for (std::string_view path : SplitPaths(levelPaths_))
        {
            const Engine::Transform* t = Child(*this, path);
            // A missing child keeps its place as a null entry, so the objects after it still
            // answer to their own level.
            vfxLevels.emplace_back(t != nullptr ? t->gameObject() : nullptr);
        }
    }
}

void AOERocketVFX::RemapReferences(const Engine::CloneMap& map)
{
    AOEBaseVFX::RemapReferences(map);
    RemapAll(radiusCircle, map);
    RemapAll(radiusToSize, map);
    RemapAll(vfxLevels, map);
}

void AOERocketVFX::Explode(float r, std::int32_t level)
{
    for (const auto& h : radiusCircle)
    {
        if (Particles::ParticleSystem* ps = h.get())
        {
            ps->shapeRadius = r;
        }
    }
    for (const auto& h : radiusToSize)
    {
        if (Particles::ParticleSystem* ps = h.get())
        {
            ps->startSize = r;
        }
    }
    // The level is used directly as an index and capped at the last object: with three objects,
    // level 1 shows the second and level 5 the third. A negative level matches no index and hides
    // them all.
    const int shown = std::min(level, static_cast<int>(vfxLevels.size()) - 1);
    for (std::size_t i = 0; i < vfxLevels.size(); ++i)
    {
        if (Engine::GameObject* go = vfxLevels[i].get())
        {
            go->SetActive(static_cast<int>(i) == shown);
        }
    }
    // The root comes on after the level objects are chosen, so it appears with only the right one
    // active.
    if (Engine::GameObject* root = vfxRoot.get())
    {
        root->SetActive(true);
    }
    PlayCore();
}

// ---- locator beam -----------------------------------------------------------------------

bool ZombieLocatorEffect::SetSceneProperty(std::string_view key, std::string_view value)
{
    std::string* path = key == "beam"     ? &beamPath_
                        : key == "ground" ? &groundPath_
                        : key == "core"   ? &corePath_
                                          : nullptr;
    if (path != nullptr)
    {
        *path = std::string(value);
        return true;
    }
    if (key == "fadeTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, fadeTime);
    }
    if (key == "onColor" || key == "offColor")
    {
        return Engine::PropertyText::ReadVector4(value, key == "onColor" ? onColor : offColor);
    }
    return false;
}

void ZombieLocatorEffect::Awake()
{
    if (!beamCore)
    {
        const Engine::Transform* beam = Child(*this, beamPath_);
        beamCore = beam != nullptr ? beam->gameObject() : nullptr;
    }
    // The renderer is looked up on the beam object, so beamCore has to be resolved before this
    // step.
    if (!renderer && beamCore)
    {
        renderer = beamCore->GetComponent<Render::Renderer>();
    }
    // The beam's colour lives on its material: a beam drawn without one gets its own.
    if (Render::Renderer* r = renderer.get(); r != nullptr && r->sharedMaterial() == nullptr)
    {
        r->SetSharedMaterial(std::make_shared<Render::Material>("LocatorBeam", "Effects/Beam"));
    }
    if (!vfxGround)
    {
        vfxGround = ChildComponent<Particles::ParticleSystem>(*this, groundPath_);
    }
    if (!vfxCore)
    {
        vfxCore = ChildComponent<Particles::ParticleSystem>(*this, corePath_);
    }
}

void ZombieLocatorEffect::RemapReferences(const Engine::CloneMap& map)
{
    beamCore = map.Remap(beamCore);
    vfxGround = map.Remap(vfxGround);
    vfxCore = map.Remap(vfxCore);
    renderer = map.Remap(renderer);
}

// A beam shown again after a fade starts from its full colour, not from the faded one.
void ZombieLocatorEffect::OnEnable()
{
    _isFading = false;
    SetBeamColor(onColor);
}

void ZombieLocatorEffect::UpdateCameraLook(const Engine::Transform& cam)
{
    Engine::GameObject* beam = beamCore.get();
    if (beam == nullptr)
    {
        return;
    }
    const glm::vec3 at = beam->transform()->position();
    glm::vec3 d = cam.position() - at;
    // Dropping the height difference keeps the beam upright, whatever the camera's height.
    d.y = 0;
    // A camera straight above or below gives no direction, so the beam keeps its last rotation.
    if (glm::length(d) > 1e-4f)
    {
        // With x as the first argument the angle is measured from the z axis: a camera towards +z
        // gives 0 degrees, one towards +x gives 90.
        const float yaw = glm::degrees(std::atan2(d.x, d.z));
        beam->transform()->SetEulerAngles({0.0f, yaw, 0.0f});
    }
}

void ZombieLocatorEffect::DeactivateBeam()
{
    // A call during a fade starts the countdown over. The particle systems stop at once; only the
    // beam's colour fades.
    _fadeTime = fadeTime;
    for (const auto& h : {vfxGround, vfxCore})
    {
        if (Particles::ParticleSystem* ps = h.get())
        {
            ps->Stop();
        }
    }
    _isFading = true;
}

void ZombieLocatorEffect::Update()
{
    if (!_isFading)
    {
        return;
    }
    _fadeTime -= Engine::Time::deltaTime();
    if (_fadeTime <= 0)
    {
        _isFading = false;
        // Switching the object off ends the fade, and OnEnable restores the full colour when it is
        // shown again. A fadeTime of 0 gets here on the first Update.
        gameObject()->SetActive(false);
        return;
    }
    // Runs from 0 to 1 as the time left shrinks: with fadeTime 1 and 0.25 left, t is 0.75 and the
    // default green has dropped from 1 to 0.25. The test avoids dividing by zero if fadeTime is
    // set to 0 during a fade.
    const float t = fadeTime > 0 ? 1.0f - _fadeTime / fadeTime : 1.0f;
    SetBeamColor(onColor + (offColor - onColor) * t);
}

void ZombieLocatorEffect::SetBeamColor(glm::vec4 color) const
{
    if (Render::Renderer* r = renderer.get())
    {
        if (Render::Material* m = r->material())
        {
            m->SetColor(color);
        }
    }
}

glm::vec4 ZombieLocatorEffect::beamColor() const
{
    Render::Renderer* r = renderer.get();
    Render::Material* m = r != nullptr ? r->material() : nullptr;
    // Without a renderer or material there is no colour to read, so the full colour stands in.
    return m != nullptr ? m->color() : onColor;
}
