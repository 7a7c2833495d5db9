/*
 * Holds what zombies have in common: a list of the enabled ones, the mask and head, the ways to
 * die and the kill event. Enabling and disabling keep the list current, and GetClosestZombie
 * searches it. Configure resets health and finds the head collider, which headshots later remove.
 * The death paths differ in the XP they pay and in whether they touch health, but each ends in
 * RaiseOnKilled.
 */
#include "enemies/ThiefBase.h"

#include "enemies/ThiefLevel.h"

#include <algorithm>
#include <limits>

#include "data/ZombieDefs.h"
#include "enemies/MaskAsset.h"
#include "foundation/Debug.h"
#include "foundation/ResourceManager.h"
#include "game/ChapterRun.h"
#include "game/GameAssets.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "platform/anim/Animator.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Colliders.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

// The list holds plain pointers and owns nothing. Enabling or disabling a zombie changes it, so
// neither may happen inside a loop over it.
std::vector<ThiefBase*>& ThiefBase::zombies()
{
    static std::vector<ThiefBase*> list;
    return list;
}

// ---- life cycle ----

void ThiefBase::OnPawnCreate()
{
    animator = GetComponent<Anim::Animator>();
    if (animator != nullptr)
    {
        // Bones that are already set are kept; the animator's humanoid mapping only fills the
        // gaps.
        if (hipBone == nullptr)
        {
            hipBone = animator->GetBoneTransform(Anim::HumanBodyBones::Hips);
        }
        if (headBone == nullptr)
        {
            headBone = animator->GetBoneTransform(Anim::HumanBodyBones::Head);
        }
    }
}

void ThiefBase::OnPawnEnable()
{
    zombies().push_back(this);
}

void ThiefBase::OnPawnDisable()
{
    auto& list = zombies();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void ThiefBase::RemapReferences(const Engine::CloneMap& map)
{
    Pawn::RemapReferences(map);
    hipBone = map.Remap(hipBone);
    headBone = map.Remap(headBone);
    headCollider_ = map.Remap(headCollider_);
    noHeadObject = map.Remap(noHeadObject);
    _mask = map.Remap(_mask);
    maskRenderer = map.Remap(maskRenderer);
    zombieMaskEffect = map.Remap(zombieMaskEffect);
}

void ThiefBase::Configure(const InstantiationData& data)
{
    Pawn::Configure(data);
    if (const auto* name = data.GetAs<std::string>(InstantiationDataType::PrefabName))
    {
        _prefabName = *name;
    }
    health = maxHealth;
    if (const auto* id = data.GetAs<std::string>(InstantiationDataType::ZombieDef, true))
    {
        _zombieDef = Constants::FindZombieDef(*id);
        if (!_zombieDef)
        {
            // The factory always names a registered kind; a stray id keeps the last kind.
            Kv4::Debug::LogErrorf("{0}: no zombie kind '{1}'", name(), *id);
        }
    }
    {
        std::vector<Physics::CapsuleCollider*> capsules;
        gameObject()->GetComponentsInChildren(capsules, true);
        // The head is recognised by its physics material, not by its name or bone, and the first
        // matching capsule wins.
        for (Physics::CapsuleCollider* c : capsules)
        {
            if (ThiefLevel::ForcesHeadshot(c->sharedMaterialName()))
            {
                headCollider_ = c;
                break;
            }
        }
    }
    headScale_ = 1.0f;
}

namespace
{
void AddEarnings(std::int32_t cash, std::int32_t xp)
{
    if (ChapterRun* run = ChapterRun::Source())
    {
        run->AddEarnings(cash, xp);
    }
}

HealthChangeDescriptor SilentDeath(DamageType type)
{
    HealthChangeDescriptor change;
    change.health = 0;
    change.damageDescriptor.type = type;
    change.damageDescriptor.amount = 1;
    return change;
}
}  // namespace

void ThiefBase::OnHealthChange(const HealthChangeDescriptor& hpDesc)
{
    Pawn::OnHealthChange(hpDesc);
    // A pawn resolves damage only while it has health left, so this runs once per death.
    if (hpDesc.health <= 0)
    {
        AddEarnings(0, _zombieDef ? _zombieDef->xp : 0);
        RaiseOnKilled();
    }
}

void ThiefBase::ApplyDamageResult(const HealthChangeDescriptor& hpDesc)
{
    // The mask doubles as the marker that the head is still whole: HeadExplodeVisuals resets it,
    // so a second headshot stops here.
    if (!hpDesc.damageDescriptor.headshot || !headExplode || !_mask)
    {
        return;
    }
    if (Physics::CapsuleCollider* head = headCollider_.get())
    {
        Engine::Destroy(head);
    }
    // Dropping the reference at once makes GetAutoZoomRoot fall back to the hip and
    // GetAutoZoomSize to its fixed value. OnHeadshot then runs while the mask is still in place,
    // since the visuals remove it afterwards.
    headCollider_.Reset();
    OnHeadshot();
    HeadExplodeVisuals();
}

void ThiefBase::HeadExplodeVisuals()
{
    if (noHeadObject != nullptr)
    {
        noHeadObject->gameObject()->SetActive(true);
    }
    if (Engine::GameObject* mask = _mask.get())
    {
        Engine::Destroy(mask);
    }
    _mask.Reset();
    maskRenderer.Reset();
}

// Kills without going through OnHealthChange, so it pays the XP and raises the event itself.
// Health is zeroed before either, which makes a repeated or nested call return early and keeps the
// reward to one payment.
void ThiefBase::KillSilent()
{
    if (health <= 0)
    {
        return;
    }
    health = 0;
    AddEarnings(0, _zombieDef ? _zombieDef->xp : 0);
    ApplyDamageResult(SilentDeath(DamageType::Bullet));
    RaiseOnKilled();
}

// Same guard as KillSilent, but this death pays no XP and leaves a pooled splatter effect at the
// zombie's position.
void ThiefBase::DieAndExplode()
{
    if (health <= 0)
    {
        return;
    }
    health = 0;
    if (const GameAssets* assets = GameController::assets())
    {
        PrefabSpawner::InstantiatePooled(assets->zombieSplatterFxPrefab.get(), position(),
                                         glm::quat(1, 0, 0, 0), assets->zombieSplatterFxDuration);
    }
    ApplyDamageResult(SilentDeath(DamageType::Explosion));
    RaiseOnKilled();
}

// Pays and raises the kill event without reading or changing health, so each call counts as a
// kill. A kind worth 15 XP pays 30 with doubleGains; a zombie with no kind pays 0.
void ThiefBase::ForceTriggerKill(bool doubleGains)
{
    const std::int32_t xp = _zombieDef ? _zombieDef->xp : 0;
    AddEarnings(0, doubleGains ? 2 * xp : xp);
    RaiseOnKilled();
}

// ---- mask ----

void ThiefBase::TrySetupMask()
{
    if (!maskInfo || maskInfo->asset.empty())
    {
        return;
    }
    const std::string& assetName = maskInfo->asset;
    // A female zombie gets the suffix only if the mask has such a variant, so hat becomes
    // hat_female or stays hat.
    const std::string postfix = isFemale() && maskInfo->hasFemaleVariant ? "_female" : "";
    const MaskAsset* asset = nullptr;
    // The name comes from a table cell: it may only name an asset inside the assets folder.
    if (Engine::Resources::IsSafeName(assetName + postfix) && ResourceManager::instance())
    {
        asset = dynamic_cast<const MaskAsset*>(
            ResourceManager::instance()->GetCachedAsset(assetName, postfix));
    }
    // A refused name, an absent resource manager, an asset that was not found and one of another
    // type all end here, and the zombie goes without a mask.
    if (asset == nullptr)
    {
        Kv4::Debug::LogErrorf("Start: failed to load mask asset: {0}", assetName);
        return;
    }
    _mask = SetupMask(*asset);
}

Engine::GameObject* ThiefBase::SetupMask(const MaskAsset& asset)
{
    Engine::GameObject* mask = asset.CreateObject(maskInfo ? maskInfo->productID() : "",
                                                  headBone != nullptr ? headBone : transform());
    auto* renderer = mask->GetComponent<Render::MeshRenderer>();
    Engine::Transform* t = mask->transform();
    // The offsets are added to the placement the asset gave the mask, and the scale is multiplied,
    // so they adjust that placement instead of replacing it.
    t->SetLocalPosition(t->localPosition() + maskPositionOffset);
    t->SetLocalEulerAngles(t->localEulerAngles() + maskRotationOffset);
    t->SetLocalScale(t->localScale() * maskScaleModifier);
    mask->SetLayer(gameObject()->layer());
    maskRenderer = renderer;
    maskAsset = &asset;
    if (const Engine::GameObject* effect = asset._zombieEffectPrefab.get())
    {
        zombieMaskEffect = Engine::Instantiate(effect, t, false);
    }
    _concealmentMask.head = !asset._showHead;
    // The headless model is hidden while the mask is on; HeadExplodeVisuals shows it again when
    // the mask goes.
    if (noHeadObject != nullptr)
    {
        noHeadObject->gameObject()->SetActive(false);
    }
    return mask;
}

// ---- kill event ----

int ThiefBase::AddOnKilled(VoidDelegate handler)
{
    onKilled_.emplace_back(++nextKilledToken_, std::move(handler));
    return nextKilledToken_;
}

void ThiefBase::RemoveOnKilled(int token)
{
    std::erase_if(onKilled_, [token](const auto& entry) { return entry.first == token; });
}

void ThiefBase::RaiseOnKilled()
{
    const auto handlers = onKilled_;  // a handler may unsubscribe
    // Going through the copy means that a handler removed during the event still runs this time,
    // and one added during it waits for the next.
    for (const auto& [token, handler] : handlers)
    {
        handler();
    }
}

// ---- queries ----

Engine::Transform* ThiefBase::GetAutoZoomRoot() const
{
    if (Physics::CapsuleCollider* head = headCollider_.get())
    {
        return head->transform();
    }
    return hipBone;
}

float ThiefBase::GetAutoZoomSize() const
{
    if (Physics::CapsuleCollider* head = headCollider_.get())
    {
        // Extents are half sizes, so this is half the diagonal of the bounds with the head scale
        // divided out: extents of 0.2, 0.4 and 0.4 give 0.6, and a head scale of 2 brings that to
        // 0.3.
        return glm::length(head->bounds().extents) / headScale_;
    }
    return 0.3f;
}

bool ThiefBase::isBig() const
{
    return _zombieDef && _zombieDef->GetSize() == Constants::ZombieDef::Size::Big;
}

ThiefBase* ThiefBase::GetClosestZombie(float maxDistance,
                                       std::vector<ThiefBase*>& zombiesExcluded) const
{
    ThiefBase* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    const glm::vec3 here = position();
    for (ThiefBase* z : zombies())
    {
        if (z == this || !z->inGame() ||
            std::find(zombiesExcluded.begin(), zombiesExcluded.end(), z) != zombiesExcluded.end())
        {
            continue;
        }
        const float d = glm::distance(here, z->position());
        // The range limit is inclusive, and of two zombies at equal distance the one enabled
        // earlier is kept.
        if (d <= maxDistance && d < bestDistance)
        {
            best = z;
            bestDistance = d;
        }
    }
    // The result joins the caller's exclusion list, so passing the same list again finds the next
    // one. With zombies at 2, 5 and 9 units and a limit of 6, two calls return those at 2 and 5.
    zombiesExcluded.push_back(best);
    return best;
}

void ThiefBase::Footstep()
{
    // A zombie with no kind set sounds like a medium one.
    const auto size = _zombieDef ? _zombieDef->GetSize() : Constants::ZombieDef::Size::Medium;
    ThiefLevel::PlayFootstep(static_cast<int>(size), position());
}
