/*
 * Sells skus in two ways. "buy sku" charges an in-game currency and grants at once; a store
 * purchase takes two steps, where Begin opens a section named after a fresh evid and Finish checks
 * the signed receipt against it before granting. Both ways meet in Grant, and a handler returns an
 * empty string on success or an error code. The state between calls lives in the player's record:
 * purchase times in the profile, open purchases under one section prefix and granted orders under
 * another.
 */
#include "server/StoreCommands.h"

#include "foundation/Debug.h"
#include "platform/billing/Billing.h"
#include "platform/crypto/Hmac.h"
#include "platform/crypto/Md5.h"
#include "server/ServerCore.h"

namespace HoldoutServer::StoreCommands
{
namespace
{
using namespace EconomyRules;
using Sku = EconomyTables::Sku;

constexpr const char* kProfile = "profile";
// Neither prefix begins with the other ("iapo" differs from "iap_"), so a test for one kind of
// section never matches the other.
constexpr std::string_view kOpenPrefix = "iapopen_";
constexpr std::string_view kHistoryPrefix = "iap_";

// The successful paths of the handlers end here; the failing ones return their code without
// setting this field.
void Ok(RecordEdit& r)
{
    r.custom().Set("errCode", Json::Value("OK"));
}

// The pointer leads into the sku table of the context, so it is valid only while that table is
// unchanged; null means an unknown id.
const Sku* FindSku(const Context& ctx, const std::string& id)
{
    const auto it = ctx.tables.skus.find(id);
    return it == ctx.tables.skus.end() ? nullptr : &it->second;
}

// The currency cell a payment model charges, or empty for what costs nothing.
std::string PaidWith(const std::string& model)
{
    if (model == "Cash")
    {
        return "cash";
    }
    if (model == "Gold")
    {
        return "gold";
    }
    if (model == "Perkoin")
    {
        return "perkoins";
    }
    // Models not named above give the empty string, "IAP" included. BuySku turns "IAP" away before
    // it asks, or a sku sold for real money would be granted without a charge.
    return model == "Energy" ? "energy" : "";
}

// The product type is tried before the id, so the two id branches serve only skus of other types.
// Payment must be settled by the caller, since nothing is checked here.
void Grant(const Context& ctx, RecordEdit& r, const Sku& sku)
{
    if (sku.productType == "Gold")
    {
        Credit(r, "gold", sku.amount);
    }
    else if (sku.productType == "Cash")
    {
        Credit(r, "cash", sku.amount);
    }
    else if (sku.productType == "RemoveAds")
    {
        SetInt(r, kProfile, "hasDisabledAds", 1);
    }
    else if (sku.id == "energy_refill")
    {
        // Energy is brought up to date before the pack is added, so the stored count the amount
        // goes onto is the current one. No upper limit is applied at this point.
        RefreshEnergy(ctx, r);
        AddInt(r, kProfile, "energy", sku.amount);
    }
    else if (sku.id == "perkoin_pack")
    {
        AddInt(r, kProfile, "perkoins", sku.amount);
    }
}

// A missing cell or one of another type yields an empty object, so callers can look up and set sku
// ids without a check.
Json::Value LastPurchases(const RecordEdit& r)
{
    Json::Value v = r.Get(kProfile, "lastSkuPurchTs").value_or(Json::Value::MakeObject());
    return v.IsObject() ? v : Json::Value::MakeObject();
}

// The checks run in order: sku, cooldown, then payment. The purchase time is stored only after the
// grant, so a refused attempt does not start a cooldown.
std::string BuySku(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const Sku* sku = FindSku(ctx, ParamText(params, "sku"));
    if (sku == nullptr || !sku->inStore || sku->paymentModel == "IAP")
    {
        return kErrUnknownSku;
    }
    Json::Value last = LastPurchases(r);
    const Json::Value* at = last.Find(sku->id);
    const std::int64_t boughtAt = at != nullptr ? at->GetInt64().value_or(0) : 0;
    // A time of 0 means never bought. With a cooldown of 60 seconds and a purchase at 1000000,
    // buying is refused until the clock reads 1060000. The cast makes the multiplication 64-bit.
    if (sku->cooldownSecs > 0 && boughtAt > 0 &&
        ctx.Now() < boughtAt + static_cast<std::int64_t>(sku->cooldownSecs) * 1000)
    {
        return kErrCoolingDown;
    }
    const std::string currency = PaidWith(sku->paymentModel);
    if (currency == "energy")
    {
        RefreshEnergy(ctx, r);
    }
    if (!currency.empty())
    {
        // Charge tests and takes cash or gold in one call. Energy and perkoins are only compared
        // here and taken further down, so a count of 5 pays a cost of 5 and leaves 0.
        const bool paid = currency == "cash" || currency == "gold"
                              ? Charge(r, currency, sku->cost)
                              : GetCount(r, kProfile, currency) >= sku->cost;
        if (!paid)
        {
            return kErrCannotAfford;
        }
        if (currency != "cash" && currency != "gold")
        {
            AddInt(r, kProfile, currency, -sku->cost);
        }
    }
    Grant(ctx, r, *sku);
    last.Set(sku->id, Json::Value(ctx.Now()));
    r.Set(kProfile, "lastSkuPurchTs", last);
    // A sku that costs nothing is reported as 0 cash, so the report names a currency in either
    // case.
    ReportCost(r, currency.empty() ? "cash" : currency, currency.empty() ? 0 : sku->cost);
    Ok(r);
    return {};
}

// Grants nothing. It stores which sku the evid stands for, and Finish later takes the sku from
// this section, so the evid sent back must be the one returned here.
std::string Begin(const Context& ctx, RecordEdit& r, const Json::Value& params)
{
    const Sku* sku = FindSku(ctx, ParamText(params, "sku"));
    if (sku == nullptr || sku->paymentModel != "IAP")
    {
        return kErrUnknownSku;
    }
    const std::string evid = Crypto::RandomHex(16);
    const std::string open = std::string(kOpenPrefix) + evid;
    r.Set(open, "sku", Json::Value(sku->id));
    r.Set(open, "ts", Json::Value(ctx.Now()));
    r.custom().Set("evid", Json::Value(evid));
    Ok(r);
    return {};
}

// Refuses a receipt for good (it is never offered again) and keeps a line of it.
std::string Refuse(const RecordEdit& r, const std::string& evid, const std::string& why)
{
    Kv4::Debug::LogWarningf("server: purchase refused for player {0}, evid {1}: {2}", r.uid(), evid,
                            why);
    return kErrBadReceipt;
}

// The signature is checked first, then player and evid, then whether the order was used, and last
// the product. The grant and the history entry follow only when all of these pass.
std::string Finish(const Context& ctx, const std::string& key, RecordEdit& r,
                   const Json::Value& params)
{
    const std::string evid = ParamText(params, "evid");
    const std::optional<Json::Value> receipt = Json::Parse(ParamText(params, "receipt"));
    if (!receipt || !receipt->IsObject())
    {
        return Refuse(r, evid, "the receipt cannot be read");
    }
    const auto text = [&](std::string_view name)
    {
        const Json::Value* v = receipt->Find(name);
        return v != nullptr && v->GetString() != nullptr ? *v->GetString() : std::string();
    };
    // A missing time counts as 0 and a missing renewal flag as false. Both go into the signed
    // fields, so the signature has to have been made over the same values.
    const Json::Value* time = receipt->Find("purchaseTime");
    const Json::Value* renewing = receipt->Find("autoRenewing");
    const Billing::ReceiptFields fields{
        text("orderId"), text("productId"), text("developerPayload"),
        time != nullptr ? time->GetInt64().value_or(0) : 0,
        renewing != nullptr && renewing->GetBool().value_or(false)};
    // Without a key each receipt is refused, and so is one without an order id, which the history
    // section below is named after.
    if (key.empty() || fields.orderId.empty() ||
        !Crypto::SameSecret(Billing::Sign(key, fields), text("signature")))
    {
        return Refuse(r, evid, "the signature does not match");
    }
    // The payload names the player the store sold to and the purchase this receipt pays for.
    const std::string payload = fields.developerPayload;
    // The uid stands before the first colon and the evid after the last, so "42:x:ab12" gives "42"
    // and "ab12". The npos test must come first: npos + 1 wraps to 0, and the whole payload would
    // be compared as the evid.
    const auto lastColon = payload.rfind(':');
    const auto firstColon = payload.find(':');
    if (lastColon == std::string::npos || payload.substr(0, firstColon) != r.uid() ||
        payload.substr(lastColon + 1) != evid)
    {
        return Refuse(r, evid, "the receipt was sold to another player or purchase");
    }
    const std::string history = std::string(kHistoryPrefix) + Crypto::Md5Hex(fields.orderId).substr(0, 16);
    // This comes before the search for the open section, which the first finish deleted; the other
    // way round, a repeated finish would be refused. An order known to the column but absent from
    // this player's record is refused.
    if (!r.Column(history, "orderId").empty())
    {
        if (r.HasSection(history))
        {
            // A finish sent again after its answer was lost: granted already.
            Ok(r);
            return {};
        }
        return Refuse(r, evid, "the order was granted before");
    }
    const std::string open = std::string(kOpenPrefix) + evid;
    const std::optional<Json::Value> opened = r.Get(open, "sku");
    const Sku* sku = opened && opened->GetString() ? FindSku(ctx, *opened->GetString()) : nullptr;
    if (sku == nullptr)
    {
        return Refuse(r, evid, "no purchase of that name is open");
    }
    // The sku opened by Begin must match both the product in the signed receipt and the sku named
    // in the request.
    if (sku->storeSku != fields.productId || sku->id != ParamText(params, "sku"))
    {
        return Refuse(r, evid, "the receipt is for another product");
    }
    Grant(ctx, r, *sku);
    // Closing the purchase keeps its evid from being paid for again with a different order.
    r.DeleteSection(open);
    const Json::Value* price = params.Find("price");
    r.Set(history, "sku", Json::Value(sku->id));
    r.Set(history, "ts", Json::Value(ctx.Now()));
    r.Set(history, "orderId", Json::Value(fields.orderId));
    r.Set(history, "rcpt_name", Json::Value(fields.orderId));
    // Price and currency are copied from the request for the history only; they play no part in
    // what is granted. A missing price becomes 0.
    r.Set(history, "price", Json::Value(price != nullptr ? price->GetDouble().value_or(0) : 0.0));
    r.Set(history, "currency", Json::Value(ParamText(params, "currency")));
    AddInt(r, kProfile, "iaps", 1);
    Ok(r);
    return {};
}
}  // namespace

void Install(DatasetService& records, const ContextPtr& context, std::string receiptKey)
{
    records.RegisterRecordCommand("buy sku", [context](RecordEdit& r, const Json::Value& params)
                                  { return BuySku(*context, r, params); });
    // Answers with a refusal whatever gadget is asked for and leaves the record untouched.
    records.RegisterRecordCommand("unlock gadget",
                                  [](RecordEdit& r, const Json::Value& params) -> std::string
                                  {
                                      Kv4::Debug::Infof(
                                          "server: player {0} asked to unlock gadget {1}: not for sale",
                                          r.uid(), ParamText(params, "gadgetId"));
                                      return kErrNotForSale;
                                  });
    records.RegisterRecordCommand("kv4 iap begin",
                                  [context](RecordEdit& r, const Json::Value& params)
                                  { return Begin(*context, r, params); });
    records.RegisterRecordCommand(
        "kv4 iap finish",
        [context, receiptKey](RecordEdit& r, const Json::Value& params)
        {
            // Chosen at each call: a key given to Install wins over the one in the core's
            // settings. With neither, the key is empty and Finish refuses.
            const std::string key = !receiptKey.empty()        ? receiptKey
                                    : context->core != nullptr ? context->core->settings().receiptKey
                                                               : std::string();
            return Finish(*context, key, r, params);
        });
    // These cells hold what the commands above decide by or have granted: cooldown times, open
    // purchases, used orders, the ad switch and the purchase count. A new cell of that kind
    // belongs in this test too.
    records.AddServerOwnedCells(
        [](std::string_view section, std::string_view key)
        {
            return section.starts_with(kOpenPrefix) || section.starts_with(kHistoryPrefix) ||
                   (section == kProfile &&
                    (key == "lastSkuPurchTs" || key == "hasDisabledAds" || key == "iaps"));
        });
}

}  // namespace HoldoutServer::StoreCommands
