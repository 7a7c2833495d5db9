// The perks screen against the stand-in server: a random draw's cell flashes and selection on
// their times, the perk callout, and the rifle callout once the draw finishes a table.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "data/Perks.h"
#include "frontend/UIPerksScreen.h"
#include "frontend/WNXButton.h"
#include "game/RifleSeries.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "server/DatasetService.h"
#include "server/EconomyCommands.h"

namespace
{
// Plays the perks screen against a server running in the test and judges it mostly by its log. The
// fixture builds the object tree the screen expects, a test edits the player's record on the
// server, lets the edit reach the client, then presses the screen's buttons. What follows is read
// from timed log lines, the screen's state and the client's profile. The order matters: the client
// starts first, the record is edited and given time to arrive, and only then is the screen built.
Engine::GameObject* Part(const char* name, Engine::GameObject* parent)
{
    Engine::GameObject* o = Engine::GameObject::Create(name);
    o->AddComponent<UI::RectTransform>();
    o->transform()->SetParent(parent->transform());
    return o;
}

// Adds the economy commands to the profile server, so that a purchase made on the screen is
// answered, and offers helpers to build the screen and to read its log.
class UIPerksScreenTest : public TestSupport::ProfileServerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: records_ and core_, which the next line dereferences,
        // belong to it.
        ProfileServerFixture::SetUp();
        HoldoutServer::EconomyCommands::Install(*records_, *core_);
        // The rifle table is global and outlives a test, so it is loaded only when no earlier test
        // in this process has done so.
        if (Constants::SniperRifles::rifles.empty())
        {
            Constants::SniperRifles::Load();
        }
    }

    // The screen as a scene would build it: two grids of four cells.
    UIPerksScreen& Screen()
    {
        // No pointers to the parts are handed to the screen, so their names and nesting are what
        // ties them to it; renaming one here can detach it.
        Engine::GameObject* root = Engine::GameObject::Create("Perks");
        root->AddComponent<UI::RectTransform>();
        root->AddComponent<UI::Canvas>();
        Engine::GameObject* grids = Part("Grids", root);
        for (const char* g : {"Grid0", "Grid1"})
        {
            Engine::GameObject* grid = Part(g, grids);
            Part("Progress", grid)->AddComponent<UI::RichText>();
            for (const char* o :
                 {"Completed", "Future", "RifleInfo", "RifleAwarded", "RifleFuture"})
            {
                Part(o, grid);
            }
            Engine::GameObject* cells = Part("Cells", grid);
            for (int i = 0; i < 4; ++i)
            {
                Engine::GameObject* cell = Part(("Cell" + std::to_string(i)).c_str(), cells);
                Part("Draws", cell)->AddComponent<UI::RichText>();
                Part("Completed", cell)->AddComponent<UI::CanvasGroup>();
                Part("Highlight", cell)->AddComponent<UI::CanvasGroup>();
                cell->AddComponent<FE::WNXButton>();
                // The item is added after the cell's texts, groups and button, and the grid after
                // its four cells, so parts looked up on creation already exist.
                cell->AddComponent<PerkGridItem>();
            }
            grid->AddComponent<PerkGrid>();
        }
        Engine::GameObject* buy = Part("BuyButtons", root);
        for (const char* b : {"Gold", "Cash"})
        {
            Engine::GameObject* button = Part(b, buy);
            button->AddComponent<FE::WNXButton>();
            Part("Price", button)->AddComponent<UI::RichText>();
        }
        Part("AllPerksCollected", root);
        Part("SelectOverlay", root);
        Part("BlockingOverlay", root);
        Engine::GameObject* callout = Part("Callout", root);
        callout->AddComponent<UI::CanvasGroup>();
        callout->AddComponent<FE::WNXButton>();
        Part("Label", callout)->AddComponent<UI::RichText>();
        Part("RifleUpgraded", callout);
        UIPerksScreen* screen = root->AddComponent<UIPerksScreen>();
        // Init and Show run only once the whole tree stands, the callout and overlays included.
        screen->Init();
        screen->Show(true);
        return *screen;
    }

    // The game time of each logged line of the screen with that fragment.
    std::vector<float> Times(const std::string& fragment)
    {
        std::vector<float> out;
        // Captures the number in " at 3.25 s" as 3.25. A line that holds the fragment but no such
        // time is skipped, so an empty result can also mean an untimed line.
        const std::regex at(" at ([0-9.]+) s");
        for (const auto& line : console_.lines)
        {
            std::smatch m;
            if (line.text.find(fragment) != std::string::npos &&
                std::regex_search(line.text, m, at))
            {
                out.push_back(std::stof(m[1].str()));
            }
        }
        return out;
    }
};

// The server picks the cell, so the test never names one: it counts flashes, measures the gaps
// between log times and sums the draws left.
TEST_F(UIPerksScreenTest, ARandomDrawFlashesTheOpenCellsThenSelectsAndCallsOutThePerk)
{
    PlayerProfile& p = StartClient();
    const auto& table = Constants::PerkTables.at(p.perkTableID);
    ASSERT_EQ(table.size(), 4u);
    // The cash is set to exactly one price, so a balance of 0 at the end shows that the draw was
    // paid for once.
    ASSERT_TRUE(
        records_->EditRecord(p.publicID(), [&](HoldoutServer::RecordEdit& r)
                             { r.Set("profile", "cash", Json::Value(table.front()->cashPrice)); }));
    // Gives the edited record a second to reach the client before the screen is built from the
    // profile.
    RunFor(1);
    UIPerksScreen& screen = Screen();
    ASSERT_NE(screen.currentPerkGrid.get(), nullptr);
    screen.OnCashButton();
    // Waiting for the selection, the last step of the sequence, ensures that the flashes before it
    // are logged too.
    ASSERT_TRUE(RunUntil([&] { return !Times("perks: select cell").empty(); }));
    const std::vector<float> flashes = Times("perks: highlight cell");
    const std::vector<float> select = Times("perks: select cell");
    // All four cells are open; the drawn one is selected rather than flashed, which leaves three.
    ASSERT_EQ(flashes.size(), 3u) << "the three other open cells";
    for (std::size_t i = 1; i < flashes.size(); ++i)
    {
        EXPECT_NEAR(flashes[i] - flashes[i - 1], 0.2f, 0.05f);
    }
    // Flashes start at 0, 0.2 and 0.4 s and the third lasts until 0.6; the selection follows 0.3 s
    // later, 0.9 s after the first flash.
    EXPECT_NEAR(select.front() - flashes.front(), 0.6f + 0.3f, 0.05f);
    ASSERT_TRUE(
        RunUntil([&] { return console_.Contains(Engine::LogLevel::Log, "perks: perk callout"); }));
    // The table still has draws left, so no rifle is awarded yet.
    EXPECT_FALSE(console_.Contains(Engine::LogLevel::Log, "perks: rifle callout"));
    EXPECT_EQ(p.cash, 0);
    // Any one of the four counts may have dropped, so their sum is compared with the table's full
    // count less one.
    std::int32_t drawsLeft = 0;
    for (const std::int32_t d : p.perkTableDraws)
    {
        drawsLeft += d;
    }
    EXPECT_EQ(drawsLeft, Constants::GetTotalCountForTable(p.perkTableID) - 1);
}

// The record is arranged so that one purchase empties the table, which makes the outcome certain:
// a known cell, a known rifle and a move to another table.
TEST_F(UIPerksScreenTest, TheLastDrawOfATableCallsOutThePerkThenTheRifleAndChangesTheDamage)
{
    PlayerProfile& p = StartClient();
    // A copy is needed, because the profile's own table id changes when the table is finished and
    // is compared with this one below.
    const std::string first = p.perkTableID;
    const auto& table = Constants::PerkTables.at(first);
    // Only the damage perk's cell has a draw left.
    ASSERT_EQ(table.front()->perk->perkClass, "perk_rifle_dmg_increase");
    ASSERT_TRUE(records_->EditRecord(p.publicID(),
                                     [&](HoldoutServer::RecordEdit& r)
                                     {
                                         Json::Value draws = Json::Value::MakeArray();
                                         for (std::size_t i = 0; i < table.size(); ++i)
                                         {
                                             // Builds one count per cell, 1, 0, 0, 0 for a table
                                             // of four, so drawing cell 0 finishes the table.
                                             draws.Append(Json::Value(i == 0 ? 1 : 0));
                                         }
                                         r.Set("perks", "perkDraws", draws);
                                         r.Set("profile", "gold",
                                               Json::Value(table.front()->goldPrice));
                                     }));
    RunFor(1);
    UIPerksScreen& screen = Screen();
    // Read before the purchase, as the base line for the comparison after it.
    const float damage = p.GetPerkTotal("perk_rifle_dmg_increase", false, false);

    screen.OnGoldButton();
    // The gold button buys nothing by itself; it puts the screen into a state in which the next
    // cell pressed is the one bought.
    EXPECT_EQ(screen.state, UIPerksScreen::PerksScreenState::SelectPerkForGold);
    screen.OnCellPressed(*screen.currentPerkGrid->Cell(0));
    ASSERT_TRUE(
        RunUntil([&] { return console_.Contains(Engine::LogLevel::Log, "perks: rifle callout"); }));
    // The log keeps earlier lines, so the perk callout can still be found after waiting for the
    // rifle's.
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "perks: perk callout"));
    const RiflePtr rifle = Constants::FindSniperRifle(table.front()->rifleID, 0);
    ASSERT_NE(rifle, nullptr);
    EXPECT_TRUE(console_.Contains(Engine::LogLevel::Log, "perks: rifle callout: " + rifle->name()));
    EXPECT_EQ(p.rifleID, table.front()->rifleID);
    EXPECT_NE(p.perkTableID, first);
    EXPECT_GT(p.GetPerkTotal("perk_rifle_dmg_increase", false, false), damage)
        << "the rifle reads the new damage total";
    // No click is sent: the rifle callout has to close by itself, and only then is the current
    // grid checked.
    ASSERT_TRUE(RunUntil([&] { return !screen.rifleCalloutShowing(); }));
    EXPECT_EQ(screen.currentPerkGrid->tableID, p.perkTableID) << "the next table is current";
}

}  // namespace
