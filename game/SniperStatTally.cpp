/*
 * Gives status reports direct access to the current sniper's counts, looked up afresh on each
 * call, or null without a sniper or player record.
 */
#include "game/SniperStatTally.h"

#include "game/GamePlayer.h"
#include "game/SniperPlayer.h"

std::map<std::string, int>* SniperStatTally::StatusesAfflicted()
{
    const SniperPlayer* sniper = SniperPlayer::instance();
    GamePlayer* player = sniper != nullptr ? sniper->gamePlayer.get() : nullptr;
    return player != nullptr ? &player->statusesAfflicted : nullptr;
}

void SniperStatTally::Install()
{
    // Static, because the source is registered by address and must outlive this call.
    static SniperStatTally tally;
    StatHelper::Sniper::SetSource(&tally);
}
