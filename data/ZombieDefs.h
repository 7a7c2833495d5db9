#pragma once
// The records that describe the zombies: zombie kinds (table "zombies"), three defaults of
// every enemy ("thief_defaults"), the masks zombies and the van's crew wear ("thief_masks")
// and the suit colours that tint zombies ("suit_colours"). Masks and suit colours are
// commodities whose records are updated in place by a reload.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/Commodity.h"
#include "data/Constants.h"
#include "data/EnemyKinds.h"
#include "data/TableCells.h"
#include "foundation/ObscureData.h"

namespace Constants
{
class ZombieDef : public ConstantsDictDef
{
public:
    enum class Size : std::int32_t
    {
        Big = 0,
        Medium = 1,
        Small = 2,
    };
    using ZombieType = ZombieHordeSpawnerTypes::ZombieType;
    enum class BotKind : std::int32_t
    {
        ThiefBot = 0,  // the ordinary zombie decision component
        LootBot = 1,
    };
    static constexpr int kCustomParamCount = 5;

    bool active = false;
    std::string id;
    std::string prefabOverride;
    ZombieType zombieType = ZombieType::Normal;
    float speed = 0;
    float scale = 0;
    std::int32_t health = 0;
    std::int32_t damage = 0;
    std::int32_t score = 0;
    std::int32_t score_gadget = 0;
    std::int32_t score_headshot = 0;
    std::int32_t xp = 0;
    Colour color{0, 0, 0, 0};
    std::array<std::string, kCustomParamCount> customParams;

    // Reads one "zombies" line; answers the id.
    std::string Load(Kv4::ParseCsv& csv) override;

    Size GetSize() const;
    BotKind BotType() const
    {
        return zombieType == ZombieType::Loot ? BotKind::LootBot : BotKind::ThiefBot;
    }
    // The mask the kind wears: an empty stored id draws a zombie mask anew on every read;
    // nothing when the table has no "mask" column (or no mask can be drawn).
    std::optional<std::string> maskID() const;
    const std::optional<std::string>& storedMaskID() const { return maskID_; }
    bool HasCustomParam(int index) const
    {
        return index >= 0 && index < kCustomParamCount &&
               !customParams[static_cast<std::size_t>(index)].empty();
    }

private:
    std::optional<std::string> maskID_;
};

// Defaults of every enemy, from the key/value table "thief_defaults".
class Thief
{
public:
    Thief() = delete;

    // 0 until "thief_defaults" has been read.
    static float defaultKnockoutTime();
    static float defaultKnockoutPanicTime();
    static std::int32_t defaultVehicularCollisionDamage();

    // Reads "thief_defaults", then the masks and the suit colours.
    static void Load();
    static void ReadIntData(Kv4::ParseCsv& csv, int slot, std::int32_t defaultValue);
    static void ReadFloatData(Kv4::ParseCsv& csv, int slot, float defaultValue);

    static constexpr int kKnockoutTime = 0;
    static constexpr int kKnockoutPanicTime = 1;
    static constexpr int kVehicularCollisionDamage = 2;

private:
    static inline ObscureData data_;
};

class ThiefMask : public Commodity, public ConstantsDef
{
public:
    std::string asset;
    bool hasFemaleVariant = false;
    bool scavengerOnly = false;
    std::string iconName;
    std::string _productID;
    bool _available = false;

    void Load(Kv4::ParseCsv& csv) override;

    std::string productID() const override { return _productID; }
    bool available() const override { return _available; }
    // The texts of the product id in "masks_name_text" and "masks_description_text".
    std::string name() const override;
    std::string description() const override;
    ProductType productType() const override { return ProductType::Mask; }
    std::string icon() const override { return iconName; }
};

class SuitColour : public Commodity, public ConstantsDef
{
public:
    std::string iconName;
    std::string _productID;
    bool _available = false;
    Colour colour{0, 0, 0, 0};

    void Load(Kv4::ParseCsv& csv) override;

    std::string productID() const override { return _productID; }
    bool available() const override { return _available; }
    // The text of the upper-cased product id in "general_text".
    std::string name() const override;
    std::string description() const override { return {}; }
    ProductType productType() const override { return ProductType::SuitColour; }
    std::string icon() const override { return iconName; }
};

// Zombie kinds by id, rebuilt at each load.
inline DefDict<ZombieDef> ZombieDefs;
// Masks and suit colours by product id: created once, never emptied, updated in place.
inline DefDict<ThiefMask> ThiefMasks;
inline DefList<ThiefMask> ThiefMaskList;
inline DefDict<SuitColour> SuitColours;
inline DefList<SuitColour> SuitColoursList;

void LoadZombieDefs();
// The zombie kind of that id, or nothing.
std::shared_ptr<ZombieDef> FindZombieDef(std::string_view id);
void LoadMasks();
// Asks the asset cache for every mask's asset (and its female variant); nothing waits.
void PreloadMaskAssets();
void LoadSuitColours();

// The mask of that product id; logged and nothing when absent.
std::shared_ptr<ThiefMask> FindMask(std::string_view productId);
// A shuffled pick among the masks zombies may wear (not crew-only); nothing when none.
std::shared_ptr<ThiefMask> ChooseRandomZombieMask();
// The same among the crew-only masks.
std::shared_ptr<ThiefMask> ChooseRandomScavengerMask();
// A suit colour at an index from 0 to count - 2 (the last only when it is the only one).
std::shared_ptr<SuitColour> ChooseRandomSuitColor();

}  // namespace Constants
