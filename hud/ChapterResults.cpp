/*
 * Runs the screen shown when a chapter ends, as a routine that Show starts and that finishes by
 * calling the caller's callback. Showing sets the titles and stars, lets SetUpExperience build the
 * XP animation, has SetUpRewards total the earnings, may offer to double the cash, and then passes
 * on to Campaign for a page about kills turned into time. Button handlers and request answers
 * steer the waiting routine through shared members: _didTap, _didBoostPayout, rewards_ and the
 * running _sequence. SetUpRewards depends on the levels that SetUpExperience works out, so that
 * order is fixed.
 */
#include "hud/ChapterResults.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/GameGlobals.h"
#include "data/Levels.h"
#include "data/PriceFormat.h"
#include "foundation/Debug.h"
#include "frontend/TextHelper.h"
#include "frontend/UIAnimAttention.h"
#include "game/EnemyServices.h"
#include "hud/GameUI.h"
#include "hud/HUDVanHealth.h"
#include "hud/InRunProfile.h"
#include "hud/StageResults.h"
#include "platform/engine/Invariant.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tweener.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace FE
{
namespace
{
// Awake looks its parts up under these same strings, so a part that is added or renamed must be
// changed in both places.
constexpr std::string_view kKeys[] = {"chapterTitle",      "completedTitle",
                                      "progressContainer", "machineGunIcon",
                                      "statStars",         "stars",
                                      "earnedXPLabel",     "levelLabel",
                                      "totalXPLabel",      "levelBar",
                                      "rewardTitleNormal", "rewardTitleMachineGun",
                                      "cashRewardObj",     "goldRewardObj",
                                      "cashRewardAmount",  "goldRewardAmount",
                                      "cashBoostModifier", "boostCashButton",
                                      "boostActiveObj",    "boostNotActiveObj",
                                      "withAds",           "withoutAds",
                                      "bounceEffect",      "zindleContainer",
                                      "zindleKillsAmount", "zindleTimeBonusAmount",
                                      "zindleTimeAmount",  "zindleCampaignCompleted",
                                      "tapToContinue"};

constexpr std::string_view kCashSprite = "<size=70%><sprite=1></size>";
constexpr std::string_view kGoldSprite = "<size=70%><sprite=0></size>";

std::int32_t Required(const Constants::LevelDefPtr& def)
{
    return def ? def->xpRequired : 0;
}

// The definition of that level number, the last one past the top. Levels are found by their
// number, not their row: the table starts at level 1.
Constants::LevelDefPtr LevelOrLast(std::int32_t level)
{
    if (Constants::LevelDefPtr def = Constants::GetLevelDefByLevel(level))
    {
        return def;
    }
    return Constants::LevelDefs.empty() ? nullptr : Constants::LevelDefs.back();
}

float Share(float xp, std::int32_t from, std::int32_t to)
{
    // With bounds 100 and 300, an XP of 150 gives 0.25. Equal or reversed bounds give a full bar
    // instead of a division by zero. The result is not clamped here; UpdateLevelBar does that.
    return to > from ? (xp - static_cast<float>(from)) / static_cast<float>(to - from) : 1.0f;
}

// "x1.5", "x2": one decimal at most.
std::string Modifier(float bonus)
{
    // Rounding comes before the whole-number test, so 2.04 becomes 2 and loses its decimal, while
    // 1.25 becomes 1.3.
    const float rounded = std::round(bonus * 10.0f) / 10.0f;
    if (rounded == std::floor(rounded))
    {
        return "x" + std::to_string(static_cast<long long>(rounded));
    }
    return "x" + Engine::Invariant::ShortestText(rounded);
}

GameDataManager::ChapterData& Run()
{
    return GameDataManager::instance()->chapterData();
}
}  // namespace

bool EndOfChapterScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kKeys, key, value);
}

void EndOfChapterScreen::Awake()
{
    Find("chapterTitle", chapterTitle);
    Find("completedTitle", completedTitle);
    Find("progressContainer", progressContainer);
    Find("machineGunIcon", machineGunIcon);
    Find("statStars", statStars);
    Find("stars", stars);
    Find("earnedXPLabel", earnedXPLabel);
    Find("levelLabel", levelLabel);
    Find("totalXPLabel", totalXPLabel);
    Find("levelBar", levelBar);
    Find("rewardTitleNormal", rewardTitleNormal);
    Find("rewardTitleMachineGun", rewardTitleMachineGun);
    Find("cashRewardObj", cashRewardObj);
    Find("goldRewardObj", goldRewardObj);
    Find("cashRewardAmount", cashRewardAmount);
    Find("goldRewardAmount", goldRewardAmount);
    Find("cashBoostModifier", cashBoostModifier);
    Find("boostCashButton", boostCashButton);
    Find("boostActiveObj", boostActiveObj);
    Find("boostNotActiveObj", boostNotActiveObj);
    Find("withAds", withAds);
    Find("withoutAds", withoutAds);
    Find("bounceEffect", bounceEffect);
    Find("zindleContainer", zindleContainer);
    Find("zindleKillsAmount", zindleKillsAmount);
    Find("zindleTimeBonusAmount", zindleTimeBonusAmount);
    Find("zindleTimeAmount", zindleTimeAmount);
    Find("zindleCampaignCompleted", zindleCampaignCompleted);
    Find("tapToContinue", tapToContinue);
    // The handlers hold a handle rather than a bare pointer and look the screen up at each press,
    // so one that runs after the screen is gone does nothing.
    const Engine::Handle<EndOfChapterScreen> self(this);
    InRunKit::Bind(tapToContinue.get(),
                   [self]
                   {
                       if (EndOfChapterScreen* screen = self.get())
                       {
                           screen->OnTapAnywhere();
                       }
                   });
    // One button: its advert or its ad-free content shows, and so it acts.
    InRunKit::Bind(boostCashButton ? boostCashButton->gameObject() : nullptr,
                   [self]
                   {
                       if (EndOfChapterScreen* screen = self.get())
                       {
                           // Read at the press, not at binding: Showing settles _playerHasAds only
                           // later, once the rewards are known.
                           if (screen->_playerHasAds)
                           {
                               screen->OnDoubleCashButtonPressed();
                           }
                           else
                           {
                               screen->OnAdFreeDoubleCashButtonPressed();
                           }
                       }
                   });
}

bool EndOfChapterScreen::CanShowAd()
{
    return InRunKit::RewardedAvailable(kAdvertPlacement);
}

// ---- labels ----------------------------------------------------------------------------------

void EndOfChapterScreen::UpdateEarnedXP(int xp)
{
    InRunKit::SetText(earnedXPLabel,
                      TextHelper::FormatEndlessText("CHAPTER_END_EARNED_XP", "+", xp));
}

void EndOfChapterScreen::UpdateLevelLabel(int level)
{
    InRunKit::SetText(levelLabel, TextHelper::FormatEndlessText("CHAPTER_END_LEVEL", level));
}

void EndOfChapterScreen::UpdateTotalXPLabel(int xp)
{
    // A negative value is the signal for the top level: SetUpExperience passes -1 once its
    // counting has ended.
    InRunKit::SetText(totalXPLabel,
                      xp < 0 ? TextHelper::GetGeneralText("MAX_LEVEL")
                             : TextHelper::FormatEndlessText("CHAPTER_END_TOTAL_XP", xp));
}

void EndOfChapterScreen::UpdateLevelBar(float pct)
{
    if (UI::Image* bar = levelBar.get())
    {
        bar->SetFillAmount(std::clamp(pct, 0.0f, 1.0f));
    }
}

std::string EndOfChapterScreen::CashText(std::int64_t amount, bool gold) const
{
    const UI::Text* label = (gold ? goldRewardAmount : cashRewardAmount).get();
    const UI::Color colour = label != nullptr ? label->color() : UI::Color(1.0f);
    // The amount comes in as 64 bits because Showing passes a doubled sum; it is cut to the
    // largest 32-bit value before the cast, so it cannot wrap to a negative number. The label's
    // own colour goes to the formatter, with a default when the label is missing.
    return std::string(gold ? kGoldSprite : kCashSprite) +
           Constants::FormatCurrencyNoIcon(
               static_cast<std::int32_t>(std::min<std::int64_t>(amount, INT32_MAX)),
               gold ? Constants::PaymentModel::Gold : Constants::PaymentModel::Cash, colour);
}

// ---- the showing routine ---------------------------------------------------------------------

void EndOfChapterScreen::Show(std::function<void()> callback)
{
    // Held until Showing or Campaign reaches its end, where it is moved out and called. An empty
    // callback is allowed and simply skipped. Calling Show again before that replaces it.
    _callback = std::move(callback);
    gameObject()->SetActive(true);
    StartRoutine(Showing());
}

// Reports the levels before and after the run through its two parameters and leaves the matching
// animation in _sequence. That sequence stays empty when the player starts at the top level or
// earned nothing, as the bar is then set once and does not move.
void EndOfChapterScreen::SetUpExperience(int& levelFrom, int& levelTo)
{
    const auto& run = Run();
    const std::int32_t x0 = run.initialXP;
    const std::int32_t e = run.earnedXP;
    const std::int32_t cap =
        Constants::LevelDefs.empty() ? 0 : Required(Constants::LevelDefs.back());
    // Total XP stops at what the last level requires: with a cap of 5000, 4900 plus 300 ends at
    // 5000. The sum is made in 64 bits so that it cannot overflow before the cap applies.
    const std::int32_t x1 =
        static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(x0) + e, cap));
    const auto def0 = Constants::GetLevelDefByXP(x0);
    const auto def1 = Constants::GetLevelDefByXP(x1);
    levelFrom = def0 ? def0->level : 0;
    levelTo = def1 ? def1->level : levelFrom;
    UpdateEarnedXP(e);
    UpdateLevelLabel(levelFrom);
    UpdateTotalXPLabel(x0);
    // An animation left from an earlier showing would go on writing to the same labels. The new
    // sequence is stored before the early returns, so the waits in Showing and Campaign look at
    // this run's sequence even when it is empty.
    _sequence.Kill();
    Tween::Sequence& seq = Tween::NewSequence();
    _sequence = seq;
    const int maxLevel = Constants::GetMaxLevel();
    if (levelFrom == maxLevel)
    {
        UpdateLevelBar(1.0f);
        return;
    }
    if (e < 1)
    {
        const auto from = Constants::GetLevelDefByLevel(levelFrom);
        UpdateLevelBar(
            Share(static_cast<float>(x0), Required(from), Required(LevelOrLast(levelFrom + 1))));
        return;
    }
    const Engine::Handle<EndOfChapterScreen> self(this);
    // Wraps a step for the tweens so that each update finds the screen through its handle first
    // and is dropped if the screen is gone.
    const auto on = [self](auto step)
    {
        return [self, step](float v)
        {
            if (EndOfChapterScreen* screen = self.get())
            {
                step(*screen, v);
            }
        };
    };
    InRunKit::SetActive(earnedXPLabel
                            ? Engine::Handle<Engine::GameObject>(earnedXPLabel->gameObject())
                            : Engine::Handle<Engine::GameObject>(),
                        true);
    // The earned XP counts down to zero while the total below counts up over the same kXpSeconds,
    // so one seems to flow into the other. The callback then hides the empty label. This count
    // starts from the full earned amount, even where the cap cuts the total.
    seq.Insert(0.0f, Tween::Value(static_cast<float>(e), 0.0f, kXpSeconds,
                                  on([](EndOfChapterScreen& s, float v)
                                     { s.UpdateEarnedXP(static_cast<int>(v)); })));
    seq.InsertCallback(kXpSeconds,
                       [self]
                       {
                           if (EndOfChapterScreen* s = self.get(); s != nullptr && s->earnedXPLabel)
                           {
                               s->earnedXPLabel->gameObject()->SetActive(false);
                           }
                       });
    seq.Insert(0.0f, Tween::Value(static_cast<float>(x0), static_cast<float>(x1), kXpSeconds,
                                  on([](EndOfChapterScreen& s, float v)
                                     { s.UpdateTotalXPLabel(static_cast<int>(v)); })));
    // Each level from levelFrom through levelTo gets an equal share of the time, however unequal
    // their XP: going from 3 to 5 makes three steps of a third of kXpSeconds each.
    const int steps = levelTo - levelFrom + 1;
    const float d = kXpSeconds / static_cast<float>(steps);
    float b = static_cast<float>(x0);
    bool reachedMax = false;
    for (int k = 0; k < steps; ++k)
    {
        const auto level = Constants::GetLevelDefByLevel(levelFrom + k);
        const int shown = level ? level->level : levelFrom + k;
        seq.InsertCallback(d * static_cast<float>(k),
                           [self, shown]
                           {
                               if (EndOfChapterScreen* s = self.get())
                               {
                                   s->UpdateLevelLabel(shown);
                               }
                           });
        // The top level has no next threshold to fill towards, so it gets its label but no bar
        // tween, and the bar stays as the step before left it.
        if (shown == maxLevel)
        {
            reachedMax = true;
            continue;
        }
        const auto next = LevelOrLast(levelFrom + k + 1);
        const std::int32_t from = Required(level);
        const std::int32_t to = Required(next);
        // Here b is the XP at which this step's bar starts: the initial XP first, then each
        // threshold passed. Say levels 3 to 6 require 100, 200, 400 and 800, and XP goes from 150
        // to 500. Level 3 fills from 0.5 to 1, level 4 from 0 to 1, and level 5 from 0 to 0.25,
        // because min() stops the last step at the XP reached.
        const float start = Share(b, from, to);
        const float end = Share(static_cast<float>(std::min(x1, to)), from, to);
        seq.Insert(d * static_cast<float>(k),
                   Tween::Value(start, end, d,
                                on([](EndOfChapterScreen& s, float v) { s.UpdateLevelBar(v); })));
        b = static_cast<float>(to);
    }
    if (reachedMax)
    {
        // Appended, not inserted, so that it runs after the total has finished counting; any
        // earlier, the next tween update would write the number back over the text.
        seq.AppendCallback(
            [self]
            {
                if (EndOfChapterScreen* s = self.get())
                {
                    s->UpdateTotalXPLabel(-1);
                }
            });
    }
}

bool EndOfChapterScreen::SetUpRewards(int levelFrom, int levelTo)
{
    const InRunProfile* profile = InRunProfile::Source();
    const auto& run = Run();
    const bool doubleCash = profile != nullptr && profile->HasDoubleCashEnabled();
    const float bonus = doubleCash ? profile->GetDoubleCashCurrentBonus() : 1.0f;
    // The totals are a member and survive from one showing to the next, so without this the old
    // level rewards would still be in them.
    rewards_.clear();
    // The boosted cash is rounded down: 101 with a bonus of 1.5 is 151.5 and pays 151. Without the
    // boost the earned cash is taken as it is.
    rewards_["cash"] =
        doubleCash ? static_cast<std::int32_t>(std::floor(run.earnedCash * bonus)) : run.earnedCash;
    rewards_["gold"] = run.earnedGold;
    rewards_["perkoins"] = levelTo - levelFrom;
    // Starts one above levelFrom, since that level was reached before this run: going from 3 to 5
    // adds the rewards of 4 and 5. Cash and gold are read only after the loop, so that whatever it
    // adds to them is shown.
    for (int reached = levelFrom + 1; reached <= levelTo; ++reached)
    {
        if (const auto level = Constants::GetLevelDefByLevel(reached))
        {
            Constants::AddLevelRewards(level->rewardString, rewards_);
        }
    }
    const std::int32_t cash = rewards_["cash"];
    const std::int32_t gold = rewards_["gold"];
    InRunKit::SetActive(cashRewardObj, cash > 0);
    InRunKit::SetActive(goldRewardObj, gold > 0);
    InRunKit::SetText(cashRewardAmount, CashText(cash, false));
    InRunKit::SetText(goldRewardAmount, CashText(gold, true));
    if (UI::Text* modifier = cashBoostModifier.get())
    {
        modifier->gameObject()->SetActive(doubleCash);
        modifier->SetText(Modifier(bonus));
    }
    const bool turret = GameDataManager::gameMode() == GameMode::VanTurret;
    InRunKit::SetActive(rewardTitleNormal, !turret);
    InRunKit::SetActive(rewardTitleMachineGun, turret);
    // Only cash and gold count here. A level gained without either still gives false, and Showing
    // then skips the tap wait and the interstitial.
    return cash > 0 || gold > 0;
}

Engine::Routine EndOfChapterScreen::Showing()
{
    _didTap = false;
    _didBoostPayout = false;
    InRunKit::SetActive(progressContainer, true);
    InRunKit::SetActive(zindleContainer, false);
    InRunKit::SetActive(tapToContinue, false);
    InRunKit::SetInteractable(boostCashButton, false);
    ShowBoostButton(false);
    InRunKit::SetActive(withAds, false);
    InRunKit::SetActive(withoutAds, false);
    const InRunProfile* profile = InRunProfile::Source();
    const GameFlow::VanOps* van = GameFlow::VanOps::instance();
    // A missing van counts as alive, which selects the completed titles and the star count of a
    // survivor.
    const bool vanDead = van != nullptr && van->currentHealth() < 1;
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    if (chapter && chapter->specialMission)
    {
        InRunKit::SetText(
            chapterTitle,
            TextHelper::GetEndlessText(vanDead ? "MISSION_END_COMPLETE" : "MISSION_COMPLETE_TOP"));
        InRunKit::SetText(completedTitle,
                          TextHelper::GetEndlessText(vanDead ? "MISSION_END_INCOMPLETE"
                                                             : "MISSION_COMPLETE_BOTTOM"));
    }
    else
    {
        InRunKit::SetText(chapterTitle, TextHelper::FormatEndlessText("CHAPTER_END_TITLE",
                                                                      chapter ? chapter->id : 0));
        InRunKit::SetText(completedTitle,
                          TextHelper::GetEndlessText(vanDead ? "CHAPTER_END_INCOMPLETE"
                                                             : "CHAPTER_END_COMPLETE"));
    }
    const bool turret = GameDataManager::gameMode() == GameMode::VanTurret;
    InRunKit::SetActive(machineGunIcon, turret);
    InRunKit::SetActive(statStars, !turret);
    stars_ = 0;
    if (!turret)
    {
        stars_ = profile != nullptr ? profile->GetCurrentStarsForVanHp(!vanDead) : 0;
        if (UIProgressStars* row = stars.get())
        {
            row->SetStars(stars_);
        }
    }
    const auto& run = Run();
    // Taken before the routine first waits and passed on to Campaign as a plain number, so later
    // changes to the run data do not affect that page.
    const int kills = run.totalHeadKills + run.totalBodyKills + run.totalGadgetKills;

    int levelFrom = 0;
    int levelTo = 0;
    SetUpExperience(levelFrom, levelTo);
    // A player who was already at the top level takes a short way out: one tap wait and the
    // callback, without rewards, offer or campaign page.
    if (levelFrom == Constants::GetMaxLevel())
    {
        co_await TapWait(tapToContinue, &_sequence, &_didTap);
        // Moved into a local before the call, because the callback may call Show again. That would
        // assign a new _callback, which must not replace the function while it is still running.
        if (auto done = std::move(_callback))
        {
            done();
        }
        co_return;
    }
    const bool hasRewards = SetUpRewards(levelFrom, levelTo);
    // Without a profile the player counts as one who sees adverts, so the offer below then depends
    // on CanShowAd alone, besides the cash.
    _playerHasAds = profile == nullptr || !profile->HasDisabledAds();
    const std::int32_t cash = rewards_["cash"];
    // A player with adverts gets the offer only when one is ready, and an ad-free player gets it
    // regardless. With no cash there is nothing to double.
    if ((CanShowAd() || !_playerHasAds) && cash >= 1)
    {
        ShowBoostButton(true);
        InRunKit::SetActive(withAds, _playerHasAds);
        InRunKit::SetActive(withoutAds, !_playerHasAds);
        InRunKit::SetActive(boostActiveObj, false);
        InRunKit::SetActive(boostNotActiveObj, true);
        // Prepared now and kept, so that OnDoubleCashAnswer can put it in the label when the
        // request succeeds. The factor is applied in 64 bits, and CashText does the capping.
        boostedCashAmount = CashText(static_cast<std::int64_t>(cash) * 2, false);
        InRunKit::SetInteractable(boostCashButton, true);
        // The offer stands alone for this long: tapToContinue was switched off at the start and is
        // handed to TapWait only afterwards.
        co_await Engine::WaitForSeconds{kOfferWait};
    }
    if (hasRewards)
    {
        co_await TapWait(tapToContinue, &_sequence, &_didTap);
        GameUI* ui = GameUI::instance();
        // Checked after the tap wait, since the answer that sets _didBoostPayout can arrive during
        // it. A player whose cash was doubled is spared this advert. Its routine is awaited, so
        // the campaign page does not start underneath it.
        if (_playerHasAds && !_didBoostPayout && chapter && chapter->eorInsterstitial &&
            ui != nullptr)
        {
            const Engine::RoutineHandle advert =
                ui->TryShowInterstitial(std::string(kInterstitialPlacement), nullptr);
            co_await advert;
        }
    }
    co_await Campaign(kills);
}

Engine::Routine EndOfChapterScreen::Campaign(int kills)
{
    const InRunProfile* profile = InRunProfile::Source();
    if (profile == nullptr || !profile->IsZindleCampaignActive())
    {
        if (auto done = std::move(_callback))
        {
            done();
        }
        co_return;
    }
    // Hidden until the count below has ended. LateUpdate does its work only while this label is
    // active, so hiding it also holds back the countdown and the completed notice.
    InRunKit::SetActive(zindleTimeAmount
                            ? Engine::Handle<Engine::GameObject>(zindleTimeAmount->gameObject())
                            : Engine::Handle<Engine::GameObject>(),
                        false);
    InRunKit::SetActive(zindleCampaignCompleted ? Engine::Handle<Engine::GameObject>(
                                                      zindleCampaignCompleted->gameObject())
                                                : Engine::Handle<Engine::GameObject>(),
                        false);
    InRunKit::SetText(zindleKillsAmount, std::to_string(kills));
    // The product is in seconds, which asTime rounds down and turns into milliseconds. At 5
    // seconds per kill, 12 kills give 60 seconds, or 60000 ms; a tween value of 59.9 on the way
    // there shows as 59.
    const float bonus =
        static_cast<float>(Constants::GameGlobals::zindlePerKillTimeReduction) * kills;
    const auto asTime = [](float seconds)
    {
        return TextHelper::FormatTimer(
            std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(seconds)) * 1000),
            false);
    };
    InRunKit::SetText(zindleTimeBonusAmount, asTime(bonus));
    InRunKit::SetActive(progressContainer, false);
    InRunKit::SetActive(zindleContainer, true);
    // The XP animation may still be running here, for instance when there were no rewards and so
    // no tap wait. It has to end before _sequence is replaced below.
    co_await Engine::WaitWhile{[this] { return _sequence.IsActive(); }};
    const Engine::Handle<EndOfChapterScreen> self(this);
    Tween::Sequence& seq = Tween::NewSequence();
    // Appended parts play one after another: the kills run down to zero, then the time bonus
    // climbs from zero, and last the remaining time appears.
    seq.Append(Tween::Value(static_cast<float>(kills), 0.0f, kCampaignStepSeconds,
                            [self](float v)
                            {
                                if (EndOfChapterScreen* s = self.get())
                                {
                                    InRunKit::SetText(
                                        s->zindleKillsAmount,
                                        std::to_string(static_cast<int>(std::floor(v))));
                                }
                            }));
    seq.Append(Tween::Value(0.0f, bonus, kCampaignStepSeconds,
                            [self, asTime](float v)
                            {
                                if (EndOfChapterScreen* s = self.get())
                                {
                                    InRunKit::SetText(s->zindleTimeBonusAmount, asTime(v));
                                }
                            }));
    seq.AppendCallback(
        [self]
        {
            if (EndOfChapterScreen* s = self.get(); s != nullptr && s->zindleTimeAmount)
            {
                s->zindleTimeAmount->gameObject()->SetActive(true);
            }
        });
    // Stored so that the tap wait below is given this animation and not the finished XP one.
    _sequence = seq;
    co_await TapWait(tapToContinue, &_sequence, &_didTap);
    if (auto done = std::move(_callback))
    {
        done();
    }
}

void EndOfChapterScreen::LateUpdate()
{
    UI::Text* time = zindleTimeAmount.get();
    const InRunProfile* profile = InRunProfile::Source();
    if (time == nullptr || !time->gameObject()->activeInHierarchy() || profile == nullptr)
    {
        return;
    }
    if (profile->IsActiveZindleCampaignComplete())
    {
        // Hiding the label makes the activity test above return early from the next frame on, so
        // the change to the completed notice happens once.
        time->gameObject()->SetActive(false);
        if (zindleCampaignCompleted)
        {
            zindleCampaignCompleted->gameObject()->SetActive(true);
        }
        return;
    }
    time->SetText(
        TextHelper::FormatZindleText("ZINDLE_BUTTON_TEXT_ACTIVE_TIME",
                                     TextHelper::FormatTimer(profile->ZindleTimeLeft(), false)));
}

// ---- taps and the double cash ----------------------------------------------------------------

void EndOfChapterScreen::ShowBoostButton(bool show)
{
    if (UI::Button* button = boostCashButton.get())
    {
        HudParts::SetActive(button->gameObject(), show);
    }
}

void EndOfChapterScreen::OnTapAnywhere()
{
    // The waiting routine watches this flag through the pointer given to TapWait, and both cash
    // handlers refuse to start once it is set. Disabling the button shows the player that the
    // offer is over.
    _didTap = true;
    InRunKit::SetInteractable(boostCashButton, false);
}

void EndOfChapterScreen::OnDoubleCashButtonPressed()
{
    if (_didTap)
    {
        return;
    }
    // Disabled before anything else so that a second press cannot start a second advert. If no
    // advert is ready after all, the button stays off, and tapToContinue is left as it was.
    InRunKit::SetInteractable(boostCashButton, false);
    if (!CanShowAd())
    {
        return;
    }
    // Keeps a tap from ending the wait while the advert plays. It is switched on again when the
    // advert was not watched to the end, or by OnDoubleCashAnswer.
    InRunKit::SetActive(tapToContinue, false);
    const Engine::Handle<EndOfChapterScreen> self(this);
    InRunKit::PlayRewarded(std::string(kAdvertPlacement),
                           [self](bool watched)
                           {
                               EndOfChapterScreen* screen = self.get();
                               if (screen == nullptr)
                               {
                                   return;
                               }
                               if (!watched)
                               {
                                   InRunKit::SetActive(screen->tapToContinue, true);
                                   // An unwatched advert costs the player nothing: the offer opens
                                   // again, provided another advert is ready.
                                   InRunKit::SetInteractable(screen->boostCashButton, CanShowAd());
                                   return;
                               }
                               if (InRunProfile* profile = InRunProfile::Source())
                               {
                                   profile->RequestDoubleCashBonusAtGameEnd(
                                       [self](bool success, std::int32_t totalCash)
                                       {
                                           if (EndOfChapterScreen* s = self.get())
                                           {
                                               s->OnDoubleCashAnswer(success, totalCash, false);
                                           }
                                       });
                               }
                           });
}

void EndOfChapterScreen::OnAdFreeDoubleCashButtonPressed()
{
    InRunProfile* profile = InRunProfile::Source();
    if (_didTap || profile == nullptr)
    {
        return;
    }
    InRunKit::SetInteractable(boostCashButton, false);
    InRunKit::SetActive(tapToContinue, false);
    // No advert covers the wait for the answer here, so a modal does. Passing true for hideBusy
    // below makes OnDoubleCashAnswer take it down again.
    if (GameUI* ui = GameUI::instance())
    {
        ui->ShowCommunicatingModal();
    }
    const Engine::Handle<EndOfChapterScreen> self(this);
    profile->RequestDoubleCashBonusAtGameEnd(
        [self](bool success, std::int32_t totalCash)
        {
            if (EndOfChapterScreen* s = self.get())
            {
                s->OnDoubleCashAnswer(success, totalCash, true);
            }
        });
}

// Both ways of asking for double cash end here. On failure the cash and its label stay as they
// were and the boost button stays disabled, but the player can tap on.
void EndOfChapterScreen::OnDoubleCashAnswer(bool success, std::int32_t totalCash, bool hideBusy)
{
    InRunKit::SetActive(tapToContinue, true);
    if (success)
    {
        _didBoostPayout = true;
        InRunKit::SetActive(boostActiveObj, true);
        InRunKit::SetActive(boostNotActiveObj, false);
        if (auto* bounce = bounceEffect.get())
        {
            bounce->PlayOnce();
        }
        InRunKit::SetText(cashRewardAmount, boostedCashAmount);
        // Doubled in 64 bits and capped like the label's text: 1,500,000,000 would become
        // 3,000,000,000 and is held at 2,147,483,647.
        rewards_["cash"] = static_cast<std::int32_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(rewards_["cash"]) * 2, INT32_MAX));
        if (totalCash > 0)
        {
            if (InRunProfile* profile = InRunProfile::Source())
            {
                profile->ReportGetCurrency("Cash", totalCash, "chapter end cash double");
            }
        }
    }
    if (hideBusy)
    {
        if (GameUI* ui = GameUI::instance())
        {
            ui->HideCommunicatingModal();
        }
    }
}
}  // namespace FE
