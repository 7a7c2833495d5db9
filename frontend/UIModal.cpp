/*
 * Fills a dialog from a request and passes button presses and the back key on to the actions
 * stored with it. Awake resolves the child paths and adds the click listeners; Configure replaces
 * the request, and a press runs whichever action is stored at that moment. ModalQueue keeps
 * waiting requests in reusable slots, with free_ naming the empty slots and count_ the number
 * filled.
 */
#include "frontend/UIModal.h"

#include <array>

#include "frontend/TextHelper.h"
#include "frontend/SceneRefs.h"

namespace Ostrel::UIComponent
{
namespace
{
// Awake reads paths_ by these positions, so a key added or moved here needs the index there, and
// the size of paths_, changed with it.
constexpr std::array<std::string_view, 6> kRefKeys = {
    "title", "message", "positiveButton", "negativeButton", "positiveButtonLabel",
    "negativeButtonLabel"};

void SetButtonShown(FE::WNXButton* button, bool shown)
{
    if (button != nullptr)
    {
        button->gameObject()->SetActive(shown);
    }
}
}  // namespace

// The copy takes references and paths but not the request or the listener numbers, which stand for
// the source's registrations; its own Awake registers anew.
UIModal::UIModal(const UIModal& other)
    : UIPanelElement(other),
      title(other.title),
      message(other.message),
      positiveButton(other.positiveButton),
      negativeButton(other.negativeButton),
      positiveButtonLabel(other.positiveButtonLabel),
      negativeButtonLabel(other.negativeButtonLabel)
{
    for (std::size_t i = 0; i < kRefKeys.size(); ++i)
    {
        paths_[i] = other.paths_[i];
    }
}

void UIModal::Awake()
{
    UIPanelElement::Awake();
    FE::ResolveRef(*this, paths_[0], title);
    FE::ResolveRef(*this, paths_[1], message);
    FE::ResolveRef(*this, paths_[2], positiveButton);
    FE::ResolveRef(*this, paths_[3], negativeButton);
    FE::ResolveRef(*this, paths_[4], positiveButtonLabel);
    FE::ResolveRef(*this, paths_[5], negativeButtonLabel);
    // The listeners hold a handle rather than a bare this and look the dialog up on each click.
    const Engine::Handle<UIModal> self(this);
    if (FE::WNXButton* b = positiveButton.get())
    {
        positiveListener_ = b->onClick.AddListener(
            [self]
            {
                if (UIModal* m = self.get())
                {
                    m->OnPositiveAction();
                }
            });
    }
    if (FE::WNXButton* b = negativeButton.get())
    {
        negativeListener_ = b->onClick.AddListener(
            [self]
            {
                if (UIModal* m = self.get())
                {
                    m->OnNegativeAction();
                }
            });
    }
}

void UIModal::OnDestroy()
{
    if (FE::WNXButton* b = positiveButton.get())
    {
        b->onClick.RemoveListener(positiveListener_);
    }
    if (FE::WNXButton* b = negativeButton.get())
    {
        b->onClick.RemoveListener(negativeListener_);
    }
}

void UIModal::RemapReferences(const Engine::CloneMap& map)
{
    UIPanelElement::RemapReferences(map);
    title = map.Remap(title);
    message = map.Remap(message);
    positiveButton = map.Remap(positiveButton);
    negativeButton = map.Remap(negativeButton);
    positiveButtonLabel = map.Remap(positiveButtonLabel);
    negativeButtonLabel = map.Remap(negativeButtonLabel);
}

void UIModal::Configure(const std::string& context, const Params& params)
{
    context_ = context;
    modalParams_ = params;
    // Text that the request leaves out stays as it was, whereas both buttons are set each time:
    // one without an action is hidden.
    if (UI::Text* t = title.get(); t != nullptr && params.title)
    {
        t->SetText(*params.title);
    }
    if (UI::Text* m = message.get(); m != nullptr && params.message)
    {
        m->SetText(*params.message);
    }
    SetButtonShown(positiveButton.get(), static_cast<bool>(params.onPositveAction));
    SetButtonShown(negativeButton.get(), static_cast<bool>(params.onNegativeAction));
    if (UI::Text* label = positiveButtonLabel.get())
    {
        FE::TextHelper::FormatGeneralText(*label, params.positiveButtonLabelKey);
    }
    if (UI::Text* label = negativeButtonLabel.get())
    {
        FE::TextHelper::FormatGeneralText(*label, params.negativeButtonLabelKey);
    }
}

void UIModal::OnPositiveAction()
{
    // A copy: the action may configure the dialog with the next request.
    if (const auto action = modalParams_.onPositveAction)
    {
        action();
    }
}

void UIModal::OnNegativeAction()
{
    if (const auto action = modalParams_.onNegativeAction)
    {
        action();
    }
}

bool UIModal::OnBackButtonPressed()
{
    CheckInit();
    if (modalParams_.onNegativeAction)
    {
        OnNegativeAction();
    }
    else if (modalParams_.onPositveAction)
    {
        OnPositiveAction();
    }
    return true;
}

bool UIModal::SetSceneProperty(std::string_view key, std::string_view value)
{
    return GameFlow::SetChildName(kRefKeys, paths_, key, value) ||
           UIPanelElement::SetSceneProperty(key, value);
}

// ---- queue -----------------------------------------------------------------------------------

bool ModalQueue::Contains(const std::string& context) const
{
    for (const auto& slot : slots_)
    {
        if (slot && slot->first == context)
        {
            return true;
        }
    }
    return false;
}

bool ModalQueue::Add(const std::string& context, const UIModal::Params& params)
{
    if (Contains(context))
    {
        return false;
    }
    if (!free_.empty())
    {
        // The slot freed last is filled first. With A, B and C in slots 0 to 2, removing B and
        // adding D puts D in slot 1, so TakeFirst then gives A, D, C.
        slots_[free_.back()].emplace(context, params);
        free_.pop_back();
    }
    else
    {
        slots_.emplace_back(std::in_place, context, params);
    }
    ++count_;
    return true;
}

bool ModalQueue::Remove(const std::string& context)
{
    for (std::size_t i = 0; i < slots_.size(); ++i)
    {
        if (slots_[i] && slots_[i]->first == context)
        {
            // The slot is emptied, not erased, so the other requests keep their places. Each empty
            // slot is listed in free_ once, which means slots_ grows only to the largest number of
            // requests that waited at one time.
            slots_[i].reset();
            free_.push_back(i);
            --count_;
            return true;
        }
    }
    return false;
}

std::optional<std::pair<std::string, UIModal::Params>> ModalQueue::TakeFirst()
{
    for (std::size_t i = 0; i < slots_.size(); ++i)
    {
        if (slots_[i])
        {
            auto entry = std::move(slots_[i]);
            // Moving out of an optional leaves it engaged. Without the reset, Contains and the
            // next TakeFirst would still find an entry here.
            slots_[i].reset();
            free_.push_back(i);
            --count_;
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace Ostrel::UIComponent
