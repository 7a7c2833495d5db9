// Reading the replies of the profile's server commands: the application code, the amounts
// charged, single values and lists, objects as maps, and granted rewards.

#include "data/Constants.h"
#include "data/EnumCells.h"
#include "foundation/Debug.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Invariant.h"

using Kv4::ParseNode;
using Kv4::ParseToken;

namespace
{
// Turns parsed replies into plain values for the rest of PlayerProfile. The error code, costs and
// rewards are looked up by key in a ResultMap, while ParseToDict and ResolveRewardsResponse walk
// flat node lists in which a name is followed by its value. Counts that cannot be read become 0
// instead of stopping the read. None of these functions stores anything in the profile: results go
// back as return values or through out-parameters that are reset first, and GetErrorCode may also
// raise an event.
std::int32_t ParseInt32(std::string_view text)
{
    std::int32_t v = 0;
    // The 0 is returned explicitly, so a failed parse does not depend on what was left in v. The
    // caller cannot tell the text "0" from unreadable text.
    return Engine::Invariant::TryParseInt32(text, v) ? v : 0;
}

// A reply's number as a 32-bit count: a decimal is truncated; anything else counts 0.
std::int32_t CountOf(const ParseNode& node)
{
    if (node.token == ParseToken::Float)
    {
        return static_cast<std::int32_t>(node.Int());
    }
    if (node.token == ParseToken::Int)
    {
        return static_cast<std::int32_t>(node.Int());
    }
    return 0;
}
}  // namespace

// A missing or non-text code comes back as "", which callers comparing with "OK" treat as failure.
// The event is raised for showPopup alone, and not for an empty code or the two success codes.
std::string PlayerProfile::GetErrorCode(const ResultMap& recv, bool showPopup)
{
    const auto it = recv.find("errCode");
    const std::string code =
        it != recv.end() && it->second.IsText() ? std::string(it->second.Text()) : "";
    if (showPopup && !code.empty() && code != "OK" && code != "CODE-OK")
    {
        OnErrorCodeReceived.Raise(code);
    }
    return code;
}

// Pairs CurrencySlots[i] with CostSlots[i], so the two tables must keep the same order and length.
// Slots of one currency add up: Gold 5, Cash 100 and Gold 2 give goldSpent 7 and cashSpent 100.
bool PlayerProfile::TryGetServerReportedCost(const ResultMap& recv, std::int32_t& cashSpent,
                                             std::int32_t& goldSpent)
{
    cashSpent = 0;
    goldSpent = 0;
    bool reported = false;
    for (std::size_t i = 0; i < CurrencySlots.size(); ++i)
    {
        const auto currency = recv.find(CurrencySlots[i]);
        const auto cost = recv.find(CostSlots[i]);
        if (currency == recv.end() || cost == recv.end())
        {
            continue;
        }
        if (cost->second.token != ParseToken::Int && cost->second.token != ParseToken::Float)
        {
            Kv4::Debug::LogWarningf("PlayerProfile: reply cost {0} is not a number; counted 0",
                                    CostSlots[i]);
        }
        const std::int32_t amount = CountOf(cost->second);
        // A currency that is not text becomes "", and whatever is not gold is added to cash.
        const std::string name =
            currency->second.IsText() ? std::string(currency->second.Text()) : "";
        (name == "Gold" || name == "gold" ? goldSpent : cashSpent) += amount;
        // Set even when the cost was not a number, so true means a currency and cost pair was
        // present, not that the amount is above 0.
        reported = true;
    }
    return reported;
}

// The result is a vector, so reply order and repeated names are kept. A value of no handled kind
// leaves the default DictValue under its name.
std::vector<std::pair<std::string, PlayerProfile::DictValue>> PlayerProfile::ParseToDict(
    const ParseNode::List& nodes)
{
    std::vector<std::pair<std::string, DictValue>> out;
    // Stopping one short keeps nodes[i + 1] in range; a last name without a value is dropped.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
    {
        if (nodes[i].token != ParseToken::Let)
        {
            continue;
        }
        const ParseNode& value = nodes[i + 1];
        DictValue v;
        if (value.IsText())
        {
            v = std::string(value.Text());
        }
        else if (value.IsInt())
        {
            v = value.Int();
        }
        else if (value.IsFloat())
        {
            v = value.Float();
        }
        else if (value.IsList())
        {
            v = Kv4::ParseTree(value.Children());
        }
        out.emplace_back(std::string(nodes[i].Text()), std::move(v));
        // Steps over the value just read; otherwise a value whose own token is Let would be taken
        // for the next name.
        ++i;
    }
    return out;
}

// The outputs are cleared before the list is looked for, so a reply without rewards yields zeros
// and an empty map. For cash, 50, a comma, gold and a Brace holding count 5, newCash becomes 50
// and newGold 5.
void PlayerProfile::ResolveRewardsResponse(const ResultMap& recv, std::int32_t& newGold,
                                           std::int32_t& newCash,
                                           std::map<Constants::CommodityPtr, std::int32_t>& items)
{
    newGold = 0;
    newCash = 0;
    items.clear();
    const auto rewards = recv.find("rewards");
    if (rewards == recv.end() || !rewards->second.IsList())
    {
        return;
    }
    const ParseNode::List& list = rewards->second.Children();
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const ParseNode& name = list[i];
        // Commas separate the pairs and carry no reward; a name at the very end has no value to
        // read.
        if (name.token == ParseToken::Comma || i + 1 >= list.size())
        {
            continue;
        }
        const ParseNode& value = list[i + 1];
        ++i;
        std::int32_t count = value.token == ParseToken::Int ? CountOf(value) : 0;
        if (count == 0 && value.IsText())
        {
            count = ParseInt32(value.Text());
        }
        else if (value.token == ParseToken::Brace)
        {
            // The amount is the node right after the member named "count"; an object without one
            // keeps count at 0.
            for (std::size_t j = 0; j + 1 < value.Children().size(); ++j)
            {
                const ParseNode& member = value.Children()[j];
                if (member.token == ParseToken::Let && member.Text() == "count")
                {
                    count = CountOf(value.Children()[j + 1]);
                    break;
                }
            }
        }
        const std::string productId(name.Text());
        if (Constants::detail::EqualsIgnoreCase(productId, "cash"))
        {
            newCash += count;
        }
        else if (Constants::detail::EqualsIgnoreCase(productId, "gold"))
        {
            newGold += count;
        }
        else if (const Constants::CommodityPtr commodity = Constants::FetchCommodity(productId))
        {
            // Repeated ids add up. A count of 0 still leaves an entry, because operator[] creates
            // it.
            items[commodity] += count;
        }
        else
        {
            Kv4::Debug::LogErrorf("Could not find commodity '{0}'", productId);
        }
    }
}
