/*
 * Fills the static settings of GameGlobals from a key/value table and prints them back as text.
 * One array ties each key to a kind and to a pointer at the setting's storage, and both directions
 * run off it. Load finds a row's entry through a hash index and ReadSetting converts the cell and
 * writes through the pointer; Dump walks the same entries in order and ValueText reads through the
 * same pointers. Settings are written in place, row by row, so a second Load changes just the
 * settings whose keys it meets.
 */
#include "data/GameGlobals.h"

#include <array>
#include <cctype>
#include <unordered_map>

#include "data/Constants.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "platform/engine/Invariant.h"

namespace Constants
{
namespace
{
using Kind = GameGlobals::Kind;

// The kind and the pointer type of an entry must agree: the code below calls std::get with the
// type the kind implies, and a mismatch compiles but throws std::bad_variant_access at run time.
// Integer needs an int32_t, both decimal kinds a float, Flag a bool. Ignored entries carry an
// empty target and exist so that their keys are not logged as unknown. The order here is also the
// order of the lines in Dump.
const GameGlobals::Setting kSettings[] = {
    {"sniper_aim_speed", Kind::Decimal, &GameGlobals::sniperAimSpeed},
    {"headshot_multiplier", Kind::Decimal, &GameGlobals::headshotMultiplier},
    {"auto_shoot_aim_time", Kind::Decimal, &GameGlobals::autoShootAimTime},
    {"auto_shoot_aim_decay", Kind::Decimal, &GameGlobals::autoShootAimDecay},
    {"auto_shoot_head_mult", Kind::Decimal, &GameGlobals::autoShootHeadMult},
    {"double_tap_time", Kind::Decimal, &GameGlobals::doubleTapTime},
    {"double_tap_sensitivity", Kind::Decimal, &GameGlobals::doubleTapSensitivity},
    {"look_sensitivity", Kind::Decimal, &GameGlobals::lookSensitivity},
    {"singletap_delay", Kind::Decimal, &GameGlobals::singleTapDelay},
    {"control_scheme", Kind::Scheme, &GameGlobals::controlScheme},
    {"rage_headshots_requirement", Kind::Integer, &GameGlobals::rageHeadshotsRequirement},
    {"rage_damage_mod", Kind::Decimal, &GameGlobals::rageDamageMod},
    {"rage_reset_on_bodyshot", Kind::Flag, &GameGlobals::rageResetOnBodyshot},
    {"rage_reload_time_mod", Kind::Decimal, &GameGlobals::rageReloadTimeMod},
    {"rage_insta_explode", Kind::Flag, &GameGlobals::rageInstaExplode},
    {"sniper_laser_sight_colour", Kind::Colour, &GameGlobals::SniperLaserColour},
    {"vanturret_damage", Kind::Decimal, &GameGlobals::vanTurretDamage},
    {"vanturret_firerate", Kind::Decimal, &GameGlobals::vanTurretFirerate},
    {"vanturret_scatter", Kind::Decimal, &GameGlobals::vanTurretScatter},
    {"vanturret_recoil", Kind::Decimal, &GameGlobals::vanTurretRecoil},
    {"vanturret_cast_radius", Kind::Decimal, &GameGlobals::vanTurretCastRadius},
    {"bullet_impulse_headshot_min", Kind::Decimal, &GameGlobals::bulletImpulseHeadshotMin},
    {"bullet_impulse_headshot_max", Kind::Decimal, &GameGlobals::bulletImpulseHeadshotMax},
    {"bullet_impulse_machinegun_min", Kind::Decimal, &GameGlobals::bulletImpulseMachineGunMin},
    {"bullet_impulse_machinegun_max", Kind::Decimal, &GameGlobals::bulletImpulseMachineGunMax},
    {"bullet_impulse_regular_min", Kind::Decimal, &GameGlobals::bulletImpulseRegularMin},
    {"bullet_impulse_regular_max", Kind::Decimal, &GameGlobals::bulletImpulseRegularMax},
    {"global_zombie_speed_modifier", Kind::Decimal, &GameGlobals::globalZombieSpeedModifier},
    {"big_zombie_run_modifier", Kind::Decimal, &GameGlobals::bigZombieRunMultiplier},
    {"min_zombie_waypoint_range", Kind::Decimal, &GameGlobals::minZombieWaypointRange},
    {"max_zombie_waypoint_range", Kind::Decimal, &GameGlobals::maxZombieWaypointRange},
    {"min_time_between_zombie_taunts", Kind::Decimal, &GameGlobals::minTimeBetweenZombieTaunts},
    {"max_time_between_zombie_taunts", Kind::Decimal, &GameGlobals::maxTimeBetweenZombieTaunts},
    {"min_time_zombie_taunts_duration", Kind::Decimal, &GameGlobals::minTimeZombieTauntsDuration},
    {"max_time_zombie_taunts_duration", Kind::Decimal, &GameGlobals::maxTimeZombieTauntsDuration},
    {"big_zombie_taunts_duration", Kind::Decimal, &GameGlobals::bigZombieTauntsDuration},
    {"big_zombies_throw_barrels", Kind::Flag, &GameGlobals::bigZombiesThrowBarrels},
    {"big_zombie_barrel_speed", Kind::Decimal, &GameGlobals::bigZombieBarrelSpeed},
    {"big_zombie_barrel_stun", Kind::Decimal, &GameGlobals::bigZombieBarrelStunTime},
    {"initial_zombie_activation_delay", Kind::Decimal, &GameGlobals::initialZombieActivationDelay},
    {"min_initial_zombie_stand_time", Kind::Decimal, &GameGlobals::minIdleStandTime},
    {"max_initial_zombie_stand_time", Kind::Decimal, &GameGlobals::maxIdleStandTime},
    {"min_initial_zombie_walk_time", Kind::Decimal, &GameGlobals::minIdleWalkTime},
    {"max_initial_zombie_walk_time", Kind::Decimal, &GameGlobals::maxIdleWalkTime},
    {"initial_zombie_walk_speed", Kind::Decimal, &GameGlobals::idleZombieWalkSpeed},
    {"run_at_van_damage_mul", Kind::Decimal, &GameGlobals::runAtVanDamageMultiplier},
    {"frozen_damage_multiplier", Kind::Decimal, &GameGlobals::frozenDamageMultiplier},
    {"explosive_damage_explodes_enemies", Kind::Flag, &GameGlobals::explosiveDamageExplodesEnemies},
    {"explosive_damage_explodes_enemies_delay", Kind::Decimal,
     &GameGlobals::explosiveDamageExplodesEnemiesDelay},
    {"max_zombie_death_explosions_per_frame", Kind::Integer,
     &GameGlobals::maxZombieDeathExplosionsPerFrame},
    {"explode_in_gibs", Kind::Flag, &GameGlobals::explodeInGibs},
    {"explode_in_gibs_on_airstrike", Kind::Flag, &GameGlobals::explodeInGibsOnAirstrike},
    {"max_active_explosive_mines", Kind::Integer, &GameGlobals::maxActiveExplosiveMines},
    {"max_active_turrets", Kind::Integer, &GameGlobals::maxActiveTurrets},
    {"ftue_airstrike_delay", Kind::Decimal, &GameGlobals::ftueAirstrikeDelay},
    {"ftue_airstrike_duration", Kind::Decimal, &GameGlobals::ftueAirstrikeDuration},
    {"regular_airstrike_duration", Kind::Decimal, &GameGlobals::regularAirstrikeDuration},
    {"explosive_ammo_delay", Kind::Decimal, &GameGlobals::explosiveAmmoDelay},
    {"minigun_fade_in_delay", Kind::Decimal, &GameGlobals::minigunFadeInDelay},
    {"minigun_fade_in_time", Kind::Decimal, &GameGlobals::minigunFadeInTime},
    {"minigun_fade_out_delay", Kind::Decimal, &GameGlobals::minigunFadeOutDelay},
    {"minigun_fade_out_time", Kind::Decimal, &GameGlobals::minigunFadeOutTime},
    {"max_restarts", Kind::Integer, &GameGlobals::maxRestarts},
    {"continue_van_hp_refill_perc", Kind::Decimal, &GameGlobals::continueVanHPRefillPerc},
    {"scavenger_speed", Kind::Decimal, &GameGlobals::scavengerSpeed},
    {"scavenger_panic_speed", Kind::Decimal, &GameGlobals::scavengerPanicSpeed},
    {"scavenger_health", Kind::Integer, &GameGlobals::scavengerHealth},
    {"tools_choices_midwave", Kind::Integer, &GameGlobals::toolsChoicesMidwave},
    {"cash_granted_headshot", Kind::Integer, &GameGlobals::cashGrantedHeadshot},
    {"cash_granted_bodyshot", Kind::Integer, &GameGlobals::cashGrantedBodyshot},
    {"cash_granted_gadgetkill", Kind::Integer, &GameGlobals::cashGrantedGadgetKill},
    {"callout_headshots_thresholds", Kind::IntList, &GameGlobals::calloutHeadshotsThresholds},
    {"callout_expl_barrel_multi_thresholds", Kind::IntList,
     &GameGlobals::calloutExplosionBarrelThresholds},
    {"callout_zombies_chasing_brains_thresholds", Kind::IntList,
     &GameGlobals::calloutZombiesChasingBrainsThresholds},
    {"callout_zombies_killed_single_turret_thresholds", Kind::IntList,
     &GameGlobals::calloutZombiesKilledSingleTurretThresholds},
    {"callout_zombies_killed_boogieing_thresholds", Kind::IntList,
     &GameGlobals::calloutZombiesBoogieingKilledThresholds},
    {"show_damage_popups", Kind::Flag, &GameGlobals::showDamagePopups},
    {"show_damage_popups_in_ftue", Kind::Flag, &GameGlobals::showDamagePopupsInFTUE},
    {"max_energy", Kind::Integer, &GameGlobals::maxEnergy},
    {"game_energy_cost", Kind::Integer, &GameGlobals::gameEnergyCost},
    {"refill_energy_cost", Kind::Integer, &GameGlobals::refillEnergyCost},
    {"energy_refill_rate_per_min", Kind::Decimal, &GameGlobals::energyRefillRatePerMin},
    {"double_cash_per_ad_duration_mins", Kind::Integer, &GameGlobals::doubleCashPerAdDurationMins},
    {"double_cash_bonus_levels", Kind::FloatList, &GameGlobals::doubleCashBonusLevels},
    {"claim_pi_gold_method", Kind::Payment, &GameGlobals::passiveIncomeGoldPaymentModel},
    {"claim_pi_cash_method", Kind::Payment, &GameGlobals::passiveIncomeCashPaymentModel},
    {"noads_bundleid", Kind::Text, &GameGlobals::noAdsBundleId},
    {"goldCashExchangeRateGadgets", Kind::Integer, &GameGlobals::goldCashExchangeRateGadgets},
    {"max_missions", Kind::Integer, &GameGlobals::MaxMissions},
    {"show_store_android", Kind::Flag, &GameGlobals::showStore},
    {"review_popup_min_chapter", Kind::Integer, &GameGlobals::reviewPopupMinChapter},
    {"comic_intro_chapter", Kind::Integer, &GameGlobals::comicIntroChapter},
    {"rifle_info_extended", Kind::Flag, &GameGlobals::rifleInfoExtended},
    {"fake_loading_bar_time", Kind::PositiveDecimal, &GameGlobals::fakeLoadingBarTime},
    {"fake_meta_loading_bar_time", Kind::PositiveDecimal, &GameGlobals::fakeMetaLoadingBarTime},
    {"zindle_enabled", Kind::Flag, &GameGlobals::zindleEnabled},
    {"zindle_active_time", Kind::Integer, &GameGlobals::zindleActiveTime},
    {"zindle_per_kill_time_reduction", Kind::Integer, &GameGlobals::zindlePerKillTimeReduction},
    {"zindle_hide_history_if_empty", Kind::Flag, &GameGlobals::zindleHideHistoryIfEmpty},
    {"promo_codes_active", Kind::Flag, &GameGlobals::PromoCodesActive},
    {"promo_codes_active_android", Kind::Flag, &GameGlobals::PromoCodesActiveAndroid},
    {"promo_codes_active_ios", Kind::Flag, &GameGlobals::PromoCodesActiveIOS},
    {"promo_codes_min_level", Kind::Integer, &GameGlobals::PromoCodesMinLevel},
    {"churn_backstop_days", Kind::IntList, &GameGlobals::churnBackstopDays},
    {"playstore_url", Kind::Text, &GameGlobals::playStoreUrl},
    {"appstore_url", Kind::Text, &GameGlobals::appStoreUrl},
    {"twitter_url", Kind::Text, &GameGlobals::twitterUrl},
    {"twitch_url", Kind::Text, &GameGlobals::twitchUrl},
    {"facebook_url", Kind::Text, &GameGlobals::facebookUrl},
    {"support_url", Kind::Text, &GameGlobals::supportUrl},
    {"show_store_ios", Kind::Ignored, {}},
    {"reset_energy_on_levelup", Kind::Ignored, {}},
};

// The map's keys view the string literals in kSettings and its values point at the array's
// elements. Both live as long as the program, so nothing in the index can dangle.
const std::unordered_map<std::string_view, const GameGlobals::Setting*>& KeyIndex()
{
    // Built on the first call and reused afterwards; the language makes the initialisation of a
    // local static run once even if several threads arrive together.
    static const auto index = []
    {
        std::unordered_map<std::string_view, const GameGlobals::Setting*> m;
        for (const auto& s : kSettings)
        {
            // emplace keeps the first of two equal keys, so a duplicate entry in kSettings would
            // still be dumped but could not be reached from the table.
            m.emplace(s.key, &s);
        }
        return m;
    }();
    return index;
}

// A name's position is the numeric value of its ControlScheme member, for example index 1 for
// TapToShootPinchToZoom. ParseScheme casts the index to the enum and ValueText goes the other way,
// so a new or moved member must be mirrored here. The array's size is also the upper bound for
// schemes given as numbers.
constexpr std::array<std::string_view, 3> kSchemeNames{"Casual", "TapToShootPinchToZoom",
                                                       "TapToShootDoubleTapToZoom"};

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // Unequal lengths can't match, so "Cas" is not taken for "Casual", and the loop can index both
    // views with one counter without running past either.
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        // std::tolower is undefined for negative values other than EOF, and a plain char may be
        // negative for bytes above 127, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[k])) !=
            std::tolower(static_cast<unsigned char>(b[k])))
        {
            return false;
        }
    }
    return true;
}

// Names are tried before numbers, so "taptoshootpinchtozoom" and "1" both give
// TapToShootPinchToZoom. Text that is neither, such as "zoom" or "3", is logged and becomes
// Casual, so the result is one of the three named members whatever the cell holds.
ControlScheme ParseScheme(const std::string& text)
{
    // A blank cell counts as the default choice, not as a mistake, so it returns before the error
    // log.
    if (text.empty())
    {
        return ControlScheme::Casual;
    }
    for (std::size_t k = 0; k < kSchemeNames.size(); ++k)
    {
        if (EqualsIgnoreCase(text, kSchemeNames[k]))
        {
            return static_cast<ControlScheme>(k);
        }
    }
    std::int32_t n = 0;
    // The range test guards the cast below: 0 to 2 pass, while -1 or 3 would turn into an enum
    // value without a name. It runs only after the parse has succeeded.
    if (Engine::Invariant::TryParseInt32(text, n, Engine::Invariant::Style::Lenient) && n >= 0 &&
        n < static_cast<std::int32_t>(kSchemeNames.size()))
    {
        return static_cast<ControlScheme>(n);
    }
    Kv4::Debug::LogErrorf("game_globals: '{0}' is no control scheme", text);
    return ControlScheme::Casual;
}

// Every case takes exactly one cell, even if the value is rejected or unused. Load doesn't realign
// lines, so a case that took none or two would shift the key and value of every row after it.
void ReadSetting(const GameGlobals::Setting& s, Kv4::ParseCsv& csv)
{
    switch (s.kind)
    {
        case Kind::Integer:
            *std::get<std::int32_t*>(s.target) = csv.ReadInt(0);
            break;
        case Kind::Decimal:
            *std::get<float*>(s.target) = csv.ReadFloat(0.0f);
            break;
        case Kind::PositiveDecimal:
        {
            // This is a replacement for non-positive values, not a minimum: -2 and 0 become 0.01,
            // but 0.005 stays 0.005.
            const float v = csv.ReadFloat(0.0f);
            *std::get<float*>(s.target) = v <= 0.0f ? 0.01f : v;
            break;
        }
        case Kind::Flag:
            *std::get<bool*>(s.target) = csv.ReadInt(0) != 0;
            break;
        case Kind::Text:
            *std::get<std::string*>(s.target) = csv.ReadString();
            break;
        case Kind::IntList:
        {
            // Because of the fallback, a blank cell can't be used to empty a list. The parsed
            // vector replaces the old one, so a repeated key or a second load does not make the
            // list grow.
            const std::string text = csv.ReadString();
            *std::get<std::vector<std::int32_t>*>(s.target) =
                ParseIntArray(text.empty() ? "1,2,3" : text);
            break;
        }
        case Kind::FloatList:
        {
            // Same fallback and replacement as for integer lists, with the elements parsed as
            // floats.
            const std::string text = csv.ReadString();
            *std::get<std::vector<float>*>(s.target) =
                ParseFloatArray(text.empty() ? "1,2,3" : text);
            break;
        }
        case Kind::Colour:
        {
            const std::string text = csv.ReadString();
            // Leaving before the parser keeps a blank cell out of the error log. The colour kept
            // may come from an earlier row with the same key.
            if (text.empty())
            {
                break;
            }
            // Parsing into a local means that text which fails to parse can't leave a partly
            // written colour in the setting.
            Colour c;
            if (TryParseHtmlColour(text, c))
            {
                *std::get<Colour*>(s.target) = c;
            }
            else
            {
                Kv4::Debug::LogErrorf("game_globals: '{0}' is no colour for '{1}'", text, s.key);
            }
            break;
        }
        case Kind::Scheme:
            *std::get<ControlScheme*>(s.target) = ParseScheme(csv.ReadString());
            break;
        // The table can choose between just two of the payment models: 1, 2 and -1 all give
        // WatchAd.
        case Kind::Payment:
            *std::get<PaymentModel*>(s.target) =
                csv.ReadInt(0) != 0 ? PaymentModel::WatchAd : PaymentModel::Free;
            break;
        case Kind::Ignored:
            // The value has no use, but its cell must be passed over so that the next read starts
            // on the following row.
            csv.Skip();
            break;
    }
}

// Joins without spaces, in the same form as the list fallback: the integers 1, 2 and 3 give
// "1,2,3", and an empty list gives an empty string.
template <class T>
std::string JoinList(const std::vector<T>& values)
{
    std::string out;
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        // The comma goes in front of each element but the first, which leaves no trailing one to
        // remove.
        if (k > 0)
        {
            out += ',';
        }
        // Decided at compile time, so each instantiation contains only the formatter for its own
        // element type.
        if constexpr (std::is_same_v<T, float>)
        {
            out += Engine::Invariant::ShortestText(values[k]);
        }
        else
        {
            out += Engine::Invariant::ToText(values[k]);
        }
    }
    return out;
}

std::string PaymentName(PaymentModel m)
{
    // Indexed by the numeric value of PaymentModel, so the order of the names has to follow the
    // enum.
    static constexpr std::array<std::string_view, 7> kNames{"Free",   "Cash", "Gold",   "Perkoin",
                                                            "Energy", "IAP",  "WatchAd"};
    // The unsigned cast turns a negative value into a huge index, so the one upper-bound test
    // covers both ends. A value without a name is printed as a number and not lost.
    const auto k = static_cast<std::size_t>(m);
    return k < kNames.size() ? std::string(kNames[k]) : Engine::Invariant::ToText(k);
}

// The counterpart of ReadSetting, but its text is not table format: a flag prints as a word where
// the table has an integer, and a colour prints as its four components where the table has an HTML
// colour.
std::string ValueText(const GameGlobals::Setting& s)
{
    switch (s.kind)
    {
        case Kind::Integer:
            return Engine::Invariant::ToText(*std::get<std::int32_t*>(s.target));
        // Both decimal kinds store a plain float; the replacement of non-positive values happens
        // only on reading.
        case Kind::Decimal:
        case Kind::PositiveDecimal:
            return Engine::Invariant::ShortestText(*std::get<float*>(s.target));
        case Kind::Flag:
            return *std::get<bool*>(s.target) ? "true" : "false";
        case Kind::Text:
            return *std::get<std::string*>(s.target);
        case Kind::IntList:
            return JoinList(*std::get<std::vector<std::int32_t>*>(s.target));
        case Kind::FloatList:
            return JoinList(*std::get<std::vector<float>*>(s.target));
        case Kind::Colour:
        {
            const Colour& c = *std::get<Colour*>(s.target);
            return Engine::Format("RGBA({0}, {1}, {2}, {3})", Engine::Invariant::ShortestText(c.r),
                                  Engine::Invariant::ShortestText(c.g),
                                  Engine::Invariant::ShortestText(c.b),
                                  Engine::Invariant::ShortestText(c.a));
        }
        case Kind::Scheme:
        {
            // Same single bound test as in PaymentName: an out-of-range scheme prints as its
            // number.
            const auto k = static_cast<std::size_t>(*std::get<ControlScheme*>(s.target));
            return k < kSchemeNames.size() ? std::string(kSchemeNames[k])
                                           : Engine::Invariant::ToText(k);
        }
        case Kind::Payment:
            return PaymentName(*std::get<PaymentModel*>(s.target));
        case Kind::Ignored:
            break;
    }
    // Reached for Ignored, which has no target to read. Dump filters those entries out before
    // calling.
    return {};
}

}  // namespace

// The span views the static array, so it stays valid for the whole run. The entries are const but
// their targets point at mutable settings, so a caller can also write through them.
std::span<const GameGlobals::Setting> GameGlobals::Settings()
{
    return kSettings;
}

void GameGlobals::Load()
{
    const auto& index = KeyIndex();
    LoadCsv("game_globals",
            [&](Kv4::ParseCsv& csv)
            {
                // The loop checks the end only after a line: lines are not realigned, and a
                // table with no data lines still reads one (empty) key.
                do
                {
                    // The line's first cell is not used, yet it has to be consumed so that the
                    // next read returns the key.
                    csv.Skip();
                    const std::string key = csv.ReadString();
                    // The match is case-sensitive, so "Max_Energy" is not "max_energy". The string
                    // converts to a view for the lookup, without a copy.
                    const auto it = index.find(key);
                    if (it == index.end())
                    {
                        Kv4::Debug::LogErrorf("Unknown csv: '{0}'", key);
                        // An unknown key does not stop the load. Its value cell is still passed
                        // over, or it would be taken for the first cell of the next line.
                        csv.Skip();
                        // In a do-while loop, continue jumps to the condition, so an unknown key
                        // on the last line still ends the loop.
                        continue;
                    }
                    // The value is stored at once: with max_energy given as 5 and later as 8, the
                    // setting ends up as 8.
                    ReadSetting(*it->second, csv);
                } while (!csv.done());
            });
}

std::string GameGlobals::Dump()
{
    std::string out;
    for (const auto& s : kSettings)
    {
        // These entries have no stored value, so printing them would give a key followed by
        // nothing.
        if (s.kind == Kind::Ignored)
        {
            continue;
        }
        out += s.key;
        out += " = ";
        // With maxEnergy at 8 the finished line reads "max_energy = 8".
        out += ValueText(s);
        out += '\n';
    }
    return out;
}

bool GameGlobals::PromoCodesAccessible()
{
    // The terms run left to right and stop at the first that decides, so the hooks are called only
    // once both flags are on. Each std::function is tested before its call because calling an
    // empty one throws std::bad_function_call. An unset profile hook therefore denies access,
    // while an unset tutorial hook does not.
    return PromoCodesActive && PromoCodesActiveAndroid && isProfileInitialised &&
           isProfileInitialised() && !(isInTutorial && isInTutorial());
}

}  // namespace Constants
