/*
 * Plays the show and hide of a menu panel and the fades of a separate dimmer. Show and Hide select
 * a stack with its events, build one tween sequence from it and add the skrim fade. When that
 * sequence ends, SeqComplete raises the complete event, whose listener from the constructor runs
 * the caller's callback, and then settles the state. The instant forms and a disable midway kill
 * the tweens, write the end look through SetDisplay and run the callback directly. The state
 * setter has to come before building, easing or SetDisplay, because these read _activeStack.
 */
#include "frontend/UIAnimPanel.h"

#include <array>

#include "foundation/Debug.h"
#include "frontend/SceneRefs.h"
#include "platform/engine/PropertyText.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweener.h"
#include "platform/ui/UITweens.h"

namespace Ostrel::UIAnim
{
namespace
{
// The position of a key is its index in paths_, and Awake resolves by those same indices, so a new
// or moved key needs the array size in the header and Awake changed with it.
constexpr std::array<std::string_view, 5> kRefKeys = {"animRoot", "faderRoot", "locatorEnd",
                                                      "locatorStart", "skrim"};

// Writes z as 0 too, so whatever z scale the transform had is lost.
void SetScaleXY(Engine::Transform& t, glm::vec2 s)
{
    t.SetLocalScale(glm::vec3(s, 0));
}

// The alpha a finished fade rests at: 1 for Show, 0 for Fade, and the curve's value at 1 for
// Curve, which with the default curve is 1.
float EndAlphaOf(FadeType type, const Tween::Curve& faderCurve)
{
    switch (type)
    {
        case FadeType::Show:
            return 1;
        case FadeType::Curve:
            return faderCurve.Evaluate(1);
        case FadeType::Fade:
            break;
    }
    return 0;
}
}  // namespace

// ---- panel -----------------------------------------------------------------------------------

UIAnimPanel::UIAnimPanel()
{
    // The caller's callbacks hang on the complete events as run-time listeners, so they run after
    // those bound by the scene. The ids are kept for OnDestroy.
    showListener_ = showEvents.OnAnimComplete.AddListener([this] { OnShowComplete(); });
    hideListener_ = hideEvents.OnAnimComplete.AddListener([this] { OnHideComplete(); });
}

// The listeners capture `this`, so a copy adds its own instead of taking those of the source. Of
// the events only the mid point is carried over, and the stored callbacks stay empty.
UIAnimPanel::UIAnimPanel(const UIAnimPanel& other)
    : UIAnimBase(other),
      showStack(other.showStack),
      hideStack(other.hideStack),
      animRoot(other.animRoot),
      faderRoot(other.faderRoot),
      locatorEnd(other.locatorEnd),
      locatorStart(other.locatorStart),
      skrim(other.skrim),
      skrimHideTime(other.skrimHideTime),
      skrimShowTime(other.skrimShowTime),
      panelState(other.panelState)
{
    showEvents.eventMidPoint = other.showEvents.eventMidPoint;
    hideEvents.eventMidPoint = other.hideEvents.eventMidPoint;
    showListener_ = showEvents.OnAnimComplete.AddListener([this] { OnShowComplete(); });
    hideListener_ = hideEvents.OnAnimComplete.AddListener([this] { OnHideComplete(); });
    for (std::size_t i = 0; i < kRefKeys.size(); ++i)
    {
        paths_[i] = other.paths_[i];
    }
    // _activeStack and _activeEvents point into the panel itself and must not be copied from the
    // source. They start at the hide side, so only a source on the show side needs them set again.
    if (other._showSetActive)
    {
        setShowState(panelState);
    }
}

void UIAnimPanel::Awake()
{
    FE::ResolveRef(*this, paths_[0], animRoot);
    FE::ResolveRef(*this, paths_[1], faderRoot);
    FE::ResolveRef(*this, paths_[2], locatorEnd);
    FE::ResolveRef(*this, paths_[3], locatorStart);
    FE::ResolveRef(*this, paths_[4], skrim);
}

// The copy constructor takes the handles as they are, still naming the source's objects. Here they
// are exchanged for what the clone map gives.
void UIAnimPanel::RemapReferences(const Engine::CloneMap& map)
{
    animRoot = map.Remap(animRoot);
    faderRoot = map.Remap(faderRoot);
    locatorEnd = map.Remap(locatorEnd);
    locatorStart = map.Remap(locatorStart);
    skrim = map.Remap(skrim);
}

void UIAnimPanel::OnDestroy()
{
    showEvents.OnAnimComplete.RemoveListener(showListener_);
    hideEvents.OnAnimComplete.RemoveListener(hideListener_);
    UIAnimBase::OnDestroy();
}

void UIAnimPanel::OnDisable()
{
    // A show or hide cut off by the disable would never call back, and the panel would ignore
    // the next show (or hide) as one already under way: it ends at its end look instead.
    const PanelState state = panelState;
    // Killed first, so that no tween is left to write over the end look set below.
    killTweens();
    if (state == PanelState::Showing)
    {
        // Has to precede SetDisplay, which takes its values from the stack chosen here. The state
        // is also already On when the callback runs.
        setShowState(PanelState::On);
        SetDisplay();
        OnShowComplete();
    }
    else if (state == PanelState::Hiding)
    {
        if (UI::CanvasGroup* s = skrim.get())
        {
            s->alpha = 0;
            s->gameObject()->SetActive(false);
        }
        setHideState(PanelState::Off);
        SetDisplay();
        OnHideComplete();
    }
}

// State, stack, events and the show flag change together here. Setting panelState alone would
// leave the tweens reading the other stack.
void UIAnimPanel::setShowState(PanelState state)
{
    panelState = state;
    _activeStack = &showStack;
    _activeEvents = &showEvents;
    _showSetActive = true;
}

void UIAnimPanel::setHideState(PanelState state)
{
    panelState = state;
    _activeStack = &hideStack;
    _activeEvents = &hideEvents;
    _showSetActive = false;
}

// Hide and HideInstant leave animRoot active, so switching the contents off after a hide is up to
// the caller.
void UIAnimPanel::SetContentsActive(bool active)
{
    if (UI::RectTransform* root = animRoot.get())
    {
        root->gameObject()->SetActive(active);
    }
}

// A call during a running show is dropped whole, even an instant one, and its callback is neither
// stored nor run. In the other states the show starts over, cutting off a hide under way.
void UIAnimPanel::Show(bool instant, Callback onShown)
{
    if (panelState == PanelState::Showing)
    {
        return;
    }
    _onShownAction = std::move(onShown);
    if (instant)
    {
        ShowInstant();
        return;
    }
    // Ends a hide still in progress, so its sequence no longer plays against the new one.
    killTweens();
    setShowState(PanelState::Showing);
    // Built before the root is switched on, so a moving panel already stands at its start position
    // when it becomes visible.
    BuildSequence();
    if (UI::RectTransform* root = animRoot.get())
    {
        SetScaleXY(*root->transform(), glm::vec2(1));
        if (!root->gameObject()->activeSelf())
        {
            root->gameObject()->SetActive(true);
        }
    }
    if (UI::CanvasGroup* s = skrim.get())
    {
        // Cleared before the object goes active, so the dimmer does not appear at an old alpha
        // ahead of its fade.
        s->alpha = 0;
        s->gameObject()->SetActive(true);
    }
    InsertSkrimFade(1, skrimShowTime, showStack.delay);
}

// Joins the sequence that BuildSequence has just stored, so it must run after it. The fade uses
// the active stack's ease but its own length: with a delay of 1, a duration of 1 and 0.5 seconds
// here, the dimmer is done at 1.5 and the stack's tweens at 2.
void UIAnimPanel::InsertSkrimFade(float alpha, float seconds, float at)
{
    Tween::Sequence* seq = sequence();
    if (UI::CanvasGroup* s = skrim.get(); s != nullptr && seq != nullptr)
    {
        auto& fade = UI::DoFade(*s, alpha, seconds);
        ApplyEase(fade);
        seq->Insert(at, fade);
    }
}

// Mirrors Show: a call during a running hide is dropped with its callback. The skrim stays active
// while it fades and is switched off in SeqComplete.
void UIAnimPanel::Hide(bool instant, Callback onHidden)
{
    if (panelState == PanelState::Hiding)
    {
        return;
    }
    _onHiddenAction = std::move(onHidden);
    if (instant)
    {
        HideInstant();
        return;
    }
    killTweens();
    setHideState(PanelState::Hiding);
    BuildSequence();
    InsertSkrimFade(0, skrimHideTime, hideStack.delay);
}

// Reaches the end look without a sequence. The callback is called directly and not through
// OnAnimComplete, so other listeners of that event hear nothing of an instant show.
void UIAnimPanel::ShowInstant()
{
    killTweens();
    if (UI::CanvasGroup* s = skrim.get())
    {
        s->alpha = 1;
        s->gameObject()->SetActive(true);
    }
    if (UI::RectTransform* root = animRoot.get(); root != nullptr && !root->gameObject()->activeSelf())
    {
        root->gameObject()->SetActive(true);
    }
    setShowState(PanelState::On);
    SetDisplay();
    OnShowComplete();
}

void UIAnimPanel::HideInstant()
{
    killTweens();
    if (UI::CanvasGroup* s = skrim.get())
    {
        s->alpha = 0;
        s->gameObject()->SetActive(false);
    }
    setHideState(PanelState::Off);
    SetDisplay();
    OnHideComplete();
}

// Turns a move setting into an anchored position. Center is the zero point, Value takes x and y as
// given, and a Locator whose object is missing falls back to zero.
glm::vec2 UIAnimPanel::MovePoint(MoveType type, float x, float y) const
{
    switch (type)
    {
        case MoveType::Locator:
        {
            const UI::RectTransform* locator =
                (_showSetActive ? locatorStart : locatorEnd).get();
            return locator != nullptr ? locator->anchoredPosition : glm::vec2(0.0f);
        }
        case MoveType::Value:
            return {x, y};
        case MoveType::Center:
            break;
    }
    return glm::vec2(0.0f);
}

// Turns the active stack into one sequence: the tweens start together at the delay, with the start
// event at 0. The callbacks hold a handle instead of `this`, so one that fires after the panel is
// gone does nothing.
void UIAnimPanel::BuildSequence()
{
    const StackSettings& S = *_activeStack;
    const UIAnimEvents& E = *_activeEvents;
    Tween::Sequence& seq = NewSequence();
    const Engine::Handle<UIAnimPanel> self(this);
    if (E.OnAnimStart.HasSceneListeners())
    {
        // Points into the panel's own events, so it may be followed only after the handle check in
        // the callback.
        const UIAnimEvent* start = &E.OnAnimStart;
        seq.InsertCallback(0,
                           [self, start]
                           {
                               if (self)
                               {
                                   start->Invoke();
                               }
                           });
    }
    if (S.useFader)
    {
        const bool curveFade = S.fadeType == FadeType::Curve;
        // Fade runs from 1 to 0, Show and Curve from 0 to 1. For Curve the number is not the alpha
        // itself but the place on faderCurve to read it from.
        const float from = S.fadeType == FadeType::Fade ? 1.0f : 0.0f;
        auto& fade = Tween::Value(from, 1.0f - from, S.duration,
                                  [self, curveFade](float v)
                                  {
                                      if (UIAnimPanel* p = self.get())
                                      {
                                          curveFade ? p->UpdateFaderByCurve(v) : p->UpdateFader(v);
                                      }
                                  });
        ApplyEase(fade);
        seq.Insert(S.delay, fade);
    }
    UI::RectTransform* root = animRoot.get();
    if (S.useScale)
    {
        switch (S.scaleType)
        {
            case ScaleType::Constrain:
            case ScaleType::Seperate:
            {
                // Drives progress from 0 to 1 and leaves the scale to UpdateScale, which reads the
                // curves. The ease therefore bends the progress, and the curve then shapes the
                // scale.
                auto& scale = Tween::Value(0, 1, S.duration,
                                           [self](float v)
                                           {
                                               if (UIAnimPanel* p = self.get())
                                               {
                                                   p->UpdateScale(v);
                                               }
                                           });
                ApplyEase(scale);
                seq.Insert(S.delay, scale);
                break;
            }
            case ScaleType::Punch:
            case ScaleType::Shake:
                if (root != nullptr)
                {
                    // The punch type shakes the scale too, by the punch ranges.
                    const bool punch = S.scaleType == ScaleType::Punch;
                    const glm::vec3 strength = punch ? S.scalePunchSettings.punchVectorXY()
                                                     : S.scaleShakeSettings.shakeVectorXY();
                    const int vibrato = punch ? S.scalePunchSettings.vibrato()
                                              : S.scaleShakeSettings.vibrato();
                    const float randomness = punch ? S.scalePunchSettings.elasticity()
                                                   : S.scaleShakeSettings.randomness();
                    // A punch fades out whatever the settings say; a shake follows its own fade
                    // flag.
                    const bool fadeOut = punch || S.scaleShakeSettings.fade;
                    auto& shake = Tween::DoShakeScale(*root->transform(), S.duration, strength,
                                                      vibrato, randomness, fadeOut);
                    ApplyEase(shake);
                    seq.Insert(S.delay, shake);
                }
                break;
        }
    }
    if (S.useMove && root != nullptr)
    {
        _fromPosition = MovePoint(S.moveFromType, S.moveFromX, S.moveFromY);
        _toPosition = MovePoint(S.moveToType, S.moveToX, S.moveToY);
        // The tween is given only its end point, so the start is set here. This also holds the
        // panel at the start position through the delay.
        root->anchoredPosition = _fromPosition;
        auto& move = UI::DoAnchorPos(*root, _toPosition, S.duration);
        ApplyMoveEase(move);
        seq.Insert(S.delay, move);
    }
    if (E.OnAnimSpecifiedMidPoint.HasSceneListeners())
    {
        const UIAnimEvent* mid = &E.OnAnimSpecifiedMidPoint;
        // A fraction of delay plus duration, not of the duration alone: with a delay of 0.5, a
        // duration of 1.5 and a mid point of 0.5 the event comes at 1 second, half a second into
        // the tweens.
        seq.InsertCallback((S.delay + S.duration) * E.eventMidPoint,
                           [self, mid]
                           {
                               if (self)
                               {
                                   mid->Invoke();
                               }
                           });
    }
    // Names this very sequence, so its completion counts only while it is still the panel's
    // current one and cannot finish a later show or hide.
    const Tween::Handle mine(seq);
    seq.OnComplete(
        [self, mine]
        {
            UIAnimPanel* p = self.get();
            if (p != nullptr && p->sequence() == mine.get())
            {
                p->SeqComplete();
            }
        });
}

// Listeners run before the state settles, so they still see Showing or Hiding. A callback after a
// hide can therefore start a show, while another Hide from there is dropped by the guard in Hide.
void UIAnimPanel::SeqComplete()
{
    const Tween::Handle mine(*sequence());
    _activeEvents->OnAnimComplete.Invoke();
    // A listener that started another show or hide owns the panel now.
    if (sequence() == nullptr || Tween::Handle(*sequence()) != mine)
    {
        return;
    }
    if (panelState == PanelState::Hiding)
    {
        panelState = PanelState::Off;
        if (UI::CanvasGroup* s = skrim.get())
        {
            s->alpha = 0;
            s->gameObject()->SetActive(false);
        }
    }
    else if (panelState == PanelState::Showing)
    {
        panelState = PanelState::On;
    }
    // Clears the stored sequence, so the finished run no longer counts as current.
    killTweens();
}

// Writes at once what the active stack's tweens would end on, for the instant forms and for
// OnDisable. Parts the stack does not use are left as they are.
void UIAnimPanel::SetDisplay()
{
    const StackSettings& S = *_activeStack;
    if (S.useFader)
    {
        if (UI::CanvasGroup* fader = faderRoot.get())
        {
            fader->alpha = EndAlphaOf(S.fadeType, S.faderCurve);
        }
    }
    if (S.useScale)
    {
        // Progress 1 reads the curves at their end, for the punch and shake types too, which then
        // rest at the ends of xCurve and yCurve (1 by default).
        UpdateScale(1);
    }
    UI::RectTransform* root = animRoot.get();
    if (S.useMove && root != nullptr)
    {
        glm::vec2 target(S.moveToX, S.moveToY);
        if (S.moveToType == MoveType::Center)
        {
            target = glm::vec2(0.0f);
        }
        else if (S.moveToType == MoveType::Locator)
        {
            const UI::RectTransform* locator = (_showSetActive ? locatorStart : locatorEnd).get();
            target = locator != nullptr ? glm::vec2(locator->transform()->localPosition())
                                        : glm::vec2(0.0f);
        }
        root->transform()->SetLocalPosition(glm::vec3(target, 0));
    }
}

// Constrain reads one curve for both axes. The other types read one for each, so at progress 1 an
// xCurve ending at 1 and a yCurve ending at 2 give a scale of (1, 2).
void UIAnimPanel::UpdateScale(float p)
{
    UI::RectTransform* root = animRoot.get();
    if (root == nullptr)
    {
        return;
    }
    const StackSettings& S = *_activeStack;
    if (S.scaleType == ScaleType::Constrain)
    {
        SetScaleXY(*root->transform(), glm::vec2(S.xyCurve.Evaluate(p)));
    }
    else
    {
        SetScaleXY(*root->transform(), {S.xCurve.Evaluate(p), S.yCurve.Evaluate(p)});
    }
}

void UIAnimPanel::UpdateFader(float value)
{
    if (UI::CanvasGroup* fader = faderRoot.get())
    {
        fader->alpha = value;
    }
}

void UIAnimPanel::UpdateFaderByCurve(float value)
{
    UpdateFader(_activeStack->faderCurve.Evaluate(value));
}

// Serves the fade, scale and skrim tweens with the stack's settings in place of the base class's
// own ease fields.
void UIAnimPanel::ApplyEase(Tween::Tween& tween)
{
    EaseBy(tween, _activeStack->useCurve, _activeStack->curve, _activeStack->ease);
}

// The move has an ease of its own, so a panel can slide with one feel and fade or scale with
// another.
void UIAnimPanel::ApplyMoveEase(Tween::Tween& tween)
{
    EaseBy(tween, _activeStack->useMoveCurve, _activeStack->moveCurve, _activeStack->moveEase);
}

void UIAnimPanel::OnShowComplete()
{
    if (_onShownAction)
    {
        // Runs a copy, because the callback may call Show again and so replace _onShownAction
        // while it is still executing.
        const Callback callback = _onShownAction;
        callback();
    }
}

void UIAnimPanel::OnHideComplete()
{
    if (_onHiddenAction)
    {
        // Copied for the same reason as in OnShowComplete: the callback may start another hide.
        const Callback callback = _onHiddenAction;
        callback();
    }
}

// Reference keys are stored as paths for Awake to resolve. The base class's keys are not passed
// on, since a panel takes its timing and easing from the two stacks.
bool UIAnimPanel::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (GameFlow::SetChildName(kRefKeys, paths_, key, value))
    {
        return true;
    }
    if (key == "skrimShowTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, skrimShowTime);
    }
    if (key == "skrimHideTime")
    {
        return Engine::PropertyText::ReadNonNegative(value, skrimHideTime);
    }
    if (key.starts_with("show."))
    {
        // Both prefixes are five characters long, so "show.duration" reaches the stack as
        // "duration".
        return showStack.SetProperty(key.substr(5), value);
    }
    if (key.starts_with("hide."))
    {
        return hideStack.SetProperty(key.substr(5), value);
    }
    return false;
}

// ---- skrim -----------------------------------------------------------------------------------

UIAnimSkrim::UIAnimSkrim(const UIAnimSkrim& other)
    : UIAnimBase(other),
      showSkrim(other.showSkrim),
      hideSkrim(other.hideSkrim),
      skrimRoot(other.skrimRoot),
      faderRoot(other.faderRoot),
      skrimState(other.skrimState),
      faderPath_(other.faderPath_)
{
}

// Starts as On whatever state a copy brought along, with the show settings active.
void UIAnimSkrim::Awake()
{
    skrimState = SkrimState::On;
    _activeSkrim = &showSkrim;
    FE::ResolveRef(*this, faderPath_, faderRoot);
}

void UIAnimSkrim::RemapReferences(const Engine::CloneMap& map)
{
    skrimRoot = map.Remap(skrimRoot);
    faderRoot = map.Remap(faderRoot);
}

float UIAnimSkrim::EndAlpha() const
{
    return EndAlphaOf(_activeSkrim->fadeType, _activeSkrim->faderCurve);
}

// Unlike the panel, a repeated call restarts the fade, and from the fixed start value of its type,
// not from the current alpha. The settings are kept by pointer and read again on later ticks, so
// they must outlive the fade; both callers pass members.
void UIAnimSkrim::Fade(SkrimState state, const SkrimSettings& settings, const char* line)
{
    killTweens();
    skrimState = state;
    _activeSkrim = &settings;
    Tween::Sequence& seq = NewSequence();
    const Engine::Handle<UIAnimSkrim> self(this);
    const bool curveFade = settings.fadeType == FadeType::Curve;
    const float from = settings.fadeType == FadeType::Fade ? 1.0f : 0.0f;
    auto& fade = Tween::Value(from, 1.0f - from, settings.duration,
                              [self, curveFade](float v)
                              {
                                  UIAnimSkrim* s = self.get();
                                  UI::CanvasGroup* fader = s != nullptr ? s->faderRoot.get() : nullptr;
                                  if (fader != nullptr)
                                  {
                                      fader->alpha =
                                          curveFade ? s->_activeSkrim->faderCurve.Evaluate(v) : v;
                                  }
                              });
    ApplyEase(fade);
    seq.Insert(settings.delay, fade);
    // Settles the state by what it is at the end, then drops the finished sequence. The complete
    // events of the base class are not raised.
    seq.OnComplete(
        [self]
        {
            if (UIAnimSkrim* s = self.get())
            {
                if (s->skrimState == SkrimState::Showing)
                {
                    s->skrimState = SkrimState::On;
                }
                else if (s->skrimState == SkrimState::Hiding)
                {
                    s->skrimState = SkrimState::Off;
                }
                s->killTweens();
            }
        });
    Kv4::Debug::Info(line);
}

// _activeSkrim has to be set before EndAlpha, which reads the end value from it. With no fader the
// state still changes.
void UIAnimSkrim::Jump(SkrimState state, const SkrimSettings& settings, const char* line)
{
    killTweens();
    skrimState = state;
    _activeSkrim = &settings;
    if (UI::CanvasGroup* fader = faderRoot.get())
    {
        fader->alpha = EndAlpha();
    }
    Kv4::Debug::Info(line);
}

void UIAnimSkrim::Show()
{
    Fade(SkrimState::Showing, showSkrim, "show");
}

void UIAnimSkrim::Hide()
{
    Fade(SkrimState::Hiding, hideSkrim, "hide");
}

void UIAnimSkrim::ShowInstant()
{
    Jump(SkrimState::On, showSkrim, "showinstant");
}

void UIAnimSkrim::HideInstant()
{
    Jump(SkrimState::Off, hideSkrim, "hideinstatn");
}

void UIAnimSkrim::ApplyEase(Tween::Tween& tween)
{
    EaseBy(tween, _activeSkrim->useCurve, _activeSkrim->curve, _activeSkrim->ease);
}

// Can also be called by code to act as a click. The skrim's state is not checked, so a click
// during a fade is reported as well.
void UIAnimSkrim::skrimClicked()
{
    if (SkrimClicked.listenerCount() > 0)
    {
        SkrimClicked.Invoke();
    }
}

void UIAnimSkrim::OnPointerClick(const UI::PointerEventData& e)
{
    (void)e;
    Kv4::Debug::Info("CLIXK");
    skrimClicked();
}

// Only the path is kept here; Awake turns it into the handle. Other keys go to the base class.
bool UIAnimSkrim::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "faderRoot")
    {
        faderPath_ = std::string(value);
        return true;
    }
    return UIAnimBase::SetSceneProperty(key, value);
}

}  // namespace Ostrel::UIAnim
