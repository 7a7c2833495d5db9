#pragma once
// The people the van carries: crew members (`Scavenger`) that jump out, run off and come back
// at a chapter's end, and the chase mode's prey (`Hunted`) that run a route of nodes through
// the level and back into the van while the zombies hunt them. Both are actors with health
// that wear a mask and climb into the van through a door.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "enemies/GetawayVanAnimation.h"
#include "game/GameStateManager.h"
#include "game/Pawn.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace Nav
{
class NavMeshAgent;
}
class HuntedPath;

// One kind of crew member or prey: its character template, mask and door.
struct ScavengerDefinition
{
    std::string characterTemplate;
    // A mask definition's product id; empty for none.
    std::string mask;
    // Kept with the definition; the looks take no tint.
    glm::vec4 tint{1.0f};
    bool isFemale = false;
    GetawayVanAnimation::DoorType door = GetawayVanAnimation::DoorType::None;

    // "<template>:<mask>:<female true|false>:<door Left|Right|None>"; false on a bad text.
    static bool Read(std::string_view text, ScavengerDefinition& out);
};

struct ScavengerAnimationOptions
{
    bool towardsVan = false;
    bool wave = false;
};

class ScavengerBase : public Pawn,
                      public GameStateManager::IPauseable,
                      public Anim::AnimationEventReceiver
{
public:
    static constexpr float VAN_SNAP_DISTANCE = 1.0f;
    static constexpr float VAN_SNAP_TIME = 0.2f;

    ScavengerBase() = default;
    ScavengerBase(const ScavengerBase& other) = default;

    glm::vec3 maskPositionOffset{0.0f};
    glm::vec3 maskRotationOffset{0.0f};
    glm::vec3 maskScaleModifier{1.0f};
    bool readyToRun = false;

    void Pause(bool pause, bool shouldToggleAnimations) override;
    virtual const ScavengerDefinition& ScavDef() const = 0;
    virtual GetawayVanAnimation::DoorType DoorType() const = 0;
    bool Alive() const { return health > 0; }

    // Animation events of the character.
    void Footstep();
    void OpenVan();
    void Gone();
    bool OnAnimationEvent(const Anim::AnimationEvent& event) override;

    void ClimbIntoVan();
    // Out of the manager's list and destroyed, its tweens stopped.
    void RemoveScavenger();
    void Heal() { health = maxHealth; }
    bool IsRunning() const { return CurrentStateHasTag("run"); }
    bool IsPanic() const { return CurrentStateHasTag("panic"); }
    bool climbing() const { return climbing_; }

    // Scene properties: maskPositionOffset, maskRotationOffset, maskScaleModifier (x,y,z),
    // and those of a pawn.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    bool CurrentStateHasTag(std::string_view tag) const;
    // Starts the climb-in once its door point is known; logged and skipped without one.
    void SnapToDoor();
    // The mask of `def`, on the character's head bone.
    void TrySetupMask(const ScavengerDefinition& def);
    // Once the character's run state plays, the agent resumes.
    Engine::Routine RunAfterDelay();

    Anim::Animator* animator = nullptr;
    Nav::NavMeshAgent* agent = nullptr;

private:
    Engine::Handle<Engine::GameObject> mask_;
    bool climbing_ = false;
};

class Scavenger final : public ScavengerBase
{
public:
    static constexpr float DISAPPEAR_DISTANCE = 1.5f;
    static constexpr float SHOVE_DISTANCE = 1.0f;
    static constexpr float SHOVE_FORCE = 1.0f;

    void Configure(const InstantiationData& data) override;
    const ScavengerDefinition& ScavDef() const override { return _scavDef; }
    GetawayVanAnimation::DoorType DoorType() const override { return _scavDef.door; }
    const ScavengerAnimationOptions& animationOptions() const { return _animationOptions; }
    glm::vec3 destination() const { return _destination; }

protected:
    void Update() override;

private:
    void Shove();

    glm::vec3 _targetPos{0.0f};
    ScavengerDefinition _scavDef;
    ScavengerAnimationOptions _animationOptions;
    glm::vec3 _destination{0.0f};
};

class Hunted final : public ScavengerBase
{
public:
    static constexpr float SWITCH_DISTANCE = 1.5f;
    static constexpr float FEAR_DISTANCE = 5.0f;

    void Configure(const InstantiationData& data) override;
    void PlayUpdate(float deltaTime) override;
    const ScavengerDefinition& ScavDef() const override;
    GetawayVanAnimation::DoorType DoorType() const override;
    // The distance to the nearest live zombie; the largest float without one.
    float ClosestZombieDistance() const;
    HuntedPath* path() const { return _path.get(); }
    bool waiting = false;

    // How far along its route the prey has come, for a progress display: 0 at the van's door,
    // 1 at the last node. The route's length counts the legs between its nodes.
    float RouteProgress() const;
    // What is left to run: to the current node, then leg by leg to the last.
    float RemainingRouteDistance() const;

private:
    void MoveToNextNode();
    Engine::Routine MoveNextAfter(float seconds, int fromNode);

    Engine::Handle<HuntedPath> _path;
    glm::vec3 _start{0.0f};
};
