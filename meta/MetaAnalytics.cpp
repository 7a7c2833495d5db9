#include "meta/MetaAnalytics.h"

#include <array>

#include "data/ZombieDefs.h"
#include "foundation/TimeHelper.h"
#include "meta/PlayerProfile.h"
#include "platform/analytics/Analytics.h"
#include "platform/engine/Format.h"
#include "platform/engine/Time.h"

std::string_view MetaAnalytics::RestartModeName(GameStateManager::RestartMode mode)
{
    static constexpr std::array<std::string_view, 5> kNames = {
        "None", "Continue_Ad", "Continue_Gold", "Continue_Cash", "Die"};
    const auto i = static_cast<std::size_t>(mode);
    return i < kNames.size() ? kNames[i] : "None";
}

void MetaAnalytics::ReportEnterScreen()
{
    Analytics::Event e{"uiEnterScreen", {}};
    e.Add("timeSinceStartup",
          static_cast<std::int64_t>(Engine::Time::realtimeSinceStartupAsDouble() * 1000.0));
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportUIAction(std::string_view uiName, std::string_view uiAction,
                                   std::string_view uiExtra)
{
    constexpr std::size_t kMaxName = 72;
    if (uiName.size() > kMaxName)
    {
        std::size_t cut = uiName.size() - kMaxName;
        // Never start inside a multi-byte character.
        while (cut < uiName.size() && (static_cast<unsigned char>(uiName[cut]) & 0xC0) == 0x80)
        {
            ++cut;
        }
        uiName.remove_prefix(cut);
    }
    Analytics::Event e{"uiAction", {}};
    e.Add("UIAction", std::string(uiAction))
        .Add("UIName", std::string(uiName))
        .Add("UIExtra", std::string(uiExtra));
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportWaveStart(int chapter, int wave)
{
    Analytics::Event e{"waveStart", {}};
    e.Add("chapter", chapter).Add("wave", wave);
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportWaveEnd(int chapter, int wave, int win,
                                  const GameDataManager::WaveData& waveData)
{
    const PlayerProfile* profile = PlayerProfile::instance();
    Analytics::Event e{"waveEnd", {}};
    e.Add("chapter", chapter)
        .Add("wave", wave)
        .Add("win", win)
        .Add("waveTime", Kv4::TimeHelper::now() - waveData.waveStartTimeStamp)
        .Add("waveHeadShotKills", waveData.headKills)
        .Add("waveBodyShotKills", waveData.bodyKills)
        .Add("waveGadgetKills", waveData.gadgetKills)
        .Add("waveVanDamage", waveData.vanDamageTaken)
        .Add("cashDoubleActive",
             std::int32_t{profile != nullptr && profile->HasDoubleCashEnabled() ? 1 : 0})
        .Add("waveXP", waveData.XPEarned);
    int n = 0;
    for (const auto& [gadget, uses] : waveData.gadgetsUsed)
    {
        e.Add(Engine::Format("waveGad{0}ID", n), gadget);
        e.Add(Engine::Format("waveGad{0}Amt", n), uses);
        ++n;
    }
    n = 0;
    for (const auto& [kind, spawned] : waveData.zombiesSpawned)
    {
        const auto def = Constants::FindZombieDef(kind);
        e.Add(Engine::Format("waveZom{0}ID", n), kind);
        e.Add(Engine::Format("waveZom{0}Amt", n), spawned);
        e.Add(Engine::Format("waveZom{0}Hlth", n), std::int32_t{def != nullptr ? def->health : 0});
        ++n;
    }
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportWaveContinue(GameStateManager::RestartMode mode)
{
    Analytics::Event e{"waveContinue", {}};
    e.Add("waveRestartMode", std::string(RestartModeName(mode)));
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportChapterEnd(int chapter, int cash, int gold, int perkoins, int xp)
{
    Analytics::Event e{"chapterEnd", {}};
    e.Add("chapter", chapter)
        .Add("chapter cash", cash)
        .Add("chapter gold", gold)
        .Add("chapter perkoins", perkoins)
        .Add("chapter XP", xp);
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportGetCurrency(std::string model, int amount, std::string source)
{
    Analytics::Event e{"getCurrency", {}};
    e.Add("virtualCurrencyType", std::move(model))
        .Add("virtualCurrencyAmount", amount)
        .Add("virtualCurrencySource", std::move(source));
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportSpendCurrency(std::string model, int amount, std::string source)
{
    Analytics::Event e{"spendCurrency", {}};
    e.Add("virtualCurrencyType", std::move(model))
        .Add("virtualCurrencyAmount", amount)
        .Add("virtualCurrencySource", std::move(source));
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportBuyPerk(std::string model, int amount)
{
    Analytics::Event e{"buyPerk", {}};
    e.Add("virtualCurrencyType", std::move(model)).Add("virtualCurrencyAmount", amount);
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportReceivePerk(const std::string& perkID)
{
    Analytics::Event e{"recievePerk", {}};
    e.Add("perkID", perkID);
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportReceivePerkError(const std::string& error)
{
    Analytics::Event e{"recievePerkError", {}};
    e.Add("clientError", error);
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportToolSelectionShown(
    int chapter, int wave, bool respin,
    const std::vector<std::pair<std::string, std::int32_t>>& tools)
{
    Analytics::Event e{"toolSelectShown", {}};
    e.Add("chapter", chapter).Add("wave", wave).Add("toolRespin", respin ? 1 : 0);
    for (std::size_t i = 0; i < tools.size(); ++i)
    {
        const std::string n = std::to_string(i);
        e.Add("tool" + n + "ID", tools[i].first).Add("tool" + n + "Level", tools[i].second);
    }
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportToolSelectionChoice(int chapter, int wave, const std::string& toolId,
                                              int toolLevel)
{
    Analytics::Event e{"toolSelectChoice", {}};
    e.Add("chapter", chapter).Add("wave", wave).Add("toolID", toolId).Add("toolLevel", toolLevel);
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportToolSelectionUpgrade(int chapter, int wave, bool upgraded,
                                               const std::string& toolId, int toolLevel)
{
    Analytics::Event e{"toolSelectUpgrade", {}};
    e.Add("chapter", chapter)
        .Add("wave", wave)
        .Add("toolUpgraded", upgraded ? 1 : 0)
        .Add("toolID", toolId)
        .Add("toolLevel", toolLevel);
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportDeviceRestriction(DeviceRestrictionType reason)
{
    Analytics::Event e{"deviceRestriction", {}};
    e.Add("reason", std::string(reason == DeviceRestrictionType::DeviceLimitReached
                                    ? "DeviceLimitReached"
                                    : "OtherDevice"));
    Analytics::Service::Send(std::move(e));
}

void MetaAnalytics::ReportOpenURL(std::string url)
{
    Analytics::Event e{"openURL", {}};
    e.Add("UIAction", std::move(url));
    Analytics::Service::Send(std::move(e));
}

namespace
{
void ReportZindle(std::string name, const std::string& campaignID)
{
    Analytics::Event e{std::move(name), {}};
    e.Add("zindleCampaignID", campaignID);
    Analytics::Service::Send(std::move(e));
}
}  // namespace

void MetaAnalytics::ReportStartZindleCampaign(const std::string& campaignID)
{
    ReportZindle("zindleStartCampaign", campaignID);
}

void MetaAnalytics::ReportCancelZindleCampaign(const std::string& campaignID)
{
    ReportZindle("zindleCancelCampaign", campaignID);
}

void MetaAnalytics::ReportClaimZindleCampaign(const std::string& campaignID)
{
    ReportZindle("zindleClaimCampaign", campaignID);
}

void MetaAnalytics::ReportRedeemZindleCampaign(const std::string& campaignID,
                                               const std::string& redemptionCode)
{
    Analytics::Event e{"zindleRedeemCampaign", {}};
    e.Add("zindleCampaignID", campaignID).Add("zindleRedemptionCode", redemptionCode);
    Analytics::Service::Send(std::move(e));
}
