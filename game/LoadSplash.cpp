#include "game/LoadSplash.h"

#include <charconv>

#include "data/MapInfo.h"
#include "foundation/ResourceManager.h"
#include "game/GameSceneLoader.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace FE
{
namespace
{
constexpr std::string_view kKeys[] = {"text", "loadingImage", "hintRoot", "hintText"};

Engine::GameObject* Child(const Engine::Component& c, const std::string& name)
{
    Engine::Transform* t = name.empty() ? nullptr : c.transform()->Find(name);
    return t != nullptr ? t->gameObject() : nullptr;
}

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
        return r.ec == std::errc() && r.ptr == value.data() + value.size();
    }
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
    {
        if (key == kKeys[i])
        {
            names_[i] = std::string(value);
            return true;
        }
    }
    return false;
}

void LoadSplash::Awake()
{
    if (Engine::GameObject* o = Child(*this, names_[0]); o != nullptr && !text)
    {
        text = o->GetComponent<UI::Text>();
    }
    if (Engine::GameObject* o = Child(*this, names_[1]); o != nullptr && !loadingImage)
    {
        loadingImage = o->GetComponent<UI::Image>();
    }
    if (Engine::GameObject* o = Child(*this, names_[2]); o != nullptr && !hintRoot)
    {
        hintRoot = o;
    }
    if (Engine::GameObject* o = Child(*this, names_[3]); o != nullptr && !hintText)
    {
        hintText = o->GetComponent<UI::Text>();
    }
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
    if (UI::Text* t = text.get())
    {
        t->SetText(map ? map->DisplayName() : std::string(kUnknownMap));
        t->gameObject()->SetActive(true);
    }
    if (map && !map->LoadingImage.empty() && ResourceManager::instance() != nullptr)
    {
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
