#pragma once
// The game's one analytics reporter. Every subsystem calls its static report operations with
// plain values; each builds the event's own parameters, adds the common field groups the event
// carries, and hands it to the attribution and analytics service. Until the service, the
// services hub and the server session are ready, events wait in a queue, oldest first, and go
// out in order once they are. The component, placed in the boot scene, is what makes the
// reporter ready; the report operations work whether or not it exists.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/GameDataManager.h"
#include "foundation/ParseNode.h"
#include "frontend/TutorialManager.h"
#include "game/GameStateManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace Kv4
{
class DeepLinkHandler;
}

class MetaAnalytics : public Engine::Component
{
public:
    // ---- the reporter ----
    // Sends the event when ready, else queues it.
    static void SendEvent(Analytics::Event event);
    // The transport: hands the event to the service at once.
    static void SendMetaEvent(Analytics::Event event);
    static bool Ready();
    // The events reported before the reporter was ready, oldest first.
    static const std::deque<Analytics::Event>& queued();

    static Kv4::DeepLinkHandler& DeepLinkHandler();
    static std::int32_t GetTutorialGateOrder(Tutorial::TutorialGate gate);
    static const std::map<Tutorial::TutorialGate, std::int32_t>& GateOrdering();
    static std::string GetPlayerID();
    static std::string GetCurrentScreen();
    static std::string GetPreviousScreen();
    static std::int64_t GetTimeSinceStartup();
    // "clientSession" of the events: a tag of the server session, or "disconnected".
    static std::string GetSessionTag();
    static std::int64_t ConvertTimeToMilliseconds(float seconds);
    static const std::string& buildId();

    // The profile's reports (start-up, 25 rounds, currency spent) and the game flow's (level
    // loaded, expansion-file download) reach the reporter through these.
    static void InstallHooks();

    // ---- start-up and session ----
    static void ReportAnalyticsInitialised();
    static void ReportAppStart();
    static void ReportPlayerInitialized();
    static void ReportMetagameInitialised();
    static void On25RoundsPlayed();
    enum class DeviceRestrictionType
    {
        DeviceLimitReached,
        OtherDevice,
    };
    static void ReportDeviceRestriction(DeviceRestrictionType reason);
    static void ReportOpenURL(std::string url);
    static void ReportGDPRSettings();
    // Name nodes "saType", "saReason", "saMetric1", "saExpected1", each followed by its value.
    static void ReportServerAssert(Kv4::ParseNode::List content);

    // ---- expansion-file download ----
    static void ReportDownloadStart();
    static void ReportDownloadProgress(std::int32_t percent);
    static void ReportDownloadComplete(bool success);

    // ---- a run ----
    static void ReportLevelLoaded(float lapse);
    static void ReportWaveStart(int chapter, int wave);
    // `win` is 1 for a won wave, 0 for a lost one.
    static void ReportWaveEnd(int chapter, int wave, int win,
                              const GameDataManager::WaveData& waveData);
    static void ReportWaveContinue(GameStateManager::RestartMode mode);
    static void ReportChapterEnd(int chapter, int cash, int gold, int perkoins, int xp);
    // The tool choice: the hand shown (id and level per tool), the pick, and whether the pick
    // was taken a level higher.
    static void ReportToolSelectionShown(
        int chapter, int wave, bool respin,
        const std::vector<std::pair<std::string, std::int32_t>>& tools);
    static void ReportToolSelectionChoice(int chapter, int wave, const std::string& toolId,
                                          int toolLevel);
    static void ReportToolSelectionUpgrade(int chapter, int wave, bool upgraded,
                                           const std::string& toolId, int toolLevel);

    // ---- menu and interface ----
    static void ReportEnterScreen();
    // A tracked button's click: its name (the last 72 characters of a longer one), its action
    // and its extra text.
    static void ReportUIAction(std::string_view uiName, std::string_view uiAction,
                               std::string_view uiExtra);
    static void ReportTutorialGateStart(Tutorial::TutorialGate gate);
    static void ReportTutorialGateCleared(Tutorial::TutorialGate gate, float elapsedSeconds);
    static void ReportTutorialUseUI(std::string_view uiElement);

    // ---- economy and perks ----
    // `model` is the payment model's name ("Cash", "Gold", "Perkoin").
    static void ReportGetCurrency(std::string model, int amount, std::string source);
    static void ReportSpendCurrency(std::string model, int amount, std::string source);
    static void ReportBuyPerk(std::string model, int amount);
    static void ReportReceivePerk(const std::string& perkID);
    static void ReportReceivePerkError(const std::string& error);
    static void ReportRedeemPromoCode(const std::string& code, const std::string& error);

    // ---- adverts ----
    // `adType` is the advert type's name ("RewardedVideo", "Interstitial", "Offerwall",
    // "Banner"); an empty placement is reported as "unknown".
    static void ReportClientAdShow(std::string_view adType, std::string_view adTag,
                                   std::string_view adProvider,
                                   std::string_view adProviderVersion);
    static void ReportClientAdError(std::string_view adType, std::string_view adTag,
                                    std::string_view adProvider,
                                    std::string_view adProviderVersion, std::string_view error);
    static void ReportClientAdComplete(std::string_view adType, std::string_view adTag,
                                       std::string_view adProvider,
                                       std::string_view adProviderVersion, bool completed);

    // ---- the prize campaign's commands ----
    static void ReportStartZindleCampaign(const std::string& campaignID);
    static void ReportCancelZindleCampaign(const std::string& campaignID);
    static void ReportClaimZindleCampaign(const std::string& campaignID);
    static void ReportRedeemZindleCampaign(const std::string& campaignID,
                                           const std::string& redemptionCode);

    static std::string_view RestartModeName(GameStateManager::RestartMode mode);
    static std::string_view TutorialGateName(Tutorial::TutorialGate gate);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Engine::Routine StartUp();
};
