/*
 * Fills a prize campaign's settings from text key/value pairs. A settings file is read with Set as
 * the callback, which finds the field by name and stores the text unchanged. The default settings
 * come from two files applied in turn to the same object.
 */
#include "platform/prizes/PrizeSettings.h"

#include <utility>

#include "platform/engine/Paths.h"
#include "platform/engine/SettingsFile.h"

namespace Prizes
{
bool Settings::Set(std::string_view key, std::string_view value)
{
    // Pairs each key with a pointer to its member; a new setting needs a row here or Set refuses
    // its key. Names must match exactly, including case.
    const std::pair<std::string_view, std::string Settings::*> fields[] = {
        {"gameName", &Settings::gameName},
        {"productionEndpoint", &Settings::productionEndpoint},
        {"stagingEndpoint", &Settings::stagingEndpoint},
        {"campaignKeyTest", &Settings::campaignKeyTest},
        {"redemptionKeyTest", &Settings::redemptionKeyTest},
        {"campaignKeyProduction", &Settings::campaignKeyProduction},
        {"redemptionKeyProduction", &Settings::redemptionKeyProduction},
        {"campaignId", &Settings::campaignId},
        {"campaignName", &Settings::campaignName},
        {"campaignDescription", &Settings::campaignDescription},
        {"termsAndConditions", &Settings::termsAndConditions},
        {"campaignStart", &Settings::campaignStart},
        {"campaignEnd", &Settings::campaignEnd},
        {"prizeName", &Settings::prizeName},
        {"prizeDescription", &Settings::prizeDescription},
        {"winningMessage", &Settings::winningMessage},
        {"redemptionUrl", &Settings::redemptionUrl},
    };
    for (const auto& [name, field] : fields)
    {
        if (key == name)
        {
            this->*field = std::string(value);
            return true;
        }
    }
    return false;
}

bool Settings::LoadFile(const std::filesystem::path& file)
{
    return Engine::ReadSettingsFile(file, "Prizes: ",
                                    [this](std::string_view key, std::string_view value)
                                    { return Set(key, value); });
}

Settings Settings::LoadDefault()
{
    Settings s;
    s.LoadFile(Engine::AssetsFolder() / "settings" / "prizes.ini");
    // Read second so that a key set here replaces the value from the assets folder, while keys it
    // leaves out keep theirs.
    s.LoadFile(Engine::UserDataFolder() / "prizes.ini");
    return s;
}
}  // namespace Prizes
