/*
 * Shows one rifle's stats with the player's perks worked in. Scene properties store the child
 * names first, Awake then resolves those names to label and image handles, and Configure writes
 * through the handles, so a call before Awake finds nothing to fill. When the popup is cloned,
 * RemapReferences passes the same handles through the clone map.
 */
#include "game/RifleInfoPopup.h"

#include <cmath>

#include "data/GameGlobals.h"
#include "frontend/TextHelper.h"
#include "game/RunModifiers.h"
#include "game/SceneChildren.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace
{
// Order matters: entry i belongs to partNames_[i], and Awake pairs entries 0 to 8 with its own
// label list and entry 9 with the icon. Reordering one list alone would send, say, the damage text
// to the clip label.
constexpr std::array<std::string_view, 10> kPartKeys{
    "rifleName",     "rifleDescription", "rifleDamage",     "rifleClipSize",   "rifleReloadTime",
    "rifleFireRate", "rifleAimTime",     "rifleCritDamage", "rifleCritChance", "rifleIcon"};

// The player's own bonus: the popup never shows a chapter's maximum.
float Perk(std::string_view perkClass)
{
    return RunModifiers::PerkTotal(perkClass, false);
}

// The stat's key in the endless volume with its value set large and white.
void SetStat(const Engine::Handle<UI::Text>& label, std::string_view key, const std::string& value)
{
    if (UI::Text* text = label.get())
    {
        const std::string arg =
            Engine::Format("<size=180%><color=#ffffff>{0}</color></size><br>", value);
        FE::TextHelper::FormatEndlessText(*text, key, arg);
    }
}

std::chrono::milliseconds Seconds(float seconds)
{
    // The cast drops any part of a millisecond: 1.2345 s becomes 1234.
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0f));
}
}  // namespace

bool RifleInfoPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kPartKeys, partNames_, key, value);
}

void RifleInfoPopup::Awake()
{
    std::array<Engine::Handle<UI::Text>*, 9> labels{
        &rifleName,     &rifleDescription, &rifleDamage,     &rifleClipSize,  &rifleReloadTime,
        &rifleFireRate, &rifleAimTime,     &rifleCritDamage, &rifleCritChance};
    for (std::size_t i = 0; i < labels.size(); ++i)
    {
        GameFlow::FindChildComponent(*this, partNames_[i], *labels[i]);
    }
    GameFlow::FindChildComponent(*this, partNames_[9], rifleIcon);
}

void RifleInfoPopup::RemapReferences(const Engine::CloneMap& map)
{
    for (auto* label :
         {&rifleName, &rifleDescription, &rifleDamage, &rifleClipSize, &rifleReloadTime,
          &rifleFireRate, &rifleAimTime, &rifleCritDamage, &rifleCritChance})
    {
        *label = map.Remap(*label);
    }
    rifleIcon = map.Remap(rifleIcon);
}

void RifleInfoPopup::Configure(const Rifle& rifle)
{
    if (UI::Text* name = rifleName.get())
    {
        name->SetText(rifle.name());
    }
    if (UI::Text* description = rifleDescription.get())
    {
        description->SetText(rifle.description());
    }
    if (UI::Image* icon = rifleIcon.get())
    {
        // Hidden before the lookup, so a rifle whose sprite is not found does not keep showing the
        // previous rifle's icon.
        icon->SetEnabled(false);
        if (UI::Sprite* sprite = UI::Sprite::Find(rifle.icon()))
        {
            icon->SetSprite(sprite);
            icon->SetNativeSize();
            icon->SetEnabled(true);
        }
    }

    // Kept unrounded because the critical damage below builds on it: base 100 with a perk total of
    // 0.2 gives 120, and a critical factor of 2 plus a perk total of 0.5 then gives 300.
    const float damage =
        static_cast<float>(rifle.baseDamage()) * (1.0f + Perk("perk_rifle_dmg_increase"));
    SetStat(rifleDamage, "OPTIONS_RIFLE_DAMAGE", Engine::ToText(damage, "N0"));
    SetStat(
        rifleClipSize, "OPTIONS_RIFLE_CLIP",
        Engine::ToText(static_cast<float>(rifle.ammoClip()) + Perk("perk_rifle_ammo_increase")));
    // The perk total is added to 1 and scales the time, so only a negative total shortens it: 2 s
    // with -0.25 becomes 1500 ms. Fire rate and aim time work the same way.
    SetStat(rifleReloadTime, "OPTIONS_RIFLE_RELOAD",
            FE::TextHelper::FormatTimer(Seconds(rifle.reloadTime() * (Perk("perk_rifle_reload_time_decrease") + 1)),
                        true));
    SetStat(rifleFireRate, "OPTIONS_RIFLE_FIRE_RATE",
            FE::TextHelper::FormatTimer(Seconds(rifle.baseFireRate() * (Perk("perk_rifle_fire_rate_increase") + 1)),
                        true));
    SetStat(rifleAimTime, "OPTIONS_RIFLE_AIM_TIME",
            FE::TextHelper::FormatTimer(Seconds(Constants::GameGlobals::autoShootAimTime *
                                (Perk("perk_rifle_shot_time_decrease") + 1)),
                        true));
    SetStat(rifleCritDamage, "OPTIONS_RIFLE_CRIT_DAMAGE",
            Engine::ToText(damage * (rifle.critFactor() + Perk("perk_rifle_crit_mult_increase")),
                           "N0"));
    // Chance and perk are fractions that add up: 0.25 and 0.25 show as one half.
    SetStat(rifleCritChance, "OPTIONS_RIFLE_CRIT_CHANCE",
            Engine::ToText(rifle.critChance() + Perk("perk_rifle_crit_chance_increase"), "P0"));
}
