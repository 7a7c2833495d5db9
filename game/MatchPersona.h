#pragma once
// Who a participant of a game is: ids, name, role, looks and rank.

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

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

    // Fills the local player's identity (public id, nick, xp, rifle) from the player's record.
    // The profile lives above the game flow and installs it when it is created.
    using LocalPlayerFill = void (*)(MatchPersona& persona);
    static inline LocalPlayerFill localPlayer = nullptr;

    static MatchPersona GetNewPersona() { return MatchPersona{}; }
    // The local player for the role (empty names and ids while there is no profile).
    static MatchPersona GetLocalPersona(GameRole role);
    void BecomeRobotic() { ai = true; }
    // "{object name}[{persona name}]".
    void SetDevName(Engine::GameObject& object) const;
    // "[{publicID}:{cookie} [{name}]]".
    std::string ToString() const;
};
