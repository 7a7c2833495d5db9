/*
 * Plays the part of a store for in-app purchases: the game's calls arrive in HandleActivityCall,
 * and answers go back as plugin messages to the object named in initIAB. State is held in one
 * State object, whose settings are read from files on first use. StartPurchase picks the result
 * from the settings or a one-time override, and Buy makes the signed receipt and records the sale.
 * One-time purchases stay in a file until consumed, so they can be delivered again after a
 * restart. Step, run by the frame loop, renews or ends subscriptions and carries out a due kill.
 */
#include "platform/billing/Billing.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/crypto/Hmac.h"
#include "platform/device/PluginMessages.h"
#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Paths.h"
#include "platform/engine/SettingsFile.h"

namespace Billing
{
namespace
{
using Device::Plugin::Result;
using Device::Plugin::Value;

struct PendingPurchase
{
    std::string productId;
    std::string payload;
    bool subscription = false;
};

// A sold purchase the game has not consumed yet.
struct OwnedPurchase
{
    std::string productId;
    std::string receipt;
    bool delivered = false;  // in this process
};

struct State
{
    // Loading runs while S() is still building its static State, so nothing reached from
    // LoadDefault may call S().
    Settings settings = Settings::LoadDefault();
    std::optional<Outcome> next;
    std::function<void()> kill;
    std::int64_t clockOffsetMs = 0;
    std::string target;  // the object named in "initIAB"
    std::string skusHandler = "OnUpdatedSKUs";
    bool initialised = false;
    std::vector<PendingPurchase> pending;
    std::vector<Subscription> subscriptions;
    std::vector<std::string> receipts;
    std::int64_t orders = 0;
    bool killDue = false;
    std::vector<OwnedPurchase> owned;
    // False means that Owned() has yet to read the file.
    bool ownedLoaded = false;
};

State& S()
{
    static State state;
    return state;
}

void Warn(const std::string& text)
{
    Engine::Console::Write(Engine::LogLevel::Warning, "Billing: " + text);
}

std::filesystem::path OwnedFile()
{
    return Engine::UserDataFolder() / "billing-purchases.txt";
}

// One receipt a line; a line that is no receipt is dropped with a warning.
std::vector<OwnedPurchase>& Owned()
{
    State& s = S();
    if (s.ownedLoaded)
    {
        return s.owned;
    }
    s.ownedLoaded = true;
    s.owned.clear();
    std::ifstream in(OwnedFile());
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        // The third argument turns off exceptions: bad text gives a discarded value, which is no
        // object and so takes the path below.
        const nlohmann::json receipt = nlohmann::json::parse(line, nullptr, false);
        const auto product = receipt.is_object() ? receipt.find("productId") : receipt.end();
        if (product == receipt.end() || !product->is_string())
        {
            Warn(OwnedFile().string() + ":" + std::to_string(number) + ": not a receipt, dropped");
            continue;
        }
        // The line is kept as read, so its text and signature reach the game unchanged; not
        // delivered means initIAB will send it.
        s.owned.push_back({product->get<std::string>(), line, false});
    }
    return s.owned;
}

// Written whole to a temporary file that then replaces the old one, so a kill leaves the old
// list or the new one.
void SaveOwned()
{
    // Writes the list in memory as it stands. Callers go through Owned() first, since saving
    // before the file is read would lose its entries.
    const std::filesystem::path file = OwnedFile();
    const std::filesystem::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const OwnedPurchase& p : S().owned)
        {
            out << p.receipt << "\n";
        }
        // Flushed before the check so that a failed write shows here and the old file stays. The
        // block's end closes the stream before the rename.
        out.flush();
        if (!out)
        {
            Warn("cannot write " + temp.string());
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec)
    {
        Warn("cannot replace " + file.string() + ": " + ec.message());
    }
}

// The game consumes by its own SKU, which the store's product id may extend with a postfix.
void Consume(const std::string& sku)
{
    std::vector<OwnedPurchase>& owned = Owned();
    // The dot keeps similar names apart: coins takes coins.eu but not coins2. One purchase goes
    // per call, the first in the list that matches.
    const auto it = std::find_if(owned.begin(), owned.end(),
                                 [&](const OwnedPurchase& p)
                                 {
                                     return p.productId == sku ||
                                            p.productId.rfind(sku + ".", 0) == 0;
                                 });
    if (it != owned.end())
    {
        owned.erase(it);
        SaveOwned();
    }
}

// Splits at each bar and trims. Empty fields are kept, so positions hold: a||b gives three, and an
// empty string gives one.
std::vector<std::string> Fields(std::string_view s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true)
    {
        const auto bar = s.find('|', start);
        out.push_back(
            Engine::TrimSpaces(s.substr(start, bar == std::string_view::npos ? bar : bar - start)));
        if (bar == std::string_view::npos)
        {
            return out;
        }
        start = bar + 1;
    }
}

// True when the whole text is a number: 12x fails, though `out` may by then hold 12.
template <class T>
bool ParseNumber(std::string_view text, T& out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseBool(std::string_view text, bool& out)
{
    if (text == "true" || text == "1")
    {
        out = true;
        return true;
    }
    if (text == "false" || text == "0")
    {
        out = false;
        return true;
    }
    return false;
}

std::optional<Outcome> ParseOutcome(std::string_view text)
{
    static const std::map<std::string, Outcome, std::less<>> kNames = {
        {"buy", Outcome::Buy},       {"cancel", Outcome::Cancel}, {"pending", Outcome::Pending},
        {"refuse", Outcome::Refuse}, {"kill", Outcome::Kill},     {"cutoff", Outcome::CutOff}};
    const auto it = kNames.find(text);
    return it == kNames.end() ? std::nullopt : std::optional<Outcome>(it->second);
}

// Order of the fields: amount, currency, price, title, description, then for subscriptions period,
// free trial and seconds. A product needs the first three, a subscription all eight. On false `p`
// may be half filled, so the caller drops it.
bool ParseProduct(std::string_view id, std::string_view value, bool subscription, Product& p)
{
    const std::vector<std::string> f = Fields(value);
    if (id.empty() || f.size() < 3 || (subscription && f.size() < 8) ||
        !ParseNumber(std::string_view(f[0]), p.priceAmount))
    {
        return false;
    }
    p.id = std::string(id);
    p.currency = f[1];
    p.price = f[2];
    p.title = f.size() > 3 ? f[3] : std::string();
    p.description = f.size() > 4 ? f[4] : std::string();
    p.subscription = subscription;
    if (subscription)
    {
        p.period = f[5];
        p.freeTrialPeriod = f[6];
        return ParseNumber(std::string_view(f[7]), p.periodSeconds) && p.periodSeconds > 0;
    }
    return true;
}

// Answers go out as queued messages, not as return values; without a target they are dropped with
// a warning.
void Send(std::string handler, std::string text)
{
    State& s = S();
    if (s.target.empty())
    {
        Warn("no object to answer " + handler + " to; the billing service was not started");
        return;
    }
    Device::Plugin::SendMessage(s.target, std::move(handler), std::move(text),
                                s.settings.answerFrames);
}

std::string NewOrderId()
{
    return "GPA.3300-" + std::to_string(NowMs()) + "-" + std::to_string(++S().orders);
}

void Step();

void Register()
{
    static const int id = Engine::FrameSystems::Add(Engine::FramePhase::Input, -90, [] { Step(); });
    (void)id;
}

// Both lists hold ids separated by colons. Ids the settings don't know are left out, and either
// list may name items or subscriptions.
std::string ProductData(const std::string& items, const std::string& subs)
{
    nlohmann::json skus = nlohmann::json::array();
    for (const std::string* list : {&items, &subs})
    {
        std::size_t start = 0;
        while (start <= list->size() && !list->empty())
        {
            const auto colon = list->find(':', start);
            const std::string id = list->substr(start, colon == std::string::npos ? colon : colon - start);
            if (const Product* p = S().settings.Find(id))
            {
                skus.push_back({{"id", p->id},
                                {"priceamount", p->priceAmount},
                                {"price", p->price},
                                {"currency", p->currency},
                                {"title", p->title},
                                {"description", p->description},
                                {"subsPeriod", p->period},
                                {"subsFreeTrialPeriod", p->freeTrialPeriod}});
            }
            if (colon == std::string::npos)
            {
                break;
            }
            start = colon + 1;
        }
    }
    return nlohmann::json{{"skus", skus}}.dump();
}

// Makes the receipt and records the sale but sends nothing; that is up to the caller.
std::string Buy(const PendingPurchase& p)
{
    ReceiptFields f{NewOrderId(), p.productId, p.payload, NowMs(), p.subscription};
    if (p.subscription)
    {
        // The end is kept in milliseconds: a period of 60 seconds adds 60000.
        const Product* product = S().settings.Find(p.productId);
        S().subscriptions.push_back({p.productId, f.orderId, p.payload,
                                     f.purchaseTime + (product ? product->periodSeconds : 0) * 1000,
                                     true});
    }
    std::string receipt = MakeReceipt(S().settings.receiptKey, f);
    S().receipts.push_back(receipt);
    if (!p.subscription)
    {
        // Marked delivered because this process deals with it now. The flag is not in the file, so
        // after a kill the purchase loads as undelivered and initIAB sends it again.
        Owned().push_back({p.productId, receipt, true});
        SaveOwned();
    }
    return receipt;
}

Result StartPurchase(const std::string& productId, const std::string& payload, bool subscription)
{
    State& s = S();
    const Product* product = s.settings.Find(productId);
    const Outcome outcome = s.next.value_or(s.settings.outcome);
    // Used up even when the product turns out to be unavailable below.
    s.next.reset();
    if (product == nullptr || product->subscription != subscription)
    {
        Send("OnPurchaseComplete", "error:item unavailable " + productId);
    }
    else if (s.settings.receiptKey.empty() || outcome == Outcome::Refuse)
    {
        // An empty receipt key also ends here, since Sign would leave the signature empty.
        Send("OnPurchaseComplete", "error:payment declined");
    }
    else if (outcome == Outcome::Cancel)
    {
        Send("OnPurchaseComplete", "error:user cancelled");
    }
    else if (outcome == Outcome::Pending)
    {
        s.pending.push_back({productId, payload, subscription});
    }
    else if (outcome == Outcome::CutOff)
    {
        // The sale is recorded but no receipt is sent before the kill; a one-time purchase is in
        // the file by then and comes back with initIAB after a restart.
        Buy({productId, payload, subscription});
        s.killDue = true;
    }
    else
    {
        Send("OnPurchaseComplete", Buy({productId, payload, subscription}));
        s.killDue = outcome == Outcome::Kill;
    }
    return {true, {}, {}};
}

// Renews the subscriptions whose period ended, or lets them lapse when renewal is off; each
// change reaches the game as a subscription receipt.
void Step()
{
    State& s = S();
    if (s.killDue && Device::Plugin::PendingMessages() == 0)
    {
        // The receipt has been handed over; the process dies before it can do more.
        s.killDue = false;
        if (s.kill)
        {
            s.kill();
        }
        else
        {
            // Ends the process at once, without destructors or exit handlers, so nothing gets a
            // chance to tidy up.
            std::_Exit(137);
        }
    }
    const std::int64_t now = NowMs();
    for (auto it = s.subscriptions.begin(); it != s.subscriptions.end();)
    {
        if (it->expiresMs > now)
        {
            ++it;
            continue;
        }
        const Product* product = s.settings.Find(it->productId);
        const bool renews = it->autoRenewing && product != nullptr && product->periodSeconds > 0;
        if (renews)
        {
            // One period per step: when the clock jumps 180 seconds over a 60-second period,
            // renewals follow on successive steps, each with its own receipt, until the end lies
            // ahead.
            it->expiresMs += product->periodSeconds * 1000;
        }
        // Made before the erase below, since it reads the entry. The receipt keeps the first order
        // id, and a lapse shows as autoRenewing false.
        Send("OnSubscriptionItem",
             MakeReceipt(s.settings.receiptKey,
                         {it->orderId, it->productId, it->developerPayload, now, renews}));
        it = renews ? it + 1 : s.subscriptions.erase(it);
    }
}

std::string TextArg(const std::vector<Value>& args, std::size_t i)
{
    return i < args.size() ? Device::Plugin::AsString(args[i]) : std::string();
}
}  // namespace

bool Settings::Set(std::string_view key, std::string_view value)
{
    bool ok = true;
    if (key.rfind("product.", 0) == 0 || key.rfind("subscription.", 0) == 0)
    {
        const bool sub = key[0] == 's';
        Product p;
        // The id is all that follows the first dot, so it may contain dots itself.
        ok = ParseProduct(key.substr(key.find('.') + 1), value, sub, p);
        if (ok)
        {
            // A repeated id replaces the earlier product, whether that was an item or a
            // subscription.
            std::erase_if(products, [&](const Product& q) { return q.id == p.id; });
            products.push_back(std::move(p));
        }
    }
    else if (key == "receiptKey")
    {
        receiptKey = std::string(value);
    }
    else if (key == "answerFrames")
    {
        ok = ParseNumber(value, answerFrames) && answerFrames >= 1;
    }
    else if (key == "outcome")
    {
        const auto o = ParseOutcome(value);
        ok = o.has_value();
        outcome = o.value_or(outcome);
    }
    else if (key == "purchasesPossible")
    {
        ok = ParseBool(value, purchasesPossible);
    }
    else if (key == "subscriptionsSupported")
    {
        ok = ParseBool(value, subscriptionsSupported);
    }
    else
    {
        Warn("unknown setting '" + std::string(key) + "'");
        return false;
    }
    if (!ok)
    {
        Warn("bad value for '" + std::string(key) + "': " + std::string(value));
    }
    return ok;
}

bool Settings::LoadFile(const std::filesystem::path& file)
{
    return Engine::ReadSettingsFile(file, "Billing: ",
                                    [this](std::string_view key, std::string_view value)
                                    { return Set(key, value); });
}

Settings Settings::LoadDefault()
{
    Settings s;
    // Assets first, then the user's folder, so the user's values win.
    s.LoadFile(Engine::AssetsFolder() / "settings" / "billing.ini");
    s.LoadFile(Engine::UserDataFolder() / "billing.ini");
    return s;
}

// The pointer leads into `products`, so it holds until that list is changed.
const Product* Settings::Find(std::string_view id) const
{
    for (const Product& p : products)
    {
        if (p.id == id)
        {
            return &p;
        }
    }
    return nullptr;
}

// Joins the fields with newlines in a fixed order, the flag as 1 or 0; whoever checks a receipt
// must build the same text. An empty key gives an empty signature.
std::string Sign(std::string_view key, const ReceiptFields& f)
{
    if (key.empty())
    {
        return {};
    }
    const std::string text = f.orderId + "\n" + f.productId + "\n" + f.developerPayload + "\n" +
                             std::to_string(f.purchaseTime) + "\n" + (f.autoRenewing ? "1" : "0");
    return Crypto::HmacSha256Hex(key, text);
}

// dump() without an indent writes a single line and escapes newlines in strings, which the
// purchase file with its one receipt a line depends on.
std::string MakeReceipt(std::string_view key, const ReceiptFields& f)
{
    return nlohmann::json{{"orderId", f.orderId},
                          {"productId", f.productId},
                          {"purchaseTime", f.purchaseTime},
                          {"purchaseState", 0},
                          {"developerPayload", f.developerPayload},
                          {"autoRenewing", f.autoRenewing},
                          {"signature", Sign(key, f)}}
        .dump();
}

// Starts over with nothing sold. The clock offset, kill handler, order counter and skusHandler
// stay as they were.
void Configure(Settings settings)
{
    State& s = S();
    s.settings = std::move(settings);
    s.next.reset();
    s.target.clear();
    s.initialised = false;
    s.pending.clear();
    s.subscriptions.clear();
    s.receipts.clear();
    s.killDue = false;
    s.owned.clear();
    // Marks the empty list as loaded, so the file is not read; it stays on disk until the next
    // save replaces it.
    s.ownedLoaded = true;
}

void Restart()
{
    Settings settings = S().settings;
    Configure(std::move(settings));
    // Has the next Owned() read the file again, as a new process would: what was not consumed
    // comes back as undelivered.
    S().ownedLoaded = false;
}

std::vector<std::string> Unconsumed()
{
    std::vector<std::string> out;
    for (const OwnedPurchase& p : Owned())
    {
        out.push_back(p.receipt);
    }
    return out;
}

const Settings& CurrentSettings()
{
    return S().settings;
}

void SetNextOutcome(Outcome outcome)
{
    S().next = outcome;
}

void SetKillHandler(std::function<void()> handler)
{
    S().kill = std::move(handler);
}

// The system clock plus the offset from AdvanceClock, so purchase times and the check for ended
// subscriptions move together.
std::int64_t NowMs()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() +
           S().clockOffsetMs;
}

// Offsets add up over calls. Nothing renews here; the next Step sees the new time.
void AdvanceClock(std::int64_t seconds)
{
    S().clockOffsetMs += seconds * 1000;
}

int DeliverPending()
{
    std::vector<PendingPurchase> pending;
    pending.swap(S().pending);
    for (const PendingPurchase& p : pending)
    {
        // The sale happens now, so the purchase time and order id date from delivery, not from the
        // game's request.
        Send("OnPurchaseComplete", Buy(p));
    }
    return static_cast<int>(pending.size());
}

// The subscription runs on to its end, when Step sends the last receipt and drops it.
void CancelSubscription(std::string_view productId)
{
    for (Subscription& sub : S().subscriptions)
    {
        if (sub.productId == productId)
        {
            sub.autoRenewing = false;
        }
    }
}

std::vector<Subscription> Subscriptions()
{
    return S().subscriptions;
}

const std::vector<std::string>& Receipts()
{
    return S().receipts;
}

// A call counts when both name and number of arguments match; anything else gives nullopt.
std::optional<Result> HandleActivityCall(std::string_view member, const std::vector<Value>& args)
{
    State& s = S();
    Register();
    if (member == "setJsonSkusCallbackTarget" && args.size() == 1)
    {
        // Has to come before initIAB, which sends the product data to this handler.
        s.skusHandler = TextArg(args, 0);
        return Result{true, {}, {}};
    }
    if (member == "initIAB" && args.size() == 4)
    {
        s.target = TextArg(args, 3);
        s.initialised = true;
        Send(s.skusHandler, ProductData(TextArg(args, 0), TextArg(args, 1)));
        // Sold before but never consumed: the game may not have seen the receipt.
        for (OwnedPurchase& p : Owned())
        {
            if (!p.delivered)
            {
                // A second initIAB in the same process does not send it again.
                p.delivered = true;
                Send("OnPurchaseComplete", p.receipt);
            }
        }
        return Result{true, {}, {}};
    }
    if (member == "canPurchase" && args.empty())
    {
        return Result{true, s.initialised && s.settings.purchasesPossible, {}};
    }
    if (member == "subscriptionsSupported" && args.empty())
    {
        return Result{true, s.settings.subscriptionsSupported, {}};
    }
    if ((member == "purchase" || member == "purchaseSubscription") && args.size() == 2)
    {
        return StartPurchase(TextArg(args, 0), TextArg(args, 1), member == "purchaseSubscription");
    }
    if (member == "consume" && args.size() == 1)
    {
        Consume(TextArg(args, 0));
        Send("OnConsumeComplete", "ok:" + TextArg(args, 0));
        return Result{true, {}, {}};
    }
    return std::nullopt;
}

}  // namespace Billing
