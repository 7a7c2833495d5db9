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
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/nav/NavAgents.h"

class Thief;
class Pawn;
class OffMeshLinkTweaks;
namespace Engine
{
class GameObject;
}
namespace GameFlow
{
class CoverPoint;
}
namespace Nav
{
class NavMeshAgent;
class NavMeshObstacle;
}  // namespace Nav

class ThiefController : public GameAgent, public GameFlow::ShortcutPassenger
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
    // Seconds until a hunting zombie picks its prey's position again.
    float _recalcTimer = 0;

    // The link being crossed (the zombie's kind, progress and squared length are on the
    // zombie): 0 none, 1 traversing.
    Nav::OffMeshLinkData linkData;
    Engine::Handle<OffMeshLinkTweaks> linkTweaks;
    int linkState = 0;
    float linkFaceTime = 0;
    float linkLiftTime = 0;
    bool linkCanLift = false;
    glm::vec3 linkJumpPos{0.0f};
    glm::vec3 linkTargPos{0.0f};
    float linkFaceYaw = 0;  // degrees, the heading along the link

    // Metres per second that replace the zombie's own speed; -1 for none.
    virtual float OverrideMovementSpeed() const { return -1.0f; }
    virtual void Died(bool headshot);
    virtual void KnockedOut();
    virtual void Arrived() {}
    virtual void StartTravel(GameFlow::CoverPoint* currentCover);
    virtual void MoveTo(GameFlow::CoverPoint* point);
    virtual void TriggerAttackTaunt();

    // Switches the agent on where it can stand; false (left off) elsewhere.

    bool EnableAgent();
    // Kills a zombie that can no longer reach the navigation mesh, noting where it was.
    void KillStuck();

    void SetAgentMode(AgentMode newMode);
    void SetDestinationOnNavMesh(glm::vec3 destination, std::string_view debug);
    void ResumeTravel(GameFlow::CoverPoint* destinationCover);
    void ClearAll();
    void Taunt(bool taunt, bool force);
    void UpdateNavigation();
    void UpdateNavigationRadius();
    void OnGameOver(bool doRPC);

    // The crew member or prey nearest the zombie, or null.
    Pawn* TargetScavenger() const;
    bool isZipline() const;
    bool isVault() const;

    // A level passage carries the zombie: immune, hidden, riding on `thiefHolder` (when given)
    // until the passage lets it go at its exit.
    void StartShortcut(Engine::GameObject* thiefHolder) override;
    void EndShortcut(GameFlow::CoverPoint* newCover) override;
    void WarpToPosition(GameFlow::CoverPoint* newCover);

    // Moves the zombie across the off-mesh link it has reached, by the curves of the link's
    // kind; the agent is off meanwhile.
    void UpdateOffMeshLink(float deltaTime);

    // Ages every effect on the zombie by `deltaTime` and ends those that ran out.
    void UpdateEffects(float deltaTime);
    void CancelEffect(std::size_t index, bool permitMovement);
    virtual bool OnAreaEffectEnter(const std::shared_ptr<const Constants::AreaEffectDef>& def,
                                   glm::vec3 position);
    bool OnAreaEffectExit(const std::shared_ptr<const Constants::AreaEffectDef>& def)
    {
        (void)def;
        return false;
    }
    void CancelAllEffects(bool permitMovement);
    // Hands the electricity on to one other zombie in range per frame.
    Engine::Routine ZapNearbyThieves(std::shared_ptr<const Constants::AreaEffectDef> def);
    void ZapOther(const std::shared_ptr<const Constants::AreaEffectDef>& def, Thief& zombie);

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
