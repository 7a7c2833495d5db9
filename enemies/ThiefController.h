#pragma once
// The navigation controller of a zombie: it owns the zombie's agent and obstacle, switches
// between them, keeps the destination on the mesh, travels between cover points and ages the
// area effects on the zombie. The zombie adds it when it is set up; ThiefIdle keeps a dormant
// zombie standing and wandering until it is activated.

#include <string_view>

#include <glm/glm.hpp>

#include "data/AreaEffectDef.h"
#include "enemies/ThiefBase.h"
#include "game/Effector.h"

class Thief;
namespace GameFlow
{
class CoverPoint;
}
namespace Nav
{
class NavMeshAgent;
class NavMeshObstacle;
}  // namespace Nav

class ThiefController : public GameAgent
{
public:
    static constexpr float BRAIN_STOP_DIST = 1.0f;
    static constexpr float DEFAULT_STOP_DIST = 0.2f;
    static constexpr float kZombieAgentRadius = 0.2f;

    Thief* thief = nullptr;
    Nav::NavMeshAgent* agent = nullptr;
    Nav::NavMeshObstacle* obstacle = nullptr;
    float defaultAgentRadius = 0;
    bool readyToMove = false;
    bool _destinationChanged = false;
    bool chasingBrain = false;
    float effectRemainingTime = 0;

    // Metres per second that replace the zombie's own speed; -1 for none.
    virtual float OverrideMovementSpeed() const { return -1.0f; }
    virtual void Died(bool headshot);
    virtual void KnockedOut();
    virtual void Arrived() {}
    virtual void StartTravel(GameFlow::CoverPoint* currentCover);
    virtual void MoveTo(GameFlow::CoverPoint* point);
    virtual void TriggerAttackTaunt();

    void SetAgentMode(AgentMode newMode);
    void SetDestinationOnNavMesh(glm::vec3 destination, std::string_view debug);
    void ResumeTravel(GameFlow::CoverPoint* destinationCover);
    void ClearAll();
    void Taunt(bool taunt, bool force);
    void UpdateNavigation();
    void UpdateNavigationRadius();

    // Ages every effect on the zombie by `deltaTime` and ends those that ran out.
    void UpdateEffects(float deltaTime);
    void CancelEffect(std::size_t index, bool permitMovement);
    virtual bool OnAreaEffectEnter(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                                   glm::vec3 position);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    bool Base_Update();

    // The cover point nearest the zombie (only big ones for a big zombie), or null.
    GameFlow::CoverPoint* FindClosestCover() const;
};

class ThiefIdle final : public ThiefController
{
public:
    enum class IdleState
    {
        Idle = 0,
        Walk = 1,
    };
    static constexpr float kWanderDistance = 15.0f;

    float _idleTimer = 0;
    IdleState _idleState = IdleState::Idle;

    float OverrideMovementSpeed() const override;

protected:
    void Start() override;
    void Update() override;
};
