/*
 * Takes a breakable barrier from its scene text to its last hit. Scene properties come in as text,
 * Awake resolves them to models and a trigger, and Start gathers the live renderers and fills the
 * hit points. A collider entering the trigger is passed to the sendToAttack hook. Damage arrives
 * through OnTakeDamage, which swaps the model, plays a sound and then either flashes the barricade
 * or shuts the trigger. The renderer list has to follow each model swap, since the flash works
 * from it.
 */
#include "enemies/ZombieBarricade.h"

#include "effects/AudioController.h"
#include "effects/FoleySound.h"
#include "foundation/Debug.h"
#include "game/Effector.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Tweener.h"

namespace
{
constexpr std::string_view kHitIntensity = "_HitIntensity";
constexpr std::string_view kHitColor = "_HitColor";

void PlayAt(const FoleyAsset* sound, glm::vec3 position, int priority)
{
    if (AudioController* audio = AudioController::Find())
    {
        audio->PlayFoleyAt(sound, position, priority, 1.0f, false);
    }
}

}  // namespace

float ZombieBarricade::NormalisedHealth() const
{
    // The cast comes before the division, so 25 of 100 gives 0.25 and not an integer 0. The result
    // drops below 0 after a blow larger than the hit points left: 10 less 30 leaves -20 of 100, or
    // -0.2.
    return maxHP > 0 ? static_cast<float>(currentHP) / static_cast<float>(maxHP) : 0.0f;
}

void ZombieBarricade::Awake()
{
    ResolveSceneReferences();
}

void ZombieBarricade::Start()
{
    // Gathered once the object is live, so the models a scene left inactive are not among
    // them.
    GatherRenderers();
    Restore();
}

void ZombieBarricade::Restore()
{
    currentHP = maxHP;
    gameObject()->SetActive(true);
}

void ZombieBarricade::OnTriggerEnter(Physics::Collider& other)
{
    if (!IsAlive() || !sendToAttack)
    {
        return;
    }
    // Spawned zombies sit under their pool, so the zombie is the first actor up the collider's
    // chain rather than the topmost object.
    Engine::GameObject* actor = EffectorAux::GetRootEffector(*other.gameObject());
    sendToAttack(actor != nullptr ? *actor : *other.transform()->root()->gameObject(), *this);
}

void ZombieBarricade::OnTakeDamage(int dam)
{
    // Taken before the subtraction, since UpdateBarricadeState needs the health on both sides of
    // the hit.
    const float prevHealth = NormalisedHealth();
    currentHP -= dam;
    // Runs before the broken check, so the last hit can still bring up a model, such as one at
    // level 0.
    UpdateBarricadeState(prevHealth);
    const glm::vec3 position = transform()->position();
    if (currentHP <= 0)
    {
        PlayAt(barricadeBreak, position, BREAK_SOUND_PRIORITY);
        if (Physics::Collider* trigger = triggerCollider.get())
        {
            // No further zombie is sent to a broken barricade.
            trigger->SetEnabled(false);
        }
        return;
    }
    HitFlash();
    PlayAt(barricadeHit, position, HIT_SOUND_PRIORITY);
}

// A level is passed when the health was above it and is now at or below it. With levels 0.6 and
// 0.3, a hit from 0.7 to 0.2 passes both, and as each is shown in turn, the later one in the array
// stays. A level of 1 is not passed from full health, because 1 is not above 1.
void ZombieBarricade::UpdateBarricadeState(float prevHealth)
{
    const float health = NormalisedHealth();
    for (const BarricadeState& state : barricadeStates)
    {
        if (prevHealth > state.healthLevel && state.healthLevel >= health)
        {
            ShowState(state);
            // The swap changed which models are active, so the old list would flash the hidden
            // one.
            GatherRenderers();
        }
    }
}

void ZombieBarricade::ShowState(const BarricadeState& selectedState)
{
    for (const BarricadeState& state : barricadeStates)
    {
        Engine::GameObject* model = state.barricadeModel.get();
        if (model == nullptr)
        {
            continue;
        }
        const bool selected = state.barricadeModel == selectedState.barricadeModel &&
                              state.healthLevel == selectedState.healthLevel;
        model->SetActive(selected);
    }
}

void ZombieBarricade::HitFlash()
{
    if (Particles::ParticleSystem* vfx = simpleHitVFX.get())
    {
        vfx->Play();
    }
    for (const auto& handle : barricadeRenderers_)
    {
        Render::Renderer* renderer = handle.get();
        if (renderer == nullptr)
        {
            continue;
        }
        // Ends a flash still running from an earlier hit; otherwise two tweens would write the
        // same intensity.
        Tween::Tweens::KillTarget(renderer);
        Render::Material* material = renderer->material();
        if (material == nullptr)
        {
            continue;
        }
        material->SetFloat(kHitIntensity, 1.0f);
        material->SetColor(kHitColor, hitFlashColor);
        // The tween runs on after this call, so it holds a handle and looks up the renderer and
        // its material again at each step.
        Engine::Handle<Render::Renderer> target(renderer);
        Tween::Tweens::Make<Tween::Tweener<float>>(
            nullptr,
            [target](const float& v)
            {
                if (Render::Renderer* r = target.get(); r != nullptr && r->material() != nullptr)
                {
                    r->material()->SetFloat(kHitIntensity, v);
                }
            },
            0.0f, kHitFlashTime)
            .From(1.0f, false)
            .SetEase(hitFlashEase)
            .SetTarget(renderer);
    }
}

void ZombieBarricade::GatherRenderers()
{
    std::vector<Render::Renderer*> found;
    gameObject()->GetComponentsInChildren<Render::Renderer>(found);
    barricadeRenderers_.assign(found.begin(), found.end());
}

bool ZombieBarricade::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "maxHP")
    {
        int hp = 0;
        if (!Engine::PropertyText::ReadInt(value, hp) || hp <= 0)
        {
            return false;
        }
        maxHP = hp;
        return true;
    }
    if (key == "states")
    {
        stateNames_ = std::string(value);
        return true;
    }
    if (key == "trigger")
    {
        triggerName_ = std::string(value);
        return true;
    }
    if (key == "hitSound" || key == "breakSound")
    {
        std::shared_ptr<const FoleyAsset> sound = FoleySound::FromClipNames(value);
        // Read before the move below, which leaves sound empty. The hits play through the raw
        // pointer, while the shared one keeps the asset alive.
        const bool found = sound != nullptr;
        (key == "hitSound" ? barricadeHit : barricadeBreak) = sound.get();
        (key == "hitSound" ? sceneHit_ : sceneBreak_) = std::move(sound);
        return found;
    }
    return false;
}

void ZombieBarricade::ResolveSceneReferences()
{
    // For example "Cracked:0.5;Rubble:0" gives two states in that order. A bad item is logged and
    // left out, and the rest still load.
    for (std::string_view item : Engine::Invariant::Split(stateNames_, ';'))
    {
        const std::size_t colon = item.find(':');
        float level = 0;
        if (colon == std::string_view::npos ||
            !Engine::PropertyText::ReadFinite(item.substr(colon + 1), level))
        {
            Kv4::Debug::LogErrorf("Barricade {0}: bad state '{1}'", name(), item);
            continue;
        }
        Engine::Transform* model = transform()->Find(item.substr(0, colon));
        if (model == nullptr)
        {
            Kv4::Debug::LogErrorf("Barricade {0}: no model {1}", name(), item.substr(0, colon));
            continue;
        }
        barricadeStates.push_back({model->gameObject(), level});
    }
    stateNames_.clear();

    // A named trigger that isn't found leaves no holder: the object's own colliders are not tried
    // instead.
    Engine::GameObject* holder = gameObject();
    if (!triggerName_.empty())
    {
        Engine::Transform* named = transform()->Find(triggerName_);
        holder = named != nullptr ? named->gameObject() : nullptr;
        if (holder == nullptr)
        {
            Kv4::Debug::LogErrorf("Barricade {0}: no trigger {1}", name(), triggerName_);
        }
    }
    std::vector<Physics::Collider*> colliders;
    if (holder != nullptr)
    {
        holder->GetComponents<Physics::Collider>(colliders);
    }
    for (Physics::Collider* collider : colliders)
    {
        if (collider->isTrigger())
        {
            triggerCollider = collider;
            break;
        }
    }
    triggerName_.clear();
}
