#pragma once
// The player's inbox on the stand-in server: messages kept as "message_<id>" sections of the
// record, added by the operator, whose gifts a claim pays once (the section goes with it).

#include <map>
#include <string>
#include <string_view>

#include "server/EconomyRules.h"

namespace HoldoutServer::InboxCommands
{
struct NewMessage
{
    // "i", "tb", "tut", "re" or "prmo".
    std::string category = "i";
    std::string text;
    std::string from;
    // Product id or currency name ("gold", "cash") -> count.
    std::map<std::string, std::int64_t> items;
};

// Files a message in a record (inside a command or a server edit); gives its id.
std::int64_t AddMessage(RecordEdit& r, const NewMessage& message, std::int64_t now);

// Adds a message to a player's record and pushes it to the player's connections; false when
// there is no such player.
bool AddMessage(DatasetService& records, std::string_view uid, const NewMessage& message,
                std::int64_t now);

// Operator line "message <player id> <item=count,...|-> <text...>". False for another line.
bool ApplyOperatorLine(DatasetService& records, std::int64_t now, std::string_view line,
                       std::string& answer);

// A gift list as the operator writes it, "gold=10,cash=5,gadget_turret=2", or "-" for none;
// false for a malformed one.
bool ParseItems(std::string_view text, std::map<std::string, std::int64_t>& items);

// Pays a gift list into the record: "gold" and "cash" to the balances, anything else into the
// gadget inventory. Gives the reply's "rewards" object.
Json::Value Grant(RecordEdit& r, const std::map<std::string, std::int64_t>& items);

// "claim items", "claim all items", "delete message", "delete messages".
void Install(DatasetService& records);
}  // namespace HoldoutServer::InboxCommands
