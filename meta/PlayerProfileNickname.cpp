// The profile's nickname rules and rename command, the queries over the gadget inventory, and
// the developer switches of "devSettings" with the developer commands (none of which a
// production server runs).

#include "data/MetaText.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/RegexHelper.h"
#include "meta/PlayerProfile.h"
#include "services/DataSection.h"

namespace
{
// Checks and sends nickname changes, answers inventory queries, and handles the developer switches
// and commands. A rename is tested locally first, and its reply handler takes the new nickname
// from the reported data changes. The switches go through WriteDevSetting into the user's dev
// settings section. The developer commands send nothing: they answer their callback directly,
// those with an error argument through Refuse.
constexpr const char* kNotSupported = "Not supported in production";
constexpr const char* kInvalidName = "INVALID_NAME";
}  // namespace

// ---- nickname ----------------------------------------------------------------------------

bool PlayerProfile::IsAcceptableNickname(std::string_view nick)
{
    // The empty name is turned down before the pattern check runs.
    return !nick.empty() && RegexHelper::IsValidNickName(nick, true);
}

// Builds the name from the user's unique id, or from an empty id when there is no user data. It
// passes through the same checks as a typed name, and with no callback a failed command is logged
// instead.
void PlayerProfile::SetDefaultNickname()
{
    Kv4::Dataset* data = userData();
    const std::string id = data != nullptr ? data->uniqueId : std::string();
    RenamePlayer(Constants::MetaText::FormatText("general_text", "PLAYER_DEFAULT_NAME", id), true,
                 nullptr);
}

// Checks run from cheapest to costliest: an unacceptable name is refused, the current name is
// reported as done, and just a real change reaches the server. In the first two cases the callback
// runs before this method returns.
void PlayerProfile::RenamePlayer(const std::string& newNick, bool isDefault,
                                 RenamePlayerDelegate callback)
{
    if (!IsAcceptableNickname(newNick))
    {
        if (callback)
        {
            // The same text fills the error and the code, so a caller that looks at either one
            // sees the refusal.
            callback(kInvalidName, kInvalidName);
        }
        return;
    }
    // nick is optional and may be unset; testing it first keeps the comparison from reading an
    // empty value.
    if (nick && *nick == newNick)
    {
        if (callback)
        {
            callback({}, "OK");
        }
        return;
    }
    Send(
        "change nick",
        [newNick, isDefault](Kv4::Json& json)
        { json.Name("nick").Value(newNick).Name("isDefault").Value(isDefault); },
        [this, callback = std::move(callback)](const std::string& error, const ResultMap& recv,
                                               const std::vector<Kv4::Dataset::DataChange>& changes)
        {
            const std::string code = GetErrorCode(recv, false);
            // Runs before the loop below, so a callback that reads nick does not yet see what the
            // loop stores.
            if (callback)
            {
                callback(error, code);
            }
            else if (!error.empty())
            {
                Kv4::Debug::LogErrorf("change nick failed: {0}", error);
            }
            for (const Kv4::Dataset::DataChange& change : changes)
            {
                if (change.key() == "nick")
                {
                    // A nick change that does not hold text clears the local nickname; get_if
                    // gives null for it instead of throwing.
                    const auto* text = std::get_if<std::string>(&change.newv);
                    nick = text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
                }
            }
            std::int32_t cashSpent = 0;
            std::int32_t goldSpent = 0;
            // The amounts are not used further. The call checks that an accepted rename came with
            // a cost, and the failure tests in front keep a refused one from logging this.
            if (error.empty() && code == "OK" && !TryGetServerReportedCost(recv, cashSpent, goldSpent))
            {
                Kv4::Debug::LogError("Server did not report amount spent");
            }
        });
}

// ---- inventory ---------------------------------------------------------------------------

std::int32_t PlayerProfile::GetAvailableItems(const Constants::Commodity& commodity) const
{
    std::shared_ptr<InventoryItem> item;
    // The slot search hands the item back through its second argument; an item that was not found
    // stays null and counts as 0.
    FindInventorySlot(commodity, item);
    return item ? item->amount() : 0;
}

// Adds to the caller's map without clearing it: entries under other slots stay, and the same slot
// is overwritten. The item pointers are shared with the inventory, not copies of the items.
void PlayerProfile::GetInventoryItems(
    std::map<std::int32_t, std::shared_ptr<MetaInventoryItem>>& items,
    const InventoryFilter& filter) const
{
    for (const auto& [slot, item] : inventory)
    {
        // Null items are skipped before the filter could dereference them; an empty filter accepts
        // the rest.
        if (item && (!filter || filter(*item)))
        {
            items[slot] = item;
        }
    }
}

// ---- developer switches ------------------------------------------------------------------

void PlayerProfile::WriteDevSetting(std::string_view key, bool v)
{
    Kv4::Dataset* data = userData();
    // Without user data or the section, the write is dropped without a message.
    if (Kv4::DataSection* section = data != nullptr ? data->GetSection(DevSettingsSection) : nullptr)
    {
        section->Set(key, v);
    }
}

// Writes to the section and leaves unlockedAllChapters as it is, so until that member changes, a
// repeated call with the same value writes again. The next two setters work the same way.
void PlayerProfile::SetUnlockAllChapters(bool v)
{
    if (v != unlockedAllChapters)
    {
        WriteDevSetting("unlockAllChapters", v);
    }
}

void PlayerProfile::SetNoTimeLimit(bool v)
{
    if (v != noTimeLimit)
    {
        WriteDevSetting("noTimeLimit", v);
    }
}

void PlayerProfile::SetDisableAutoSignIn(bool v)
{
    if (v != disableAutoSignIn)
    {
        WriteDevSetting("disableAutoSignIn", v);
    }
}

// Unlike the three setters above, this one and the two below also update their member at once,
// even if the section was not there to be written. A repeated call with the same value then does
// nothing.
void PlayerProfile::SetDebugCollisions(bool v)
{
    if (v != debugCollisions)
    {
        WriteDevSetting("debugCollisions", v);
        debugCollisions = v;
    }
}

void PlayerProfile::SetBypassRecoil(bool v)
{
    if (v != bypassRecoil)
    {
        WriteDevSetting("bypassRecoil", v);
        bypassRecoil = v;
    }
}

void PlayerProfile::SetSimpleRaycast(bool v)
{
    if (v != simpleRaycast)
    {
        WriteDevSetting("simpleRaycast", v);
        simpleRaycast = v;
    }
}

// ---- developer commands ------------------------------------------------------------------

namespace
{
// Answers at once, before the developer command returns, so callers must be ready for the callback
// to run inside their own call.
void Refuse(const PlayerProfile::DevCallback& cb)
{
    if (cb)
    {
        cb(kNotSupported);
    }
}
}  // namespace

void PlayerProfile::DevAwardLevel(DevCallback cb)
{
    Refuse(cb);
}
// The currency name and amount are ignored; the four wrappers below pass theirs on and end in this
// same refusal.
void PlayerProfile::DevAwardCurrency(const std::string&, std::int32_t, DevCallback cb)
{
    Refuse(cb);
}
void PlayerProfile::DevAwardCash(std::int32_t amount, DevCallback cb)
{
    DevAwardCurrency("cash", amount, std::move(cb));
}
void PlayerProfile::DevAwardGold(std::int32_t amount, DevCallback cb)
{
    DevAwardCurrency("gold", amount, std::move(cb));
}
void PlayerProfile::DevAwardXP(std::int32_t amount, DevCallback cb)
{
    DevAwardCurrency("xp", amount, std::move(cb));
}
void PlayerProfile::DevAwardPerkoins(std::int32_t amount, DevCallback cb)
{
    DevAwardCurrency("perkoins", amount, std::move(cb));
}
void PlayerProfile::DevConvertPerkToPerkoins(DevCallback cb)
{
    Refuse(cb);
}
void PlayerProfile::DevAwardGear(const std::string&, DevCallback cb)
{
    Refuse(cb);
}
void PlayerProfile::DevAwardGear(const std::vector<std::string>&, DevCallback cb)
{
    Refuse(cb);
}
void PlayerProfile::DevResetUser(DevCallback cb)
{
    Refuse(cb);
}
void PlayerProfile::DevSkipTutorials(DevCallback cb)
{
    Refuse(cb);
}
// This callback takes no error text, so it is simply run and the caller is not told that no energy
// was reset.
void PlayerProfile::DevResetEnergy(std::function<void()> cb)
{
    if (cb)
    {
        cb();
    }
}
// Like DevResetEnergy, it just signals completion; no perk is changed.
void PlayerProfile::DevMaxOutPerks(std::function<void()> cb)
{
    if (cb)
    {
        cb();
    }
}
