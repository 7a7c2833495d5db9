#pragma once
// The menu screen of the Perks state: one grid per perk table, in table order, marked
// completed, current or future. The player buys one draw of the current table with gold,
// choosing the cell, or with cash, getting a cell drawn by the server; the draw is shown on the
// grid (a random draw flashes the other open cells first), a callout names the perk won and,
// when the draw finished the table, a second callout names the rifle it awarded.
//
// The scene gives the parts by child name. PerkGridItem: Icon, Draws, Completed, Highlight (a
// canvas group), a WNXButton on the cell. PerkGrid: Progress, Completed, Future, RifleInfo,
// RifleAwarded, RifleFuture and the cells below Cells. UIPerksScreen: the grids below Grids,
// BuyButtons with Gold (Gold/Price) and Cash (Cash/Price), AllPerksCollected, SelectOverlay,
// BlockingOverlay, Callout (a canvas group with Label and RifleUpgraded), and optionally
// Scroll (a scroll view whose content holds the grids in place of Grids), TotalButton,
// RifleButton and VanButton. PerkInfoPopup: Panel/Name, Panel/Icon, Panel/Description,
// Panel/Buy with Panel/Buy/Price. PerkRewardPopup: Panel/Name, Panel/Icon,
// Panel/Description. ActivePerkItem: Icon, Total, and a canvas group on the row.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Perks.h"
#include "frontend/UIElement.h"
#include "platform/engine/Routine.h"
#include "platform/tween/Tweens.h"

namespace FE
{
class WNXButton;
}
namespace UI
{
class ScrollRect;
}
class UIPerksScreen;

// A row of the player's total of one perk class: the perk's icon and the total's text, dimmed
// while every part of the total is nothing.
class ActivePerkItem final : public Engine::Component
{
public:
    void Configure(const Constants::PerkDef& perkDef);
};

class PerkGridItem final : public Engine::Component
{
public:
    std::int32_t index = 0;
    Constants::PerkTableEntryDefPtr entry;
    std::int32_t numDraws = 0;

    void Configure(std::int32_t cellIndex, Constants::PerkTableEntryDefPtr def,
                   std::int32_t drawsLeft);
    bool completed() const { return numDraws <= 0; }
    // The flash of a random draw's other cells, starting after `delay`.
    void Highlight(float delay);
    // Takes one draw after `delay` + 0.3 s; the last one fades the completed mark in.
    Engine::Routine Select(float delay);

    Engine::Handle<FE::WNXButton> button;
    Engine::Handle<UI::CanvasGroup> highlight;
    Engine::Handle<Engine::GameObject> completedMark;
    Engine::Handle<UI::Text> drawsLabel;
    void FindParts();

private:
    bool partsFound_ = false;
    Engine::Routine DoHighlight(float delay);
    void ShowDraws();
    Engine::RoutineHandle highlightRoutine_;
};

class PerkGrid final : public Engine::Component
{
public:
    std::string tableID;
    std::vector<Engine::Handle<PerkGridItem>> cells;

    void Configure(const std::string& table);
    void UpdateProgress();
    void UpdateCells();
    PerkGridItem* Cell(std::int32_t index) const;
    void FindParts();

private:
    bool partsFound_ = false;
    Engine::Handle<UI::Text> progress_;
    Engine::Handle<Engine::GameObject> completed_, future_, rifleInfo_, rifleAwarded_, rifleFuture_;
};

// What a cell of the perk grids gives, with the gold purchase of that cell while it has draws
// left and the player has the gold.
class PerkInfoPopup final : public Ostrel::UIComponent::UIPopup
{
public:
    Engine::Handle<PerkGridItem> cell;
    Engine::Handle<UIPerksScreen> screen;

    void Configure(PerkGridItem& forCell, UIPerksScreen& onScreen);
    void OnBuyPressed();
    // The buy button goes first, so a closing popup takes no purchase.
    void Hide(bool instant) override;

protected:
    void Awake() override;
};

// A perk won, named and described; its action runs once it has hidden.
class PerkRewardPopup final : public Ostrel::UIComponent::UIPopup
{
public:
    std::function<void()> onHidden;

    void Configure(const Constants::PerkDef& perkDef);
    void OnHidden() override;
};

class UIPerksScreen final : public Ostrel::UIComponent::UIScreen
{
public:
    enum class PerksScreenState : std::int32_t
    {
        Default = 0,
        SelectPerkForGold = 1,
    };

    PerksScreenState state = PerksScreenState::Default;
    std::vector<Engine::Handle<PerkGrid>> grids;
    Engine::Handle<PerkGrid> currentPerkGrid;
    std::string nextRifle;
    float calloutTime = 1.5f;
    float calloutFade = 0.25f;

    void Show(bool instant) override;
    void SetupGrids();
    void UpdateButtons();
    void OnGoldButton();
    void OnGoldCancel();
    void OnCashButton();
    void OnCellPressed(PerkGridItem& cell);
    // The chosen cell bought with gold (from the selection or the cell's popup).
    void BuyWithGold(PerkGridItem& cell);
    // A tap on the callout closes a perk callout at once.
    void OnCalloutQuickClose();
    bool rifleCalloutShowing() const { return rifleCallout_; }
    // The hint on how perks are bought.
    void OnPerkTotalButton();
    void OnRifleButton();
    void OnVanButton();
    // Brings the grid of that table into the scroll view: the first and last by the scroll's
    // ends, the others by moving the content to them; animated over 0.6 s unless `instant`.
    void ScrollToGrid(const std::string& gridId, bool instant);
    Engine::Routine ScrollToGridAfter(float delay, std::string gridId, bool instant);

private:
    void FindParts();
    bool partsFound_ = false;
    void SwitchState(PerksScreenState next);
    void Block(bool block);
    void HandleResult(bool random, const std::string& error,
                      const std::optional<std::int64_t>& drawIndex);
    void ShowError(const std::string& message);
    Engine::Routine PresentRandom(std::int32_t drawn);
    void AfterDraw(std::int32_t drawn);
    void ShowCallout(const std::string& text, bool rifle, std::function<void()> onComplete);
    Engine::Routine RunCallout(std::function<void()> onComplete);
    void RifleCheck();

    std::string previousNextRifle_;
    bool rifleCallout_ = false;
    std::function<void()> perkCalloutOnComplete_;
    Engine::RoutineHandle callout_;
    Engine::Handle<Engine::GameObject> buyButtons_, allPerksCollected_, selectOverlay_,
        blockingOverlay_;
    Engine::Handle<FE::WNXButton> goldButton_, cashButton_;
    Engine::Handle<UI::Text> goldPrice_, cashPrice_, calloutLabel_;
    Engine::Handle<Engine::GameObject> rifleUpgraded_;
    Engine::Handle<UI::CanvasGroup> callout_group_;
    Engine::Handle<UI::ScrollRect> scroll_;
    Tween::Handle scrollTween_;
};
