// The HUD's direction indicators: arrows at the zombie nearest the van, the loot enemy, each
// prey, the nearest thrown object and every tentacle, pointed once per play frame.

#include <cmath>
#include <limits>

#include "data/GameDataManager.h"
#include "enemies/GetawayVan.h"
#include "enemies/LootGoblin.h"
#include "enemies/Thief.h"
#include "enemies/Throwable.h"
#include "hud/HudHooks.h"
#include "hud/ProximityIndicator.h"
#include "hud/SniperHUD.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"

namespace FE
{
namespace
{
using HudParts::SetActive;

// Stands in as the distance of arrows that get no measured one, and is also the upper bound of the
// search for the nearest thrown object, so an object 9999 or more units from the van is not
// chosen.
constexpr float kNeverAlerted = 9999;

// Enemies without a head bone are aimed at by their own transform position instead.
glm::vec3 HeadOf(const ThiefBase& enemy)
{
    return enemy.headBone != nullptr ? enemy.headBone->position() : enemy.transform()->position();
}
}  // namespace

// Has to run before the first PointAt: it takes the base rotation that every arrow is turned from
// and puts the arrows into their hidden starting state.
void SniperHUD::SetupIndicators()
{
    // Every arrow waits hidden until the play step points it.
    for (const auto* arrow : {&closestLootGoblinIndicator, &closestSnotIndicator,
                              &tentacleIndicatorPrefab})
    {
        if (*arrow)
        {
            SetActive((*arrow)->gameObject(), false);
        }
    }
    for (const auto& arrow : closestScavengerIndicators)
    {
        if (arrow)
        {
            SetActive(arrow->gameObject(), false);
        }
    }
    if (ProximityIndicator* closest = closestThiefIndicator.get())
    {
        SetActive(closest->gameObject(), false);
        // The rotation is cleared before it is read back, so a tilt set in the scene does not end
        // up in the base. PointAt multiplies this base into the turn of all arrows, not just this
        // one.
        closest->transform()->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        _closestThiefIndicatorInitialRotation = closest->transform()->localRotation();
    }
    if (const HudTentacles* tentacles = HudTentacles::Source())
    {
        // Making the copies for the largest wave up front means TakeTentacleIndicator creates no
        // objects during play as long as no more tentacles than that are shown at once.
        WarmTentacleIndicators(tentacles->largestWave());
    }
}

// Projects the target onto the screen and takes its offset from the reticle. A target inside the
// scope needs no arrow and hides it; otherwise the arrow is shown and turned towards the target.
// The distance takes no part in this, it is only stored on the indicator. Without a main camera
// the arrow keeps its last state.
void SniperHUD::PointAt(glm::vec3 aimPosition, float distance, ProximityIndicator& indicator)
{
    const Render::Camera* main = Render::Camera::main();
    if (main == nullptr)
    {
        return;
    }
    const glm::vec3 s = main->WorldToScreenPoint(aimPosition);
    const glm::vec2 c = ReticleScreenPoint();
    // Only x and y are offsets from the reticle. The z part is the depth from the projection, kept
    // so that its sign can tell a target in front from one behind.
    const glm::vec3 offset(s.x - c.x, s.y - c.y, s.z);
    if (IsInScope(offset))
    {
        SetActive(indicator.gameObject(), false);
        return;
    }
    SetActive(indicator.gameObject(), true);
    indicator.distance = distance;
    // The arrow art points left at angle 0. Behind the camera the projection is mirrored;
    // the arrow points the way the sniper has to turn.
    const glm::vec2 flat = offset.z < 0 ? -glm::vec2(offset) : glm::vec2(offset);
    // An offset of (-50, 0) in front gives angle 0, so the art stays pointing left. An offset of
    // (50, 0) with negative depth is flipped to (-50, 0) and also gives 0. A projection that
    // yields infinity or NaN falls back to 0, which keeps a broken value out of the rotation.
    const float angle = std::isfinite(flat.x) && std::isfinite(flat.y)
                            ? HudParts::SignedAngle({-1.0f, 0.0f}, flat)
                            : 0.0f;
    indicator.transform()->SetLocalRotation(_closestThiefIndicatorInitialRotation *
                                            Engine::AngleAxis(angle, Engine::kForward));
}

// Gives nothing when there is no active van, when no living zombie can damage it, or when the
// nearest one has no usable head position. The caller then hides the arrow.
std::optional<SniperHUD::ThiefIndicatorData> SniperHUD::FindClosestZombieToVan() const
{
    const GetawayVan* van = GetawayVan::instance();
    if (van == nullptr || !van->gameObject()->activeInHierarchy())
    {
        return std::nullopt;
    }
    const glm::vec3 at = van->transform()->position();
    const Thief* best = nullptr;
    // Squared distances are enough to compare, so the root is taken once, for the winner. The test
    // is strict: of two zombies equally far away, the earlier in the list is kept.
    float bestSq = std::numeric_limits<float>::max();
    for (const Thief* zombie : Thief::thieves())
    {
        if (zombie == nullptr || !zombie->IsAlive() || !zombie->canDamageVan())
        {
            continue;
        }
        const glm::vec3 d = zombie->transform()->position() - at;
        const float sq = glm::dot(d, d);
        if (sq < bestSq)
        {
            best = zombie;
            bestSq = sq;
        }
    }
    if (best == nullptr)
    {
        return std::nullopt;
    }
    const glm::vec3 head = HeadOf(*best);
    // A head at exactly the world origin counts as not placed. The search does not go on to the
    // next nearest zombie in that case.
    if (head == glm::vec3(0.0f))
    {
        return std::nullopt;
    }
    // The distance runs from the van to the zombie's own transform, while the arrow aims at its
    // head.
    return ThiefIndicatorData{std::sqrt(bestSq), head};
}

// The game mode decides which arrows are driven: the prey arrows in Scamperoo, the zombie and loot
// arrows otherwise. Neither branch touches the arrows of the other, which stay as SetupIndicators
// left them. The thrown object arrow follows in both modes.
void SniperHUD::UpdateClosestIndicators()
{
    if (GameDataManager::gameMode() == GameMode::Scamperoo)
    {
        const HudPrey* prey = HudPrey::Source();
        // The slot number of the arrow is also the number of the prey, so each arrow stays with
        // one prey. A slot without a prey, or a missing source, hides its arrow.
        for (std::size_t i = 0; i < closestScavengerIndicators.size(); ++i)
        {
            ProximityIndicator* indicator = closestScavengerIndicators[i].get();
            const auto one = prey != nullptr ? prey->GetScavenger(static_cast<int>(i))
                                             : std::nullopt;
            if (indicator == nullptr)
            {
                continue;
            }
            if (one)
            {
                PointAt(one->position, one->closestZombieDistance, *indicator);
            }
            else
            {
                SetActive(indicator->gameObject(), false);
            }
        }
    }
    else
    {
        if (ProximityIndicator* closest = closestThiefIndicator.get())
        {
            if (const auto found = FindClosestZombieToVan())
            {
                PointAt(found->position, found->distanceToExit, *closest);
            }
            else
            {
                SetActive(closest->gameObject(), false);
            }
        }
        // The first loot enemy in the list is taken, whatever its distance.
        const Thief* loot = nullptr;
        for (const Thief* zombie : Thief::thieves())
        {
            // The loot enemy is a zombie of that kind: its own type tells, with no walk over
            // every component of every zombie in each frame.
            if (Engine::ComponentCast<LootGoblin>(zombie) != nullptr)
            {
                loot = zombie;
                break;
            }
        }
        if (ProximityIndicator* indicator = closestLootGoblinIndicator.get())
        {
            if (loot != nullptr)
            {
                PointAt(HeadOf(*loot), kNeverAlerted, *indicator);
            }
            else
            {
                SetActive(indicator->gameObject(), false);
            }
        }
    }
    // Thrown objects are pointed at in every frame, loot enemy or not.
    ProximityIndicator* snot = closestSnotIndicator.get();
    if (snot == nullptr)
    {
        return;
    }
    const GetawayVan* van = GetawayVan::instance();
    const auto& thrown = Throwable::activeThrowables();
    if (thrown.empty() || van == nullptr)
    {
        SetActive(snot->gameObject(), false);
        return;
    }
    const Throwable* nearest = nullptr;
    float best = kNeverAlerted;
    for (const Throwable* t : thrown)
    {
        // A null entry gets the bound itself as its distance, so the strict comparison below can
        // never select it.
        const float d =
            t != nullptr ? glm::distance(t->transform()->position(), van->transform()->position())
                         : kNeverAlerted;
        if (d < best)
        {
            best = d;
            nearest = t;
        }
    }
    if (nearest != nullptr)
    {
        // The measured distance only served to choose the object; the indicator is given the
        // constant.
        PointAt(nearest->transform()->position(), kNeverAlerted, *snot);
    }
    else
    {
        SetActive(snot->gameObject(), false);
    }
}

// ---- tentacles -----------------------------------------------------------------------------

void SniperHUD::WarmTentacleIndicators(int count)
{
    // Brings the total of pooled and used arrows up to the count and never removes any. With 2 in
    // use, 1 pooled and a count of 5 it makes 2 copies.
    const ProximityIndicator* prefab = tentacleIndicatorPrefab.get();
    if (prefab == nullptr)
    {
        return;
    }
    // The original is switched off before it is copied, so that new arrows do not appear before
    // PointAt has turned them.
    SetActive(tentacleIndicatorPrefab->gameObject(), false);
    Engine::Transform* parent =
        tentacleIndicatorsParent ? tentacleIndicatorsParent->transform() : transform();
    while (static_cast<int>(tentacleIndicatorPool_.size() + tentacleIndicators.size()) < count)
    {
        Engine::GameObject* copy = Engine::Instantiate(prefab->gameObject(), parent, false);
        // Without this exit a failed copy would leave the total unchanged and the loop would not
        // end.
        if (copy == nullptr)
        {
            return;
        }
        tentacleIndicatorPool_.emplace_back(copy->GetComponent<ProximityIndicator>());
    }
}

// Moves one arrow out of the pool; the caller has to keep it in tentacleIndicators so that it is
// counted and later returned. The result is null when no usable arrow is left.
ProximityIndicator* SniperHUD::TakeTentacleIndicator()
{
    if (tentacleIndicatorPool_.empty())
    {
        // One more than the number in use makes exactly one copy when the pool is empty: 3 in use
        // ask for a total of 4.
        WarmTentacleIndicators(static_cast<int>(tentacleIndicators.size()) + 1);
    }
    while (!tentacleIndicatorPool_.empty())
    {
        ProximityIndicator* indicator = tentacleIndicatorPool_.back().get();
        tentacleIndicatorPool_.pop_back();
        // Handles whose arrow no longer exists are dropped from the pool on the way.
        if (indicator != nullptr)
        {
            return indicator;
        }
    }
    return nullptr;
}

// Rebuilds the pairing of arrows and tentacles: all arrows go back to the pool, then one is taken
// per tentacle, so that entry i belongs to tentacle i. UpdateTentacleIndicators depends on that
// order.
void SniperHUD::UpdateTentacleIndicatorsState()
{
    for (const auto& indicator : tentacleIndicators)
    {
        if (indicator)
        {
            SetActive(indicator->gameObject(), false);
            tentacleIndicatorPool_.push_back(indicator);
        }
    }
    // The list must be empty before arrows are taken again, because WarmTentacleIndicators adds
    // both sizes and would count the returned arrows twice.
    tentacleIndicators.clear();
    const HudTentacles* tentacles = HudTentacles::Source();
    const int n = tentacles != nullptr ? tentacles->count() : 0;
    for (int i = 0; i < n; ++i)
    {
        ProximityIndicator* indicator = TakeTentacleIndicator();
        if (indicator == nullptr)
        {
            return;
        }
        tentacleIndicators.emplace_back(indicator);
        PointAt(tentacles->position(i), std::numeric_limits<float>::max(), *indicator);
    }
}

// Turns the existing arrows only; it neither takes nor returns any, so the number of arrows can
// differ from the number of tentacles until the next rebuild.
void SniperHUD::UpdateTentacleIndicators()
{
    const HudTentacles* tentacles = HudTentacles::Source();
    const int n = tentacles != nullptr ? tentacles->count() : 0;
    for (std::size_t i = 0; i < tentacleIndicators.size(); ++i)
    {
        ProximityIndicator* indicator = tentacleIndicators[i].get();
        if (indicator == nullptr)
        {
            continue;
        }
        // The arrows are rebuilt whenever the list changes; one past its end waits for that.
        if (static_cast<int>(i) >= n || tentacles->hidden(static_cast<int>(i)))
        {
            SetActive(indicator->gameObject(), false);
            continue;
        }
        PointAt(tentacles->position(static_cast<int>(i)), std::numeric_limits<float>::max(),
                *indicator);
    }
}

}  // namespace FE
