#pragma once
// Switches two lists of scene objects on and off when a scene event calls it (the sniper's
// spot shows its own props and hides others while the sniper is on it).

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace GameFlow
{
class SniperOnOff final : public Engine::Component
{
public:
    std::vector<Engine::Handle<Engine::GameObject>> ToTurnOn;
    std::vector<Engine::Handle<Engine::GameObject>> ToTurnOff;

    // Activates every object of `ToTurnOn`; never deactivates anything.
    void SniperSetOn();
    // Deactivates every object of `ToTurnOff`; never activates anything.
    void SniperSetOff();

    // Scene properties: on, off (child paths below this object, separated by ';').
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;

private:
    std::string onPaths_;
    std::string offPaths_;
};

}  // namespace GameFlow
