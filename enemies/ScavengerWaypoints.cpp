/*
 * Resolves the routes authored in a scene and picks one by door. ScavengerWaypoints keeps the
 * route text until Awake, then looks up the ScavengerMultiPath objects it names. A request for a
 * door finds the first matching route, and that route draws the end point, so the randomness lies
 * in the end and not in the route.
 */
#include "enemies/ScavengerWaypoints.h"

#include "foundation/Debug.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Random.h"

using DoorType = GetawayVanAnimation::DoorType;

// The index in kNames is cast to the enum, so the names must keep the enumerators' order. The
// match is case-sensitive, and out is left unchanged on failure.
bool ReadDoorType(std::string_view text, DoorType& out)
{
    constexpr std::string_view kNames[] = {"Left", "Right", "None"};
    for (int i = 0; i < 3; ++i)
    {
        if (text == kNames[i])
        {
            out = static_cast<DoorType>(i);
            return true;
        }
    }
    return false;
}

bool ScavengerMultiPath::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "doorType")
    {
        return ReadDoorType(value, doorType);
    }
    if (key == "playWave")
    {
        return Engine::PropertyText::ReadFlag(value, playWave);
    }
    return false;
}

void ScavengerMultiPath::Awake()
{
    // End points that are already set take precedence over the children.
    if (!endPoints.empty())
    {
        return;
    }
    for (std::size_t i = 0; i < transform()->childCount(); ++i)
    {
        endPoints.emplace_back(transform()->GetChild(i));
    }
}

ScavengerPath ScavengerMultiPath::GetPath() const
{
    ScavengerPath path;
    path.start = transform();
    // Without end points the end stays empty, so the path's Valid() is false and SpawnScavengers
    // skips it.
    if (!endPoints.empty())
    {
        path.end = endPoints[static_cast<std::size_t>(
            Engine::Random::Range(0, static_cast<int>(endPoints.size())))];
    }
    path.doorType = doorType;
    path.wave = playWave;
    return path;
}

bool ScavengerWaypoints::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key != "routes")
    {
        return false;
    }
    routesText_ = std::string(value);
    return true;
}

void ScavengerWaypoints::Awake()
{
    for (std::string_view path : Engine::Invariant::Split(routesText_, ';'))
    {
        Engine::Transform* t = path.empty() ? nullptr : transform()->Find(path);
        auto* route = t != nullptr ? t->gameObject()->GetComponent<ScavengerMultiPath>() : nullptr;
        // A bad entry is logged and skipped; the remaining routes still load.
        if (route == nullptr)
        {
            Kv4::Debug::LogErrorf("ScavengerWaypoints {0}: no route at '{1}'", name(), path);
            continue;
        }
        scavengerRoutes.emplace_back(route);
    }
    routesText_.clear();
}

ScavengerPath ScavengerWaypoints::GetRandomPath(DoorType door) const
{
    for (const auto& route : scavengerRoutes)
    {
        if (route && route->doorType == door)
        {
            return route->GetPath();
        }
    }
    Kv4::Debug::LogError("No valid path");
    // The fallback may belong to another door. If the first handle reads as null, the result is an
    // invalid path, even when later routes exist.
    return !scavengerRoutes.empty() && scavengerRoutes.front() ? scavengerRoutes.front()->GetPath()
                                                               : ScavengerPath{};
}

// Unlike GetRandomPath, this doesn't fall back to another door's route.
Engine::Transform* ScavengerWaypoints::GetStartPoint(DoorType door) const
{
    for (const auto& route : scavengerRoutes)
    {
        if (route && route->doorType == door)
        {
            return route->transform();
        }
    }
    Kv4::Debug::LogError("Unable to find path for door");
    return nullptr;
}
