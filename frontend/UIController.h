#pragma once
// The menu scene's owner of its elements: it initialises the shades, popups, modal dialogs and
// navigation bars when it starts, keeps one popup active behind the popup shade, and shows the
// general, system and busy dialogs behind the modal shade, each general and system request
// waiting under its context while its dialog shows another.

#include <string>
#include <string_view>
#include <vector>

#include "frontend/UIElement.h"
#include "frontend/UIModal.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace Ostrel::UIComponent
{
class UIController final : public Engine::Component
{
public:
    Engine::Handle<UINav> nav;
    Engine::Handle<UIShade> popupShade;
    std::vector<Engine::Handle<UIPopup>> popups;
    Engine::Handle<UIShade> modalShade;
    Engine::Handle<UIModal> generalModal;
    Engine::Handle<UIModal> communicatingModal;
    Engine::Handle<UIModal> systemModal;
    // Every screen of the scene, initialised in this order.
    std::vector<Engine::Handle<UIScreen>> screens;
    Engine::Handle<UIScreen> activeScreen;

    UIController() = default;
    UIController(const UIController& other);

    // The live controller of the menu scene; null without one.
    static UIController* instance() { return instance_.get(); }

    // ---- popups ----
    void ShowPopup(UIPopup& popup);
    void HidePopup();
    bool IsActivePopup(const UIPopup& popup) const { return _activePopup.get() == &popup; }
    UIPopup* activePopup() const { return _activePopup.get(); }
    void ShowPopupShade();
    void HidePopupShade();

    // ---- modals ----
    void ShowModal(const std::string& context, const UIModal::Params& params);
    void HideModal(const std::string& context);
    void ShowSystemModal(const std::string& context, const UIModal::Params& params);
    void HideSystemModal(const std::string& context);
    // Refills the system dialog in place while it shows; otherwise nothing (nothing waits).
    void ConfigureSystemModal(const std::string& context, const UIModal::Params& params);
    void ShowCommunicatingModal();
    void HideCommunicatingModal();
    void ShowModalShade();
    // Only once every dialog is hiding.
    void HideModalShade();
    const ModalQueue& generalModalQueue() const { return _generalModalQueue; }
    const ModalQueue& systemModalQueue() const { return _systemModalQueue; }

    // ---- navigation bars and the active screen ----
    void ShowNAV(bool instant);
    void HideNAV(bool instant);
    void OnNetworkError();

    // Scene keys: nav, popupShade, modalShade, generalModal, communicatingModal,
    // systemModal (child paths), popups and screens (';'-separated child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void Show(UIModal* modal, ModalQueue& queue, const std::string& context,
              const UIModal::Params& params);
    void Hide(UIModal* modal, ModalQueue& queue, const std::string& context);

    static inline Engine::Handle<UIController> instance_;
    Engine::Handle<UIPopup> _activePopup;
    ModalQueue _generalModalQueue;
    ModalQueue _systemModalQueue;
    std::string paths_[6];
    std::string popupPaths_;
    std::string screenPaths_;
};

}  // namespace Ostrel::UIComponent
