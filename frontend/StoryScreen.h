#pragma once
// Story comics: pages of panels that fade in one after another, the player tapping to hurry a
// page and to turn it. A comic is a template loaded by name when it is needed; the story
// screen of the scene loads it, fades itself in, runs the pages and fades out.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TweenDef.h"
#include "hud/InRunParts.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Selectables.h"

namespace Tween
{
class Sequence;
}

// One panel: its group fades in by its def.
class StoryPanel final : public Engine::Component
{
public:
    Engine::Handle<UI::CanvasGroup> canvasGroup;
    TweenDef showTweenDef;

    void Prepare();
    Tween::Tween& GetTween();

    // Scene keys: showDuration, showDelay.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
};

// One page: its group fades in, then its panels one after another.
class StoryPage final : public Engine::Component
{
public:
    std::vector<Engine::Handle<StoryPanel>> panels;
    Engine::Handle<UI::CanvasGroup> canvasGroup;
    TweenDef showTweenDef;

    void Prepare();
    Tween::Sequence& GetSequence();

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
};

// The root of a comic: its pages in reading order.
class StoryComic final : public Engine::Component
{
public:
    std::vector<Engine::Handle<StoryPage>> pages;

    void Prepare();
    void Show(std::function<void()> callback);
    // Runs the pages; ends after the last page has been turned.
    Engine::Routine DoShow();
    Engine::Routine WaitForTap();
    void ClearCallback() { _callback = nullptr; }

protected:
    void Awake() override;

private:
    std::function<void()> _callback;
    Tween::Handle _sequence;
};

class StoryScreen final : public Engine::Component, public FE::InRunStory
{
public:
    bool didTap = false;
    Engine::Handle<UI::CanvasGroup> canvasGroup;
    TweenDef showTweenDef;
    TweenDef hideTweenDef;
    Engine::Handle<UI::Button> tapper;
    Engine::Handle<Engine::GameObject> comicParent;
    Engine::Handle<UI::CanvasGroup> tapHint;
    TweenDef hintTweenDef;
    bool finishedLoading = false;

    // The last story screen created; null when none lives.
    static StoryScreen* instance() { return instance_.get(); }

    // Activates the screen and plays the comic; the routine ends once the screen has faded
    // out (at once when the comic does not load).
    Engine::RoutineHandle Show(const std::string& comic) override;
    void Load(std::string comic);
    void SetTapper(bool active);
    void OnClickTapper() { didTap = true; }
    void ConsumeTap() { didTap = false; }
    void EnableTapHintTween();
    void DisableTapHintTween();
    StoryComic* comic() const { return _comic.get(); }
    // The name of the comic shown last.
    const std::string& comicName() const { return comicName_; }

    // Scene keys: canvasGroup, tapper, comicParent, tapHint (child paths); showDuration,
    // showDelay, hideDuration, hideDelay, hintDuration, hintDelay.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Engine::Routine DoShow(std::string comic);

    static inline Engine::Handle<StoryScreen> instance_;
    Engine::Handle<StoryComic> _comic;
    Engine::Handle<Engine::GameObject> _comicObject;
    Tween::Handle _tapHintTween;
    std::string comicName_;
    std::string paths_[4];
};

// Registers the story component types and the comic templates under assets/comics.
void RegisterStoryComponentTypes();
