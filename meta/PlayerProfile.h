#pragma once
// The player's server-kept record on the client: currencies, experience, energy and the other
// economy timers, chapter progress, inventory, purchases, missions, perks and prize campaigns,
// with the device's audio and control settings and the developer switches. It mirrors the
// "user data" dataset: the section loaders rebuild the fields on every section change, and
// every economy action is a named server command whose effects come back as sections.
//
// [SECTIONS] records | statics | fields | queries | commands | section mirror | engine

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "data/GameData.h"
#include "data/InventoryItem.h"
#include "data/Skus.h"
#include "foundation/DateTime.h"
#include "foundation/ObscureData.h"
#include "foundation/ParseNode.h"
#include "meta/Inbox.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "services/Dataset.h"
#include "services/ServerConnection.h"

class PlayerProfile;
class HouseAdDefinition;

// What a chapter run earned, as the game data keeps it while the run lasts.
struct PlayerProfileRunResults
{
    std::int32_t earnedCash = 0;
    std::int32_t earnedGold = 0;
    std::int32_t earnedXP = 0;
    std::int32_t totalBodyKills = 0;
    std::int32_t totalGadgetKills = 0;
    std::int32_t totalHeadKills = 0;
    std::int32_t vanHealth = 0;
    std::int32_t vanMaxHealth = 0;
    std::vector<float> starsThresholds;
};

// Where the parts of the meta game that read more of the record, and the outside services,
// attach to the profile. Each is optional; an empty one is passed over.
struct PlayerProfileHooks
{
    // House adverts ("ha2" sections).
    std::function<void(PlayerProfile&, Kv4::SectionChange, Kv4::DataSection&)> houseAdChange;
    // A purchase that a house advert led to has completed.
    std::function<void(const HouseAdDefinition&, const Constants::StoreReceiptPtr&)> houseAdConverted;
    // The advertising service's pending offerwall gold, and clearing it once credited.
    std::function<std::int32_t()> pendingOfferwallReward;
    std::function<void()> resetOfferwallReward;
    // The install-attribution link handler: the code of the stored promo link, and forgetting
    // the link once it has been tried.
    std::function<std::optional<std::string>()> promoLinkCode;
    std::function<void()> resetPromoLink;
    // The busy modal of the menus, shown (true) while a command is under way.
    std::function<void(bool)> communicatingModal;
    // The tutorial manager: the bound dataset, and the cleared-gate mask.
    std::function<void(Kv4::Dataset*)> tutorialDataset;
    std::function<void(std::int32_t)> clearedTutorialGates;
    // Analytics.
    std::function<void()> reportMetagameInitialised;
    std::function<void()> on25RoundsPlayed;
    // A currency spent: payment model name ("Cash", "Gold"), amount, what for.
    std::function<void(const std::string&, std::int32_t, const std::string&)> reportSpendCurrency;
    // Moving the record to another account: user id, token, result.
    std::function<void(const std::string&, const std::string&, std::function<void(bool)>)>
        switchProfile;
    // The chapter-run state of the game data: what the run earned and the van's health. Empty
    // while no run is kept.
    std::function<std::optional<PlayerProfileRunResults>()> chapterRun;
    // The scavengers' health as a share of their full health; empty while there are none.
    std::function<std::optional<float>()> scavengersNormalisedHp;
    // Whether the tool table holds that tool id at that level (the row index of its id).
    std::function<bool(const std::string& id, std::int32_t level)> toolExists;
};

namespace Constants
{
class ChapterDef;
class MissionRankDef;
class AdBoostDef;
class PassiveIncomeDef;
}  // namespace Constants

class PlayerProfile : public Engine::Component,
                      public Constants::PlayerInventory,
                      public GameDataProfile
{
public:
    // ---- [records] ----
    struct ChapterInfo
    {
        ChapterInfo() = default;
        ChapterInfo(std::int32_t timesPlayed, bool completed, std::int32_t maxStars,
                    Kv4::DateTime lastPlayedTime)
            : timesPlayed(timesPlayed),
              completed(completed),
              maxStars(maxStars),
              lastPlayedTime(lastPlayedTime)
        {
        }
        std::int32_t timesPlayed = 0;
        bool completed = false;
        std::int32_t maxStars = 0;
        Kv4::DateTime lastPlayedTime;
    };

    class MetaInventoryItem : public InventoryItem
    {
    public:
        explicit MetaInventoryItem(std::int32_t slot) : slot(slot) {}
        Constants::CommodityPtr commodity() const override { return commodity_; }
        std::int32_t amount() const override { return amount_; }
        std::int32_t totalPurchased() const override { return totalPurchased_; }
        std::int32_t totalConsumed() const override { return totalConsumed_; }
        void SetCommodity(Constants::CommodityPtr c) { commodity_ = std::move(c); }
        void SetAmount(std::int32_t v) { amount_ = v; }
        void SetTotalPurchased(std::int32_t v) { totalPurchased_ = v; }
        void SetTotalConsumed(std::int32_t v) { totalConsumed_ = v; }

        std::int32_t slot;

    private:
        Constants::CommodityPtr commodity_;
        std::int32_t amount_ = 0;
        std::int32_t totalPurchased_ = 0;
        std::int32_t totalConsumed_ = 0;
    };

    struct BundleMapping
    {
        std::string LinkedIAP;
        std::map<std::string, std::string> MappedPIDs;
        void Read(const Kv4::DataSection& section);
    };

    struct IAPHistory
    {
        std::string sku;
        std::string ReceiptName;
        Kv4::DateTime PurchaseDate;
        std::string ID;
        std::string CurrencyCode;
        float PriceAmount = 0;
        float PriceGBP = 0;
    };

    struct Stats
    {
        static constexpr std::array<std::string_view, 17> kNames = {
            "played",           "playedSniper",      "nicknameChanges", "goldLifetime", "goldMax",
            "goldSpent",        "goldBought",        "cashLifetime",    "cashMax",      "cashSpent",
            "cashCareerStolen", "customersLifetime", "customersMax",    "headShots",    "kills",
            "sniperRounds",     "rifleChange"};
        std::map<std::string, std::int64_t, std::less<>> AllStats;
        std::int64_t GetStat(std::string_view name) const;
    };

    struct ZindleCampaign
    {
        std::string id;
        std::string rewardName;
        std::string redemptionCode;
        std::string redemptionURL;
        std::string keyImageURL;
        std::string winningMessage;
        bool redeemed = false;
    };

    struct MissionStat
    {
        std::int32_t initialValue = 0;
        std::int32_t currentValue = 0;
        std::map<std::string, std::int32_t> currentDetails;
    };

    // ---- [statics] ----
    static PlayerProfile* instance() { return instance_.get(); }
    static inline bool initialized = false;
    bool profileInitialized() const override { return initialized; }
    static inline Kv4::ListenerList<PlayerProfile&> profileChangeCallback;
    static inline Kv4::ListenerList<> onIAPHistoryChanged;
    static inline Kv4::ListenerList<> OnMissionProgress;
    static inline Kv4::ListenerList<> OnMissionComplete;
    static inline Kv4::ListenerList<const ZindleCampaign&> OnLoadZindleCampaign;
    static inline Kv4::ListenerList<> OnLoadZindleProfile;
    static inline PlayerProfileHooks hooks;

    static constexpr std::array<std::string_view, 3> CurrencySlots = {"currency", "currency1",
                                                                      "currency2"};
    static constexpr std::array<std::string_view, 3> CostSlots = {"cost", "cost1", "cost2"};

    static constexpr std::string_view GadgetSectionPrefix = "gadget";
    static constexpr std::string_view ProfileSection = "profile";
    static constexpr std::string_view TemporaryStatsSection = "tempStats";
    static constexpr std::string_view DeviceSectionPrefix = "device";
    static constexpr std::string_view MessageSectionPrefix = "message";
    static constexpr std::string_view IAPSectionPrefix = "iap";
    static constexpr std::string_view StatsSection = "stats";
    static constexpr std::string_view DevSettingsSection = "devSettings";
    static constexpr std::string_view TutorialsSection = "tutorials";
    static constexpr std::string_view HouseAdSectionPrefix = "ha2";
    static constexpr std::string_view IAPOfferPrefix = "iapoffer";
    static constexpr std::string_view MissionsSection = "missions";
    static constexpr std::string_view MissionDataSectionPrefix = "missionStat";
    static constexpr std::string_view PerksSectionPrefix = "perks";
    static constexpr std::string_view ChapterSectionPrefix = "chapter";
    static constexpr std::string_view ZindleCampaignPrefix = "zindleCampaign";
    static constexpr std::string_view UserDataName = "user data";

    PlayerProfile() { InitPerks(); }
    ~PlayerProfile() override;
    PlayerProfile(const PlayerProfile&) = delete;
    PlayerProfile& operator=(const PlayerProfile&) = delete;

    // ---- [fields] ----
    // Device settings.
    float masterVolume = 0;
    float musicVolume = 0;
    float sfxVolume = 0;
    bool vibrationEnabled = false;
    float tapSensitivity = 0;
    float lookSensitivity = 0;
    bool seenTou = false;
    std::string _deviceSectionName;

    // Developer switches.
    bool unlockedAllChapters = false;
    bool noTimeLimit = false;
    bool disableAutoSignIn = false;
    bool debugCollisions = false;
    bool bypassRecoil = false;
    bool simpleRaycast = false;
    std::optional<std::string> fakeRegionCode;
    bool show3DRifle = false;
    bool zombiesRunAtVan = false;

    std::string rifleID = "r_start";
    std::int32_t rifleLevel = 0;

    // Account and economy.
    bool accountEnabled = false;
    std::optional<std::string> nick;
    bool nickChosen = false;
    std::int32_t xp = 0;
    std::int32_t gold = 0;
    std::int32_t prevGold = 0;
    std::int64_t cash = 0;
    std::int64_t prevCash = 0;
    std::int32_t perkoins = 0;
    std::int64_t lifetimeCash = 0;
    std::int32_t lifetimeGold = 0;
    std::int32_t lifetimeIaps = 0;
    std::int32_t faqViews = 0;
    bool gdprOptOut = false;
    std::int32_t gdprTermsVer = 0;
    Kv4::DateTime rankingBlacklistExpiry;
    std::int32_t energy = 0;
    Kv4::DateTime lastEnergyRefillTime;
    std::int32_t doubleCashBonusStack = 0;
    Kv4::DateTime lastDoubleCashAdActivatedTime;
    Kv4::DateTime lastPassiveIncomeGoldClaimTime;
    Kv4::DateTime lastPassiveIncomeCashClaimTime;
    std::int32_t adBoosts = 0;
    Kv4::DateTime lastAdBoostTime;
    std::map<std::string, std::int64_t> skuLastPurchaseTimestamps;
    bool hasNoAds = false;
    bool showUpgradePopup = false;
    std::int32_t lastPlayedChapterId = 0;
    std::optional<std::string> zindleCampaignID;
    Kv4::DateTime zindleCompletionTime;
    bool zindleCampaignPopupShown = false;

    // Collections and derived state.
    std::map<std::int32_t, std::shared_ptr<MetaInventoryItem>> inventory;
    std::map<std::int32_t, std::shared_ptr<InboxMessage>> InboxMessages;
    std::map<std::int32_t, std::shared_ptr<PromoCodeMessage>> PromoCodeMessages;
    std::map<std::int32_t, std::shared_ptr<Message>> _reviewMessages;
    std::int32_t InboxUnreadCount = 0;
    std::map<std::int64_t, IAPHistory> IAPHistoryEntries;
    // One mapping per offer, shared by both maps, so that a change of the offer shows through
    // its product id as well.
    std::map<std::int32_t, std::shared_ptr<BundleMapping>> _iapBundleByID;
    std::map<std::string, std::shared_ptr<const BundleMapping>, std::less<>> _iapBundleByPID;
    std::optional<Stats> stats;
    std::map<std::string, std::string> abTests;
    // The server's house adverts by id.
    std::map<std::int32_t, std::shared_ptr<HouseAdDefinition>> HouseAds;
    std::int32_t clearedTutorialGates = 0;
    std::map<std::string, ChapterInfo> _chapters;
    std::map<std::string, ZindleCampaign> zindleCampaigns;
    // The campaign ids in the order their records were first added.
    std::vector<std::string> zindleCampaignOrder;

    std::int32_t MissionPoints = 0;
    std::int32_t MissionRank = 0;
    std::vector<std::int32_t> activeMissions;
    std::vector<std::int32_t> unseenMissions;
    std::map<std::int32_t, MissionStat> missionStats;
    // Snapshots taken before a reload; an empty list is a snapshot too, unlike none.
    std::optional<std::string> prevActive;
    std::optional<std::string> prevUnseen;
    std::int32_t selectedRank = 0;
    std::int32_t lastMissionRank = -1;
    std::vector<std::shared_ptr<Constants::MissionRankDef>> availableRanks;
    std::map<std::int32_t, std::shared_ptr<Constants::MissionRankDef>> availableRanksHash;
    std::shared_ptr<Constants::MissionRankDef> NextRank;
    std::int32_t CurrentRankBasePoints = 0;

    std::string perkTableID;
    std::vector<std::int32_t> perkTableDraws;
    std::map<std::string, std::int32_t> perksAwarded;
    std::map<std::string, std::array<float, 2>> cachedMaxPerkBonusesPerClass;

    bool PurchasingIAP = false;
    Kv4::ListenerList<const std::string&> OnErrorCodeReceived;
    bool _ready = false;
    bool _redeemingPromoCode = false;
    std::int64_t _lastRoundsPlayed = -1;

    // ---- [device settings] (PlayerProfileSettings.cpp) ----
    // Writes into the last loaded device section; nothing without one.
    void SetDevicePreference(std::string_view item, bool flag);
    void SetDevicePreference(std::string_view item, float value);
    void SetVibrationEnabled(bool enabled);
    // Fades the music towards on or off over 0.2 s; the field follows once the fade is over.
    Engine::RoutineHandle SetMusicEnabled(bool enabled);
    Engine::RoutineHandle SetSfxEnabled(bool enabled);
    // From the device section, so they answer at once after a setter.
    bool GetMusicEnabled() const;
    bool GetSoundEnabled() const;

    // ---- [queries] ----
    // The bound dataset, or null while it is missing or not ready.
    Kv4::Dataset* userData() const;
    std::string publicID() const;
    // The public id as a 32-bit decimal number; nothing when it is not one.
    std::optional<std::int32_t> PublicIdAsInt();
    Kv4::DataSection* savedGameData() const;
    // The first slot (in slot order) holding that product; 0 and nothing when none.
    std::int32_t FindInventorySlot(std::string_view productId,
                                   std::shared_ptr<InventoryItem>& item) const override;
    std::int32_t FindInventorySlot(const Constants::Commodity& commodity,
                                   std::shared_ptr<InventoryItem>& item) const;
    const ChapterInfo* GetChapter(std::int32_t chapterId) const;
    // The bundle offer linked to a store product id, or null.
    const BundleMapping* FindIAPOffer(std::string_view bundleID) const;
    void SwitchAccount(const std::string& userId, std::function<void(bool)> callback);

    // Perk totals, kept masked.
    void InitPerks();
    float perkRifleDMGIncrease() { return perks_.GetFloat(slotDamage_); }
    float perkRifleFireRateIncrease() { return perks_.GetFloat(slotFireRate_); }
    float perkRifleAccuracyIncrease() { return perks_.GetFloat(slotAccuracy_); }
    float perkRifleCritChanceIncrease() { return perks_.GetFloat(slotCritChance_); }
    float perkRifleCritMultIncrease() { return perks_.GetFloat(slotCritMult_); }
    float perkRifleReloadTimeDecrease() { return perks_.GetFloat(slotReload_); }
    std::int32_t perkRifleAmmoIncrease() { return perks_.GetInt(slotAmmo_); }
    float perkRifleShotTimeDecrease() { return perks_.GetFloat(slotShotTime_); }
    std::int32_t perkVanHPIncrease() { return perks_.GetInt(slotVanHp_); }
    float perkVanRegenHPIncrease() { return perks_.GetFloat(slotVanRegen_); }
    // The class's total, or with `maxedOut` its maximum; a float total in percent with
    // `asPercentage`. The combined critical class and unknown classes answer 0.
    float GetPerkTotal(std::string_view perkClass, bool maxedOut, bool asPercentage);
    // What each number of the class's value adds up to over every entry of every perk table;
    // kept until the perks are read again.
    const std::array<float, 2>& GetMaxPerkBonusPerClass(std::string_view perkClass);
    // For text formatting: one total, or for the combined critical class the chance and the
    // multiplier.
    std::vector<float> GetPerkTotalAsArray(std::string_view perkClass, bool maxedOut,
                                           bool asPercentage);
    std::vector<float> GetMaxPerkBonusPerClassAsArray(std::string_view perkClass);
    bool HasCollectedAllPerks() const;
    bool HasEnoughGoldToPurchasePerk() const;
    bool CanPurchaseNextPerk() const;

    // ---- [commands] ----
    using ResultMap = Kv4::Dataset::ResultMap;
    // The reply's "errCode"; with `showPopup`, an error code is also raised to
    // OnErrorCodeReceived.
    std::string GetErrorCode(const ResultMap& recv, bool showPopup);
    static bool TryGetServerReportedCost(const ResultMap& recv, std::int32_t& cashSpent,
                                         std::int32_t& goldSpent);
    template <class T>
    static T ParseFromResponse(const ResultMap& recv, std::string_view name,
                               const std::function<T(const Kv4::ParseNode&)>& convert)
    {
        const auto it = recv.find(name);
        return it == recv.end() ? T{} : convert(it->second);
    }
    template <class T>
    static void ParseListFromResponse(const ResultMap& recv, std::string_view name,
                                      std::vector<T>& result,
                                      const std::function<T(const Kv4::ParseNode&)>& convert)
    {
        result.clear();
        const auto it = recv.find(name);
        if (it == recv.end() || !it->second.IsList())
        {
            return;
        }
        for (const Kv4::ParseNode& node : it->second.Children())
        {
            if (node.token != Kv4::ParseToken::Comma)
            {
                result.push_back(convert(node));
            }
        }
    }
    using DictValue =
        std::variant<std::monostate, std::string, std::int64_t, double, Kv4::ParseTree>;
    // An object's members in order (a vector keeps the order; names are unique in a reply).
    static std::vector<std::pair<std::string, DictValue>> ParseToDict(
        const Kv4::ParseNode::List& nodes);
    static void ResolveRewardsResponse(const ResultMap& recv, std::int32_t& newGold,
                                       std::int32_t& newCash,
                                       std::map<Constants::CommodityPtr, std::int32_t>& items);

    // ---- [run begin and end] ----
    using SuccessCallback = std::function<void(bool success)>;
    using RequestGameEndResults =
        std::function<void(bool success, std::int32_t cash, std::int32_t gold,
                           std::int32_t perkoins, std::int32_t xp, std::int32_t stars)>;
    using OnPaidForContinue = std::function<void(bool success)>;
    void RequestGameBegin(std::int32_t chapterId, SuccessCallback callback);
    void RequestResetChapterCooldown(std::int32_t chapterId, SuccessCallback callback);
    void RequestGameEnd(std::int32_t chapterId, bool completed, RequestGameEndResults results);
    void PayForContinue(Constants::PaymentModel paymentModel, const Constants::ChapterDef& chapter,
                        OnPaidForContinue onPaid);
    void RequestDoubleCashBonus(SuccessCallback callback);
    void RequestDoubleCashBonusAtGameEnd(
        std::function<void(bool success, std::int32_t cash)> callback);
    std::int32_t GetCurrentStarsForVanHp(bool completed) const;
    std::int32_t GetCurrentStarsForScavengerHp(bool completed) const;
    // The thresholds of the current run's chapter; 1 star when none is reached.
    static std::int32_t StarsForNormalisedProgress(float normalisedHp);

    // ---- [energy] ----
    std::chrono::milliseconds GetTimeToNextEnergyRefill() const;
    // "gold" or "ad".
    void RequestEnergyRefill(SuccessCallback callback, const std::string& currency);
    void RequestRefreshEnergy(SuccessCallback callback);

    // ---- [double cash and passive income] ----
    std::chrono::milliseconds GetTimeSinceLastDoubleCashOfferActivation() const;
    bool HasDoubleCashEnabled() const;
    std::chrono::milliseconds GetDoubleCashOfferTimeLeft() const;
    static std::int32_t GetDoubleCashMaxStack();
    bool HasReachedDoubleCashMaxStack() const;
    float GetDoubleCashCurrentBonus() const;
    float GetDoubleCashNextBonus() const;
    float GetCurrentPassiveIncomeRate(Constants::PaymentModel currency) const;
    std::int32_t GetCurrentMaxPassiveIncome(Constants::PaymentModel currency) const;
    bool IsPassiveIncomeEnabled(Constants::PaymentModel currency) const;
    bool IsPassiveIncomeEnabled() const;
    std::int32_t GetClaimablePassiveIncome(Constants::PaymentModel currency) const;
    bool HasClaimablePassiveIncome() const;
    std::chrono::milliseconds TimeLeftForNextPassiveIncome(Constants::PaymentModel currency) const;
    void ClaimPassiveIncome(Constants::PaymentModel currency, SuccessCallback callback);

    // ---- [chapter progress and player level] ----
    std::int32_t GetChapterTimesPlayed(const Constants::ChapterDef& chapter) const;
    Kv4::DateTime GetLastChapterPlayTime(const Constants::ChapterDef& chapter) const;
    std::chrono::milliseconds GetChapterCoolDownTimeLeft(
        const Constants::ChapterDef& chapter) const;
    bool IsChapterCoolingDown(const Constants::ChapterDef& chapter) const;
    std::int32_t GetTotalStarsEarned() const;
    bool IsChapterUnlocked(std::int32_t chapterID) const;
    std::int32_t GetLastChapterUnlocked() const;
    bool HasCompletedFTUE() const;
    std::int32_t GetCurrentPlayerLevel() const;
    std::int32_t GetXpLeftForNextLevel() const;
    std::int32_t GetXpRequiredForNextLevel() const;

    // ---- [ad boosts and ad-free status] ----
    std::shared_ptr<Constants::AdBoostDef> GetCurrentAdBoostDef() const;
    std::int32_t GetMaxAdBoosts() const;
    std::int32_t GetComputedAdBoostCount() const;
    std::chrono::milliseconds GetTimeToNextAdBoost() const;
    void ClaimAdBoost(bool boost, std::function<void(bool success, std::int32_t reward)> callback);
    bool HasDisabledAds() const;

    // ---- [store] (PlayerProfileStore.cpp) ----
    // The item, whether the player cancelled, and an error text (none on success).
    using CurrencyPurchaseDelegate = std::function<void(
        const Constants::CurrencySKUPtr& sku, bool userCancelled, const std::optional<std::string>& error)>;
    using StoreCallback = std::function<void(const std::string& error)>;
    bool CanAffordSku(const Constants::CurrencySKU& sku) const;
    void BuySKU(const Constants::CurrencySKUPtr& sku, StoreCallback callback);
    // `referrer` is the house advert that led to the purchase, or none.
    void BuyIAP(const Constants::CurrencySKUPtr& sku, const HouseAdDefinition* referrer,
                CurrencyPurchaseDelegate callback);
    void OnPurchaseCompleted(const HouseAdDefinition* referrer,
                             const Constants::StoreReceiptPtr& receipt);
    void UnlockGadget(const Constants::Commodity& gadget, bool permitGold, StoreCallback callback);
    Kv4::DateTime GetLastPurchaseDateForSku(const Constants::CurrencySKU& sku) const;
    std::chrono::milliseconds GetSkuCoolDownTimeLeft(const Constants::CurrencySKU& sku) const;
    bool IsSkuCoolingDown(const Constants::CurrencySKU& sku) const;

    // ---- [tools and wheel] ----
    // A tool of an offer: its id and its level (the row index among the id's rows).
    struct ToolChoice
    {
        std::string id;
        std::int32_t level = 0;
        bool operator==(const ToolChoice&) const = default;
    };
    using ToolsCallback =
        std::function<void(const std::string& error, const std::vector<ToolChoice>& tools)>;

    class SegmentDefinition
    {
    public:
        enum class SegmentType : std::int32_t
        {
            Cash = 0,
            Gold = 1,
            Tool = 2,
        };
        std::int32_t id = 0;
        std::int32_t weight = 0;
        SegmentType type = SegmentType::Cash;
        std::string customData;

        std::int32_t Id() const { return id; }
        std::int32_t Weight() const { return weight; }
        SegmentType Type() const { return type; }
        const std::string& ToolId() const { return customData; }
        // The custom text as a whole number; 0 (logged) when it is not one.
        std::int32_t Amount() const;
    };
    using SegmentPtr = std::shared_ptr<SegmentDefinition>;

    class WheelDefinition
    {
    public:
        WheelDefinition() = default;
        void Add(SegmentPtr segment) { segments_.push_back(std::move(segment)); }
        std::int32_t GetSegmentCount() const { return static_cast<std::int32_t>(segments_.size()); }
        std::int32_t GetSegmentIndex(std::int32_t selectedID) const;
        SegmentPtr GetSegmentByID(std::int32_t id) const;
        SegmentPtr GetSegmentByIndex(std::int32_t index) const;
        void RemoveSegmentByID(std::int32_t id);

    private:
        std::vector<SegmentPtr> segments_;
    };

    bool canRespinTools = false;
    std::optional<std::vector<ToolChoice>> lastTools;
    bool canRespinWheel = false;

    void RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx, bool vanHealthFull,
                          ToolsCallback cb);
    void RequestToolRespin(std::int32_t chapterId, const std::string& hordeId, std::int32_t waveIdx,
                           bool vanHealthFull, ToolsCallback cb);
    void RequestToolRespinViaAd(const std::string& hordeId, std::int32_t waveIdx,
                                bool vanHealthFull, ToolsCallback cb);
    void ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx, bool wantsUpgrade,
                           bool viaCash, SuccessCallback cb);
    void RequestWheelSegments(
        const std::string& hordeId, std::int32_t waveIndex,
        std::function<void(std::optional<WheelDefinition> wheel, std::int32_t selected)> cb);
    // "gold" or "ad".
    void RequestWheelRespin(const std::string& respinType,
                            std::function<void(std::int32_t selected)> cb);
    static void RequestToolSpinCheat(const ToolsCallback& cb);
    static WheelDefinition ResolveWheelSegmentsResponse(const ResultMap& recv);

    // ---- [inbox] ----
    using ClaimItemsResponse =
        std::function<void(const std::string& error, std::int32_t gold, std::int32_t cash,
                           const std::map<Constants::CommodityPtr, std::int32_t>& items)>;
    using DeleteMessageCallback = std::function<void()>;
    using MessagePtr = std::shared_ptr<Message>;
    void LoadMessage(Kv4::DataSection& section);
    void DeleteLocalMessage(std::int32_t messageId);
    void ClaimItems(const MessagePtr& message, ClaimItemsResponse callback);
    // The id is not used.
    void ClaimItems(std::int32_t id, const std::vector<MessagePtr>& messages,
                    ClaimItemsResponse callback);
    void ClaimAllItems(ClaimItemsResponse callback);
    // The code is not used.
    void ClaimAllPromoItems(const std::string& code, ClaimItemsResponse callback);
    void DeleteMessage(const MessagePtr& message, DeleteMessageCallback callback);
    void DeleteMessages(const std::vector<MessagePtr>& messages, DeleteMessageCallback callback);
    // Marks the message read in its section; the mark reaches the server with the next
    // exchange.
    void ReadMessage(const MessagePtr& message);

    // ---- [nickname] ----
    using RenamePlayerDelegate =
        std::function<void(const std::string& error, const std::string& result)>;
    static bool IsAcceptableNickname(std::string_view nick);
    void SetDefaultNickname();
    void RenamePlayer(const std::string& newNick, bool isDefault, RenamePlayerDelegate callback);

    // ---- [inventory] ----
    std::int32_t GetAvailableItems(const Constants::Commodity& commodity) const;
    using InventoryFilter = std::function<bool(const MetaInventoryItem&)>;
    // Every slot passing the filter (all without one), replacing entries of the same slot.
    void GetInventoryItems(std::map<std::int32_t, std::shared_ptr<MetaInventoryItem>>& items,
                           const InventoryFilter& filter) const;

    // ---- [developer switches and commands] ----
    // These change the server's copy; the field follows when the section comes back.
    void SetUnlockAllChapters(bool v);
    void SetNoTimeLimit(bool v);
    void SetDisableAutoSignIn(bool v);
    // These take effect at once.
    void SetDebugCollisions(bool v);
    void SetBypassRecoil(bool v);
    void SetSimpleRaycast(bool v);
    using DevCallback = std::function<void(const std::string&)>;
    void DevAwardLevel(DevCallback cb);
    void DevAwardCurrency(const std::string& method, std::int32_t amount, DevCallback cb);
    void DevAwardCash(std::int32_t amount, DevCallback cb);
    void DevAwardGold(std::int32_t amount, DevCallback cb);
    void DevAwardXP(std::int32_t amount, DevCallback cb);
    void DevAwardPerkoins(std::int32_t amount, DevCallback cb);
    void DevConvertPerkToPerkoins(DevCallback cb);
    void DevAwardGear(const std::string& gear, DevCallback cb);
    void DevAwardGear(const std::vector<std::string>& items, DevCallback cb);
    void DevResetUser(DevCallback cb);
    void DevSkipTutorials(DevCallback cb);
    void DevResetEnergy(std::function<void()> cb);
    void DevMaxOutPerks(std::function<void()> cb);

    // ---- [rankings and advert rewards] ----
    enum class RankingView : std::int32_t
    {
        Top = 0,
        FocusUser = 1,
    };
    using RankingRetrievalDelegate =
        std::function<void(const std::string& error, const std::string& tableName,
                           const std::string& token, const ResultMap& values)>;
    using MyRankRetrievalDelegate =
        std::function<void(const std::string& error, std::int32_t rank, std::int32_t total)>;
    using RewardsMap = std::map<Constants::CommodityPtr, std::int32_t>;
    using WatchedAdRewardsHandler = std::function<void(const std::optional<RewardsMap>& rewards)>;
    using AdOfferwallRewardsHandler = WatchedAdRewardsHandler;
    void RetrieveRankingTable(const std::string& tableName, const std::string& token,
                              RankingView mode, std::int32_t maxResults, bool getRelatedClans,
                              RankingRetrievalDelegate callback);
    void RetrieveMemberRankings(const std::string& tableName, const std::string& token,
                                const std::vector<std::string>& ids,
                                RankingRetrievalDelegate callback);
    void RetrieveMyRank(const std::string& tableName, MyRankRetrievalDelegate callback);
    void AdVideoWatched(const std::string& placementID, WatchedAdRewardsHandler cb);
    void AdVideoDeclined(std::function<void()> cb);
    void ClaimOfferwallReward(const std::string& placementID, AdOfferwallRewardsHandler cb);

    // ---- [promo codes and deep links] ----
    // Redeems a stored promo link at the end of an update, unless a gift is still unclaimed.
    void CheckDeepLink();
    // Calls back with the error, empty on success.
    void RedeemPromoCode(const std::string& code, std::function<void(const std::string&)> callback);
    void RefreshTransactionQueue(std::function<void()> callback);
    // Forgets the stored promo link and keeps the outcome of the last redemption.
    void SetDeepLinkStatus(const std::string& status);
    static std::string GetDeepLinkStatus();

    // ---- [review request and help pages] ----
    bool RequestReview() const { return !_reviewMessages.empty(); }
    void OnAcknowledgedReviewRequest(bool agreed);
    void LaunchReview(bool native);
    void DevClearUserReview(std::function<void()> callback);
    void OnOpenFAQ();
    void SetUpgradePopupSeen();

    // ---- [missions] (PlayerProfileMissions.cpp) ----
    const std::vector<std::int32_t>& ActiveMissions() const { return activeMissions; }
    const std::vector<std::int32_t>& UnseenMissions() const { return unseenMissions; }
    std::int32_t SelectedRank() const { return selectedRank; }
    const std::vector<std::shared_ptr<Constants::MissionRankDef>>& AvailableRanks() const
    {
        return availableRanks;
    }
    std::int32_t ActiveMissionsCount() const;
    std::int32_t UnseenMissionsCount() const;
    // Zeros (logged) for a mission the server keeps no statistic of.
    MissionStat GetMissionStat(std::int32_t id) const;
    std::int32_t GetMissionProgressAtMatchStart(std::int32_t id) const;
    // The server's progress, or with the run's tracker of the mission what the run adds to it.
    std::int32_t GetMissionProgress(std::int32_t id) const;
    // Slots count from 1.
    void SkipMission(std::int32_t slot, SuccessCallback cb);
    void MarkAsSeen(std::int32_t slot, SuccessCallback cb);
    // Only a reached rank, or 0 to show no title.
    void SetSelectedRank(std::int32_t rank, SuccessCallback cb);
    std::string GetSelectedTitle() const;
    void OnMissionsChanged();
    void ReloadRankData();
    // Mission ids joined with "-", as the snapshots of the lists keep them.
    static std::string JoinIds(const std::vector<std::int32_t>& ids);
    void OnMissionRankChanged(std::int32_t oldRank, std::int32_t newRank);

    // ---- [Zindle campaign] (PlayerProfileZindle.cpp) ----
    void StartZindleCampaign(const std::string& campaignID, std::function<void()> onDone);
    void CancelZindleCampaign(const std::string& campaignID, std::function<void()> onDone);
    // Calls back with the command's error, empty on success.
    void ClaimZindleCampaign(std::function<void(const std::string&)> onDone);
    void RedeemZindleCampaign(const std::string& campaignID, const std::string& redemptionCode,
                              std::function<void()> onDone);
    void ReportSeenZindleCampaignPopup();
    bool inZindleCampaign() const { return zindleCampaignID && !zindleCampaignID->empty(); }
    const ZindleCampaign* GetZindleCampaign(const std::string& campaignID) const;
    bool IsZindleCampaignActive() const;
    bool IsActiveZindleCampaignComplete() const;
    bool HaveUnredeemedZindleLoot() const;
    // In the order the records were first added.
    const ZindleCampaign* GetUnredeemedZindle() const;

    // ---- [section mirror] ----
    void OnSectionChange(Kv4::SectionChange change, Kv4::DataSection* section);

    // ---- [engine] ----
    // The application gained or lost focus.
    void OnApplicationFocus(bool focus);

protected:
    void Awake() override;
    void Start() override;
    // Follows the platform's focus events.
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Routine Startup();
    Engine::Routine RampMasterVolume(float target);
    void LoadCachedSettings();
    Kv4::Dataset* FindUserData() const;
    // Queues a command on the bound dataset; without one the result is an error at once.
    void Send(std::string_view command, Kv4::Dataset::FillParamsCallback fill,
              Kv4::Dataset::ResultCallback result);
    void SpinCallback(const std::string& error, const ResultMap& recv, const ToolsCallback& cb);
    Kv4::Dataset::ResultCallback ToolsResult(ToolsCallback cb);
    Kv4::Dataset::ResultCallback ClaimResult(ClaimItemsResponse callback, std::string command);

    void LoadProfile(Kv4::DataSection& s);
    void LoadZindle(Kv4::DataSection& s);
    void LoadSettings(Kv4::DataSection& s);
    void LoadDevSettings(Kv4::DataSection& s);
    void LoadInventoryItem(Kv4::DataSection& s);
    void LoadChapter(Kv4::DataSection& s);
    void LoadStats(Kv4::DataSection& s);
    void LoadIAPHistory(Kv4::DataSection& s);
    void LoadClearedTutorials(Kv4::DataSection& s);
    void LoadIAPOffer(Kv4::DataSection& s, bool firstLoad);
    void DeleteIAPOffer(Kv4::DataSection& s);
    void LoadTuning(Kv4::DataSection& s);
    void LoadMissions(Kv4::DataSection& s);
    void LoadMissionDataSection(Kv4::DataSection& s);
    void LoadPerks(Kv4::DataSection& s);
    void LoadZindleCampaign(Kv4::DataSection& s);
    bool TailLoad(Kv4::DataSection& s);
    void Finish();
    static void ForgetReportedKeys();
    void WriteDevSetting(std::string_view key, bool v);
    void AddPerk(const std::string& perkClass, const std::string& value, std::int32_t count);

    static inline Engine::Handle<PlayerProfile> instance_;
    Engine::Handle<Kv4::Dataset> _userData;
    Kv4::Dataset::ListenerHandle listener_ = 0;
    std::string _cachedPublicID;
    std::int32_t _cachedPublicIDAsInt = -1;
    bool cachedPublicIdValid_ = false;
    bool publicIdIsInt_ = false;
    Engine::RoutineHandle ramp_;
    bool hadFocus_ = true;

    ObscureData perks_;
    int slotDamage_ = 0, slotFireRate_ = 0, slotAccuracy_ = 0, slotCritChance_ = 0,
        slotCritMult_ = 0, slotReload_ = 0, slotAmmo_ = 0, slotShotTime_ = 0, slotVanHp_ = 0,
        slotVanRegen_ = 0;
};
