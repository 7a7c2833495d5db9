#pragma once
// The stand-in server's side of the two-party data channel: shared records of model
// "wtchannel" named "wt1-<id>-<id>" (the two players' ids, the smaller first), open to those
// two players only, and the commands that write them: "kv4 wtchannel open", "send", "end" and
// "reset". The record holds "config" (session, from, to, open), the session "s_<n>" (uid1,
// data1, uid2, data2) and the pieces "p_<n>" (data) of the current transmission, framed by
// the markers "trbegin" and "trend".

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/DatasetService.h"

namespace HoldoutServer
{
class ChannelService
{
public:
    static constexpr std::string_view kModel = "wtchannel";
    static constexpr std::string_view kVersion = "1";

    // Registers the access rule of the model and the commands with the record service.
    explicit ChannelService(DatasetService& records);

    // The two players of a channel name, or nothing for a name of another form.
    static std::optional<std::pair<std::string, std::string>> Players(std::string_view uid);
    // Of the players whose tokens were checked on a connection, the one channel member among
    // them; nothing when there is none, or when both are (it is not clear who speaks).
    static std::optional<std::string> Actor(std::string_view uid,
                                            const std::set<std::string>& players);
};

}  // namespace HoldoutServer
