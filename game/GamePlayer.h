#pragma once
// The participants of a game: the local sniper's record, assembled at each chapter start, and
// one record per zombie created during the run, with the per-game statistics the sniper, the
// zombies and the mission trackers add to. The sniper's record also forwards each kill to the
// chapter run.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/ObscureInt.h"
#include "game/MatchPersona.h"

namespace Constants
{
class ZombieDef;
}

enum class GamePlayerWho : std::int32_t
{
    AI = 0,
    Human = 1,
    You = 2,
};

enum class GamePlayerEndState : std::int32_t
{
    None = 0,
    Arrested = 1,
    Killed = 2,
    Escaped = 3,
    Headshot = 4,
    Win = 5,
    Loss = 6,
};

// The mission statistics a participant records.
enum class ParticipantStat
{
    GadgetUsed,
    ShotHitAtDistance,
    ThiefKillAtDistance,
    HeadshotAtDistance,
};

// What the participants need of the shooters and the mission trackers, which are built above
// them; installed by those. Without it no distance is measured and nothing is tracked.
class ParticipantServices
{
public:
    virtual ~ParticipantServices() = default;
    // The shooting position of the shooter with that player id, or nothing.
    virtual std::optional<glm::vec3> ShootingPosition(int playerID) const = 0;
    virtual void TrackFloat(ParticipantStat stat, float value) = 0;
    virtual void TrackGadget(ParticipantStat stat, std::string_view gadgetID) = 0;

    static ParticipantServices* Source() { return source_; }
    static void SetSource(ParticipantServices* source) { source_ = source; }

protected:
    ParticipantServices() = default;

private:
    static inline ParticipantServices* source_ = nullptr;
};

class GamePlayer
{
public:
    using Ptr = std::shared_ptr<GamePlayer>;
    static constexpr int kLocalPlayerID = 1;
    static constexpr int kFirstZombiePlayerID = 2001;

    GamePlayer(MatchPersona persona, int playerID, GamePlayerWho who);

    // The participants of the current game; the local sniper's record first.
    static inline std::vector<Ptr> players;

    MatchPersona persona;
    int playerID = 0;
    int pawnID = 0;
    GamePlayerWho who = GamePlayerWho::AI;
    float playTime = 0;
    GamePlayerEndState endState = GamePlayerEndState::None;
    std::map<std::string, int> gadgetsUsed;
    std::map<std::string, int> statusesAfflicted;
    std::map<std::string, int> killedStates;
    int reloads = 0;
    int shotsFired = 0;
    int breakablesBroken = 0;
    std::vector<int> hitDistances;
    std::vector<int> killDistances;
    std::vector<int> headshotDistances;
    ObscureInt gadgetKills{0};
    float frozenTime = 0;
    float boogieTime = 0;
    float bigHeadTime = 0;
    float sixteenTime = 0;
    float stunnedTime = 0;
    int explosiveKills = 0;
    int turretKills = 0;
    int zombiesChasingBrainsKills = 0;

    int totalGadgetsUsed() const { return totalGadgetsUsed_; }

    // Empties the list and adds the local sniper (player id 1, You).
    static bool AssemblePlayerList();
    // A zombie's record (AI, Thief, player id 2001 and up), appended to the list.
    static Ptr AddZombiePlayer();

    static Ptr FindPlayerWithPlayerID(int id);
    static Ptr FindPlayerWithPublicID(std::string_view publicID);
    static Ptr FindPlayerWithPawnID(int id);
    static Ptr FindLocalPlayer();
    // The index of the first You record; 0 when there is none.
    static int FindLocalPlayerIndex();
    static void LogPlayers();

    bool isYou() const { return who == GamePlayerWho::You; }
    bool isAI() const { return who == GamePlayerWho::AI; }
    bool isSniper() const { return persona.role == GameRole::Sniper; }
    bool isThief() const { return persona.role == GameRole::Thief; }
    bool isImaginary() const { return playerID < 0; }
    bool hasPawn() const { return pawnID != 0; }
    int kills() const { return static_cast<int>(killDistances.size()); }
    int headShots() const { return static_cast<int>(headshotDistances.size()); }
    int uniqueGadgetsUsed() const { return static_cast<int>(gadgetsUsed.size()); }
    float TotalMoveDistance() const { return 0; }
    std::uint16_t GetNetID() const;

    static int IncrementDictionary(std::map<std::string, int>& map, const std::string& key,
                                   int value);
    void RegisterGadgetUse(const std::string& productID);
    // Whole metres (rounded up) from this player's shooter to the target; 0 without one.
    int GetDistance(glm::vec3 target) const;
    void RecordHit(glm::vec3 target);
    void RecordKill(glm::vec3 target);
    void RecordHeadshotKill(glm::vec3 target, const Constants::ZombieDef& zombie);
    void RecordBodyshotKill(const Constants::ZombieDef& zombie);
    void RecordGadgetKill(const Constants::ZombieDef& zombie);
    // A dying zombie's record: the game time and, the first time, how it ended.
    void MarkDead(float gameTime, bool headshot);

    // "[{persona name}]".
    std::string ToString() const;

private:
    void RecordDistance(std::vector<int>& list, ParticipantStat stat, glm::vec3 target);

    int totalGadgetsUsed_ = 0;
    static inline int zombieCount_ = 0;
};
