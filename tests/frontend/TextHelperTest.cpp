// The text functions: volumes fixed by name, labels filled, the time-left wording of a span
// and the placeholders of mission descriptions.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/Commodity.h"
#include "data/Constants.h"
#include "data/MetaText.h"
#include "data/Missions.h"
#include "frontend/TextHelper.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/RichText.h"
#include "support/FreshWorld.h"

namespace
{
using FE::TextHelper;
using std::chrono::milliseconds;

// Texts read "volume/key:args;", so a case sees which volume, key and values were asked for.
std::string Echo(std::string_view volume, std::string_view key,
                 std::span<const Engine::FormatArg> args)
{
    // A call without values ends at the colon, so "K:" shows that the formatter ran, while a plain
    // lookup reads "K" alone.
    std::string out = std::string(volume) + "/" + std::string(key) + ":";
    for (const auto& a : args)
    {
        out += Engine::ToText(a) + ";";
    }
    return out;
}

// The text source is global, so the fixture installs it on construction and takes it out on
// destruction. Cases that need real wording put it in texts; the others read back the volume and
// key that were asked for.
class TextHelperTest : public TestSupport::FreshWorld
{
protected:
    TextHelperTest()
    {
        // Two callbacks go in: this one serves plain lookups and Echo serves formatted ones. The
        // lambda captures this, so it must not stay installed longer than the fixture lives.
        Constants::MetaText::SetSource(
            [this](std::string_view volume, std::string_view key)
            {
                const auto it = texts.find(std::string(key));
                return it != texts.end() ? it->second
                                         : std::string(volume) + "/" + std::string(key);
            },
            &Echo);
    }
    ~TextHelperTest() override
    {
        // The source goes first because its lambda reads texts. Commodities is global as well, and
        // an entry left in it would still be found by the next case.
        Constants::MetaText::SetSource(nullptr, nullptr);
        Constants::Commodities.clear();
    }

    // Filled by key alone: the lookup ignores the volume when it finds an entry here, so one entry
    // answers for its key in every volume.
    std::map<std::string, std::string> texts;
};

TEST_F(TextHelperTest, TimeLeftWordingPicksTheLargestUnit)
{
    struct Case
    {
        // Signed, since a span that has run out is negative.
        long long ms;
        bool precise;
        std::string expected;
    };
    // From two days up only the days are told, so 2 days 5 hours loses its hours, while 1 day 5
    // hours keeps both. Below that come hours with minutes, minutes with seconds, then seconds.
    // The precise flag changes 2500 ms from "2" to "2.5". In the TIMELEFT_MILS wording it selects
    // the component: 400 ms gives 400 when precise and 0 whole seconds otherwise. Likewise -90,000
    // ms is -1 minute and -30 seconds, and the -30 is what shows.
    const Case cases[] = {
        {2 * 86'400'000LL + 5 * 3'600'000LL, false, "TIMELEFT_DAYS:2;"},
        {40 * 86'400'000LL, true, "TIMELEFT_DAYS:40;"},
        {86'400'000LL + 5 * 3'600'000LL, false, "TIMELEFT_DAY_HOURS:1;5;"},
        {3'600'000LL + 120'000LL, false, "TIMELEFT_HM:1;2;"},
        {61'000, false, "TIMELEFT_MS:1;1;"},
        {2500, true, "TIMELEFT_S_SIMPLE:2.5;"},
        {2500, false, "TIMELEFT_S_SIMPLE:2;"},
        {2000, true, "TIMELEFT_S_SIMPLE:2;"},
        {2000, false, "TIMELEFT_S_SIMPLE:2;"},
        {400, true, "TIMELEFT_MILS:400;"},
        {400, false, "TIMELEFT_MILS:0;"},
        {0, true, "TIMELEFT_MILS:0;"},
        // An expired timer has no positive component.
        {-90'000, false, "TIMELEFT_MILS:-30;"},
        {-1500, true, "TIMELEFT_MILS:-500;"},
    };
    for (const Case& c : cases)
    {
        // Every wording comes from the same volume, so the table leaves it out and it is put in
        // front here.
        EXPECT_EQ(TextHelper::FormatTimer(milliseconds(c.ms), c.precise), "general_text/" + c.expected)
            << c.ms << (c.precise ? " precise" : "");
    }
    auto* label = Engine::GameObject::Create("Timer")->AddComponent<UI::RichText>();
    TextHelper::SetTimer(*label, milliseconds(2500));
    // SetTimer is given no precision and yields the whole-second wording, "2" and not "2.5".
    EXPECT_EQ(label->text(), "general_text/TIMELEFT_S_SIMPLE:2;");
}

TEST_F(TextHelperTest, EachFunctionReadsItsOwnVolume)
{
    // The Get functions return the looked-up text and the Format functions go through Echo, so the
    // colon in an expected value tells which of the two routes was taken.
    EXPECT_EQ(TextHelper::GetErrorText("ERR_IAP_ERROR"), "error_codes_text/ERR_IAP_ERROR");
    EXPECT_EQ(TextHelper::FormatErrorCode("E1", 3), "error_codes_text/E1:3;");
    EXPECT_EQ(TextHelper::GetChallengeScreenText("K"), "challenge_screen/K");
    EXPECT_EQ(TextHelper::GetGameText("K"), "core_game_text/K");
    EXPECT_EQ(TextHelper::GetChallengeTitleText("K"), "challenge_titles_text/K");
    EXPECT_EQ(TextHelper::FormatZindleText("K", "a"), "zindle_text/K:a;");
    // No values are passed, yet the colon is there: the text is formatted even with an empty
    // argument list.
    EXPECT_EQ(TextHelper::FormatCardCollectionText("K"), "card_collection_text/K:");

    // Both label types are used, as the label functions accept a UI::Text as well as a
    // UI::RichText. The rich label is reused, so each call must replace the previous text.
    auto* rich = Engine::GameObject::Create("Rich")->AddComponent<UI::RichText>();
    auto* plain = Engine::GameObject::Create("Plain")->AddComponent<UI::Text>();
    TextHelper::SetGeneralText(*plain, "HELLO");
    EXPECT_EQ(plain->text(), "general_text/HELLO");
    TextHelper::FormatGeneralText(*rich, "LEVEL_LONG", 7);
    EXPECT_EQ(rich->text(), "general_text/LEVEL_LONG:7;");
    TextHelper::SetOptionsText(*rich, "SOUND");
    EXPECT_EQ(rich->text(), "options_text/SOUND");
    TextHelper::FormatEndlessText(*rich, "HUD_VAN_HEALTH", 120);
    EXPECT_EQ(rich->text(), "endless_text/HUD_VAN_HEALTH:120;");
}

// A commodity whose id and name differ, so that a description shows which of the two filled a
// placeholder. The remaining overrides return constants.
struct NamedCommodity final : Constants::Commodity
{
    std::string id, label;
    NamedCommodity(std::string i, std::string l) : id(std::move(i)), label(std::move(l)) {}
    std::string productID() const override { return id; }
    bool available() const override { return true; }
    std::string name() const override { return label; }
    Constants::ProductType productType() const override { return Constants::ProductType::AnyGadget; }
    std::string icon() const override { return {}; }
    std::string description() const override { return {}; }
};

TEST_F(TextHelperTest, MissionDescriptionsFillTheirPlaceholders)
{
    // {n} stands here twice to check that each occurrence is replaced, not just the first. It
    // takes Target, {t} takes ResetTime, {d} the product id as written and {p} the name of the
    // commodity found under that id.
    texts["KILL"] = "Kill {n} with {d} in {t}s: {p}, {n} again";
    texts["PLAIN"] = "Kill {n} with {d}";
    Constants::MissionDef def;
    def.Target = 12;
    def.ResetTime = 300;
    def.productID = "gadget_turret";
    Constants::Commodities["gadget_turret"] = std::make_shared<NamedCommodity>("gadget_turret", "Turret");

    // Without a definition the text comes back with its placeholders untouched.
    EXPECT_EQ(TextHelper::FormatMissionDescriptionText("KILL", nullptr), texts["KILL"]);
    EXPECT_EQ(TextHelper::FormatMissionDescriptionText("KILL", &def),
              "Kill 12 with gadget_turret in 300s: Turret, 12 again");

    // Without "{p}" no commodity is looked up, so an unknown product logs nothing.
    def.productID = "gadget_unknown";
    EXPECT_EQ(TextHelper::FormatMissionDescriptionText("PLAIN", &def), "Kill 12 with gadget_unknown");
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(TextHelper::FormatMissionDescriptionText("KILL", &def),
              "Kill 12 with gadget_unknown in 300s: ???, 12 again");

    def.productID.clear();
    EXPECT_EQ(TextHelper::FormatMissionDescriptionText("KILL", &def),
              "Kill 12 with ??? in 300s: ???, 12 again");
}
}  // namespace
