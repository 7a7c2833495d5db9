// The nickname against the stand-in server, the inventory queries and the developer switches.

#include <gtest/gtest.h>

#include <string>

#include "data/MetaText.h"
#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "services/DataSection.h"

namespace
{
// Renames a player through a started client and compares three things: the answer given to the
// callback, the client's own fields, and the cell held in the server's records. Rename makes the
// call and can run the loop until the answer arrives, while StoredNick reads the server's side
// without going through the client. Tests that expect nothing to change take the stored nick or
// the command count first, then let the loop run on before comparing. The last test covers the
// developer switches, where the modified mark on a section's value shows whether a write was made.
class PlayerProfileNicknameTest : public TestSupport::ProfileServerFixture
{
protected:
    struct Renamed
    {
        bool done = false;
        std::string error, code;
    };
    // The callback writes into a local of this method, so with wait false the answer has to come
    // inside RenamePlayer itself, before the return.
    Renamed Rename(PlayerProfile& p, const std::string& nick, bool wait = true)
    {
        Renamed out;
        p.RenamePlayer(nick, false,
                       [&out](const std::string& error, const std::string& code)
                       {
                           out.done = true;
                           out.error = error;
                           out.code = code;
                       });
        if (wait)
        {
            EXPECT_TRUE(RunUntil([&] { return out.done; }));
        }
        return out;
    }
    std::string StoredNick(const PlayerProfile& p)
    {
        const auto v = records_->ReadCell(p.publicID(), "profile", "nick");
        return v && v->GetString() ? *v->GetString() : std::string("<none>");
    }
};

TEST_F(PlayerProfileNicknameTest, RenameIsCheckedBeforeAnythingIsSent)
{
    PlayerProfile& p = StartClient();
    const std::string before = StoredNick(p);
    const auto applied = records_->commandsApplied();
    struct Case
    {
        std::string nick;
        std::string code;
    };
    // The last case renames the player to the nick already held: it is answered OK, yet no command
    // may follow. The next test accepts a semicolon and dashes, so it is the apostrophe that rules
    // out the third name.
    for (const Case& c : {Case{"", "INVALID_NAME"}, Case{"far too long a nickname", "INVALID_NAME"},
                          Case{"Bobby';--", "INVALID_NAME"}, Case{*p.nick, "OK"}})
    {
        const Renamed r = Rename(p, c.nick, false);
        EXPECT_TRUE(r.done) << c.nick;
        EXPECT_EQ(r.code, c.code) << c.nick;
    }
    // The condition never holds, so the loop runs its full time and a command sent by mistake
    // would be applied before the count is compared.
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(records_->commandsApplied(), applied);
    EXPECT_EQ(StoredNick(p), before);
}

TEST_F(PlayerProfileNicknameTest, ValidRenameIsStoredAndMirrored)
{
    PlayerProfile& p = StartClient();
    const Renamed r = Rename(p, "Ann;DROP--");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.code, "OK");
    EXPECT_EQ(p.nick, "Ann;DROP--");
    EXPECT_TRUE(p.nickChosen);
    // Stored as the text it is: the records stay whole.
    EXPECT_EQ(StoredNick(p), "Ann;DROP--");
    EXPECT_FALSE(records_->SectionNames(p.publicID()).empty());
    EXPECT_EQ(p.stats->GetStat("nicknameChanges"), 1);
}

TEST_F(PlayerProfileNicknameTest, ServerRefusesNamesItCannotStore)
{
    PlayerProfile& p = StartClient();
    const std::string before = StoredNick(p);
    // The command is executed directly, past the check in RenamePlayer, so these refusals are the
    // server's own. The last name ends in a two-byte UTF-8 letter: four characters, five bytes.
    for (const std::string nick : {"", "x' OR '1'='1", "ThisNameIsMuchTooLong", "caf\xc3\xa9"})
    {
        bool done = false;
        std::string error;
        p.userData()->Execute(
            "change nick", [nick](Kv4::Json& json) { json.Name("nick").Value(nick); },
            [&](const std::string& e, const auto&, const auto&)
            {
                done = true;
                error = e;
            });
        ASSERT_TRUE(RunUntil([&] { return done; }));
        EXPECT_NE(error, "") << nick;
    }
    EXPECT_EQ(StoredNick(p), before);
    // Nor is a nick written into the record directly taken.
    p.userData()->GetSection("profile")->Set("nick", "Direct");
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(StoredNick(p), before);
}

TEST_F(PlayerProfileNicknameTest, DefaultNickIsGivenAtStartWhileNoneIsChosen)
{
    // The shipped text of the default name.
    Constants::MetaText::SetSource(
        nullptr, [](std::string_view, std::string_view key, std::span<const Engine::FormatArg> args)
        { return key == "PLAYER_DEFAULT_NAME" ? Engine::FormatComposite("Sniper{0}", args) : ""; });
    PlayerProfile& first = StartClient();
    const std::string id = first.publicID();
    // A new player's record already holds the default, and the default fits the name rules.
    EXPECT_EQ(first.nick, "Sniper" + id);
    EXPECT_TRUE(PlayerProfile::IsAcceptableNickname("Sniper" + id));
    EXPECT_TRUE(first.PublicIdAsInt().has_value());
    EXPECT_FALSE(first.nickChosen);

    // The stored nick is changed while no nick has been chosen, so the next start has something to
    // put back. The id was copied earlier because the first client is stopped below.
    ASSERT_TRUE(records_->EditRecord(id, [](HoldoutServer::RecordEdit& r)
                                     { r.Set("profile", "nick", Json::Value("Old")); }));
    StopClient();
    PlayerProfile& again = StartClient();
    // The record is awaited first and the client's field second, since the two need not change in
    // the same step.
    ASSERT_TRUE(RunUntil([&] { return StoredNick(again) == "Sniper" + id; }));
    EXPECT_TRUE(RunUntil([&] { return again.nick == "Sniper" + id; }));
    EXPECT_FALSE(again.nickChosen) << "a default is not a choice";

    // A chosen nick is left alone at the next start.
    EXPECT_EQ(Rename(again, "Chosen").code, "OK");
    StopClient();
    PlayerProfile& third = StartClient();
    // A start that replaced the chosen nick would do so during this run.
    RunUntil([] { return false; }, 10);
    EXPECT_EQ(third.nick, "Chosen");
    EXPECT_EQ(StoredNick(third), "Chosen");
    // The text source is static and would otherwise stay in place for later tests.
    Constants::MetaText::SetSource(nullptr, nullptr);
}

TEST_F(PlayerProfileNicknameTest, DevSwitchesWriteOnlyChanges)
{
    PlayerProfile& p = StartClient();
    Kv4::DataSection* dev = p.userData()->GetSection(PlayerProfile::DevSettingsSection);
    ASSERT_NE(dev, nullptr);
    // Setting the value already held must leave the entry unmodified; only the flipped value below
    // marks it.
    p.SetUnlockAllChapters(p.unlockedAllChapters);
    EXPECT_FALSE(dev->Get("unlockAllChapters")->modified);
    p.SetUnlockAllChapters(!p.unlockedAllChapters);
    EXPECT_TRUE(dev->Get("unlockAllChapters")->modified);
    // The server's copy decides this one; the field waits for it.
    EXPECT_FALSE(p.unlockedAllChapters);
    // Unlike the chapter switch, this field takes its new value at once.
    p.SetBypassRecoil(!p.bypassRecoil);
    EXPECT_TRUE(dev->Get("bypassRecoil")->modified);
    EXPECT_TRUE(p.bypassRecoil);
    std::string said;
    // The answer comes within the call, so nothing is run before it is checked.
    p.DevAwardGold(5, [&said](const std::string& s) { said = s; });
    EXPECT_EQ(said, "Not supported in production");
}

}  // namespace
