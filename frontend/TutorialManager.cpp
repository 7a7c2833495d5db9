/*
 * Decides which tutorial steps an event starts and keeps the mask of cleared gates. An event goes
 * to the overlay first, then a copy of the step list is walked, and a step that passes the checks
 * has its gate timed and is handed to TutorialScreen::Show. ClearGate sets the bit locally before
 * the server answers; the answer decides what the callback hears and ends the timing. The mask and
 * the dataset handle are static and fed by profile hooks that Awake installs and OnDestroy takes
 * down. The manager must be awake before the steps, which register from their own Awake when they
 * find it.
 */
#include "frontend/TutorialManager.h"

#include <array>
#include <charconv>
#include <utility>

#include "data/GameGlobals.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "frontend/TutorialScreen.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Time.h"
#include "platform/ui/Selectables.h"
#include "services/Dataset.h"

namespace Tutorial
{
namespace
{
// The size is written out, so a new event needs a new entry and a new count. A count too large
// would leave an entry with an empty name and value 0, and an empty text would then read as NONE.
// ReadEvent's upper bound of 13 has to move along with it.
constexpr std::array<std::pair<std::string_view, TutorialEvent>, 14> kEventNames{{
    {"NONE", TutorialEvent::NONE},
    {"MAP_LOADED", TutorialEvent::MAP_LOADED},
    {"ENTER_SCREEN", TutorialEvent::ENTER_SCREEN},
    {"LEAVE_SCREEN", TutorialEvent::LEAVE_SCREEN},
    {"MENU_LOAD", TutorialEvent::MENU_LOAD},
    {"INTRO_TIME", TutorialEvent::INTRO_TIME},
    {"START_PLAYING", TutorialEvent::START_PLAYING},
    {"SHOWING_SCREEN", TutorialEvent::SHOWING_SCREEN},
    {"GADGET_DEACTIVATED", TutorialEvent::GADGET_DEACTIVATED},
    {"SNIPER_SHOOT", TutorialEvent::SNIPER_SHOOT},
    {"SNIPER_DRAG", TutorialEvent::SNIPER_DRAG},
    {"RAGE_MODE_TRIGGERED", TutorialEvent::RAGE_MODE_TRIGGERED},
    {"INTRO_AIRSTRIKE_READY", TutorialEvent::INTRO_AIRSTRIKE_READY},
    {"GADGET_ACTIVATED", TutorialEvent::GADGET_ACTIVATED},
}};

// Searched both ways, by name in GateFromName and by value in GateName. A spare entry here would
// turn an empty text into gate 0, which is Skip.
constexpr std::array<std::pair<std::string_view, TutorialGate>, 7> kGateNames{{
    {"AlwaysTrigger", TutorialGate::AlwaysTrigger},
    {"None", TutorialGate::None},
    {"Skip", TutorialGate::Skip},
    {"TutorialCompleted", TutorialGate::TutorialCompleted},
    {"BasicsGameUI", TutorialGate::BasicsGameUI},
    {"RageModeTriggered", TutorialGate::RageModeTriggered},
    {"IntroAirstrikeReady", TutorialGate::IntroAirstrikeReady},
}};

// The range test comes first because a shift by a negative count or by 32 and more is undefined.
// The unsigned cast keeps bit 31 an ordinary bit. For mask 5, bits 0 and 2 answer true and bit 1
// false.
bool BitSet(std::int32_t mask, int bit)
{
    return bit >= 0 && bit < 32 && (static_cast<std::uint32_t>(mask) >> bit & 1u) != 0;
}
}  // namespace

std::optional<TutorialEvent> EventFromName(std::string_view name)
{
    for (const auto& [text, event] : kEventNames)
    {
        if (text == name)
        {
            return event;
        }
    }
    return std::nullopt;
}

std::optional<TutorialGate> GateFromName(std::string_view name)
{
    for (const auto& [text, gate] : kGateNames)
    {
        if (text == name)
        {
            return gate;
        }
    }
    // Text that is no known name may still be a gate's number: "3" reads as RageModeTriggered. The
    // number is cast as it is, without a check that the enum names it.
    int value = 0;
    if (Engine::PropertyText::ReadInt(name, value))
    {
        return static_cast<TutorialGate>(value);
    }
    return std::nullopt;
}

std::string_view GateName(TutorialGate gate)
{
    for (const auto& [text, g] : kGateNames)
    {
        if (g == gate)
        {
            return text;
        }
    }
    return {};
}

namespace
{
bool ReadGates(std::string_view text, std::vector<TutorialGate>& out)
{
    // Parsed into a local list first, so that one bad entry refuses the whole text and leaves
    // `out` as it was. "Skip,3" gives Skip and RageModeTriggered; an empty text succeeds with an
    // empty list, and a comma at the end adds nothing.
    std::vector<TutorialGate> gates;
    while (!text.empty())
    {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, which takes the rest of the text. Spaces are not
        // trimmed here, so " Skip" does not match the name.
        const std::optional<TutorialGate> gate = GateFromName(text.substr(0, comma));
        if (!gate)
        {
            return false;
        }
        gates.push_back(*gate);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    out = std::move(gates);
    return true;
}

const TutorialManager* Manager()
{
    return TutorialManager::instance();
}
}  // namespace

// ---- conditions ----

bool GateClearedTutorialCondition::IsMet() const
{
    const TutorialManager* manager = Manager();
    // With no manager a gate counts as uncleared: a condition that lists `gates` then fails, while
    // one with just `unclearedGates` passes. Two empty lists are met.
    const auto cleared = [manager](TutorialGate g)
    { return manager != nullptr && manager->IsGateCleared(g); };
    for (const TutorialGate g : gates)
    {
        if (!cleared(g))
        {
            return false;
        }
    }
    for (const TutorialGate g : unclearedGates)
    {
        if (cleared(g))
        {
            return false;
        }
    }
    return true;
}

bool GateClearedTutorialCondition::SetSceneProperty(std::string_view key, std::string_view value)
{
    return (key == "gates" && ReadGates(value, gates)) ||
           (key == "unclearedGates" && ReadGates(value, unclearedGates));
}

std::int64_t ProfileStatCondition::ProfileValue() const
{
    const PlayerProfile* profile = PlayerProfile::instance();
    switch (stat)
    {
        // Level is the default stat, so a condition whose scene sets no stat lands here, logs the
        // error and is compared with 1.
        case Stat::Level:
            Kv4::Debug::LogError("Should not be testing levels in tutorials!");
            return 1;
        case Stat::XP:
            return profile != nullptr ? profile->xp : 0;
        case Stat::Cash:
            return profile != nullptr ? profile->cash : 0;
        case Stat::Gold:
            return profile != nullptr ? profile->gold : 0;
        case Stat::ContainedThieves:
            return profile != nullptr && profile->stats
                       ? profile->stats->GetStat("thievesContained")
                       : 0;
        case Stat::InboxMessages:
            return profile != nullptr ? static_cast<std::int64_t>(profile->InboxMessages.size())
                                      : 0;
        // These two do not read the profile: a condition on them compares its value with -1.
        case Stat::ProgressComplete:
        case Stat::ProgressState:
            return -1;
        // The remaining stats, such as Rank or the keys, read as 0 whatever the profile holds.
        default:
            return 0;
    }
}

bool ProfileStatCondition::IsMet() const
{
    const std::int64_t v = ProfileValue();
    switch (comp)
    {
        case Comparator::EqualTo:
            return v == value;
        case Comparator::LessThan:
            return v < value;
        case Comparator::GreaterThan:
            return v > value;
        case Comparator::LessThanOrEqualTo:
            return v <= value;
        case Comparator::GreaterThanOrEqualTo:
            return v >= value;
    }
    return false;
}

bool ProfileStatCondition::SetSceneProperty(std::string_view key, std::string_view text)
{
    int number = 0;
    if (key == "value")
    {
        // Read straight into the 64-bit field, since ReadInt fills a plain int. The end test
        // refuses text with something after the number, such as "12a".
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc() && end == text.data() + text.size();
    }
    if ((key != "stat" && key != "comp") || !Engine::PropertyText::ReadInt(text, number))
    {
        return false;
    }
    // The bounds here and below are the last values of Stat and Comparator; a value added to
    // either enum is refused until its bound is raised.
    if (key == "stat" && number >= 0 && number <= 15)
    {
        stat = static_cast<Stat>(number);
        return true;
    }
    if (key == "comp" && number >= 0 && number <= 4)
    {
        comp = static_cast<Comparator>(number);
        return true;
    }
    return false;
}

// ---- the manager ----

bool TutorialManager::inTutorial()
{
    const TutorialManager* manager = instance();
    return manager != nullptr && !manager->AreAllGatesCleared();
}

bool TutorialManager::IsGateCleared(TutorialGate gate) const
{
    // Bit 0 is Skip and stands for the other gates too: with mask 1, BasicsGameUI counts as
    // cleared, with mask 4 it does by its own bit, and RageModeTriggered does not. Negative gates
    // leave before that test, so Skip does not make AlwaysTrigger or None cleared.
    const int bit = static_cast<int>(gate);
    if (bit < 0)
    {
        return false;
    }
    return BitSet(clearedTutorialGates, 0) || BitSet(clearedTutorialGates, bit);
}

bool TutorialManager::AreAllGatesCleared() const
{
    return IsGateCleared(TutorialGate::Skip) || IsGateCleared(TutorialGate::TutorialCompleted);
}

void TutorialManager::OnTutorialEvent(TutorialEvent eventId)
{
    if (skipTutorial() || !PlayerProfile::initialized)
    {
        return;
    }
    ++dispatchedEvents_;
    // The overlay hears the event before the steps do, but it just notes that the running step may
    // close. That step is still running during the walk below, so an exclusive step waiting for
    // the same event is held back.
    TutorialScreen::OnTutorialEvent(eventId);
    bool fired = false;
    // A step that starts may register or unregister others: walk a copy.
    const std::vector<Engine::Handle<TutorialHelper>> steps = helpers_;
    for (const Engine::Handle<TutorialHelper>& handle : steps)
    {
        TutorialHelper* step = handle.get();
        // Once TutorialCompleted is cleared, steps drop out unless they are marked
        // outsideNormalTutorial. The event is compared before ConditionsMet is asked, so
        // conditions run just for steps that wait for this event.
        if (step == nullptr || IsGateCleared(step->gate) || !step->MayFire() ||
            (!step->outsideNormalTutorial && IsGateCleared(TutorialGate::TutorialCompleted)) ||
            step->tutorialEvent != eventId)
        {
            continue;
        }
        const bool met = step->ConditionsMet();
        // A step with disallowFireWithOthers needs the field to itself: no earlier step of this
        // event and no step running or waiting on the overlay.
        if (!met || (step->disallowFireWithOthers && (fired || TutorialScreen::IsRunningScreen())))
        {
            continue;
        }
        EncounterGate(step->gate);
        // An exclusive step that was accepted ends the walk. When Show refuses, because there is
        // no overlay or the step is already running, later steps still get their turn.
        if (TutorialScreen::Show(step) && step->disallowFireWithOthers)
        {
            return;
        }
        // Set even when Show refused the step, so exclusive steps further down the list are held
        // back all the same.
        fired = true;
    }
}

void TutorialManager::RegisterHelper(TutorialHelper* helper)
{
    if (helper != nullptr && std::find(helpers_.begin(), helpers_.end(),
                                       Engine::Handle<TutorialHelper>(helper)) == helpers_.end())
    {
        helpers_.emplace_back(helper);
    }
}

void TutorialManager::UnregisterHelper(TutorialHelper* helper)
{
    // Steps destroyed earlier read as empty handles; they go too.
    std::erase_if(helpers_, [helper](const Engine::Handle<TutorialHelper>& h)
                  { return h.get() == helper || !h; });
}

void TutorialManager::RegisterButton(const std::string& name, UI::Button* button)
{
    // An entry keeps its name even after its button is destroyed, until UnregisterDynamicButton
    // erases it. Meanwhile GetDynamicButton sees the empty handle and searches the scene instead.
    dynamicButtons_.try_emplace(name, button);
}

void TutorialManager::UnregisterDynamicButton(const std::string& name)
{
    dynamicButtons_.erase(name);
}

UI::Button* TutorialManager::GetDynamicButton(const std::string& name) const
{
    if (const auto it = dynamicButtons_.find(name); it != dynamicButtons_.end() && it->second)
    {
        return it->second.get();
    }
    const Engine::GameObject* object = Engine::GameObject::Find(name);
    return object != nullptr ? object->GetComponent<UI::Button>() : nullptr;
}

void TutorialManager::ClearGate(TutorialGate gate, std::function<void(bool)> onComplete)
{
    if (static_cast<int>(gate) < 0 || IsGateCleared(gate))
    {
        if (onComplete)
        {
            onComplete(true);
        }
        return;
    }
    // Set before the server is asked, so the gate's steps stop firing at once, and left set if the
    // request fails. With mask 4, clearing RageModeTriggered adds 8 and gives 12.
    clearedTutorialGates = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(clearedTutorialGates) | (1u << static_cast<unsigned>(gate)));
    Kv4::Dataset* dataset = userDataset.get();
    if (dataset == nullptr)
    {
        Kv4::Debug::LogErrorf("Failed to clear tutorial gate {0}", GateName(gate));
        if (onComplete)
        {
            onComplete(false);
        }
        return;
    }
    // The reply may come after the manager is destroyed, so the callback holds a handle and tests
    // it.
    const Engine::Handle<TutorialManager> self(this);
    dataset->Execute(
        "clear tutorial gate",
        [gate](Kv4::Json& json) { json.Name("id").Value(static_cast<std::int32_t>(gate)); },
        [self, gate, onComplete = std::move(onComplete)](
            const std::string& error, const Kv4::Dataset::ResultMap&,
            const std::vector<Kv4::Dataset::DataChange>&)
        {
            if (!error.empty())
            {
                Kv4::Debug::LogErrorf("Failed to clear tutorial gate {0}", GateName(gate));
                if (onComplete)
                {
                    onComplete(false);
                }
                return;
            }
            // Stays 0 when the manager is gone or the gate was not encountered since its last
            // clearing; the report is sent either way.
            float elapsed = 0;
            if (TutorialManager* manager = self.get())
            {
                if (const auto it = manager->startTimes_.find(gate);
                    it != manager->startTimes_.end())
                {
                    elapsed = Engine::Time::time() - it->second;
                    // Taking the entry out makes EncounteredGate false again for this gate.
                    manager->startTimes_.erase(it);
                }
            }
            MetaAnalytics::ReportTutorialGateCleared(gate, elapsed);
            if (onComplete)
            {
                onComplete(true);
            }
        });
}

void TutorialManager::EncounterGate(TutorialGate gate)
{
    // The first encounter's time is kept, so showing a step again neither restarts the clock nor
    // sends a second start report.
    if (gate == TutorialGate::AlwaysTrigger || startTimes_.count(gate) != 0)
    {
        return;
    }
    startTimes_[gate] = Engine::Time::time();
    MetaAnalytics::ReportTutorialGateStart(gate);
}

void TutorialManager::ForceShowTutorial(TutorialGate gate)
{
    // Walks a copy for the same reason as the event does. EncounterGate is not called, so a step
    // forced this way starts no timing. Several steps of one gate run one after another, because
    // the overlay makes them wait for each other.
    const std::vector<Engine::Handle<TutorialHelper>> steps = helpers_;
    for (const Engine::Handle<TutorialHelper>& step : steps)
    {
        if (step && step->gate == gate)
        {
            TutorialScreen::Show(step.get());
        }
    }
}

void TutorialManager::OnTutorialEvent(int eventId)
{
    // The cast picks the TutorialEvent overload; a plain int would call this same method again
    // without end.
    OnTutorialEvent(static_cast<TutorialEvent>(eventId));
}

void TutorialManager::OnTutorialEventNamed(std::string_view name)
{
    // An unknown name is dropped silently, and a number is not accepted as it is for gates.
    if (const std::optional<TutorialEvent> event = EventFromName(name))
    {
        OnTutorialEvent(*event);
    }
}

bool TutorialManager::TutorialFlagSet(std::string_view flag) const
{
    const TutorialScreen* overlay = TutorialScreen::instance();
    return overlay != nullptr && overlay->IsFlagSet(flag);
}

void TutorialManager::Awake()
{
    // A second manager, as a reloaded scene may bring, destroys its own object and leaves before
    // it touches the hooks of the first.
    if (instance_)
    {
        Engine::Destroy(gameObject());
        return;
    }
    instance_ = this;
    Engine::DontDestroyOnLoad(gameObject());
    LevelTutorial::SetSource(this);
    Constants::GameGlobals::isInTutorial = [] { return inTutorial(); };
    PlayerProfile::hooks.clearedTutorialGates = [](std::int32_t mask)
    { clearedTutorialGates = mask; };
    PlayerProfile::hooks.tutorialDataset = [](Kv4::Dataset* dataset) { userDataset = dataset; };
    // The hooks report later changes; what a profile that already exists holds has to be copied
    // here.
    if (const PlayerProfile* profile = PlayerProfile::instance())
    {
        clearedTutorialGates = profile->clearedTutorialGates;
        if (!userDataset)
        {
            userDataset = profile->userData();
        }
    }
}

void TutorialManager::Start()
{
    // Keeps a duplicate that Awake has sent to destruction from starting a routine.
    if (instance_.get() == this)
    {
        StartRoutine(WaitForProfile());
    }
}

Engine::Routine TutorialManager::WaitForProfile()
{
    co_await Engine::WaitUntil{[] { return PlayerProfile::initialized; }};
    // A skipped tutorial needs no manager in the scenes; the static face still answers.
    if (skipTutorial())
    {
        gameObject()->SetActive(false);
    }
}

void TutorialManager::OnDestroy()
{
    // A duplicate's destruction must leave the hooks alone, since they belong to the manager that
    // stays. The mask and userDataset are static and keep their values.
    if (instance_.get() != this)
    {
        return;
    }
    instance_ = nullptr;
    if (LevelTutorial::Source() == this)
    {
        LevelTutorial::SetSource(nullptr);
    }
    Constants::GameGlobals::isInTutorial = nullptr;
    PlayerProfile::hooks.clearedTutorialGates = nullptr;
    PlayerProfile::hooks.tutorialDataset = nullptr;
}

void TutorialManagerHelper::TriggerEvent(TutorialEvent e)
{
    TutorialManager* manager = TutorialManager::instance();
    // OnTutorialEvent drops events once Skip is cleared, so what gets through both tests is the
    // state with TutorialCompleted cleared and Skip not: mask 2 passes, mask 0 stops here, masks 1
    // and 3 stop there.
    if (manager != nullptr && !TutorialManager::inTutorial())
    {
        manager->OnTutorialEvent(e);
    }
}
}  // namespace Tutorial
