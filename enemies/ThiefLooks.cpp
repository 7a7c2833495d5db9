// The zombie's status effects: the freeze, zap, burn, shrink, grow and big-head effects it
// spawns on its bones, each with its sound.

#include <algorithm>
#include <optional>

#include "enemies/Thief.h"
#include "enemies/ThiefLevel.h"
#include "foundation/Debug.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/Renderer.h"

namespace
{
constexpr int kSoundPriority = 128;

std::string_view AreaEffectTypeName(AreaEffectType type)
{
    switch (type)
    {
        case AreaEffectType::Freeze:
            return "Freeze";
        case AreaEffectType::Electric:
            return "Electric";
        case AreaEffectType::Fire:
            return "Fire";
        default:
            return "Other";
    }
}

// The details of a status effect type; none for a type that shows nothing.
std::optional<Thief::EffectDetails> DetailsFor(EffectType type, const GameAssets& a, Thief& thief)
{
    Thief::EffectDetails d;
    d.thief = &thief;
    const auto bone = [](const GameAssets::Bone& b)
    { return b.value_or(Anim::HumanBodyBones::Chest); };
    switch (type)
    {
        case EffectType::Frozen:
            d.prefab = a.frozenFxPrefab;
            d.duration = d.GetDuration(AreaEffectType::Freeze, a.frozenFxDuration);
            d.attach = bone(a.frozenFxBone);
            d.foley = a.frozenImpactFoley;
            break;
        case EffectType::MiniMeShrink:
            d.prefab = a.miniMeShrinkPrefab;
            d.duration = a.miniMeShrinkFxDuration;
            d.attach = bone(a.miniMeShrinkFxBone);
            d.foley = a.miniMeShrinkFxFoley;
            break;
        case EffectType::MiniMeGrow:
            d.prefab = a.miniMeGrowPrefab;
            d.duration = a.miniMeGrowFxDuration;
            d.attach = bone(a.miniMeGrowFxBone);
            d.foley = a.miniMeGrowFxFoley;
            break;
        case EffectType::BigHeadInflate:
            d.prefab = a.bigHeadInflatePrefab;
            d.duration = a.bigHeadInflateFxDuration;
            d.attach = bone(a.bigHeadInflateFxBone);
            d.foley = a.bigHeadInflateFxFoley;
            break;
        case EffectType::BigHeadDeflate:
            d.prefab = a.bigHeadDeflatePrefab;
            d.duration = a.bigHeadDeflateFxDuration;
            d.attach = bone(a.bigHeadDeflateFxBone);
            d.foley = a.bigHeadDeflateFxFoley;
            break;
        case EffectType::Zapped:
            d.prefab = a.zappedFxPrefab;
            d.duration = d.GetDuration(AreaEffectType::Electric, a.zappedFxDuration);
            d.attach = bone(a.zappedFxBone);
            d.foley = a.zappedImpactFoley;
            break;
        case EffectType::Burned:
            d.prefab = a.fireBurnFxPrefab;
            d.additionalPrefab = a.fireHitFxPrefab;
            d.additionalDuration = a.fireHitFxDuration;
            d.duration = d.GetDuration(AreaEffectType::Fire, 2.1f);
            d.attach = bone(a.fireFxBone);
            d.foley = a.fireBurnFoley;
            break;
        default:
            return std::nullopt;
    }
    return d;
}

void SpawnOnBone(const Engine::GameObject* templ, float duration, Engine::Transform& bone)
{
    if (templ == nullptr)
    {
        return;
    }
    // A negative duration keeps the effect until something else returns it.
    Engine::GameObject* fx =
        duration >= 0
            ? PrefabSpawner::InstantiatePooled(templ, bone.position(), glm::quat(1, 0, 0, 0),
                                               duration)
            : PrefabSpawner::InstantiatePooled(templ, bone.position(), glm::quat(1, 0, 0, 0));
    if (fx == nullptr)
    {
        return;
    }
    fx->transform()->SetParent(&bone, true);
    fx->transform()->SetLocalScale(glm::vec3(1.0f));
}
}  // namespace

float Thief::EffectDetails::GetDuration(AreaEffectType type, float fallback) const
{
    if (thief == nullptr)
    {
        Kv4::Debug::LogError(
            Engine::Format("[FX] Could not get effect time for {0}", AreaEffectTypeName(type)));
        return fallback;
    }
    float longest = 0;
    for (const AreaEffectInstance& e : thief->effects)
    {
        if (e.type == type && e.def)
        {
            longest = std::max(longest, e.def->duration);
        }
    }
    return longest;
}

void Thief::ShowFx(EffectType effectType)
{
    const GameAssets* assets = GameController::assets();
    if (assets == nullptr)
    {
        return;
    }
    const std::optional<EffectDetails> details = DetailsFor(effectType, *assets, *this);
    if (!details)
    {
        return;
    }
    Engine::Transform* bone = GetBoneTransform(details->attach);
    if (bone == nullptr)
    {
        return;
    }
    SpawnOnBone(details->prefab.get(), details->duration, *bone);
    SpawnOnBone(details->additionalPrefab.get(), details->additionalDuration, *bone);
    ThiefLevel::PlayOneShot(details->foley.get(), bone->position(), kSoundPriority, 1.0f);
}

void Thief::PlayEffect(EffectType effectType)
{
    if (gameObject() != nullptr && !isDestroying())
    {
        ShowFx(effectType);
    }
}

void Thief::SetMaskRendererShown(bool shown)
{
    if (Render::MeshRenderer* mask = maskRenderer.get())
    {
        mask->SetEnabled(shown);
    }
}
