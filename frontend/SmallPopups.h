#pragma once
// Two popups of the menu's start-up: the notice of a new version, whose every hide continues
// the start-up chain a frame later, and the request for a review, answered once.

#include <functional>
#include <string>
#include <string_view>

#include "frontend/UIElement.h"

class VersionUpgradePopup final : public Ostrel::UIComponent::UIPopup
{
public:
    void Configure(std::function<void()> onConfirm) { _onConfirm = std::move(onConfirm); }
    void OnConfirmPressed();
    // By its button, the back key or another popup: the stored action runs a frame later.
    void Hide(bool instant) override;

    // Scene key: confirmButton (a child path).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    Engine::Routine ConfirmNextFrame(std::function<void()> onConfirm);

    std::function<void()> _onConfirm;
    std::string confirmPath_;
};

class RequestReviewPopup final : public Ostrel::UIComponent::UIPopup
{
public:
    Engine::Handle<Engine::GameObject> buttonAgree;
    Engine::Handle<Engine::GameObject> buttonDecline;

    // Both answers pressable again.
    void Configure();
    void OnClickAgree() { Submit(true); }
    void OnClickDecline() { Submit(false); }
    // The answer goes to the profile once: both buttons stop taking presses.
    void Submit(bool agree);

    // Scene keys: buttonAgree, buttonDecline (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    bool answered_ = false;
    std::string paths_[2];
};

// Registers the component types of the small popups.
void RegisterSmallPopupComponentTypes();
