#pragma once
// The loading splash of a level: the name and loading picture of the map being loaded, shown
// while the HUD scenes and the map load beneath it. Its children are found by name.

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Engine
{
class GameObject;
}
namespace UI
{
class Image;
class Sprite;
class Text;
}  // namespace UI

namespace FE
{
class LoadSplash final : public Engine::Component
{
public:
    static constexpr std::string_view kUnknownMap = "???";

    Engine::Handle<UI::Text> text;
    Engine::Handle<UI::Image> loadingImage;
    Engine::Handle<Engine::GameObject> hintRoot;
    float hintDelay = 0;
    Engine::Handle<UI::Text> hintText;

    // "text", "loadingImage", "hintRoot", "hintText": child object names; "hintDelay".
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;

private:
    Engine::Routine Show();
    void OnPicture(UI::Sprite* picture);

    std::string names_[4];
};
}  // namespace FE
