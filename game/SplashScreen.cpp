/*
 * Plays the logos one after the other as a single tween sequence. Awake finds the child objects by
 * the names that SetSceneProperty stored, so these must be set first. Start then builds the
 * sequence, whose completion hides the object and marks the splash as played. A logo that was not
 * found is left out without a gap.
 */
#include "game/SplashScreen.h"

#include "game/SceneChildren.h"
#include "platform/engine/GameObject.h"
#include "platform/tween/Sequence.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UITweens.h"

namespace
{
constexpr std::string_view kKeys[] = {"screenOne", "screenTwo", "background"};
}

bool SplashScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kKeys, names_, key, value);
}

void SplashScreen::Awake()
{
    GameFlow::FindChildComponent(*this, names_[0], screenOne);
    GameFlow::FindChildComponent(*this, names_[1], screenTwo);
    GameFlow::FindChildComponent(*this, names_[2], background);
}

void SplashScreen::Start()
{
    // The flag is static, so returning to the scene hides the splash at once.
    if (played)
    {
        gameObject()->SetActive(false);
        return;
    }
    if (UI::CanvasGroup* bg = background.get())
    {
        bg->alpha = 1;
    }
    Tween::Sequence& sequence = Tween::NewSequence();
    for (const auto* screen : {&screenOne, &screenTwo})
    {
        if (UI::CanvasGroup* group = screen->get())
        {
            group->alpha = 0;
            sequence.Append(UI::DoFade(*group, 1, kFadeIn));
            sequence.AppendInterval(kHold);
            sequence.Append(UI::DoFade(*group, 0, kFadeOut));
        }
    }
    // The callbacks hold a handle instead of this, since the sequence may outlast the component.
    const Engine::Handle<SplashScreen> self(this);
    sequence.OnKill(
        [self]
        {
            if (SplashScreen* s = self.get())
            {
                // Forgets the ended sequence, so OnDestroy does not act on it.
                s->_sequence = Tween::Handle();
            }
        });
    sequence.OnComplete(
        [self]
        {
            if (SplashScreen* s = self.get())
            {
                s->SplashComplete();
            }
        });
    _sequence = sequence;
}

void SplashScreen::SplashComplete()
{
    gameObject()->SetActive(false);
    played = true;
}

void SplashScreen::OnDestroy()
{
    _sequence.Kill();
}
