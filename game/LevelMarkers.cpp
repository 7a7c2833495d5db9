/*
 * Places in the level that spawning and cover movement are built on: an area that yields random
 * spawn points, and cover points that link to one another. Scene properties arrive as text and are
 * parsed first; links between cover points stay as names until Start can look them up. Enabled
 * cover points register themselves in the shared list all_, and the searches by kind, distance or
 * id go through that list, so a disabled point isn't found by them.
 */
#include "game/LevelMarkers.h"

#include <array>
#include <cmath>

#include "foundation/Debug.h"
#include "game/Effector.h"
#include "game/GamePlayer.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"
#include "platform/physics/Physics.h"

SpawnPoint SpawnPoint::Of(const Engine::Transform& t)
{
    return SpawnPoint{t.gameObject()->name(), t.position(), t.rotation()};
}

namespace GameFlow
{
bool SpawnArea::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "xSize" && key != "zSize")
    {
        return false;
    }
    float size = 0;
    // The text is read into a local first, so a malformed, zero or negative size leaves the old
    // one in place.
    if (!Engine::PropertyText::ReadFinite(value, size) || size <= 0)
    {
        return false;
    }
    (key == "xSize" ? xSize : zSize) = size;
    return true;
}

SpawnPoint SpawnArea::GetRandomPositionInArea() const
{
    // A length drawn uniformly along the edge's direction bunches the points towards the
    // centre: a horde comes out of the area's middle rather than spread over its rim.
    const float angle = glm::radians(Engine::Random::Range(0.0f, 360.0f));
    // The sizes act as half-axes around the centre. With xSize 4 and zSize 2, an angle of 0 gives
    // a reach of 4 and an angle of 90 degrees a reach of 2, so the points fill an ellipse.
    const glm::vec3 direction(xSize * std::cos(angle), 0.0f, zSize * std::sin(angle));
    const float reach = glm::length(direction);
    // The test keeps a zero-length direction from being divided by itself; the point is then the
    // centre.
    const glm::vec3 offset =
        reach > 0.0f ? direction / reach * Engine::Random::Range(0.0f, reach) : glm::vec3(0.0f);
    const auto heading = static_cast<float>(Engine::Random::Range(0, 360));
    return SpawnPoint{gameObject()->name(), transform()->position() + offset,
                      Engine::Euler(0.0f, heading, 0.0f)};
}

bool ParseCoverType(std::string_view text, CoverType& out)
{
    static constexpr std::array<std::string_view, 7> kNames = {
        "Normal", "Start", "Gate", "FinalDestination", "Pickup", "BigNormal", "BigStart"};
    for (std::size_t i = 0; i < kNames.size(); ++i)
    {
        if (text == kNames[i])
        {
            // The position in kNames becomes the enum value, so the names must stay in CoverType's
            // order. "Pickup", for example, becomes 4.
            out = static_cast<CoverType>(i);
            return true;
        }
    }
    return false;
}

bool CoverPoint::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "type")
    {
        return ParseCoverType(value, type);
    }
    if (key == "destinations")
    {
        // Only stored here, because the named points may not exist yet; Start resolves them.
        destinationNames_ = std::string(value);
        return true;
    }
    if (key == "coverID")
    {
        int id = 0;
        if (!Engine::PropertyText::ReadInt(value, id))
        {
            return false;
        }
        coverID = id;
        return true;
    }
    if (key == "tauntDistance")
    {
        return Engine::PropertyText::ReadNonNegative(value, tauntDistance);
    }
    if (key == "exitSide")
    {
        if (value != "Left" && value != "Right")
        {
            return false;
        }
        exitSide = value == "Right" ? CoverExitSide::Right : CoverExitSide::Left;
        return true;
    }
    return false;
}

void CoverPoint::OnEnable()
{
    all_.push_back(this);
}

void CoverPoint::OnDisable()
{
    std::erase(all_, this);
}

void CoverPoint::OnDestroy()
{
    // Removing a point that OnDisable already took out does nothing, so the two may both run.
    std::erase(all_, this);
}

namespace
{
template <typename Pred>
std::vector<CoverPoint*> Where(const std::vector<CoverPoint*>& points, Pred pred)
{
    std::vector<CoverPoint*> out;
    for (CoverPoint* p : points)
    {
        if (pred(*p))
        {
            out.push_back(p);
        }
    }
    return out;
}
}  // namespace

std::vector<CoverPoint*> CoverPoint::Big()
{
    return Where(all_, [](const CoverPoint& p) { return p.IsBig(); });
}

std::vector<CoverPoint*> CoverPoint::Normal()
{
    return Where(all_, [](const CoverPoint& p)
                 { return p.type == CoverType::Normal || p.type == CoverType::BigNormal; });
}

std::vector<CoverPoint*> CoverPoint::Exits()
{
    return Where(all_, [](const CoverPoint& p) { return p.IsExit(); });
}

std::vector<CoverPoint*> CoverPoint::GetDestinations(bool bigPathsOnly) const
{
    std::vector<CoverPoint*> out;
    for (const auto& d : destinations)
    {
        // A link whose target is gone gives null and is left out, so callers receive only usable
        // pointers.
        if (CoverPoint* p = d.get(); p != nullptr && (!bigPathsOnly || p->OnBigPath()))
        {
            out.push_back(p);
        }
    }
    return out;
}

glm::vec3 CoverPoint::GetTauntPosition(std::uint32_t floorLayers, float time) const
{
    const auto ground = [floorLayers](glm::vec3 p)
    {
        Physics::RaycastHit hit;
        // The ray starts 1 above the point and is 2 long, so it finds floor up to 1 below it.
        // Without a hit the point keeps its own height.
        return Physics::Raycast(p + glm::vec3(0, 1, 0), glm::vec3(0, -1, 0), hit, 2.0f, floorLayers)
                   ? hit.point
                   : p;
    };
    const glm::vec3 at = transform()->position();
    const glm::vec3 side = transform()->right() * (exitSide == CoverExitSide::Right ? 1.0f : -1.0f);
    const glm::vec3 from = ground(at);
    const glm::vec3 to = ground(at + side * tauntDistance);
    return from + (to - from) * time;
}

glm::vec3 CoverPoint::GetCoverMarkerLocation(bool forwardPath) const
{
    // The backtracking marker is used only when it is enabled and the path isn't a forward one.
    // Both positions are local, hence the transform.
    return transform()->TransformPoint(backtrackingMarkerEnabled && !forwardPath
                                           ? localBacktrackingMarkerPosition
                                           : localCoverMarkerPosition);
}

void CoverPoint::CheckDisable(std::int32_t coverID)
{
    CoverPoint* p = Find(coverID);
    // An unknown or disabled id gives null and is ignored; a point with escapes left stays active.
    if (p != nullptr && p->escapesRemaining <= 0)
    {
        p->gameObject()->SetActive(false);
    }
}

void CoverPoint::Arrived(CoverVisitor& thief) const
{
    if (type == CoverType::Pickup)
    {
        thief.SetPickup(true);
    }
}

bool CoverPoint::Blocked(const GameAgent& thief) const
{
    const bool computer = thief.gamePlayer && thief.gamePlayer->persona.ai;
    // The mask can bar computer players, humans or both. An agent without a gamePlayer counts as
    // human.
    return (blocked & (computer ? BOTS : HUMAN)) != 0;
}

// Any other description leaves the height as it was.
void CoverPoint::OnCoverChange(std::string_view desc)
{
    if (desc == "none")
    {
        height = CoverHeight::None;
    }
    else if (desc == "medium")
    {
        height = CoverHeight::Medium;
    }
    else if (desc == "high")
    {
        height = CoverHeight::High;
    }
}

CoverPoint* CoverPoint::FindClosestInList(glm::vec3 pos, const std::vector<CoverPoint*>& points)
{
    CoverPoint* best = nullptr;
    float bestDistance = 0;
    for (CoverPoint* p : points)
    {
        const float d = glm::distance(p->transform()->position(), pos);
        // The null test lets the first point in whatever its distance. The strict comparison keeps
        // the earlier point on a tie, and an empty list gives null.
        if (best == nullptr || d < bestDistance)
        {
            best = p;
            bestDistance = d;
        }
    }
    return best;
}

CoverPoint* CoverPoint::FindClosest(glm::vec3 pos, bool bigOnly)
{
    return bigOnly ? FindClosestInList(pos, Big()) : FindClosestInList(pos, all_);
}

CoverPoint* CoverPoint::GetRandom()
{
    const std::vector<CoverPoint*> normal = Normal();
    // With no normal point enabled there is nothing to index, so this has to come before the draw.
    if (normal.empty())
    {
        return nullptr;
    }
    return normal[static_cast<std::size_t>(
        Engine::Random::Range(0, static_cast<int>(normal.size())))];
}

// If ids repeat, the point that was enabled first wins.
CoverPoint* CoverPoint::Find(std::int32_t id)
{
    for (CoverPoint* p : all_)
    {
        if (p->coverID == id)
        {
            return p;
        }
    }
    return nullptr;
}

// Turns the stored names into links. Empty pieces, as in "A;;B", are skipped, and a name that
// leads to no cover point is logged while the rest still get linked.
void CoverPoint::Start()
{
    // Every point of the level exists by now, whatever order the scene listed them in.
    for (std::string_view name : Engine::Invariant::Split(destinationNames_, ';'))
    {
        if (name.empty())
        {
            continue;
        }
        Engine::GameObject* go = Engine::GameObject::Find(name);
        CoverPoint* point = go != nullptr ? go->GetComponent<CoverPoint>() : nullptr;
        if (point == nullptr)
        {
            Kv4::Debug::LogErrorf("Cover point {0}: no cover point {1}", this->name(), name);
            continue;
        }
        destinations.emplace_back(point);
    }
    // Once resolved, the names are dropped, so running this again would not add the links twice.
    destinationNames_.clear();
}

}  // namespace GameFlow
