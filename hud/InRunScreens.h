#pragma once
// The in-run screens a run waits on between waves, as plain button screens: the tool choice
// (a card per offered tool), the wheel's prize, the continue offer and the results screens.
// Each answers the controller only when one of its buttons is pressed, so a run goes on as a
// player taps through it. The profile's commands they send go through `InRunProfile`.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/RunHooks.h"
#include "hud/InRunParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace UI
{
class Button;
}

namespace FE
{
// The player profile's commands and readings the in-run screens use. Installed by the
// profile; while none is, a screen that needs it reports its default at once.
class InRunProfile : public Constants::RunSource<InRunProfile>
{
public:
    struct Tool
    {
        std::string id;
        std::int32_t level = 0;
    };
    using ToolsDone = std::function<void(const std::string& error, std::vector<Tool> tools)>;
    // What the wheel's selected segment gives.
    struct WheelPrize
    {
        std::string outcome = "done";  // a tool prize's id; "done" for cash and gold
        std::int32_t cash = 0;
        std::int32_t gold = 0;
    };

    virtual ~InRunProfile() = default;
    // "request tool choices".
    virtual void RequestToolsSpin(const std::string& hordeId, std::int32_t waveIdx,
                                  bool vanHealthFull, ToolsDone done) = 0;
    // "confirm tool choice" without an upgrade.
    virtual void ConfirmToolChoice(std::int32_t chapterId, std::int32_t choiceIdx,
                                   std::function<void(bool)> done) = 0;
    virtual WheelPrize WheelPrizeOf(const std::any& wheelDef, int selected) const = 0;
    // "pay for continue" with gold.
    virtual void PayForContinueWithGold(std::int32_t chapterId, std::function<void(bool)> done) = 0;
    virtual std::int32_t gold() const = 0;
    virtual bool HasDisabledAds() const = 0;
};

// A screen whose buttons are child objects named in the scene.
class InRunButtonScreen : public Engine::Component
{
public:
protected:
    // Shows the named button with `onClick` as its one action, or hides it (empty action).
    void SetButton(const std::string& path, std::function<void()> onClick);
    void HideAll(const std::vector<std::string>& paths);
    void Close();

    // The scene's names of the buttons, by key.
    bool TakeName(std::string_view key, std::string_view value,
                  std::span<const std::string_view> keys, std::span<std::string> names);
};

// The tool choice: asks the server for a hand and shows one card per tool ("card0" to
// "card2"); a pressed card is confirmed to the server and reported.
class ToolChoiceScreen final : public InRunButtonScreen, public InRunToolChoice
{
public:
    static constexpr std::size_t kCards = 3;
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    void Show(std::function<void(std::shared_ptr<const Constants::ToolDef>)> onSelected) override;

private:
    void OnHand(const std::string& error, std::vector<InRunProfile::Tool> tools);
    void Pick(std::size_t index);

    std::array<std::string, kCards> cards_;
    std::vector<InRunProfile::Tool> hand_;
    std::function<void(std::shared_ptr<const Constants::ToolDef>)> onSelected_;
};

// The wheel's prize: the server has drawn the segment, so the wheel stops as it shows and a
// cash or gold prize goes to the run's earnings at once; "collect" goes on.
class WheelScreen final : public InRunButtonScreen, public InRunWheel
{
public:
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    void Show(const std::any& wheelDef, int selected,
              std::function<void(const std::string& outcome)> done) override;

private:
    std::string collect_;
};

// The continue offer: one way to continue ("continue": free for a player without adverts,
// else for gold at the chapter's price when the player has it) beside "giveUp".
class RestartScreen final : public InRunButtonScreen, public InRunRestart
{
public:
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    void Show(std::function<void(GameStateManager::RestartMode)> onModeSelected) override;

private:
    void Confirm(GameStateManager::RestartMode mode);

    std::array<std::string, 2> buttons_;  // continue, give up
    std::function<void(GameStateManager::RestartMode)> onModeSelected_;
};

// A results screen with one "continue" button; with `waitsForStage` it can be pressed only
// once the next stage has loaded.
class ResultsScreen final : public InRunButtonScreen, public InRunResults
{
public:
    bool SetSceneProperty(std::string_view key, std::string_view value) override;
    void Show(std::function<void()> done) override;
    void SetStageReady() override;

private:
    void Offer();

    std::string continue_;
    bool waitsForStage_ = false;
    bool stageReady_ = false;
    bool shown_ = false;
    std::function<void()> done_;
};

void RegisterInRunScreenTypes();
}  // namespace FE
