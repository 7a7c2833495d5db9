/*
 * Finds the button to tap from what is on screen: the gap between the four blocking panels gives a
 * point, and a raycast there gives the button. A tap takes two calls to Step, one that begins the
 * touch and the next that ends it. Between them down_ and at_ hold the touch, while seen_ and
 * readFor_ track how long the current button has been in view. TakeShownStep hands over the text
 * Step stored when that button first appeared.
 */
#include "app/TutorialFollower.h"

#include <utility>
#include <vector>

#include "app/MenuPlayer.h"
#include "frontend/TutorialScreen.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RichText.h"
#include "platform/ui/Selectables.h"

namespace
{
// Beyond the aim and pinch fingers of the in-run player.
constexpr int kFinger = 5;
// Seconds a person takes to read a step before tapping.
constexpr float kReadTime = 0.8f;

const UI::RectTransform* Shown(const Engine::Handle<UI::RectTransform>& rect)
{
    return rect && rect->gameObject()->activeInHierarchy() ? rect.get() : nullptr;
}

// The words of the step around the button: every visible label of the button's panel that is
// not on the button.
std::string StepText(const UI::Button& button)
{
    // Only the direct parent counts as the panel, so labels higher up are not read.
    const Engine::Transform* panel = button.transform()->parent();
    if (panel == nullptr)
    {
        return {};
    }
    std::vector<UI::Text*> labels;
    panel->gameObject()->GetComponentsInChildren<UI::Text>(labels);
    std::string text;
    for (const UI::Text* label : labels)
    {
        if (!label->transform()->IsChildOf(button.transform()) && !label->text().empty())
        {
            text += (text.empty() ? "" : " ") + Headless::ReadableText(*label);
        }
    }
    return text;
}
}  // namespace

bool TutorialFollower::Step()
{
    // Comes before the overlay is looked up, so the finger is lifted even if the overlay has
    // closed since the touch began.
    if (down_)
    {
        Input::System::AddTouchEvent(kFinger, Input::TouchPhase::Ended, at_);
        down_ = false;
        return true;
    }
    const Tutorial::TutorialScreen* overlay = Tutorial::TutorialScreen::instance();
    if (overlay == nullptr || !overlay->gameObject()->activeInHierarchy())
    {
        // Forgetting the button makes the same one count as a new step, read and tapped anew, when
        // the overlay returns.
        seen_ = {};
        return false;
    }
    const UI::RectTransform* left = Shown(overlay->blockLeft);
    const UI::RectTransform* right = Shown(overlay->blockRight);
    const UI::RectTransform* top = Shown(overlay->blockTop);
    const UI::RectTransform* bottom = Shown(overlay->blockBottom);
    const UI::EventSystem* events = UI::EventSystem::current();
    // Without all four panels there is no gap to measure; true still keeps the other hands away
    // meanwhile.
    if (Shown(overlay->blockAll) != nullptr || left == nullptr || right == nullptr ||
        top == nullptr || bottom == nullptr || events == nullptr)
    {
        return true;
    }
    // The open area: between the panels' inner edges.
    const glm::vec2 low(left->screenRect().max().x, bottom->screenRect().max().y);
    const glm::vec2 high(right->screenRect().min.x, top->screenRect().min.y);
    if (high.x <= low.x || high.y <= low.y)
    {
        return true;
    }
    // With left ending at x 300, right starting at 500, bottom ending at y 200 and top starting at
    // 260, the point is (400, 230).
    const glm::vec2 centre = 0.5f * (low + high);
    std::vector<UI::RaycastResult> hits;
    events->RaycastAll(centre, hits);
    // Only the first hit counts, so a button covered by something else is not found. Parents are
    // searched because the hit may be a label on the button.
    UI::Button* button = hits.empty() || hits.front().gameObject == nullptr
                             ? nullptr
                             : hits.front().gameObject->GetComponentInParent<UI::Button>();
    if (button == nullptr || !button->IsInteractable())
    {
        return true;
    }
    // A new button restarts the reading time, and this look adds nothing to it. At 0.25 s a frame
    // the tap comes on the fourth look after this one, at 1.0.
    if (seen_.get() != button)
    {
        seen_ = button;
        readFor_ = 0;
        shown_ = StepText(*button) + " [" + Headless::ButtonLabel(*button) + "]";
        return true;
    }
    readFor_ += Engine::Time::unscaledDeltaTime();
    // Another finger still down (the aim being lifted) would make the tap a second touch.
    if (readFor_ >= kReadTime && Input::System::touchCount() == 0)
    {
        Input::System::AddTouchEvent(kFinger, Input::TouchPhase::Began, centre);
        // The release must land where the touch began, even if the panels move in between.
        at_ = centre;
        down_ = true;
        // Far below the reading time, so a button that stays up after its tap is not tapped again;
        // a new button sets the count back to zero.
        readFor_ = -1e6f;
    }
    return true;
}

std::string TutorialFollower::TakeShownStep()
{
    // The exchange empties shown_, so a step's text is returned once.
    return std::exchange(shown_, std::string());
}
