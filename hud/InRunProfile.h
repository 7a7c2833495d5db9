#pragma once
// The player profile as the in-run screens reach it: the tool hand, its respins and its
// confirmation, the wheel's segments and respin, the paid continue, the double cash at the end
// of a chapter, the balances and level, and the analytics of the tool choice. Installed by the
// profile; while none is, a screen that needs it reports its default at once.

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/RunHooks.h"

namespace FE
{
class InRunProfile : public Constants::RunSource<InRunProfile>
{
public:
    struct Tool
    {
        std::string id;
        std::int32_t level = 0;
    };
    using ToolsDone = std::function<void(const std::string& error, std::vector<Tool> tools)>;
    using Done = std::function<void(bool success)>;

    // One segment of the server's wheel.
    struct Segment
    {
        enum class Type : std::int32_t
        {
            Cash = 0,
            Gold = 1,
            Tool = 2,
        };
        std::int32_t id = 0;
        std::int32_t weight = 0;
        Type type = Type::Cash;
        std::int32_t amount = 0;  // cash and gold
        std::string toolId;       // a tool
    };

    virtual ~InRunProfile() = default;

    // ---- tools ----
    // "request tool choices", "request tool respin" (paid with cash), "request tool respin via
    // ad"; each keeps the server's respin flag for canRespinTools.
    virtual void RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx,
                                  bool vanHealthFull, ToolsDone done) = 0;
    virtual void RequestToolRespin(std::int32_t chapterId, const std::string& hordeId,
                                   std::int32_t waveIdx, bool vanHealthFull, ToolsDone done) = 0;
    virtual void RequestToolRespinViaAd(const std::string& hordeId, std::int32_t waveIdx,
                                        bool vanHealthFull, ToolsDone done) = 0;
    virtual bool canRespinTools() const = 0;
    // "confirm tool choice".
    virtual void ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx,
                                   bool wantsUpgrade, bool viaCash, Done done) = 0;

    // ---- wheel ----
    // The segments of the wheel definition the game states were handed, in order.
    virtual std::vector<Segment> WheelSegments(const std::any& wheelDef) const = 0;
    // "request wheel respin" with "gold" or "ad"; the new selected id, -1 on failure.
    virtual void RequestWheelRespin(const std::string& respinType,
                                    std::function<void(std::int32_t selected)> done) = 0;
    virtual bool canRespinWheel() const = 0;

    // ---- continue and chapter end ----
    // "pay for continue" with gold (or cash).
    virtual void PayForContinue(bool withGold, std::int32_t chapterId, Done done) = 0;
    // "request double cash bonus at game end": success and the reply's cash.
    virtual void RequestDoubleCashBonusAtGameEnd(
        std::function<void(bool success, std::int32_t totalCash)> done) = 0;
    virtual std::int32_t GetCurrentStarsForVanHp(bool completed) const = 0;
    virtual bool HasDoubleCashEnabled() const = 0;
    virtual float GetDoubleCashCurrentBonus() const = 0;
    virtual bool IsZindleCampaignActive() const = 0;
    virtual bool IsActiveZindleCampaignComplete() const = 0;
    virtual std::chrono::milliseconds ZindleTimeLeft() const = 0;

    // ---- the player ----
    virtual std::int64_t cash() const = 0;
    virtual std::int32_t gold() const = 0;
    virtual std::int32_t level() const = 0;
    virtual bool HasDisabledAds() const = 0;

    // ---- analytics ----
    virtual void ReportToolSelectionShown(std::int32_t chapter, std::int32_t wave, bool respin,
                                          const std::vector<Tool>& tools) = 0;
    virtual void ReportToolSelectionChoice(std::int32_t chapter, std::int32_t wave,
                                           const Tool& tool) = 0;
    virtual void ReportToolSelectionUpgrade(std::int32_t chapter, std::int32_t wave, bool upgraded,
                                            const Tool& tool) = 0;
    virtual void ReportGetCurrency(const std::string& model, std::int32_t amount,
                                   const std::string& source) = 0;
};
}  // namespace FE
