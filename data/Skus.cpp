/*
 * Reads the purchasable items of table "skus", keeps them in a registry and merges in the prices a
 * store reports. CurrencySKU::Load fills one row and then builds its store record, taking title
 * and description from the text volumes at that moment, so those volumes have to be ready first.
 * Currencies::Load fills _SKUs, which serves lookups by id, and copies its entries to SKUs, which
 * serves searches by type or payment model. UpdateIAPs comes after that and writes store data into
 * the records already built.
 */
#include "data/Skus.h"

#include <array>
#include <utility>

#include "data/MetaText.h"
#include "data/PriceFormat.h"
#include "foundation/CurrencyFormat.h"
#include "foundation/Debug.h"
#include "foundation/ParseCsv.h"

namespace Constants
{
namespace
{
// The words accepted in a cell, and also the spellings PaymentModelName returns. The array size
// must equal the number of rows: a spare slot would hold an empty name, and TryParsePaymentModel
// would then accept empty text.
constexpr std::array<std::pair<std::string_view, PaymentModel>, 7> kPaymentModels{{
    {"Free", PaymentModel::Free},
    {"Cash", PaymentModel::Cash},
    {"Gold", PaymentModel::Gold},
    {"Perkoin", PaymentModel::Perkoin},
    {"Energy", PaymentModel::Energy},
    {"IAP", PaymentModel::IAP},
    {"WatchAd", PaymentModel::WatchAd},
}};

constexpr std::array<std::pair<std::string_view, ProductType>, 15> kProductTypes{{
    {"AnyGadget", ProductType::AnyGadget},
    {"SniperGadget", ProductType::SniperGadget},
    {"ThiefGadget", ProductType::ThiefGadget},
    {"Bag", ProductType::Bag},
    {"Rifle", ProductType::Rifle},
    {"Mask", ProductType::Mask},
    {"Avatar", ProductType::Avatar},
    {"Gold", ProductType::Gold},
    {"Cash", ProductType::Cash},
    {"Gacha", ProductType::Gacha},
    {"Title", ProductType::Title},
    {"Misc", ProductType::Misc},
    {"LootSafe", ProductType::LootSafe},
    {"SuitColour", ProductType::SuitColour},
    {"RemoveAds", ProductType::RemoveAds},
}};

// Folds only the letters A to Z, independent of the locale; other bytes must match exactly. Spaces
// are not trimmed, so "watchad" matches "WatchAd" but " WatchAd" does not.
bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
        {
            return false;
        }
    }
    return true;
}

// Writes out only on a match. ReadEnumCell depends on this to keep a field's earlier value when
// the word is unknown.
template <class E, std::size_t N>
bool ParseName(std::string_view text, const std::array<std::pair<std::string_view, E>, N>& names,
               E& out)
{
    for (const auto& [name, value] : names)
    {
        if (EqualsIgnoreCase(name, text))
        {
            out = value;
            return true;
        }
    }
    return false;
}

// An enumeration cell: empty keeps the value; a word naming no member is logged and keeps it.
template <class E, std::size_t N>
void ReadEnumCell(Kv4::ParseCsv& csv, const std::string& column,
                  const std::array<std::pair<std::string_view, E>, N>& names, E& field)
{
    const std::string text = csv.ReadString();
    // Emptiness is tested first, so a blank cell keeps the default without being logged.
    if (!text.empty() && !ParseName(text, names, field))
    {
        Kv4::Debug::LogErrorf("skus: '{0}' is not a valid {1}", text, column);
    }
}
}  // namespace

bool TryParsePaymentModel(std::string_view text, PaymentModel& out)
{
    return ParseName(text, kPaymentModels, out);
}

bool TryParseProductType(std::string_view text, ProductType& out)
{
    return ParseName(text, kProductTypes, out);
}

// The view points at a string literal, so it stays valid for the whole run. A value outside the
// table gives an empty view.
std::string_view PaymentModelName(PaymentModel model)
{
    for (const auto& [name, value] : kPaymentModels)
    {
        if (value == model)
        {
            return name;
        }
    }
    return {};
}

// ---- one SKU row ---------------------------------------------------------------------------

void CurrencySKU::Load(Kv4::ParseCsv& csv)
{
    csv.ReadAll(
        [&](const std::string& column)
        {
            if (column == "sku")
            {
                csv.Read(_skuId);
            }
            else if (column == "postfix")
            {
                csv.Read(_postfix);
            }
            else if (column == "amount")
            {
                csv.Read(_amount);
            }
            else if (column == "cost")
            {
                csv.Read(_cost);
            }
            else if (column == "payment_model")
            {
                ReadEnumCell(csv, column, kPaymentModels, _paymentModel);
            }
            else if (column == "product_type")
            {
                ReadEnumCell(csv, column, kProductTypes, _productType);
            }
            else if (column == "text_key")
            {
                csv.Read(_textKey);
            }
            else if (column == "icon_name")
            {
                csv.Read(_iconName);
            }
            else if (column == "related_bundle_id")
            {
                csv.Read(_relatedBundleID);
            }
            else if (column == "available")
            {
                csv.Read(_available);
            }
            else if (column == "in_store")
            {
                _inStore = csv.ReadBool(true);
            }
            else if (column == "cooldown_secs")
            {
                csv.Read(_cooldownSecs);
            }
            else if (column == "one time purchase")
            {
                // This heading is spelt with spaces, unlike its neighbours, and must match
                // exactly. A nonzero number of either sign counts as true.
                _oneTimePurchase = csv.ReadInt(0) != 0;
            }
            else if (column == "show_at_player_level")
            {
                _showAtPlayerLevel = csv.ReadInt(0);
            }
            else if (column == "ad_placement")
            {
                _adPlacement = csv.ReadString();
            }
            else if (column == "disabled")
            {
                // Recognised only so that it does not reach the unknown-column log; its value has
                // no effect.
                csv.Skip();
            }
            else
            {
                Kv4::Debug::LogErrorf("Unknown csv: {0}", column);
                csv.Skip();
            }
        });
    // Columns may come in any order, so the record is built only once the whole row has been read.
    BuildStoreRecord();
}

void CurrencySKU::BuildStoreRecord()
{
    const std::string title = MetaText::GetText(kNameVolume, _textKey);
    const std::string description = MetaText::GetText(kDescriptionVolume, _textKey);
    // An id "pack" with postfix "small" gives "pack.small". Without a postfix the store id stays
    // empty rather than becoming "pack" or "pack.".
    const std::string storeSku = _postfix.empty() ? std::string() : _skuId + "." + _postfix;
    // A fresh record replaces the old one, so anyone still holding the earlier pointer keeps the
    // earlier data. The price starts at 0 in USD until UpdateIAPs supplies the store's.
    _shared = std::make_shared<StoreSku>(_skuId, storeSku, _amount, std::string(), title,
                                         description, 0.0f, "USD");
}

// ---- registry ------------------------------------------------------------------------------

void Currencies::Load()
{
    UpdateCommodities("skus", _SKUs);
    // Copied after the update so that both collections hold the same entries. Code that changes
    // one must refresh the other, as Clear does.
    SKUs = _SKUs.Values();
    // The lambda selects the one-argument overload, since the bare name would be ambiguous. It
    // captures nothing, so it does not depend on the registry, and Clear leaves it installed.
    Kv4::SetCurrencyFormatter([](std::int64_t amount) { return FormatCurrency(amount); });
}

CurrencySKUPtr Currencies::FindSKU(std::string_view sku)
{
    return _SKUs.Find(sku);
}

// Builds a new list on each call, in the order of SKUs; it is empty when nothing matches. The
// entries are shared with the registry, not copied.
DefList<CurrencySKU> Currencies::FindSKUs(ProductType type)
{
    DefList<CurrencySKU> out;
    for (const auto& s : SKUs)
    {
        if (s->productType() == type)
        {
            out.push_back(s);
        }
    }
    return out;
}

DefList<CurrencySKU> Currencies::FindSKUs(PaymentModel model)
{
    DefList<CurrencySKU> out;
    for (const auto& s : SKUs)
    {
        if (s->paymentModel() == model)
        {
            out.push_back(s);
        }
    }
    return out;
}

std::string Currencies::GetDescription(std::string_view sku)
{
    // The argument serves directly as the text key, and the registry is not consulted, so this
    // works before Load and after Clear.
    return MetaText::GetText(CurrencySKU::kDescriptionVolume, sku);
}

void Currencies::Clear()
{
    _SKUs.clear();
    SKUs.clear();
}

void Currencies::UpdateIAPs(const IStoreCatalogue& store)
{
    for (const auto& s : SKUs)
    {
        // The null test guards the dereference of the record further down.
        if (s->paymentModel() != PaymentModel::IAP || !s->sku())
        {
            continue;
        }
        const StoreSkuPtr entry = store.FindSKU(s->productID(), false);
        if (!entry)
        {
            // An item the store does not list keeps the texts and price it had.
            continue;
        }
        StoreSku& shared = *s->sku();
        // The catalogue may hand back the very record this item holds, and then there are no texts
        // to copy. Otherwise they are written into the existing record, so other holders of it see
        // the change.
        if (&shared != entry.get())
        {
            shared.title = entry->title;
            shared.description = entry->description;
        }
        shared.UpdatePricing(entry->currencyCode, entry->priceAmount, entry->price);
    }
}

}  // namespace Constants
