/*
 * Shows the perk tables as grids, sells single draws for gold or cash and plays the result. A
 * purchase goes out through the profile's dataset and blocks input; the reply enters HandleResult,
 * which either shows an error or leads to AfterDraw, the perk callout and RifleCheck, which sets
 * the grids up again. Cash draws first pass through PresentRandom, while for gold the player picks
 * the cell. One position ties the data together: a cell's index is also that of its table entry,
 * its draws left and the draw in the reply.
 */
#include "frontend/UIPerksScreen.h"

#include <algorithm>

#include "data/GameGlobals.h"
#include "data/PriceFormat.h"
#include "foundation/ArrayEx.h"
#include "foundation/Debug.h"
#include "foundation/Json.h"
#include "frontend/Core.h"
#include "frontend/SmallPopups.h"
#include "frontend/TextHelper.h"
#include "frontend/UIController.h"
#include "frontend/WNXButton.h"
#include "game/RifleSeries.h"
#include "game/SceneChildren.h"
#include "meta/MetaAnalytics.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UITweens.h"

namespace
{
using Ostrel::UIComponent::UIController;
// Step and fade are equally long, so with the 0.01 s hold in DoHighlight one cell has nearly faded
// when the next lights up: the starts are at 0, 0.2, 0.4 s and so on.
constexpr float kHighlightStep = 0.2f;
constexpr float kHighlightFade = 0.2f;
constexpr float kSelectDelay = 0.3f;
constexpr float kCompletedFade = 0.3f;
constexpr float kScrollTime = 0.6f;
constexpr float kShowScrollDelay = 0.1f;
const Constants::Colour kYellow{1, 0.85f, 0, 1};
const Constants::Colour kRed{1, 0.2f, 0.2f, 1};
const Constants::Colour kGreen{0.2f, 1, 0.2f, 1};

// Overwrites out in every case: a missing child or component leaves it null, so callers test the
// handle before use. A GameObject is the child itself and needs no component lookup.
template <class T>
void Find(const Engine::Component& c, const char* path, Engine::Handle<T>& out)
{
    Engine::GameObject* object = GameFlow::ChildNamed(c, path);
    if constexpr (std::is_same_v<T, Engine::GameObject>)
    {
        out = object;
    }
    else
    {
        out = object != nullptr ? object->GetComponent<T>() : nullptr;
    }
}

// A null handle is passed over, so a scene that lacks one of these parts still works.
void SetActive(const Engine::Handle<Engine::GameObject>& object, bool active)
{
    if (Engine::GameObject* o = object.get())
    {
        o->SetActive(active);
    }
}

void SetText(const Engine::Handle<UI::Text>& label, std::string text)
{
    if (UI::Text* l = label.get())
    {
        l->SetText(std::move(text));
    }
}

// Null without a profile or when the lookup finds no table. Callers test for that, and for an
// empty table before they read front(), whose prices stand for the whole table.
const Constants::DefList<Constants::PerkTableEntryDef>* CurrentTable()
{
    const PlayerProfile* p = PlayerProfile::instance();
    return p != nullptr ? Constants::FindPerkTable(p->perkTableID) : nullptr;
}

// Pairs the draws left with the table they belong to, since perkTableDraws describes the player's
// current table alone.
Constants::PerkDraws PlayerDraws()
{
    const PlayerProfile* p = PlayerProfile::instance();
    return p != nullptr ? Constants::PerkDraws{p->perkTableID, p->perkTableDraws}
                        : Constants::PerkDraws{};
}

// The image stays hidden until the sprite of that name has come; no name, no load.
void LoadIcon(const Engine::Handle<UI::Image>& image, const std::string& name)
{
    UI::Image* icon = image.get();
    FE::Core* core = FE::Core::instance();
    if (icon == nullptr)
    {
        return;
    }
    // Switched off before the load starts, so a reused image does not show its former sprite in
    // the meantime. With an empty name or no core it simply stays off.
    icon->SetEnabled(false);
    if (name.empty() || core == nullptr)
    {
        return;
    }
    // The callback holds a handle and not the raw pointer, and asks it again on arrival, because
    // the image may be gone by then. A null sprite leaves the image hidden.
    core->LoadSprite(name,
                     [image](const std::string&, UI::Sprite* sprite)
                     {
                         if (UI::Image* i = image.get(); i != nullptr && sprite != nullptr)
                         {
                             i->SetSprite(sprite);
                             i->SetEnabled(true);
                         }
                     });
}

// Adds a listener on each call and removes none, so it must run once per button; a second call
// would make one press act twice.
template <class F>
void BindClick(const Engine::Component& c, const char* path, F action)
{
    Engine::Handle<FE::WNXButton> button;
    Find(c, path, button);
    if (FE::WNXButton* b = button.get())
    {
        b->onClick.AddListener(std::move(action));
    }
}

// The table's first entry names the rifle for the whole table. The result is empty when there is
// no such table, it has no entries, or the rifle ID is not found, and RifleCheck takes an empty
// result as no rifle to award.
std::string TableRifle(const std::string& tableID)
{
    const auto* table = Constants::FindPerkTable(tableID);
    return table != nullptr && !table->empty() &&
                   Constants::FindSniperRifle(table->front()->rifleID, 0)
               ? table->front()->rifleID
               : std::string();
}
}  // namespace

// ---- ActivePerkItem ------------------------------------------------------------------------

// The parts are looked up on each call: a row copied from a template must not keep the
// template's.
void ActivePerkItem::Configure(const Constants::PerkDef& perkDef)
{
    Engine::Handle<UI::Image> icon;
    Engine::Handle<UI::Text> total;
    Find(*this, "Icon", icon);
    Find(*this, "Total", total);
    LoadIcon(icon, perkDef.iconName);
    PlayerProfile* p = PlayerProfile::instance();
    // Without a profile the array is empty, so the label is formatted without arguments and the
    // row is dimmed below.
    const std::vector<float> values = p != nullptr
                                          ? p->GetPerkTotalAsArray(perkDef.perkClass, false, true)
                                          : std::vector<float>{};
    const std::vector<Engine::FormatArg> args(values.begin(), values.end());
    if (UI::Text* label = total.get())
    {
        FE::TextHelper::FormatEndlessText(*label, perkDef.totalKey, FE::TextHelper::Args(args));
    }
    // One positive total is enough for full opacity: {0, 2.5} gives 1, while {0, 0} or an empty
    // array gives 0.33.
    if (UI::CanvasGroup* fader = gameObject()->GetComponent<UI::CanvasGroup>())
    {
        fader->alpha =
            std::any_of(values.begin(), values.end(), [](float v) { return v > 0; }) ? 1 : 0.33f;
    }
}

// ---- PerkInfoPopup and PerkRewardPopup ------------------------------------------------------

void PerkInfoPopup::Awake()
{
    UIPopup::Awake();
    // The click handlers live in the buttons, so they hold a handle to the popup and check it on
    // each press.
    const Engine::Handle<PerkInfoPopup> self(this);
    BindClick(*this, "Panel/Buy",
              [self]
              {
                  if (PerkInfoPopup* popup = self.get())
                  {
                      popup->OnBuyPressed();
                  }
              });
    BindClick(*this, "Panel/Close",
              []
              {
                  if (UIController* menu = UIController::instance())
                  {
                      menu->HidePopup();
                  }
              });
}

// Ties the popup to one cell and to the screen that will do the buying. It has to run before the
// popup is shown, because OnBuyPressed works on the stored cell and screen, and it also brings
// back the buy button that OnBuyPressed and Hide switch off.
void PerkInfoPopup::Configure(PerkGridItem& forCell, UIPerksScreen& onScreen)
{
    cell = &forCell;
    screen = &onScreen;
    const Constants::PerkDefPtr perk = forCell.entry ? forCell.entry->perk : nullptr;
    Engine::Handle<UI::Text> name, description, price;
    Engine::Handle<UI::Image> icon;
    Engine::Handle<FE::WNXButton> buy;
    Find(*this, "Panel/Name", name);
    Find(*this, "Panel/Description", description);
    Find(*this, "Panel/Buy/Price", price);
    Find(*this, "Panel/Icon", icon);
    Find(*this, "Panel/Buy", buy);
    if (UI::Text* label = name.get())
    {
        FE::TextHelper::FormatEndlessText(*label, "PERK_STAT_INCREASE");
    }
    SetText(description, perk ? perk->description() : std::string());
    LoadIcon(icon, perk ? perk->iconName : std::string());
    const PlayerProfile* p = PlayerProfile::instance();
    const auto* table = CurrentTable();
    // The price comes from the first entry of the player's current table, not from the pressed
    // cell's own entry; UpdateButtons reads the same one, so popup and screen show the same gold
    // price.
    const std::int32_t goldPrice =
        table != nullptr && !table->empty() ? table->front()->goldPrice : 0;
    // The buy button is hidden, not just greyed out, when the cell is completed, there is no
    // profile or the gold falls short. With a price of 3, a player with 2 gold sees no button and
    // one with 3 does.
    const bool canBuy = !forCell.completed() && p != nullptr && p->gold >= goldPrice;
    if (FE::WNXButton* b = buy.get())
    {
        b->gameObject()->SetActive(canBuy);
        b->SetInteractable(canBuy);
    }
    SetText(price, Constants::FormatCurrency(goldPrice, Constants::PaymentModel::Gold,
                                             Constants::Colour{1, 1, 1, 1}));
}

void PerkInfoPopup::OnBuyPressed()
{
    Engine::Handle<FE::WNXButton> buy;
    Find(*this, "Panel/Buy", buy);
    if (FE::WNXButton* b = buy.get())
    {
        // Disabled before the request goes out, so a second press cannot send another one. The
        // popup stays open until the reply, when HandleResult hides it.
        b->SetInteractable(false);
    }
    if (UIPerksScreen* s = screen.get(); s != nullptr && cell)
    {
        s->BuyWithGold(*cell.get());
    }
}

void PerkInfoPopup::Hide(bool instant)
{
    Engine::Handle<Engine::GameObject> buy;
    Find(*this, "Panel/Buy", buy);
    // The button goes before the base class starts to hide the popup, so it cannot be pressed on
    // the way out. The next Configure decides afresh whether it shows.
    SetActive(buy, false);
    UIPopup::Hide(instant);
}

void PerkRewardPopup::Configure(const Constants::PerkDef& perkDef)
{
    Engine::Handle<UI::Text> name, description;
    Engine::Handle<UI::Image> icon;
    Find(*this, "Panel/Name", name);
    Find(*this, "Panel/Description", description);
    Find(*this, "Panel/Icon", icon);
    SetText(name, perkDef.name());
    SetText(description, perkDef.description());
    // An empty icon name leaves the image as it stands, unlike in PerkInfoPopup, where LoadIcon is
    // called with the empty name and hides it.
    if (!perkDef.iconName.empty())
    {
        LoadIcon(icon, perkDef.iconName);
    }
}

// The callback runs after the base class has finished its part. It is not cleared here, so it runs
// again at the next hide unless its owner replaces it.
void PerkRewardPopup::OnHidden()
{
    UIPopup::OnHidden();
    if (onHidden)
    {
        onHidden();
    }
}

// ---- PerkGridItem --------------------------------------------------------------------------

// The parts are looked up when first needed: a scene adds the children's components after
// the parent's.
void PerkGridItem::FindParts()
{
    if (partsFound_)
    {
        return;
    }
    partsFound_ = true;
    Find(*this, "Highlight", highlight);
    Find(*this, "Completed", completedMark);
    Find(*this, "Draws", drawsLabel);
    button = gameObject()->GetComponent<FE::WNXButton>();
}

// Puts the cell in a resting state for one table entry. The entry must not be null, since its ID
// is read for the button; UpdateCells passes only entries that have a perk and a positive count.
void PerkGridItem::Configure(std::int32_t cellIndex, Constants::PerkTableEntryDefPtr def,
                             std::int32_t drawsLeft)
{
    FindParts();
    index = cellIndex;
    entry = std::move(def);
    // The entry and the draws left are set before the mark and the label, because ShowDraws works
    // out its numbers from both.
    numDraws = drawsLeft;
    if (UI::CanvasGroup* h = highlight.get())
    {
        h->gameObject()->SetActive(false);
    }
    SetActive(completedMark, completed());
    ShowDraws();
    if (FE::WNXButton* b = button.get())
    {
        b->buttonExtra = Engine::Format("table:{0} perk:{1}", entry->id,
                                        entry->perk ? entry->perk->id : std::string());
    }
}

// Turns draws left into draws made: a count of 5 with 3 left shows 2 of 5. The clamps keep the
// first number between 0 and the count, so a negative number of draws left still shows 5 of 5.
void PerkGridItem::ShowDraws()
{
    if (UI::Text* label = drawsLabel.get())
    {
        const std::int32_t count = entry ? entry->count : 0;
        FE::TextHelper::FormatEndlessText(*label, "PERK_ITEM_NUM_DRAWS",
                                          std::min(count, std::max(0, count - numDraws)), count);
    }
}

void PerkGridItem::Highlight(float delay)
{
    // A flash still waiting or fading is stopped first; two routines at once would both write the
    // same alpha.
    StopRoutine(highlightRoutine_);
    highlightRoutine_ = StartRoutine(DoHighlight(delay));
}

Engine::Routine PerkGridItem::DoHighlight(float delay)
{
    if (UI::CanvasGroup* h = highlight.get())
    {
        h->gameObject()->SetActive(false);
    }
    if (delay > 0)
    {
        co_await Engine::WaitForSeconds{delay};
    }
    Kv4::Debug::Infof("perks: highlight cell {0} at {1} s", index, Engine::Time::time());
    if (UI::CanvasGroup* h = highlight.get())
    {
        h->alpha = 1;
        h->gameObject()->SetActive(true);
    }
    co_await Engine::WaitForSeconds{0.01f};
    for (float t = 0; t < kHighlightFade; t += Engine::Time::deltaTime())
    {
        if (UI::CanvasGroup* h = highlight.get())
        {
            h->alpha = 1 - t / kHighlightFade;
        }
        co_await Engine::NextFrame{};
    }
    if (UI::CanvasGroup* h = highlight.get())
    {
        h->gameObject()->SetActive(false);
    }
}

// Plays the drawn cell's turn and changes just what is shown: it takes one off the local count,
// and AfterDraw later sets the cell from the profile. A caller that awaits it goes on once the
// completed mark has faded in.
Engine::Routine PerkGridItem::Select(float delay)
{
    // Read before the wait, while the count still shows the draws from before the purchase: 1 left
    // means this draw completes the cell.
    const bool last = numDraws == 1;
    co_await Engine::WaitForSeconds{delay + kSelectDelay};
    Kv4::Debug::Infof("perks: select cell {0} at {1} s", index, Engine::Time::time());
    numDraws = std::max(0, numDraws - 1);
    ShowDraws();
    if (last)
    {
        SetActive(completedMark, true);
        UI::CanvasGroup* fader =
            completedMark ? completedMark->GetComponent<UI::CanvasGroup>() : nullptr;
        // Without a CanvasGroup on the mark the loop is skipped and the mark appears at once.
        for (float t = 0; fader != nullptr && t < kCompletedFade; t += Engine::Time::deltaTime())
        {
            fader->alpha = t / kCompletedFade;
            co_await Engine::NextFrame{};
        }
        if (fader != nullptr)
        {
            fader->alpha = 1;
        }
    }
}

// ---- PerkGrid ------------------------------------------------------------------------------

void PerkGrid::FindParts()
{
    if (partsFound_)
    {
        return;
    }
    partsFound_ = true;
    Find(*this, "Progress", progress_);
    Find(*this, "Completed", completed_);
    Find(*this, "Future", future_);
    Find(*this, "RifleInfo", rifleInfo_);
    Find(*this, "RifleAwarded", rifleAwarded_);
    Find(*this, "RifleFuture", rifleFuture_);
    cells.clear();
    if (Engine::GameObject* holder = GameFlow::ChildNamed(*this, "Cells"))
    {
        for (std::size_t i = 0; i < holder->transform()->childCount(); ++i)
        {
            Engine::Transform* child = holder->transform()->GetChild(i);
            if (PerkGridItem* cell = child->gameObject()->GetComponent<PerkGridItem>())
            {
                cells.emplace_back(cell);
            }
        }
    }
}

// Any index outside the list gives null, and so does a cell that has been destroyed, so an index
// from the server can be passed straight in.
PerkGridItem* PerkGrid::Cell(std::int32_t index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < cells.size()
               ? cells[static_cast<std::size_t>(index)].get()
               : nullptr;
}

// The table ID is stored first because both updates read it. AfterDraw calls the same two updates
// alone to refresh the grid after a purchase.
void PerkGrid::Configure(const std::string& table)
{
    FindParts();
    tableID = table;
    UpdateProgress();
    UpdateCells();
}

void PerkGrid::UpdateProgress()
{
    const std::int32_t left = Constants::GetTotalDrawsLeftForTable(tableID, PlayerDraws());
    const std::int32_t total = Constants::GetTotalCountForTable(tableID);
    // Shows draws made over all draws: with 15 of 20 left it reads 5/20. The clamp keeps the first
    // number from going below 0.
    SetText(progress_, Engine::Format("{0}/{1}", std::max(0, total - left), total));
}

// Places the grid against the player's table by their order: a lower index is done, a higher one
// is future, the same one is current. With the player at table 2, table 1 shows as completed and
// table 3 as future. A done grid hides all its cells, and a future one shows them with nothing
// drawn.
void PerkGrid::UpdateCells()
{
    const PlayerProfile* p = PlayerProfile::instance();
    const int mine = Constants::GetTableIndex(tableID);
    // Without a profile this is -1, so a table with index 0 or higher counts as future and the
    // branch below that reads p is not entered.
    const int current = p != nullptr ? Constants::GetTableIndex(p->perkTableID) : -1;
    const bool done = mine < current;
    const bool future = mine > current;
    SetActive(completed_, done);
    SetActive(rifleAwarded_, done);
    SetActive(future_, future);
    SetActive(rifleFuture_, future);
    SetActive(rifleInfo_, !done && !future);
    const auto* entries = Constants::FindPerkTable(tableID);
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        PerkGridItem* cell = cells[i].get();
        if (cell == nullptr)
        {
            continue;
        }
        const Constants::PerkTableEntryDefPtr entry =
            !done && entries != nullptr && i < entries->size() ? (*entries)[i] : nullptr;
        // The cell is hidden but keeps the index and entry of its last Configure. AfterDraw relies
        // on this for its text when the draw has finished the table and the grid is now done.
        if (!entry || entry->count <= 0 || !entry->perk)
        {
            cell->gameObject()->SetActive(false);
            continue;
        }
        std::int32_t left = entry->count;
        if (!future)
        {
            // The profile holds draws left by position. A count of 5 with 2 stored gives 2, a
            // stored 7 is cut to 5, and a position past the end of the list counts as fully drawn.
            left = i < p->perkTableDraws.size() ? std::min(entry->count, p->perkTableDraws[i]) : 0;
        }
        cell->gameObject()->SetActive(true);
        cell->Configure(static_cast<std::int32_t>(i), entry, left);
    }
}

// ---- UIPerksScreen -------------------------------------------------------------------------

void UIPerksScreen::FindParts()
{
    if (partsFound_)
    {
        return;
    }
    partsFound_ = true;
    grids.clear();
    Find(*this, "Scroll", scroll_);
    // The grids are the children of the scroll view's content when there is one, otherwise those
    // of a child named Grids. Their order must follow PerkTableIDs, because SetupGrids matches the
    // two by position.
    Engine::GameObject* holder = scroll_ && scroll_->content ? scroll_->content->gameObject()
                                                             : GameFlow::ChildNamed(*this, "Grids");
    if (holder != nullptr)
    {
        for (std::size_t i = 0; i < holder->transform()->childCount(); ++i)
        {
            Engine::Transform* child = holder->transform()->GetChild(i);
            if (PerkGrid* grid = child->gameObject()->GetComponent<PerkGrid>())
            {
                grids.emplace_back(grid);
            }
        }
    }
    Find(*this, "BuyButtons", buyButtons_);
    Find(*this, "BuyButtons/Gold", goldButton_);
    Find(*this, "BuyButtons/Gold/Price", goldPrice_);
    Find(*this, "BuyButtons/Cash", cashButton_);
    Find(*this, "BuyButtons/Cash/Price", cashPrice_);
    Find(*this, "AllPerksCollected", allPerksCollected_);
    Find(*this, "SelectOverlay", selectOverlay_);
    Find(*this, "BlockingOverlay", blockingOverlay_);
    Find(*this, "Callout", callout_group_);
    Find(*this, "Callout/Label", calloutLabel_);
    Find(*this, "Callout/RifleUpgraded", rifleUpgraded_);
    const Engine::Handle<UIPerksScreen> self(this);
    // The listener keeps a handle to the screen and a member pointer, and does nothing once the
    // screen is gone.
    const auto bind = [&self](FE::WNXButton* button, void (UIPerksScreen::*action)())
    {
        if (button != nullptr)
        {
            button->onClick.AddListener(
                [self, action]
                {
                    if (UIPerksScreen* s = self.get())
                    {
                        (s->*action)();
                    }
                });
        }
    };
    bind(goldButton_.get(), &UIPerksScreen::OnGoldButton);
    bind(cashButton_.get(), &UIPerksScreen::OnCashButton);
    for (auto [path, action] : {std::pair{"TotalButton", &UIPerksScreen::OnPerkTotalButton},
                                std::pair{"RifleButton", &UIPerksScreen::OnRifleButton},
                                std::pair{"VanButton", &UIPerksScreen::OnVanButton},
                                std::pair{"SelectOverlay/Cancel", &UIPerksScreen::OnGoldCancel}})
    {
        Engine::Handle<FE::WNXButton> button;
        Find(*this, path, button);
        bind(button.get(), action);
    }
    // The callout's own object carries the button that closes it early. It starts hidden and
    // RunCallout shows it.
    if (Engine::GameObject* calloutObject = callout_group_ ? callout_group_->gameObject() : nullptr)
    {
        bind(calloutObject->GetComponent<FE::WNXButton>(), &UIPerksScreen::OnCalloutQuickClose);
        calloutObject->SetActive(false);
    }
    for (const auto& grid : grids)
    {
        // The grid has to find its cells before they are walked here, and each cell its button
        // before a listener can be added.
        grid->FindParts();
        for (const auto& cell : grid->cells)
        {
            if (cell)
            {
                cell->FindParts();
            }
            if (FE::WNXButton* b = cell ? cell->button.get() : nullptr)
            {
                const Engine::Handle<PerkGridItem> item = cell;
                b->onClick.AddListener(
                    [self, item]
                    {
                        if (UIPerksScreen* s = self.get(); s != nullptr && item)
                        {
                            s->OnCellPressed(*item.get());
                        }
                    });
            }
        }
    }
}

// The parts come first because the later steps use them, and SetupGrids comes before the scroll
// because it chooses currentPerkGrid. nextRifle is noted now so that a later draw can tell whether
// the table, and with it the rifle, has changed.
void UIPerksScreen::Show(bool instant)
{
    FindParts();
    UIScreen::Show(instant);
    SetupGrids();
    SwitchState(PerksScreenState::Default);
    nextRifle = PlayerProfile::instance() ? TableRifle(PlayerProfile::instance()->perkTableID) : "";
    if (PerkGrid* grid = currentPerkGrid.get())
    {
        StartRoutine(ScrollToGridAfter(kShowScrollDelay, grid->tableID, true));
    }
    SetActive(blockingOverlay_, false);
}

void UIPerksScreen::SetupGrids()
{
    const PlayerProfile* p = PlayerProfile::instance();
    // Cleared first, so a profile whose table matches none of the grids leaves no stale grid
    // behind.
    currentPerkGrid = nullptr;
    for (std::size_t i = 0; i < grids.size(); ++i)
    {
        PerkGrid* grid = grids[i].get();
        if (grid == nullptr)
        {
            continue;
        }
        const bool shown = i < Constants::PerkTableIDs.size();
        grid->gameObject()->SetActive(shown);
        if (!shown)
        {
            continue;
        }
        grid->Configure(Constants::PerkTableIDs[i]);
        if (p != nullptr && grid->tableID == p->perkTableID)
        {
            currentPerkGrid = grid;
            if (Engine::GameObject* buttons = buyButtons_.get();
                buttons != nullptr && buttons->transform()->parent() == grid->transform()->parent())
            {
                // Moves the buy buttons right behind the current grid: grid 2 puts them at child
                // index 3, provided the grids lead their parent. The grids list was filled
                // earlier, so the move does not shift i.
                buttons->transform()->SetSiblingIndex(i + 1);
            }
        }
    }
    UpdateButtons();
}

void UIPerksScreen::UpdateButtons()
{
    const PlayerProfile* p = PlayerProfile::instance();
    const auto* table = CurrentTable();
    const std::int32_t left =
        p != nullptr ? Constants::GetTotalDrawsLeftForTable(p->perkTableID, PlayerDraws()) : 0;
    SetActive(buyButtons_, left > 0);
    SetActive(allPerksCollected_, left <= 0);
    // Also covers a missing profile, which gives left as 0, so p can be read below without another
    // test.
    if (left <= 0 || table == nullptr || table->empty())
    {
        return;
    }
    const auto& first = *table->front();
    const bool goldOk = p->gold >= first.goldPrice;
    if (FE::WNXButton* b = goldButton_.get())
    {
        b->SetInteractable(goldOk);
    }
    SetText(goldPrice_, Constants::FormatCurrency(first.goldPrice, Constants::PaymentModel::Gold,
                                                  goldOk ? kYellow : kRed));
    // A short balance turns the price red but leaves the cash button usable, because OnCashButton
    // can then offer the store. The gold button is disabled instead.
    SetText(cashPrice_, Constants::FormatCurrency(first.cashPrice, Constants::PaymentModel::Cash,
                                                  p->cash < first.cashPrice ? kRed : kGreen));
}

// While the player picks a cell for gold, both overlays are up and scrolling is off, so the
// current grid stays in view. Leaving that state switches all three back and refreshes the prices.
void UIPerksScreen::SwitchState(PerksScreenState next)
{
    state = next;
    const bool selecting = next == PerksScreenState::SelectPerkForGold;
    SetActive(selectOverlay_, selecting);
    SetActive(blockingOverlay_, selecting);
    if (UI::ScrollRect* view = scroll_.get())
    {
        view->SetEnabled(!selecting);
    }
    if (!selecting)
    {
        UpdateButtons();
    }
}

// Stops the menu's interaction and raises the overlay together. Each purchase blocks with true and
// depends on AfterDraw or ShowError to release it, so a new way out of the reply handling must do
// so too.
void UIPerksScreen::Block(bool block)
{
    if (UIController* menu = UIController::instance())
    {
        menu->AllowInteractionToggle(!block);
    }
    SetActive(blockingOverlay_, block);
}

// Spends nothing yet: the first press brings the current grid into view and waits for a cell, a
// second press calls the choice off. BuyWithGold runs when a cell is pressed.
void UIPerksScreen::OnGoldButton()
{
    const PlayerProfile* p = PlayerProfile::instance();
    if (p == nullptr || !p->HasEnoughGoldToPurchasePerk())
    {
        return;
    }
    if (state == PerksScreenState::SelectPerkForGold)
    {
        SwitchState(PerksScreenState::Default);
        return;
    }
    if (PerkGrid* grid = currentPerkGrid.get())
    {
        ScrollToGrid(grid->tableID, false);
    }
    SwitchState(PerksScreenState::SelectPerkForGold);
}

void UIPerksScreen::OnGoldCancel()
{
    SwitchState(PerksScreenState::Default);
}

void UIPerksScreen::OnCellPressed(PerkGridItem& cell)
{
    // While a cell is being picked a press buys it, and a completed cell is ignored without
    // leaving that state. Otherwise the press opens the info popup, unless it is already the
    // active one.
    if (state == PerksScreenState::SelectPerkForGold)
    {
        if (!cell.completed())
        {
            BuyWithGold(cell);
        }
        return;
    }
    UIController* menu = UIController::instance();
    PerkInfoPopup* popup = menu != nullptr ? menu->FindPopup<PerkInfoPopup>() : nullptr;
    if (popup != nullptr && !menu->IsActivePopup(*popup))
    {
        popup->Configure(cell, *this);
        menu->ShowPopup(*popup);
    }
}

void UIPerksScreen::BuyWithGold(PerkGridItem& cell)
{
    PlayerProfile* p = PlayerProfile::instance();
    Kv4::Dataset* data = p != nullptr ? p->userData() : nullptr;
    if (data == nullptr)
    {
        return;
    }
    // The index is copied out, so the request does not depend on the cell living on.
    const std::int32_t index = cell.index;
    const Engine::Handle<UIPerksScreen> self(this);
    data->Execute(
        "purchase perk", [index](Kv4::Json& json) { json.Name("drawindex").Value(index); },
        [self](const std::string& error, const PlayerProfile::ResultMap& recv, const auto&)
        {
            if (UIPerksScreen* s = self.get())
            {
                const auto it = recv.find("drawIndex");
                s->HandleResult(false, error,
                                it != recv.end() && it->second.IsInt()
                                    ? std::optional<std::int64_t>(it->second.Int())
                                    : std::nullopt);
            }
        });
    // This must come before Block, since returning to Default lowers the blocking overlay that
    // Block then raises.
    SwitchState(PerksScreenState::Default);
    Block(true);
    MetaAnalytics::ReportBuyPerk("Gold", 1);
    MetaAnalytics::ReportSpendCurrency("Gold", 1, "buy perk");
}

void UIPerksScreen::OnCashButton()
{
    PlayerProfile* p = PlayerProfile::instance();
    const auto* table = CurrentTable();
    if (p == nullptr || table == nullptr || table->empty() || p->userData() == nullptr)
    {
        return;
    }
    if (p->cash < table->front()->cashPrice)
    {
        // With too little cash no request is sent. The player is asked whether to go to the store
        // if showStore is set; otherwise the press has no effect.
        if (Constants::GameGlobals::showStore)
        {
            if (UIController* menu = UIController::instance())
            {
                Ostrel::UIComponent::UIModal::Params params;
                params.title = FE::TextHelper::GetGeneralText("CANNOT_AFFORD_PERK_CASH_TITLE");
                params.message = FE::TextHelper::GetGeneralText("CANNOT_AFFORD_PERK_CASH_MESSAGE");
                params.onPositveAction = []
                {
                    if (UIController* m = UIController::instance())
                    {
                        m->HideModal("AskBuyCashPerk");
                        m->ShowStoreAt(Constants::ProductType::Cash);
                    }
                };
                params.onNegativeAction = []
                {
                    if (UIController* m = UIController::instance())
                    {
                        m->HideModal("AskBuyCashPerk");
                    }
                };
                menu->ShowModal("AskBuyCashPerk", params);
            }
        }
        return;
    }
    // Nothing but the reply lifts this: HandleResult ends in ShowError or, after the presentation,
    // in AfterDraw.
    Block(true);
    const std::int32_t price = table->front()->cashPrice;
    const Engine::Handle<UIPerksScreen> self(this);
    p->userData()->Execute(
        "purchase random perk", [](Kv4::Json&) {},
        [self](const std::string& error, const PlayerProfile::ResultMap& recv, const auto&)
        {
            if (UIPerksScreen* s = self.get())
            {
                const auto it = recv.find("drawIndex");
                s->HandleResult(true, error,
                                it != recv.end() && it->second.IsInt()
                                    ? std::optional<std::int64_t>(it->second.Int())
                                    : std::nullopt);
            }
        });
    if (PerkGrid* grid = currentPerkGrid.get())
    {
        ScrollToGrid(grid->tableID, false);
    }
    MetaAnalytics::ReportBuyPerk("Cash", price);
    MetaAnalytics::ReportSpendCurrency("Cash", price, "buy perk");
}

// Takes the reply of both purchases. The index is checked in turn for a server error, for being
// absent and for lying inside the table; for 8 entries 0 to 7 pass, and anything else ends in
// ShowError.
void UIPerksScreen::HandleResult(bool random, const std::string& error,
                                 const std::optional<std::int64_t>& drawIndex)
{
    if (!random)
    {
        // A gold purchase may have come from the info popup, which is still open with its button
        // disabled. It closes on failure too, before the error appears.
        if (UIController* menu = UIController::instance())
        {
            menu->HidePopup();
        }
    }
    if (!error.empty())
    {
        return ShowError(error);
    }
    if (!drawIndex)
    {
        return ShowError("Error buying random perk, no drawIndex.");
    }
    const auto drawn = static_cast<std::int32_t>(*drawIndex);
    const auto* table = CurrentTable();
    if (table == nullptr || drawn < 0 || static_cast<std::size_t>(drawn) >= table->size())
    {
        return ShowError("Error buying random perk, drawIndex out of table bounds");
    }
    // Kept for RifleCheck, which compares it with the rifle of the player's table once the callout
    // is over.
    previousNextRifle_ = nextRifle;
    // The entry as the table stands when the reply is handled.
    const Constants::PerkTableEntryDefPtr entry = (*table)[static_cast<std::size_t>(drawn)];
    if (random)
    {
        StartRoutine(PresentRandom(drawn));
    }
    else
    {
        AfterDraw(drawn);
    }
    if (entry && entry->perk)
    {
        MetaAnalytics::ReportReceivePerk(entry->perk->id);
    }
}

void UIPerksScreen::ShowError(const std::string& message)
{
    if (UIController* menu = UIController::instance())
    {
        Ostrel::UIComponent::UIModal::Params params;
        params.title = "Perk Error";
        params.message = message;
        params.onPositveAction = []
        {
            if (UIController* m = UIController::instance())
            {
                // The name has to match the one given to ShowModal below, or the button would not
                // close the dialog.
                m->HideModal("PerError");
            }
        };
        menu->ShowModal("PerError", params);
    }
    MetaAnalytics::ReportReceivePerkError(message);
    Block(false);
}

// The open cells flash in a random order, 0.2 s apart, before the drawn one is selected. The
// grid still shows the draws as they were before the purchase until the selection is over.
Engine::Routine UIPerksScreen::PresentRandom(std::int32_t drawn)
{
    PerkGrid* grid = currentPerkGrid.get();
    PerkGridItem* chosen = grid != nullptr ? grid->Cell(drawn) : nullptr;
    // Without a grid or such a cell the animation is skipped, but AfterDraw still runs, since it
    // releases the block.
    if (chosen == nullptr)
    {
        AfterDraw(drawn);
        co_return;
    }
    std::vector<std::int32_t> others;
    for (const auto& cell : grid->cells)
    {
        // Inactive cells are left out because they may hold an index from an earlier table. For
        // the active ones index equals position, so Cell(i) below finds the same cell again.
        if (cell && cell->gameObject()->activeSelf() && !cell->completed() && cell->index != drawn)
        {
            others.push_back(cell->index);
        }
    }
    ArrayEx::Shuffle(others);
    float delay = 0;
    for (const std::int32_t i : others)
    {
        grid->Cell(i)->Highlight(delay);
        delay += kHighlightStep;
    }
    // With 4 other cells the flashes start at 0, 0.2, 0.4 and 0.6 s, and delay ends at 0.8. Select
    // adds its own 0.3 s, so the drawn cell changes 1.1 s after the start.
    co_await chosen->Select(delay);
    AfterDraw(drawn);
}

// Both kinds of purchase meet here: the grid and prices are brought up to the profile, input is
// released, and the perk's description is shown. The rifle is checked when that callout ends or is
// closed early.
void UIPerksScreen::AfterDraw(std::int32_t drawn)
{
    if (PerkGrid* grid = currentPerkGrid.get())
    {
        grid->UpdateCells();
        grid->UpdateProgress();
    }
    UpdateButtons();
    Block(false);
    PerkGrid* grid = currentPerkGrid.get();
    PerkGridItem* cell = grid != nullptr ? grid->Cell(drawn) : nullptr;
    const std::string text =
        cell != nullptr && cell->entry && cell->entry->perk ? cell->entry->perk->description() : "";
    ShowCallout(text, false, [this] { RifleCheck(); });
}

// The two kinds differ in where the callback is kept. A perk callout stores it in a member, where
// OnCalloutQuickClose can reach it; a rifle callout gives it to the routine and so cannot be cut
// short. A callout still running is stopped and its callback is not called.
void UIPerksScreen::ShowCallout(const std::string& text, bool rifle,
                                std::function<void()> onComplete)
{
    rifleCallout_ = rifle;
    perkCalloutOnComplete_ = rifle ? nullptr : onComplete;
    if (Engine::GameObject* o = rifleUpgraded_.get())
    {
        o->SetActive(rifle);
    }
    SetText(calloutLabel_, text);
    Kv4::Debug::Infof("perks: {0} callout: {1}", rifle ? "rifle" : "perk", text);
    StopRoutine(callout_);
    callout_ = StartRoutine(RunCallout(rifle ? std::move(onComplete) : nullptr));
}

// Fades in, waits for calloutTime, fades out and then calls back. Without a CanvasGroup both fades
// are skipped, but the wait and the callback remain, so the steps that follow a purchase still
// happen.
Engine::Routine UIPerksScreen::RunCallout(std::function<void()> onComplete)
{
    UI::CanvasGroup* group = callout_group_.get();
    if (group != nullptr)
    {
        group->alpha = 0;
        group->gameObject()->SetActive(true);
        for (float t = 0; t < calloutFade; t += Engine::Time::deltaTime())
        {
            group->alpha = t / calloutFade;
            co_await Engine::NextFrame{};
        }
        group->alpha = 1;
    }
    co_await Engine::WaitForSeconds{calloutTime};
    for (float t = 0; group != nullptr && t < calloutFade; t += Engine::Time::deltaTime())
    {
        group->alpha = 1 - t / calloutFade;
        co_await Engine::NextFrame{};
    }
    if (group != nullptr)
    {
        group->gameObject()->SetActive(false);
    }
    rifleCallout_ = false;
    // The callback is moved to a local and the members are cleared before it runs, because it may
    // start the next callout, as RifleCheck does, which sets those same members.
    std::function<void()> done =
        onComplete ? std::move(onComplete) : std::move(perkCalloutOnComplete_);
    perkCalloutOnComplete_ = nullptr;
    if (done)
    {
        done();
    }
}

// Ends a running perk callout at once and goes on as if it had run out. The routine is stopped
// first, so the callback cannot run a second time from there.
void UIPerksScreen::OnCalloutQuickClose()
{
    if (rifleCallout_ || !callout_.running())
    {
        return;
    }
    StopRoutine(callout_);
    callout_ = {};
    if (UI::CanvasGroup* group = callout_group_.get())
    {
        group->gameObject()->SetActive(false);
    }
    std::function<void()> done = std::move(perkCalloutOnComplete_);
    perkCalloutOnComplete_ = nullptr;
    if (done)
    {
        done();
    }
}

// A changed rifle means the draw has moved the player to a table with another one. The rifle
// awarded is then the former one, previousNextRifle_, while nextRifle moves on. If the rifle is
// unchanged or unknown, the grids are set up straight away.
void UIPerksScreen::RifleCheck()
{
    const PlayerProfile* p = PlayerProfile::instance();
    const std::string rifle = p != nullptr ? TableRifle(p->perkTableID) : std::string();
    if (rifle.empty() || rifle == previousNextRifle_)
    {
        Block(false);
        SetupGrids();
        return;
    }
    const RiflePtr awarded = Constants::FindSniperRifle(previousNextRifle_, 0);
    nextRifle = rifle;
    ShowCallout(awarded ? awarded->name() : previousNextRifle_, true,
                [this]
                {
                    // The grids are set up when the rifle callout is over, so that is when the buy
                    // buttons move to the new table's grid. The smooth scroll then follows them
                    // there.
                    SetupGrids();
                    if (const PlayerProfile* profile = PlayerProfile::instance())
                    {
                        StartRoutine(
                            ScrollToGridAfter(kShowScrollDelay, profile->perkTableID, false));
                    }
                    Block(false);
                });
}

void UIPerksScreen::OnPerkTotalButton()
{
    UIController* menu = UIController::instance();
    if (menu == nullptr)
    {
        return;
    }
    Ostrel::UIComponent::UIModal::Params params;
    params.title = "";
    params.message = FE::TextHelper::FormatEndlessText("PERKS_SCREEN_GET_PERKS_INFO");
    params.onPositveAction = []
    {
        if (UIController* m = UIController::instance())
        {
            m->HideModal("perk collection");
        }
    };
    menu->ShowModal("perk collection", params);
}

void UIPerksScreen::OnRifleButton()
{
    FE::ShowPlayerRifleInfo();
}

void UIPerksScreen::OnVanButton()
{
    FE::ShowVanInfo();
}

// The ID is taken by value because the routine outlives the call; a reference could point at a
// string that is gone or changed after the wait.
Engine::Routine UIPerksScreen::ScrollToGridAfter(float delay, std::string gridId, bool instant)
{
    co_await Engine::WaitForSeconds{delay};
    ScrollToGrid(gridId, instant);
}

// The first and last tables go to the very ends of the scroll range, and those between are brought
// into line by position. An unknown table or a missing content leaves the view, and any scroll
// under way, as they are.
void UIPerksScreen::ScrollToGrid(const std::string& gridId, bool instant)
{
    UI::ScrollRect* view = scroll_.get();
    const int index = Constants::GetTableIndex(gridId);
    const int last = static_cast<int>(Constants::PerkTableIDs.size()) - 1;
    UI::RectTransform* content = view != nullptr ? view->content.get() : nullptr;
    if (content == nullptr || index < 0)
    {
        return;
    }
    // An earlier scroll is stopped first, or the two would pull the content in different
    // directions.
    scrollTween_.Kill();
    if (index == 0 || index == last)
    {
        // 1 is the top and 0 the bottom. With 4 tables last is 3, so table 0 gives 3 / 3 = 1 and
        // table 3 gives 0 / 3 = 0; whole-number division is exact for these two. A single table
        // makes last 0, and the test avoids dividing by it.
        const float y = last > 0 ? static_cast<float>((last - index) / last) : 1.0f;
        if (instant)
        {
            view->SetVerticalNormalizedPosition(y);
        }
        else
        {
            scrollTween_ = UI::DoVerticalNormalizedPos(*view, y, kScrollTime);
        }
        return;
    }
    const PerkGrid* grid = nullptr;
    for (const auto& g : grids)
    {
        grid = g && g->tableID == gridId ? g.get() : grid;
    }
    const auto* gridRect =
        grid != nullptr ? grid->gameObject()->GetComponent<UI::RectTransform>() : nullptr;
    const auto* viewRect = view->gameObject()->GetComponent<UI::RectTransform>();
    if (gridRect == nullptr || viewRect == nullptr)
    {
        return;
    }
    // Brings the layout up to date before positions are read, since SetupGrids may just have shown
    // grids or moved the buy buttons.
    UI::Canvas::ForceUpdateCanvases();
    // Both pivots are measured in the view's own space, and their difference is the shift that
    // brings the grid to the content's anchor. With the content at y 0 and the grid at y -500 the
    // target is 500, so the content moves up by that much.
    const glm::vec2 target = viewRect->CanvasToLocal(content->canvasPivot()) -
                             viewRect->CanvasToLocal(gridRect->canvasPivot());
    scrollTween_ = UI::DoAnchorPos(*content, target, kScrollTime);
    if (instant)
    {
        content->anchoredPosition = target;
    }
}
