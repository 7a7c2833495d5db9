#pragma once
// The wheel of fortune between waves: the server has drawn the prize among the wheel's
// segments, the wheel winds back, spins two or three whole turns and lands on it, the prize
// shows (cash and gold go to the run's earnings as the wheel stops), and the player goes on or
// respins for gold or an advert while the server allows it, without the segment just won.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/UIMesh.h"
#include "hud/InRunProfile.h"
#include "hud/InRunScreens.h"
#include "platform/tween/Tweens.h"

namespace UI
{
class Image;
}

namespace FE
{
class EndlessUpgradeButton;
class SpinWheelWedge;

// One wedge of the wheel as the wheel lays it out: its segment, centre angle (degrees from the
// wheel's zero direction) and share of the circle, and where a repositioning takes them.
class SpinWedge
{
public:
    SpinWedge(SpinWheelWedge* wedge, InRunProfile::Segment segment, float width);

    void Initialize();
    // The width blended linearly from `width` to `targetWidth`.
    void LerpWidth(float v);

    Engine::Handle<SpinWheelWedge> wedge;
    InRunProfile::Segment segment;
    float angle = 0;
    float width = 0;
    float targetAngle = 0;
    float targetWidth = 0;
};

// The view of one wedge: its labels by prize type, the ring graphic and its glow.
class SpinWheelWedge final : public InRunWidget
{
public:
    struct Style
    {
        Ostrel::UIComponent::Color32 colorTop{255, 255, 255, 255};
        Ostrel::UIComponent::Color32 colorBottom{255, 255, 255, 255};
        Ostrel::UIComponent::Color32 overColorTop{255, 255, 160, 255};
        Ostrel::UIComponent::Color32 overColorBottom{255, 255, 160, 255};
    };

    Engine::Handle<Engine::GameObject> goldLabel, cashLabel, toolLabel;
    Engine::Handle<UI::Text> goldAmount, cashAmount;
    Engine::Handle<UI::Image> toolIcon;
    Engine::Handle<Ostrel::UIComponent::UIWedgeMesh> wedgeMesh;
    Engine::Handle<Engine::GameObject> rotStart, rotEnd, locatorStart, locatorEnd;
    // By segment type: cash, gold, tool.
    std::array<Style, 3> styles{};

    void Initialize(const SpinWedge& config);
    void UpdateWidth(float w);
    // Whether the pointer (straight up the screen) lies over the wedge.
    bool UnderPointer() const;
    void SetGlowing(bool glowing);
    bool glowing() const { return _glowing; }
    float width() const { return _width; }
    const InRunProfile::Segment& segment() const { return segment_; }

    // Scene keys: the fields above (child paths), styleCash, styleGold, styleTool
    // ("r,g,b,a;r,g,b,a;r,g,b,a;r,g,b,a" in 0..255: top, bottom, glowing top and bottom).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void Colour();

    InRunProfile::Segment segment_;
    float _width = 0;
    Style _style;
    bool _glowing = false;
};

// The wheel view: builds the wedges, spins to the winning one, collects it and closes the gap.
class SpinWheel final : public InRunWidget
{
public:
    float spinTime = 3;
    float preSpinTime = 0.3f;
    float backSpinTime = 0.2f;
    int spinsMin = 2;
    int spinsMax = 4;  // excluded
    float wedgeScale = 1.5f;
    float wedgeScaleTime = 1.5f;
    float reposTime = 1;
    Engine::Handle<Engine::GameObject> wedgePrefab;
    Engine::Handle<Engine::GameObject> wedgeHolder;
    std::vector<SpinWedge> wedges;

    void BuildWedges(const std::vector<InRunProfile::Segment>& segments);
    // Nothing for an index that names no wedge; `onSpinDone` runs when the wheel has stopped.
    void Spin(int winningIndex, std::function<void()> onSpinDone);
    void Reset() {}
    // The holder's turn in degrees, whole turns included.
    float holderAngle() const { return _angle; }
    bool spinning() const { return _animSeq.IsActive(); }

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override { _animSeq.Kill(); }

private:
    void SetHolderAngle(float degrees);
    void SpinComplete();
    void CollectionContinue();
    void RepositionWedges();

    float _angle = 0;
    int _winningIndex = -1;
    std::function<void()> _onSpinDone;
    Tween::Handle _animSeq;
};

// The thin link between the screen and its wheel view.
class WheelOfFortune final : public InRunWidget
{
public:
    Engine::Handle<SpinWheel> display;

    void Setup(const std::vector<InRunProfile::Segment>& segments, int selectedIndex);
    void Spin(std::function<void()> onDone);
    void Reset();

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    int _selectedIndex = -1;
};

class EndlessWheelOfFortuneScreen final : public InRunWidget, public InRunWheel
{
public:
    static constexpr std::string_view kRespinPlacement = "RV_DebugTest";

    Engine::Handle<WheelOfFortune> wheel;
    Engine::Handle<Engine::GameObject> errorGroup, spinButtonsGroup, respinButtonsGroup,
        continueButtonsGroup;
    Engine::Handle<EndlessUpgradeButton> toolReward;
    Engine::Handle<Engine::GameObject> cashReward, goldReward;
    Engine::Handle<UI::Text> cashRewardAmount, goldRewardAmount;

    void Show(const std::any& wheelDef, int selected,
              std::function<void(const std::string& outcome)> isDone) override;
    void OnSpinButtonPressed();
    void OnContinueButtonPressed();
    void OnRespinGoldButtonPressed();
    void OnRespinWatchAdButtonPressed();
    void OnErrorContinuePress();
    bool CanRespin() const;
    const std::vector<InRunProfile::Segment>& segments() const { return _wheelDef; }

    // Scene keys: the fields above (child paths) and the buttons spinButton, continueButton,
    // respinGoldButton, respinAdButton, errorContinueButton.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    void SetupForSpin(int selected);
    void OnSpinFinished();
    void OnRespinResponse(int selected);
    void Finish(const std::string& outcome);
    // The prize being shown; none before the first stop.
    const InRunProfile::Segment* Won() const { return won_ ? &*won_ : nullptr; }

    std::function<void(const std::string&)> _onDone;
    std::vector<InRunProfile::Segment> _wheelDef;
    std::int32_t _selectedID = -1;
    std::optional<InRunProfile::Segment> won_;
};
}  // namespace FE
