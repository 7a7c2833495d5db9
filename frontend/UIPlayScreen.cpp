/*
 * Drives the chapter map: it gathers the chapter entries, keeps them and the star counter in step
 * with the player's profile, and moves the scroll view to a chosen chapter. Scene properties are
 * stored as path text and turned into handles in Awake, while Init hooks up scrolling and maps the
 * entries by chapter id. Show depends on that map because it snaps by id, and it uses up the list
 * of newly unlocked chapters that UIController shares. Callbacks hold a handle to the screen and
 * test it, so a call that arrives after the screen has gone does nothing.
 */
#include "frontend/UIPlayScreen.h"

#include "data/ChapterDef.h"
#include "foundation/Debug.h"
#include "frontend/ChapterScreens.h"
#include "frontend/MenuBits.h"
#include "frontend/SceneRefs.h"
#include "frontend/SmallPopups.h"
#include "frontend/EnergyIndicator.h"
#include "frontend/UIController.h"
#include "frontend/UIElement.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace
{
// Both the star total and the search for the last unlocked chapter use this test, so the two agree
// on which chapters count.
bool RegularChapter(const Constants::ChapterDef& def)
{
    return def.active && !def.debug && !def.IsTutorial();
}
}  // namespace

// The chapter lists and the listener handle are left at their defaults on purpose. Init collects
// the entries below the new screen, and a copied listener handle would let the copy's OnDisable
// remove the source's registration.
UIPlayScreen::UIPlayScreen(const UIPlayScreen& other)
    : UIScreen(other),
      starsCount(other.starsCount),
      starPanelLowerShim(other.starPanelLowerShim),
      scrollRect(other.scrollRect),
      scrollLayers(other.scrollLayers),
      starsPath_(other.starsPath_),
      shimPath_(other.shimPath_),
      scrollPath_(other.scrollPath_),
      layerPaths_(other.layerPaths_),
      riflePath_(other.riflePath_),
      vanPath_(other.vanPath_)
{
}

void UIPlayScreen::Awake()
{
    UIScreen::Awake();
    FE::ResolveRef(*this, starsPath_, starsCount);
    FE::ResolveRef(*this, shimPath_, starPanelLowerShim);
    FE::ResolveRef(*this, scrollPath_, scrollRect);
    // A copied screen can arrive with its layers already filled in, and reading the paths again
    // would add each of them twice. A path that resolves to nothing is left out of the list.
    if (scrollLayers.empty())
    {
        for (std::string_view path : GameFlow::SplitList(layerPaths_))
        {
            Engine::Handle<UI::RectTransform> layer;
            FE::ResolveRef(*this, std::string(path), layer);
            if (layer)
            {
                scrollLayers.push_back(layer);
            }
        }
    }
    const Engine::Handle<UIPlayScreen> self(this);
    // Each pair joins a stored path to the member function that its button calls, so both buttons
    // share one binding body.
    for (auto [path, press] : {std::pair{&riflePath_, &UIPlayScreen::OnRiflePressed},
                               std::pair{&vanPath_, &UIPlayScreen::OnVanPressed}})
    {
        Engine::Handle<Engine::GameObject> button;
        FE::ResolveRef(*this, *path, button);
        FE::BindClick(button,
                      [self, press]
                      {
                          if (UIPlayScreen* screen = self.get())
                          {
                              (screen->*press)();
                          }
                      });
    }
}

void UIPlayScreen::OnEnable()
{
    const Engine::Handle<UIPlayScreen> self(this);
    profileListener_ = PlayerProfile::profileChangeCallback.Add(
        [self](PlayerProfile&)
        {
            if (UIPlayScreen* screen = self.get())
            {
                screen->OnProfileChanged();
            }
        });
}

void UIPlayScreen::OnDisable()
{
    PlayerProfile::profileChangeCallback.Remove(profileListener_);
    // Zero is the value before registration, so no stale handle is kept between a disable and the
    // next enable.
    profileListener_ = 0;
}

void UIPlayScreen::RemapReferences(const Engine::CloneMap& map)
{
    UIScreen::RemapReferences(map);
    starsCount = map.Remap(starsCount);
    scrollRect = map.Remap(scrollRect);
    // Layers are exchanged in place, so their number and order stay as they were.
    for (auto& layer : scrollLayers)
    {
        layer = map.Remap(layer);
    }
}

void UIPlayScreen::Init()
{
    UIScreen::Init();
    // The counter keeps the shim in step with its refill buttons every frame.
    const auto* menu = Ostrel::UIComponent::UIController::instance();
    const Ostrel::UIComponent::UINav* bars = menu != nullptr ? menu->nav.get() : nullptr;
    if (FE::EnergyIndicator* energy = bars != nullptr ? bars->energyIndicator.get() : nullptr)
    {
        energy->SetButtonShim(starPanelLowerShim.get());
    }
    if (UI::ScrollRect* view = scrollRect.get())
    {
        const Engine::Handle<UIPlayScreen> self(this);
        // Parallax is driven by the scroll view's own notifications, so dragging needs no
        // per-frame work here.
        view->onValueChanged.AddListener(
            [self](glm::vec2 position)
            {
                if (UIPlayScreen* screen = self.get())
                {
                    screen->OnChanged(position);
                }
            });
    }
    InitChapterData();
}

void UIPlayScreen::InitChapterData()
{
    // Both containers are emptied first, since a repeated call would otherwise list entries twice
    // and report their ids as duplicates.
    chapterItems.clear();
    chapterData.clear();
    std::vector<ChapterScrollItem*> found;
    gameObject()->GetComponentsInChildren<ChapterScrollItem>(found);
    for (ChapterScrollItem* item : found)
    {
        chapterItems.emplace_back(item);
        // On a duplicate id, emplace leaves the map unchanged and returns false. The later entry
        // still stands in chapterItems and is refreshed with the profile, but it can't be reached
        // by id for snapping or unlock effects.
        if (!chapterData.emplace(item->chapterId, item).second)
        {
            Kv4::Debug::LogError("[MAP] Already existing chapter id " +
                                 std::to_string(item->chapterId), item);
        }
    }
}

void UIPlayScreen::OnProfileChanged()
{
    for (const auto& item : chapterItems)
    {
        if (ChapterScrollItem* entry = item.get())
        {
            entry->Configure();
        }
    }
    UpdateStars();
}

void UIPlayScreen::Show(bool instant)
{
    UIScreen::Show(instant);
    UpdateStars();
    // Taken by reference, so the clear below empties the shared list and the next show does not
    // replay the effects.
    auto& unlocked = Ostrel::UIComponent::UIController::unlockedMissionsThisLoad;
    if (unlocked.empty())
    {
        // With no unlocked chapter the id is -1; if no entry is mapped to it, the map stays where
        // it is.
        SnapToChapter(GetLastUnlockedChapter());
    }
    else
    {
        SnapToChapter(unlocked.front());
        for (const std::int32_t id : unlocked)
        {
            if (const auto it = chapterData.find(id); it != chapterData.end() && it->second)
            {
                it->second->ShowUnlockFx();
            }
        }
        unlocked.clear();
    }
    auto* menu = Ostrel::UIComponent::UIController::instance();
    if (const PlayerProfile* profile = PlayerProfile::instance();
        menu != nullptr && profile != nullptr && profile->CanPurchaseNextPerk())
    {
        menu->ShowPerkAvailableEffect();
    }
}

void UIPlayScreen::SnapToChapter(std::int32_t chapterId)
{
    if (const auto it = chapterData.find(chapterId); it != chapterData.end() && it->second)
    {
        if (const auto* rect = it->second->gameObject()->GetComponent<UI::RectTransform>())
        {
            SnapTo(*rect);
        }
        // Done even when the entry has no RectTransform to scroll to, so marking the chapter does
        // not depend on the scrolling.
        it->second->ShowAsCurrent();
    }
}

// The scroll view keeps the content within its range afterwards: a map that fits the view
// does not move.
void UIPlayScreen::SnapTo(const UI::RectTransform& target)
{
    // Without an explicit viewport, the scroll view's own rectangle serves as the view.
    UI::ScrollRect* view = scrollRect.get();
    UI::RectTransform* content = view != nullptr ? view->content.get() : nullptr;
    const UI::RectTransform* port =
        view == nullptr            ? nullptr
        : view->viewport           ? view->viewport.get()
                                   : view->gameObject()->GetComponent<UI::RectTransform>();
    if (content == nullptr || port == nullptr)
    {
        return;
    }
    // The pivots read next are only right once pending layout has been applied, which matters when
    // the screen has just been shown.
    UI::Canvas::ForceUpdateCanvases();
    // Both pivots are measured in the view's space, so the result does not depend on the current
    // scroll position. With the content's pivot at 0 and the target's at -800 the offset is 800;
    // after that move they stand at 800 and 0, which gives 800 again.
    const float offset =
        port->CanvasToLocal(content->canvasPivot()).y - port->CanvasToLocal(target.canvasPivot()).y;
    content->anchoredPosition = {content->anchoredPosition.x, offset};
}

void UIPlayScreen::OnChanged(glm::vec2 position)
{
    const UI::ScrollRect* view = scrollRect.get();
    const UI::RectTransform* port =
        view == nullptr            ? nullptr
        : view->viewport           ? view->viewport.get()
                                   : view->gameObject()->GetComponent<UI::RectTransform>();
    if (port == nullptr)
    {
        return;
    }
    const glm::vec2 v = port->rect().size;
    for (const auto& handle : scrollLayers)
    {
        if (UI::RectTransform* layer = handle.get())
        {
            // A layer travels exactly as far as it exceeds the view. With height 1500, view height
            // 1000 and pivot 0.5, position 1 gives (0.5 - 1) * 500 = -250 and position 0 gives
            // 250. A layer as large as the view stays still, and a larger one moves faster.
            layer->anchoredPosition = (layer->pivot - position) * (layer->rect().size - v);
        }
    }
}

void UIPlayScreen::OnRiflePressed()
{
    FE::ShowPlayerRifleInfo();
}

void UIPlayScreen::OnVanPressed()
{
    FE::ShowVanInfo();
}

std::int32_t UIPlayScreen::TotalStars()
{
    std::int32_t chapters = 0;
    for (const auto& def : Constants::ChapterDefs)
    {
        // The bool adds 1 or 0, so five regular chapters make 15 stars in all.
        chapters += RegularChapter(*def);
    }
    return 3 * chapters;
}

void UIPlayScreen::UpdateStars()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    if (UI::Text* label = starsCount.get(); label != nullptr && profile != nullptr)
    {
        label->SetText(Engine::Format("{0}/{1}", profile->GetTotalStarsEarned(), TotalStars()));
    }
    // The shim is updated even without a profile or a label, because it depends only on the
    // navigation bar.
    const auto* menu = Ostrel::UIComponent::UIController::instance();
    ShowEnergyDisplayShim(menu != nullptr && menu->NavEnergyButtonShowing());
}

void UIPlayScreen::ShowEnergyDisplayShim(bool show)
{
    if (Engine::GameObject* shim = starPanelLowerShim.get())
    {
        shim->SetActive(show);
    }
}

std::int32_t UIPlayScreen::GetLastUnlockedChapter()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    std::int32_t last = -1;
    for (const auto& def : Constants::ChapterDefs)
    {
        // Without a profile nothing qualifies and the result stays -1.
        const bool qualifies =
            profile != nullptr && profile->IsChapterUnlocked(def->id) && RegularChapter(*def);
        if (qualifies)
        {
            last = def->id;
        }
        else if (last != -1)
        {
            break;
        }
    }
    return last;
}

bool UIPlayScreen::SetSceneProperty(std::string_view key, std::string_view value)
{
    // Only the text is kept here. Awake reads it, so a key set after that has no effect on the
    // handles.
    std::string* path = key == "starsCount"           ? &starsPath_
                        : key == "starPanelLowerShim" ? &shimPath_
                        : key == "scrollRect"   ? &scrollPath_
                        : key == "scrollLayers" ? &layerPaths_
                        : key == "rifleButton"  ? &riflePath_
                        : key == "vanButton"    ? &vanPath_
                                                : nullptr;
    if (path != nullptr)
    {
        *path = std::string(value);
        return true;
    }
    return UIScreen::SetSceneProperty(key, value);
}
