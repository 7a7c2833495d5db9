/*
 * Builds the game's analytics events and sends them. A report makes an event with its own fields,
 * appends shared groups (session, user, test groups, screen) and passes it to SendEvent, which
 * queues it until the StartUp routine has seen the hub started, a session id present and the
 * service initialised; later events go straight out. The state lives in one object behind State(),
 * so reports can be made before the component wakes. InstallHooks lets the game flow and the
 * player profile trigger reports through interfaces of their own.
 */
#include "meta/MetaAnalytics.h"

#include <array>
#include <cmath>

#include "commerce/DeepLinkHandler.h"
#include "commerce/GDPRHelper.h"
#include "data/BuildVersion.h"
#include "data/MapInfo.h"
#include "data/ZombieDefs.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "foundation/TimeHelper.h"
#include "frontend/UIController.h"
#include "game/GameFlowServices.h"
#include "game/RifleSeries.h"
#include "hud/SniperHUD.h"
#include "meta/PlayerProfile.h"
#include "platform/device/Device.h"
#include "platform/engine/Format.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/prefs/Prefs.h"
#include "platform/signin/SignIn.h"
#include "services/Dataset.h"
#include "services/DeviceHelper.h"
#include "services/Meta.h"
#include "services/NotificationHelper.h"
#include "services/ServerMessenger.h"

// [SECTIONS] shared state | the reporter | field groups | start-up | download | run | interface
//            | economy | adverts | prize campaign | hooks

using Analytics::Event;
using Tutorial::TutorialGate;

// ---- [shared state] ------------------------------------------------------------------------

namespace
{
// The flag ready splits the run in two: while it is false events gather in queue, and once it is
// true SendEvent no longer touches the queue. The other fields have usable values from the start,
// so a report made before Awake still works, with the build id "unknown".
struct Shared
{
    bool ready = false;
    std::deque<Event> queue;
    std::string buildId = "unknown";
    std::map<TutorialGate, std::int32_t> gateOrder;
    std::unique_ptr<Kv4::DeepLinkHandler> deepLinks = std::make_unique<Kv4::DeepLinkHandler>();
    Engine::Handle<MetaAnalytics> instance;
};

// One set for the whole run; a world reset starts a new one.
Shared& State()
{
    static Shared shared;
    // Initialising this static registers the reset callback on the first call and not again on
    // later ones; the variable serves no other purpose.
    static const int reset =
        Engine::FrameSystems::Add(Engine::FramePhase::Render, 0, {}, [] { shared = Shared{}; });
    (void)reset;
    return shared;
}

Kv4::ServerMessenger* Messenger()
{
    // The hub owns the messenger, and this pointer is only borrowed. It is null until the hub and
    // its messenger exist, so each caller checks it and none keeps it.
    const Kv4::Meta* hub = Kv4::Meta::Instance();
    return hub != nullptr ? hub->Messenger.get() : nullptr;
}

std::string OrUnknown(std::string text)
{
    return text.empty() ? std::string("unknown") : text;
}

// A JSON writer from the messenger's pool, given back after use.
template <typename Fill>
std::string WriteJson(Fill fill)
{
    Kv4::ServerMessenger* messenger = Messenger();
    // Without a messenger a writer is made on the spot, which matters for the first report: it
    // contains JSON and is built before StartUp waits for the hub.
    std::unique_ptr<Kv4::Json> json =
        messenger != nullptr ? messenger->GetJsonBuilder() : std::make_unique<Kv4::Json>();
    // A writer from the pool may still hold its previous text, so it is emptied before use.
    json->Clear();
    fill(*json);
    // The text is copied out before the writer goes back, since its next user will clear it.
    std::string text = json->ToString();
    if (messenger != nullptr)
    {
        messenger->AddJsonBuilder(std::move(json));
    }
    return text;
}
}  // namespace

// ---- [the reporter] --------------------------------------------------------------------------

void MetaAnalytics::SendEvent(Event event)
{
    // An event's fields are fixed when it is built, not when it leaves. One that waited in the
    // queue therefore still carries the screen, balances and session tag of the moment it was
    // reported.
    Shared& s = State();
    if (s.ready)
    {
        SendMetaEvent(std::move(event));
    }
    else
    {
        s.queue.push_back(std::move(event));
    }
}

void MetaAnalytics::SendMetaEvent(Event event)
{
    // Sends without looking at the ready flag, so StartUp can use it to empty the queue.
    Analytics::Service::Send(std::move(event));
}

bool MetaAnalytics::Ready()
{
    return State().ready;
}

const std::deque<Event>& MetaAnalytics::queued()
{
    return State().queue;
}

Kv4::DeepLinkHandler& MetaAnalytics::DeepLinkHandler()
{
    return *State().deepLinks;
}

const std::map<TutorialGate, std::int32_t>& MetaAnalytics::GateOrdering()
{
    return State().gateOrder;
}

std::int32_t MetaAnalytics::GetTutorialGateOrder(TutorialGate gate)
{
    const auto& order = GateOrdering();
    // Uses find because the map is const here. A gate without an entry gives 0, the same number as
    // Skip.
    const auto it = order.find(gate);
    return it != order.end() ? it->second : 0;
}

std::string MetaAnalytics::GetPlayerID()
{
    return OrUnknown(Kv4::Dataset::userUniqueId);
}

std::string MetaAnalytics::GetCurrentScreen()
{
    // The name is taken from the active screen, else from the HUD, else from the scene. A HUD
    // object with an empty name also falls through to the scene.
    if (const auto* ui = Ostrel::UIComponent::UIController::instance(); ui && ui->activeScreen)
    {
        return ui->activeScreen->gameObject()->name();
    }
    std::string name;
    if (const FE::SniperHUD* hud = FE::SniperHUD::instance())
    {
        name = hud->gameObject()->name();
    }
    return name.empty() ? std::string(Engine::SceneManager::GetActiveScene().name()) : name;
}

std::string MetaAnalytics::GetPreviousScreen()
{
    if (const auto* ui = Ostrel::UIComponent::UIController::instance(); ui && ui->previousScreen)
    {
        return ui->previousScreen->gameObject()->name();
    }
    return "unknown";
}

std::int64_t MetaAnalytics::GetTimeSinceStartup()
{
    // Seconds to whole milliseconds, rounded to the nearest: 12.3456 s gives 12346.
    return std::llround(Engine::Time::realtimeSinceStartupAsDouble() * 1000.0);
}

std::int64_t MetaAnalytics::ConvertTimeToMilliseconds(float seconds)
{
    // Widened to double before multiplying, so the product is not rounded to float precision
    // first.
    return std::llround(static_cast<double>(seconds) * 1000.0);
}

std::string MetaAnalytics::GetSessionTag()
{
    const Kv4::ServerMessenger* messenger = Messenger();
    const std::string session = messenger != nullptr ? messenger->sessionId() : std::string();
    // The session id proves the session to the server: events carry a tag derived from it,
    // which tells sessions apart but cannot be used in its place.
    return session.empty() ? std::string("disconnected")
                           : Kv4::Meta::ComputeMd5(session).substr(0, 16);
}

const std::string& MetaAnalytics::buildId()
{
    return State().buildId;
}

std::string_view MetaAnalytics::RestartModeName(GameStateManager::RestartMode mode)
{
    // Indexed by the number of the restart mode, so the order here must follow the enum.
    static constexpr std::array<std::string_view, 5> kNames = {
        "None", "Continue_Ad", "Continue_Gold", "Continue_Cash", "Die"};
    // A negative value becomes a very large unsigned one, so the single test below catches both
    // ends of the range.
    const auto i = static_cast<std::size_t>(mode);
    return i < kNames.size() ? kNames[i] : "None";
}

std::string_view MetaAnalytics::TutorialGateName(TutorialGate gate)
{
    return Tutorial::GateName(gate);
}

// ---- [field groups] --------------------------------------------------------------------------

namespace
{
// Appends who and where the event comes from. It works without a messenger too: the address is
// then "unknown", the tag "disconnected" and the session time 0.
void AddSession(Event& e)
{
    const Kv4::ServerMessenger* messenger = Messenger();
    e.Add("adid", OrUnknown(Kv4::DeviceHelper::GetDeviceAdId()))
        .Add("build", MetaAnalytics::buildId())
        .Add("clientVersion", BuildVersion::gameVersion())
        .Add("ipAddress", OrUnknown(messenger != nullptr ? messenger->publicIp() : std::string()))
        .Add("playerid", MetaAnalytics::GetPlayerID());
    e.Add("clientSession", MetaAnalytics::GetSessionTag());
    // Milliseconds from the session's start to now.
    const std::int64_t sessionTime =
        messenger != nullptr
            ? Kv4::TimeHelper::nowDT().ms() - messenger->GetSessionStartTime()
            : 0;
    e.Add("sessionTime", sessionTime);
}

const PlayerProfile* InitialisedProfile()
{
    // An existing profile is not enough: until initialized is set it counts as absent, and AddUser
    // and AddAB send their defaults.
    return PlayerProfile::initialized ? PlayerProfile::instance() : nullptr;
}

void AddUser(Event& e)
{
    const PlayerProfile* p = InitialisedProfile();
    // The same fields are sent with or without a profile; without one, numbers are 0 and both
    // sensitivities 0.5.
    e.Add("userCash", p != nullptr ? p->cash : std::int64_t{0})
        .Add("userGold", p != nullptr ? p->gold : 0)
        .Add("userPerkoin", p != nullptr ? p->perkoins : 0)
        .Add("autoZoom", p != nullptr ? Prefs::GetInt("autoZoomToggle", 0) : 0)
        .Add("lookSensitivity", p != nullptr ? p->lookSensitivity : 0.5f)
        .Add("tapSensitivity", p != nullptr ? p->tapSensitivity : 0.5f)
        .Add("userLanguage", Kv4::DeviceHelper::GetUserLanguage());
}

// Writes exactly seven numbered pairs, whatever the profile holds. With two tests, slots 1 and 2
// carry them and slots 3 to 7 say "none".
void AddAB(Event& e)
{
    constexpr int kSlots = 7;
    int slot = 1;
    if (const PlayerProfile* p = InitialisedProfile())
    {
        for (const auto& [test, group] : p->abTests)
        {
            // Once seven pairs are written the remaining tests are left out.
            if (slot > kSlots)
            {
                break;
            }
            // A test with an empty name or group is passed over without using up a slot, so the
            // filled slots have no gaps.
            if (!test.empty() && !group.empty())
            {
                e.Add("abKey" + std::to_string(slot), test)
                    .Add("abVal" + std::to_string(slot), group);
                ++slot;
            }
        }
    }
    // Carries on from the slot where the loop above stopped; without a profile that is slot 1.
    for (; slot <= kSlots; ++slot)
    {
        e.Add("abKey" + std::to_string(slot), std::string("none"))
            .Add("abVal" + std::to_string(slot), std::string("none"));
    }
}

void AddUILocation(Event& e)
{
    e.Add("UILocation", MetaAnalytics::GetCurrentScreen())
        .Add("UIPrev", MetaAnalytics::GetPreviousScreen());
}

void AddSocial(Event& e)
{
    // The first two fields are constants; only the name comes from the sign-in service.
    e.Add("gpsid", std::string("unknown"))
        .Add("gcid", std::string("unknown"))
        .Add("socialName", OrUnknown(SignIn::Service::localUser().name));
}

void AddTutorialProgress(Event& e)
{
    // Bit k of this mask stands for gate number k.
    const std::int64_t mask = Tutorial::TutorialManager::clearedTutorialGates;
    e.Add("tutorialProgress",
          WriteJson(
              [mask](Kv4::Json& json)
              {
                  json.BeginArray();
                  // Starts at bit 1 and stops when the bit's value exceeds the mask. A mask of 10
                  // (binary 1010) lists gates 1 and 3, skips gate 2 and ends at k = 4, since 16 is
                  // greater than 10. The shift is done in 64 bits to match the mask.
                  for (int k = 1; k < 31 && (std::int64_t{1} << k) <= mask; ++k)
                  {
                      if ((mask & (std::int64_t{1} << k)) == 0)
                      {
                          continue;
                      }
                      const std::string_view name =
                          MetaAnalytics::TutorialGateName(static_cast<TutorialGate>(k));
                      if (name.empty())
                      {
                          // A gate without a name is written as its number in text form, so the
                          // array holds only strings.
                          json.Value(std::to_string(k));
                      }
                      else
                      {
                          json.Value(name);
                      }
                  }
                  json.EndArray();
              }));
}

void AddRifle(Event& e)
{
    // Looks at the instance alone, without the initialized test that AddUser makes. Without a
    // profile the id is empty, and the damage is 0 whenever no definition is found for the id and
    // level.
    const PlayerProfile* p = PlayerProfile::instance();
    const std::string rifle = p != nullptr ? p->rifleID : std::string();
    const RiflePtr def =
        p != nullptr ? Constants::FindSniperRifle(p->rifleID, p->rifleLevel) : nullptr;
    e.Add("rifleID", rifle).Add("rifleDamage", def != nullptr ? def->baseDamage() : 0);
}

// An event with the usual groups after its own parameters.
void SendWithABSessionUser(Event e)
{
    AddAB(e);
    AddSession(e);
    AddUser(e);
    MetaAnalytics::SendEvent(std::move(e));
}

std::string ReachabilityName()
{
    // There is no default case, so a compiler can warn when an enumerator is added; a value
    // outside the enum reaches the final return.
    switch (Device::GetFacts().reachability)
    {
        case Device::Reachability::ViaLocalAreaNetwork: return "wifi";
        case Device::Reachability::ViaCarrierDataNetwork: return "mobile";
        case Device::Reachability::NotReachable: return "none";
    }
    return "unknown";
}

std::string GraphicsText()
{
    const Device::GraphicsFacts& g = Device::GetFacts().graphics;
    constexpr std::size_t kMaxVendor = 512;
    // Keeps the end of an overlong vendor text: of 600 bytes the first 88 are dropped and the last
    // 512 stay.
    const std::string vendor =
        g.vendor.size() > kMaxVendor ? g.vendor.substr(g.vendor.size() - kMaxVendor) : g.vendor;
    return WriteJson(
        [&](Kv4::Json& json)
        {
            json.BeginObject()
                .Name("id").Value(g.id)
                .Name("name").Value(g.name)
                .Name("type").Value(g.type)
                .Name("vendor").Value(vendor)
                .Name("vendorid").Value(g.vendorId)
                .Name("vrs").Value(g.version)
                .Name("mem").Value(g.memoryMB)
                .Name("shaderlvl").Value(g.shaderLevel)
                .Name("maxtexture").Value(g.maxTextureSize)
                .EndObject();
        });
}
}  // namespace

// ---- [start-up] ------------------------------------------------------------------------------

void MetaAnalytics::Awake()
{
    Shared& s = State();
    // Reports made before this point carry "unknown" as their build.
    s.buildId = BuildVersion::stream() + "-" + BuildVersion::version();
    // The first component to wake keeps the place; a further one is logged and does not replace
    // it.
    if (!s.instance)
    {
        s.instance = Engine::Handle<MetaAnalytics>(this);
    }
    else
    {
        Kv4::Debug::LogError("Too many MetaAnalytics instances");
    }
    // The last number is the largest 32-bit signed integer, so completing the tutorial sorts after
    // every other gate.
    s.gateOrder = {{TutorialGate::Skip, 0},
                   {TutorialGate::BasicsGameUI, 100},
                   {TutorialGate::RageModeTriggered, 200},
                   {TutorialGate::IntroAirstrikeReady, 300},
                   {TutorialGate::TutorialCompleted, 2147483647}};
    // The reporter lives as long as the program: a later scene never starts it again.
    Engine::DontDestroyOnLoad(gameObject());
}

void MetaAnalytics::Start()
{
    // StartUp waits across frames, so it has to run as a routine and not as a plain call.
    StartRoutine(StartUp());
}

void MetaAnalytics::OnDestroy()
{
    Shared& s = State();
    // Only the registered component clears the handle; destroying another one leaves it in place.
    if (s.instance.get() == this)
    {
        s.instance = {};
    }
}

Engine::Routine MetaAnalytics::StartUp()
{
    // Made before any of the waits, so this event normally goes into the queue and records the
    // device as it was at launch.
    ReportAnalyticsInitialised();
    // Three conditions are awaited in turn: a started hub, a messenger with a session id, and the
    // analytics service. Each check fetches its objects again and tests them for null, because
    // they may not exist yet while the routine waits.
    co_await Engine::WaitUntil{[] { return Kv4::Meta::Instance() && Kv4::Meta::Instance()->Started; }};
    co_await Engine::WaitUntil{[] { return Messenger() && !Messenger()->sessionId().empty(); }};
    co_await Engine::WaitUntil{[] { return Analytics::Service::IsInitialised(); }};
    // ready is still false here, so this event joins the end of the queue and leaves after those
    // reported earlier.
    ReportAppStart();
    Shared& s = State();
    // Set before the queue is emptied, so a report made from now on is sent directly. The loop
    // below has no wait in it, so the queue is drained in one go, oldest event first.
    s.ready = true;
    while (!s.queue.empty())
    {
        // The event is taken out and removed before it is sent, so the queue is already consistent
        // if sending leads to another call in here.
        Event e = std::move(s.queue.front());
        s.queue.pop_front();
        SendMetaEvent(std::move(e));
    }
    // A separate wait that comes after the drain, so queued events are not held back by a profile
    // that arrives late.
    co_await Engine::WaitUntil{[] { return PlayerProfile::initialized; }};
    ReportPlayerInitialized();
}

void MetaAnalytics::ReportAnalyticsInitialised()
{
    const Device::Facts& f = Device::GetFacts();
    Event e{"analyticsInitialised", {}};
    e.Add("device_cpu_cores", f.processorCount)
        .Add("device_cpu_frequency", f.processorFrequencyMHz)
        .Add("device_cpu_type", f.processorType)
        .Add("device_memory", f.systemMemoryMB)
        .Add("device_screen_height", f.screen.height)
        .Add("device_screen_width", f.screen.width)
        .Add("internet_reachability", ReachabilityName());
    AddSession(e);
    e.Add("device_graphics", GraphicsText());
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportAppStart()
{
    Event e{"appStart", {}};
    e.Add("timeSinceStartup", GetTimeSinceStartup());
    AddSession(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportPlayerInitialized()
{
    // A start that did not come from a notification sends nothing; the event below is about the
    // notification, not the player.
    if (!Kv4::NotificationHelper::openedFromNotification())
    {
        return;
    }
    Event e{"notificationOpen", {}};
    e.Add("notify_type",
          std::string(Kv4::NotificationHelper::openedNotificationIsLocal() ? "local" : "push"))
        .Add("notify_text", Kv4::NotificationHelper::openedNotificationText());
    AddSession(e);
    AddUser(e);
    // The payload field is left out when there is none, unlike fields that are sent with a
    // placeholder.
    if (std::string payload = Kv4::NotificationHelper::openedNotificationPayload(); !payload.empty())
    {
        e.Add("notify_payload", std::move(payload));
    }
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportMetagameInitialised()
{
    const Kv4::Meta* hub = Kv4::Meta::Instance();
    // A missing hub or a missing data set both count as not being a developer.
    const Kv4::Dataset* user = hub != nullptr ? hub->FindDataSet("user data") : nullptr;
    Event e{"metagameInitialised", {}};
    e.Add("isDeveloper", std::int32_t{user != nullptr && user->dev ? 1 : 0})
        .Add("timeSinceStartup", GetTimeSinceStartup());
    AddAB(e);
    AddSession(e);
    AddUser(e);
    AddSocial(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::On25RoundsPlayed()
{
    Event e{"25RoundsPlayed", {}};
    AddUser(e);
    AddAB(e);
    AddSession(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportDeviceRestriction(DeviceRestrictionType reason)
{
    Event e{"deviceRestriction", {}};
    // Any reason other than DeviceLimitReached is sent as "OtherDevice".
    e.Add("reason", std::string(reason == DeviceRestrictionType::DeviceLimitReached
                                    ? "DeviceLimitReached"
                                    : "OtherDevice"));
    AddAB(e);
    AddUILocation(e);
    AddSession(e);
    AddUser(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportOpenURL(std::string url)
{
    Event e{"openURL", {}};
    e.Add("UIAction", std::move(url));
    AddUILocation(e);
    AddAB(e);
    AddSession(e);
    AddUser(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportGDPRSettings()
{
    Event e{"gdpr", {}};
    e.Add("optOut", std::int32_t{Kv4::GDPRHelper::OptedOut() ? 1 : 0})
        .Add("termsVersion", Kv4::GDPRHelper::AcceptedTermsVersion());
    AddSession(e);
    AddUser(e);
    SendEvent(std::move(e));
}

// Reads a flat list in which a value follows its name: saType, "speed", saMetric1, 3 gives the
// type "speed" and the metric 3. Nodes with other names are passed over.
void MetaAnalytics::ReportServerAssert(Kv4::ParseNode::List content)
{
    std::string type, reason;
    float metric = 0, expected = 0;
    for (std::size_t i = 0; i < content.size(); ++i)
    {
        const Kv4::ParseNode& node = content[i];
        // A name at the end of the list has no value: a text then becomes empty and a number 0.
        const Kv4::ParseNode* next = i + 1 < content.size() ? &content[i + 1] : nullptr;
        const std::string_view name = node.Text();
        if (name == "saType" || name == "saReason")
        {
            (name == "saType" ? type : reason) =
                next != nullptr && next->IsText() ? std::string(next->Text()) : std::string();
        }
        else if (name == "saMetric1" || name == "saExpected1")
        {
            // A number may come as a float or as a whole number; a node of another kind counts as
            // 0.
            const float value = next == nullptr        ? 0.0f
                                : next->IsFloat()      ? static_cast<float>(next->Float())
                                : next->IsInt()        ? static_cast<float>(next->Int())
                                                       : 0.0f;
            (name == "saMetric1" ? metric : expected) = value;
        }
    }
    // The type and the reason are both required. The two numbers are not, and stay 0 when absent.
    if (type.empty() || reason.empty())
    {
        return;
    }
    Event e{"serverAssert", {}};
    e.Add("saType", type).Add("saReason", reason).Add("saMetric1", metric).Add("saExpected1",
                                                                               expected);
    AddAB(e);
    AddUILocation(e);
    AddSession(e);
    AddUser(e);
    SendEvent(std::move(e));
}

// ---- [download] ------------------------------------------------------------------------------

namespace
{
// Starts an event with the fields the three download reports share. The connection has only two
// values here: carrier data is "mobile" and everything else, no connection included, is "wifi".
Event DownloadEvent(std::string name)
{
    Event e{std::move(name), {}};
    e.Add("deviceid", Kv4::DeviceHelper::GetDeviceId())
        .Add("connection", std::string(Device::GetFacts().reachability ==
                                               Device::Reachability::ViaCarrierDataNetwork
                                           ? "mobile"
                                           : "wifi"));
    return e;
}
}  // namespace

void MetaAnalytics::ReportDownloadStart()
{
    Event e = DownloadEvent("downloadStart");
    AddSession(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportDownloadProgress(std::int32_t percent)
{
    Event e = DownloadEvent("downloadProgress");
    e.Add("percent_complete", percent);
    AddSession(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportDownloadComplete(bool)
{
    Event e = DownloadEvent("downloadComplete");
    AddSession(e);
    SendEvent(std::move(e));
}

// ---- [run] -----------------------------------------------------------------------------------

void MetaAnalytics::ReportLevelLoaded(float)
{
    Event e{"levelLoaded", {}};
    // Counted from the start of the program, not from the start of the load.
    e.Add("timeSinceStartup", GetTimeSinceStartup());
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportWaveStart(int chapter, int wave)
{
    Event e{"waveStart", {}};
    e.Add("chapter", chapter).Add("wave", wave);
    SendWithABSessionUser(std::move(e));
}

// Sends a wave's result with its kills, damage and time, followed by numbered fields for the
// gadgets used and the zombies spawned, so the number of fields varies with the wave. The rifle
// and the usual groups are appended last.
void MetaAnalytics::ReportWaveEnd(int chapter, int wave, int win,
                                  const GameDataManager::WaveData& waveData)
{
    const PlayerProfile* profile = PlayerProfile::instance();
    Event e{"waveEnd", {}};
    e.Add("chapter", chapter)
        .Add("wave", wave)
        .Add("win", win)
        .Add("waveTime", Kv4::TimeHelper::now() - waveData.waveStartTimeStamp)
        .Add("waveHeadShotKills", waveData.headKills)
        .Add("waveBodyShotKills", waveData.bodyKills)
        .Add("waveGadgetKills", waveData.gadgetKills)
        .Add("waveVanDamage", waveData.vanDamageTaken)
        .Add("cashDoubleActive",
             std::int32_t{profile != nullptr && profile->HasDoubleCashEnabled() ? 1 : 0})
        .Add("waveXP", waveData.XPEarned);
    // Numbers the field names from 0: two gadgets give waveGad0ID, waveGad0Amt, waveGad1ID and
    // waveGad1Amt.
    int n = 0;
    for (const auto& [gadget, uses] : waveData.gadgetsUsed)
    {
        e.Add(Engine::Format("waveGad{0}ID", n), gadget);
        e.Add(Engine::Format("waveGad{0}Amt", n), uses);
        ++n;
    }
    // The count starts again, as zombies have field names of their own.
    n = 0;
    for (const auto& [kind, spawned] : waveData.zombiesSpawned)
    {
        // A kind without a definition is still reported, with a health of 0.
        const auto def = Constants::FindZombieDef(kind);
        e.Add(Engine::Format("waveZom{0}ID", n), kind);
        e.Add(Engine::Format("waveZom{0}Amt", n), spawned);
        e.Add(Engine::Format("waveZom{0}Hlth", n), std::int32_t{def != nullptr ? def->health : 0});
        ++n;
    }
    AddRifle(e);
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportWaveContinue(GameStateManager::RestartMode mode)
{
    Event e{"waveContinue", {}};
    e.Add("waveRestartMode", std::string(RestartModeName(mode)));
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportChapterEnd(int chapter, int cash, int gold, int perkoins, int xp)
{
    Event e{"chapterEnd", {}};
    e.Add("chapter", chapter)
        .Add("chapter cash", cash)
        .Add("chapter gold", gold)
        .Add("chapter perkoins", perkoins)
        .Add("chapter XP", xp);
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportToolSelectionShown(
    int chapter, int wave, bool respin,
    const std::vector<std::pair<std::string, std::int32_t>>& tools)
{
    Event e{"toolSelectShown", {}};
    e.Add("chapter", chapter).Add("wave", wave).Add("toolRespin", respin ? 1 : 0);
    for (std::size_t i = 0; i < tools.size(); ++i)
    {
        // Tools are numbered from 0 in the order of the hand, so the first gives tool0ID and
        // tool0Level. The test group slots, by contrast, start at 1.
        const std::string n = std::to_string(i);
        e.Add("tool" + n + "ID", tools[i].first).Add("tool" + n + "Level", tools[i].second);
    }
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportToolSelectionChoice(int chapter, int wave, const std::string& toolId,
                                              int toolLevel)
{
    Event e{"toolSelectChoice", {}};
    e.Add("chapter", chapter).Add("wave", wave).Add("toolID", toolId).Add("toolLevel", toolLevel);
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportToolSelectionUpgrade(int chapter, int wave, bool upgraded,
                                               const std::string& toolId, int toolLevel)
{
    Event e{"toolSelectUpgrade", {}};
    e.Add("chapter", chapter)
        .Add("wave", wave)
        .Add("toolUpgraded", upgraded ? 1 : 0)
        .Add("toolID", toolId)
        .Add("toolLevel", toolLevel);
    SendWithABSessionUser(std::move(e));
}

// ---- [interface] -----------------------------------------------------------------------------

namespace
{
// Adds the current and the previous screen ahead of the usual groups; for reports about what the
// player does in the interface.
void SendWithLocationABSessionUser(Event e)
{
    AddUILocation(e);
    SendWithABSessionUser(std::move(e));
}
}  // namespace

void MetaAnalytics::ReportEnterScreen()
{
    Event e{"uiEnterScreen", {}};
    e.Add("timeSinceStartup", GetTimeSinceStartup());
    SendWithLocationABSessionUser(std::move(e));
}

void MetaAnalytics::ReportUIAction(std::string_view uiName, std::string_view uiAction,
                                   std::string_view uiExtra)
{
    constexpr std::size_t kMaxName = 72;
    if (uiName.size() > kMaxName)
    {
        // Drops the front and keeps the end of a long name: with 100 bytes, cut is 28 and the last
        // 72 remain.
        std::size_t cut = uiName.size() - kMaxName;
        // Never start inside a multi-byte character.
        while (cut < uiName.size() && (static_cast<unsigned char>(uiName[cut]) & 0xC0) == 0x80)
        {
            // In UTF-8 a byte of the form 10xxxxxx continues a character. Moving forward past such
            // bytes can only shorten the name, so it stays within the limit.
            ++cut;
        }
        // This only moves the start of the view; the text is copied into the event below.
        uiName.remove_prefix(cut);
    }
    Event e{"uiAction", {}};
    e.Add("UIAction", std::string(uiAction))
        .Add("UIName", std::string(uiName))
        .Add("UIExtra", std::string(uiExtra));
    SendWithLocationABSessionUser(std::move(e));
}

void MetaAnalytics::ReportTutorialGateStart(TutorialGate gate)
{
    // None is not a gate, so there is nothing to report for it.
    if (gate == TutorialGate::None)
    {
        return;
    }
    Event e{"tutorialStart", {}};
    e.Add("tutorialGate", std::string(TutorialGateName(gate)))
        .Add("tutorialOrder", GetTutorialGateOrder(gate));
    SendWithLocationABSessionUser(std::move(e));
}

void MetaAnalytics::ReportTutorialGateCleared(TutorialGate gate, float elapsedSeconds)
{
    if (gate == TutorialGate::None)
    {
        return;
    }
    Event e{"tutorialEnd", {}};
    // The duration goes out in milliseconds: 2.5 seconds become 2500.
    e.Add("tutorialGate", std::string(TutorialGateName(gate)))
        .Add("tutorialOrder", GetTutorialGateOrder(gate))
        .Add("duration", ConvertTimeToMilliseconds(elapsedSeconds));
    AddAB(e);
    AddUILocation(e);
    AddSession(e);
    AddUser(e);
    SendEvent(std::move(e));
}

void MetaAnalytics::ReportTutorialUseUI(std::string_view uiElement)
{
    Event e{"tutorialEvent", {}};
    e.Add("UIName", std::string(uiElement));
    // Lists the gates cleared up to this moment, which shows how far the player was when using the
    // element.
    AddTutorialProgress(e);
    AddUILocation(e);
    AddSession(e);
    AddUser(e);
    SendEvent(std::move(e));
}

// ---- [economy] -------------------------------------------------------------------------------

namespace
{
// Gives gains and spending the same fields. The event name alone tells them apart, as the amount
// is passed on with its sign unchanged.
void SendCurrency(std::string name, std::string model, int amount, std::string source)
{
    Event e{std::move(name), {}};
    e.Add("virtualCurrencyType", std::move(model))
        .Add("virtualCurrencyAmount", amount)
        .Add("virtualCurrencySource", std::move(source));
    SendWithABSessionUser(std::move(e));
}
}  // namespace

void MetaAnalytics::ReportGetCurrency(std::string model, int amount, std::string source)
{
    SendCurrency("getCurrency", std::move(model), amount, std::move(source));
}

void MetaAnalytics::ReportSpendCurrency(std::string model, int amount, std::string source)
{
    SendCurrency("spendCurrency", std::move(model), amount, std::move(source));
}

void MetaAnalytics::ReportBuyPerk(std::string model, int amount)
{
    Event e{"buyPerk", {}};
    // Unlike the two currency reports, this one carries no source.
    e.Add("virtualCurrencyType", std::move(model)).Add("virtualCurrencyAmount", amount);
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportReceivePerk(const std::string& perkID)
{
    Event e{"recievePerk", {}};
    e.Add("perkID", perkID);
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportReceivePerkError(const std::string& error)
{
    Event e{"recievePerkError", {}};
    e.Add("clientError", error);
    SendWithABSessionUser(std::move(e));
}

void MetaAnalytics::ReportRedeemPromoCode(const std::string& code, const std::string& error)
{
    Event e{"promoCodeRedeem", {}};
    // An empty error is sent as "none", so the field is present after a successful redemption too.
    e.Add("clientError", error.empty() ? std::string("none") : error).Add("promoCode", code);
    SendWithABSessionUser(std::move(e));
}

// ---- [adverts] -------------------------------------------------------------------------------

namespace
{
// Starts an event with the fields the three advert reports share; only an empty tag is replaced,
// by "unknown". The views are copied into strings because the event may wait in the queue after
// the caller's text is gone.
Event AdEvent(std::string name, std::string_view adType, std::string_view adTag,
              std::string_view adProvider, std::string_view adProviderVersion)
{
    Event e{std::move(name), {}};
    e.Add("clientAdPoint", adTag.empty() ? std::string("unknown") : std::string(adTag))
        .Add("clientAdProvider", std::string(adProvider))
        .Add("clientAdProviderVersion", std::string(adProviderVersion))
        .Add("clientAdType", std::string(adType));
    return e;
}

// Adverts have their own set of groups: tests, screen and session, but not the user's balances and
// settings.
void SendAdEvent(Event e)
{
    AddAB(e);
    AddUILocation(e);
    AddSession(e);
    MetaAnalytics::SendEvent(std::move(e));
}
}  // namespace

void MetaAnalytics::ReportClientAdShow(std::string_view adType, std::string_view adTag,
                                       std::string_view adProvider,
                                       std::string_view adProviderVersion)
{
    SendAdEvent(AdEvent("clientAdShow", adType, adTag, adProvider, adProviderVersion));
}

void MetaAnalytics::ReportClientAdError(std::string_view adType, std::string_view adTag,
                                        std::string_view adProvider,
                                        std::string_view adProviderVersion, std::string_view error)
{
    Event e = AdEvent("clientAdError", adType, adTag, adProvider, adProviderVersion);
    e.Add("clientAdProviderError", std::string(error));
    SendAdEvent(std::move(e));
}

void MetaAnalytics::ReportClientAdComplete(std::string_view adType, std::string_view adTag,
                                           std::string_view adProvider,
                                           std::string_view adProviderVersion, bool completed)
{
    Event e = AdEvent("clientAdComplete", adType, adTag, adProvider, adProviderVersion);
    // Sent as the text "yes" or "no", where other flags go as 1 or 0.
    e.Add("clientAdStatus", std::string(completed ? "yes" : "no"));
    SendAdEvent(std::move(e));
}

// ---- [prize campaign] ------------------------------------------------------------------------

namespace
{
// Shared by the four campaign reports. A null redemptionCode leaves the field out altogether,
// while an empty one would be sent as empty text; only the redeem report passes one.
void ReportZindle(std::string name, const std::string& campaignID,
                  const std::string* redemptionCode = nullptr)
{
    Event e{std::move(name), {}};
    e.Add("zindleCampaignID", campaignID);
    if (redemptionCode != nullptr)
    {
        e.Add("zindleRedemptionCode", *redemptionCode);
    }
    // Campaign events carry the session and user groups but no test groups or screen.
    AddSession(e);
    AddUser(e);
    MetaAnalytics::SendEvent(std::move(e));
}
}  // namespace

void MetaAnalytics::ReportStartZindleCampaign(const std::string& campaignID)
{
    ReportZindle("zindleStartCampaign", campaignID);
}

void MetaAnalytics::ReportCancelZindleCampaign(const std::string& campaignID)
{
    ReportZindle("zindleCancelCampaign", campaignID);
}

void MetaAnalytics::ReportClaimZindleCampaign(const std::string& campaignID)
{
    ReportZindle("zindleClaimCampaign", campaignID);
}

void MetaAnalytics::ReportRedeemZindleCampaign(const std::string& campaignID,
                                               const std::string& redemptionCode)
{
    ReportZindle("zindleRedeemCampaign", campaignID, &redemptionCode);
}

// ---- [hooks] ---------------------------------------------------------------------------------

namespace
{
// The game flow's reports: the level loads and the expansion-file download.
class FlowReports final : public GameFlow::FlowAnalytics
{
public:
    void ReportLevelLoaded(std::string_view level, float seconds) override
    {
        // Loading a scene that is not a game map is not reported.
        if (Constants::IsGameMap(level))
        {
            MetaAnalytics::ReportLevelLoaded(seconds);
        }
    }
    void ReportDownloadStart() override { MetaAnalytics::ReportDownloadStart(); }
    // The step is passed on unchanged and goes out as percent_complete.
    void ReportDownloadProgress(int step) override { MetaAnalytics::ReportDownloadProgress(step); }
    void ReportDownloadComplete() override { MetaAnalytics::ReportDownloadComplete(true); }
};
}  // namespace

void MetaAnalytics::InstallHooks()
{
    // The game flow is given a plain pointer, so the object must outlive this call; being static,
    // it does.
    static FlowReports flow;
    GameFlow::Services::analytics = &flow;
    // These lambdas call static methods and capture nothing, so they do not depend on a
    // MetaAnalytics component being alive. What they report before start-up has finished goes into
    // the queue like any other event.
    PlayerProfile::hooks.reportMetagameInitialised = [] { ReportMetagameInitialised(); };
    PlayerProfile::hooks.on25RoundsPlayed = [] { On25RoundsPlayed(); };
    // The hook passes the texts by reference, and the report takes its own copies, which it can
    // then move into the event.
    PlayerProfile::hooks.reportSpendCurrency =
        [](const std::string& model, std::int32_t amount, const std::string& source)
    { ReportSpendCurrency(model, amount, source); };
}
