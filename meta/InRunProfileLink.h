#pragma once
// The player profile as the in-run screens reach it: the tool hand and its confirmation, the
// wheel's prize, the paid continue, the gold balance and the ad-free status.

#include "hud/InRunScreens.h"

class InRunProfileLink final : public FE::InRunProfile
{
public:
    // Without a profile each command fails at once.
    void RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx, bool vanHealthFull,
                          ToolsDone done) override;
    void ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx,
                           std::function<void(bool)> done) override;
    // A selected id that names no segment gives nothing (logged).
    WheelPrize WheelPrizeOf(const std::any& wheelDef, int selected) const override;
    void PayForContinueWithGold(std::int32_t chapterId, std::function<void(bool)> done) override;
    std::int32_t gold() const override;
    bool HasDisabledAds() const override;

    // Makes the one link the in-run screens' source of the profile.
    static void Install();
};
