#include "game/SplashScreen.h"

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
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
    {
        if (key == kKeys[i])
        {
            names_[i] = std::string(value);
            return true;
        }
    }
    return false;
}

void SplashScreen::Awake()
{
    Engine::Handle<UI::CanvasGroup>* groups[] = {&screenOne, &screenTwo, &background};
    for (std::size_t i = 0; i < std::size(groups); ++i)
    {
        Engine::Transform* t = names_[i].empty() ? nullptr : transform()->Find(names_[i]);
        if (!*groups[i] && t != nullptr)
        {
            *groups[i] = t->gameObject()->GetComponent<UI::CanvasGroup>();
        }
    }
}

void SplashScreen::Start()
{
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
    const Engine::Handle<SplashScreen> self(this);
    sequence.OnKill(
        [self]
        {
            if (SplashScreen* s = self.get())
            {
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
