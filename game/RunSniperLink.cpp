/*
 * Passes the in-run tools' requests to the level's sniper, looked up afresh on each call so no
 * stale pointer is kept. Without a sniper, or a rifle for the rifle tools, requests are dropped.
 */
#include "game/RunSniperLink.h"

#include "game/Rifle.h"
#include "game/SniperPlayer.h"

std::int32_t RunSniperLink::AddGadget(std::int32_t slot, const std::string& id,
                                      std::int32_t level)
{
    SniperPlayer* sniper = SniperPlayer::instance();
    return sniper != nullptr ? sniper->AddGadget(slot, id, level) : -1;
}

void RunSniperLink::SetRailgunMode(bool on)
{
    SniperPlayer* sniper = SniperPlayer::instance();
    if (sniper != nullptr && sniper->rifle())
    {
        sniper->rifle()->SetRailgunMode(on);
    }
}

void RunSniperLink::SetRicochetTool(std::shared_ptr<const Constants::Ricochet> tool)
{
    SniperPlayer* sniper = SniperPlayer::instance();
    if (sniper != nullptr && sniper->rifle())
    {
        sniper->rifle()->ricochetTool = std::move(tool);
    }
}

void RunSniperLink::Install()
{
    // Static, since SetSource is given a pointer that must outlive this call.
    static RunSniperLink link;
    Constants::RunSniper::SetSource(&link);
}
