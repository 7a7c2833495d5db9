/*
 * Builds the store's bundle catalogue from CSV tables and answers lookups on it.
 * LoadProductBundles hands each row cell by cell to ProductBundle::Initialise, carrying along the
 * commodity that quantity and level cells apply to, then groups the finished bundles by category
 * and replaces both global registries. Promotions load into a table of their own, and a bundle
 * looks its promotion up by id only when Discount is called, so the two loads may run in either
 * order. Commodities are resolved while the rows are read, so one that FetchCommodity cannot find
 * at that moment is left out of its bundle.
 */
#include "data/Bundles.h"

#include <array>

#include "data/MetaText.h"
#include "data/TableCells.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"
#include "foundation/TimeHelper.h"
#include "platform/engine/Format.h"

namespace Constants
{
namespace
{
// Spellings are matched exactly, case included, so "rifle" is not a category. A new BundleType
// value needs a row here and a larger array size, or its cells are reported as unknown.
constexpr std::array<std::pair<std::string_view, BundleType>, 9> kBundleTypes{{
    {"InitialItem", BundleType::InitialItem},
    {"Gadget", BundleType::Gadget},
    {"Bag", BundleType::Bag},
    {"Rifle", BundleType::Rifle},
    {"RifleUpgrade", BundleType::RifleUpgrade},
    {"BagUpgrade", BundleType::BagUpgrade},
    {"Vanity", BundleType::Vanity},
    {"Mod", BundleType::Mod},
    {"Currency", BundleType::Currency},
}};

// A text cell that changes the field only when not empty.
void ReadIfSet(Kv4::ParseCsv& csv, std::string& field)
{
    std::string text = csv.ReadString();
    // A bundle may span several rows; an empty cell on a later row keeps the text an earlier row
    // gave.
    if (!text.empty())
    {
        field = std::move(text);
    }
}
}  // namespace

// Writes out only on a match. Initialise relies on this when it passes _category directly: an
// unknown word leaves the earlier category in place.
bool TryParseBundleType(std::string_view text, BundleType& out)
{
    for (const auto& [name, value] : kBundleTypes)
    {
        if (name == text)
        {
            out = value;
            return true;
        }
    }
    return false;
}

// ---- bundle --------------------------------------------------------------------------------

std::string ProductBundle::name() const
{
    // Looked up anew on each call, so a bundle without a key or volume logs its error each time
    // its name is asked for.
    if (!_textKey.empty() && !_nameVolume.empty())
    {
        return MetaText::GetText(_nameVolume, _textKey);
    }
    Kv4::Debug::LogError("No name defined for product");
    Kv4::Debug::Info(_id);
    return MetaText::GetGeneralText("STORE_BEST_VALUE");
}

std::string ProductBundle::description() const
{
    // The same _textKey serves name and description; only the volume differs, so the key needs an
    // entry in both volumes.
    if (!_textKey.empty() && !_descriptionVolume.empty())
    {
        return MetaText::GetText(_descriptionVolume, _textKey);
    }
    Kv4::Debug::LogError("No description defined for product");
    Kv4::Debug::Info(_id);
    return MetaText::GetGeneralText("SPECIAL_OFFER");
}

std::string ProductBundle::icon() const
{
    if (!_icon.empty())
    {
        return _icon;
    }
    // Initialise calls Entry only with a non-null commodity, so the first one can be used here
    // without a null check.
    return _contents.empty() ? std::string() : _contents.front().first->icon();
}

float ProductBundle::Discount() const
{
    // Promotions are keyed by bundle id. Active reads the clock on each call, so the discount can
    // appear or vanish between two calls without a reload.
    const auto promo = _productPromos.Find(_id);
    return promo && promo->Active() ? promo->Discount : 0.0f;
}

// Matches by product id through Equals, so another object with the same id is found too. The
// pointer leads into _contents and is good only until Entry next appends.
const BundleContents* ProductBundle::Find(const Commodity* commodity) const
{
    if (commodity == nullptr)
    {
        return nullptr;
    }
    for (const auto& [c, contents] : _contents)
    {
        if (c->Equals(commodity))
        {
            return &contents;
        }
    }
    return nullptr;
}

// Finds the commodity's entry or appends a zeroed one. The commodity must not be null: Equals
// answers false for null, so a null entry would be appended and later scans would call through it.
// Use the reference at once, since the next append can move the vector's elements.
BundleContents& ProductBundle::Entry(const CommodityPtr& commodity)
{
    for (auto& [c, contents] : _contents)
    {
        if (c->Equals(commodity.get()))
        {
            return contents;
        }
    }
    return _contents.emplace_back(commodity, BundleContents{}).second;
}

std::int32_t ProductBundle::GetQuantity(const Commodity* commodity) const
{
    const BundleContents* c = Find(commodity);
    // A commodity that is not in the bundle and one listed with quantity 0 both give 0; use
    // contents() to tell them apart.
    return c ? c->quantity : 0;
}

std::int32_t ProductBundle::GetLevel(const Commodity* commodity) const
{
    const BundleContents* c = Find(commodity);
    return c ? c->level : 0;
}

std::string ProductBundle::CreateMultiplicityString(const Commodity* commodity) const
{
    return MetaText::FormatText("general_text", "ITEM_MULT_FMT", GetQuantity(commodity));
}

// Takes exactly one cell from csv in every branch, which keeps the reader in step with the
// columns. product_id has to stand left of quantity and level, because those apply to the
// commodity current at that moment. For example, product A with quantity 5 and level 2 gives {5,
// 2}; a further row of the same bundle with no product, quantity 7 and level 2 overwrites it to
// {7, 2} and does not add up.
CommodityPtr ProductBundle::Initialise(CommodityPtr currentCommodity, const std::string& column,
                                       Kv4::ParseCsv& csv)
{
    if (column == "category")
    {
        const std::string text = csv.ReadString();
        // An empty cell passes silently, so follow-up rows need not repeat the category. A bundle
        // that never gets a valid one stays InitialItem.
        if (!text.empty() && !TryParseBundleType(text, _category))
        {
            Kv4::Debug::LogErrorf("product_bundles: '{0}' is not a bundle category ({1})", text,
                                  _id);
        }
    }
    else if (column == "available")
    {
        csv.Read(_available);
    }
    else if (column == "icon")
    {
        csv.Read(_icon);
    }
    else if (column == "name_volume")
    {
        ReadIfSet(csv, _nameVolume);
    }
    else if (column == "desc_volume")
    {
        ReadIfSet(csv, _descriptionVolume);
    }
    else if (column == "text_key")
    {
        ReadIfSet(csv, _textKey);
    }
    else if (column == "product_id")
    {
        const std::string id = csv.ReadString();
        if (!id.empty())
        {
            // A failed lookup leaves no current commodity, so the quantity and level after it are
            // dropped and do not land on the previous product.
            currentCommodity = FetchCommodity(id);
            if (!currentCommodity)
            {
                Kv4::Debug::LogErrorf("Failed to retrieve commodity: '{0}'", id);
            }
        }
    }
    else if (column == "quantity" || column == "level")
    {
        // Read before the check so that the cell is consumed even with no current commodity. The
        // commodity enters _contents here and not at product_id.
        const std::int32_t v = csv.ReadInt(0);
        if (currentCommodity)
        {
            BundleContents& entry = Entry(currentCommodity);
            (column == "quantity" ? entry.quantity : entry.level) = v;
        }
    }
    else
    {
        csv.Skip();
    }
    return currentCommodity;
}

// ---- promotions and buy-outs ---------------------------------------------------------------

void ProductPromo::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "id")
            {
                ID = csv.ReadString();
            }
            else if (column == "discount")
            {
                Discount = csv.ReadFloat(0);
            }
            else if (column == "begin" || column == "end")
            {
                Kv4::DateTime date;
                // Parsed into a local first, so a date that cannot be read leaves Begin or End
                // unchanged.
                if (TryReadDate(csv.ReadString(), date))
                {
                    (column == "begin" ? Begin : End) = date;
                }
            }
            else if (column == "active")
            {
                _activeFlag = csv.ReadInt(0) != 0;
            }
            else
            {
                csv.Skip();
            }
        });
}

bool ProductPromo::Active() const
{
    if (!_activeFlag)
    {
        return false;
    }
    // The clock is read once so both bounds are tested against the same instant. The end is
    // exclusive: a promotion ending at 12:00 is already off at 12:00, and one beginning then takes
    // over without overlap.
    const Kv4::DateTime now = Kv4::TimeHelper::nowDT();
    return Begin <= now && now < End;
}

std::string ProductPromo::ToString() const
{
    return Engine::Format("{0} active? {1} discount {2}", ID, Active(), Discount);
}

void CooldownBuyout::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "level")
            {
                Level = csv.ReadInt(0);
            }
            else if (column == "common_cost")
            {
                CommonCost = csv.ReadInt(0);
            }
            else if (column == "rare_cost")
            {
                RareCost = csv.ReadInt(0);
            }
            else if (column == "epic_cost")
            {
                EpicCost = csv.ReadInt(0);
            }
            else if (column == "disabled")
            {
                // A known column whose value is not kept; naming it keeps it out of the error
                // branch below.
                csv.Skip();
            }
            else
            {
                Kv4::Debug::LogErrorf("Unrecognised field {0}", column);
                csv.Skip();
            }
        });
}

// ---- registry ------------------------------------------------------------------------------

void LoadProductBundles()
{
    DefDict<ProductBundle> bundles;
    LoadCsv("product_bundles",
            [&](Kv4::ParseCsv& csv)
            {
                // The current commodity runs on across rows: a row of a known bundle with no
                // product applies its quantity and level to the previous row's commodity.
                CommodityPtr current;
                while (!csv.done())
                {
                    // Starts empty for each row, so every row has to name its bundle, and
                    // bundle_id has to come before the columns meant for it.
                    ProductBundlePtr bundle;
                    csv.ReadAll(
                        [&](const std::string& column)
                        {
                            if (column == "index" || column == "disabled")
                            {
                                csv.Skip();
                            }
                            else if (column == "bundle_id")
                            {
                                const std::string id = csv.ReadString();
                                bundle = bundles.Find(id);
                                if (!bundle)
                                {
                                    bundle = std::make_shared<ProductBundle>(id);
                                    bundles.Add(id, bundle);
                                    // A new bundle must not inherit the commodity of the bundle
                                    // above it. A row of a known bundle does carry on with the
                                    // previous row's commodity, so keep the rows of one bundle
                                    // together.
                                    current = nullptr;
                                }
                            }
                            else if (bundle)
                            {
                                current = bundle->Initialise(current, column, csv);
                            }
                            else
                            {
                                // Cells before the row's bundle is known have nowhere to go.
                                csv.Skip();
                            }
                        });
                }
            });
    // Grouping waits until all rows are read, because any row of a bundle may set or change its
    // category.
    std::map<BundleType, DefList<ProductBundle>> sorted;
    for (const auto& b : bundles.Values())
    {
        sorted[b->category()].push_back(b);
    }
    // Both registries are replaced only once complete. A list pointer obtained from FindBundles
    // earlier belongs to the old map and must not be kept across a reload.
    ProductBundles = std::move(bundles);
    SortedProductBundles = std::move(sorted);
}

void LoadProductPromos()
{
    DefList<ProductPromo> promos;
    LoadDefs("product_bundle_promos", promos);
    DefDict<ProductPromo> byId;
    for (const auto& p : promos)
    {
        if (!byId.Add(p->ID, p))
        {
            Kv4::Debug::LogErrorf("Duplicate promo for ID {0}", p->ID);
        }
    }
    // Replaces the whole table, so a promotion no longer in the file stops applying after a
    // reload.
    _productPromos = std::move(byId);
}

ProductBundlePtr FetchBundle(std::string_view productId)
{
    return ProductBundles.Find(productId);
}

const DefList<ProductBundle>* FindBundles(BundleType category)
{
    // Uses find because operator[] would add an empty list for a category that has no bundles.
    const auto it = SortedProductBundles.find(category);
    return it == SortedProductBundles.end() ? nullptr : &it->second;
}

DefList<ProductBundle> FindExclusiveBundles(BundleType category, const Commodity* commodity)
{
    DefList<ProductBundle> out;
    const DefList<ProductBundle>* bundles = FindBundles(category);
    if (bundles == nullptr || commodity == nullptr)
    {
        return out;
    }
    for (const auto& b : *bundles)
    {
        // The size test comes first and guards front() against an empty bundle. A bundle of a
        // rifle plus currency is returned for neither of them. The available flag is not looked at
        // here, so callers that need it must check it themselves.
        if (b->contents().size() == 1 && b->contents().front().first->Equals(commodity))
        {
            out.push_back(b);
        }
    }
    return out;
}

}  // namespace Constants
