/*
 * Keeps a loot zombie on the move between normal cover points. DoRunning calls RunningStep once a
 * frame; near botNextCover the step has StartTravel pick another point and then draws a new
 * arrival range.
 */
#include "enemies/LootBot.h"

#include <algorithm>
#include <vector>

#include "data/GameGlobals.h"
#include "enemies/Thief.h"
#include "foundation/Debug.h"
#include "game/LevelMarkers.h"
#include "platform/engine/Random.h"
#include "platform/engine/Transform.h"

void LootBot::StartTravel(GameFlow::CoverPoint* currentCover)
{
    std::vector<GameFlow::CoverPoint*> choices = GameFlow::CoverPoint::Normal();
    // Without this the zombie could be sent to the point it has just reached.
    std::erase(choices, currentCover);
    if (choices.empty())
    {
        // Drawing again could never succeed: the zombie stays on its way (or stands).
        if (!spewedNoWaypoint_)
        {
            // Logged once per bot, since RunningStep may come here every frame.
            Kv4::Debug::LogWarning("Loot zombie has no other waypoint to run to");
            spewedNoWaypoint_ = true;
        }
        return;
    }
    MoveTo(choices[static_cast<std::size_t>(
        Engine::Random::Range(0, static_cast<int>(choices.size())))]);
}

Engine::Routine LootBot::DoRunning()
{
    for (;;)
    {
        RunningStep();
        co_await Engine::NextFrame{};
    }
}

void LootBot::RunningStep()
{
    if (botState != State::Running || !CanAct() || botNextCover == nullptr ||
        botNextCover->IsExit())
    {
        return;
    }
    const glm::vec3 d = thief->position() - botNextCover->transform()->position();
    if (glm::dot(d, d) <= zombieChangeDestinationDistSqr)
    {
        StartTravel(botNextCover);
        using Constants::GameGlobals;
        const float range = Engine::Random::Range(GameGlobals::minZombieWaypointRange,
                                                  GameGlobals::maxZombieWaypointRange);
        // Stored squared to match the dot product above, which saves a root: a drawn range of 3 is
        // kept as 9.
        zombieChangeDestinationDistSqr = range * range;
    }
}
