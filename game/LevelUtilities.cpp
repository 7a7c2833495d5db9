/*
 * Runs small level components that prepare in Awake or OnEnable and then react to frames,
 * visibility changes or direct calls. Enabler and Visibility hold scene property text until Awake
 * turns it into handles and clears it, so properties must be set before then. Enabler and
 * Recyclable rearm their timers in OnEnable, which lets an object that is enabled again repeat its
 * cycle. PacedEvents has no clock and follows the mark its caller passes.
 */
#include "game/LevelUtilities.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "game/PrefabSpawner.h"
#include "game/SceneChildren.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace GameFlow
{
namespace
{
void SetActive(const Engine::Handle<Engine::GameObject>& object, bool active)
{
    if (object)
    {
        object->SetActive(active);
    }
}
}  // namespace

// ---- Enabler -------------------------------------------------------------------------------

bool Enabler::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "entries")
    {
        return false;
    }
    entryText_ = std::string(value);
    return true;
}

void Enabler::Awake()
{
    for (std::string_view item : Engine::Invariant::Split(entryText_, ';'))
    {
        const auto parts = Engine::Invariant::Split(item, ':');
        Entry entry;
        // Only an item of exactly three parts, such as `door:2.5:true`, gets a lookup. A shorter
        // one leaves t null, which ends the condition below before parts[1] or parts[2] is read.
        Engine::Transform* t = parts.size() == 3 ? transform()->Find(parts[0]) : nullptr;
        if (t == nullptr || !Engine::PropertyText::ReadFinite(parts[1], entry.delay) ||
            !Engine::PropertyText::ReadFlag(parts[2], entry.activate))
        {
            Kv4::Debug::LogErrorf("Enabler {0}: bad entry {1}", name(), item);
            continue;
        }
        entry.object_ = t->gameObject();
        entries.push_back(entry);
    }
    entryText_.clear();
}

void Enabler::OnEnable()
{
    for (Entry& entry : entries)
    {
        // Each object starts in the opposite of its target state: `door:2.5:true` is hidden here
        // and shown once _timer reaches 2.5.
        SetActive(entry.object_, !entry.activate);
        entry.processed = false;
    }
    _timer = 0;
}

void Enabler::Update()
{
    _timer += Engine::Time::deltaTime();
    for (Entry& entry : entries)
    {
        // The flag limits an entry to one switch per enabling, so later changes to the object by
        // other code are not overridden every frame. A delay of 0 fires on the first Update, and
        // one long frame can fire several entries, in list order.
        if (!entry.processed && _timer >= entry.delay)
        {
            SetActive(entry.object_, entry.activate);
            entry.processed = true;
        }
    }
}

// ---- PacedEvents ---------------------------------------------------------------------------

void PacedEvents::PacedObject::Show()
{
    isActive = true;
    if (elementToShow)
    {
        elementToShow->SetActive(true);
        if (unparentOnShow)
        {
            elementToShow->transform()->SetParent(nullptr, true);
        }
    }
    SetActive(elementToHide, false);
}

void PacedEvents::PacedObject::Hide()
{
    isActive = false;
    SetActive(elementToShow, false);
    SetActive(elementToHide, true);
    if (resetPosition && elementToShow && elementToHide)
    {
        // The shown element may have moved since Show, so it returns to the hidden element's
        // place, and to its parent if Show detached it.
        Engine::Transform* shown = elementToShow->transform();
        Engine::Transform* hidden = elementToHide->transform();
        shown->SetPositionAndRotation(hidden->position(), hidden->rotation());
        if (unparentOnShow)
        {
            shown->SetParent(hidden->parent(), true);
        }
    }
}

void PacedEvents::Init()
{
    for (PacedObject& paced : pacedObjects)
    {
        // Hide runs whatever isActive says, which brings the scene objects in line with the flag.
        // PlayEvent acts only on changes of that flag and relies on this.
        paced.Hide();
    }
}

void PacedEvents::PlayEvent(float timeMark)
{
    if (timeMark > 1.0f || timeMark < 0.0f || pacedObjects.empty())
    {
        return;
    }
    const float n = static_cast<float>(pacedObjects.size());
    const float step = std::clamp(1.0f / n, 0.0f, 1.0f);
    for (std::size_t i = 0; i < pacedObjects.size(); ++i)
    {
        // With 4 objects the step is 0.25 and the thresholds are 0.75, 0.5, 0.25 and 0, so a mark
        // of 0.5 shows the first two. A falling mark shows more and a rising one hides them again.
        // The clamp stops rounding from pushing the last threshold below 0, where no accepted mark
        // could reach it.
        const float threshold = std::clamp(1.0f - step * static_cast<float>(i + 1), 0.0f, 1.0f);
        PacedObject& paced = pacedObjects[i];
        if (timeMark <= threshold)
        {
            if (!paced.isActive)
            {
                paced.Show();
            }
        }
        else if (paced.isActive)
        {
            paced.Hide();
        }
    }
}

// ---- Recyclable ----------------------------------------------------------------------------

bool Recyclable::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "lifeTime")
    {
        return Engine::PropertyText::ReadFinite(value, lifeTime);
    }
    if (key == "autoRecycle")
    {
        return Engine::PropertyText::ReadFlag(value, autoRecycle);
    }
    return false;
}

void Recyclable::OnEnable()
{
    _lifeTimer = lifeTime;
    _recycled = false;
}

void Recyclable::Update()
{
    if (!autoRecycle)
    {
        return;
    }
    _lifeTimer -= Engine::Time::deltaTime();
    // With autoRecycle set, a lifeTime of 0 ends on the first Update after enabling.
    if (_lifeTimer <= 0)
    {
        Recycle();
    }
}

void Recyclable::Recycle()
{
    if (_recycled)
    {
        return;
    }
    // Set before the object is handed back, so a Recycle call made during DestroyPooled stops at
    // the check above. OnEnable clears it for the next use.
    _recycled = true;
    PrefabSpawner::DestroyPooled(gameObject());
}

// ---- Marker --------------------------------------------------------------------------------

void Visibility::Switch(bool on)
{
    if (controlShadow && shadow)
    {
        shadow->SetEnabled(on);
    }
    if (controlEmission)
    {
        for (const auto& emitter : emitters)
        {
            if (emitter)
            {
                emitter->emissionEnabled = on;
            }
        }
    }
    isVisible = on;
}

void Visibility::OnBecameVisible()
{
    Switch(true);
}

void Visibility::OnBecameInvisible()
{
    Switch(false);
}

void Visibility::CheckStarted()
{
    // Bit 2 holds the check back until Start has run, so an OnEnable before that switches nothing.
    // The bit stays set, so later enables check at once.
    if ((startMask & 2u) != 0 && !isVisible)
    {
        Switch(false);
    }
}

void Visibility::OnLateEnable()
{
    if (!isVisible)
    {
        Switch(false);
    }
}

void Visibility::OnEnable()
{
    startMask |= 1u;
    CheckStarted();
}

void Visibility::Start()
{
    startMask |= 2u;
    CheckStarted();
}

bool Visibility::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "shadow")
    {
        shadowPath_ = std::string(value);
        return true;
    }
    if (key == "emitters")
    {
        emitterPaths_ = std::string(value);
        return true;
    }
    if (key == "controlShadow")
    {
        return Engine::PropertyText::ReadFlag(value, controlShadow);
    }
    if (key == "controlEmission")
    {
        return Engine::PropertyText::ReadFlag(value, controlEmission);
    }
    return false;
}

void Visibility::Awake()
{
    if (!shadowPath_.empty())
    {
        Engine::GameObject* object = ChildNamed(*this, shadowPath_);
        Engine::Component* found =
            object != nullptr && shadowFinder_ != nullptr ? shadowFinder_(*object) : nullptr;
        // A missing child and an uninstalled finder both end here; shadow stays empty and Switch
        // skips it.
        if (found == nullptr)
        {
            Kv4::Debug::LogErrorf("Visibility {0}: no blob shadow at {1}", name(), shadowPath_);
        }
        shadow = found;
    }
    for (std::string_view path : SplitList(emitterPaths_))
    {
        Engine::GameObject* object = ChildNamed(*this, std::string(path));
        auto* emitter =
            object != nullptr ? object->GetComponent<Particles::ParticleSystem>() : nullptr;
        if (emitter == nullptr)
        {
            Kv4::Debug::LogErrorf("Visibility {0}: no particle system at {1}", name(), path);
            continue;
        }
        emitters.emplace_back(emitter);
    }
    shadowPath_.clear();
    emitterPaths_.clear();
}

bool Marker::SetSceneProperty(std::string_view key, std::string_view value)
{
    int t = 0;
    // The range check keeps the cast below within the MarkerType values; 5 or -1 is refused and
    // leaves type unchanged.
    if (key != "type" || !Engine::PropertyText::ReadInt(value, t) || t < 0 || t > 4)
    {
        return false;
    }
    type = static_cast<MarkerType>(t);
    return true;
}

}  // namespace GameFlow
