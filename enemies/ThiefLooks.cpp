// The zombie's status effects: the freeze, zap, burn, shrink, grow and big-head effects it
// spawns on its bones, each with its sound.

#include <algorithm>
#include <optional>

#include "data/MapInfo.h"
#include "effects/StatusEffectVfx.h"
#include "enemies/Thief.h"
#include "enemies/ThiefLevel.h"
#include "foundation/Debug.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace
{
// Passed to PlayOneShot for the sound of each effect that ShowFx spawns.
constexpr int kSoundPriority = 128;

// Serves the error text in GetDuration; area types without a case here print as "Other".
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
    // Set before the switch, because GetDuration reads the zombie's area effects through this
    // pointer and without it would log an error and return the fallback.
    d.thief = &thief;
    // Assets may leave a bone unset; the effect then sits on the chest.
    const auto bone = [](const GameAssets::Bone& b)
    { return b.value_or(Anim::HumanBodyBones::Chest); };
    switch (type)
    {
        case EffectType::Frozen:
            d.prefab = a.frozenFxPrefab;
            // The effect follows the area effects on the zombie, not the asset's duration, which
            // is handed over only as the fallback for a missing zombie.
            d.duration = d.GetDuration(AreaEffectType::Freeze, a.frozenFxDuration);
            d.attach = bone(a.frozenFxBone);
            d.foley = a.frozenImpactFoley;
            break;
        case EffectType::MiniMeShrink:
            d.prefab = a.miniMeShrinkPrefab;
            // The shrink, grow and head effects follow no area effect, so their length comes
            // straight from the assets.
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
            // Burned is the one case that fills in a second prefab; it runs on the same bone with
            // a duration of its own.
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

// Takes an instance from the pool, hangs it on the bone and then tells its receivers which body it
// belongs to and how long it lasts. A null template is skipped, so ShowFx can pass the additional
// prefab without testing it. A duration of 0 still takes the timed path; only values below 0 leave
// the time open.
void SpawnOnBone(const Engine::GameObject* templ, float duration, Engine::Transform& bone,
                 const Thief::EffectDetails& details)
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
    // Set after parenting, so the local scale ends at 1 whatever the parenting did to it and the
    // effect takes on the bone's size.
    fx->transform()->SetLocalScale(glm::vec3(1.0f));
    // The effect may take the zombie's body and the duration; most effects do not listen.
    StatusEffectDetails shown;
    shown.body = details.thief != nullptr ? details.thief->characterRenderer.get() : nullptr;
    shown.duration = duration;
    std::vector<ConfigureVfxReceiver*> receivers;
    fx->GetComponentsInChildren(receivers, true);
    for (ConfigureVfxReceiver* r : receivers)
    {
        r->ConfigureVFX(shown);
    }
}
}  // namespace

// ---- looks ----

namespace
{
// The current map's tint for masks; 0 (none) in a scene that is no map of the table.
float MapTintIntensity()
{
    const std::string scene = Engine::SceneManager::GetActiveScene().name();
    const auto map = Constants::IsGameMap(scene) ? Constants::GetMapInfo(scene, false) : nullptr;
    return map != nullptr ? map->tintIntensity : 0.0f;
}

void ApplyTint(Render::MaterialPropertyBlock& maskBlock)
{
    // The id is looked up at the first call and kept for later ones.
    static const int tintId = Render::Shader::PropertyToID("_TintIntensity");
    // A tint of 0 writes nothing, which also means that a tint already in the block stays there.
    if (const float tint = MapTintIntensity(); tint > 0)
    {
        maskBlock.SetFloat(tintId, tint);
    }
}

// A level that does not name the layer keeps the renderer's own.
void SetLayer(Engine::GameObject& object, std::string_view layerName)
{
    // Layer 0 is a valid layer, so the test is for 0 and above.
    if (const int layer = Physics::Layers::NameToLayer(layerName); layer >= 0)
    {
        object.SetLayer(layer);
    }
}
}  // namespace

// Builds the materials that ApplyLook later switches between: heat map, frozen and standard for
// the body, frozen and standard for the mask. The heat id and the renderer are resolved before the
// level is tested, so they are available without one. The material variants come from the level;
// without it those members are left untouched, and ApplyLook passes over any that are empty.
void Thief::PrepareMaterials()
{
    _heatPropertyId = Render::Shader::PropertyToID("heat");
    // A renderer that is already assigned is kept; the children are searched only when there is
    // none.
    if (!characterRenderer)
    {
        characterRenderer = GetComponentInChildren<Render::SkinnedMeshRenderer>(true);
    }
    GameController* level = GameController::instance();
    const GameAssets* assets = GameController::assets();
    Render::SkinnedMeshRenderer* body = characterRenderer.get();
    if (level == nullptr)
    {
        return;
    }
    if (assets != nullptr && assets->heatmapMaterial)
    {
        _heatmapMaterial =
            level->FetchMaterialVariant(assets->heatmapMaterial, assets->heatmapMaterial->shader());
    }
    // A body without a renderer still wears its mask's looks.
    const Render::MaterialPtr shared = body != nullptr ? body->sharedMaterial() : nullptr;
    if (shared)
    {
        // Both variants derive from the material the renderer wore until now, fetched before
        // SetSharedMaterial replaces it. The frozen one is requested by main texture.
        _frozenMaterial = level->FetchFrozenMaterial(shared->mainTexture());
        _stdMaterial = level->FetchMaterialVariant(shared, shared->shader());
        body->SetSharedMaterial(_stdMaterial);
        body->SetPropertyBlock(_materialProperties);
    }
    if (Render::MeshRenderer* mask = maskRenderer.get(); mask != nullptr && mask->sharedMaterial())
    {
        const Render::MaterialPtr maskShared = mask->sharedMaterial();
        ApplyTint(_maskMaterialProperties);
        _frozenMaskMaterial = level->FetchFrozenMaterial(maskShared->mainTexture());
        _stdMaskMaterial = level->FetchMaterialVariant(maskShared, maskShared->shader());
        mask->SetSharedMaterial(_stdMaskMaterial);
        mask->SetPropertyBlock(_maskMaterialProperties);
    }
}

// Puts one look on body and mask: material, property block, layer. An empty material leaves the
// renderer's present one in place, so a zombie without a heat map material changes only its block
// and layer. `clearBlocks` first drops the values collected in both blocks, such as the heat
// written by FadeHeat; without it they carry over into the new look.
void Thief::ApplyLook(const Render::MaterialPtr& body, const Render::MaterialPtr& mask,
                      std::string_view layer, bool clearBlocks)
{
    if (clearBlocks)
    {
        _materialProperties.Clear();
        _maskMaterialProperties.Clear();
    }
    if (Render::SkinnedMeshRenderer* r = characterRenderer.get())
    {
        if (body)
        {
            r->SetSharedMaterial(body);
        }
        r->SetPropertyBlock(_materialProperties);
        SetLayer(*r->gameObject(), layer);
    }
    if (Render::MeshRenderer* m = maskRenderer.get())
    {
        if (mask)
        {
            m->SetSharedMaterial(mask);
        }
        // Clearing takes the tint out along with everything else, so it is written again before
        // the block goes to the renderer.
        ApplyTint(_maskMaterialProperties);
        m->SetPropertyBlock(_maskMaterialProperties);
        SetLayer(*m->gameObject(), layer);
    }
    // The head is resized with every look; a headScale() above MAX_HEAD_SCALE is shown at
    // MAX_HEAD_SCALE.
    ScaleHeadDisplay(std::min(headScale(), MAX_HEAD_SCALE));
}

// Translates a mode into materials, layer and whether the property blocks are emptied. Frozen and
// Zapped empty them, while Heat keeps them so that a heat value already written survives. Base
// alone leaves the choice to ResetShader and thereby respects `forcedMaterial`; the other modes
// apply their look directly.
void Thief::SwitchShader(ThiefShaderMode mode)
{
    switch (mode)
    {
        case ThiefShaderMode::Heat:
            // Ice wins over heat. The request is dropped here, but while `useHeatShader` stays
            // set, the first ResetShader after the thaw brings the heat look back.
            if (!_state.Frozen())
            {
                ApplyLook(_heatmapMaterial, _heatmapMaterial, "Sniper Scope Effect", false);
            }
            break;
        case ThiefShaderMode::Base:
            ResetShader();
            break;
        case ThiefShaderMode::Frozen:
            ApplyLook(_frozenMaterial, _frozenMaskMaterial, "Pawn", true);
            break;
        case ThiefShaderMode::Zapped:
            // Zapped has no material of its own: it is the standard look with emptied blocks.
            ApplyLook(_stdMaterial, _stdMaskMaterial, "Pawn", true);
            break;
    }
}

// Picks the look the zombie's condition calls for, in order of rank: a forced material stops
// everything, then frozen, then heat, then standard. It must not call SwitchShader with Base,
// which would lead straight back here. Frozen() reads the applied flags, so a freeze that is only
// queued does not count yet.
void Thief::ResetShader()
{
    if (forcedMaterial)
    {
        return;
    }
    if (_state.Frozen())
    {
        SwitchShader(ThiefShaderMode::Frozen);
    }
    else if (useHeatShader)
    {
        SwitchShader(ThiefShaderMode::Heat);
    }
    else
    {
        ApplyLook(_stdMaterial, _stdMaskMaterial, "Pawn", false);
    }
}

void Thief::ShowHeat(bool show)
{
    // Stored before the switch for two reasons: a frozen zombie ignores the Heat mode and needs
    // the flag to show it later, and ResetShader would choose heat again if the flag were still
    // true.
    useHeatShader = show;
    if (show)
    {
        SwitchShader(ThiefShaderMode::Heat);
    }
    else
    {
        ResetShader();
    }
}

void Thief::FadeHeat()
{
    if (!useHeatShader)
    {
        return;
    }
    // The share of DEATH_TIME that `deathTime` amounts to: half of it gives 0.5, all of it 1.
    // Nothing clamps the result, and both blocks get the same value so that mask and body fade
    // together.
    const float heat = deathTime / DEATH_TIME;
    _materialProperties.SetFloat(_heatPropertyId, heat);
    _maskMaterialProperties.SetFloat(_heatPropertyId, heat);
    if (Render::SkinnedMeshRenderer* r = characterRenderer.get())
    {
        r->SetPropertyBlock(_materialProperties);
    }
    if (Render::MeshRenderer* m = maskRenderer.get())
    {
        m->SetPropertyBlock(_maskMaterialProperties);
    }
}

// Swaps the body's material and sets `forcedMaterial`, which makes ResetShader return early and so
// keeps the swap. The flag is set only when there was a renderer and assets to swap with. The
// mask, the layer and the property blocks stay as they are.
void Thief::ForceSeeThroughMaterial()
{
    const GameAssets* assets = GameController::assets();
    if (Render::SkinnedMeshRenderer* r = characterRenderer.get(); r != nullptr && assets != nullptr)
    {
        r->SetSharedMaterial(assets->seeThroughMaterial);
        forcedMaterial = true;
    }
}

// Works like ForceSeeThroughMaterial with the enemy material. Neither tests `forcedMaterial`, so
// the later call wins.
void Thief::ForceSeeThroughEnemyMaterial()
{
    const GameAssets* assets = GameController::assets();
    if (Render::SkinnedMeshRenderer* r = characterRenderer.get(); r != nullptr && assets != nullptr)
    {
        r->SetSharedMaterial(assets->seeThroughEnemyMaterial);
        forcedMaterial = true;
    }
}

// Finds the longest duration among the zombie's area effects of one type: with Fire at 2 and 5
// seconds and Freeze at 8, asking for Fire gives 5. No match gives 0, not the fallback, which is
// returned only when there is no zombie to ask.
float Thief::EffectDetails::GetDuration(AreaEffectType type, float fallback) const
{
    if (thief == nullptr)
    {
        Kv4::Debug::LogError(
            Engine::Format("[FX] Could not get effect time for {0}", AreaEffectTypeName(type)));
        return fallback;
    }
    // Starting at 0 keeps a negative duration in a definition from winning, so this result never
    // selects the open-ended path of SpawnOnBone.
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

// Resolves the details and the bone, spawns up to two effects there and plays the sound at the
// bone's position. Missing assets, a type without details or a missing bone end it quietly, sound
// included. A missing prefab does not: the sound still plays.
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
    SpawnOnBone(details->prefab.get(), details->duration, *bone, *details);
    SpawnOnBone(details->additionalPrefab.get(), details->additionalDuration, *bone, *details);
    ThiefLevel::PlayOneShot(details->foley.get(), bone->position(), kSoundPriority, 1.0f);
}

void Thief::PlayEffect(EffectType effectType)
{
    // A zombie on its way out gets no new effects, as they would be parented to bones that are
    // about to go.
    if (gameObject() != nullptr && !isDestroying())
    {
        ShowFx(effectType);
    }
}

// Switches only the mask renderer's enabled state. ApplyLook does not look at that state, so a
// look applied while the mask is hidden is in place when it shows again.
void Thief::SetMaskRendererShown(bool shown)
{
    if (Render::MeshRenderer* mask = maskRenderer.get())
    {
        mask->SetEnabled(shown);
    }
}
