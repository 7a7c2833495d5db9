#include "frontend/TutorialManager.h"

#include <array>
#include <utility>

#include "data/GameGlobals.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/GameObject.h"

namespace Tutorial
{
namespace
{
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

bool TutorialManager::inTutorial()
{
    const TutorialManager* manager = instance();
    return manager != nullptr && !manager->AreAllGatesCleared();
}

bool TutorialManager::IsGateCleared(TutorialGate gate) const
{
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
    (void)eventId;
    if (skipTutorial() || !PlayerProfile::initialized)
    {
        return;
    }
    ++dispatchedEvents_;
}

void TutorialManager::OnTutorialEvent(int eventId)
{
    OnTutorialEvent(static_cast<TutorialEvent>(eventId));
}

void TutorialManager::OnTutorialEventNamed(std::string_view name)
{
    if (const std::optional<TutorialEvent> event = EventFromName(name))
    {
        OnTutorialEvent(*event);
    }
}

void TutorialManager::Awake()
{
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
    if (const PlayerProfile* profile = PlayerProfile::instance())
    {
        clearedTutorialGates = profile->clearedTutorialGates;
    }
}

void TutorialManager::Start()
{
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
}
}  // namespace Tutorial
