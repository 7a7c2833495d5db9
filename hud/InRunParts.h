#pragma once
// What the in-run controller and the HUD drive of the parts their scenes supply: the modal
// dialogs and their shade, the epilogue panels and banners, the in-run screens, and the
// advertising service. Each part's own component implements its interface; the scene names
// the child object that carries it.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/RunHooks.h"
#include "game/GameStateManager.h"
#include "game/SceneChildren.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Constants
{
class ToolDef;
}

namespace FE
{
// An interface element that shows and hides with its own animation.
class InRunElement
{
public:
    virtual ~InRunElement() = default;
    // Inited, active and hidden at once.
    virtual void Init() = 0;
    virtual void Show(bool instant) = 0;
    virtual void Hide(bool instant) = 0;
    virtual bool isShowing() const = 0;
    virtual bool isHiding() const = 0;
};

// A request for the modal dialog; a button shows only when its action is set.
struct ModalParams
{
    std::optional<std::string> title;  // none keeps the dialog's previous title text
    std::optional<std::string> message;
    std::function<void()> onPositveAction;
    std::function<void()> onNegativeAction;
    std::string positiveButtonLabelKey = "MODAL_OK";
    std::string negativeButtonLabelKey = "MODAL_NO";
};

class InRunModal : public virtual InRunElement
{
public:
    // Keeps the context and the request and fills the dialog from it.
    virtual void Configure(const std::string& context, const ModalParams& params) = 0;
    virtual const std::string& context() const = 0;
};

// An epilogue panel: its routine ends once the panel has hidden itself.
class InRunEpilogue
{
public:
    virtual ~InRunEpilogue() = default;
    virtual Engine::RoutineHandle Show() = 0;
};

// The protect banner.
class InRunBanner
{
public:
    virtual ~InRunBanner() = default;
    virtual void SetActive(bool show) = 0;
};

// The story comic: its routine ends when the comic has faded out.
class InRunStory
{
public:
    virtual ~InRunStory() = default;
    virtual Engine::RoutineHandle Show(const std::string& comic) = 0;
};

// The tool choice: reports the chosen tool, or none.
class InRunToolChoice
{
public:
    virtual ~InRunToolChoice() = default;
    virtual void Show(
        std::function<void(std::shared_ptr<const Constants::ToolDef>)> onSelected) = 0;
};

// The wheel of fortune. The wheel definition comes from the profile's server command and is
// handed on untouched; the outcome text is a tool id or "done".
class InRunWheel
{
public:
    virtual ~InRunWheel() = default;
    virtual void Show(const std::any& wheelDef, int selected,
                      std::function<void(const std::string& outcome)> done) = 0;
};

// The continue offer.
class InRunRestart
{
public:
    virtual ~InRunRestart() = default;
    virtual void Show(std::function<void(GameStateManager::RestartMode)> onModeSelected) = 0;
};

// A results screen that calls back when the player goes on (wave clear, stage and chapter
// results).
class InRunResults
{
public:
    virtual ~InRunResults() = default;
    virtual void Show(std::function<void()> done) = 0;
    // The next stage has loaded (the end-of-stage screen's `stageReady`).
    virtual void SetStageReady() {}
};

// The advertising service as the in-run screens use it. Installed by the service.
class InRunAdverts : public Constants::RunSource<InRunAdverts>
{
public:
    enum class AdState
    {
        Open = 0,
        Closed = 1,
        Failed = 2,
        InterstitialReady = 3,
    };
    enum class BannerPosition
    {
        Top,
        Bottom,
    };
    using StateCallback = std::function<void(AdState state, const std::string& placementId)>;

    virtual ~InRunAdverts() = default;
    virtual bool AreInterstitialsEnabled() const = 0;
    virtual bool IsInterstitialAvailable(std::string_view placementId) const = 0;
    // Replaces the interstitial state callback; an empty one clears it.
    virtual void SetInterstitialStateCallback(StateCallback callback) = 0;
    virtual void ShowInterstitial(const std::string& placementId) = 0;
    virtual void LoadInterstitial() = 0;
    virtual bool AreBannersEnabled() const = 0;
    virtual void ShowBanner(const std::string& placementId, BannerPosition position) = 0;
    virtual void HideBanner(const std::string& placementId) = 0;

    // Rewarded videos. A service without them reports every placement unavailable.
    virtual bool IsRewardedVideoAvailable(std::string_view placementId) const
    {
        (void)placementId;
        return false;
    }
    // Adds a listener beside the others; the id removes it (also from inside the listener).
    virtual int AddRewardedVideoStateCallback(StateCallback callback)
    {
        (void)callback;
        return 0;
    }
    virtual void RemoveRewardedVideoStateCallback(int id) { (void)id; }
    virtual void PlayRewardedVideo(const std::string& placementId) { (void)placementId; }
};

// A row of the wave-clear list: one wave of the horde, crossed out once cleared.
class InRunWaveMarker
{
public:
    virtual ~InRunWaveMarker() = default;
    virtual void Configure(int waveIndex) = 0;
    virtual void ShowCompleted() = 0;
};

// A pip of the end-of-stage progress line; an empty map name shows a stage not played yet.
class InRunStagePip
{
public:
    virtual ~InRunStagePip() = default;
    virtual void Configure(const std::string& stageLevelName) = 0;
    virtual void ShowLargeIcon(const std::string& stageLevelName) = 0;
};

// A part named by a scene property: the child object at that path below the owner. Its
// components are looked up on each use, so a destroyed part reads as none.
class ScenePart
{
public:
    void Resolve(const Engine::Component& owner) { object = GameFlow::ChildNamed(owner, path); }
    // The part's component that implements T; null without one.
    template <class T>
    T* get() const
    {
        return object ? object->GetComponent<T>() : nullptr;
    }
    Engine::GameObject* gameObject() const { return object.get(); }
    // Switches the part's object on or off; nothing without one.
    void SetActive(bool active) const
    {
        if (Engine::GameObject* o = object.get())
        {
            o->SetActive(active);
        }
    }

    std::string path;
    Engine::Handle<Engine::GameObject> object;
};

}  // namespace FE
