/*
 * Spends gold and then cash on perks by working through menu screens as a state machine that
 * advances at most one decision per frame. Step lets the shared hands finish their last touch,
 * then hands the current screen to OnPerks or Survey according to the phase. OnPerks picks the
 * next kind of purchase, and Survey opens cells one at a time, reads their popups and buys the
 * best. A purchase is remembered in pending_ when its button is tapped, but it is counted when
 * Callout sees the perk it brought. Running out of options, or a refusal, leads through Back to
 * the Play screen and Done.
 */
#include "app/PerkShopper.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <string_view>
#include <utility>

#include "frontend/UIController.h"
#include "frontend/UIModal.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace
{
using Headless::ButtonsOf;
using Headless::Settled;
using Ostrel::UIComponent::UIController;
using NavState = UIController::NavState;

constexpr std::string_view kDraw = "Draw a perk";
constexpr std::string_view kChoose = "Choose a perk";

// Stricter than the one-argument Settled: the menu must also be in the given state with no popup
// over it, so a tap meant for the screen does not land while a popup is open.
bool Settled(const UIController& menu, NavState state)
{
    const auto* screen = menu.activeScreen.get();
    return menu.currentState() == state && menu.activePopup() == nullptr && screen != nullptr &&
           screen->isShowing() && !screen->inTransition();
}

// A perk cell's label is its draws taken over its draws ("1/3"); one with a draw left is open.
bool OpenCell(const UI::Button& button)
{
    const std::string label = Headless::ButtonLabel(button);
    const std::size_t slash = label.find('/');
    // Both halves need at least one character, so "/3" and "3/" are turned down, and a label with
    // other text in it, such as a price, is not taken for a cell.
    if (slash == std::string::npos || slash == 0 || slash + 1 == label.size() ||
        !std::all_of(label.begin(), label.end(),
                     [](char c) { return c == '/' || std::isdigit(static_cast<unsigned char>(c)); }))
    {
        return false;
    }
    // For "1/3" the slash is at 1, so this compares 1 with 3 and the cell is open; "3/3" compares
    // 3 with 3 and is finished.
    return std::stoi(label.substr(0, slash)) < std::stoi(label.substr(slash + 1));
}

// The grid of the table being drawn from: the one that promises a rifle for finishing it.
const Engine::GameObject* CurrentGrid(const Engine::GameObject& screen)
{
    std::vector<UI::Text*> texts;
    screen.GetComponentsInChildren<UI::Text>(texts);
    for (const UI::Text* text : texts)
    {
        // The whole text has to match, wording and case included. If none does, the null result
        // leaves OnPerks without cells and it gives up on gold.
        if (text->text() == "Finish the table for a new rifle" &&
            text->transform()->parent() != nullptr)
        {
            return text->transform()->parent()->gameObject();
        }
    }
    return nullptr;
}

// Every text a popup shows, one after another.
std::string Reading(const Engine::GameObject& root)
{
    std::vector<UI::Text*> texts;
    root.GetComponentsInChildren<UI::Text>(texts);
    std::string out;
    for (const UI::Text* text : texts)
    {
        out += (out.empty() ? "" : " ") + Headless::ReadableText(*text);
    }
    return out;
}

std::string Lower(std::string text)
{
    // The character goes in as unsigned because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
}  // namespace

// The table is searched in order and its ranks never fall, so a text that mentions several helps
// gets its best one: "Reload" together with "Van health" gives 0, not 4. Keep new entries sorted
// by rank.
int PerkShopper::Rank(const std::string& text)
{
    // The chapters are lost when the van falls: a barrel takes more than its whole health, so
    // health and repairs come first; then what kills a big zombie before it throws.
    static constexpr std::array<std::pair<std::string_view, int>, 10> kHelps{{
        {"van health", 0},
        {"van repairs", 1},
        {"rifle damage", 2},
        {"critical damage", 3},
        {"critical chance", 3},
        {"fire rate", 4},
        {"reload", 4},
        {"between shots", 4},
        {"round per clip", 5},
        {"accuracy", 6},
    }};
    const std::string lower = Lower(text);
    for (const auto& [words, rank] : kHelps)
    {
        if (lower.find(words) != std::string::npos)
        {
            return rank;
        }
    }
    // A text with none of the phrases gets 10, behind every listed rank, yet it can still be
    // bought when nothing better is buyable.
    return static_cast<int>(kHelps.size());
}

bool PerkShopper::Step()
{
    // This comes before any decision because it lifts the finger put down by an earlier Tap. The
    // busy check below then holds the phases back until the menu has had time to react.
    hands_.Step(false);
    const UIController* menu = UIController::instance();
    const PlayerProfile* profile = PlayerProfile::instance();
    if (phase_ == Phase::Done || menu == nullptr || profile == nullptr || hands_.busy())
    {
        return phase_ == Phase::Done;
    }
    const Engine::GameObject& root = *menu->gameObject();
    // An open popup does not make this false, since Survey works with one open; the OnPerks phase
    // checks for popups itself.
    const bool onPerks = menu->currentState() == NavState::Perks &&
                         Settled(menu->activeScreen.get());
    const auto* modal = menu->generalModal.get();
    // The two store phases are left out because there a dialog belongs to the flow: in AskStore
    // the same "OK" accepts the offer instead of acknowledging a refusal.
    if (phase_ != Phase::AskStore && phase_ != Phase::InStore && Settled(modal))
    {
        // A refused purchase: the player acknowledges it (its dialog is printed) and goes back.
        if (const UI::Button* ok = Headless::ShownButton(*modal->gameObject(), "OK");
            ok != nullptr && hands_.Tap(*ok))
        {
            phase_ = Phase::Back;
        }
        return false;
    }
    switch (phase_)
    {
    case Phase::ToPerks:
        if (Settled(*menu, NavState::Play))
        {
            if (const UI::Button* perks = Headless::ShownButton(root, "Perks"))
            {
                hands_.Tap(*perks);
                phase_ = Phase::OnPerks;
            }
        }
        break;
    case Phase::OnPerks:
        if (onPerks && menu->activePopup() == nullptr)
        {
            OnPerks(*menu->activeScreen->gameObject());
        }
        break;
    case Phase::Survey:
    case Phase::Choose:
        if (onPerks)
        {
            Survey(*menu->activeScreen->gameObject());
        }
        break;
    case Phase::AskStore:
        // The screen offers the store for the cash a draw needs; without a store it says
        // nothing.
        if (Settled(modal))
        {
            if (const UI::Button* ok = Headless::ShownButton(*modal->gameObject(), "OK");
                ok != nullptr && hands_.Tap(*ok))
            {
                phase_ = Phase::InStore;
            }
        }
        else if (onPerks)
        {
            // No offer came up, so the draw is weighed again. storeVisited_ is already set, so if
            // cash is still short OnPerks goes Back instead of asking again.
            phase_ = Phase::OnPerks;
        }
        break;
    case Phase::InStore:
        // The store shopper uses the same hands, so it is stepped after the busy check too. Once
        // it finishes, OnPerks compares the price with the new cash.
        if (store_.Step())
        {
            phase_ = Phase::OnPerks;
        }
        break;
    case Phase::Back:
        if (Settled(*menu, NavState::Play))
        {
            phase_ = Phase::Done;
        }
        else if (const UI::Button* play = Headless::ShownButton(root, "Play"))
        {
            hands_.Tap(*play);
        }
        break;
    case Phase::Done:
        break;
    }
    return phase_ == Phase::Done;
}

void PerkShopper::OnPerks(const Engine::GameObject& screen)
{
    // Step has already returned if there is no profile, so this can be dereferenced; keep that
    // check ahead of any call to here.
    const PlayerProfile& profile = *PlayerProfile::instance();
    // A drawn perk's callout waits for a tap; a draw under way covers the buy buttons.
    if (Callout(screen))
    {
        return;
    }
    if (const Engine::Transform* blocking = screen.transform()->Find("BlockingOverlay");
        blocking != nullptr && blocking->gameObject()->activeInHierarchy())
    {
        return;
    }
    const UI::Button* choose = Headless::ShownButton(screen, kChoose);
    // Gold is tried before cash. After a successful gold purchase goldDone_ stays false, so the
    // next pass surveys the cells afresh.
    if (!goldDone_ && choose != nullptr && choose->IsInteractable())
    {
        // A chosen perk for gold: first a look at what each open cell gives.
        cells_.clear();
        const Engine::GameObject* grid = CurrentGrid(screen);
        const std::vector<UI::Button*> buttons = ButtonsOf(screen);
        for (std::size_t i = 0; i < buttons.size() && grid != nullptr; ++i)
        {
            if (buttons[i]->transform()->IsChildOf(grid->transform()) && OpenCell(*buttons[i]) &&
                MenuPlayer::Reachable(*buttons[i]))
            {
                // The index is into ButtonsOf(screen), not into the grid, and Survey looks it up
                // in a newly built list, so both must list the buttons of the same screen.
                cells_.push_back({i, {}, false});
            }
        }
        next_ = 0;
        goldDone_ = cells_.empty();
        phase_ = cells_.empty() ? Phase::OnPerks : Phase::Survey;
        return;
    }
    const UI::Button* draw = Headless::ShownButton(screen, kDraw);
    const std::optional<std::int64_t> price =
        draw != nullptr ? Headless::AmountOn(*draw, kDraw) : std::nullopt;
    // Without a readable price there is nothing to compare with the cash, so this ends the
    // shopping just as a missing or disabled button does.
    if (draw == nullptr || !draw->IsInteractable() || !price)
    {
        phase_ = Phase::Back;
    }
    else if (*price <= profile.cash)
    {
        // The phase stays OnPerks whether or not the tap lands, so draws repeat while cash lasts.
        // At a steady price of 500, 1200 cash pays for two draws and the remaining 200 leads to
        // the store branch.
        if (hands_.Tap(*draw))
        {
            pending_ = Engine::Format("drawn for {0} cash", *price);
        }
    }
    else if (!storeVisited_ && hands_.Tap(*draw))
    {
        // Too little cash: the screen offers the store, where an advert pays some.
        storeVisited_ = true;
        phase_ = Phase::AskStore;
    }
    else
    {
        phase_ = Phase::Back;
    }
}

// Each cell takes two visits: with no popup open its button is tapped, and with the popup settled
// it is read and closed. The Choose phase goes the same way, but buys in place of reading.
void PerkShopper::Survey(const Engine::GameObject& screen)
{
    const UIController* menu = UIController::instance();
    const auto* popup = menu->activePopup();
    if (popup != nullptr)
    {
        if (!Settled(popup))
        {
            return;
        }
        const Engine::GameObject& details = *popup->gameObject();
        const UI::Button* buy = Headless::ShownButton(details, "Buy");
        if (phase_ == Phase::Survey && next_ < cells_.size())
        {
            cells_[next_].text = Reading(details);
            // A "Buy" button that shows but cannot be pressed counts as not buyable, so its cell
            // loses to any cell that gold can pay for.
            cells_[next_].buyable = buy != nullptr && buy->IsInteractable();
            ++next_;
        }
        else if (phase_ == Phase::Choose && buy != nullptr && buy->IsInteractable())
        {
            const std::optional<std::int64_t> price = Headless::AmountOn(*buy, "Buy");
            if (hands_.Tap(*buy))
            {
                pending_ = price ? Engine::Format("chosen for {0} gold", *price)
                                 : std::string("chosen for gold");
                phase_ = Phase::OnPerks;
            }
            return;
        }
        else
        {
            // The chosen cell no longer offers a pressable "Buy", so gold is finished with and the
            // popup is closed below to uncover the draw button.
            phase_ = Phase::OnPerks;
            goldDone_ = true;
        }
        if (const UI::Button* close = Headless::ShownButton(details, "Close"))
        {
            hands_.Tap(*close);
        }
        return;
    }
    const std::vector<UI::Button*> buttons = ButtonsOf(screen);
    if (phase_ == Phase::Survey && next_ >= cells_.size())
    {
        // Seen them all: the most helpful that gold buys, the first of equals.
        const auto best = std::min_element(
            cells_.begin(), cells_.end(),
            [](const Cell& a, const Cell& b)
            { return a.buyable != b.buyable ? a.buyable : Rank(a.text) < Rank(b.text); });
        // Buyable cells sort ahead of the others whatever their rank, so if the best one is not
        // buyable, none is.
        if (best == cells_.end() || !best->buyable)
        {
            goldDone_ = true;
            phase_ = Phase::OnPerks;
            return;
        }
        // From here next_ is a button index, no longer a place in cells_. With cells at buttons 7,
        // 8 and 9 and the second one best, it goes from 3 to 8, which is why the phase has to
        // change along with it.
        next_ = best->button;
        phase_ = Phase::Choose;
    }
    const std::size_t at = phase_ == Phase::Survey ? cells_[next_].button : next_;
    // The list is rebuilt on each call and may have become shorter, so the index is checked before
    // use. A cell that cannot be tapped ends the gold purchases, and cash draws go on.
    if (at >= buttons.size() || !hands_.Tap(*buttons[at]))
    {
        goldDone_ = true;
        phase_ = Phase::OnPerks;
    }
}

bool PerkShopper::Callout(const Engine::GameObject& screen)
{
    const Engine::Transform* callout = screen.transform()->Find("Callout");
    const bool shown = callout != nullptr && callout->gameObject()->activeInHierarchy();
    if (!shown)
    {
        // Forgetting the text once the callout closes lets the same perk, drawn twice in a row,
        // count as two purchases.
        calloutSeen_.clear();
        return false;
    }
    const auto* button = callout->gameObject()->GetComponent<UI::Button>();
    // The rifle a finished table awards is called out as the last perk's callout goes, without
    // the callout closing in between: a new text is a new callout.
    const std::string text =
        button != nullptr ? Engine::EscapeControls(Headless::ButtonLabel(*button)) : "";
    // The callout stays up over several frames, and comparing with the text already seen keeps it
    // from being counted again in each of them.
    if (!text.empty() && text != calloutSeen_)
    {
        calloutSeen_ = text;
        // The rifle's name shows with the banner, before it.
        static constexpr std::string_view kRifle = ", Rifle upgraded!";
        // "Carbine, Rifle upgraded!" is cut at 7 and prints "Carbine". An award is not a purchase,
        // so the count and pending_ are left alone.
        if (const std::size_t at = text.find(kRifle); at != std::string::npos)
        {
            std::cout << "holdout: rifle awarded: " << text.substr(0, at) << std::endl;
        }
        else if (!pending_.empty())
        {
            ++purchases_;
            std::cout << "holdout: perk " << pending_ << ": " << text << std::endl;
            // Clearing this ties each purchase to one callout; a later callout with no purchase
            // behind it is tapped away without being counted.
            pending_.clear();
        }
    }
    if (button != nullptr)
    {
        hands_.Tap(*button);
    }
    // True while the callout is up, even if the tap did not land, so OnPerks buys nothing until it
    // has gone.
    return true;
}
