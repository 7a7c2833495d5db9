/*
 * Loads the zombie kinds, the enemy defaults, the masks and the suit colours from their tables,
 * and serves lookups and random picks from them. Row objects read their own cells by column name,
 * and Thief::Load finishes by loading the masks and suit colours too. ThiefMaskList and
 * SuitColoursList are taken again from their registries after each update, and the random picks
 * use those lists. A zombie kind with an empty mask cell draws its mask only when asked, so the
 * masks must be loaded by then.
 */
#include "data/ZombieDefs.h"

#include <cctype>

#include "data/EnumCells.h"
#include "data/TextBible.h"
#include "foundation/Debug.h"
#include "foundation/ResourceManager.h"

namespace Constants
{
namespace
{
constexpr std::string_view kMagenta = "#FF00FF";

// An empty cell leaves `field` as it is.
void ReadKept(Kv4::ParseCsv& csv, std::string& field)
{
    csv.Read(field);
}

}  // namespace

// ---- zombie kinds ----------------------------------------------------------------------

std::string ZombieDef::Load(Kv4::ParseCsv& csv)
{
    // Custom values of an earlier load are cleared first. The other fields are not reset, so a
    // column missing from the table leaves them as they were.
    customParams.fill(std::string());
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                id = csv.ReadString({});
            }
            else if (column == "active")
            {
                active = csv.ReadBool(true);
            }
            else if (column == "prefab override")
            {
                prefabOverride = csv.ReadString({});
            }
            else if (column == "zombie type")
            {
                zombieType = ReadEnumCell(csv, ZombieHordeSpawnerTypes::kZombieTypeNames,
                                          ZombieType::Normal, column);
            }
            else if (column == "speed")
            {
                speed = csv.ReadFloat(1.0f);
            }
            else if (column == "scale")
            {
                scale = csv.ReadFloat(1.0f);
            }
            else if (column == "health")
            {
                health = csv.ReadInt(100);
            }
            else if (column == "damage")
            {
                damage = csv.ReadInt(50);
            }
            else if (column == "score")
            {
                score = csv.ReadInt(7);
            }
            else if (column == "score_gadget")
            {
                score_gadget = csv.ReadInt(7);
            }
            else if (column == "score_head")
            {
                score_headshot = csv.ReadInt(7);
            }
            else if (column == "xp")
            {
                xp = csv.ReadInt(0);
            }
            else if (column == "color")
            {
                color = ConvertRGBString(csv.ReadString(std::string(kMagenta)));
            }
            else if (column == "mask")
            {
                // An empty cell makes this set but empty, which maskID() takes as a request for a
                // random mask. Without the column it is not touched here.
                maskID_ = csv.ReadString({});
            }
            else if (column.size() == 8 && column.starts_with("custom ") && column[7] >= '1' &&
                     column[7] <= '5')
            {
                // "custom 1" to "custom 5" go to the indexes 0 to 4: for "custom 3", '3' - '1' is
                // 2. The length is tested first, so the eighth character exists when it is read.
                customParams[static_cast<std::size_t>(column[7] - '1')] = csv.ReadString({});
            }
            else
            {
                csv.Skip();
            }
        });
    return id;
}

ZombieDef::Size ZombieDef::GetSize() const
{
    // The size follows from the exact prefab name and not from `scale`; any other name, including
    // an empty one, is Medium.
    if (prefabOverride == "ThiefChar_Zombie_big")
    {
        return Size::Big;
    }
    if (prefabOverride == "ThiefChar_Zombie_small" || prefabOverride == "ThiefChar_Zombie_loot")
    {
        return Size::Small;
    }
    return Size::Medium;
}

std::optional<std::string> ZombieDef::maskID() const
{
    // An unset mask and a named one are returned as they stand. An empty one draws anew at each
    // call, so two calls on the same kind can differ, and a caller that needs one lasting mask
    // must keep the answer.
    if (!maskID_ || !maskID_->empty())
    {
        return maskID_;
    }
    const auto mask = ChooseRandomZombieMask();
    if (!mask)
    {
        return std::nullopt;
    }
    return mask->productID();
}

void LoadZombieDefs()
{
    LoadDefs("zombies", ZombieDefs);
}

std::shared_ptr<ZombieDef> FindZombieDef(std::string_view id)
{
    return ZombieDefs.Find(id);
}

// ---- enemy defaults --------------------------------------------------------------------

float Thief::defaultKnockoutTime()
{
    // A slot exists only once more values than its index are stored, so asking before Load gives 0
    // and does not read a missing slot.
    return data_.stored() > kKnockoutTime ? data_.GetFloat(kKnockoutTime) : 0.0f;
}

float Thief::defaultKnockoutPanicTime()
{
    return data_.stored() > kKnockoutPanicTime ? data_.GetFloat(kKnockoutPanicTime) : 0.0f;
}

std::int32_t Thief::defaultVehicularCollisionDamage()
{
    return data_.stored() > kVehicularCollisionDamage ? data_.GetInt(kVehicularCollisionDamage) : 0;
}

void Thief::ReadIntData(Kv4::ParseCsv& csv, int slot, std::int32_t defaultValue)
{
    data_.Update(slot, csv.ReadInt(defaultValue));
}

void Thief::ReadFloatData(Kv4::ParseCsv& csv, int slot, float defaultValue)
{
    data_.Update(slot, csv.ReadFloat(defaultValue));
}

void Thief::Load()
{
    // The three slots are added before the table is read, because the rows update them by index; a
    // key the table lacks keeps its zero. The order and types, two floats and then an integer,
    // must match the slot constants and the getters.
    data_.Initialise(3);
    data_.Add(0.0f);
    data_.Add(0.0f);
    data_.Add(std::int32_t{0});
    LoadCsv("thief_defaults",
            [](Kv4::ParseCsv& csv)
            {
                while (!csv.done())
                {
                    // The first cell of a row is not used; the second is the key, which decides
                    // how the third is read.
                    csv.Skip();
                    const std::string key = csv.ReadString({});
                    if (key == "knockoutTime")
                    {
                        ReadFloatData(csv, kKnockoutTime, 0.0f);
                    }
                    else if (key == "knockoutPanicTime")
                    {
                        ReadFloatData(csv, kKnockoutPanicTime, 0.0f);
                    }
                    else if (key == "vehicularCollisionDamage")
                    {
                        ReadIntData(csv, kVehicularCollisionDamage, 0);
                    }
                    else
                    {
                        Kv4::Debug::LogErrorf("Unknown csv: '{0}'", key);
                        // The value of an unknown key still has to be consumed, or the next row
                        // would start at the wrong cell.
                        csv.Skip();
                    }
                }
            });
    LoadMasks();
    LoadSuitColours();
}

// ---- masks and suit colours ------------------------------------------------------------

void ThiefMask::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "pid")
            {
                ReadKept(csv, _productID);
            }
            else if (column == "asset")
            {
                ReadKept(csv, asset);
            }
            else if (column == "icon_name")
            {
                ReadKept(csv, iconName);
            }
            else if (column == "available")
            {
                csv.Read(_available);
            }
            else if (column == "scavenger_only")
            {
                scavengerOnly = csv.ReadBool(false);
            }
            else if (column == "has_female_variant")
            {
                hasFemaleVariant = csv.ReadBool(false);
            }
            else if (column == "disabled")
            {
                // Known but not used; the branch keeps the column from being logged as unknown.
                csv.Skip();
            }
            else
            {
                Kv4::Debug::LogErrorf("Unknown csv: {0}", column);
                csv.Skip();
            }
        });
}

std::string ThiefMask::name() const
{
    return TextBible::Text("masks_name_text", _productID);
}

std::string ThiefMask::description() const
{
    return TextBible::Text("masks_description_text", _productID);
}

void SuitColour::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "pid")
            {
                ReadKept(csv, _productID);
            }
            else if (column == "icon_name")
            {
                ReadKept(csv, iconName);
            }
            else if (column == "available")
            {
                csv.Read(_available);
            }
            else if (column == "colour")
            {
                colour = ConvertRGBString(csv.ReadString(std::string(kMagenta)));
            }
            else if (column == "disabled")
            {
                csv.Skip();
            }
            else
            {
                Kv4::Debug::LogErrorf("Unknown csv: {0}", column);
                csv.Skip();
            }
        });
}

std::string SuitColour::name() const
{
    // Changes a copy, as the product id itself is needed unchanged: "red_1" looks up "RED_1". The
    // cast to unsigned char is required because toupper is undefined for negative values.
    std::string key = _productID;
    for (char& c : key)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return TextBible::Text("general_text", key);
}

void LoadMasks()
{
    UpdateCommodities("thief_masks", ThiefMasks);
    // The list must be renewed before the preload, which walks it.
    ThiefMaskList = ThiefMasks.Values();
    PreloadMaskAssets();
}

void PreloadMaskAssets()
{
    ::ResourceManager* cache = ::ResourceManager::instance();
    if (cache == nullptr)
    {
        return;
    }
    for (const auto& mask : ThiefMaskList)
    {
        if (mask->asset.empty())
        {
            continue;
        }
        cache->FetchObjectAsync(mask->asset, nullptr, true);
        if (mask->hasFemaleVariant)
        {
            // The female variant is found by its name alone: "hood" also fetches "hood_female".
            cache->FetchObjectAsync(mask->asset + "_female", nullptr, true);
        }
    }
}

void LoadSuitColours()
{
    UpdateCommodities("suit_colours", SuitColours);
    SuitColoursList = SuitColours.Values();
}

std::shared_ptr<ThiefMask> FindMask(std::string_view productId)
{
    auto mask = ThiefMasks.Find(productId);
    if (!mask)
    {
        // A miss is logged and null is returned, so callers must test the result.
        Kv4::Debug::LogErrorf("Could not find mask id {0}", std::string(productId));
    }
    return mask;
}

namespace
{
std::shared_ptr<ThiefMask> PickMask(bool scavenger)
{
    DefList<ThiefMask> candidates;
    for (const auto& mask : ThiefMaskList)
    {
        // The flag must match exactly: scavengers draw only from their own masks, and zombies
        // never get one of those. Whether a mask is available is not considered.
        if (mask->scavengerOnly == scavenger)
        {
            candidates.push_back(mask);
        }
    }
    return ShuffledPick(candidates);
}
}  // namespace

std::shared_ptr<ThiefMask> ChooseRandomZombieMask()
{
    return PickMask(false);
}

std::shared_ptr<ThiefMask> ChooseRandomScavengerMask()
{
    return PickMask(true);
}

std::shared_ptr<SuitColour> ChooseRandomSuitColor()
{
    const int index = DrawIndexBeforeLast(SuitColoursList.size());
    // A negative index means that nothing was drawn, and gives null.
    return index < 0 ? nullptr : SuitColoursList[static_cast<std::size_t>(index)];
}

}  // namespace Constants
