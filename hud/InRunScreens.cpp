#include "hud/InRunScreens.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/ToolDefs.h"
#include "foundation/Debug.h"
#include "game/EnemyServices.h"
#include "game/GameStateFlow.h"
#include "game/SceneChildren.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Selectables.h"

namespace FE
{
namespace
{
constexpr std::string_view kCardKeys[] = {"card0", "card1", "card2"};
constexpr std::string_view kCollectKey[] = {"collect"};
constexpr std::string_view kRestartKeys[] = {"continue", "giveUp"};
constexpr std::string_view kContinueKey[] = {"continue"};
}  // namespace

// ---- button screens --------------------------------------------------------------------------

void InRunButtonScreen::SetButton(const std::string& path, std::function<void()> onClick)
{
    Engine::GameObject* object = GameFlow::ChildNamed(*this, path);
    UI::Button* button = object != nullptr ? object->GetComponent<UI::Button>() : nullptr;
    if (button == nullptr)
    {
        if (onClick)
        {
            Kv4::Debug::LogErrorf("The screen {0} has no button '{1}'", gameObject()->name(), path);
        }
        return;
    }
    button->onClick.RemoveAllListeners();
    object->SetActive(static_cast<bool>(onClick));
    if (onClick)
    {
        button->onClick.AddListener(std::move(onClick));
    }
}

void InRunButtonScreen::HideAll(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        SetButton(path, nullptr);
    }
}

void InRunButtonScreen::Close()
{
    gameObject()->SetActive(false);
}

bool InRunButtonScreen::TakeName(std::string_view key, std::string_view value,
                                 std::span<const std::string_view> keys,
                                 std::span<std::string> names)
{
    return GameFlow::SetChildName(keys, names, key, value);
}

// ---- tool choice -----------------------------------------------------------------------------

bool ToolChoiceScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return TakeName(key, value, kCardKeys, cards_);
}

void ToolChoiceScreen::Show(
    std::function<void(std::shared_ptr<const Constants::ToolDef>)> onSelected)
{
    onSelected_ = std::move(onSelected);
    HideAll({cards_.begin(), cards_.end()});
    InRunProfile* profile = InRunProfile::Source();
    const GameFlow::HordeInfo* horde = GameFlow::StateFlow::CurrentHorde();
    if (profile == nullptr || horde == nullptr)
    {
        OnHand("no profile or horde to ask for tools", {});
        return;
    }
    const GameFlow::VanOps* van = GameFlow::VanOps::instance();
    const bool vanHealthFull = van == nullptr || van->currentHealth() >= van->maxHealth();
    const Engine::Handle<ToolChoiceScreen> self(this);
    profile->RequestToolsSpin(horde->Id(), horde->CurrentWaveIndex(), vanHealthFull,
                              [self](const std::string& error, std::vector<InRunProfile::Tool> t)
                              {
                                  if (ToolChoiceScreen* screen = self.get())
                                  {
                                      screen->OnHand(error, std::move(t));
                                  }
                              });
}

void ToolChoiceScreen::OnHand(const std::string& error, std::vector<InRunProfile::Tool> tools)
{
    if (!error.empty() || tools.empty())
    {
        Kv4::Debug::LogWarningf("No tool choice this wave ({0})",
                                error.empty() ? std::string("an empty hand") : error);
        Close();
        if (auto done = std::move(onSelected_))
        {
            done(nullptr);
        }
        return;
    }
    hand_ = std::move(tools);
    for (std::size_t i = 0; i < kCards; ++i)
    {
        SetButton(cards_[i], i < hand_.size() ? std::function<void()>([this, i] { Pick(i); })
                                              : std::function<void()>());
    }
}

void ToolChoiceScreen::Pick(std::size_t index)
{
    HideAll({cards_.begin(), cards_.end()});
    const InRunProfile::Tool tool = hand_[index];
    auto done = std::move(onSelected_);
    auto report = [done, tool](bool confirmed)
    {
        if (!confirmed)
        {
            Kv4::Debug::LogWarningf("Tool confirmation failed. Choice: {0}. No Upgrade Available.",
                                    tool.id);
        }
        if (done)
        {
            done(Constants::FindToolById(tool.id, tool.level));
        }
    };
    Close();
    if (InRunProfile* profile = InRunProfile::Source())
    {
        profile->ConfirmToolChoice(GameFlow::StateFlow::ChapterId(),
                                   static_cast<std::int32_t>(index), std::move(report));
    }
    else
    {
        report(false);
    }
}

// ---- wheel -----------------------------------------------------------------------------------

namespace
{
// A prize's amount is the server's: the sum stops at the limits instead of overflowing.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b)
{
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
}  // namespace

bool WheelScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return TakeName(key, value, kCollectKey, std::span<std::string>(&collect_, 1));
}

void WheelScreen::Show(const std::any& wheelDef, int selected,
                       std::function<void(const std::string& outcome)> done)
{
    const InRunProfile* profile = InRunProfile::Source();
    const InRunProfile::WheelPrize prize =
        profile != nullptr ? profile->WheelPrizeOf(wheelDef, selected) : InRunProfile::WheelPrize{};
    if (GameDataManager::HasInstance())
    {
        GameDataManager::ChapterData& run = GameDataManager::instance()->chapterData();
        run.earnedCash = SaturatingAdd(run.earnedCash, prize.cash);
        run.earnedGold = SaturatingAdd(run.earnedGold, prize.gold);
    }
    const std::string outcome = prize.outcome;
    SetButton(collect_,
              [this, outcome, done = std::move(done)]
              {
                  SetButton(collect_, nullptr);
                  Close();
                  if (done)
                  {
                      done(outcome);
                  }
              });
}

// ---- continue offer --------------------------------------------------------------------------

bool RestartScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return TakeName(key, value, kRestartKeys, buttons_);
}

void RestartScreen::Show(std::function<void(GameStateManager::RestartMode)> onModeSelected)
{
    using Mode = GameStateManager::RestartMode;
    onModeSelected_ = std::move(onModeSelected);
    const InRunProfile* profile = InRunProfile::Source();
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    std::function<void()> offer;
    if (profile != nullptr && profile->HasDisabledAds())
    {
        offer = [this] { Confirm(Mode::Continue_Ad); };
    }
    else if (profile != nullptr && chapter && chapter->goldResetCost > 0 &&
             profile->gold() >= chapter->goldResetCost)
    {
        offer = [this, id = chapter->id]
        {
            HideAll({buttons_[0], buttons_[1]});
            const Engine::Handle<RestartScreen> self(this);
            if (InRunProfile* p = InRunProfile::Source())
            {
                p->PayForContinueWithGold(
                    id,
                    [self](bool paid)
                    {
                        if (RestartScreen* screen = self.get())
                        {
                            screen->Confirm(paid ? Mode::Continue_Gold : Mode::Die);
                        }
                    });
            }
        };
    }
    SetButton(buttons_[0], std::move(offer));
    SetButton(buttons_[1], [this] { Confirm(Mode::Die); });
}

void RestartScreen::Confirm(GameStateManager::RestartMode mode)
{
    HideAll({buttons_[0], buttons_[1]});
    Close();
    if (auto done = std::move(onModeSelected_))
    {
        done(mode);
    }
}

// ---- results ---------------------------------------------------------------------------------

bool ResultsScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "waitsForStage")
    {
        waitsForStage_ = value == "true" || value == "1";
        return true;
    }
    return TakeName(key, value, kContinueKey, std::span<std::string>(&continue_, 1));
}

void ResultsScreen::Show(std::function<void()> done)
{
    done_ = std::move(done);
    shown_ = true;
    stageReady_ = false;
    SetButton(continue_, nullptr);
    Offer();
}

void ResultsScreen::SetStageReady()
{
    stageReady_ = true;
    Offer();
}

void ResultsScreen::Offer()
{
    if (!shown_ || (waitsForStage_ && !stageReady_))
    {
        return;
    }
    SetButton(continue_,
              [this]
              {
                  SetButton(continue_, nullptr);
                  shown_ = false;
                  Close();
                  if (auto done = std::move(done_))
                  {
                      done();
                  }
              });
}

void RegisterInRunScreenTypes()
{
    Engine::ComponentTypes::Register<ToolChoiceScreen>("ToolChoiceScreen");
    Engine::ComponentTypes::Register<WheelScreen>("WheelScreen");
    Engine::ComponentTypes::Register<RestartScreen>("RestartScreen");
    Engine::ComponentTypes::Register<ResultsScreen>("ResultsScreen");
}
}  // namespace FE
