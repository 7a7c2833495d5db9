/*
 * Runs the player profile's life cycle as a single active instance and answers queries about its
 * inventory, account and perks. Awake claims the instance and registers it as the inventory
 * source; Start then launches a routine that waits in turn for the meta service, the constants,
 * the user dataset with its profile section and the ready flag before it marks the profile
 * initialised. Section changes arrive through a subscription that OnDestroy ends. Live perk totals
 * come from slots created by InitPerks, while maximum bonuses are summed from the perk tables and
 * cached.
 */
#include "meta/PlayerProfile.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "data/Constants.h"
#include "data/MetaText.h"
#include "data/Perks.h"
#include "foundation/Debug.h"
#include "foundation/TimeHelper.h"
#include "meta/MatchDescription.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "platform/prefs/Prefs.h"
#include "services/Meta.h"
#include "services/NotificationHelper.h"

std::int64_t PlayerProfile::Stats::GetStat(std::string_view name) const
{
    const auto it = AllStats.find(name);
    return it == AllStats.end() ? 0 : it->second;
}

PlayerProfile::~PlayerProfile()
{
    // Withdraws the source only if it is this object, so destroying a duplicate does not
    // unregister the profile in use.
    if (Constants::PlayerInventory::Source() == this)
    {
        Constants::PlayerInventory::SetSource(nullptr);
    }
}

// ---- engine ------------------------------------------------------------------------------

void PlayerProfile::Awake()
{
    // A second profile switches itself off and returns before it touches shared state, so the
    // first stays both the instance and the inventory source.
    if (instance_)
    {
        Kv4::Debug::LogError("Too many PlayerProfile instances", this);
        gameObject()->SetActive(false);
        return;
    }
    instance_ = this;
    ForgetReportedKeys();
    Constants::PlayerInventory::SetSource(this);
    MatchPersona::localPlayer = &FillLocalPersona;
    rifleLevel = 0;
    rifleID = "r_start";
}

void PlayerProfile::Start()
{
    if (instance_.get() == this)
    {
        StartRoutine(Startup());
    }
}

void PlayerProfile::OnDestroy()
{
    if (instance_.get() == this)
    {
        instance_ = nullptr;
        initialized = false;
        if (Constants::PlayerInventory::Source() == this)
        {
            Constants::PlayerInventory::SetSource(nullptr);
        }
    }
    // The subscribed callback captures this, so it must not outlive the object. A listener_ of 0
    // means there is no subscription to end.
    if (_userData && listener_ != 0)
    {
        _userData->Unsubscribe(listener_);
    }
    listener_ = 0;
}

Engine::Routine PlayerProfile::Startup()
{
    LoadCachedSettings();
    initialized = false;
    Kv4::NotificationHelper::CancelAllLocalNotifications();
    // Comes before the first wait, so the perk slots exist while the rest of the start-up is still
    // pending.
    InitPerks();
    co_await Engine::WaitUntil{
        [] { return Kv4::Meta::Instance() != nullptr && Kv4::Meta::Instance()->Started; }};
    co_await Engine::WaitUntil{[] { return Constants::loaded; }};
    Kv4::NotificationHelper::CancelAllLocalNotifications();
    // Emptied before the subscription below, so nothing stored in response to a section change is
    // wiped.
    skuLastPurchaseTimestamps.clear();
    inventory.clear();
    _userData = FindUserData();
    if (!_userData)
    {
        Kv4::Debug::LogErrorf("PlayerProfile: no dataset named '{0}' yet; waiting for it",
                              UserDataName);
    }
    co_await Engine::WaitUntil{[this]
                               {
                                   // The lookup is repeated whenever the condition is tested, so a
                                   // dataset that appears late is picked up without restarting the
                                   // routine.
                                   if (!_userData)
                                   {
                                       _userData = FindUserData();
                                   }
                                   return _userData && _userData->ready &&
                                          _userData->GetSection(ProfileSection) != nullptr;
                               }};
    listener_ = _userData->Subscribe([this](Kv4::SectionChange change, Kv4::DataSection* section)
                                     { OnSectionChange(change, section); });
    if (hooks.tutorialDataset)
    {
        hooks.tutorialDataset(_userData.get());
    }
    co_await Engine::WaitUntil{[this] { return _ready; }};
    if (!nickChosen)
    {
        SetDefaultNickname();
    }
    // Set after the nickname step and before the report hook, so the hook already sees an
    // initialised profile.
    initialized = true;
    if (hooks.reportMetagameInitialised)
    {
        hooks.reportMetagameInitialised();
    }
}

Kv4::Dataset* PlayerProfile::FindUserData() const
{
    Kv4::Meta* meta = Kv4::Meta::Instance();
    return meta != nullptr ? meta->FindDataSet(UserDataName) : nullptr;
}

void PlayerProfile::LoadCachedSettings()
{
    musicVolume = Prefs::GetFloat("musicVolume", 1.0f);
    sfxVolume = Prefs::GetFloat("sfxVolume", 1.0f);
    masterVolume = Prefs::GetFloat("masterVolume", 1.0f);
}

Engine::Routine PlayerProfile::RampMasterVolume(float target)
{
    for (;;)
    {
        // Scaling by the frame time gives 3 units a second, so going from 0 to 1 takes about a
        // third of a second at usual frame rates.
        const float step = 3.0f * Engine::Time::deltaTime();
        // Landing on the target once it is within one step keeps the volume from overshooting and
        // swinging around it. With a step of 0.3, a ramp from 0 to 1 goes 0.3, 0.6, 0.9 and then
        // 1.
        if (std::fabs(target - masterVolume) <= step)
        {
            masterVolume = target;
            co_return;
        }
        masterVolume += target > masterVolume ? step : -step;
        co_await Engine::NextFrame{};
    }
}

void PlayerProfile::Update()
{
    // Focus is polled each frame, and the handler runs only when it differs from the last value
    // seen.
    const bool focus = Input::System::hasFocus();
    if (focus != hadFocus_)
    {
        hadFocus_ = focus;
        OnApplicationFocus(focus);
    }
}

void PlayerProfile::OnApplicationFocus(bool focus)
{
    if (focus)
    {
        Kv4::NotificationHelper::CancelAllLocalNotifications();
        return;
    }
    const std::int64_t now = Kv4::TimeHelper::now();
    if (!Constants::loaded || !_ready || !zindleCampaignID || zindleCampaignID->empty() ||
        zindleCompletionTime.ms() <= now)
    {
        return;
    }
    // Whole seconds, rounded down: 90500 ms left gives 90. The test above ensures that some time
    // remains, but less than a second still gives 0.
    const auto seconds = static_cast<std::int32_t>((zindleCompletionTime.ms() - now) / 1000);
    Kv4::NotificationHelper::SetLocalNotification(
        Kv4::NotificationHelper::LocalNotificationParams(
            seconds, Constants::MetaText::FormatText("zindle_text", "ZINDLE_NOTIF_READY_TITLE"),
            Constants::MetaText::FormatText("zindle_text", "ZINDLE_NOTIF_READY_MSG")),
        nullptr);
}

// ---- queries -----------------------------------------------------------------------------

Kv4::Dataset* PlayerProfile::userData() const
{
    // Null until the dataset is ready, whereas publicID and savedGameData use it as soon as it has
    // been found.
    return _userData && _userData->ready ? _userData.get() : nullptr;
}

std::string PlayerProfile::publicID() const
{
    return _userData ? _userData->uniqueId : std::string();
}

std::optional<std::int32_t> PlayerProfile::PublicIdAsInt()
{
    const std::string id = publicID();
    // An id can be empty, so its text alone cannot show whether the cache has been filled; the
    // flag does.
    if (!cachedPublicIdValid_ || id != _cachedPublicID)
    {
        _cachedPublicID = id;
        cachedPublicIdValid_ = true;
        _cachedPublicIDAsInt = -1;
        std::int32_t v = 0;
        const char* end = id.data() + id.size();
        const auto [ptr, ec] = std::from_chars(id.data(), end, v);
        // The id must be an integer from end to end and fit in 32 bits: "42" gives 42, while "42a"
        // stops early and "9999999999" is out of range, so both yield no value.
        publicIdIsInt_ = !id.empty() && ec == std::errc() && ptr == end;
        if (publicIdIsInt_)
        {
            _cachedPublicIDAsInt = v;
        }
    }
    return publicIdIsInt_ ? std::optional<std::int32_t>(_cachedPublicIDAsInt) : std::nullopt;
}

Kv4::DataSection* PlayerProfile::savedGameData() const
{
    return _userData ? _userData->GetSection("saveGameData") : nullptr;
}

std::int32_t PlayerProfile::FindInventorySlot(std::string_view productId,
                                              std::shared_ptr<InventoryItem>& item) const
{
    // Cleared first, so item is null whenever nothing is found and a caller can test it instead of
    // the returned 0.
    item.reset();
    if (productId.empty())
    {
        return 0;
    }
    for (const auto& [slot, held] : inventory)
    {
        if (held && held->commodity() && held->commodity()->productID() == productId)
        {
            item = held;
            return slot;
        }
    }
    return 0;
}

std::int32_t PlayerProfile::FindInventorySlot(const Constants::Commodity& commodity,
                                              std::shared_ptr<InventoryItem>& item) const
{
    return FindInventorySlot(commodity.productID(), item);
}

const PlayerProfile::ChapterInfo* PlayerProfile::GetChapter(std::int32_t chapterId) const
{
    // The key is the prefix, an underscore and the number, so chapter 3 is looked up under the
    // prefix followed by "_3".
    const auto it =
        _chapters.find(std::string(ChapterSectionPrefix) + "_" + std::to_string(chapterId));
    return it == _chapters.end() ? nullptr : &it->second;
}

const PlayerProfile::BundleMapping* PlayerProfile::FindIAPOffer(std::string_view bundleID) const
{
    const auto it = _iapBundleByPID.find(bundleID);
    return it == _iapBundleByPID.end() ? nullptr : it->second.get();
}

void PlayerProfile::SwitchAccount(const std::string& userId, std::function<void(bool)> callback)
{
    if (!hooks.switchProfile)
    {
        Kv4::Debug::LogError("PlayerProfile: no account switching is available");
        if (callback)
        {
            // Reports the failure, so a caller waiting for the callback still gets an answer.
            callback(false);
        }
        return;
    }
    hooks.switchProfile(userId, std::string(), std::move(callback));
}

// ---- perks -------------------------------------------------------------------------------

void PlayerProfile::InitPerks()
{
    perks_.Initialise(12);
    // The returned ids are the only handles to the slots. Ammo and van HP are added as integers
    // and the others as floats, so reads must use the matching type.
    slotDamage_ = perks_.Add(0.0f);
    slotFireRate_ = perks_.Add(0.0f);
    slotAccuracy_ = perks_.Add(0.0f);
    slotCritChance_ = perks_.Add(0.0f);
    slotCritMult_ = perks_.Add(0.0f);
    slotReload_ = perks_.Add(0.0f);
    slotAmmo_ = perks_.Add(std::int32_t{0});
    slotShotTime_ = perks_.Add(0.0f);
    slotVanHp_ = perks_.Add(std::int32_t{0});
    slotVanRegen_ = perks_.Add(0.0f);
}

float PlayerProfile::GetPerkTotal(std::string_view perkClass, bool maxedOut, bool asPercentage)
{
    if (maxedOut)
    {
        // The maximum is returned as summed from the tables; asPercentage scales only the float
        // totals further down.
        return GetMaxPerkBonusPerClass(perkClass)[0];
    }
    if (perkClass == "perk_rifle_ammo_increase")
    {
        return static_cast<float>(perkRifleAmmoIncrease());
    }
    if (perkClass == "perk_van_hp_increase")
    {
        return static_cast<float>(perkVanHPIncrease());
    }
    const std::pair<std::string_view, int> floatTotals[] = {
        {"perk_rifle_dmg_increase", slotDamage_},
        {"perk_rifle_fire_rate_increase", slotFireRate_},
        {"perk_rifle_accuracy_increase", slotAccuracy_},
        {"perk_rifle_crit_chance_increase", slotCritChance_},
        {"perk_rifle_crit_mult_increase", slotCritMult_},
        {"perk_rifle_reload_time_decrease", slotReload_},
        {"perk_rifle_shot_time_decrease", slotShotTime_},
        {"perk_van_regen_hp_increase", slotVanRegen_},
    };
    for (const auto& [name, slot] : floatTotals)
    {
        if (perkClass == name)
        {
            // A stored total of 0.25 comes back as 25 when a percentage is asked for.
            return perks_.GetFloat(slot) * (asPercentage ? 100.0f : 1.0f);
        }
    }
    return 0;
}

const std::array<float, 2>& PlayerProfile::GetMaxPerkBonusPerClass(std::string_view perkClass)
{
    const std::string key(perkClass);
    // Each class is summed once and then kept, so the perk tables must be loaded before the first
    // call for it.
    if (const auto cached = cachedMaxPerkBonusesPerClass.find(key);
        cached != cachedMaxPerkBonusesPerClass.end())
    {
        return cached->second;
    }
    std::array<float, 2> max{};
    for (const auto& [table, entries] : Constants::PerkTables)
    {
        for (const auto& entry : entries)
        {
            if (!entry->perk || entry->perk->perkClass != perkClass)
            {
                continue;
            }
            const auto numbers = Engine::Invariant::Split(entry->perk->value, ',');
            // Takes at most two numbers, each weighted by the entry's count: "0.05,0.1" with a
            // count of 3 adds 0.15 and 0.3. A missing second number leaves its sum unchanged.
            for (std::size_t i = 0; i < max.size() && i < numbers.size(); ++i)
            {
                max[i] += Engine::Invariant::ParseFloatOr(numbers[i], 0.0f,
                                                          Engine::Invariant::Style::Lenient) *
                          static_cast<float>(entry->count);
            }
        }
    }
    return cachedMaxPerkBonusesPerClass.emplace(key, max).first->second;
}

std::vector<float> PlayerProfile::GetPerkTotalAsArray(std::string_view perkClass, bool maxedOut,
                                                      bool asPercentage)
{
    // Only this class yields two values, the chance and then the multiplier; other classes give a
    // list of one.
    if (perkClass != "perk_rifle_crit_increase")
    {
        return {GetPerkTotal(perkClass, maxedOut, asPercentage)};
    }
    if (maxedOut)
    {
        return GetMaxPerkBonusPerClassAsArray(perkClass);
    }
    const float scale = asPercentage ? 100.0f : 1.0f;
    return {perkRifleCritChanceIncrease() * scale, perkRifleCritMultIncrease() * scale};
}

std::vector<float> PlayerProfile::GetMaxPerkBonusPerClassAsArray(std::string_view perkClass)
{
    const std::array<float, 2>& max = GetMaxPerkBonusPerClass(perkClass);
    return {max[0], max[1]};
}

bool PlayerProfile::HasCollectedAllPerks() const
{
    // none_of is true for an empty list, so this also holds while there are no draw entries, and
    // CanPurchaseNextPerk is then false.
    return std::none_of(perkTableDraws.begin(), perkTableDraws.end(),
                        [](std::int32_t d) { return d > 0; });
}

bool PlayerProfile::HasEnoughGoldToPurchasePerk() const
{
    const Constants::DefList<Constants::PerkTableEntryDef>* table =
        Constants::FindPerkTable(perkTableID);
    // The price is read from the table's first entry, hence the test for an empty table. Gold
    // equal to the price is enough.
    return table != nullptr && !table->empty() && gold >= table->front()->goldPrice;
}

bool PlayerProfile::CanPurchaseNextPerk() const
{
    return !HasCollectedAllPerks() && HasEnoughGoldToPurchasePerk();
}
