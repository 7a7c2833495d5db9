#pragma once
// The game's global tuning: typed settings filled from the key/value table "game_globals"
// (a skipped first cell, the key, the value on every line) with the server's cell overrides.
// A key missing from the table leaves its setting as it was.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/Commodity.h"
#include "data/TableCells.h"

enum class ControlScheme : std::int32_t
{
    Casual = 0,
    TapToShootPinchToZoom = 1,
    TapToShootDoubleTapToZoom = 2,
};

namespace Constants
{
class GameGlobals
{
public:
    GameGlobals() = delete;

    // How a value cell becomes a setting.
    enum class Kind : std::uint8_t
    {
        Integer,
        Decimal,
        PositiveDecimal,  // a decimal where 0 or less becomes 0.01
        Flag,             // an integer cell, non-zero is true
        Text,
        IntList,    // "1,2,3" when the cell is empty
        FloatList,  // "1,2,3" when the cell is empty
        Colour,     // an empty cell leaves it unchanged
        Scheme,     // a ControlScheme member name in any letter case, or its number
        Payment,    // an integer cell: non-zero gives WatchAd, else Free
        Ignored,    // recognised, value skipped
    };
    using Target = std::variant<std::monostate, std::int32_t*, float*, bool*, std::string*,
                                std::vector<std::int32_t>*, std::vector<float>*, Colour*,
                                ControlScheme*, PaymentModel*>;
    struct Setting
    {
        std::string_view key;
        Kind kind;
        Target target;
    };

    // Every recognised key, in the order they are documented.
    static std::span<const Setting> Settings();

    // Reads "game_globals"; keys match exactly, the last row of a key wins.
    static void Load();
    // One line per recognised key with a setting: "key = value".
    static std::string Dump();

    static inline float sniperAimSpeed = 0.0f;
    static inline float headshotMultiplier = 0.0f;
    static inline float autoShootAimTime = 0.0f;
    static inline float autoShootAimDecay = 0.0f;
    static inline float autoShootHeadMult = 0.0f;
    static inline float doubleTapTime = 0.0f;
    static inline float doubleTapSensitivity = 0.0f;
    static inline float lookSensitivity = 0.0f;
    static inline float singleTapDelay = 0.0f;
    static inline ControlScheme controlScheme = ControlScheme::Casual;
    static inline std::int32_t rageHeadshotsRequirement = 0;
    static inline float rageDamageMod = 0.0f;
    static inline bool rageResetOnBodyshot = false;
    static inline float rageReloadTimeMod = 0.0f;
    static inline bool rageInstaExplode = false;
    static inline Colour SniperLaserColour = Colour(0, 0, 0, 0);
    static inline float vanTurretDamage = 0.0f;
    static inline float vanTurretFirerate = 0.0f;
    static inline float vanTurretScatter = 0.0f;
    static inline float vanTurretRecoil = 0.0f;
    static inline float vanTurretCastRadius = 0.0f;
    static inline float bulletImpulseHeadshotMin = 0.0f;
    static inline float bulletImpulseHeadshotMax = 0.0f;
    static inline float bulletImpulseMachineGunMin = 0.0f;
    static inline float bulletImpulseMachineGunMax = 0.0f;
    static inline float bulletImpulseRegularMin = 0.0f;
    static inline float bulletImpulseRegularMax = 0.0f;
    static inline float globalZombieSpeedModifier = 0.0f;
    static inline float bigZombieRunMultiplier = 0.0f;
    static inline float minZombieWaypointRange = 0.0f;
    static inline float maxZombieWaypointRange = 0.0f;
    static inline float minTimeBetweenZombieTaunts = 0.0f;
    static inline float maxTimeBetweenZombieTaunts = 0.0f;
    static inline float minTimeZombieTauntsDuration = 0.0f;
    static inline float maxTimeZombieTauntsDuration = 0.0f;
    static inline float bigZombieTauntsDuration = 0.0f;
    static inline bool bigZombiesThrowBarrels = false;
    static inline float bigZombieBarrelSpeed = 0.0f;
    static inline float bigZombieBarrelStunTime = 0.0f;
    static inline float initialZombieActivationDelay = 0.0f;
    static inline float minIdleStandTime = 0.0f;
    static inline float maxIdleStandTime = 0.0f;
    static inline float minIdleWalkTime = 0.0f;
    static inline float maxIdleWalkTime = 0.0f;
    static inline float idleZombieWalkSpeed = 0.0f;
    static inline float runAtVanDamageMultiplier = 0.0f;
    static inline float frozenDamageMultiplier = 0.0f;
    static inline bool explosiveDamageExplodesEnemies = false;
    static inline float explosiveDamageExplodesEnemiesDelay = 0.0f;
    static inline std::int32_t maxZombieDeathExplosionsPerFrame = 0;
    static inline bool explodeInGibs = false;
    static inline bool explodeInGibsOnAirstrike = false;
    static inline std::int32_t maxActiveExplosiveMines = 0;
    static inline std::int32_t maxActiveTurrets = 0;
    static inline float ftueAirstrikeDelay = 0.0f;
    static inline float ftueAirstrikeDuration = 0.0f;
    static inline float regularAirstrikeDuration = 0.0f;
    static inline float explosiveAmmoDelay = 0.0f;
    static inline float minigunFadeInDelay = 0.0f;
    static inline float minigunFadeInTime = 0.0f;
    static inline float minigunFadeOutDelay = 0.0f;
    static inline float minigunFadeOutTime = 0.0f;
    static inline std::int32_t maxRestarts = 0;
    static inline float continueVanHPRefillPerc = 0.0f;
    static inline float scavengerSpeed = 0.0f;
    static inline float scavengerPanicSpeed = 0.0f;
    static inline std::int32_t scavengerHealth = 0;
    static inline std::int32_t toolsChoicesMidwave = 0;
    static inline std::int32_t cashGrantedHeadshot = 0;
    static inline std::int32_t cashGrantedBodyshot = 0;
    static inline std::int32_t cashGrantedGadgetKill = 0;
    static inline std::vector<std::int32_t> calloutHeadshotsThresholds;
    static inline std::vector<std::int32_t> calloutExplosionBarrelThresholds;
    static inline std::vector<std::int32_t> calloutZombiesChasingBrainsThresholds;
    static inline std::vector<std::int32_t> calloutZombiesKilledSingleTurretThresholds;
    static inline std::vector<std::int32_t> calloutZombiesBoogieingKilledThresholds;
    static inline bool showDamagePopups = false;
    static inline bool showDamagePopupsInFTUE = false;
    static inline std::int32_t maxEnergy = 0;
    static inline std::int32_t gameEnergyCost = 0;
    static inline std::int32_t refillEnergyCost = 0;
    static inline float energyRefillRatePerMin = 0.0f;
    static inline std::int32_t doubleCashPerAdDurationMins = 0;
    static inline std::vector<float> doubleCashBonusLevels;
    static inline PaymentModel passiveIncomeGoldPaymentModel = PaymentModel::Free;
    static inline PaymentModel passiveIncomeCashPaymentModel = PaymentModel::Free;
    static inline std::string noAdsBundleId;
    static inline std::int32_t goldCashExchangeRateGadgets = 0;
    static inline std::int32_t MaxMissions = 0;
    static inline bool showStore = false;
    static inline std::int32_t reviewPopupMinChapter = 0;
    static inline std::int32_t comicIntroChapter = 0;
    static inline bool rifleInfoExtended = false;
    static inline float fakeLoadingBarTime = 0.0f;
    static inline float fakeMetaLoadingBarTime = 0.0f;
    static inline bool zindleEnabled = false;
    static inline std::int32_t zindleActiveTime = 0;
    static inline std::int32_t zindlePerKillTimeReduction = 0;
    static inline bool zindleHideHistoryIfEmpty = false;
    static inline bool PromoCodesActive = false;
    static inline bool PromoCodesActiveAndroid = false;
    static inline bool PromoCodesActiveIOS = false;
    static inline std::int32_t PromoCodesMinLevel = 0;
    static inline std::vector<std::int32_t> churnBackstopDays;
    static inline std::string playStoreUrl;
    static inline std::string appStoreUrl;
    static inline std::string twitterUrl;
    static inline std::string twitchUrl;
    static inline std::string facebookUrl;
    static inline std::string supportUrl;

    // Promotion codes are on for this platform, the profile is initialised and the player is
    // not in the tutorial; the last two are asked of the hooks below (false when unset).
    static bool PromoCodesAccessible();
    static inline std::function<bool()> isProfileInitialised;
    static inline std::function<bool()> isInTutorial;
};

}  // namespace Constants
