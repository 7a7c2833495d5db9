#pragma once
// The local sniper of a level: one object spawned by the level controller at the sniper's
// spawn point and reached through the static `instance`. It carries the sniper's participant
// record and holds the level's game camera while it plays.

#include <glm/glm.hpp>

#include "game/Effector.h"
#include "game/InstantiationData.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"

namespace GameFlow
{
class GameCamera;
}

class SniperPlayer : public GameAgent, public ISpawnable
{
public:
    // The registered template name and component type name.
    static constexpr std::string_view kTemplateName = "SniperPlayer";

    SniperPlayer() = default;
    SniperPlayer(const SniperPlayer& other) = default;

    // The local sniper, or null while there is none.
    static SniperPlayer* instance() { return instance_; }
    // Registers the built-in sniper template (an object carrying this component); once per
    // process.
    static void RegisterTemplate();

    // Where the game camera sits while the sniper holds it; the sniper's own object when unset.
    Engine::Handle<Engine::GameObject> cameraMount;
    // The field of view of the rifle at its minimum zoom.
    float minZoomFieldOfView = 20.0f;

    // Reads the spawn value PlayerID and binds the participant of that id.
    void Configure(const InstantiationData& data) override;

    // Where the sniper's shots start.
    virtual glm::vec3 shootingPosition() const { return transform()->position(); }
    // Holds the level's game camera under `cameraMount`; nothing without a level controller.
    void TakeGameCamera();
    // Gives the camera back to the level controller when holding it.
    void ReleaseGameCamera();
    bool holdsGameCamera() const { return holdsCamera_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static inline SniperPlayer* instance_ = nullptr;
    bool holdsCamera_ = false;
};
