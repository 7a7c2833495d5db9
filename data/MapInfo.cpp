/*
 * Reads the map rows and derives from them the pool that random choice draws from. Loading fills
 * the full list first, then keeps the maps that may be drawn together with the sum of their
 * weights. Lookup by scene searches the full list and can be narrowed to that pool, while the
 * random draw uses the pool alone. The pool and its sum are rebuilt together on each load and must
 * stay in agreement.
 */
#include "data/MapInfo.h"

#include <algorithm>

#include "data/TextBible.h"
#include "foundation/Debug.h"

namespace Constants
{
namespace
{
// An empty cell leaves the colour as it is.
void ReadColour(Kv4::ParseCsv& csv, Colour& colour)
{
    const std::string text = csv.ReadString({});
    if (!text.empty())
    {
        colour = ConvertRGBString(text);
    }
}

// Splits at "|" and at spaces and drops empty pieces. In "hat| box" the bar emits "hat", the space
// right after it finds nothing to emit, and the end of the text emits "box".
std::vector<std::string> SplitDisguises(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The index runs one past the last character so that the end closes the final piece like a
    // separator; the size test comes first, which keeps text[k] in range.
    for (std::size_t k = 0; k <= text.size(); ++k)
    {
        if (k == text.size() || text[k] == '|' || text[k] == ' ')
        {
            if (k > start)
            {
                out.emplace_back(text.substr(start, k - start));
            }
            start = k + 1;
        }
    }
    return out;
}
}  // namespace

void MapInfo::Load(Kv4::ParseCsv& csv)
{
    // Tells a table without a weight column apart from a row whose weight is 0.
    bool sawWeight = false;
    std::string disguises;
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "scene file")
            {
                SceneFile = csv.ReadString({});
            }
            else if (column == "scene override")
            {
                SceneOverride = csv.ReadString({});
            }
            else if (column == "loading image")
            {
                LoadingImage = csv.ReadString({});
            }
            else if (column == "backdrop")
            {
                backdropImage = csv.ReadString({});
            }
            else if (column == "header")
            {
                headerImage = csv.ReadString({});
            }
            else if (column == "display name")
            {
                displayNameKey = csv.ReadString({});
            }
            else if (column == "tint intensity")
            {
                tintIntensity = csv.ReadFloat(0.0f);
            }
            else if (column == "van tint intensity")
            {
                vanTintIntensity = csv.ReadFloat(0.0f);
            }
            else if (column == "van tint colour")
            {
                ReadColour(csv, vanTintColour);
            }
            else if (column == "textcolour")
            {
                ReadColour(csv, TextColour);
            }
            else if (column == "duration")
            {
                GameDuration = csv.ReadFloat(0.0f);
            }
            else if (column == "wip")
            {
                WorkInProgress = ReadBool(csv);
            }
            else if (column == "weight")
            {
                // A cell that falls back to the default of -1, or holds a negative number, becomes
                // 0, which keeps the map out of the random draw.
                Weight = std::max(0.0f, csv.ReadFloat(-1.0f));
                sawWeight = true;
            }
            else if (column == "disguises")
            {
                disguises = csv.ReadString({});
            }
            else if (column == "disabled")
            {
                // A known column whose value is not used here; naming it keeps it out of the
                // unknown-column log.
                csv.Skip();
            }
            else
            {
                Kv4::Debug::LogErrorf("Unknown csv: '{0}'", column);
                csv.Skip();
            }
        });
    if (!sawWeight)
    {
        // Without the column every map weighs the same, so the draw is even.
        Weight = 1.0f;
    }
    Disguises = SplitDisguises(disguises);
}

std::string MapInfo::DisplayName() const
{
    if (displayNameKey.empty())
    {
        return TextBible::Text("general_text", "LEVEL_SELECT_RANDOM");
    }
    return TextBible::Text("core_game_text", displayNameKey);
}

void LoadMaps()
{
    LoadDefs("maps", Maps);
    DefList<MapInfo> available;
    available.reserve(Maps.size());
    // The sum starts afresh on each load, so a reload does not add to the old one. Weights 2, 0
    // and 3, with the third map in progress, leave one map and a total of 2.
    float total = 0.0f;
    for (const auto& map : Maps)
    {
        if (map->Weight > 0.0f && !map->WorkInProgress)
        {
            available.push_back(map);
            total += map->Weight;
        }
    }
    _availableMaps = std::move(available);
    _totalMapWeighting = total;
}

std::shared_ptr<MapInfo> GetMapInfo(std::string_view scene, bool ifAvailable)
{
    for (const auto& map : Maps)
    {
        // Either name will do: a map with file "a" and override "b" is found under both.
        if (map->GetResolvedSceneName() != scene && map->SceneFile != scene)
        {
            continue;
        }
        // An unavailable match does not end the search, so a later row for the same scene can
        // still be returned. The comparison is by pointer, which works because the pool shares its
        // objects with the full list.
        if (ifAvailable &&
            std::find(_availableMaps.begin(), _availableMaps.end(), map) == _availableMaps.end())
        {
            continue;
        }
        return map;
    }
    Kv4::Debug::LogErrorf("Can't find valid map for '{0}'", std::string(scene));
    return nullptr;
}

bool IsGameMap(std::string_view scene)
{
    // Compares the resolved name alone, so a map with an override is not recognised by its scene
    // file here, unlike in GetMapInfo.
    return std::any_of(Maps.begin(), Maps.end(),
                       [&](const auto& map) { return map->GetResolvedSceneName() == scene; });
}

std::shared_ptr<MapInfo> ChooseRandomMap()
{
    return ChooseWeighted(_availableMaps, _totalMapWeighting,
                          [](const MapInfo& map) { return map.Weight; });
}

}  // namespace Constants
