#pragma once
// A server-defined house advert: one "ha2_<id>" section of the user dataset, read again at
// every query, with the counters of the "houseAds" section. It answers whether the advert may
// be shown now, what it sells and how long its offer lasts, and reports to the server when it
// was first shown, seen, opened and converted.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/Bundles.h"
#include "data/Skus.h"
#include "game/MatchPersona.h"
#include "platform/engine/Handle.h"
#include "services/Dataset.h"

class PlayerProfile;

class HouseAdDefinition
{
public:
    enum class Location : std::int32_t
    {
        MainScreen = 0,
    };

    static constexpr std::string_view AD_REWARD_ACTION = "adReward";
    static constexpr std::string_view SectionType = "ha2";
    static constexpr std::string_view CountersSection = "houseAds";
    static const std::string& PUBLISHER_PRODUCT_PREFIX();
    static const std::string& MAKER_PRODUCT_PREFIX();

    HouseAdDefinition(std::int32_t id, const Kv4::DataSection& section);

    std::int32_t id = 0;
    std::string imageUrl;
    std::map<std::string, std::string> conditions;
    std::map<std::string, std::string> actions;
    GameRole role = GameRole::None;
    Location location = Location::MainScreen;
    std::int64_t priorityTime = 0;  // ms
    std::string version;
    std::string auxImageUrl;
    float savings = 0;
    std::string dpsDisplay;
    std::string titleAlignment;
    std::string text;
    std::int32_t maxConversions = 2147483647;
    float displayTime = 0;
    bool disabled = false;

    // ---- the advert section ----
    std::int64_t activeFrom() const { return GetLong("fromts"); }
    std::int64_t activeTo() const { return GetLong("tots"); }
    std::int32_t order() const { return static_cast<std::int32_t>(GetLong("order")); }
    std::int64_t timesToShow() const { return GetLong("timesToShow"); }
    std::optional<std::string> GetStr(std::string_view key) const;
    std::int64_t GetLong(std::string_view key) const;

    // ---- the counters section ----
    std::int64_t timesSeen() const { return Counter("seen", IdKey()); }
    std::int64_t timesOpened() const { return Counter("opened", IdKey()); }
    bool opened() const { return timesOpened() > 0; }
    std::int64_t conversions() const { return Counter("conversions", IdKey()); }
    std::int64_t firstShown() const { return Counter("firstShown", IdKey()); }
    std::int64_t lastInstantiated() const { return Counter("lastInstantiated", SectionName()); }

    // The largest value until the advert was first shown; then first shown + priority - now.
    std::int64_t remainingPriorityTime() const;
    std::string localisedText() const;
    bool active() const;
    Constants::ProductBundlePtr Bundle() const;
    Constants::CurrencySKUPtr SKU() const;

    bool IsTimeLimited() const;
    bool IsTimerExpired() const;
    std::chrono::milliseconds TimerRemaining() const;
    bool ValidateForStore() const;
    bool ValidateForAdReward() const;

    // ---- reports to the server ----
    void MarkAsSeen() const;
    void MarkAsOpened() const;
    void UpdateFirstShown() const;
    void OnConverted();

private:
    std::string IdKey() const { return std::to_string(id); }
    std::string SectionName() const { return std::string(SectionType) + "_" + IdKey(); }
    const Kv4::DataSection* Section() const;
    std::int64_t Counter(std::string_view key, const std::string& entry) const;
    void Report(std::string_view command, bool withPrice) const;

    Engine::Handle<Kv4::Dataset> dataset_;
    std::string sectionName_;
};

// Keeps the profile's house adverts (PlayerProfile::HouseAds) in step with the "ha2" sections.
namespace HouseAdLink
{
void OnHouseAdsSectionChange(PlayerProfile& profile, Kv4::SectionChange change,
                             Kv4::DataSection& section);
// Routes the profile's "ha2" section changes and house-advert conversions here.
void InstallProfileHooks();
}  // namespace HouseAdLink
