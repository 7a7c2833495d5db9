/*
 * Drives the chapter map and the popups around it. A map entry finds its chapter by id once the
 * constants are loaded, shows lock, stars and cooldown from the player profile, and on a click
 * hands the chapter to the details popup, which starts a game through the core or asks the profile
 * to reset the cooldown. The unlock announcement shares the chapter summary with the details, and
 * the resume offer reads the saved run and answers through callbacks. The component types share
 * one scheme: scene properties store child paths, Awake resolves them into handles, and later code
 * picks a part by enum value.
 */
#include "frontend/ChapterScreens.h"

#include <array>
#include <charconv>

#include "data/ChapterDef.h"
#include "data/GameGlobals.h"
#include "data/HordeDefs.h"
#include "data/MapInfo.h"
#include "data/PriceFormat.h"
#include "data/ZombieDefs.h"
#include "foundation/Debug.h"
#include "frontend/Core.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "game/RifleSeries.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Format.h"
#include "platform/engine/Time.h"
#include "platform/tween/Sequence.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UITweens.h"
#include "services/DataSection.h"

namespace
{
using Ostrel::UIComponent::UIController;
using Ostrel::UIComponent::UIModal;

const Constants::Colour kWhite{1, 1, 1, 1};

// Turns the paths into object handles, index by index. N is deduced from both arrays, so a path
// array and a part array of different lengths do not compile.
template <std::size_t N>
void ResolveAll(const Engine::Component& owner, const std::string (&paths)[N],
                Engine::Handle<Engine::GameObject> (&parts)[N])
{
    for (std::size_t i = 0; i < N; ++i)
    {
        FE::ResolveRef(owner, paths[i], parts[i]);
    }
}

// Passes an empty handle on as a null label, so callers can name a part that the scene does not
// supply without testing it first.
Engine::Handle<UI::Text> LabelOf(const Engine::Handle<Engine::GameObject>& object)
{
    return object ? object->GetComponent<UI::Text>() : nullptr;
}

// Resolves a list of paths and appends what it finds. Paths without an object are dropped, so
// positions in the result need not match positions in the list.
void ResolveList(const Engine::Component& owner, const std::string& paths,
                 std::vector<Engine::Handle<Engine::GameObject>>& out)
{
    for (std::string_view path : GameFlow::SplitList(paths))
    {
        // A fresh handle for each path keeps a path that finds nothing from adding the previous
        // object a second time.
        Engine::Handle<Engine::GameObject> ref;
        FE::ResolveRef(owner, std::string(path), ref);
        if (ref)
        {
            out.push_back(ref);
        }
    }
}

std::string EnergyText(std::int32_t cost)
{
    return Constants::FormatCurrency(cost, Constants::PaymentModel::Energy, kWhite);
}

}  // namespace

// ---- the chapter summary ---------------------------------------------------------------------

namespace FE
{
// Walks stages, waves and wave entries and adds up the numbers the popups show. Two stages of
// three waves with four entries each give 2 stages, 6 waves and 24 enemies; if each zombie scores
// 10, or 15 for a headshot, low is 240 and high is 360.
ChapterSummary ChapterSummary::Of(const Constants::ChapterDef& def)
{
    ChapterSummary s;
    // Taken from the list's size, so a stage that is skipped below for want of a horde still
    // counts as a stage.
    s.stages = static_cast<int>(def.stages.size());
    for (const auto& stage : def.stages)
    {
        if (!stage || !stage->hordeDef)
        {
            continue;
        }
        for (const auto& wave : stage->hordeDef->waves)
        {
            if (!wave)
            {
                continue;
            }
            ++s.waves;
            for (const auto& entry : wave->waveEntries)
            {
                // Counted before the zombie is looked up: an entry that is null or names no known
                // zombie still adds an enemy, but nothing to the payout.
                ++s.enemies;
                if (const auto zombie = entry ? entry->zombie() : nullptr)
                {
                    s.low += zombie->score;
                    s.high += zombie->score_headshot;
                }
            }
        }
    }
    return s;
}

std::string ChapterSummary::Title(const Constants::ChapterDef& def)
{
    // Chapter 3 named Docks reads "3. Docks"; as a special mission it reads just "Docks".
    return def.specialMission ? def.name : Engine::Format("{0}. {1}", def.id, def.name);
}
}  // namespace FE

namespace
{
// The layout, enemies and payout labels of the summary.
void ShowSummary(const FE::ChapterSummary& s, const Engine::Handle<Engine::GameObject>& layout,
                 const Engine::Handle<Engine::GameObject>& enemies,
                 const Engine::Handle<Engine::GameObject>& cash)
{
    // A single wave is not worth a line, so the label needs at least two. The stage count joins it
    // only from two stages on: 6 waves in 1 stage show the wave text alone, 6 waves in 2 stages
    // show both, parted by a comma.
    FE::SetShown(layout, s.waves > 1);
    if (s.waves > 1)
    {
        const std::string waves = FE::TextHelper::FormatEndlessText("CHAPTER_NUM_WAVES", s.waves);
        FE::SetLabel(LabelOf(layout),
                     s.stages > 1
                         ? Engine::Format("{0}, {1}", waves,
                                          FE::TextHelper::FormatEndlessText("CHAPTER_NUM_STAGES",
                                                                            s.stages))
                         : waves);
    }
    FE::SetShown(enemies, s.enemies > 1);
    if (s.enemies > 1)
    {
        FE::SetLabel(LabelOf(enemies),
                     FE::TextHelper::FormatEndlessText("CHAPTER_NUM_ENEMIES", s.enemies));
    }
    FE::SetShown(cash, s.low > 0);
    if (s.low > 0)
    {
        // The headshot total goes in first, in white, and the plain total second, in grey. The
        // argument order has to fit the placeholders of the CHAPTER_PAYOUT_RANGE text.
        FE::SetLabel(
            LabelOf(cash),
            FE::TextHelper::FormatEndlessText(
                "CHAPTER_PAYOUT_RANGE",
                Constants::FormatCurrencyNoIcon(static_cast<std::int32_t>(s.high),
                                                Constants::PaymentModel::Cash, kWhite),
                Constants::FormatCurrencyNoIcon(static_cast<std::int32_t>(s.low),
                                                Constants::PaymentModel::Cash,
                                                Constants::Colour{0.7f, 0.7f, 0.7f, 1})));
    }
}
}  // namespace

// ---- the chapter entry -----------------------------------------------------------------------

namespace
{
// The values index both paths_ and parts_ of the map entry, so their order is tied to the key
// table below.
enum ItemPart
{
    kSpecialIcon,
    kNumber,
    kName,
    kEnergyCost,
    kButton,
    kMapLine,
    kMarkerNormal,
    kMarkerSpecial,
    kMarkerPlayed,
    kMarkerLocked,
    kLockedFader,
    kStars,
    kStarsGroup,
    kStarsText,
    kCooldownGroup,
    kCooldownText,
    kVanIcon,
    kCurrentLevel,
    kHider,
    kTopHider,
};
// Stands in the order of ItemPart: kEnergyCost is 3, and so is the index of energyCost. A new part
// must go in at the same place in both lists, and the count of 20 must be raised here and in the
// two arrays of the class.
constexpr std::array<std::string_view, 20> kItemKeys = {
    "specialChapterIcon",    "chapterNumber",     "chapterName",   "energyCost",
    "button",                "mapLine",           "markerNormal",  "markerSpecial",
    "markerPlayed",          "markerLocked",      "lockedFader",   "stars",
    "starsRequirementGroup", "starsRequirementText", "cooldownGroup", "cooldownTimerText",
    "vanIcon",               "currentLevel",      "vfxUnlockHidableHider",
    "vfxUnlockTopHidableHider"};
}  // namespace

// The paths have been stored by SetSceneProperty and are read just once, here; a path set after
// this point has no effect on the handles.
void ChapterScrollItem::Awake()
{
    ResolveAll(*this, paths_, parts_);
    ResolveList(*this, lockedPaths_, lockedObjects_);
    ResolveList(*this, unlockedPaths_, unlockedObjects_);
}

void ChapterScrollItem::Start()
{
    StartRoutine(StartWhenLoaded());
}

// Filling the entry needs the chapter table, so it waits for the constants. The click is bound
// after Configure, which means an entry does not react to its button before its chapter has been
// looked up.
Engine::Routine ChapterScrollItem::StartWhenLoaded()
{
    co_await Engine::WaitUntil{[] { return Constants::loaded; }};
    // The unlock effect's parts start hidden; ShowUnlockFx turns them on again when a chapter
    // opens.
    FE::SetShown(parts_[kVanIcon], false);
    FE::SetShown(parts_[kHider], false);
    FE::SetShown(parts_[kTopHider], false);
    Configure();
    // The click handler holds a handle instead of the raw pointer, so a click that comes after the
    // entry is gone finds null and does nothing.
    const Engine::Handle<ChapterScrollItem> self(this);
    FE::BindClick(parts_[kButton],
                  [self]
                  {
                      ChapterScrollItem* item = self.get();
                      UIController* menu = UIController::instance();
                      ChapterInfoPopup* popup =
                          menu != nullptr ? menu->FindPopup<ChapterInfoPopup>() : nullptr;
                      if (item == nullptr || popup == nullptr || !item->chapterDef)
                      {
                          return;
                      }
                      // The popup is filled before it is shown, so it does not appear with the
                      // texts and buttons of the chapter opened last.
                      popup->Configure(item->chapterDef);
                      menu->ShowPopup(*popup);
                  });
}

void ChapterScrollItem::OnDestroy()
{
    // Stops a running unlock effect, which would otherwise go on moving the van of an entry that
    // is being destroyed.
    seq.Kill();
}

// Can be called again to refill the entry. It starts by clearing the current-chapter mark, so
// ShowAsCurrent has to come after it. With an unknown chapterId it stops there and leaves the
// other parts as they were.
void ChapterScrollItem::Configure()
{
    FE::SetShown(parts_[kCurrentLevel], false);
    chapterDef = Constants::GetChapterById(chapterId);
    if (!chapterDef)
    {
        return;
    }
    const Constants::ChapterDef& def = *chapterDef;
    // The line leads up from the previous chapter, so chapter 1 has none, and neither does a
    // special mission.
    FE::SetShown(parts_[kMapLine], def.id > 1 && !def.specialMission);
    FE::SetShown(parts_[kSpecialIcon], def.specialMission);
    FE::SetShown(parts_[kNumber], !def.specialMission);
    FE::SetLabel(LabelOf(parts_[kNumber]), std::to_string(def.id));
    FE::SetLabel(LabelOf(parts_[kName]), def.name);
    // The energy price is one global value, the same for each chapter, not a property of the
    // chapter definition.
    FE::SetLabel(LabelOf(parts_[kEnergyCost]), EnergyText(Constants::GameGlobals::gameEnergyCost));
    // Both groups start hidden because RefreshLock returns early without a profile and would then
    // leave them as the scene had them.
    FE::SetShown(parts_[kStarsGroup], false);
    FE::SetShown(parts_[kCooldownGroup], false);
    RefreshLock();
    FE::SetShown(parts_[kStars], !def.specialMission);
}

// Sets the parts that depend on the player's progress. The record can be null, for example for a
// chapter without any saved result; it then counts as 0 stars and not played.
void ChapterScrollItem::RefreshLock()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr || !chapterDef)
    {
        return;
    }
    const Constants::ChapterDef& def = *chapterDef;
    const bool unlocked = profile->IsChapterUnlocked(def.id);
    const PlayerProfile::ChapterInfo* record = profile->GetChapter(def.id);
    auto* fader = parts_[kLockedFader] ? parts_[kLockedFader]->GetComponent<UI::CanvasGroup>()
                                       : nullptr;
    if (unlocked)
    {
        FE::SetShown(parts_[kStars], !def.specialMission);
        FE::SetLabel(LabelOf(parts_[kStars]),
                     Engine::Format("{0}/3", record != nullptr ? record->maxStars : 0));
        FE::SetShown(parts_[kStarsGroup], false);
        RefreshCooldown();
    }
    else
    {
        const std::int32_t stars = profile->GetTotalStarsEarned();
        // The star requirement shows just while stars are what is lacking. With 12 of 20 stars it
        // reads "12/20"; with 20 or more, or with no requirement, the chapter can still be locked
        // but the group stays hidden.
        const bool needsStars = def.starsForUnlock > 0 && stars < def.starsForUnlock;
        FE::SetShown(parts_[kStarsGroup], needsStars);
        if (needsStars)
        {
            FE::SetLabel(LabelOf(parts_[kStarsText]),
                         Engine::Format("{0}/{1}", stars, def.starsForUnlock));
        }
        FE::SetShown(parts_[kCooldownGroup], false);
        // A locked chapter shows no countdown, and clearing the flag stops Update from refreshing
        // one.
        cachedWaitingForTimer = false;
    }
    if (fader != nullptr)
    {
        // A locked entry is drawn at half strength, and the canvas group also stops taking input,
        // so its button cannot open the details.
        fader->alpha = unlocked ? 1.0f : 0.5f;
        fader->interactable = unlocked;
        fader->blocksRaycasts = unlocked;
    }
    for (const auto& o : lockedObjects_)
    {
        FE::SetShown(o, !unlocked);
    }
    for (const auto& o : unlockedObjects_)
    {
        FE::SetShown(o, unlocked);
    }
    // Exactly one of the four markers below is on. Locked wins over the others, then special, then
    // played, and normal is what remains: an unlocked special mission shows the special marker
    // even when it is completed.
    const bool played = record != nullptr && record->completed;
    FE::SetShown(parts_[kMarkerLocked], !unlocked);
    FE::SetShown(parts_[kMarkerSpecial], unlocked && def.specialMission);
    FE::SetShown(parts_[kMarkerPlayed], unlocked && !def.specialMission && played);
    FE::SetShown(parts_[kMarkerNormal], unlocked && !def.specialMission && !played);
}

// Reads the cooldown state from the profile and keeps it in cachedWaitingForTimer. Once the
// cooldown has run out, the same call hides the group and clears the flag, which ends the polling
// in Update.
void ChapterScrollItem::RefreshCooldown()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr || !chapterDef)
    {
        return;
    }
    cachedWaitingForTimer = profile->IsChapterCoolingDown(*chapterDef);
    FE::SetShown(parts_[kCooldownGroup], cachedWaitingForTimer);
    if (cachedWaitingForTimer)
    {
        FE::SetLabel(LabelOf(parts_[kCooldownText]),
                     FE::TextHelper::FormatTimer(
                         profile->GetChapterCoolDownTimeLeft(*chapterDef), false));
    }
}

void ChapterScrollItem::Update()
{
    // Adds up frame times and acts about once a second, since the countdown needs no finer steps.
    // The timer runs for entries without a cooldown too, but for those the flag skips the profile
    // and label work.
    updateTimer += Engine::Time::deltaTime();
    if (updateTimer <= 1.0f)
    {
        return;
    }
    updateTimer = 0;
    if (cachedWaitingForTimer)
    {
        RefreshCooldown();
    }
}

void ChapterScrollItem::ShowAsCurrent()
{
    FE::SetShown(parts_[kCurrentLevel], true);
}

// Plays the unlock in order: a pause of 1 second, the van's drive of 2 seconds, then the two hider
// effects. Without a van the pause alone comes before the effects.
void ChapterScrollItem::ShowUnlockFx()
{
    // Ends an effect that is still running, so two sequences never move the same van.
    seq.Kill();
    Engine::GameObject* van = parts_[kVanIcon].get();
    auto* vanRect = van != nullptr ? van->GetComponent<UI::RectTransform>() : nullptr;
    auto* line = parts_[kMapLine] && parts_[kMapLine]->transform()->childCount() > 0
                     ? parts_[kMapLine]->transform()->GetChild(0)->gameObject()->GetComponent<UI::RectTransform>()
                     : nullptr;
    auto& sequence = Tween::Tweens::Make<Tween::Sequence>();
    if (vanRect != nullptr)
    {
        van->SetActive(true);
        const glm::vec2 at = vanRect->anchoredPosition;
        vanRect->anchoredPosition = glm::vec2(at.x, -(line != nullptr ? line->rect().size.y : 0.0f));
        sequence.AppendInterval(1.0f);
        sequence.Append(UI::DoAnchorPos(*vanRect, {at.x, 0.0f}, 2.0f));
    }
    else
    {
        sequence.AppendInterval(1.0f);
    }
    const Engine::Handle<ChapterScrollItem> self(this);
    // Runs as the last step. It reaches the entry through a handle, so nothing is touched if the
    // entry went away during the animation.
    sequence.AppendCallback(
        [self]
        {
            if (ChapterScrollItem* item = self.get())
            {
                FE::SetShown(item->parts_[kHider], true);
                FE::SetShown(item->parts_[kTopHider], true);
                item->seq.Kill();
            }
        });
    sequence.SetTarget(gameObject());
    // Kept so that OnDestroy or a second call can stop the sequence.
    seq = sequence;
}

bool ChapterScrollItem::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "chapterId")
    {
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), chapterId);
        // The whole value must be a number: "12" is accepted, while "12a" is refused because
        // parsing stops before the end of the text.
        return ec == std::errc() && ptr == value.data() + value.size();
    }
    if (key == "lockedObjects" || key == "unlockedObjects")
    {
        (key == "lockedObjects" ? lockedPaths_ : unlockedPaths_) = std::string(value);
        return true;
    }
    // Any other key is tried as the name of a child part; the result tells the caller whether the
    // key was taken.
    return GameFlow::SetChildName(kItemKeys, paths_, key, value);
}

// ---- the chapter details ---------------------------------------------------------------------

namespace
{
// Indexes paths_ and parts_ of the details popup, in the same order as kInfoKeys.
enum InfoPart
{
    kInfoName,
    kInfoLayout,
    kInfoEnemies,
    kInfoCash,
    kInfoEnergy,
    kInfoDisabledEnergy,
    kInfoPlay,
    kInfoPlayDisabled,
    kInfoReset,
    kInfoResetIcon,
};
constexpr std::array<std::string_view, 10> kInfoKeys = {
    "chapterName", "layoutLabel",       "enemiesLabel",        "cashLabel",
    "energyLabel", "disabledEnergyLabel", "playButton",        "diabledPlayButton",
    "resetCooldownButton", "resetCooldownIcon"};
}  // namespace

void ChapterInfoPopup::Awake()
{
    UIPopup::Awake();
    ResolveAll(*this, paths_, parts_);
    // The greyed copy only shows that the chapter cannot be played now.
    FE::SetPressable(parts_[kInfoPlayDisabled], false);
    const Engine::Handle<ChapterInfoPopup> self(this);
    FE::BindClick(parts_[kInfoPlay],
                  [self]
                  {
                      if (ChapterInfoPopup* popup = self.get())
                      {
                          popup->OnPlayClick();
                      }
                  });
    FE::BindClick(parts_[kInfoReset],
                  [self]
                  {
                      if (ChapterInfoPopup* popup = self.get())
                      {
                          popup->OnResetCooldownClick();
                      }
                  });
}

// Takes a new chapter and rebuilds the texts and buttons. It has to run after Awake, since the
// parts are empty until then. A null chapter leaves the old texts in place, and the button
// handlers then do nothing.
void ChapterInfoPopup::Configure(std::shared_ptr<Constants::ChapterDef> def)
{
    chapterDef = std::move(def);
    if (!chapterDef)
    {
        return;
    }
    FE::SetLabel(LabelOf(parts_[kInfoName]), FE::ChapterSummary::Title(*chapterDef));
    ShowSummary(FE::ChapterSummary::Of(*chapterDef), parts_[kInfoLayout], parts_[kInfoEnemies],
                parts_[kInfoCash]);
    const PlayerProfile* profile = PlayerProfile::instance();
    // The icon goes away for players with disabled ads, for whom the reset is sent directly, as
    // OnResetCooldownClick does.
    FE::SetShown(parts_[kInfoResetIcon], profile == nullptr || !profile->HasDisabledAds());
    RefreshButtons();
}

// Leaves one of three buttons showing: reset during a cooldown, play when there is enough energy,
// or the greyed play button. The cooldown is tested first, so energy does not matter until it is
// over.
void ChapterInfoPopup::RefreshButtons()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr || !chapterDef)
    {
        return;
    }
    if (profile->GetChapterCoolDownTimeLeft(*chapterDef).count() > 0)
    {
        FE::SetShown(parts_[kInfoPlay], false);
        FE::SetShown(parts_[kInfoPlayDisabled], false);
        FE::SetShown(parts_[kInfoReset], true);
        return;
    }
    FE::SetShown(parts_[kInfoReset], false);
    const std::int32_t cost = Constants::GameGlobals::gameEnergyCost;
    if (cost > 0)
    {
        FE::SetLabel(LabelOf(parts_[kInfoEnergy]), EnergyText(cost));
        FE::SetLabel(LabelOf(parts_[kInfoDisabledEnergy]), EnergyText(cost));
    }
    // With a cost of 5, 5 energy is enough and 4 is not. A cost of 0 leaves the energy labels
    // untouched and is affordable with 0 energy.
    const bool affordable = profile->energy >= cost;
    FE::SetShown(parts_[kInfoPlay], affordable);
    FE::SetPressable(parts_[kInfoPlay], affordable);
    FE::SetShown(parts_[kInfoPlayDisabled], !affordable);
}

// Starts the chapter through the core. The play button is swapped for the greyed one before the
// request, so a second click cannot send it again while the answer is pending.
void ChapterInfoPopup::OnPlayClick()
{
    FE::Core* core = FE::Core::instance();
    if (core == nullptr || !chapterDef)
    {
        return;
    }
    FE::SetShown(parts_[kInfoPlay], false);
    FE::SetShown(parts_[kInfoPlayDisabled], true);
    // The chapter is selected before the request because RequestStartGame takes no chapter and
    // uses the core's currentChapterId.
    core->OnSelectChapter(chapterDef->id);
    // Must come before the request: without a profile the core answers false inside the call, and
    // an overlay shown afterwards would never be taken down.
    FE::ShowBusy(true);
    const Engine::Handle<ChapterInfoPopup> self(this);
    core->RequestStartGame(
        [self](bool success)
        {
            FE::ShowBusy(false);
            if (success)
            {
                if (UIController* menu = UIController::instance())
                {
                    // The level is about to load, so the menu stops taking input and the play
                    // button stays greyed.
                    menu->AllowInteractionToggle(false);
                }
            }
            else if (ChapterInfoPopup* popup = self.get())
            {
                FE::SetShown(popup->parts_[kInfoPlay], true);
                FE::SetPressable(popup->parts_[kInfoPlay], true);
                FE::SetShown(popup->parts_[kInfoPlayDisabled], false);
            }
        });
}

void ChapterInfoPopup::OnResetCooldownClick()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (profile == nullptr || !chapterDef)
    {
        return;
    }
    if (profile->HasDisabledAds())
    {
        SendResetCooldown();
        return;
    }
    // No advertising service runs in this build, so no rewarded video is ever available.
    ShowResetError();
}

// Expects a profile and a chapter; OnResetCooldownClick has checked both. On success
// RefreshButtons reads the cooldown again and can bring back the play button, on failure the error
// modal shows.
void ChapterInfoPopup::SendResetCooldown()
{
    PlayerProfile* profile = PlayerProfile::instance();
    FE::ShowBusy(true);
    const Engine::Handle<ChapterInfoPopup> self(this);
    profile->RequestResetChapterCooldown(chapterDef->id,
                                         [self](bool success)
                                         {
                                             // Taken down before the popup is checked, so the
                                             // overlay goes even if the popup is gone by the time
                                             // the answer comes.
                                             FE::ShowBusy(false);
                                             ChapterInfoPopup* popup = self.get();
                                             if (popup == nullptr)
                                             {
                                                 return;
                                             }
                                             if (success)
                                             {
                                                 popup->RefreshButtons();
                                             }
                                             else
                                             {
                                                 popup->ShowResetError();
                                             }
                                         });
}

void ChapterInfoPopup::ShowResetError()
{
    UIController* menu = UIController::instance();
    if (menu == nullptr)
    {
        return;
    }
    // The same context string opens and closes the modal. The lambda keeps its own copy, as it
    // runs long after this method has returned.
    const std::string context(kResetErrorContext);
    UIModal::Params params;
    params.message = "Please try again later";
    params.onPositveAction = [context]
    {
        if (UIController* m = UIController::instance())
        {
            m->HideModal(context);
        }
    };
    menu->ShowModal(context, params);
}

bool ChapterInfoPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kInfoKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

// ---- the unlock announcement -----------------------------------------------------------------

namespace
{
enum UnlockedPart
{
    kUnlockedName,
    kUnlockedLayout,
    kUnlockedEnemies,
    kUnlockedCash,
    kUnlockedRifle,
    kUnlockedClose,
};
constexpr std::array<std::string_view, 6> kUnlockedKeys = {
    "chapterName", "layoutLabel", "enemiesLabel", "cashLabel", "rifleIcon", "closeButton"};
}  // namespace

void ChapterUnlockedPopup::Awake()
{
    UIPopup::Awake();
    ResolveAll(*this, paths_, parts_);
    FE::BindClick(parts_[kUnlockedClose],
                  []
                  {
                      if (UIController* menu = UIController::instance())
                      {
                          menu->HidePopup();
                      }
                  });
}

void ChapterUnlockedPopup::Configure(std::shared_ptr<Constants::ChapterDef> def,
                                     std::function<void()> onClose)
{
    // Both are stored before the null check, so onClose still runs on hiding when there is no
    // chapter to describe.
    chapterDef = std::move(def);
    onClose_ = std::move(onClose);
    if (!chapterDef)
    {
        return;
    }
    FE::SetLabel(LabelOf(parts_[kUnlockedName]), FE::ChapterSummary::Title(*chapterDef));
    ShowSummary(FE::ChapterSummary::Of(*chapterDef), parts_[kUnlockedLayout],
                parts_[kUnlockedEnemies], parts_[kUnlockedCash]);
    // The van's own gun for the van-turret mode, else the player's rifle.
    Engine::GameObject* object = parts_[kUnlockedRifle].get();
    UI::Image* icon = object != nullptr ? object->GetComponent<UI::Image>() : nullptr;
    FE::Core* core = FE::Core::instance();
    const PlayerProfile* profile = PlayerProfile::instance();
    if (icon == nullptr || core == nullptr || profile == nullptr)
    {
        return;
    }
    // The image stays off until its sprite has arrived, so the picture of an earlier chapter is
    // not seen. If no sprite name is found or the load gives none, it stays off.
    icon->SetEnabled(false);
    const RiflePtr rifle = Constants::FindSniperRifle(profile->rifleID, profile->rifleLevel);
    const std::string sprite = chapterDef->gameMode == GameMode::VanTurret
                                   ? std::string("Weapon_MachineGun")
                               : rifle ? rifle->icon()
                                       : std::string();
    if (sprite.empty())
    {
        return;
    }
    const Engine::Handle<UI::Image> target(icon);
    core->LoadSprite(sprite,
                     [target](const std::string&, UI::Sprite* loaded)
                     {
                         if (UI::Image* image = target.get(); image != nullptr && loaded != nullptr)
                         {
                             image->SetSprite(loaded);
                             image->SetEnabled(true);
                         }
                     });
}

// The base class hides the popup first and the callback follows, so the callback can open the next
// popup.
void ChapterUnlockedPopup::Hide(bool instant)
{
    UIPopup::Hide(instant);
    if (onClose_)
    {
        onClose_();
    }
}

bool ChapterUnlockedPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kUnlockedKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

// ---- the resume offer ------------------------------------------------------------------------

namespace
{
enum ResumePart
{
    kResumeName,
    kResumeWave,
    kResumeStage,
    kResumeConfirm,
    kResumeCancel,
};
// Same order as ResumePart, since the index of a key is also the index of its path and object.
constexpr std::array<std::string_view, 5> kResumeKeys = {
    "chapterNameLabel", "currentWaveLabel", "currentStageLabel", "confirmButton", "cancelButton"};
}  // namespace

void ResumeSessionPopup::Awake()
{
    UIPopup::Awake();
    ResolveAll(*this, paths_, parts_);
    const Engine::Handle<ResumeSessionPopup> self(this);
    FE::BindClick(parts_[kResumeConfirm],
                  [self]
                  {
                      if (ResumeSessionPopup* popup = self.get())
                      {
                          popup->OnConfirmPressed();
                      }
                  });
    FE::BindClick(parts_[kResumeCancel],
                  [self]
                  {
                      if (ResumeSessionPopup* popup = self.get())
                      {
                          popup->OnCancelPressed();
                      }
                  });
}

// Reads the saved run in two steps: first version and chapter, which decide whether it can be
// offered, then stage and wave for the labels. The callbacks are stored at the top because a
// refused save calls Cancel, and with it onCancel, before this method returns.
bool ResumeSessionPopup::Configure(std::function<void()> onConfirm, std::function<void()> onCancel)
{
    _onConfirm = std::move(onConfirm);
    _onCancel = std::move(onCancel);
    const PlayerProfile* profile = PlayerProfile::instance();
    const Kv4::DataSection* saved = profile != nullptr ? profile->savedGameData() : nullptr;
    if (saved == nullptr)
    {
        return true;
    }
    // The defaults mark missing values: -1 for no version, 0 for no chapter. Version is judged
    // first, so an empty save logs the message about missing data and not the one about the
    // chapter id.
    std::int32_t version = -1;
    std::int32_t chapterId = 0;
    saved->Get("version", version, -1);
    saved->Get("chapterID", chapterId, 0);
    const auto def = Constants::GetChapterById(chapterId);
    if (version == -1 || chapterId <= 0 || !def)
    {
        if (version == -1)
        {
            Kv4::Debug::LogError(
                "Trying to show resume session popup, but no saved data found. Skipping.");
        }
        else if (chapterId <= 0)
        {
            Kv4::Debug::LogError(
                "Trying to show resume session popup, but Chapter Id is 0. Skipping.");
        }
        else
        {
            Kv4::Debug::LogErrorf(
                "Trying to show resume session popup, but Chapter def {0} cannot be found. "
                "Skipping.",
                chapterId);
        }
        Cancel();
        return false;
    }
    std::int32_t stage = 0;
    std::int32_t wave = 0;
    saved->Get("currentStage", stage, 0);
    saved->Get("currentWave", wave, 0);
    FE::SetLabel(LabelOf(parts_[kResumeName]), Engine::Format("{0}. {1}", def->id, def->name));
    FE::SetLabel(LabelOf(parts_[kResumeWave]),
                 FE::TextHelper::FormatEndlessText("CURRENT_WAVE", wave + 1));
    FE::SetLabel(LabelOf(parts_[kResumeStage]),
                 FE::TextHelper::FormatEndlessText("CURRENT_STAGE", stage + 1));
    return true;
}

void ResumeSessionPopup::OnConfirmPressed()
{
    // Cleared before the callback, which may hide the popup; OnHidden would otherwise take the
    // hiding for a refusal and run onCancel after a confirmed resume.
    _fallback = false;
    if (_onConfirm)
    {
        _onConfirm();
    }
}

void ResumeSessionPopup::OnCancelPressed()
{
    Cancel();
}

// Shared by the cancel button, a save that cannot be shown and OnHidden. Clearing the flag first
// keeps a callback that hides the popup from running onCancel twice.
void ResumeSessionPopup::Cancel()
{
    _fallback = false;
    if (_onCancel)
    {
        _onCancel();
    }
}

void ResumeSessionPopup::OnHidden()
{
    UIPopup::OnHidden();
    // The flag is still set just when neither button nor an earlier cancel has answered, so this
    // closes the offer as declined.
    if (_fallback && _onCancel)
    {
        Cancel();
    }
}

bool ResumeSessionPopup::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kResumeKeys, paths_, key, value) ||
           UIPopup::SetSceneProperty(key, value);
}

// Each type is registered under its own class name; a rename of the string has to be matched
// wherever a component is named by it.
void RegisterChapterComponentTypes()
{
    Engine::ComponentTypes::Register<ChapterScrollItem>("ChapterScrollItem");
    Engine::ComponentTypes::Register<ChapterInfoPopup>("ChapterInfoPopup");
    Engine::ComponentTypes::Register<ChapterUnlockedPopup>("ChapterUnlockedPopup");
    Engine::ComponentTypes::Register<ResumeSessionPopup>("ResumeSessionPopup");
}
