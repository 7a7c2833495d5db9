#pragma once
// A button of the navigation bars: it selects its navigation state when clicked and shows its
// on look while that state is the controller's, its off look otherwise.

#include <memory>
#include <string>
#include <string_view>

#include "frontend/UIController.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

class FoleyAsset;
namespace FE
{
class WNXButton;
}

namespace Ostrel::UIComponent
{
class UINavButton final : public Engine::Component
{
public:
    using NavState = UIController::NavState;

    NavState buttonState = NavState::Play;
    Engine::Handle<Engine::GameObject> tempOffstate;
    Engine::Handle<Engine::GameObject> tempOnstate;
    // The click's interface sound.
    std::shared_ptr<const FoleyAsset> clickSound;

    UINavButton() = default;
    UINavButton(const UINavButton& other);

    void StateChange(NavState state);
    void OnButtonClicked();
    // The Store button only while the store is on sale.
    bool ShouldShow() const;

    // Scene keys: buttonState (a state name), tempOffstate, tempOnstate (child paths),
    // clickSound (clip names).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    Engine::Handle<FE::WNXButton> button_;
    int clickListener_ = 0;
    std::string paths_[2];
};
}  // namespace Ostrel::UIComponent
