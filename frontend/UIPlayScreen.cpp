#include "frontend/UIPlayScreen.h"

#include "data/ChapterDef.h"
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
                screen->UpdateStars();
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

void UIPlayScreen::Show(bool instant)
{
    UIScreen::Show(instant);
    UpdateStars();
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
