#include "server/ProfileCommands.h"

#include "foundation/RegexHelper.h"

namespace HoldoutServer::ProfileCommands
{
namespace
{
using namespace EconomyRules;

void Ok(RecordEdit& r)
{
    r.custom().Set("errCode", Json::Value("OK"));
}

// ---- nickname ----------------------------------------------------------------------------

// A name the client's own rule would refuse is refused here too: it could not be shown.
std::string ChangeNick(RecordEdit& r, const Json::Value& params)
{
    const std::string nick = ParamText(params, "nick");
    if (nick.empty() || !RegexHelper::IsValidNickName(nick, true))
    {
        return kErrInvalidName;
    }
    const bool isDefault = ParamInt(params, "isDefault").value_or(0) != 0;
    r.Set("profile", "nick", Json::Value(nick));
    if (!isDefault)
    {
        SetInt(r, "profile", "nickChosen", 1);
        AddInt(r, "stats", "nicknameChanges", 1);
    }
    Ok(r);
    // Renaming is free.
    ReportCost(r, "gold", 0);
    return {};
}

using Rule = std::string (*)(RecordEdit&, const Json::Value&);
}  // namespace

void Install(DatasetService& records)
{
    static constexpr std::pair<const char*, Rule> kCommands[] = {
        {"change nick", &ChangeNick},
    };
    for (const auto& [name, rule] : kCommands)
    {
        records.RegisterRecordCommand(name, rule);
    }
    records.AddServerOwnedCells([](std::string_view section, std::string_view key)
                                { return section == "profile" && (key == "nick" || key == "nickChosen"); });
}

}  // namespace HoldoutServer::ProfileCommands
