#pragma once
// An object thrown on an arc to a target: it flies at `speed` towards where the target is in
// each frame, lifted by a sine arc whose peak grows with the distance, spins when asked, and
// calls its completion with itself when it arrives. The tentacles and the big zombies'
// barrels fly this way.

#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"

namespace Physics
{
class Rigidbody;
}

class Throwable final : public Engine::Component
{
public:
    using ThrowableAction = std::function<void(Engine::GameObject* thrown)>;
    using ThrowEvent = std::function<void()>;

    // Every enabled throwable.
    static std::vector<Throwable*>& activeThrowables();

    float speed = 10.0f;
    // Arc height per unit of distance.
    float height = 0.125f;
    bool torque = false;
    glm::vec3 minTorque{0.0f};
    glm::vec3 maxTorque{0.0f};
    Engine::Handle<Physics::Rigidbody> mainBody;
    std::vector<ThrowEvent> onThrow;

    // Flies from `from` to the target object, following it; `action` is called on arrival.
    void ThrowTo(Engine::GameObject* to, glm::vec3 from, ThrowableAction action);
    // Flies from `from` to a fixed point (the tentacles aim at the van's throw points).
    void ThrowTo(glm::vec3 to, glm::vec3 from, ThrowableAction action);
    bool flying() const { return _to.get() != nullptr || _toPoint.has_value(); }
    float throwTime() const { return _throwTime; }
    float throwHeight() const { return _throwHeight; }

    // Scene properties: speed, height, torque, minTorque=x,y,z, maxTorque=x,y,z (degrees per
    // second).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    void Start(float distance, glm::vec3 from, ThrowableAction action);
    // Where the flight ends this frame: the target object's position or the fixed point.
    glm::vec3 TargetPosition() const;

    Engine::Handle<Engine::GameObject> _to;
    std::optional<glm::vec3> _toPoint;
    glm::vec3 _from{0.0f};
    float _curTime = 0;
    float _throwTime = 0;
    float _throwHeight = 0;
    glm::vec3 _torqueVector{0.0f};
    ThrowableAction _action;
};
