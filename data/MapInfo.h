#pragma once
// The playable level scenes (table "maps"): loading art, tints, game duration, disguise props
// and the weight of each in the random map choice.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/Constants.h"
#include "data/TableCells.h"

namespace Constants
{
class MapInfo : public ConstantsDef
{
public:
    std::string SceneFile;
    std::string SceneOverride;
    std::string LoadingImage;
    std::string backdropImage;
    std::string headerImage;
    float tintIntensity = 0;
    float vanTintIntensity = 0;
    Colour vanTintColour{0, 0, 0, 0};
    float GameDuration = 0;
    bool WorkInProgress = false;
    std::vector<std::string> Disguises;
    float Weight = 0;
    Colour TextColour{0, 0, 0, 0};
    std::string displayNameKey;

    void Load(Kv4::ParseCsv& csv) override;

    bool HasSceneOverride() const { return !SceneOverride.empty(); }
    const std::string& GetResolvedSceneName() const
    {
        return HasSceneOverride() ? SceneOverride : SceneFile;
    }
    // The map's name in "core_game_text"; without a key, the random-level text.
    std::string DisplayName() const;
};

// Every map in table order; the available ones (weight above 0, not work in progress) and
// the sum of their weights.
inline DefList<MapInfo> Maps;
inline DefList<MapInfo> _availableMaps;
inline float _totalMapWeighting = 0;

void LoadMaps();
// The first map whose resolved scene name or scene file is `scene` (and, when asked, that is
// available); logged and nothing otherwise.
std::shared_ptr<MapInfo> GetMapInfo(std::string_view scene, bool ifAvailable);
bool IsGameMap(std::string_view scene);
// A weighted draw over the available maps.
std::shared_ptr<MapInfo> ChooseRandomMap();

}  // namespace Constants
