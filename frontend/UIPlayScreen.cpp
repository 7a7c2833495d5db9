#include "frontend/UIPlayScreen.h"

#include "data/ChapterDef.h"
#include "foundation/Debug.h"
#include "frontend/ChapterScreens.h"
#include "frontend/UIController.h"
#include "frontend/SceneRefs.h"
#include "meta/PlayerProfile.h"
#include "platform/engine/Format.h"

namespace
{
bool RegularChapter(const Constants::ChapterDef& def)
{
    return def.active && !def.debug && !def.IsTutorial();
}
}  // namespace

UIPlayScreen::UIPlayScreen(const UIPlayScreen& other)
    : UIScreen(other), starsCount(other.starsCount), starsPath_(other.starsPath_)
{
}

void UIPlayScreen::Awake()
{
    UIScreen::Awake();
    FE::ResolveRef(*this, starsPath_, starsCount);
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
    profileListener_ = 0;
}

void UIPlayScreen::RemapReferences(const Engine::CloneMap& map)
{
    UIScreen::RemapReferences(map);
    starsCount = map.Remap(starsCount);
}

void UIPlayScreen::Init()
{
    UIScreen::Init();
    InitChapterData();
}

void UIPlayScreen::InitChapterData()
{
    chapterItems.clear();
    chapterData.clear();
    std::vector<ChapterScrollItem*> found;
    gameObject()->GetComponentsInChildren<ChapterScrollItem>(found);
    for (ChapterScrollItem* item : found)
    {
        chapterItems.emplace_back(item);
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
    auto& unlocked = Ostrel::UIComponent::UIController::unlockedMissionsThisLoad;
    if (unlocked.empty())
    {
        SnapToChapter(GetLastUnlockedChapter());
        return;
    }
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

// The entries stand in one column that fits the screen: nothing to scroll to.
void UIPlayScreen::SnapToChapter(std::int32_t chapterId)
{
    if (const auto it = chapterData.find(chapterId); it != chapterData.end() && it->second)
    {
        it->second->ShowAsCurrent();
    }
}

std::int32_t UIPlayScreen::TotalStars()
{
    std::int32_t chapters = 0;
    for (const auto& def : Constants::ChapterDefs)
    {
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
}

std::int32_t UIPlayScreen::GetLastUnlockedChapter()
{
    const PlayerProfile* profile = PlayerProfile::instance();
    std::int32_t last = -1;
    for (const auto& def : Constants::ChapterDefs)
    {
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
    if (key == "starsCount")
    {
        starsPath_ = std::string(value);
        return true;
    }
    return UIScreen::SetSceneProperty(key, value);
}
