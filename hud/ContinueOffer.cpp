/*
 * Takes one continue offer from Show to a RestartMode answer. Show stores the receiver's callback
 * and starts SetupOptions, which hides the option buttons, reveals at most one and lets the panel
 * take presses a frame later. The button handlers hide the group first and then end in
 * ConfirmRestartChoice, either directly or from the answer of an advert or a payment. Those
 * answers reach the screen through a handle, so one that arrives after the screen is gone is
 * dropped.
 */
#include "hud/ContinueOffer.h"

#include <utility>

#include "data/ChapterDef.h"
#include "data/GameDataManager.h"
#include "data/PriceFormat.h"
#include "frontend/TextHelper.h"
#include "hud/GameUI.h"
#include "hud/InRunProfile.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace FE
{
namespace
{
constexpr std::string_view kKeys[] = {
    "buttonsGroup", "buttonsGroupFader", "waveNumber", "cashOptionAmount", "goldOptionAmount",
    "cashOption",   "goldOption",        "adOption",   "adFreeOption",     "quitButton"};

void ShowOption(const Engine::Handle<UI::Button>& option, bool show)
{
    if (UI::Button* button = option.get())
    {
        HudParts::SetActive(button->gameObject(), show);
    }
}
}  // namespace

bool EndlessRestartScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return KeepPath(kKeys, key, value);
}

void EndlessRestartScreen::Awake()
{
    Find("buttonsGroup", buttonsGroup);
    Find("buttonsGroupFader", buttonsGroupFader);
    Find("waveNumber", waveNumber);
    Find("cashOptionAmount", cashOptionAmount);
    Find("goldOptionAmount", goldOptionAmount);
    Find("cashOption", cashOption);
    Find("goldOption", goldOption);
    Find("adOption", adOption);
    Find("adFreeOption", adFreeOption);
    const Engine::Handle<EndlessRestartScreen> self(this);
    using Press = void (EndlessRestartScreen::*)();
    const std::pair<std::string_view, Press> buttons[] = {
        {"adFreeOption", &EndlessRestartScreen::OnContinueWithAdFree},
        {"adOption", &EndlessRestartScreen::OnContinueWithAd},
        {"goldOption", &EndlessRestartScreen::OnContinueWithGold},
        {"cashOption", &EndlessRestartScreen::OnContinueWithCash},
        {"quitButton", &EndlessRestartScreen::OnQuit},
    };
    for (const auto& [key, press] : buttons)
    {
        Engine::Handle<Engine::GameObject> control;
        Find(key, control);
        // The handle is captured instead of this, so a press after the screen's end finds null and
        // does nothing.
        InRunKit::Bind(control.get(),
                       [self, press = press]
                       {
                           if (EndlessRestartScreen* screen = self.get())
                           {
                               (screen->*press)();
                           }
                       });
    }
}

bool EndlessRestartScreen::CanShowAd()
{
    return InRunKit::RewardedAvailable(kAdvertPlacement);
}

void EndlessRestartScreen::Show(std::function<void(Mode)> onModeSelected)
{
    _onModeSelected = std::move(onModeSelected);
    gameObject()->SetActive(true);
    // The wave index counts from zero: index 4 is shown as wave 5.
    InRunKit::SetText(waveNumber, TextHelper::FormatEndlessText("CONTINUE_WAVE_NUMBER",
                                                                InRunKit::WaveIndex() + 1));
    StartRoutine(SetupOptions());
}

Engine::Routine EndlessRestartScreen::SetupOptions()
{
    InRunKit::SetActive(buttonsGroup, true);
    UI::CanvasGroup* fader = buttonsGroupFader.get();
    // Invisible and closed to touches until the choice below is made; otherwise the player could
    // see or press an option left from an earlier showing.
    if (fader != nullptr)
    {
        fader->alpha = 0;
        fader->interactable = false;
        fader->blocksRaycasts = false;
    }
    for (const auto& option : {cashOption, goldOption, adOption, adFreeOption})
    {
        ShowOption(option, false);
    }
    const InRunProfile* profile = InRunProfile::Source();
    const auto chapter = GameDataManager::GetCurrentChapterDef();
    const std::int32_t price = chapter ? chapter->goldResetCost : 0;
    // The order decides, as each branch is tried only when those before it fail. With no profile
    // the first is skipped, and with no advert ready and a price of 0 no option is revealed at
    // all.
    if (profile != nullptr && profile->HasDisabledAds())
    {
        ShowOption(adFreeOption, true);
    }
    else if (CanShowAd())
    {
        ShowOption(adOption, true);
    }
    else if (price > 0)
    {
        ShowOption(goldOption, true);
        if (UI::Text* label = goldOptionAmount.get())
        {
            label->SetText(
                Constants::FormatCurrency(price, Constants::PaymentModel::Gold, label->color()));
        }
        // Too little gold leaves the option visible but not pressable: at a price of 50, 49 gold
        // disables it and 50 enables it.
        InRunKit::SetInteractable(goldOption, profile != nullptr && profile->gold() >= price);
    }
    // Laid out this frame, pressable from the next.
    co_await Engine::NextFrame{};
    // The group is looked up again because it may have been destroyed during the wait; the pointer
    // taken before the wait must not be reused.
    if (UI::CanvasGroup* group = buttonsGroupFader.get())
    {
        group->alpha = 1;
        group->interactable = true;
        group->blocksRaycasts = true;
    }
}

void EndlessRestartScreen::OnContinueWithAdFree()
{
    // Answers with the same mode as a watched advert, so the receiver can't tell the two apart.
    InRunKit::SetActive(buttonsGroup, false);
    ConfirmRestartChoice(Mode::Continue_Ad);
}

void EndlessRestartScreen::OnContinueWithAd()
{
    InRunKit::SetActive(buttonsGroup, false);
    const Engine::Handle<EndlessRestartScreen> self(this);
    // Availability is tested again, as it may have changed since the offer was laid out. If
    // playback does not start, the answer is given below instead of by the callback; both that and
    // an unwatched advert answer Die.
    const bool playing =
        CanShowAd() && InRunKit::PlayRewarded(std::string(kAdvertPlacement),
                                              [self](bool watched)
                                              {
                                                  if (EndlessRestartScreen* screen = self.get())
                                                  {
                                                      screen->ConfirmRestartChoice(
                                                          watched ? Mode::Continue_Ad : Mode::Die);
                                                  }
                                              });
    if (!playing)
    {
        ConfirmRestartChoice(Mode::Die);
    }
}

void EndlessRestartScreen::OnContinueWithGold()
{
    Pay(true);
}

void EndlessRestartScreen::OnContinueWithCash()
{
    Pay(false);
}

void EndlessRestartScreen::Pay(bool withGold)
{
    InRunKit::SetActive(buttonsGroup, false);
    InRunProfile* profile = InRunProfile::Source();
    if (profile == nullptr)
    {
        ConfirmRestartChoice(Mode::Die);
        return;
    }
    // The connection check starts before the payment request and is stopped in its answer, ahead
    // of the handle test, so it ends even when the screen is already gone.
    if (GameUI* ui = GameUI::instance())
    {
        ui->StartCheckLoseConnection();
    }
    const Engine::Handle<EndlessRestartScreen> self(this);
    profile->PayForContinue(withGold, InRunKit::ChapterId(),
                            [self, withGold](bool paid)
                            {
                                if (GameUI* ui = GameUI::instance())
                                {
                                    ui->StopCheckLoseConnection();
                                }
                                if (EndlessRestartScreen* screen = self.get())
                                {
                                    screen->ConfirmRestartChoice(!paid      ? Mode::Die
                                                                 : withGold ? Mode::Continue_Gold
                                                                            : Mode::Continue_Cash);
                                }
                            });
}

void EndlessRestartScreen::OnQuit()
{
    InRunKit::SetActive(buttonsGroup, false);
    ConfirmRestartChoice(Mode::Die);
}

void EndlessRestartScreen::ConfirmRestartChoice(Mode mode)
{
    // The callback is taken out of the member before it runs, so storing a new one during the call
    // can't destroy the function being executed. Close comes last, after the receiver has its
    // answer.
    if (auto done = std::move(_onModeSelected))
    {
        done(mode);
    }
    Close();
}
}  // namespace FE
