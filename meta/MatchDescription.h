#pragma once
// The match about to be loaded (role, map and chapter of the run) and the holder through which
// the level code finds it.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "data/MapInfo.h"
#include "game/MatchPersona.h"

class MatchDescription
{
public:
    GameRole playerRole = GameRole::Thief;
    std::shared_ptr<Constants::MapInfo> selectedMap;
    std::string partyID;
    bool isTutorial = false;
    std::string gameID;
    std::int32_t chapterId = 0;

    static constexpr float kDefaultGameDuration = 120.0f;
    // The selected map's duration in seconds, or 120 without a map.
    float GetGameDuration() const;
};

class Matchmaking
{
public:
    static inline std::shared_ptr<MatchDescription> matchDescription;
    // The selected map's scene; empty (logged) while no description or map is set.
    static std::string matchScene();
};

// The local persona's identity from the player's record (nothing while there is none); the
// profile installs it as MatchPersona::localPlayer.
void FillLocalPersona(MatchPersona& persona);

class PredictionInfo
{
public:
    glm::vec3 current{0.0f};
    glm::vec3 received{0.0f};
    glm::vec3 predicted{0.0f};
    bool valid = false;
};
