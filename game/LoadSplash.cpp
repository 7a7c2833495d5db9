/*
 * Fills the splash in one routine started by Start, after Awake has turned the stored child names
 * into handles. Show blanks everything, waits for unused assets to be unloaded, then looks up the
 * next level's map and shows its name. The picture comes separately through OnPicture, so its
 * image stays hidden until a sprite arrives.
 */
#include "game/LoadSplash.h"

#include <charconv>

#include "data/MapInfo.h"
#include "foundation/ResourceManager.h"
#include "game/GameSceneLoader.h"
#include "game/SceneChildren.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace FE
{
namespace
{
// Positions here match the indexes of names_ that Awake reads, so both must change together.
constexpr std::string_view kKeys[] = {"text", "loadingImage", "hintRoot", "hintText"};

void SetActive(Engine::GameObject* o, bool active)
{
    if (o != nullptr)
    {
        o->SetActive(active);
    }
}
}  // namespace

bool LoadSplash::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "hintDelay")
    {
        const auto r = std::from_chars(value.data(), value.data() + value.size(), hintDelay);
        // The whole text has to be a number: for "2s" parsing stops at the s and the property is
        // refused.
        return r.ec == std::errc() && r.ptr == value.data() + value.size();
    }
    return GameFlow::SetChildName(kKeys, names_, key, value);
}

void LoadSplash::Awake()
{
    GameFlow::FindChildComponent(*this, names_[0], text);
    GameFlow::FindChildComponent(*this, names_[1], loadingImage);
    if (!hintRoot)
    {
        hintRoot = GameFlow::ChildNamed(*this, names_[2]);
    }
    GameFlow::FindChildComponent(*this, names_[3], hintText);
}

void LoadSplash::Start()
{
    StartRoutine(Show());
}

Engine::Routine LoadSplash::Show()
{
    SetActive(hintRoot.get(), false);
    if (UI::Text* t = text.get())
    {
        t->gameObject()->SetActive(false);
    }
    if (UI::Image* image = loadingImage.get())
    {
        image->gameObject()->SetActive(false);
    }
    co_await Engine::Resources::UnloadUnusedAssets();

    const std::string level =
        GameSceneLoader::HasInstance() ? GameSceneLoader::Instance()->nextLevel : std::string();
    const std::shared_ptr<Constants::MapInfo> map = Constants::GetMapInfo(level, false);
    // The handle is read again because the text object may have been destroyed during the wait
    // above.
    if (UI::Text* t = text.get())
    {
        t->SetText(map ? map->DisplayName() : std::string(kUnknownMap));
        t->gameObject()->SetActive(true);
    }
    if (map && !map->LoadingImage.empty() && ResourceManager::instance() != nullptr)
    {
        // The load can outlive this splash, so the callback holds a handle, not `this`, and does
        // nothing once the splash is gone.
        const Engine::Handle<LoadSplash> self(this);
        ResourceManager::instance()->FetchAssetAsync<UI::Sprite>(
            map->LoadingImage,
            [self](UI::Sprite* picture)
            {
                if (LoadSplash* splash = self.get())
                {
                    splash->OnPicture(picture);
                }
            },
            true);
    }
    if (UI::Text* hint = hintText.get())
    {
        // Emptied before the root is activated, so text left in the scene never appears.
        hint->SetText(std::string());
    }
    SetActive(hintRoot.get(), true);
}

void LoadSplash::OnPicture(UI::Sprite* picture)
{
    UI::Image* image = loadingImage.get();
    if (picture == nullptr || image == nullptr)
    {
        return;
    }
    image->SetSprite(picture);
    image->gameObject()->SetActive(true);
}
}  // namespace FE
