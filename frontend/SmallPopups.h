#pragma once
// Small popups of the menu: the notice of a new version, whose every hide continues the
// start-up chain a frame later, the request for a review, answered once, the van's
// statistics with the player's perk bonuses and the notice of restored purchases.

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

class VanInfoPopup final : public Ostrel::UIComponent::UIPopup
{
public:
    Engine::Handle<UI::Text> healthText;
    Engine::Handle<UI::Text> regenText;
    // Scene content only: no bonus of the van reflects damage yet.
    Engine::Handle<UI::Text> reflectText;

    // The van's health bonus and its regeneration, from the player's perk totals.
    void Configure();
    // The key's text with the value standing large and white on a line of its own.
    static void ConfigureStat(const Engine::Handle<UI::Text>& target, std::string_view locKey,
                              const std::string& val);

    // Scene keys: healthText, regenText, reflectText, closeButton (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;

private:
    std::string paths_[4];
};

namespace FE
{
// The player's rifle in its stats popup: the extended popup when the game asks for it, else
// the simple one (a menu with one rifle popup shows that one either way).
void ShowPlayerRifleInfo();
// The van's statistics configured and shown.
void ShowVanInfo();
}  // namespace FE

// The notice that the store's purchases were restored; its close button ("Panel/Close")
// closes it through the controller.
class PurchasesRestoredPopup final : public Ostrel::UIComponent::UIPopup
{
protected:
    void Awake() override;
};

// Registers the component types of the small popups.
void RegisterSmallPopupComponentTypes();
