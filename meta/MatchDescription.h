#pragma once
// The match about to be loaded (role, map and chapter of the run), the holder through which the
// level code finds it, and the record of one participant.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "data/MapInfo.h"

namespace Engine
{
class GameObject;
}

enum class GameRole : std::uint8_t
{
    None = 0,
    Sniper = 1,
    Thief = 2,
};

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

struct MatchPersona
{
    static constexpr float DEFAULT_ADRENALINE_MAX = 100.0f;

    std::string publicID;
    std::string timeStamp;
    std::string avatarID;
    glm::vec4 suitColour{0.0f};
    std::string maskID;
    std::string gearID;
    std::int32_t gearLevel = 0;
    std::string name;
    std::int32_t vip = 0;
    std::int32_t cookie = 0;
    std::int32_t index = 0;
    std::int32_t rank = 0;
    std::int32_t xp = 0;
    std::int32_t level = 0;
    std::int32_t stolenMoney = 0;
    float maxAdrenaline = 0;
    bool isZombie = false;
    GameRole role = GameRole::None;
    bool ai = false;
    std::int32_t roomIdx = 0;
    std::int32_t roomID = 0;

    static MatchPersona GetNewPersona() { return MatchPersona{}; }
    // The local player from the profile (empty names and ids while there is no profile).
    static MatchPersona GetLocalPersona(GameRole role);
    void BecomeRobotic() { ai = true; }
    // "{object name}[{persona name}]".
    void SetDevName(Engine::GameObject& object) const;
    // "[{publicID}:{cookie} [{name}]]".
    std::string ToString() const;
};

class PredictionInfo
{
public:
    glm::vec3 current{0.0f};
    glm::vec3 received{0.0f};
    glm::vec3 predicted{0.0f};
    bool valid = false;
};
