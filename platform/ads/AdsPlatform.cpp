/*
 * Simulates an advert provider with a timeline on the main thread and a worker thread that raises
 * the events. A show or load call changes the shared State and either raises an event at once or
 * puts it on the timeline. Step hands due entries to the worker, and the following Step collects
 * them for the listener. State has no lock, so these calls belong on the main thread; the mutex
 * guards only the worker's own queues. Configure, or the first event raised or scheduled, hooks
 * Step and Reset into the frame systems.
 */
#include "platform/ads/AdsPlatform.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/crypto/Hmac.h"
#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Paths.h"
#include "platform/engine/SettingsFile.h"
#include "platform/engine/Time.h"

namespace AdsPlatform
{
namespace
{
void Warn(const std::string& text)
{
    Engine::Console::Write(Engine::LogLevel::Warning, "Ads: " + text);
}

// Items are trimmed and empty ones dropped, so "a, ,b," gives "a" and "b".
std::vector<std::string> CommaList(std::string_view s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound is inclusive because a trailing comma moves start to exactly size(): for "a," it
    // becomes 2, substr gives an empty item and the loop ends. A start beyond size() would make
    // substr throw.
    while (start <= s.size())
    {
        const auto comma = s.find(',', start);
        std::string item = Engine::TrimSpaces(
            s.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!item.empty())
        {
            out.push_back(std::move(item));
        }
        if (comma == std::string_view::npos)
        {
            break;
        }
        start = comma + 1;
    }
    return out;
}

// Takes these exact lower-case words only. On anything else `out` keeps its value, so a bad line
// leaves the setting as it was.
bool ParseBool(std::string_view v, bool& out)
{
    if (v == "true" || v == "1" || v == "yes")
    {
        out = true;
        return true;
    }
    if (v == "false" || v == "0" || v == "no")
    {
        out = false;
        return true;
    }
    return false;
}

template <class T>
bool ParseNumber(std::string_view v, T& out)
{
    T value{};
    // The whole text has to be the number: "12x" stops early and "" is an error, and `out` is
    // untouched in both cases. from_chars takes no leading space or plus sign either.
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || end != v.data() + v.size())
    {
        return false;
    }
    out = value;
    return true;
}

// The provider's own thread: every event is raised here, as the native library does.
class Worker
{
public:
    Worker() : thread_([this] { Run(); }) {}
    ~Worker()
    {
        {
            // The flag changes under the mutex, so the thread cannot miss it between testing its
            // condition and going to sleep.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Raise(Event event)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(event));
        }
        wake_.notify_all();
    }
    // Everything raised so far, once the thread has raised all it was given.
    std::vector<Event> TakeRaised()
    {
        std::unique_lock lock(mutex_);
        // busy_ covers an event that Run has taken off jobs_ but not yet put into raised_; testing
        // jobs_ alone could miss it.
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
        return std::exchange(raised_, {});
    }
    void Clear()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
        raised_.clear();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        while (true)
        {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // Stopping counts only once the queue is empty, so events already queued are still
            // raised before the thread ends.
            if (jobs_.empty())
            {
                return;
            }
            Event event = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            event.raisedOn = std::this_thread::get_id();
            lock.lock();
            raised_.push_back(std::move(event));
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Event> jobs_;
    std::vector<Event> raised_;
    bool busy_ = false;
    bool stop_ = false;
    // Declared last, so the mutex, conditions, queues and flags exist before the thread starts
    // using them in Run.
    std::thread thread_;
};

Worker& W()
{
    static Worker worker;
    return worker;
}

struct Timed
{
    // Absolute time on the clock of Now(), not a delay.
    float due = 0;
    Event event;
    std::function<void()> effect;  // runs on the main thread as the event is raised
};

struct State
{
    Settings settings = Settings::LoadDefault();
    Listener* listener = nullptr;
    // Events taken from the worker; they stay here in order for as long as no listener is set.
    std::vector<Event> undelivered;
    std::vector<Timed> timeline;
    std::function<void(const CreditNotice&)> postback;
    std::string userId;
    bool clientSide = false;
    bool initialized = false;
    bool paused = false;
    // Loading and ready are never both true, and either one makes LoadInterstitial return without
    // starting another load.
    bool interstitialLoading = false;
    bool interstitialReady = false;
    // The placement on screen; an empty string means the screen is free.
    std::string showing;
    std::string bannerPlacement;
    bool bannerLoaded = false;
    bool bannerShowing = false;
    // Credits earned but not yet raised as events; RaiseCredits empties the list.
    std::vector<std::int32_t> pendingCredits;
    std::int64_t totalCredits = 0;
    // Counted up before use, so the first notice for user "u1" is "ow-u1-1".
    std::int64_t transactions = 0;
};

State& S()
{
    static State state;
    return state;
}

float Now()
{
    return Engine::Time::unscaledTime();
}

void Register();

Event Make(EventKind kind, std::string placement, std::string error = {})
{
    Event e;
    e.kind = kind;
    e.placement = std::move(placement);
    e.error = std::move(error);
    return e;
}

void RaiseNow(Event event)
{
    Register();
    W().Raise(std::move(event));
}

// Appends without sorting by time. Step runs the effect right after passing the event to the
// worker, so the state has already changed when the listener hears of it.
void RaiseLater(float seconds, Event event, std::function<void()> effect = {})
{
    Register();
    S().timeline.push_back({Now() + seconds, std::move(event), std::move(effect)});
}

bool Capped(std::string_view placement)
{
    const auto& capped = S().settings.capped;
    return std::find(capped.begin(), capped.end(), placement) != capped.end();
}

// Credits waiting at the provider go out, one event each.
void RaiseCredits()
{
    State& s = S();
    // The list is emptied before the loop, so no credit is raised twice. Credits of 10 and 5 on a
    // total of 0 give events with totals 10 and 15.
    for (const std::int32_t amount : std::exchange(s.pendingCredits, {}))
    {
        s.totalCredits += amount;
        Event e = Make(EventKind::OfferwallCredited, {});
        e.data["credits"] = std::to_string(amount);
        e.data["totalCredits"] = std::to_string(s.totalCredits);
        RaiseNow(std::move(e));
    }
}

// The offers the viewer completed are credited at the provider and reported to the backend.
void CompleteOffers()
{
    State& s = S();
    for (const std::int32_t amount : s.settings.offerwallCredits)
    {
        // Set refuses such amounts, but a Settings object can also be filled in directly.
        if (amount <= 0)
        {
            continue;
        }
        s.pendingCredits.push_back(amount);
        if (s.postback)
        {
            CreditNotice notice;
            notice.userId = s.userId;
            notice.transactionId = "ow-" + s.userId + "-" + std::to_string(++s.transactions);
            notice.amount = amount;
            notice.signature =
                SignCredit(s.settings.callbackKey, notice.userId, notice.transactionId, amount);
            s.postback(notice);
        }
    }
    // Runs after the loop, so every notice has been posted before the first credit event is
    // raised.
    RaiseCredits();
}

void Reset()
{
    // Clear waits for the worker to finish, so no event from before the reset turns up afterwards.
    // The fresh State reads the default settings files again and holds no listener, user or
    // postback.
    W().Clear();
    S() = State{};
}

void Register()
{
    // The static initialiser runs once, so later calls add no second pair of callbacks.
    static const int id = Engine::FrameSystems::Add(
        Engine::FramePhase::Input, -90, [] { Step(); }, [] { Reset(); });
    (void)id;
}
}  // namespace

std::string SignCredit(std::string_view key, std::string_view userId,
                       std::string_view transactionId, std::int32_t amount)
{
    if (key.empty())
    {
        return {};
    }
    // The signed text is user, transaction and amount on three lines, with no line end after the
    // amount. The receiving side must build the same bytes to get the same signature.
    std::string message;
    message.append(userId).append("\n").append(transactionId).append("\n");
    message += std::to_string(amount);
    return Crypto::HmacSha256Hex(key, message);
}

bool Settings::Set(std::string_view key, std::string_view value)
{
    struct Flag
    {
        std::string_view name;
        // A pointer to member lets one loop write whichever field the name selects.
        bool Settings::*field;
    };
    static constexpr Flag kFlags[] = {
        {"rewardedAvailable", &Settings::rewardedAvailable},
        {"interstitialAvailable", &Settings::interstitialAvailable},
        {"offerwallAvailable", &Settings::offerwallAvailable},
        {"bannerAvailable", &Settings::bannerAvailable},
        {"interstitialLoadFails", &Settings::interstitialLoadFails},
        {"showFails", &Settings::showFails},
        {"rewardedClosesEarly", &Settings::rewardedClosesEarly},
        {"creditsFail", &Settings::creditsFail},
    };
    struct Seconds
    {
        std::string_view name;
        float Settings::*field;
        // Whether a negative time is accepted. Only the reward delay takes one, which puts the
        // reward before the close.
        bool signedValue;
    };
    static constexpr Seconds kTimes[] = {
        {"loadSeconds", &Settings::loadSeconds, false},
        {"displaySeconds", &Settings::displaySeconds, false},
        {"rewardDelaySeconds", &Settings::rewardDelaySeconds, true},
    };
    bool ok = true;
    bool known = true;
    if (key == "provider")
    {
        provider = std::string(value);
    }
    else if (key == "version")
    {
        version = std::string(value);
    }
    else if (key == "callbackKey")
    {
        callbackKey = std::string(value);
    }
    else if (key == "capped")
    {
        capped = CommaList(value);
    }
    else if (key == "offerwallCredits")
    {
        std::vector<std::int32_t> credits;
        for (const std::string& item : CommaList(value))
        {
            std::int32_t amount = 0;
            // After one bad item `ok` stays false and the list is dropped whole, so "10,x,5"
            // leaves the earlier credits in place.
            ok = ok && ParseNumber(item, amount) && amount > 0;
            credits.push_back(amount);
        }
        if (ok)
        {
            offerwallCredits = std::move(credits);
        }
    }
    else
    {
        known = false;
        for (const Flag& f : kFlags)
        {
            if (key == f.name)
            {
                known = true;
                ok = ParseBool(value, this->*f.field);
            }
        }
        for (const Seconds& t : kTimes)
        {
            if (key == t.name)
            {
                known = true;
                float seconds = 0;
                // The strict range also refuses "inf" and "nan", which from_chars can read; NaN
                // fails every such comparison.
                ok = ParseNumber(value, seconds) && (t.signedValue || seconds >= 0) &&
                     seconds > -3600 && seconds < 3600;
                if (ok)
                {
                    this->*t.field = seconds;
                }
            }
        }
    }
    if (!known)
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
    return Engine::ReadSettingsFile(
        file,
        "Ads: ", [this](std::string_view key, std::string_view value) { return Set(key, value); });
}

Settings Settings::LoadDefault()
{
    // The user's file is read last and wins. A file that cannot be read is no error here, and a
    // setting named in neither keeps its built-in default.
    Settings s;
    s.LoadFile(Engine::AssetsFolder() / "settings" / "ads.ini");
    s.LoadFile(Engine::UserDataFolder() / "ads.ini");
    return s;
}

void Configure(Settings settings)
{
    Register();
    // Must come before the assignment, since it replaces the whole State, settings included. The
    // listener, user and postback go too, so callers set them again after Configure.
    Reset();
    S().settings = std::move(settings);
}

const Settings& CurrentSettings()
{
    return S().settings;
}

void SetListener(Listener* listener)
{
    S().listener = listener;
}

void SetClientSideCallbacks(bool clientSide)
{
    S().clientSide = clientSide;
}

void SetUserId(std::string userId)
{
    S().userId = std::move(userId);
}

// An empty key only warns. The service counts as initialized at once, while the availability event
// reaches the listener in a later Step.
void Init(std::string appKey)
{
    if (appKey.empty())
    {
        Warn("started without an application key");
    }
    State& s = S();
    s.initialized = true;
    Event e = Make(EventKind::OfferwallAvailability, {});
    e.data["available"] = s.settings.offerwallAvailable ? "1" : "0";
    RaiseNow(std::move(e));
}

bool Initialized()
{
    return S().initialized;
}

void OnApplicationPause(bool paused)
{
    S().paused = paused;
}

void SetCreditPostback(std::function<void(const CreditNotice&)> postback)
{
    S().postback = std::move(postback);
}

bool IsRewardedVideoAvailable()
{
    const State& s = S();
    return s.initialized && s.settings.rewardedAvailable && s.showing.empty();
}

bool IsRewardedVideoPlacementCapped(std::string_view placement)
{
    return Capped(placement);
}

void ShowRewardedVideo(std::string placement)
{
    State& s = S();
    // The availability test also fails before Init and while another advert is on screen.
    if (!IsRewardedVideoAvailable() || Capped(placement) || s.settings.showFails)
    {
        RaiseNow(
            Make(EventKind::RewardedShowFailed, placement,
                 s.settings.showFails ? "the advert could not be played" : "no advert to show"));
        return;
    }
    s.showing = placement;
    const float display = s.settings.displaySeconds;
    if (!s.settings.rewardedClosesEarly)
    {
        // A negative delay brings the reward forward, but not before the show: display 2 with
        // delay -0.5 gives 1.5 s, and with delay -3 it gives 0.
        RaiseLater(std::max(0.0f, display + s.settings.rewardDelaySeconds),
                   Make(EventKind::Rewarded, placement));
    }
    RaiseLater(display, Make(EventKind::RewardedClosed, placement), [] { S().showing.clear(); });
    // A reward due with the close comes just before it.
    std::stable_sort(s.timeline.begin(), s.timeline.end(),
                     [](const Timed& a, const Timed& b) { return a.due < b.due; });
}

void LoadInterstitial()
{
    State& s = S();
    if (s.interstitialLoading || s.interstitialReady)
    {
        return;
    }
    s.interstitialLoading = true;
    // The outcome is settled when the load starts; a later Init does not rescue a load already
    // bound to fail.
    const bool fails =
        !s.initialized || s.settings.interstitialLoadFails || !s.settings.interstitialAvailable;
    RaiseLater(s.settings.loadSeconds,
               Make(fails ? EventKind::InterstitialLoadFailed : EventKind::InterstitialReady, {},
                    fails ? "no fill" : ""),
               [fails]
               {
                   S().interstitialLoading = false;
                   S().interstitialReady = !fails;
               });
}

bool IsInterstitialReady()
{
    return S().interstitialReady;
}

bool IsInterstitialPlacementCapped(std::string_view placement)
{
    return Capped(placement);
}

void ShowInterstitial(std::string placement)
{
    State& s = S();
    if (!s.interstitialReady || Capped(placement) || s.settings.showFails || !s.showing.empty())
    {
        // A refused show leaves interstitialReady as it was, so a loaded advert can still be shown
        // later without a new load.
        RaiseNow(Make(EventKind::InterstitialShowFailed, placement, "no advert to show"));
        return;
    }
    // The show uses up the loaded advert. The next load may start while this one is still on
    // screen.
    s.interstitialReady = false;
    s.showing = placement;
    RaiseLater(s.settings.displaySeconds, Make(EventKind::InterstitialClosed, placement),
               [] { S().showing.clear(); });
}

bool IsOfferwallAvailable()
{
    const State& s = S();
    return s.initialized && s.settings.offerwallAvailable;
}

void ShowOfferwall(std::string placement)
{
    State& s = S();
    if (!IsOfferwallAvailable() || s.settings.showFails || !s.showing.empty())
    {
        RaiseNow(Make(EventKind::OfferwallShowFailed, placement, "offerwall not available"));
        return;
    }
    s.showing = placement;
    RaiseNow(Make(EventKind::OfferwallOpened, placement));
    RaiseLater(s.settings.displaySeconds, Make(EventKind::OfferwallClosed, placement),
               []
               {
                   // The screen is freed first, so a postback may already show the next advert.
                   // The listener gets the close before the credits, because Step raises the event
                   // ahead of this effect.
                   S().showing.clear();
                   CompleteOffers();
               });
}

void GetOfferwallCredits()
{
    if (S().settings.creditsFail)
    {
        RaiseNow(Make(EventKind::OfferwallCreditsFailed, {}, "credits not reachable"));
        return;
    }
    // With no credit pending this raises nothing, so a caller must not count on an answering
    // event.
    RaiseCredits();
}

void LoadBanner(std::string placement, BannerPosition /*position*/)
{
    State& s = S();
    s.bannerPlacement = std::move(placement);
    s.bannerLoaded = false;
    // Fixed at the start of the load, as for interstitials, although the placement above changes
    // at once.
    const bool fails = !s.initialized || !s.settings.bannerAvailable;
    RaiseLater(s.settings.loadSeconds,
               Make(fails ? EventKind::BannerLoadFailed : EventKind::BannerLoaded,
                    s.bannerPlacement, fails ? "no fill" : ""),
               [fails] { S().bannerLoaded = !fails; });
}

void DisplayBanner()
{
    // Follows DisplayBanner and HideBanner alone; a banner that loads or fails to load leaves it
    // unchanged.
    S().bannerShowing = true;
}

void HideBanner()
{
    S().bannerShowing = false;
}

bool IsBannerPlacementCapped(std::string_view placement)
{
    return Capped(placement);
}

bool BannerShowing()
{
    return S().bannerShowing;
}

std::string BannerPlacement()
{
    return S().bannerPlacement;
}

std::string Showing()
{
    return S().showing;
}

void Step()
{
    State& s = S();
    // Collected before the timeline is looked at, so an event that falls due in this Step is
    // delivered in the next one at the earliest.
    for (Event& e : W().TakeRaised())
    {
        s.undelivered.push_back(std::move(e));
    }
    if (s.listener != nullptr)
    {
        // A handler may show the next advert; what it raises waits for the next frame.
        for (const Event& e : std::exchange(s.undelivered, {}))
        {
            // Tested for each event because a handler may clear the listener. The loop walks a
            // list already taken out of the State, so a handler may also call Configure.
            if (s.listener != nullptr)
            {
                s.listener->OnAdEvent(e);
            }
        }
    }
    const float now = Now();
    std::vector<Timed> due;
    // Stable, so entries due together keep their order. They leave the timeline before any effect
    // runs, since an effect can reach the postback, which may schedule new entries.
    const auto split = std::stable_partition(s.timeline.begin(), s.timeline.end(),
                                             [now](const Timed& t) { return t.due <= now; });
    due.assign(std::make_move_iterator(s.timeline.begin()), std::make_move_iterator(split));
    s.timeline.erase(s.timeline.begin(), split);
    for (Timed& t : due)
    {
        RaiseNow(std::move(t.event));
        if (t.effect)
        {
            t.effect();
        }
    }
}

}  // namespace AdsPlatform
