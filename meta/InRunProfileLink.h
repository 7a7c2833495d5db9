#pragma once
// The player profile as the in-run screens reach it: the tool hand with its respins and
// confirmation, the wheel's segments and respin, the paid continue, the chapter end's double
// cash and prize campaign, the balances, and the analytics of the tool choice.

#include "hud/InRunProfile.h"

class InRunProfileLink final : public FE::InRunProfile
{
public:
    // Without a profile each command fails at once and each reading is its default.
    void RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx, bool vanHealthFull,
                          ToolsDone done) override;
    void RequestToolRespin(std::int32_t chapterId, const std::string& hordeId, std::int32_t waveIdx,
                           bool vanHealthFull, ToolsDone done) override;
    void RequestToolRespinViaAd(const std::string& hordeId, std::int32_t waveIdx,
                                bool vanHealthFull, ToolsDone done) override;
    bool canRespinTools() const override;
    void ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx, bool wantsUpgrade,
                           bool viaCash, Done done) override;
    // Anything but the profile's wheel definition gives no segments.
    std::vector<Segment> WheelSegments(const std::any& wheelDef) const override;
    void RequestWheelRespin(const std::string& respinType,
                            std::function<void(std::int32_t selected)> done) override;
    bool canRespinWheel() const override;
    void PayForContinue(bool withGold, std::int32_t chapterId, Done done) override;
    void RequestDoubleCashBonusAtGameEnd(
        std::function<void(bool success, std::int32_t totalCash)> done) override;
    std::int32_t GetCurrentStarsForVanHp(bool completed) const override;
    bool HasDoubleCashEnabled() const override;
    float GetDoubleCashCurrentBonus() const override;
    // A campaign is active while the profile names one; it is complete once its completion
    // time has passed on the server's clock.
    bool IsZindleCampaignActive() const override;
    bool IsActiveZindleCampaignComplete() const override;
    std::chrono::milliseconds ZindleTimeLeft() const override;
    std::int64_t cash() const override;
    std::int32_t gold() const override;
    std::int32_t level() const override;
    bool HasDisabledAds() const override;
    void ReportToolSelectionShown(std::int32_t chapter, std::int32_t wave, bool respin,
                                  const std::vector<Tool>& tools) override;
    void ReportToolSelectionChoice(std::int32_t chapter, std::int32_t wave,
                                   const Tool& tool) override;
    void ReportToolSelectionUpgrade(std::int32_t chapter, std::int32_t wave, bool upgraded,
                                    const Tool& tool) override;
    void ReportGetCurrency(const std::string& model, std::int32_t amount,
                           const std::string& source) override;

    // Makes the one link the in-run screens' source of the profile.
    static void Install();
};
