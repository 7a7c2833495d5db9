// The inbox against the stand-in server: a message the server adds reaches the running client,
// claiming pays its gifts once, and the local filing of message sections.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "meta/PlayerProfile.h"
#include "meta/ProfileServerFixture.h"
#include "platform/prefs/Prefs.h"
#include "server/InboxCommands.h"

namespace
{
using HoldoutServer::InboxCommands::NewMessage;

// Messages are put straight into the server's records, and the client is then run until it has
// filed them, so each test sees the same path a real delivery takes. Deliver does the adding and
// waiting, while Into turns the claim callback into a plain Claimed value that can be checked
// after RunUntil.
class PlayerProfileInboxTest : public TestSupport::ProfileServerFixture
{
protected:
    // Adds a message on the server and runs until the client has it.
    std::int32_t Deliver(PlayerProfile& p, NewMessage message)
    {
        // The category decides which of the three collections takes a message, so their sizes are
        // summed and growth in any one of them means it has arrived.
        const auto count = [&p]
        { return p.InboxMessages.size() + p.PromoCodeMessages.size() + p._reviewMessages.size(); };
        const std::size_t before = count();
        EXPECT_TRUE(HoldoutServer::InboxCommands::AddMessage(*records_, p.publicID(), message,
                                                             core_->NowMs()));
        EXPECT_TRUE(RunUntil([&] { return count() > before; }));
        // The result is the highest key in InboxMessages, or 0 when that map is empty. It names
        // the new message only if the message was filed there, so the promo and review deliveries
        // below ignore it.
        return p.InboxMessages.empty() ? 0 : p.InboxMessages.rbegin()->first;
    }

    struct Claimed
    {
        bool done = false;
        std::string error;
        // Starting at -1 keeps a callback that never ran apart from a claim that paid 0.
        std::int32_t gold = -1, cash = -1;
        std::map<std::string, std::int32_t> items;
    };
    // The returned callback holds the Claimed by reference, so that object has to outlive the
    // reply. The tests keep it in their own scope and wait for done.
    PlayerProfile::ClaimItemsResponse Into(Claimed& c)
    {
        return [&c](const std::string& error, std::int32_t gold, std::int32_t cash,
                    const std::map<Constants::CommodityPtr, std::int32_t>& items)
        {
            c.done = true;
            c.error = error;
            c.gold = gold;
            c.cash = cash;
            for (const auto& [commodity, count] : items)
            {
                // Keying by product ID lets a test compare against plain strings instead of
                // commodity pointers.
                c.items[commodity->productID()] = count;
            }
        };
    }
};

TEST_F(PlayerProfileInboxTest, ServerMessageReachesClientAndClaimAllPaysOnce)
{
    PlayerProfile& p = StartClient();
    EXPECT_EQ(p.InboxUnreadCount, 0);
    Deliver(p, {"i", "Welcome back", "", {{"gold", 7}, {"cash", 300}, {"gadget_turret", 2}}});
    // The third field carries the sender: "|42|Ann" becomes FromUserID "42" and From "Ann". This
    // message has no gifts, so it must still be there after the claim.
    Deliver(p, {"i", "A note", "|42|Ann", {}});
    ASSERT_EQ(p.InboxMessages.size(), 2u);
    EXPECT_EQ(p.InboxUnreadCount, 2);
    EXPECT_EQ(p.InboxMessages.rbegin()->second->From, "Ann");
    EXPECT_EQ(p.InboxMessages.rbegin()->second->FromUserID, "42");

    const std::int32_t gold = p.gold;
    const std::int64_t cash = p.cash;
    std::shared_ptr<InventoryItem> before;
    p.FindInventorySlot("gadget_turret", before);
    // A player who has never owned the gadget has no slot for it, which counts as 0 turrets.
    const std::int32_t turrets = before ? before->amount() : 0;

    Claimed first;
    p.ClaimAllItems(Into(first));
    ASSERT_TRUE(RunUntil([&] { return first.done; }));
    // Only the message with gifts is claimed.
    EXPECT_EQ(p.InboxMessages.size(), 1u);
    EXPECT_EQ(p.InboxUnreadCount, 1);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.gold, 7);
    EXPECT_EQ(first.cash, 300);
    EXPECT_EQ(first.items, (std::map<std::string, std::int32_t>{{"gadget_turret", 2}}));
    EXPECT_EQ(p.gold, gold + 7);
    EXPECT_EQ(p.cash, cash + 300);
    std::shared_ptr<InventoryItem> after;
    p.FindInventorySlot("gadget_turret", after);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->amount(), turrets + 2);

    // The same message claimed again (a re-sent request) pays nothing.
    Claimed again;
    // The claimed message has left InboxMessages, so a Message is built over the profile section
    // just to have an object, and its Id is set to 1 to name the old one. Passing it to ClaimItems
    // directly avoids the client's own list and leaves the decision to the server.
    auto stale = std::make_shared<Message>(*p.userData()->GetSection("profile"));
    stale->Id = 1;
    p.ClaimItems(0, {stale}, Into(again));
    ASSERT_TRUE(RunUntil([&] { return again.done; }));
    EXPECT_EQ(again.gold, 0);
    EXPECT_EQ(again.cash, 0);
    EXPECT_TRUE(again.items.empty());
    EXPECT_EQ(p.gold, gold + 7);
    EXPECT_EQ(p.cash, cash + 300);
    EXPECT_EQ(p.InboxMessages.size(), 1u);
}

TEST_F(PlayerProfileInboxTest, ReadMarkReachesServerAndSurvivesRestart)
{
    PlayerProfile& p = StartClient();
    const std::int32_t id = Deliver(p, {"i", "Read me", "", {}});
    EXPECT_EQ(p.InboxUnreadCount, 1);
    p.ReadMessage(p.InboxMessages.at(id));
    EXPECT_EQ(p.InboxUnreadCount, 0);
    const std::string uid = p.publicID();
    // The unread count drops as soon as ReadMessage returns. The server learns of it later, so its
    // cell is polled, and v is empty for as long as the cell does not exist.
    ASSERT_TRUE(RunUntil(
        [&]
        {
            const auto v = records_->ReadCell(uid, "message_" + std::to_string(id), "isRead");
            return v && v->GetInt64() == 1;
        }));
}

TEST_F(PlayerProfileInboxTest, ClientCannotRewriteWhatAMessageGrants)
{
    PlayerProfile& p = StartClient();
    const std::int32_t id = Deliver(p, {"i", "Small gift", "", {{"gold", 1}}});
    const std::string section = "message_" + std::to_string(id);
    auto items = std::make_shared<Kv4::DataValue::IntMap>();
    (*items)["gold"] = 100000;
    p.userData()->GetSection(section)->Set("items", items);
    // isRead is a cell the client may write, so it serves as the signal to wait for. Its arrival
    // shows that writes to this section get through, and the unchanged gold of 1 is then a refusal
    // of the 100000.
    p.userData()->GetSection(section)->Set("isRead", std::int32_t{1});
    const std::string uid = p.publicID();
    ASSERT_TRUE(RunUntil(
        [&]
        {
            const auto v = records_->ReadCell(uid, section, "isRead");
            return v && v->GetInt64() == 1;
        }));
    const auto stored = records_->ReadCell(uid, section, "items");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Find("gold")->GetInt64(), 1);
}

TEST_F(PlayerProfileInboxTest, FilingByCategory)
{
    PlayerProfile& p = StartClient();
    // The status is kept in Prefs, so an old value is removed first; "CODE-OK" must then come from
    // the promo delivery below.
    Prefs::DeleteKey("deeplinkstatus");
    Deliver(p, {"re", "first review", "", {}});
    Deliver(p, {"prmo", "promo", "", {{"gold", 5}}});
    EXPECT_EQ(p._reviewMessages.size(), 1u);
    EXPECT_EQ(p.PromoCodeMessages.size(), 1u);
    EXPECT_EQ(PlayerProfile::GetDeepLinkStatus(), "CODE-OK");
    // Promo gifts and review requests are not inbox messages and are not counted unread.
    EXPECT_EQ(p.InboxUnreadCount, 0);
    Claimed promo;
    p.ClaimAllPromoItems("", Into(promo));
    ASSERT_TRUE(RunUntil([&] { return promo.done; }));
    EXPECT_EQ(promo.gold, 5);
    EXPECT_TRUE(p.PromoCodeMessages.empty());
}

TEST_F(PlayerProfileInboxTest, ClaimingNoMessagesSendsNothing)
{
    PlayerProfile& p = StartClient();
    Claimed c;
    const auto applied = records_->commandsApplied();
    p.ClaimAllItems(Into(c));
    // There is no RunUntil before this check, so with nothing to claim the callback has to run
    // inside ClaimAllItems itself.
    EXPECT_TRUE(c.done);
    EXPECT_EQ(c.gold, 0);
    EXPECT_EQ(c.cash, 0);
    // The condition is never true, which makes this a plain wait. It gives a command sent by
    // mistake time to reach the server before the counter is compared.
    RunUntil([] { return false; }, 1);
    EXPECT_EQ(records_->commandsApplied(), applied);
}

TEST_F(PlayerProfileInboxTest, DeleteMessagesRemovesThemOnServer)
{
    PlayerProfile& p = StartClient();
    Deliver(p, {"i", "a", "", {}});
    Deliver(p, {"i", "b", "", {{"cash", 5}}});
    // The pointers are copied out first, so the list handed over does not depend on the map that
    // the deletion empties.
    std::vector<PlayerProfile::MessagePtr> all;
    for (const auto& [id, m] : p.InboxMessages)
    {
        all.push_back(m);
    }
    bool done = false;
    p.DeleteMessages(all, [&] { done = true; });
    EXPECT_EQ(p.InboxUnreadCount, 0);
    ASSERT_TRUE(RunUntil([&] { return done; }));
    for (const std::string& s : records_->SectionNames(p.publicID()))
    {
        EXPECT_FALSE(s.starts_with("message_")) << s;
    }
}

}  // namespace
