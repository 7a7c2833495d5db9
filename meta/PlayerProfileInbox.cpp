// The profile's inbox: filing the "message" sections, the unread count, and the commands that
// claim gifts, delete messages and mark them read. Gifts are paid by the server; the balances
// arrive as section changes and only the list of what was granted is read from the reply.

#include <string>

#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "meta/PlayerProfile.h"
#include "services/DataSection.h"

// Files incoming sections by category into three maps keyed by message id, and drops messages from
// them again as they are claimed or deleted. InboxUnreadCount belongs to InboxMessages alone, so
// deleting or reading a message lowers it just for an unread inbox entry. Claims and deletes
// change the local maps without waiting for the reply; ClaimResult and AfterDelete then pass the
// outcome to the caller. Both claim-all methods gather the messages with gifts and go through the
// list form of ClaimItems.
void PlayerProfile::LoadMessage(Kv4::DataSection& section)
{
    std::string category;
    section.Get("ctg", category);
    if (category == "i" || category == "tb" || category == "tut")
    {
        auto message = std::make_shared<InboxMessage>(section);
        // A section with a known id replaces the stored message, whereas the other two maps keep
        // the first one they got.
        InboxMessages[message->Id] = std::move(message);
    }
    else if (category == "re")
    {
        auto message = std::make_shared<Message>(section);
        _reviewMessages.try_emplace(message->Id, std::move(message));
    }
    else if (category == "prmo")
    {
        auto message = std::make_shared<PromoCodeMessage>(section);
        // The status is set for a newly inserted id; loading the same promo message again does not
        // announce it twice.
        if (PromoCodeMessages.try_emplace(message->Id, message).second)
        {
            SetDeepLinkStatus("CODE-OK");
        }
    }
}

// Ids absent from a map are ignored, so a repeated call for one id changes nothing more.
void PlayerProfile::DeleteLocalMessage(std::int32_t messageId)
{
    if (const auto it = InboxMessages.find(messageId); it != InboxMessages.end())
    {
        // Must come before the erase, which invalidates the iterator. Messages already read have
        // left the count before.
        if (it->second->Read == 0)
        {
            --InboxUnreadCount;
        }
        InboxMessages.erase(it);
    }
    _reviewMessages.erase(messageId);
    PromoCodeMessages.erase(messageId);
}

// Builds the reply handler shared by both claim forms. The caller's callback runs on failure too,
// then with zero amounts and an empty item map. The lambda does not capture the profile, which
// works because ResolveRewardsResponse needs no object.
Kv4::Dataset::ResultCallback PlayerProfile::ClaimResult(ClaimItemsResponse callback,
                                                        std::string command)
{
    return [callback = std::move(callback), command = std::move(command)](
               const std::string& error, const ResultMap& recv, const auto&)
    {
        std::int32_t gold = 0;
        std::int32_t cash = 0;
        std::map<Constants::CommodityPtr, std::int32_t> items;
        if (error.empty())
        {
            ResolveRewardsResponse(recv, gold, cash, items);
        }
        else
        {
            Kv4::Debug::LogErrorf("{0} failed: {1}", command, error);
        }
        if (callback)
        {
            callback(error, gold, cash, items);
        }
    };
}

// The id is copied first, so the writer does not need the message once it has left the local maps.
void PlayerProfile::ClaimItems(const MessagePtr& message, ClaimItemsResponse callback)
{
    const std::int32_t id = message->Id;
    DeleteLocalMessage(id);
    Send(
        "claim items", [id](Kv4::Json& json) { json.Name("messageId").Value(id); },
        ClaimResult(std::move(callback), "claim items"));
}

// The leading number is ignored. An empty list is answered at once with no error and no rewards,
// and no command is sent.
void PlayerProfile::ClaimItems(std::int32_t, const std::vector<MessagePtr>& messages,
                               ClaimItemsResponse callback)
{
    if (messages.empty())
    {
        if (callback)
        {
            callback({}, 0, 0, {});
        }
        return;
    }
    // Plain ids are captured, so the writer does not depend on the caller's vector.
    std::vector<std::int32_t> ids;
    for (const MessagePtr& message : messages)
    {
        ids.push_back(message->Id);
    }
    Send(
        "claim all items",
        [this, ids](Kv4::Json& json)
        {
            json.Name("messageIds").BeginArray();
            for (const std::int32_t id : ids)
            {
                // Here the local delete happens while the body is written, unlike the single
                // claim, which deletes before Send. The writer captures this for it.
                DeleteLocalMessage(id);
                json.Value(id);
            }
            json.EndArray();
        },
        ClaimResult(std::move(callback), "claim all items"));
}

namespace
{
// Copies the pointers into a separate vector, so the deletes made during the claim do not disturb
// a map that is being walked. The template serves maps with different message types.
template <class Map>
std::vector<PlayerProfile::MessagePtr> WithGifts(const Map& messages)
{
    std::vector<PlayerProfile::MessagePtr> out;
    for (const auto& [id, message] : messages)
    {
        if (!message->RawItemList.empty())
        {
            out.push_back(message);
        }
    }
    return out;
}

// The callback takes no arguments and runs after success and failure alike; a failure shows up
// just in the log.
Kv4::Dataset::ResultCallback AfterDelete(PlayerProfile::DeleteMessageCallback callback,
                                         std::string command)
{
    return [callback = std::move(callback), command = std::move(command)](
               const std::string& error, const PlayerProfile::ResultMap&, const auto&)
    {
        if (!error.empty())
        {
            Kv4::Debug::LogErrorf("{0} failed: {1}", command, error);
        }
        if (callback)
        {
            callback();
        }
    };
}
}  // namespace

void PlayerProfile::ClaimAllItems(ClaimItemsResponse callback)
{
    ClaimItems(0, WithGifts(InboxMessages), std::move(callback));
}

// The string argument is ignored: the claim covers every stored promo message that has gifts.
void PlayerProfile::ClaimAllPromoItems(const std::string&, ClaimItemsResponse callback)
{
    ClaimItems(0, WithGifts(PromoCodeMessages), std::move(callback));
}

void PlayerProfile::DeleteMessage(const MessagePtr& message, DeleteMessageCallback callback)
{
    const std::int32_t id = message->Id;
    DeleteLocalMessage(id);
    Send(
        "delete message", [id](Kv4::Json& json) { json.Name("messageId").Value(id); },
        AfterDelete(std::move(callback), "delete message"));
}

// Sends the ids as one text joined with colons, not as the array the claim uses: 4, 7 and 9 become
// "4:7:9". An empty list calls back at once without a command.
void PlayerProfile::DeleteMessages(const std::vector<MessagePtr>& messages,
                                   DeleteMessageCallback callback)
{
    if (messages.empty())
    {
        if (callback)
        {
            callback();
        }
        return;
    }
    std::string joined;
    for (const MessagePtr& message : messages)
    {
        // The caller's vector still holds the message, so its Id can be read again after the local
        // delete.
        DeleteLocalMessage(message->Id);
        joined += (joined.empty() ? "" : ":") + std::to_string(message->Id);
    }
    Send(
        "delete messages", [joined](Kv4::Json& json) { json.Name("messageIds").Value(joined); },
        AfterDelete(std::move(callback), "delete messages"));
}

// The section is found by the prefix, an underscore and the id. Without the user data or that
// section nothing changes, so the local flag and the count stay in step with what is written.
void PlayerProfile::ReadMessage(const MessagePtr& message)
{
    Kv4::Dataset* data = userData();
    Kv4::DataSection* section =
        data != nullptr ? data->GetSection(std::string(MessageSectionPrefix) + "_" +
                                           std::to_string(message->Id))
                        : nullptr;
    if (section == nullptr)
    {
        return;
    }
    // Guards the count: marking the same message a second time does not lower it again.
    if (message->Read == 0)
    {
        // Compares the exact dynamic type, so a class derived from InboxMessage would not lower
        // the count.
        if (typeid(*message) == typeid(InboxMessage))
        {
            --InboxUnreadCount;
        }
        message->Read = 1;
    }
    section->Set("isRead", std::int32_t{1});
}
