// The zombie controller's crossing of off-mesh links and the level's navigation shortcuts.
#include <algorithm>
#include <cmath>

#include "enemies/OffMeshLinks.h"
#include "enemies/Thief.h"
#include "enemies/ThiefController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Transform.h"
#include "platform/nav/Nav.h"
#include "platform/nav/NavAgents.h"

namespace
{
// The limits ending in Sqr are compared with squared distances, which spares a square root. As
// plain lengths, 0.001 is about 3 cm, the landing limit of 0.7 about 84 cm and the finishing limit
// of 0.1 about 32 cm.
constexpr float kEnterDistanceSqr = 0.001f;
constexpr float kLandingSearch = 10.0f;
constexpr float kVaultLiftDelay = 0.07f;
constexpr float kLiftDelay = 0.17f;
constexpr float kLinkTurnSpeed = 720.0f;  // degrees per second
constexpr float kLandingAnimDistSqr = 0.7f;
constexpr float kDoneDistSqr = 0.1f;
constexpr float kZiplineLengthSqr = 1500.0f;

float SquaredDistance(glm::vec3 a, glm::vec3 b)
{
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
}
float Yaw(const glm::quat& q)
{
    return Engine::EulerAngles(q).y;
}
}  // namespace

bool ThiefController::isZipline() const
{
    return thief != nullptr && thief->linkType == OffMeshLinkCurvesType::Zipline;
}

bool ThiefController::isVault() const
{
    return thief != nullptr && thief->linkType == OffMeshLinkCurvesType::Vault1m;
}

void ThiefController::UpdateOffMeshLink(float deltaTime)
{
    // With autoTraverseOffMeshLink set the agent crosses links by itself, and moving the transform
    // here as well would compete with it.
    if (thief == nullptr || agent == nullptr || agent->autoTraverseOffMeshLink)
    {
        return;
    }
    if (linkState == 0)
    {
        // A link counts as reached when the agent reports standing on it, or when the next link on
        // its path starts within about 3 cm of the zombie. Otherwise the state stays 0 and the
        // test repeats on the next call.
        Nav::OffMeshLinkData data = agent->currentOffMeshLinkData();
        if (!agent->isOnOffMeshLink())
        {
            data = agent->nextOffMeshLinkData();
            if (!data.valid ||
                SquaredDistance(thief->position(), data.startPos) > kEnterDistanceSqr)
            {
                return;
            }
        }
        linkData = data;
        Engine::GameObject* owner = data.owner.get();
        linkTweaks = owner != nullptr ? owner->GetComponent<OffMeshLinkTweaks>() : nullptr;
        linkState = 1;
        thief->linkTime = 0;
        linkFaceTime = 0;
        linkLiftTime = 0;
        linkCanLift = false;
        thief->linkDist = SquaredDistance(data.startPos, data.endPos);
        const glm::vec3 along = data.endPos - data.startPos;
        // Taking x before z gives a heading measured from +z: a link running along +z yields 0
        // degrees, one along +x yields 90.
        linkFaceYaw = glm::degrees(std::atan2(along.x, along.z));
        const OffMeshLinkTweaks* tweaks = linkTweaks.get();
        // Curves set on the link's owner win unless they are Auto; then, or without an owner or
        // tweaks, the navigation area decides.
        thief->linkCurvesType = tweaks != nullptr && tweaks->curves != OffMeshLinkCurvesType::Auto
                                    ? tweaks->curves
                                    : OffMeshLinkCurvesAsset::GetTypeForArea(data.area);
        // The raw end of the link is the fallback. It is replaced by a mesh point found within the
        // search range, except for ExitLevelDive, which keeps the raw end.
        linkTargPos = data.endPos;
        Nav::NavMeshHit hit;
        if (thief->linkCurvesType != OffMeshLinkCurvesType::ExitLevelDive &&
            Nav::NavMesh::SamplePosition(data.endPos, hit, kLandingSearch))
        {
            linkTargPos = hit.position;
        }
        thief->SetOffMeshLinkType(thief->linkCurvesType);
        // The agent goes off before the transform is written below. The first step of the crossing
        // follows in this same call.
        SetAgentMode(AgentMode::Disabled);
    }
    if (linkState != 1)
    {
        return;
    }

    // Lift-off waits for the take-off of the link's animation.
    const float liftDelay = isVault() ? kVaultLiftDelay : kLiftDelay;
    if (!linkCanLift)
    {
        linkLiftTime += deltaTime;
        if (linkLiftTime > liftDelay)
        {
            linkCanLift = true;
            // The path starts where the zombie stands at lift-off, not at the link's start, so the
            // blend begins without a jump.
            linkJumpPos = thief->position();
        }
    }
    float speed = 1.0f;
    float height = 0.0f;
    if (linkCanLift)
    {
        OffMeshLinkCurvesData curves;
        if (OffMeshLinkCurvesAsset::Level().GetData(thief->linkCurvesType, curves))
        {
            // linkTime is the crossed fraction, from 0 to 1, and the curve gives its rate per
            // second. The floor of 0.001 keeps it growing where the curve is zero or negative, so
            // the crossing can't stall there.
            speed = std::max(curves.speed.Evaluate(thief->linkTime), 0.001f);
            if (isZipline() && thief->linkDist > 0)
            {
                // Ziplines longer than about 38.7 m are slowed: a squared length of 3000 halves
                // the speed, while shorter ones keep the factor 1.
                speed *= std::min(kZiplineLengthSqr / thief->linkDist, 1.0f);
            }
            thief->linkTime = std::min(thief->linkTime + speed * deltaTime, 1.0f);
            height = curves.height.Evaluate(thief->linkTime);
        }
        else
        {
            // Without curve data the crossing takes one second in a straight line, with no lift.
            thief->linkTime = std::min(thief->linkTime + deltaTime, 1.0f);
        }
    }

    Engine::Transform* t = thief->transform();
    const float yaw = Yaw(t->rotation());
    // Wraps the difference into -180 to 180 so that the zombie turns the short way. For a heading
    // of -170 and a yaw of 170, -340 + 540 is 200, less 180 is a turn of 20, not -340.
    float turn = std::fmod(linkFaceYaw - yaw + 540.0f, 360.0f) - 180.0f;
    const float maxTurn = kLinkTurnSpeed * deltaTime;
    turn = std::clamp(turn, -maxTurn, maxTurn);
    t->SetRotation(Engine::Euler(0.0f, yaw + turn, 0.0f));

    // While waiting for lift-off the zombie only turns towards the link; its position is left
    // alone.
    if (!linkCanLift)
    {
        return;
    }
    const glm::vec3 lift(0.0f, height, 0.0f);
    // Both ends get the same lift, so the height curve is added in full at every point of the
    // straight path.
    const glm::vec3 at = glm::mix(linkJumpPos + lift, linkTargPos + lift, thief->linkTime);
    t->SetPosition(at);
    // The lift is part of this distance, so the crossing ends only when the height has come back
    // down near the target as well.
    const float q = SquaredDistance(at, linkTargPos);
    const float landing = isZipline() ? 2.0f * speed : kLandingAnimDistSqr;
    if (q <= landing && thief->inOffMeshLink())
    {
        thief->SetOffMeshLinkType(OffMeshLinkCurvesType::Auto);
    }
    if (q <= kDoneDistSqr)
    {
        // The state is cleared and the agent switched on again before it is told that the link is
        // complete; StartTravel then sends the zombie on. With linkState back at 0, a later call
        // can pick up the next link.
        linkTweaks = nullptr;
        linkState = 0;
        SetAgentMode(AgentMode::Moving);
        agent->CompleteOffMeshLink();
        StartTravel(nullptr);
    }
}

// ---- shortcuts ----

void ThiefController::StartShortcut(Engine::GameObject* thiefHolder)
{
    if (thief == nullptr)
    {
        return;
    }
    // EndShortcut undoes each of these steps, so a change to one needs its counterpart there.
    thief->inShortcut = true;
    thief->SetIsDamageImmune(true);
    SetAgentMode(AgentMode::Disabled);
    thief->HideUpperBody(true, false);
    thief->HideLowerBody(true, false);
    if (thiefHolder != nullptr)
    {
        thief->transform()->SetParent(thiefHolder->transform());
    }
}

void ThiefController::EndShortcut(GameFlow::CoverPoint* newCover)
{
    if (thief == nullptr)
    {
        return;
    }
    thief->inShortcut = false;
    thief->SetIsDamageImmune(false);
    // The zombie leaves its holder before the warp below, which reads its position to place the
    // agent.
    thief->transform()->SetParent(nullptr);
    thief->HideUpperBody(false, false);
    thief->HideLowerBody(false, false);
    WarpToPosition(newCover);
}

void ThiefController::WarpToPosition(GameFlow::CoverPoint* newCover)
{
    (void)newCover;
    if (thief == nullptr)
    {
        return;
    }
    thief->SetOffMeshLinkType(OffMeshLinkCurvesType::Auto);
    SetAgentMode(AgentMode::Moving);
    if (agent != nullptr)
    {
        // The agent is set down where the zombie stands now, since the transform may have been
        // carried far while the agent was off.
        agent->Warp(thief->position());
    }
}
