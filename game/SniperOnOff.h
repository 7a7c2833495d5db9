#pragma once
// Two lists of scene objects switched on and off when a scene event calls it: the sniper's
// spot shows its own props and hides others while the sniper is on it (`SniperOnOff`), and
// levels switch props the same way (`OffOn`).

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace GameFlow
{
class OnOffLists : public Engine::Component
{
public:
    std::vector<Engine::Handle<Engine::GameObject>> ToTurnOn;
    std::vector<Engine::Handle<Engine::GameObject>> ToTurnOff;

    // Activates every object of `ToTurnOn`; never deactivates anything.
    void TurnOn();
    // Deactivates every object of `ToTurnOff`; never activates anything.
    void TurnOff();

    // Scene properties: on, off (child paths below this object, separated by ';').
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void Start() override;

private:
    std::string onPaths_;
    std::string offPaths_;
};

class SniperOnOff final : public OnOffLists
{
public:
    void SniperSetOn() { TurnOn(); }
    void SniperSetOff() { TurnOff(); }
};

class OffOn final : public OnOffLists
{
public:
    void SetOn() { TurnOn(); }
    void SetOff() { TurnOff(); }
};

}  // namespace GameFlow
