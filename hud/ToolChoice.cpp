/*
 * Runs the choice of a tool after a wave, from the request for a hand to the confirmed pick. Show
 * or a respin asks the profile, and the answer comes to OnHand, which fills one card per tool. A
 * pressed card leads to OnToolSelected, which may put an upgrade offer in between, then to Confirm
 * and finally to Report, which calls the function given to Show. Failures take the same road with
 * a null tool, so the wave can go on. Replies arrive later and therefore hold handles, not
 * pointers.
 */
#include "hud/ToolChoice.h"

#include <algorithm>
#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "effects/ParticleTrigger.h"
#include "foundation/Debug.h"
#include "frontend/TextHelper.h"
#include "frontend/WNXButton.h"
#include "hud/GameUI.h"
#include "hud/ToolUpgradeOffer.h"
#include "platform/engine/Format.h"
#include "platform/engine/PropertyText.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/Tweener.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
constexpr std::string_view kSpinnerKeys[] = {"mainIcon",  "title",          "desc",  "spinnerFader",
                                             "cardFader", "cardGroupFader", "endVFX"};
constexpr std::string_view kCardKeys[] = {
    "button", "title",      "description",      "description_wide", "levelDesc",
    "icon",   "vfxPackage", "toolScreenButton", "buttonSpinner"};
constexpr std::string_view kScreenKeys[] = {
    "upgradeButtonHolder", "upgradeButtonPrefab", "loadingGroup",     "selectionGroup",
    "errorGroup",          "respinButtonsGroup",  "cheatButton",      "withAds",
    "withoutAds",          "respinViaAdButton",   "respinCost",       "respinCashButton",
    "upgradeScreen",       "respinAdFreeButton",  "respinGoldButton", "errorContinueButton"};

// How long before the cover starts to lift the end effect is played.
constexpr float kVfxLead = 0.1f;

// The split items are views, so they are copied into strings that can be kept after the property
// value is gone.
std::vector<std::string> Names(std::string_view list)
{
    std::vector<std::string> out;
    for (std::string_view item : GameFlow::SplitList(list))
    {
        out.emplace_back(item);
    }
    return out;
}

// Gives a reference into the list, or to a static empty string when the list is empty, so it must
// not be held across a change of the list. The index relies on the integer RandomRange leaving out
// its upper bound.
const std::string& Pick(const std::vector<std::string>& list)
{
    static const std::string none;
    return list.empty() ? none
                        : list[static_cast<std::size_t>(
                              InRunKit::RandomRange(0, static_cast<int>(list.size())))];
}

InRunProfile::Tool AsTool(const Constants::ToolDef& tool)
{
    return {tool.id, tool.level};
}
}  // namespace

// ---- spinner ---------------------------------------------------------------------------------

bool ToolButtonSpinner::SetSceneProperty(std::string_view key, std::string_view value)
{
    using Engine::PropertyText::ReadNonNegative;
    // The three lists are replaced as a whole. The two times are read as numbers that may not be
    // negative, and any other key is handed to KeepPath as a child path.
    if (key == "randomTitles" || key == "randomDescs" || key == "randomIcons")
    {
        (key == "randomTitles"  ? randomTitles
         : key == "randomDescs" ? randomDescs
                                : randomIcons) = Names(value);
        return true;
    }
    if (key == "spinTimeMin")
    {
        return ReadNonNegative(value, spinTimeMin);
    }
    if (key == "spinTimeMax")
    {
        return ReadNonNegative(value, spinTimeMax);
    }
    return KeepPath(kSpinnerKeys, key, value);
}

void ToolButtonSpinner::Awake()
{
    Find("mainIcon", mainIcon);
    Find("title", title);
    Find("desc", desc);
    Find("spinnerFader", spinnerFader);
    Find("cardFader", cardFader);
    Find("cardGroupFader", cardGroupFader);
    Find("endVFX", endVFX);
}

// Makes the cover and both card groups fully transparent. DoSpin fades from whatever alpha it
// finds, so this has to come before it.
void ToolButtonSpinner::Reset()
{
    InRunKit::SetAlpha(spinnerFader, 0.0f);
    InRunKit::SetAlpha(cardFader, 0.0f);
    InRunKit::SetAlpha(cardGroupFader, 0.0f);
}

// Icon, title and description are drawn independently, so they need not belong to the same tool.
// An empty list leaves its part unchanged.
void ToolButtonSpinner::ShowRandom()
{
    if (UI::Image* image = mainIcon.get(); image != nullptr && !randomIcons.empty())
    {
        image->SetSprite(UI::Sprite::Find(Pick(randomIcons)));
    }
    if (!randomTitles.empty())
    {
        InRunKit::SetText(title, Pick(randomTitles));
    }
    if (!randomDescs.empty())
    {
        InRunKit::SetText(desc, Pick(randomDescs));
    }
}

// Lays out one timeline. If t is 1, fadeDelay 0.2 and fadeTime 0.3, the cover fades in from 0.2 to
// 0.5, the effect plays at 1.1, the cover fades out and the card in from 1.2 to 1.5, and there the
// sequence completes.
void ToolButtonSpinner::DoSpin(std::function<void()> onComplete)
{
    // An earlier spin is stopped first, or two sequences would pull at the same faders.
    _seq.Kill();
    // If the minimum is set above the maximum, the maximum is raised to it: 2 and 1 give a range
    // from 2 to 2.
    const float t = InRunKit::RandomRange(spinTimeMin, std::max(spinTimeMin, spinTimeMax));
    const Engine::Handle<ToolButtonSpinner> self(this);
    Tween::Sequence& seq = Tween::NewSequence();
    // The tweened value is ignored; the tween only serves as a clock that calls ShowRandom on each
    // step. Its length reaches the end of the last fade, so the contents keep changing until the
    // cover has gone.
    seq.Insert(0.0f, Tween::Value(0.0f, 1.0f, t + fadeTime + fadeDelay,
                                  [self](float)
                                  {
                                      if (ToolButtonSpinner* s = self.get())
                                      {
                                          s->ShowRandom();
                                      }
                                  }));
    if (UI::CanvasGroup* cover = spinnerFader.get())
    {
        seq.Insert(fadeDelay, UI::DoFade(*cover, 1.0f, fadeTime));
        seq.Insert(t + fadeDelay, UI::DoFade(*cover, 0.0f, fadeTime));
    }
    // A very short spin would put the effect before the start of the sequence: t = 0 with a delay
    // of 0.05 gives -0.05, which is raised to 0.
    seq.InsertCallback(std::max(0.0f, t + fadeDelay - kVfxLead),
                       [self]
                       {
                           if (ToolButtonSpinner* s = self.get(); s != nullptr && s->endVFX)
                           {
                               s->endVFX->Play();
                           }
                       });
    for (const auto& fader : {cardFader, cardGroupFader})
    {
        if (UI::CanvasGroup* group = fader.get())
        {
            // Starts together with the cover's fade out, so the card shows through as the random
            // contents vanish.
            seq.Insert(t + fadeDelay, UI::DoFade(*group, 1.0f, fadeTime));
        }
    }
    seq.OnComplete(std::move(onComplete));
    _seq = seq;
}

// ---- card ------------------------------------------------------------------------------------

bool EndlessUpgradeButton::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "isToolScreen")
    {
        return Engine::PropertyText::ReadFlag(value, isToolScreen);
    }
    if (key == "levelColours")
    {
        // Clearing first makes a second value replace the colours instead of adding to them. An
        // unreadable entry ends the reading with false, and the colours before it stay in the
        // list.
        levelColours.clear();
        for (std::string_view item : GameFlow::SplitList(value))
        {
            glm::vec4 c;
            if (!Engine::PropertyText::ReadVector4(item, c))
            {
                return false;
            }
            levelColours.push_back(c);
        }
        return true;
    }
    return KeepPath(kCardKeys, key, value);
}

void EndlessUpgradeButton::Awake()
{
    Find("button", button);
    Find("title", title);
    Find("description", description);
    Find("description_wide", description_wide);
    Find("levelDesc", levelDesc);
    Find("icon", icon);
    Find("vfxPackage", vfxPackage);
    Find("toolScreenButton", toolScreenButton);
    Find("buttonSpinner", buttonSpinner);
    const Engine::Handle<EndlessUpgradeButton> self(this);
    InRunKit::Bind(button ? button->gameObject() : nullptr,
                   [self]
                   {
                       if (EndlessUpgradeButton* card = self.get())
                       {
                           card->OnButtonClick();
                       }
                   });
}

// Sets up a card that may have been used before, so each part is set again instead of relying on
// its initial state. isToolScreen chooses between the spinning, pressable card and the plain
// display. A null tool ends the setup once the fields are stored and the effect is off.
void EndlessUpgradeButton::SetTool(Constants::ToolDefPtr tool, int index, Picked callback)
{
    _tool = std::move(tool);
    _index = index;
    _callback = std::move(callback);
    // Switches off an effect that UpgradeCelebration may have left running on this card.
    if (ParticleTrigger* vfx = vfxPackage.get())
    {
        vfx->Stop();
        vfx->gameObject()->SetActive(false);
    }
    if (!_tool)
    {
        return;
    }
    // Only this button type carries the extra text, so other buttons are left alone. The text is
    // the tool's id and its level counted from 0, joined by a colon.
    if (auto* tracked = dynamic_cast<WNXButton*>(button.get()))
    {
        tracked->buttonExtra = Engine::Format("{0}:{1}", _tool->id, _tool->level);
    }
    // Levels count from 0 inside and from 1 on screen, so level 0 reads as 1.
    InRunKit::SetText(levelDesc,
                      TextHelper::FormatEndlessText("TOOL_BUTTON_LEVEL", _tool->level + 1));
    InRunKit::SetActive(toolScreenButton, isToolScreen);
    InRunKit::SetText(title, _tool->name());
    const std::string text = _tool->GetDescription();
    // Both labels are filled alike, whichever of them is shown further down.
    for (const auto& label : {description, description_wide})
    {
        InRunKit::SetText(label, text);
        if (UI::Text* t = label.get(); t != nullptr && !levelColours.empty())
        {
            // Levels beyond the list use the last colour: with 3 colours, level 5 takes index 2.
            // The list is known not to be empty here, which the clamp needs for a valid upper
            // bound.
            t->SetColor(levelColours[static_cast<std::size_t>(
                std::clamp(_tool->level, 0, static_cast<int>(levelColours.size()) - 1))]);
        }
    }
    // The tool screen shows the normal description and other places the wide one. A missing label
    // gives an empty handle, so its object is not asked for.
    InRunKit::SetActive(description_wide
                            ? Engine::Handle<Engine::GameObject>(description_wide->gameObject())
                            : Engine::Handle<Engine::GameObject>(),
                        !isToolScreen);
    InRunKit::SetActive(description ? Engine::Handle<Engine::GameObject>(description->gameObject())
                                    : Engine::Handle<Engine::GameObject>(),
                        isToolScreen);
    if (UI::Image* image = icon.get())
    {
        image->SetSprite(UI::Sprite::Find(_tool->iconName));
    }
    ToolButtonSpinner* spinner = buttonSpinner.get();
    if (spinner != nullptr)
    {
        spinner->gameObject()->SetActive(isToolScreen);
    }
    if (isToolScreen && spinner != nullptr)
    {
        spinner->Reset();
        // The card cannot be pressed while it spins; the completion of the spin unlocks it. The
        // function holds the button's own handle and does not need the card.
        InRunKit::SetInteractable(button, false);
        const Engine::Handle<UI::Button> pressable = button;
        spinner->DoSpin([pressable] { InRunKit::SetInteractable(pressable, true); });
    }
    else
    {
        // A card that only shows a tool (the wheel's prize, the upgrade offer) takes no press.
        InRunKit::SetInteractable(button, static_cast<bool>(_callback));
    }
}

void EndlessUpgradeButton::OnButtonClick()
{
    // A copy is called, because the callback may lead to a new SetTool on this card, which would
    // replace the member while it is running.
    if (auto callback = _callback)
    {
        callback(_tool, _index);
    }
}

void EndlessUpgradeButton::UpgradeCelebration()
{
    if (ParticleTrigger* vfx = vfxPackage.get())
    {
        // SetTool left the effect's object inactive, so it is switched on before it plays.
        vfx->gameObject()->SetActive(true);
        vfx->Play();
    }
}

// ---- the screen ------------------------------------------------------------------------------

bool EndlessEndOfWaveScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kScreenKeys, key, value);
}

void EndlessEndOfWaveScreen::Awake()
{
    Find("upgradeButtonHolder", upgradeButtonHolder);
    Find("upgradeButtonPrefab", upgradeButtonPrefab);
    Find("loadingGroup", loadingGroup);
    Find("selectionGroup", selectionGroup);
    Find("errorGroup", errorGroup);
    Find("respinButtonsGroup", respinButtonsGroup);
    Find("cheatButton", cheatButton);
    Find("withAds", withAds);
    Find("withoutAds", withoutAds);
    Find("respinViaAdButton", respinViaAdButton);
    Find("respinCost", respinCost);
    Find("respinCashButton", respinCashButton);
    Find("upgradeScreen", upgradeScreen);
    const Engine::Handle<EndlessEndOfWaveScreen> self(this);
    using Press = void (EndlessEndOfWaveScreen::*)();
    // Pairs each control with its handler so that one loop can bind them all. respinCashButton and
    // respinViaAdButton are looked up a second time here, since their members are also used to
    // enable or show them.
    const std::pair<std::string_view, Press> buttons[] = {
        {"respinCashButton", &EndlessEndOfWaveScreen::OnRespinCashButtonPressed},
        {"respinGoldButton", &EndlessEndOfWaveScreen::OnRespinGoldButtonPressed},
        {"respinAdFreeButton", &EndlessEndOfWaveScreen::OnRespinAdFreeButtonPressed},
        {"respinViaAdButton", &EndlessEndOfWaveScreen::OnRespinWatchAdButtonPressed},
        {"errorContinueButton", &EndlessEndOfWaveScreen::OnErrorContinuePress},
    };
    for (const auto& [key, press] : buttons)
    {
        Engine::Handle<Engine::GameObject> control;
        Find(key, control);
        InRunKit::Bind(control.get(),
                       [self, press = press]
                       {
                           if (EndlessEndOfWaveScreen* screen = self.get())
                           {
                               (screen->*press)();
                           }
                       });
    }
}

// Builds the answer function that every request for a hand shares. A reply that comes after the
// screen is gone is dropped.
InRunProfile::ToolsDone EndlessEndOfWaveScreen::HandReply()
{
    const Engine::Handle<EndlessEndOfWaveScreen> self(this);
    return [self](const std::string& error, std::vector<InRunProfile::Tool> tools)
    {
        if (EndlessEndOfWaveScreen* screen = self.get())
        {
            screen->OnHand(error, tools);
        }
    };
}

// Prepares the groups for waiting and asks for the first hand. The screen's own object is not
// switched on here but in OnHand, when the answer is there.
void EndlessEndOfWaveScreen::Show(std::function<void(Constants::ToolDefPtr)> onToolSelected)
{
    _onToolSelected = std::move(onToolSelected);
    _didRespin = false;
    InRunProfile* profile = InRunProfile::Source();
    const bool adFree = profile != nullptr && profile->HasDisabledAds();
    InRunKit::SetActive(withoutAds, adFree);
    InRunKit::SetActive(withAds, !adFree);
    InRunKit::SetActive(respinButtonsGroup, false);
    InRunKit::SetActive(loadingGroup, true);
    InRunKit::SetActive(selectionGroup, false);
    InRunKit::SetActive(errorGroup, false);
    InRunKit::SetActive(cheatButton, false);
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    // Without a chapter the price is 0. Cash equal to the price is enough.
    const std::int64_t price = chapter ? chapter->respinCashCost : 0;
    const bool affordable = profile != nullptr && profile->cash() >= price;
    InRunKit::SetPrice(respinCost, price, affordable);
    InRunKit::SetInteractable(respinCashButton, affordable);
    if (profile == nullptr)
    {
        // Goes through the same handler as a refused request, so the caller of Show still gets its
        // answer, with a null tool.
        OnHand("no profile to ask for tools", {});
        return;
    }
    if (GameUI* ui = GameUI::instance())
    {
        // The watch runs for as long as the answer is pending; OnHand stops it, so each request
        // that starts it must end there.
        ui->StartCheckLoseConnection();
    }
    profile->RequestToolsSpin(InRunKit::HordeId(), InRunKit::WaveIndex(), InRunKit::VanHealthFull(),
                              HandReply());
}

// Receives the first hand and respun hands alike. An error or an empty hand closes the screen with
// no tool; otherwise the cards are filled and the screen waits for a press.
void EndlessEndOfWaveScreen::OnHand(const std::string& error,
                                    const std::vector<InRunProfile::Tool>& tools)
{
    gameObject()->SetActive(true);
    if (GameUI* ui = GameUI::instance())
    {
        ui->StopCheckLoseConnection();
    }
    InRunProfile* profile = InRunProfile::Source();
    if (profile != nullptr)
    {
        // Must come before _didRespin is cleared below, since the report tells a respun hand from
        // a first one.
        profile->ReportToolSelectionShown(InRunKit::ChapterId(), InRunKit::WaveIndex(), _didRespin,
                                          tools);
    }
    // A respin is offered only if a rewarded advert is ready and the profile allows it, and this
    // is asked anew for each hand.
    const bool respin = InRunKit::RewardedAvailable(kRespinPlacement) && profile != nullptr &&
                        profile->canRespinTools();
    InRunKit::SetActive(respinButtonsGroup, respin);
    InRunKit::SetActive(respinViaAdButton, respin);
    InRunKit::SetActive(loadingGroup, false);
    _didRespin = false;
    // A hand with nothing to pick leaves no way on: the wave goes on without a tool. An empty
    // hand is no fault (every tool of the pool may be at its last level); a refused one is.
    if (!error.empty() || tools.empty())
    {
        if (!error.empty())
        {
            Kv4::Debug::LogWarningf("No tool choice this wave ({0})", error);
        }
        // Index -1 goes with the null tool and stands for no choice.
        OnToolSelected(nullptr, -1);
        return;
    }
    InRunKit::SetActive(errorGroup, false);
    InRunKit::SetActive(selectionGroup, true);
    // Cards of the previous hand are hidden first, so a smaller hand leaves no old ones showing.
    // GetRow then supplies the rows by index.
    InRunKit::DeactivateChildren(upgradeButtonHolder.get());
    const Engine::Handle<EndlessEndOfWaveScreen> self(this);
    for (std::size_t i = 0; i < tools.size(); ++i)
    {
        Engine::GameObject* row =
            InRunKit::GetRow(i, upgradeButtonPrefab.get(), upgradeButtonHolder.get());
        EndlessUpgradeButton* card =
            row != nullptr ? row->GetComponent<EndlessUpgradeButton>() : nullptr;
        if (card == nullptr)
        {
            continue;
        }
        // The card keeps its position in the hand, not its row among the usable cards: if one row
        // fails, those after it still carry the index that ConfirmToolChoice is given.
        card->SetTool(Constants::FindToolById(tools[i].id, tools[i].level), static_cast<int>(i),
                      [self](Constants::ToolDefPtr tool, int index)
                      {
                          if (EndlessEndOfWaveScreen* screen = self.get())
                          {
                              screen->OnToolSelected(std::move(tool), index);
                          }
                      });
    }
}

// Collects the cards of the current hand in child order. Inactive rows are skipped because they
// can be left over from a larger hand: 3 tools after 4 leave one. The pointers stay owned by the
// scene.
std::vector<EndlessUpgradeButton*> EndlessEndOfWaveScreen::cards() const
{
    std::vector<EndlessUpgradeButton*> out;
    if (Engine::GameObject* holder = upgradeButtonHolder.get())
    {
        for (std::size_t i = 0; i < holder->transform()->childCount(); ++i)
        {
            Engine::GameObject* row = holder->transform()->GetChild(i)->gameObject();
            if (auto* card =
                    row->activeSelf() ? row->GetComponent<EndlessUpgradeButton>() : nullptr)
            {
                out.push_back(card);
            }
        }
    }
    return out;
}

void EndlessEndOfWaveScreen::Report(Constants::ToolDefPtr tool)
{
    // Taken out of the member before the call, so the receiver may open the screen again and set a
    // new function.
    if (auto done = std::move(_onToolSelected))
    {
        done(std::move(tool));
    }
}

// Three ways lead on from here: a null tool is reported at once, a tool with an available next
// level goes to the upgrade offer, and any other is confirmed directly.
void EndlessEndOfWaveScreen::OnToolSelected(Constants::ToolDefPtr tool, int choiceIdx)
{
    // The screen closes before anything else, so the offer and the confirmation both run while it
    // is closed.
    Close();
    if (!tool)
    {
        Report(nullptr);
        return;
    }
    InRunProfile* profile = InRunProfile::Source();
    const std::int32_t chapter = InRunKit::ChapterId();
    const std::int32_t wave = InRunKit::WaveIndex();
    if (profile != nullptr)
    {
        profile->ReportToolSelectionChoice(chapter, wave, AsTool(*tool));
    }
    // The definitions of a tool are indexed by level. With 3 entries, level 1 has a next one at
    // index 2, while level 2 has none. An empty slot counts as no next level.
    const auto levels = Constants::ToolDefs.find(tool->id);
    const bool hasNext = levels != Constants::ToolDefs.end() &&
                         tool->level + 1 < static_cast<int>(levels->second.size()) &&
                         levels->second[static_cast<std::size_t>(tool->level + 1)] != nullptr;
    // A screen assigned in the scene takes precedence; the part held by GameUI is only looked up
    // when there is none.
    EndlessEndOfWaveUpgradeScreen* offer = upgradeScreen.get();
    if (GameUI* ui = GameUI::instance(); offer == nullptr && ui != nullptr)
    {
        offer = ui->part(GameUI::ToolsUpgradeScreen).get<EndlessEndOfWaveUpgradeScreen>();
    }
    // hasNext has to stand first: it proves that the iterator and the next slot are valid before
    // the level requirement is read through them.
    if (hasNext && offer != nullptr && profile != nullptr &&
        profile->level() >= levels->second[static_cast<std::size_t>(tool->level + 1)]->levelReq &&
        InRunKit::RewardedAvailable(kRespinPlacement))
    {
        const Engine::Handle<EndlessEndOfWaveScreen> self(this);
        // The tool that goes on to Confirm is the one the offer hands back, which need not be the
        // one passed in.
        offer->Show(tool,
                    [self, choiceIdx](Constants::ToolDefPtr answered, bool upgraded, bool viaCash)
                    {
                        if (EndlessEndOfWaveScreen* screen = self.get())
                        {
                            screen->Confirm(std::move(answered), choiceIdx, upgraded, viaCash,
                                            true);
                        }
                    });
        return;
    }
    Confirm(tool, choiceIdx, false, false, false);
}

// Reports the outcome, asks the profile to confirm it and then ends the choice. The offered flag
// only selects the wording of the warning, while upgraded and viaCash go into the request.
void EndlessEndOfWaveScreen::Confirm(Constants::ToolDefPtr tool, int choiceIdx, bool upgraded,
                                     bool viaCash, bool offered)
{
    InRunProfile* profile = InRunProfile::Source();
    if (profile != nullptr && tool)
    {
        profile->ReportToolSelectionUpgrade(InRunKit::ChapterId(), InRunKit::WaveIndex(), upgraded,
                                            AsTool(*tool));
    }
    if (GameUI* ui = GameUI::instance())
    {
        ui->StartCheckLoseConnection();
    }
    const Engine::Handle<EndlessEndOfWaveScreen> self(this);
    // A refusal is logged but does not hold up the run: the chosen tool is reported either way.
    // The tool is captured by value, since the answer can come long after this method has
    // returned.
    auto answer = [self, tool, choiceIdx, upgraded, offered](bool confirmed)
    {
        if (!confirmed)
        {
            if (offered)
            {
                Kv4::Debug::LogWarningf("Tool confirmation failed. Choice: {0}, Upgrade: {1}",
                                        choiceIdx, upgraded);
            }
            else
            {
                Kv4::Debug::LogWarningf(
                    "Tool confirmation failed. Choice: {0}. No Upgrade Available.", choiceIdx);
            }
        }
        // Done without looking at the screen, so the connection watch ends even if the screen no
        // longer exists.
        if (GameUI* ui = GameUI::instance())
        {
            ui->StopCheckLoseConnection();
        }
        if (EndlessEndOfWaveScreen* screen = self.get())
        {
            screen->Report(tool);
        }
    };
    if (profile == nullptr)
    {
        // With nobody to ask, the answer is called by hand as a refusal. That still stops the
        // watch started above and reports the tool.
        answer(false);
        return;
    }
    profile->ConfirmToolChoice(InRunKit::ChapterId(), choiceIdx, upgraded, viaCash,
                               std::move(answer));
}

// Puts the screen back into waiting. It is called before the cash and ad-free requests because
// OnHand undoes this state; set after a reply, it would leave the loading group showing.
void EndlessEndOfWaveScreen::BeginRespin()
{
    _didRespin = true;
    InRunKit::SetActive(loadingGroup, true);
    InRunKit::SetActive(respinButtonsGroup, false);
    InRunKit::DeactivateChildren(upgradeButtonHolder.get());
}

// Does not check the cash itself: Show has made the button unpressable if the price could not be
// paid.
void EndlessEndOfWaveScreen::OnRespinCashButtonPressed()
{
    InRunProfile* profile = InRunProfile::Source();
    if (profile == nullptr)
    {
        return;
    }
    BeginRespin();
    if (GameUI* ui = GameUI::instance())
    {
        ui->StartCheckLoseConnection();
    }
    profile->RequestToolRespin(InRunKit::ChapterId(), InRunKit::HordeId(), InRunKit::WaveIndex(),
                               InRunKit::VanHealthFull(), HandReply());
}

void EndlessEndOfWaveScreen::OnRespinGoldButtonPressed()
{
    const InRunProfile* profile = InRunProfile::Source();
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    // Show sets only the cash button by price, so this one compares for itself. With a price of
    // 50, 49 in cash does nothing and 50 goes through.
    if (profile == nullptr || (chapter && profile->cash() < chapter->respinCashCost))
    {
        return;
    }
    OnRespinCashButtonPressed();
}

// Uses the same request as a watched advert but plays none.
void EndlessEndOfWaveScreen::OnRespinAdFreeButtonPressed()
{
    InRunProfile* profile = InRunProfile::Source();
    if (profile == nullptr)
    {
        return;
    }
    BeginRespin();
    if (GameUI* ui = GameUI::instance())
    {
        ui->StartCheckLoseConnection();
    }
    profile->RequestToolRespinViaAd(InRunKit::HordeId(), InRunKit::WaveIndex(),
                                    InRunKit::VanHealthFull(), HandReply());
}

void EndlessEndOfWaveScreen::OnRespinWatchAdButtonPressed()
{
    const Engine::Handle<EndlessEndOfWaveScreen> self(this);
    const bool playing = InRunKit::PlayRewarded(
        std::string(kRespinPlacement),
        [self](bool watched)
        {
            // Screen and profile are looked up when the advert ends, since either may have gone
            // while it played.
            EndlessEndOfWaveScreen* screen = self.get();
            InRunProfile* profile = InRunProfile::Source();
            if (screen == nullptr || profile == nullptr)
            {
                return;
            }
            // An advert not watched asks for the hand anew: no respin is charged.
            if (watched)
            {
                profile->RequestToolRespinViaAd(InRunKit::HordeId(), InRunKit::WaveIndex(),
                                                InRunKit::VanHealthFull(), screen->HandReply());
            }
            else
            {
                profile->RequestToolsSpin(InRunKit::HordeId(), InRunKit::WaveIndex(),
                                          InRunKit::VanHealthFull(), screen->HandReply());
            }
        });
    // If no advert starts, the present hand and its buttons stay as they are.
    if (playing)
    {
        BeginRespin();
    }
}

// Leaves the same way as a failed hand: the screen closes and the wave goes on with no tool.
void EndlessEndOfWaveScreen::OnErrorContinuePress()
{
    OnToolSelected(nullptr, -1);
}
}  // namespace FE
