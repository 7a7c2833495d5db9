#pragma once
// The modal dialog: a title, a message and up to two buttons for a request that some code
// opened under a context text. The dialog never closes itself: the owner of the context hides
// it, normally from the request's own button actions. Also the per-context waiting list of the
// dialogs' owners.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/UIElement.h"
#include "hud/InRunParts.h"
#include "platform/ui/RichText.h"
#include "frontend/WNXButton.h"

namespace Ostrel::UIComponent
{
class UIModal final : public UIPanelElement, public FE::InRunModal
{
public:
    using Params = FE::ModalParams;

    Engine::Handle<UI::Text> title;
    Engine::Handle<UI::Text> message;
    Engine::Handle<FE::WNXButton> positiveButton;
    Engine::Handle<FE::WNXButton> negativeButton;
    Engine::Handle<UI::Text> positiveButtonLabel;
    Engine::Handle<UI::Text> negativeButtonLabel;

    UIModal() = default;
    UIModal(const UIModal& other);

    // Keeps the request and fills the dialog from it; does not show it.
    void Configure(const std::string& context, const Params& params) override;
    void OnPositiveAction();
    void OnNegativeAction();
    // The negative action, else the positive one; the key is consumed either way.
    bool OnBackButtonPressed() override;

    const std::string& context() const override { return context_; }
    const Params& modalParams() const { return modalParams_; }

    // Scene keys: title, message, positiveButton, negativeButton, positiveButtonLabel,
    // negativeButtonLabel (child paths), besides the panel element's.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    std::string context_;
    Params modalParams_;
    int positiveListener_ = 0;
    int negativeListener_ = 0;
    std::string paths_[6];
};

// Requests waiting for a dialog, one per context. The next one is the first entry, in the
// order they came, except that a request queued after another has left takes the place of
// the one that left (the latest place freed first).
class ModalQueue
{
public:
    // False (nothing changes) when the context already waits: its first request stays.
    bool Add(const std::string& context, const UIModal::Params& params);
    // Whether a request of that context waited.
    bool Remove(const std::string& context);
    bool Contains(const std::string& context) const;
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Takes the next request out.
    std::optional<std::pair<std::string, UIModal::Params>> TakeFirst();

private:
    std::vector<std::optional<std::pair<std::string, UIModal::Params>>> slots_;
    std::vector<std::size_t> free_;
    std::size_t count_ = 0;
};

}  // namespace Ostrel::UIComponent
