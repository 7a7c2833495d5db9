/*
 * Drives the button for one gadget slot while sniping. SetupButton binds a slot, its index and a
 * done callback; a click loads the gadget into the sniper and selects the button, after which
 * CancelSelection unloads it or OnFired uses it. A gadget without a duration is activated and
 * reported done at once, while one with a duration waits until PlayUpdate sees its slot inactive.
 * PlayUpdate also refreshes the countdown, the overlay and the enabled look from the slot. The
 * done callback may rebind the button, so its state is settled before the call.
 */
#include "hud/GadgetBtnSniper.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/GadgetData.h"
#include "data/GameDataManager.h"
#include "effects/AudioController.h"
#include "gadgets/GadgetWheel.h"
#include "hud/HudHooks.h"
#include "hud/HudParts.h"
#include "hud/SniperHUD.h"
#include "platform/audio/Audio.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/tween/TransformTweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"
#include "platform/ui/UITweens.h"

namespace FE
{
namespace
{
using HudParts::SetActive;

// Interface cues are heard without a position.
constexpr int kCuePriority = 128;

constexpr std::string_view kPartKeys[] = {
    "actionButton",    "rootTransform",    "fader",         "image",
    "levelBackground", "active",           "cooldown",      "cooldownTimerObj",
    "cooldownTimer",   "durationTimerObj", "durationTimer",
};

bool Timeboxed(const GadgetSlot& slot)
{
    return HasMode(slot.mode(), GadgetMode::Timeboxed);
}

bool InitialCooldownRuns(const GadgetSlot& slot)
{
    // The second test also protects CoolDownPCT, which divides by initialCooldown.
    return slot.initialCooldownTimer > 0 && slot.initialCooldown > 0;
}

bool RunningTimeboxed(const GadgetSlot& slot)
{
    return slot.isActive && slot.duration() > 0 && Timeboxed(slot);
}

float Clamp01(float v)
{
    // std::clamp would let NaN through to the fill amount; here NaN and both infinities become 0.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
}  // namespace

// A copy takes over settings and child paths only. Handles, slot, callback, tweens and flags start
// fresh, so the copy finds its own children in Awake instead of driving those of its source.
GadgetBtnSniper::GadgetBtnSniper(const GadgetBtnSniper& other)
    : Engine::Component(other),
      selectScale(other.selectScale),
      selectSequenceDef(other.selectSequenceDef),
      unselectSequenceDef(other.unselectSequenceDef),
      enableTweenDef(other.enableTweenDef),
      disableTweenDef(other.disableTweenDef),
      disableFade(other.disableFade),
      levelColours(other.levelColours),
      onPositiveCue(other.onPositiveCue),
      onNegativeCue(other.onNegativeCue),
      paths_(other.paths_)
{
}

bool GadgetBtnSniper::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (paths_.Keep(kPartKeys, key, value))
    {
        return true;
    }
    // The last entry, disableFade, is an alpha and not a time, but it is read the same way, as a
    // number not below zero.
    const std::pair<std::string_view, float*> seconds[] = {
        {"selectSeconds", &selectSequenceDef.duration},
        {"unselectSeconds", &unselectSequenceDef.duration},
        {"enableSeconds", &enableTweenDef.duration},
        {"disableSeconds", &disableTweenDef.duration},
        {"disableFade", &disableFade},
    };
    for (const auto& [name, field] : seconds)
    {
        if (key == name)
        {
            return Engine::PropertyText::ReadNonNegative(value, *field);
        }
    }
    if (key == "selectScale")
    {
        return Engine::PropertyText::ReadVector3(value, selectScale);
    }
    if (key == "levelColours")
    {
        std::vector<UI::Color> colours;
        for (std::string_view entry : GameFlow::SplitList(value))
        {
            UI::Color c{1.0f};
            if (!Engine::PropertyText::ReadVector4(entry, c))
            {
                return false;  // the list stays as it was
            }
            colours.push_back(c);
        }
        levelColours = std::move(colours);
        return true;
    }
    if (key == "onPositiveCue" || key == "onNegativeCue")
    {
        (key == "onPositiveCue" ? onPositiveCue : onNegativeCue) = std::string(value);
        return true;
    }
    return false;
}

void GadgetBtnSniper::Awake()
{
    paths_.Find(*this, "actionButton", actionButton);
    paths_.Find(*this, "rootTransform", rootTransform);
    paths_.Find(*this, "fader", fader);
    paths_.Find(*this, "image", image);
    paths_.Find(*this, "levelBackground", levelBackground);
    paths_.Find(*this, "active", active);
    paths_.Find(*this, "cooldown", cooldown);
    paths_.Find(*this, "cooldownTimerObj", cooldownTimerObj);
    paths_.Find(*this, "cooldownTimer", cooldownTimer);
    paths_.Find(*this, "durationTimerObj", durationTimerObj);
    paths_.Find(*this, "durationTimer", durationTimer);
    if (!rootTransform)
    {
        rootTransform = gameObject();
    }
    if (UI::Button* button = actionButton.get())
    {
        const Engine::Handle<GadgetBtnSniper> self(this);
        button->onClick.AddListener(
            [self]
            {
                if (GadgetBtnSniper* b = self.get())
                {
                    b->OnClicked();
                }
            });
    }
    ResetButton();
}

void GadgetBtnSniper::OnDestroy()
{
    // Running tweens would otherwise go on driving the parts of a destroyed button.
    _selectedSequence.Kill();
    _enableSequence.Kill();
}

// Clears the look, the selection and the wait for completion, but leaves the slot, index and
// callback bound.
void GadgetBtnSniper::ResetButton()
{
    if (UI::Image* overlay = cooldown.get())
    {
        overlay->SetFillAmount(0);
    }
    SetActive(cooldownTimerObj.get(), false);
    SetActive(durationTimerObj.get(), false);
    SetSelected(false);
    SetActive(active.get(), false);
    _waitingForCompletion = false;
}

// ---- binding and touches -------------------------------------------------------------------

void GadgetBtnSniper::SetupButton(std::shared_ptr<GadgetSlot> gadgetSlot, int gadgetIndex,
                                  std::function<void()> onGadgetDone)
{
    const GadgetDataPtr def = gadgetSlot ? gadgetSlot->constData : nullptr;
    if (UI::Button* button = actionButton.get())
    {
        button->SetEnabled(true);
    }
    buttonExtra = def ? def->productID() : std::string();
    if (UI::Image* icon = image.get())
    {
        // Icons are content assets; one not made leaves the icon empty.
        icon->SetSprite(def ? UI::Sprite::Find(def->icon()) : nullptr);
    }
    if (UI::Image* background = levelBackground.get();
        background != nullptr && def && !levelColours.empty())
    {
        // The level is used directly as an index and held within the list: with 3 colours, level 5
        // takes index 2 and a negative level takes index 0.
        const int last = static_cast<int>(levelColours.size()) - 1;
        background->SetColor(
            levelColours[static_cast<std::size_t>(std::clamp(def->level(), 0, last))]);
    }
    // Binding leaves the selection, the active mark and _waitingForCompletion as they are;
    // ResetButton clears those.
    _gadgetSlot = std::move(gadgetSlot);
    _gadgetIndex = gadgetIndex;
    _onGadgetDoneCallback = std::move(onGadgetDone);
}

bool GadgetBtnSniper::disabled() const
{
    if (!_gadgetSlot)
    {
        return true;
    }
    const GadgetSlot& s = *_gadgetSlot;
    // A running slot passes this test even when it can't be activated; the last line then blocks
    // it unless its mode is Transient or Timeboxed.
    if (!s.canActivate() && !s.isActive)
    {
        return true;
    }
    return s.isActive && !HasMode(s.mode(), GadgetMode::Transient) && !Timeboxed(s);
}

bool GadgetBtnSniper::timersActive() const
{
    return _gadgetSlot && (_gadgetSlot->coolDownPCT() > 0 || _gadgetSlot->timer > 0);
}

void GadgetBtnSniper::OnClicked()
{
    if (!_gadgetSlot || !_gadgetSlot->constData)
    {
        return;
    }
    if (disabled() || timersActive())
    {
        PlayCue(onNegativeCue);
        return;
    }
    HudSniper* sniper = HudSniper::Source();
    // Catches what disabled() lets through, such as an active timeboxed slot whose canActivate is
    // false, and a missing sniper. These cases end without a cue.
    if (_gadgetSlot->coolDownPCT() > 0 || !_gadgetSlot->canActivate() || sniper == nullptr)
    {
        return;
    }
    sniper->LoadGadget(_gadgetIndex);
    SetSelected(true);
    PlayCue(onPositiveCue);
    // Held: the shot may rebind this button to a new slot.
    const GadgetDataPtr def = _gadgetSlot->constData;
    if (SniperHUD* hud = SniperHUD::instance())
    {
        hud->OnGadgetFire();
    }
    GameDataManager::instance()->ReportGadgetUsed(*def);
}

void GadgetBtnSniper::OnFired()
{
    if (!_selected || !_gadgetSlot)
    {
        return;
    }
    // No duration means nothing to wait for: activate, deselect and report done in this one call.
    // Deselecting comes before the report, since the callback may rebind the button.
    if (_gadgetSlot->duration() <= 0)
    {
        if (HudSniper* sniper = HudSniper::Source())
        {
            sniper->ActivateGadget(_gadgetIndex, GadgetActivationFlags::None);
        }
        SetSelected(false);
        UsedGadget();
        return;
    }
    SetActive(active.get(), true);
    // From here on, the first PlayUpdate that finds gadgets usable and the slot not active takes
    // the gadget as finished.
    _waitingForCompletion = true;
}

void GadgetBtnSniper::CancelSelection()
{
    if (!_selected)
    {
        return;
    }
    // UsedGadget is not called on this path, so the done callback does not run for a cancelled
    // gadget.
    if (HudSniper* sniper = HudSniper::Source())
    {
        sniper->UnloadGadget(_gadgetIndex);
    }
    SetSelected(false);
}

void GadgetBtnSniper::UsedGadget()
{
    if (_onGadgetDoneCallback)
    {
        // A copy: the callback rebinds this button and so replaces itself.
        const std::function<void()> done = _onGadgetDoneCallback;
        done();
    }
}

// ---- play step -----------------------------------------------------------------------------

void GadgetBtnSniper::PlayUpdate(float deltaTime)
{
    (void)deltaTime;
    const HudSniper* sniper = HudSniper::Source();
    if (sniper == nullptr)
    {
        return;
    }
    if (!_gadgetSlot)
    {
        DisableButton();
        return;
    }
    const float f = Clamp01(CoolDownPCT());
    // Decides which one of the two countdowns may show; the active mark alone is enough, even
    // while the slot itself is not active.
    const bool running = (active && active->activeSelf()) || _gadgetSlot->isActive;
    if (UI::Image* overlay = cooldown.get())
    {
        overlay->SetEnabled(f > 0);
        overlay->SetFillAmount(f);
    }
    SetActive(cooldownTimerObj.get(), f > 0 && !running);
    SetActive(durationTimerObj.get(), f > 0 && running);
    const std::string text = CountdownText(CoolDownTime());
    for (UI::Text* label : {cooldownTimer.get(), durationTimer.get()})
    {
        if (label != nullptr && label->text() != text)
        {
            label->SetText(text);
        }
    }
    // While gadgets are barred, a finished gadget stays pending: _waitingForCompletion is kept,
    // and the done callback can run once they are allowed again.
    if (!sniper->CanUseGadgets())
    {
        DisableButton();
    }
    else if (!_waitingForCompletion || _gadgetSlot->isActive)
    {
        EnableButton();
    }
    else
    {
        // Flag and mark are cleared before the callback, which may bind a new slot; clearing the
        // flag also keeps the next step from reporting the same gadget again.
        _waitingForCompletion = false;
        SetActive(active.get(), false);
        UsedGadget();
    }
}

float GadgetBtnSniper::CoolDownTime() const
{
    if (!_gadgetSlot)
    {
        return 0;
    }
    const GadgetSlot& s = *_gadgetSlot;
    // The initial cooldown goes before a running duration, and that before the normal cooldown.
    // CoolDownPCT tests in the same order, so text and overlay describe the same timer.
    if (InitialCooldownRuns(s))
    {
        return s.initialCooldownTimer;
    }
    if (RunningTimeboxed(s))
    {
        // The timer holds the time already used: 3 of 8 seconds gone leaves 5 to show, and
        // CoolDownPCT then gives 1 - 3/8 = 0.625.
        return s.duration() - s.timer;
    }
    return s.coolDownTimer;
}

float GadgetBtnSniper::CoolDownPCT() const
{
    if (!_gadgetSlot)
    {
        return 0;
    }
    const GadgetSlot& s = *_gadgetSlot;
    if (InitialCooldownRuns(s))
    {
        return 1.0f - s.initialCooldownTimer / s.initialCooldown;
    }
    if (RunningTimeboxed(s))
    {
        return 1.0f - s.timer / s.duration();
    }
    return s.coolDownPCT();
}

std::string GadgetBtnSniper::CountdownText(float seconds)
{
    // Half is added before rounding to nearest, so fractions go up: 4.2 becomes 4.7 and shows 5. A
    // whole number lands on a tie, which the default rounding mode gives to the even neighbour:
    // 4.0 shows 4, while 5.0 shows 6. Values that are not finite show 0.
    const double whole = std::isfinite(seconds) ? std::nearbyint(seconds + 0.5) : 0.0;
    // Countdowns are seconds of a wave; the clamp keeps a bad value from overflowing.
    const long long n = static_cast<long long>(std::clamp(whole, -1e15, 1e15));
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out = n < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes before each full group of three counted from the right: 1234567 has 7
        // digits, so commas fall at i = 1 and i = 4, giving 1,234,567. The test i > 0 keeps 123
        // from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
        {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

// ---- looks ---------------------------------------------------------------------------------

void GadgetBtnSniper::FadeTo(float alpha, const TweenDef& def)
{
    // Only one fade may drive the group at a time. The handle is emptied too, so it holds no dead
    // tween when there is no fader to start a new one.
    _enableSequence.Kill();
    _enableSequence = {};
    if (UI::CanvasGroup* group = fader.get())
    {
        _enableSequence = def.ApplySettings(UI::DoFade(*group, alpha, def.duration));
    }
}

void GadgetBtnSniper::EnableButton()
{
    // PlayUpdate can call this step after step; without the test each call would restart the fade.
    if (_enabled)
    {
        return;
    }
    FadeTo(1.0f, enableTweenDef);
    if (UI::Button* button = actionButton.get())
    {
        button->interactable = true;
    }
    _enabled = true;
}

void GadgetBtnSniper::DisableButton()
{
    if (!_enabled)
    {
        return;
    }
    FadeTo(disableFade, disableTweenDef);
    if (UI::Button* button = actionButton.get())
    {
        button->interactable = false;
    }
    _enabled = false;
}

void GadgetBtnSniper::SetSelected(bool select)
{
    if (_selected == select)
    {
        return;
    }
    // Set even when no root is found, since OnFired and CancelSelection go by this flag and not by
    // the scale.
    _selected = select;
    _selectedSequence.Kill();
    _selectedSequence = {};
    if (Engine::GameObject* root = rootTransform.get())
    {
        const TweenDef& def = select ? selectSequenceDef : unselectSequenceDef;
        _selectedSequence = def.ApplySettings(Tween::DoScale(
            *root->transform(), select ? selectScale : glm::vec3(1.0f), def.duration));
    }
}

void GadgetBtnSniper::PlayCue(const std::string& clipName) const
{
    if (clipName.empty())
    {
        return;
    }
    const Audio::Clip* clip = Audio::Clip::Load(clipName);
    if (AudioController* audio = AudioController::Find())
    {
        audio->PlayDubClip(clip, kCuePriority);
    }
}

}  // namespace FE
