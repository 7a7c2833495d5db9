/*
 * Keeps the shared list of participants and the figures recorded for them during a game.
 * AssemblePlayerList starts a game by emptying the list, and AddZombiePlayer then appends to it.
 * The lookups search that same list from the front. The Record methods store figures on the record
 * itself, then pass them to the participant services or the chapter run when those are installed.
 */
#include "game/GamePlayer.h"

#include <cmath>

#include "foundation/Debug.h"
#include "game/ChapterRun.h"
#include "platform/engine/Format.h"

GamePlayer::GamePlayer(MatchPersona p, int id, GamePlayerWho w)
    : persona(std::move(p)), playerID(id), who(w)
{
}

bool GamePlayer::AssemblePlayerList()
{
    players.clear();
    // Restarting the count makes zombie ids begin at 2001 again in each game. Old records stay
    // alive for as long as someone still holds a pointer to them.
    zombieCount_ = 0;
    players.push_back(std::make_shared<GamePlayer>(MatchPersona::GetLocalPersona(GameRole::Sniper),
                                                   kLocalPlayerID, GamePlayerWho::You));
    return true;
}

GamePlayer::Ptr GamePlayer::AddZombiePlayer()
{
    // The id comes from the zombie count, not the list size, so the sniper's entry does not shift
    // it: the first zombie gets 2001, the second 2002.
    const int id = kFirstZombiePlayerID + zombieCount_++;
    MatchPersona p;
    p.role = GameRole::Thief;
    p.ai = true;
    p.isZombie = true;
    p.publicID = std::to_string(id);
    p.index = id;
    auto record = std::make_shared<GamePlayer>(std::move(p), id, GamePlayerWho::AI);
    players.push_back(record);
    return record;
}

namespace
{
// Returns the first match in list order, so an earlier record wins over a duplicate. Empty entries
// are skipped, and no match gives null.
template <class Match>
GamePlayer::Ptr FindFirst(Match match)
{
    for (const GamePlayer::Ptr& p : GamePlayer::players)
    {
        if (p != nullptr && match(*p))
        {
            return p;
        }
    }
    return nullptr;
}
}  // namespace

GamePlayer::Ptr GamePlayer::FindPlayerWithPlayerID(int id)
{
    return FindFirst([id](const GamePlayer& p) { return p.playerID == id; });
}

GamePlayer::Ptr GamePlayer::FindPlayerWithPublicID(std::string_view publicID)
{
    return FindFirst([publicID](const GamePlayer& p) { return p.persona.publicID == publicID; });
}

GamePlayer::Ptr GamePlayer::FindPlayerWithPawnID(int id)
{
    // pawnID is 0 until a pawn is assigned, so searching for 0 finds the first record without a
    // pawn.
    return FindFirst([id](const GamePlayer& p) { return p.pawnID == id; });
}

GamePlayer::Ptr GamePlayer::FindLocalPlayer()
{
    return FindFirst([](const GamePlayer& p) { return p.isYou(); });
}

int GamePlayer::FindLocalPlayerIndex()
{
    for (std::size_t i = 0; i < players.size(); ++i)
    {
        if (players[i] != nullptr && players[i]->isYou())
        {
            return static_cast<int>(i);
        }
    }
    // 0 is also the sniper's usual place, so the result alone does not tell whether a record was
    // found.
    return 0;
}

void GamePlayer::LogPlayers()
{
    for (const Ptr& p : players)
    {
        if (p != nullptr)
        {
            Kv4::Debug::Info(p->ToString());
        }
    }
}

std::string GamePlayer::ToString() const
{
    return Engine::Format("[{0}]", persona.name);
}

std::uint16_t GamePlayer::GetNetID() const
{
    return static_cast<std::uint16_t>(persona.index | (static_cast<int>(persona.role) << 4));
}

int GamePlayer::IncrementDictionary(std::map<std::string, int>& map, const std::string& key,
                                    int value)
{
    // A missing key is created at 0 before the addition, and the new total is returned.
    return map[key] += value;
}

void GamePlayer::RegisterGadgetUse(const std::string& productID)
{
    // The total counts uses while the map counts kinds: using A, A and B gives 3 in total but 2
    // unique gadgets.
    ++totalGadgetsUsed_;
    IncrementDictionary(gadgetsUsed, productID, 1);
    if (ParticipantServices* s = ParticipantServices::Source(); s != nullptr && isYou())
    {
        s->TrackGadget(ParticipantStat::GadgetUsed, productID);
    }
}

int GamePlayer::GetDistance(glm::vec3 target) const
{
    const ParticipantServices* s = ParticipantServices::Source();
    const std::optional<glm::vec3> from =
        s != nullptr ? s->ShootingPosition(playerID) : std::nullopt;
    if (!from)
    {
        return 0;
    }
    // Rounds up, so 12.1 becomes 13, and 0 is left for an unknown position or a target at the very
    // same point.
    return static_cast<int>(std::ceil(glm::distance(*from, target)));
}

void GamePlayer::RecordDistance(std::vector<int>& list, ParticipantStat stat, glm::vec3 target)
{
    const int d = GetDistance(target);
    // The entry is stored even when the distance is 0, because kills() and headShots() are the
    // lengths of these lists. Tracking is stricter: it needs a real distance and the local player.
    list.push_back(d);
    if (ParticipantServices* s = ParticipantServices::Source(); s != nullptr && d > 0 && isYou())
    {
        s->TrackFloat(stat, static_cast<float>(d));
    }
}

void GamePlayer::RecordHit(glm::vec3 target)
{
    RecordDistance(hitDistances, ParticipantStat::ShotHitAtDistance, target);
}

void GamePlayer::RecordKill(glm::vec3 target)
{
    RecordDistance(killDistances, ParticipantStat::ThiefKillAtDistance, target);
}

void GamePlayer::RecordHeadshotKill(glm::vec3 target, const Constants::ZombieDef& zombie)
{
    // Adds to the headshot list alone. kills() grows only through RecordKill, so a headshot kill
    // needs both calls to show up in both counts.
    RecordDistance(headshotDistances, ParticipantStat::HeadshotAtDistance, target);
    if (ChapterRun* run = ChapterRun::Source())
    {
        run->ReportKillHeadshot(zombie);
    }
}

void GamePlayer::RecordBodyshotKill(const Constants::ZombieDef& zombie)
{
    if (ChapterRun* run = ChapterRun::Source())
    {
        run->ReportKillBodyshot(zombie);
    }
}

void GamePlayer::RecordGadgetKill(const Constants::ZombieDef& zombie)
{
    gadgetKills = gadgetKills + ObscureInt(1);
    if (ChapterRun* run = ChapterRun::Source())
    {
        run->ReportKillViaGadget(zombie);
    }
}

void GamePlayer::MarkDead(float gameTime, bool headshot)
{
    playTime = gameTime;
    if (endState == GamePlayerEndState::None)
    {
        endState = headshot ? GamePlayerEndState::Headshot : GamePlayerEndState::Killed;
    }
}
