#pragma once
// Every enemy of a level: an actor with health that carries a zombie kind, a mask, a head and
// a body scale and a kill event, listed in `zombies` while it is enabled. The walking zombie
// (Thief) and the stationary giant derive from it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/ThiefFlagPass.h"
#include "game/EnemyServices.h"
#include "game/Pawn.h"
#include "platform/engine/Handle.h"
#include "platform/physics/Colliders.h"

namespace Anim
{
class Animator;
}
class MaskAsset;
namespace Render
{
class MeshRenderer;
}
namespace Constants
{
class ZombieDef;
class ThiefMask;
}  // namespace Constants

// Bit flags of the zombie's navigation agent; 0 is moving.
enum class AgentMode : std::uint8_t
{
    Moving = 0,
    Disabled = 1,
    Stopped = 2,
};

class ThiefBase : public Pawn, public GameFlow::EnemyTarget
{
public:
    struct ThiefConcealment
    {
        bool legs = false;
        bool body = false;
        bool head = false;

        // (legs, body, head, 0), each 1 or 0, as the giant's body material takes it.
        glm::vec4 AsVector() const
        {
            return {legs ? 1.0f : 0.0f, body ? 1.0f : 0.0f, head ? 1.0f : 0.0f, 0.0f};
        }
    };
    using VoidDelegate = std::function<void()>;

    static constexpr float MAX_BODY_SCALE = 2.0f;
    static constexpr float MAX_HEAD_SCALE = 5.0f;

    ThiefBase() = default;
    ThiefBase(const ThiefBase& other) = default;

    // Set in the template; taken from the animator's humanoid bones when left unset.
    Engine::Transform* hipBone = nullptr;
    Engine::Transform* headBone = nullptr;
    std::shared_ptr<const Constants::ThiefMask> maskInfo;
    float bodyScale = 1.0f;
    Anim::Animator* animator = nullptr;
    ThiefConcealment _concealmentMask;
    // A head shot bursts the head of a masked enemy: the stump object shows in its place.
    bool headExplode = false;
    Engine::Transform* noHeadObject = nullptr;
    // The worn mask object, when the enemy wears one.
    Engine::Handle<Engine::GameObject> _mask;
    Engine::Handle<Render::MeshRenderer> maskRenderer;
    const MaskAsset* maskAsset = nullptr;
    Engine::Handle<Engine::GameObject> zombieMaskEffect;
    // Placement of the mask on the head bone (template).
    glm::vec3 maskPositionOffset{0.0f};
    glm::vec3 maskRotationOffset{0.0f};  // Euler degrees
    glm::vec3 maskScaleModifier{1.0f};

    // Navigation state kept for the controller.
    glm::vec3 myDestination{0.0f};
    AgentMode agentMode = AgentMode::Moving;
    bool inShortcut = false;
    bool inTaunt = false;
    OffMeshLinkCurvesType linkCurvesType = OffMeshLinkCurvesType::Auto;
    float linkTime = 0;
    float linkDist = 0;

    std::int32_t _thiefPlayerID = 0;
    std::shared_ptr<const Constants::ZombieDef> _zombieDef;
    std::string _prefabName;

    // Every enabled enemy, in the order they were enabled.
    static std::vector<ThiefBase*>& zombies();

    float headScale() const { return headScale_; }
    void SetHeadScale(float scale) { headScale_ = scale; }
    Physics::CapsuleCollider* headCollider() const { return headCollider_.get(); }
    void SetHeadCollider(Physics::CapsuleCollider* collider) { headCollider_ = collider; }

    // Kill event, raised when the enemy dies.
    int AddOnKilled(VoidDelegate handler);
    void RemoveOnKilled(int token);
    void RaiseOnKilled();

    void Configure(const InstantiationData& data) override;
    bool IsThiefBase() const override { return true; }
    bool IsAlive() const override { return Pawn::IsAlive(); }
    Engine::Transform* GetHealthBarFollowTransform() override { return headBone; }
    Engine::Transform* GetHitRoot() override { return headBone; }
    Engine::Transform* GetAutoZoomRoot() const override;
    float GetAutoZoomSize() const override;
    void OnHealthChange(const HealthChangeDescriptor& hpDesc) override;
    // The head burst of a head shot; derived enemies add their own results.
    virtual void ApplyDamageResult(const HealthChangeDescriptor& hpDesc);
    virtual void OnHeadshot() {}
    // Kills without damage (no popup, grunt or bar), still scored and recorded as a body shot.
    virtual void KillSilent();
    // Kills with a splatter, as a zombie reaching the van in the run-at-van mode does.
    void DieAndExplode();
    // The kind's experience (twice when doubled) and the kill event once more.
    void ForceTriggerKill(bool doubleGains);
    void HeadExplodeVisuals();
    // Puts on the mask of `maskInfo`, looked up among the cached assets by its name (the
    // female variant for a female enemy when the mask has one); logged and bare without one.
    void TrySetupMask();
    // The mask object built from the asset on the head bone.
    Engine::GameObject* SetupMask(const MaskAsset& asset);

    bool isBig() const;
    bool isFemale() const { return _prefabName.find("female") != std::string::npos; }
    bool HasHead() const { return headCollider_.get() != nullptr; }

    // The nearest other in-game enemy within `maxDistance` that is not excluded; the answer
    // (none included) is appended to the exclusions.
    ThiefBase* GetClosestZombie(float maxDistance, std::vector<ThiefBase*>& zombiesExcluded) const;

    // Animation event of the walk clips.
    void Footstep();

protected:
    void OnPawnCreate() override;
    void OnPawnEnable() override;
    void OnPawnDisable() override;
    void RemapReferences(const Engine::CloneMap& map) override;

private:
    float headScale_ = 1.0f;
    Engine::Handle<Physics::CapsuleCollider> headCollider_;
    std::vector<std::pair<int, VoidDelegate>> onKilled_;
    int nextKilledToken_ = 0;
};
