#include "game/RifleInfoPopup.h"

#include <cmath>

#include "data/GameGlobals.h"
#include "data/MetaText.h"
#include "game/RunModifiers.h"
#include "game/SceneChildren.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace
{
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
        text->SetText(Constants::MetaText::FormatText("endless_text", key, arg));
    }
}

std::chrono::milliseconds Seconds(float seconds)
{
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0f));
}

std::string General(std::string_view key, const auto&... args)
{
    return Constants::MetaText::FormatText("general_text", key, args...);
}
}  // namespace

std::string RifleInfoPopup::FormatTimer(std::chrono::milliseconds span, bool precise)
{
    using namespace std::chrono;
    const auto total = span.count();
    const auto days = static_cast<std::int32_t>(total / 86'400'000);
    const auto hours = static_cast<std::int32_t>(total / 3'600'000 % 24);
    const auto minutes = static_cast<std::int32_t>(total / 60'000 % 60);
    const auto seconds = static_cast<std::int32_t>(total / 1000 % 60);
    const auto millis = static_cast<std::int32_t>(total % 1000);
    if (days >= 2)
    {
        return General("TIMELEFT_DAYS", days);
    }
    if (days == 1)
    {
        return General("TIMELEFT_DAY_HOURS", days, hours);
    }
    if (hours >= 1)
    {
        return General("TIMELEFT_HM", hours, minutes);
    }
    if (minutes >= 1)
    {
        return General("TIMELEFT_MS", minutes, seconds);
    }
    if (seconds >= 1)
    {
        if (!precise)
        {
            return General("TIMELEFT_S_SIMPLE", seconds);
        }
        const std::string text = millis != 0
                                     ? Engine::ToText(static_cast<double>(total) / 1000.0, "0.0")
                                     : Engine::ToText(static_cast<std::int64_t>(total / 1000));
        return General("TIMELEFT_S_SIMPLE", text);
    }
    return General("TIMELEFT_MILS", precise ? millis : seconds);
}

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
        icon->SetEnabled(false);
        if (UI::Sprite* sprite = UI::Sprite::Find(rifle.icon()))
        {
            icon->SetSprite(sprite);
            icon->SetNativeSize();
            icon->SetEnabled(true);
        }
    }

    const float damage =
        static_cast<float>(rifle.baseDamage()) * (1.0f + Perk("perk_rifle_dmg_increase"));
    SetStat(rifleDamage, "OPTIONS_RIFLE_DAMAGE", Engine::ToText(damage, "N0"));
    SetStat(
        rifleClipSize, "OPTIONS_RIFLE_CLIP",
        Engine::ToText(static_cast<float>(rifle.ammoClip()) + Perk("perk_rifle_ammo_increase")));
    SetStat(rifleReloadTime, "OPTIONS_RIFLE_RELOAD",
            FormatTimer(Seconds(rifle.reloadTime() * (Perk("perk_rifle_reload_time_decrease") + 1)),
                        true));
    SetStat(rifleFireRate, "OPTIONS_RIFLE_FIRE_RATE",
            FormatTimer(Seconds(rifle.baseFireRate() * (Perk("perk_rifle_fire_rate_increase") + 1)),
                        true));
    SetStat(rifleAimTime, "OPTIONS_RIFLE_AIM_TIME",
            FormatTimer(Seconds(Constants::GameGlobals::autoShootAimTime *
                                (Perk("perk_rifle_shot_time_decrease") + 1)),
                        true));
    SetStat(rifleCritDamage, "OPTIONS_RIFLE_CRIT_DAMAGE",
            Engine::ToText(damage * (rifle.critFactor() + Perk("perk_rifle_crit_mult_increase")),
                           "N0"));
    SetStat(rifleCritChance, "OPTIONS_RIFLE_CRIT_CHANCE",
            Engine::ToText(rifle.critChance() + Perk("perk_rifle_crit_chance_increase"), "P0"));
}
