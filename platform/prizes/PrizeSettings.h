#pragma once
// The prize service's settings (assets/settings/prizes.ini, then prizes.ini in the user's data
// folder): how the game's client reaches the publisher's service, and what the stand-in service
// offers. Both sides read the one file so that their keys agree.

#include <filesystem>
#include <string>
#include <string_view>

namespace Prizes
{
struct Settings
{
    std::string gameName = "holdout";
    std::string productionEndpoint;  // "https://host[:port]", no path
    std::string stagingEndpoint;
    std::string campaignKeyTest;
    std::string redemptionKeyTest;
    std::string campaignKeyProduction;
    std::string redemptionKeyProduction;

    std::string campaignId;
    std::string campaignName;
    std::string campaignDescription;
    std::string termsAndConditions;
    std::string campaignStart;
    std::string campaignEnd;
    std::string prizeName;
    std::string prizeDescription;
    std::string winningMessage;
    std::string redemptionUrl;

    // False for an unknown key.
    bool Set(std::string_view key, std::string_view value);
    bool LoadFile(const std::filesystem::path& file);
    static Settings LoadDefault();
};
}  // namespace Prizes
