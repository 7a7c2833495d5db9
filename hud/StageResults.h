#pragma once
// Between two stages: the run's kills, the van's health, the finished map's picture and the
// chapter's stages as a line on which a small van drives on to the next stage. A first tap
// skips the animation, the next goes on; the screen hands back only once the next map is in.

#include <functional>

#include "hud/InRunScreens.h"
#include "platform/engine/Routine.h"
#include "platform/tween/Tweens.h"

namespace UI
{
class Image;
class RectTransform;
}  // namespace UI

namespace FE
{
class EndOfStageScreen final : public InRunWidget, public InRunResults
{
public:
    static constexpr float kVanDriveAt = 0.4f;
    static constexpr float kVanDriveSeconds = 1.5f;
    static constexpr float kLargeIconAt = 0.6f;

    Engine::Handle<Engine::GameObject> tapToContinue, readyButton;
    Engine::Handle<UI::Image> stageIcon, vanHealthBar;
    Engine::Handle<UI::Text> statHeadshots, statKills, statVanHealth, stageTitle;
    Engine::Handle<UI::RectTransform> progressBar;
    Engine::Handle<Engine::GameObject> pipPrefab, vanPrefab;

    void Show(std::function<void()> callback) override;
    void SetStageReady() override { StageReady(); }
    void StageReady() { _stageReady = true; }
    void OnTapAnywhere() { _didTap = true; }
    void Hide() { Close(); }
    bool animating() const { return _sequence.IsActive(); }

    // Scene keys: the handles (child paths); tapToContinue also carries the tap area's button.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDisable() override { _sequence.Kill(); }

private:
    Engine::Routine Showing();
    void LayOutProgress();

    bool _stageReady = false;
    bool _didTap = false;
    std::function<void()> _callback;
    Tween::Handle _sequence;
};

// The tap wait the result screens share: shows the prompt, then each frame a tap during the
// animation completes it and a tap after it ends the wait.
Engine::Routine TapWait(Engine::Handle<Engine::GameObject> prompt, Tween::Handle* sequence,
                        bool* didTap);
}  // namespace FE
