#include "app/PlayCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ChapterPlan.h"
#include "app/DialogWatch.h"
#include "app/GameSides.h"
#include "app/HeadlessBoot.h"
#include "app/MenuPlayer.h"
#include "app/PerkShopper.h"
#include "app/ScriptedPlayer.h"
#include "app/TutorialFollower.h"
#include "data/ChapterDef.h"
#include "data/Constants.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/Missions.h"
#include "enemies/ScavengerManager.h"
#include "frontend/Core.h"
#include "frontend/TutorialManager.h"
#include "frontend/UIController.h"
#include "game/EnemyServices.h"
#include "game/GameStateFlow.h"
#include "game/GameStateManager.h"
#include "game/RunFlowServices.h"
#include "meta/MatchDescription.h"
#include "meta/MissionTracker.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ContentFaults.h"
#include "platform/engine/Format.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "services/DataSection.h"

namespace
{
using Headless::kFrameRate;
using State = GameStateManager::State;

// A chapter on the virtual clock: longer than any built-in chapter takes; and a run that has
// not moved on for that long (a screen nobody answers, a wave without kills or damage) cannot
// go on.
constexpr int kMaxChapterFrames = 3 * 3600 * kFrameRate;
constexpr int kMaxStateFrames = 10 * 60 * kFrameRate;
constexpr float kMaxMenuSeconds = 60;
// The longest wait in the menu for energy or a chapter's cooldown.
constexpr double kMaxWaitSeconds = 6 * 3600;

struct Options
{
    Headless::HostOptions host;
    std::optional<std::int32_t> chapter;
    std::optional<std::int32_t> through;
    std::uint32_t seed = Engine::Random::kDefaultSeed;
    bool help = false;
};

std::string Usage()
{
    return "usage: holdout play [--chapter N | --through N] [--touches FILE] [--seed S]\n"
           "                    [--server wss://HOST:PORT] [--ca FILE]\n"
           "Plays a chapter to its end on the virtual clock and prints a line per wave and\n"
           "the chapter's result with the server's rewards. A run that was killed mid-chapter\n"
           "resumes from its resume save instead.\n"
           "  --chapter N   the chapter to play (default: the first chapter)\n"
           "  --through N   plays the chapters in order, from the first not yet won, until\n"
           "                chapter N is won; replays an open chapter for the stars a locked\n"
           "                one needs, and waits for energy on the virtual clock\n"
           "  --touches FILE  a touch script plays instead of the scripted player\n"
           "  --seed S      seeds every random draw of the run, the embedded server's too\n"
           "  --server URL, --ca FILE  as for `holdout`\n";
}

template <class T>
bool ParseNumber(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h")
        {
            o.help = true;
        }
        else if (a == "--chapter" || a == "--through" || a == "--seed")
        {
            std::int32_t chapter = 0;
            std::uint32_t seed = 0;
            const bool ok = i + 1 < args.size() &&
                            (a != "--seed" ? ParseNumber(args[i + 1], chapter) && chapter >= 0
                                           : ParseNumber(args[i + 1], seed));
            if (!ok)
            {
                error = a != "--seed" ? a + " needs a chapter id (0 or more)"
                                      : "--seed needs a number (0 to 4294967295)";
                return false;
            }
            if (a == "--chapter")
            {
                o.chapter = chapter;
            }
            else if (a == "--through")
            {
                o.through = chapter;
            }
            else
            {
                o.seed = seed;
                o.host.drawSeed = args[i + 1];
            }
            ++i;
        }
        else if (const auto taken = Headless::ParseHostOption(args, i, o.host, error);
                 taken != Headless::OptionResult::Taken)
        {
            if (taken == Headless::OptionResult::NotMine)
            {
                error = "unknown option " + a;
            }
            return false;
        }
    }
    if (o.through && (o.chapter || !o.host.touches.empty()))
    {
        error = "--through plays the chapters itself: no --chapter or --touches with it";
        return false;
    }
    return Headless::CheckServer(o.host, error);
}

// The first chapter of the table: the lowest active id.
std::optional<std::int32_t> FirstChapter()
{
    std::optional<std::int32_t> first;
    for (const auto& chapter : Constants::ChapterDefs)
    {
        if (chapter->active && (!first || chapter->id < *first))
        {
            first = chapter->id;
        }
    }
    return first;
}

// The "game end" answer as the game states receive it, kept for the result line.
class GameEndRecorder final : public GameFlow::RunMeta
{
public:
    struct Result
    {
        bool ok = false;
        bool completed = false;
        int cash = 0;
        int gold = 0;
        int perkoins = 0;
        int xp = 0;
        int stars = 0;
    };

    explicit GameEndRecorder(GameFlow::RunMeta& inner) : inner_(inner) {}

    int GetChapterTimesPlayed(const Constants::ChapterDef& chapter) const override
    {
        return inner_.GetChapterTimesPlayed(chapter);
    }
    void RequestWheelSegments(std::string hordeId, int waveIndex, WheelDone done) override
    {
        inner_.RequestWheelSegments(std::move(hordeId), waveIndex, std::move(done));
    }
    void RequestGameEnd(int chapterId, bool completed, GameEndDone done) override
    {
        inner_.RequestGameEnd(chapterId, completed,
                              [this, completed, done = std::move(done)](
                                  bool ok, int cash, int gold, int perkoins, int xp, int stars)
                              {
                                  result_ = Result{ok, completed, cash, gold, perkoins, xp, stars};
                                  if (done)
                                  {
                                      done(ok, cash, gold, perkoins, xp, stars);
                                  }
                              });
    }

    const std::optional<Result>& result() const { return result_; }
    void Reset() { result_.reset(); }

private:
    GameFlow::RunMeta& inner_;
    std::optional<Result> result_;
};

// Prints a line for every wave end as the game states report it: a won wave goes on to the
// next one within the frame, too soon for a look at the state between frames.
class WaveEndPrinter final : public GameFlow::RunReports
{
    // In a chase, how the prey fared: how many are still out and their health.
    static std::string PreyLine()
    {
        const ScavengerManager* crew = ScavengerManager::instance();
        const std::optional<float> hp =
            crew != nullptr && GameDataManager::gameMode() == GameMode::Scamperoo
                ? crew->PreyNormalisedHp()
                : std::nullopt;
        return hp ? Engine::Format(", prey out {0}, prey health {1:F0}%", crew->scavengers.size(),
                                   *hp * 100.0f)
                  : std::string();
    }

public:
    explicit WaveEndPrinter(GameFlow::RunReports* inner) : inner_(inner) {}

    void InstantiateMissionTrackers() override
    {
        if (inner_ != nullptr)
        {
            inner_->InstantiateMissionTrackers();
        }
    }
    void ReportWaveStart(int chapterId, int waveIndex) override
    {
        if (inner_ != nullptr)
        {
            inner_->ReportWaveStart(chapterId, waveIndex);
        }
    }
    void ReportWaveEnd(int chapterId, int waveIndex, bool win,
                       const GameDataManager::WaveData& wave) override
    {
        const GameFlow::VanOps* van = GameFlow::VanOps::instance();
        // The time on the run's clock: the game clock stands still through a pause the player
        // takes, and the line shows when the wave ended for the player.
        std::cout << Engine::Format(
                         "holdout: stage {0} wave {1} {2}: {3} zombies killed, {4} headshots, van "
                         "{5}, game time {6:F1} s",
                         GameDataManager::instance()->currentStage() + 1, waveIndex + 1,
                         win ? "won" : "lost", wave.bodyKills + wave.headKills + wave.gadgetKills,
                         wave.headKills,
                         van != nullptr
                             ? Engine::Format("{0}/{1}", van->currentHealth(), van->maxHealth())
                             : std::string("none"),
                         Engine::Time::unscaledTime())
                  << PreyLine() << std::endl;
        if (inner_ != nullptr)
        {
            inner_->ReportWaveEnd(chapterId, waveIndex, win, wave);
        }
    }
    void ReportWaveContinue(GameStateManager::RestartMode mode) override
    {
        if (inner_ != nullptr)
        {
            inner_->ReportWaveContinue(mode);
        }
    }
    void ReportChapterEnd(int chapterId, int cash, int gold, int perkoins, int xp) override
    {
        if (inner_ != nullptr)
        {
            inner_->ReportChapterEnd(chapterId, cash, gold, perkoins, xp);
        }
    }
    void ReportGetCurrency(std::string currency, int amount, std::string source) override
    {
        if (inner_ != nullptr)
        {
            inner_->ReportGetCurrency(std::move(currency), amount, std::move(source));
        }
    }

private:
    GameFlow::RunReports* inner_;
};

// Watches the run frame by frame: the menu until the level loads, the level's waves, and the
// menu again once the run is over.
class RunWatch
{
public:
    // False once the run has ended or cannot go on.
    bool Frame()
    {
        const std::string scene = Engine::SceneManager::GetActiveScene().name();
        if (scene == FE::Core::MAIN_SCENE)
        {
            return inLevel_ ? AfterLevel() : BeforeLevel();
        }
        if (!inLevel_)
        {
            inLevel_ = true;
            AnnounceChapter();
        }
        if (!GameStateManager::HasInstance() || GameStateManager::instance()->machine() == nullptr)
        {
            return true;
        }
        const State state = GameStateManager::instance()->DebugState();
        const Progress progress = Now(state);
        if (state != last_)
        {
            OnState(state);
            last_ = state;
        }
        if (progress != progress_)
        {
            progress_ = progress;
            sameFor_ = 0;
        }
        else if (++sameFor_ > kMaxStateFrames)
        {
            stuck_ = "state " +
                     std::string(GameStateManager::kStateNames[static_cast<int>(state)]) +
                     (state == State::Play ? ": the wave makes no progress (no kill, no damage)"
                                           : " for a screen nobody answers");
            return false;
        }
        return true;
    }

    bool ended() const { return ended_; }
    bool inLevel() const { return inLevel_; }
    const std::string& stuck() const { return stuck_; }

private:
    // What moves a run on: a state change, a kill or damage to the van.
    struct Progress
    {
        State state = State::Setup;
        int kills = 0;
        int vanHealth = 0;
        bool operator==(const Progress&) const = default;
    };
    static Progress Now(State state)
    {
        const auto& wave = GameDataManager::instance()->waveData();
        const GameFlow::VanOps* van = GameFlow::VanOps::instance();
        return {state, wave.bodyKills + wave.headKills + wave.gadgetKills,
                van != nullptr ? van->currentHealth() : 0};
    }

    // Menu time counts in seconds: the menu runs at a frame rate of its own.
    bool MenuTimeLeft(float& spent, const char* where)
    {
        spent += Engine::Time::unscaledDeltaTime();
        if (spent > kMaxMenuSeconds)
        {
            stuck_ = where;
            return false;
        }
        return true;
    }
    bool BeforeLevel() { return MenuTimeLeft(beforeLevel_, "the menu (the level never loaded)"); }
    // The run is over once the menu is back: on its Play screen, or about to take a player who
    // has not finished the first chapter straight into it again.
    bool AfterLevel()
    {
        const FE::Core* core = FE::Core::instance();
        const PlayerProfile* profile = PlayerProfile::instance();
        const auto* menu = Ostrel::UIComponent::UIController::instance();
        const auto* screen = menu != nullptr ? menu->activeScreen.get() : nullptr;
        if (core != nullptr && core->ready && profile != nullptr &&
            (!profile->HasCompletedFTUE() ||
             (menu != nullptr &&
              menu->currentState() == Ostrel::UIComponent::UIController::NavState::Play &&
              screen != nullptr && screen->isShowing() && !screen->inTransition())))
        {
            ended_ = true;
            return false;
        }
        return MenuTimeLeft(afterLevel_, "the menu (the Play screen never came back)");
    }

    // The chapter as the front end described the match it loads.
    static void AnnounceChapter()
    {
        const auto& match = Matchmaking::matchDescription;
        const auto def = match ? Constants::GetChapterById(match->chapterId) : nullptr;
        const PlayerProfile* profile = PlayerProfile::instance();
        const Kv4::DataSection* saved = profile != nullptr ? profile->savedGameData() : nullptr;
        if (GameDataManager::instance()->loadingSaveData() && saved != nullptr)
        {
            std::int32_t stage = 0;
            std::int32_t wave = 0;
            saved->Get("currentStage", stage, 0);
            saved->Get("currentWave", wave, 0);
            std::cout << "holdout: the last run ended mid-chapter: resuming chapter "
                      << (def ? def->id : 0) << " at stage " << stage + 1 << ", wave "
                      << wave + 1 << std::endl;
        }
        else if (def)
        {
            std::cout << "holdout: playing chapter " << def->id << " ("
                      << Engine::EscapeControls(def->name) << ")" << std::endl;
        }
    }

    void OnState(State state)
    {
        if (state == State::Continue)
        {
            ++continues_;
            std::cout << "holdout: wave continued " << HowPaid() << " (" << continues_ << " of "
                      << Constants::GameGlobals::maxRestarts << " continues)" << std::endl;
        }
    }

    // What the continue offer took for the wave: an advert (nothing from a player without
    // adverts) or the chapter's gold price.
    static std::string HowPaid()
    {
        const GameStateManager* states = GameStateManager::instance();
        const auto mode =
            states != nullptr ? states->restartMode() : GameStateManager::RestartMode::None;
        if (mode == GameStateManager::RestartMode::Continue_Gold)
        {
            const auto def = GameDataManager::GetCurrentChapterDef();
            return "for " + std::to_string(def ? def->goldResetCost : 0) + " gold";
        }
        const PlayerProfile* profile = PlayerProfile::instance();
        return profile != nullptr && profile->HasDisabledAds() ? "free" : "for an advert";
    }

    State last_ = State::Setup;
    Progress progress_;
    int sameFor_ = 0;
    float beforeLevel_ = 0;
    float afterLevel_ = 0;
    bool inLevel_ = false;
    bool ended_ = false;
    std::string stuck_;
    int continues_ = 0;
};

// The chapter the player goes for: the one asked for, else the first of the table. Nothing
// (printed) when it cannot be chosen at all.
std::optional<std::int32_t> ChosenChapter(const Options& options)
{
    const std::optional<std::int32_t> chapter = options.chapter ? options.chapter : FirstChapter();
    const auto def = chapter ? Constants::GetChapterById(*chapter) : nullptr;
    if (!def || !def->active)
    {
        std::cerr << "holdout: there is no chapter " << (chapter ? std::to_string(*chapter) : "")
                  << " to play" << std::endl;
        return std::nullopt;
    }
    // The front end takes a player who has not finished the first chapter straight into it.
    const PlayerProfile* profile = PlayerProfile::instance();
    if (*chapter != 0 && profile != nullptr && !profile->HasCompletedFTUE())
    {
        std::cerr << "holdout: chapter " << *chapter
                  << " cannot be played yet: a new player plays the first chapter (0) first"
                  << std::endl;
        return std::nullopt;
    }
    return chapter;
}

// True (printed) when a loader could not read content the run is played with: no chapter is
// played with broken content. (The faults come with their control characters escaped.)
bool DamagedContent()
{
    const std::vector<std::string>& faults = Engine::ContentFaults::All();
    if (faults.empty())
    {
        return false;
    }
    std::cerr << "holdout: the game's content is damaged; no chapter is played with it:\n";
    for (const std::string& fault : faults)
    {
        std::cerr << "holdout:   " << fault << "\n";
    }
    std::cerr << std::flush;
    return true;
}

// The active missions as the profile has them after the chapter: the server's progress,
// completion (paid by the server, waiting to be seen), points and rank. The run's trackers
// follow the last stage; the server counts only what the game end tells it.
void PrintMissions()
{
    const PlayerProfile* p = PlayerProfile::instance();
    if (p == nullptr)
    {
        return;
    }
    const auto& unseen = p->UnseenMissions();
    for (const std::int32_t id : p->ActiveMissions())
    {
        const Constants::MissionDefPtr def = id != 0 ? Constants::GetMissionDef(id) : nullptr;
        if (!def)
        {
            continue;
        }
        const PlayerProfile::MissionStat stat = p->GetMissionStat(id);
        const WnX::Mission* tracker = WnX::MissionTracker::Find(id);
        std::cout << Engine::Format(
                         "holdout: mission {0} ({1} {2}{3}): {4}/{2}{5}{6}", id,
                         Engine::EscapeControls(def->ChallengeStat()), def->Target,
                         def->TrackedItem().empty()
                             ? std::string()
                             : " " + Engine::EscapeControls(def->TrackedItem()),
                         stat.currentValue - stat.initialValue,
                         tracker != nullptr
                             ? Engine::Format(" (in the last stage {0})", tracker->CurrentValue())
                             : std::string(),
                         std::find(unseen.begin(), unseen.end(), id) != unseen.end()
                             ? Engine::Format(", completed: reward cash {0}", def->Reward())
                             : std::string())
                  << "\n";
    }
    const std::string title = p->GetSelectedTitle();
    std::cout << Engine::Format("holdout: missions: {0} completed unseen, {1} points, rank {2}{3}",
                                p->UnseenMissionsCount(), p->MissionPoints, p->MissionRank,
                                title.empty() ? std::string() : " (" + title + ")")
              << std::endl;
}

// The gates the server's record holds cleared, as its "tutorials" section last said.
void PrintTutorialGates()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    const auto mask =
        static_cast<std::uint32_t>(profile != nullptr ? profile->clearedTutorialGates : 0);
    std::string names;
    for (int bit = 0; bit < 32; ++bit)
    {
        if ((mask >> bit & 1u) != 0)
        {
            const std::string_view name =
                Tutorial::GateName(static_cast<Tutorial::TutorialGate>(bit));
            names += (names.empty() ? "" : ", ") +
                     (name.empty() ? std::to_string(bit) : std::string(name));
        }
    }
    if (!names.empty())
    {
        std::cout << "holdout: tutorial gates cleared: " << names << std::endl;
    }
}

void PrintResult(const GameEndRecorder& recorder)
{
    const auto& r = recorder.result();
    const auto chapter = Constants::GetChapterById(GameFlow::StateFlow::ChapterId());
    if (!r)
    {
        std::cout << "holdout: chapter ended without a game end answer" << std::endl;
    }
    else
    {
        std::cout << Engine::Format(
                         "holdout: chapter {0} {1}: {2}; rewards: cash {3}, gold {4}, perkoins "
                         "{5}, xp {6}, stars {7}",
                         chapter ? chapter->id : 0, r->completed ? "won" : "lost",
                         r->ok ? "the server answered" : "the server refused the game end", r->cash,
                         r->gold, r->perkoins, r->xp, r->stars)
                  << std::endl;
    }
    std::cout << "holdout: profile after: " << Headless::ProfileSummary() << std::endl;
    PrintTutorialGates();
    PrintMissions();
}

// Plays the chapter from the menu to the end of its run and prints its result; an exit code
// other than 0 when the run could not be played to its end.
int PlayChapter(std::int32_t chapter, std::uint32_t seed, GameEndRecorder& recorder,
                bool scripted)
{
    std::optional<MenuPlayer> hands;
    std::optional<ScriptedPlayer> player;
    std::optional<TutorialFollower> tutorial;
    if (scripted)
    {
        hands.emplace(chapter);
        player.emplace(seed);
        tutorial.emplace();
    }
    recorder.Reset();
    RunWatch watch;
    Headless::DialogWatch dialogs(true);
    for (int frame = 0; frame < kMaxChapterFrames; ++frame)
    {
        const bool inMenu = Engine::SceneManager::GetActiveScene().name() == FE::Core::MAIN_SCENE;
        // A tutorial step holds the game paused; the in-run player only lifts its fingers.
        const bool inTutorialStep = tutorial && tutorial->Step();
        if (const std::string step = tutorial ? tutorial->TakeShownStep() : ""; !step.empty())
        {
            std::cout << "holdout: tutorial: " << Engine::EscapeControls(step) << std::endl;
        }
        if (hands && inMenu && !inTutorialStep)
        {
            hands->Step(!watch.inLevel());
            if (!hands->refusal().empty())
            {
                std::cerr << "holdout: " << hands->refusal() << std::endl;
                return 1;
            }
        }
        if (player && watch.inLevel() && !inMenu)
        {
            player->Step();
        }
        Engine::World::Step();
        dialogs.Step();
        // The level's scenes, templates and controllers load with it.
        if (DamagedContent())
        {
            return 1;
        }
        if (!watch.Frame())
        {
            break;
        }
    }
    if (!watch.ended())
    {
        std::cerr << "holdout: the run cannot go on"
                  << (watch.stuck().empty() ? std::string(" within its time limit")
                                            : ": it waits in " + watch.stuck())
                  << std::endl;
        return 1;
    }
    PrintResult(recorder);
    return 0;
}

// Whether the chapter's run can start now: energy for it and no cooldown, as its details show.
bool ReadyToPlay(std::int32_t chapter)
{
    const PlayerProfile* profile = PlayerProfile::instance();
    const auto def = Constants::GetChapterById(chapter);
    return profile != nullptr && def &&
           profile->energy >= Constants::GameGlobals::gameEnergyCost &&
           !profile->IsChapterCoolingDown(*def);
}

// Stays in the menu (its popups answered) until the chapter can be played, on the virtual clock
// that the embedded server follows too; false when that does not come within hours.
bool WaitInMenuToPlay(std::int32_t chapter)
{
    if (ReadyToPlay(chapter))
    {
        return true;
    }
    std::cout << "holdout: waiting in the menu for chapter " << chapter
              << (PlayerProfile::instance()->energy < Constants::GameGlobals::gameEnergyCost
                      ? ": too little energy"
                      : ": it is cooling down")
              << std::endl;
    MenuPlayer hands(chapter);
    Headless::DialogWatch dialogs(true);
    const bool ready = Headless::RunForSeconds(
        [&]
        {
            hands.Step(false);
            dialogs.Step();
            return ReadyToPlay(chapter);
        },
        kMaxWaitSeconds);
    std::cout << "holdout: profile after waiting: " << Headless::ProfileSummary() << std::endl;
    return ready;
}

// Before a run, what the player has goes on perks, and the store's free cash with it, through
// the menu.
void SpendBeforeRun(std::int32_t chapter)
{
    MenuPlayer hands(chapter);
    PerkShopper shopper(hands);
    Headless::DialogWatch dialogs(true);
    const bool back = Headless::RunForSeconds(
        [&]
        {
            dialogs.Step();
            return shopper.Step();
        },
        kMaxMenuSeconds);
    if (!back)
    {
        std::cout << "holdout: the menu did not come back to the Play screen after shopping"
                  << std::endl;
    }
    if (shopper.purchases() > 0 || !back)
    {
        std::cout << "holdout: profile after shopping: " << Headless::ProfileSummary() << std::endl;
    }
}

// Chapter after chapter until the plan is done; before each run the player waits in the menu
// for the energy a run costs and for the chapter's cooldown, then shops.
int PlayThrough(std::int32_t through, std::uint32_t seed, GameEndRecorder& recorder)
{
    ChapterPlan plan(through);
    std::uint32_t played = 0;
    while (const std::optional<std::int32_t> chapter = plan.Next())
    {
        // Why a chapter is played again, once the plan comes back to it.
        if (plan.tries(*chapter) > 0 || !plan.reason().empty())
        {
            std::cout << "holdout: chapter " << *chapter << ", try " << plan.tries(*chapter) + 1
                      << " of " << ChapterPlan::kMaxTries
                      << (plan.reason().empty() ? std::string() : " (" + plan.reason() + ")")
                      << std::endl;
        }
        if (!WaitInMenuToPlay(*chapter))
        {
            std::cerr << "holdout: chapter " << *chapter
                      << " cannot be played: the energy or its cooldown never came back"
                      << std::endl;
            return 1;
        }
        // A player who has not finished the first chapter is taken straight into it.
        if (PlayerProfile::instance()->HasCompletedFTUE())
        {
            SpendBeforeRun(*chapter);
        }
        plan.Played(*chapter);
        if (const int code = PlayChapter(*chapter, seed + played++, recorder, true); code != 0)
        {
            return code;
        }
    }
    if (!plan.done())
    {
        std::cerr << "holdout: cannot go on to chapter " << through << ": " << plan.why()
                  << std::endl;
        return 1;
    }
    std::cout << "holdout: through chapter " << through << " in " << played << " runs"
              << std::endl;
    return 0;
}

int Play(const Options& options, Headless::ServicesRun& run, const Headless::Host& host,
         GameEndRecorder& recorder, bool scripted)
{
    const bool booted = Headless::BootToMenu(host.maxStartSeconds);
    Headless::RunForSeconds(
        [&]
        {
            return run.Finished() && (!run.synced() || (FE::Core::instance() != nullptr &&
                                                        FE::Core::instance()->ready));
        },
        host.maxStartSeconds);
    if (!booted || !run.synced() || FE::Core::instance() == nullptr || !FE::Core::instance()->ready)
    {
        std::cerr << "holdout: "
                  << (!booted ? "the boot did not reach the menu scene"
                              : Engine::EscapeControls(run.FailureText()))
                  << " (" << host.where << ")" << std::endl;
        return 1;
    }
    std::cout << "holdout: player " << Engine::EscapeControls(run.user().uniqueId) << " on "
              << host.where << ": " << Headless::ProfileSummary() << std::endl;

    if (DamagedContent())
    {
        return 1;
    }
    if (options.through)
    {
        return PlayThrough(*options.through, options.seed, recorder);
    }
    const std::optional<std::int32_t> chapter = ChosenChapter(options);
    if (!chapter)
    {
        return 1;
    }
    return PlayChapter(*chapter, options.seed, recorder, scripted);
}
}  // namespace

int RunPlayCommand(int argc, char** argv)
{
    Options options;
    std::string error;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!ParseOptions(args, options, error))
    {
        std::cerr << "holdout play: " << error << "\n" << Usage();
        return 2;
    }
    if (options.help)
    {
        std::cout << Usage();
        return 0;
    }
    std::optional<Input::TouchScript> touches;
    Headless::Host host;
    int code = 1;
    if (!Headless::StartRun(options.host, options.seed, touches, host, code))
    {
        return code;
    }
    {
        Headless::ServicesRun run(host.connection);
        InstallRunSides();
        GameFlow::RunMeta* meta = GameFlow::RunMeta::Source();
        GameFlow::RunReports* reports = GameFlow::RunReports::Source();
        if (options.through && host.embedded)
        {
            // The player waits for energy and cooldowns: the embedded server's clock follows
            // the run's virtual clock from now on.
            const std::int64_t start = host.embedded->core.NowMs();
            const double at = Engine::Time::realtimeSinceStartupAsDouble();
            host.embedded->core.SetClock(
                [start, at]
                {
                    return start + static_cast<std::int64_t>(
                                       (Engine::Time::realtimeSinceStartupAsDouble() - at) * 1000);
                });
        }
        WaveEndPrinter waveEnds(reports);
        GameFlow::RunReports::SetSource(&waveEnds);
        std::optional<GameEndRecorder> recorder;
        if (meta != nullptr)
        {
            recorder.emplace(*meta);
            GameFlow::RunMeta::SetSource(&*recorder);
        }
        if (recorder)
        {
            code = Play(options, run, host, *recorder, !touches);
        }
        else
        {
            std::cerr << "holdout: no profile side to send the run's commands" << std::endl;
        }
        code = Headless::EndRun(code);
        GameFlow::RunMeta::SetSource(meta);
        GameFlow::RunReports::SetSource(reports);
    }
    host.connection.reset();
    return code;
}
