// The rifle popup of the menus: each stat written through its text key with the player's own
// perk bonuses (never a chapter's maximum), its times in the time-left wording.

#include <gtest/gtest.h>

#include <string>

#include "data/GameGlobals.h"
#include "data/MetaText.h"
#include "game/RifleInfoPopup.h"
#include "game/ShooterFixture.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace
{
// Texts read "volume/key:args", so a test sees which key and value reached a label.
std::string Echo(std::string_view volume, std::string_view key,
                 std::span<const Engine::FormatArg> args)
{
    // Each argument is closed by a semicolon, so key TIMELEFT_MILS of general_text with 400 gives
    // "general_text/TIMELEFT_MILS:400;".
    std::string out = std::string(volume) + "/" + std::string(key) + ":";
    for (const auto& a : args)
    {
        out += Engine::ToText(a) + ";";
    }
    return out;
}

// Swaps the text source for one that echoes keys, so the labels can be compared without any real
// wording.
class RifleInfoPopupTest : public TestSupport::ShooterFixture
{
protected:
    void SetUp() override
    {
        ShooterFixture::SetUp();
        // Plain lookups return "volume/key" without a colon; only formatted ones go through Echo,
        // so the two kinds can be told apart in a label.
        Constants::MetaText::SetSource([](std::string_view volume, std::string_view key)
                                       { return std::string(volume) + "/" + std::string(key); },
                                       &Echo);
    }
    void TearDown() override
    {
        // The text source and the aim time are global, so both are put back before the base
        // fixture is torn down.
        Constants::MetaText::SetSource(nullptr, nullptr);
        Constants::GameGlobals::autoShootAimTime = 0;
        ShooterFixture::TearDown();
    }
    Engine::Handle<UI::Text> Label(const char* name)
    {
        return Engine::GameObject::Create(name)->AddComponent<UI::Text>();
    }
    // Builds the expected label. The value with its size and colour tags is a single argument,
    // hence the one semicolon after the line break tag.
    static std::string Stat(const std::string& key, const std::string& value)
    {
        return "endless_text/" + key + ":<size=180%><color=#ffffff>" + value +
               "</color></size><br>;";
    }
};

TEST_F(RifleInfoPopupTest, StatsUseThePlayersOwnPerks)
{
    auto* popup = Engine::GameObject::Create("Popup")->AddComponent<RifleInfoPopup>();
    popup->rifleName = Label("Name");
    popup->rifleDamage = Label("Damage");
    popup->rifleClipSize = Label("Clip");
    popup->rifleReloadTime = Label("Reload");
    popup->rifleAimTime = Label("Aim");
    popup->rifleCritDamage = Label("CritDamage");
    popup->rifleCritChance = Label("CritChance");
    popup->rifleIcon = Engine::GameObject::Create("Icon")->AddComponent<UI::Image>();
    // The perks differ in kind: damage and reload are fractions of the base, while ammo, critical
    // factor and critical chance are added to it.
    perks_.perks["perk_rifle_dmg_increase"] = 0.5f;
    perks_.perks["perk_rifle_ammo_increase"] = 2;
    perks_.perks["perk_rifle_reload_time_decrease"] = -0.25f;
    perks_.perks["perk_rifle_crit_mult_increase"] = 1;
    perks_.perks["perk_rifle_crit_chance_increase"] = 0.1f;
    Constants::GameGlobals::autoShootAimTime = 0.4f;
    // Only the columns the popup needs are given; numbers left out of a table read as zero.
    const RiflePtr rifle = Rifle(
        "pid,level,icon,base damage,base clip size,base reload time,base crit chance,"
        "base crit factor\nr_start,0,icon_nowhere,1000,5,2,0.15,2\n");
    popup->Configure(*rifle);

    EXPECT_EQ(popup->rifleName->text(), "endless_text/r_start_name");
    // 1000 * (1 + 0.5) = 1500, written with a thousands separator.
    EXPECT_EQ(popup->rifleDamage->text(), Stat("OPTIONS_RIFLE_DAMAGE", "1,500"));
    EXPECT_EQ(popup->rifleClipSize->text(), Stat("OPTIONS_RIFLE_CLIP", "7"));
    // 2 * (1 - 0.25) = 1.5 seconds. The time is a formatted text of its own, so its echo,
    // semicolon included, sits inside the value.
    EXPECT_EQ(popup->rifleReloadTime->text(),
              Stat("OPTIONS_RIFLE_RELOAD", "general_text/TIMELEFT_S_SIMPLE:1.5;"));
    // Comes from the global aim time and not from the rifle's row: 0.4 seconds is written as 400
    // under the milliseconds key.
    EXPECT_EQ(popup->rifleAimTime->text(),
              Stat("OPTIONS_RIFLE_AIM_TIME", "general_text/TIMELEFT_MILS:400;"));
    // The popup shows the damage of a critical hit and not the factor: 1500 * (2 + 1) = 4500.
    EXPECT_EQ(popup->rifleCritDamage->text(), Stat("OPTIONS_RIFLE_CRIT_DAMAGE", "4,500"));
    // 0.15 + 0.1 = 0.25, shown as a percentage.
    EXPECT_EQ(popup->rifleCritChance->text(), Stat("OPTIONS_RIFLE_CRIT_CHANCE", "25 %"));
    // No sprite of that name: the icon stays hidden.
    EXPECT_FALSE(popup->rifleIcon->enabled());
}
}  // namespace
