#pragma once
// The analytics events of a run, each with its own parameters in the order they are sent.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/GameDataManager.h"
#include "game/GameStateManager.h"

class MetaAnalytics
{
public:
    MetaAnalytics() = delete;

    static void ReportWaveStart(int chapter, int wave);
    // `win` is 1 for a won wave, 0 for a lost one.
    static void ReportWaveEnd(int chapter, int wave, int win,
                              const GameDataManager::WaveData& waveData);
    static void ReportWaveContinue(GameStateManager::RestartMode mode);
    static void ReportChapterEnd(int chapter, int cash, int gold, int perkoins, int xp);
    // `model` is the payment model's name ("Cash", "Gold", "Perkoin").
    static void ReportGetCurrency(std::string model, int amount, std::string source);

    // The tool choice: the hand shown (id and level per tool), the pick, and whether the pick
    // was taken a level higher.
    static void ReportToolSelectionShown(
        int chapter, int wave, bool respin,
        const std::vector<std::pair<std::string, std::int32_t>>& tools);
    static void ReportToolSelectionChoice(int chapter, int wave, const std::string& toolId,
                                          int toolLevel);
    static void ReportToolSelectionUpgrade(int chapter, int wave, bool upgraded,
                                           const std::string& toolId, int toolLevel);

    enum class DeviceRestrictionType
    {
        DeviceLimitReached,
        OtherDevice,
    };
    static void ReportDeviceRestriction(DeviceRestrictionType reason);
    static void ReportOpenURL(std::string url);
    // A tracked button's click: its action, its name (the last 72 characters of a longer one)
    // and its extra text.
    static void ReportUIAction(std::string_view uiName, std::string_view uiAction,
                               std::string_view uiExtra);
    // A menu screen change, with the milliseconds since the program started.
    static void ReportEnterScreen();

    // Tutorial gates by value and name: first met, and cleared by the server after
    // `elapsedSeconds`; the gate None (-1) is never reported. A step the player completed.
    static void ReportTutorialGateStart(std::int32_t gate, std::string_view gateName);
    static void ReportTutorialGateCleared(std::int32_t gate, std::string_view gateName,
                                          float elapsedSeconds);
    static void ReportTutorialUseUI(std::string_view uiElement);
    static std::int32_t GetTutorialGateOrder(std::int32_t gate);

    // The prize campaign's commands.
    static void ReportStartZindleCampaign(const std::string& campaignID);
    static void ReportCancelZindleCampaign(const std::string& campaignID);
    static void ReportClaimZindleCampaign(const std::string& campaignID);
    static void ReportRedeemZindleCampaign(const std::string& campaignID,
                                           const std::string& redemptionCode);

    static std::string_view RestartModeName(GameStateManager::RestartMode mode);
};
