#pragma once
// The player's record and the match being played as the chapter run state reads them: the
// profile's fields and dataset, the match description's chapter, the last chapter the player
// has unlocked and the van perks' totals.

#include "data/RunHooks.h"

class RunProfileLink : public Constants::RunProfile
{
public:
    std::int32_t xp() const override;
    std::int32_t GetLastChapterUnlocked() const override;
    float GetPerkTotal(std::string_view perkClass, bool maxedOut, bool asPercentage) const override;
    Kv4::Dataset* userData() const override;
    Kv4::DataSection* savedGameData() const override;
    std::int32_t matchChapterId() const override;
    std::string matchScene() const override;
    bool zombiesRunAtVan() const override;

    // Makes the one link the run state's source of the profile, and the run state and the tool
    // table the profile's source of a run's results and of the tools it may be offered.
    static void Install();
};
