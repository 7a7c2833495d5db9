#pragma once
// The ad mediation service as a Linux stand-in that behaves like the real one: rewarded
// videos, interstitials, an offerwall with credits and banners that load, fail, show, close
// early and reward on its own timeline. It raises its events on a worker thread; they reach
// the game's receiver on the main thread at the start of the next frame, as the engine's
// messages from a plugin do. The offerwall's credits are also posted to the game's backend,
// signed with the key the backend shares with the provider.
//
// Settings: assets/settings/ads.ini, then an ads.ini in the user's data folder, as
// "key = value" lines. Times run on the game's unscaled clock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace AdsPlatform
{
struct Settings
{
    std::string provider = "HeadlessMediation";
    std::string version = "1.0";
    bool rewardedAvailable = true;
    bool interstitialAvailable = true;
    bool offerwallAvailable = true;
    bool bannerAvailable = true;
    bool interstitialLoadFails = false;
    bool showFails = false;            // every show ends in a show failure
    bool rewardedClosesEarly = false;  // the viewer closes before the reward
    bool creditsFail = false;          // a credit request fails
    float loadSeconds = 0.5f;          // interstitial and banner loads
    float displaySeconds = 2.0f;       // how long an advert stays on screen
    float rewardDelaySeconds = 0.0f;   // the reward's arrival after the close (0: with it)
    std::vector<std::int32_t> offerwallCredits;  // credited, one event each, per offerwall shown
    std::vector<std::string> capped;             // placements the provider caps
    // The key the offerwall's credit notices to the game's backend are signed with.
    std::string callbackKey;

    // "provider", "version", the flags and times above by name, "offerwallCredits" and
    // "capped" as comma lists, "callbackKey". False (logged) for an unknown key or bad value.
    bool Set(std::string_view key, std::string_view value);
    // Reads the lines over the current values; false when the file could not be read.
    bool LoadFile(const std::filesystem::path& file);
    static Settings LoadDefault();
};

enum class EventKind
{
    RewardedClosed,
    Rewarded,
    RewardedShowFailed,
    InterstitialReady,
    InterstitialLoadFailed,
    InterstitialShowFailed,
    InterstitialClosed,
    OfferwallOpened,
    OfferwallClosed,
    OfferwallShowFailed,
    OfferwallCredited,  // data "credits", "totalCredits"
    OfferwallCreditsFailed,
    OfferwallAvailability,  // data "available" "1" or "0"
    BannerLoaded,
    BannerLoadFailed,
};

struct Event
{
    EventKind kind{};
    std::string placement;
    std::string error;
    std::map<std::string, std::string> data;
    std::thread::id raisedOn;  // the provider's thread that raised it
};

// The game's side of the events; delivered on the main thread.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void OnAdEvent(const Event& event) = 0;
};

// A credit as the provider reports it to the game's backend.
struct CreditNotice
{
    std::string userId;
    std::string transactionId;
    std::int32_t amount = 0;
    std::string signature;
};
// The signature of a notice's fields under the key (empty without a key).
std::string SignCredit(std::string_view key, std::string_view userId,
                       std::string_view transactionId, std::int32_t amount);

// ---- set-up ----
// Replaces the settings and forgets every advert, event and credit in flight.
void Configure(Settings settings);
const Settings& CurrentSettings();
// The receiver of the events; null stops delivery (events wait).
void SetListener(Listener* listener);
void SetClientSideCallbacks(bool clientSide);
void SetUserId(std::string userId);
void Init(std::string appKey);
bool Initialized();
void OnApplicationPause(bool paused);
// Where the provider posts offerwall credits; none drops them.
void SetCreditPostback(std::function<void(const CreditNotice&)> postback);

// ---- adverts ----
bool IsRewardedVideoAvailable();
bool IsRewardedVideoPlacementCapped(std::string_view placement);
void ShowRewardedVideo(std::string placement);
void LoadInterstitial();
bool IsInterstitialReady();
bool IsInterstitialPlacementCapped(std::string_view placement);
void ShowInterstitial(std::string placement);
bool IsOfferwallAvailable();
void ShowOfferwall(std::string placement);
void GetOfferwallCredits();
enum class BannerPosition
{
    Top,
    Bottom,
};
void LoadBanner(std::string placement, BannerPosition position);
void DisplayBanner();
void HideBanner();
bool IsBannerPlacementCapped(std::string_view placement);
// Whether a banner shows, and which.
bool BannerShowing();
std::string BannerPlacement();
// The advert on screen now (rewarded, interstitial or offerwall), empty when none.
std::string Showing();

// ---- frame ----
// Raises what fell due and delivers what was raised before; the frame loop calls it once a
// frame (tests may too).
void Step();

}  // namespace AdsPlatform
