/*
 * Builds zombie templates from files on first use and registers what they need. Find asks the
 * resource store first; for an unknown plain name it registers the matching file with Finish as
 * the completion step, then loads again. Finish joins the ragdoll, fills the zombie's collider
 * list and makes each bone with a solid collider report hits to the zombie or giant.
 * RegisterThiefTypes supplies the component types templates refer to by name, so it has to run
 * before the first template is built.
 */
#include "enemies/ThiefTemplates.h"

#include <algorithm>
#include <string>

#include "effects/AreaEffectVFX.h"
#include "enemies/GiantBossZombie.h"
#include "enemies/LootGoblin.h"
#include "enemies/MaskAsset.h"
#include "enemies/OffMeshLinks.h"
#include "enemies/Thief.h"
#include "enemies/ThiefOnOff.h"
#include "enemies/ThiefRicochet.h"
#include "enemies/ZombieAttacks.h"
#include "foundation/Debug.h"
#include "foundation/SignalGrid.h"
#include "game/GameController.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Transform.h"
#include "platform/physics/Rigidbody.h"

namespace ThiefTemplates
{
namespace
{
constexpr std::size_t kMaxNameLength = 64;

// The allowed characters leave out slashes and colons, so a name cannot lead out of the template
// folder: "big_zombie-2" passes, "../x" fails at the slash. Dots are allowed, which is why "." and
// ".." are refused by themselves.
bool IsPlainName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxNameLength && name != "." && name != ".." &&
           std::all_of(name.begin(), name.end(),
                       [](char c)
                       {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
                       });
}
// A joint that names no body holds its bone to the nearest body above it.
void ConnectJoints(Engine::GameObject& root)
{
    std::vector<Physics::CharacterJoint*> joints;
    root.GetComponentsInChildren(joints, true);
    for (Physics::CharacterJoint* joint : joints)
    {
        if (joint->connectedBody() != nullptr)
        {
            continue;
        }
        // The search starts at the parent, so a joint is not tied to the body on its own bone.
        // With no body further up, the joint stays unconnected.
        for (Engine::Transform* t = joint->transform()->parent(); t != nullptr; t = t->parent())
        {
            if (auto* body = t->gameObject()->GetComponent<Physics::Rigidbody>())
            {
                joint->SetConnectedBody(body);
                break;
            }
        }
    }
}

// Without a list of its own the zombie's hit colliders are all its solid colliders; those at
// or below the chest are the upper body.
void ListColliders(Thief& thief)
{
    // A list that came with the template is kept whole, including its upper-body marks.
    if (!thief.colliders.empty())
    {
        return;
    }
    const Anim::Animator* animator = thief.GetComponent<Anim::Animator>();
    const Engine::Transform* chest =
        animator != nullptr ? animator->GetBoneTransform(Anim::HumanBodyBones::Chest) : nullptr;
    std::vector<Physics::Collider*> found;
    thief.gameObject()->GetComponentsInChildren(found, true);
    for (Physics::Collider* c : found)
    {
        if (c->isTrigger())
        {
            continue;
        }
        bool upper = false;
        // Climbs from the collider until it meets the chest or runs out of parents. A head below
        // the chest is marked upper, a thigh is not; without a chest bone no part is upper.
        for (const Engine::Transform* t = c->transform(); t != nullptr && !upper; t = t->parent())
        {
            upper = chest != nullptr && t == chest;
        }
        thief.colliders.push_back(Thief::CollidingPart{c, upper});
    }
}
// Hits and bumps on a bone reach the zombie through the bone's effector.
void ChainEffectors(Thief& thief)
{
    for (const Thief::CollidingPart& part : thief.colliders)
    {
        Engine::GameObject* bone = part.collider->gameObject();
        // The root already carries the zombie itself, and a bone with its own effector keeps it,
        // so neither gets a second receiver.
        if (bone != thief.gameObject() && bone->GetComponent<Effector>() == nullptr)
        {
            bone->AddComponent<Collidable>()->parentEffector = &thief;
        }
    }
}

// The giant is hit on any of its solid colliders.
void ChainGiantEffectors(GiantBossZombie& giant)
{
    std::vector<Physics::Collider*> found;
    giant.gameObject()->GetComponentsInChildren(found, true);
    for (Physics::Collider* c : found)
    {
        Engine::GameObject* part = c->gameObject();
        if (!c->isTrigger() && part != giant.gameObject() &&
            part->GetComponent<Effector>() == nullptr)
        {
            part->AddComponent<Collidable>()->parentEffector = &giant;
        }
    }
}

// Order matters here: ChainEffectors walks the list that ListColliders fills, so swapping them
// would leave the bones of a template without its own list unlinked.
void Finish(Engine::GameObject& templ)
{
    ConnectJoints(templ);
    if (Thief* thief = templ.GetComponent<Thief>())
    {
        ListColliders(*thief);
        ChainEffectors(*thief);
    }
    else if (GiantBossZombie* giant = templ.GetComponent<GiantBossZombie>())
    {
        ChainGiantEffectors(*giant);
    }
}
// Every enabled enemy of the level, killed silently at once.
class ThiefRoster final : public GameFlow::ZombieRoster
{
public:
    void KillAllZombies() override
    {
        const std::vector<ThiefBase*> all = ThiefBase::zombies();  // a kill may disable one
        for (ThiefBase* z : all)
        {
            // An earlier kill in this loop may already have ended a later zombie in the copy, so
            // life is tested at each turn.
            if (z->IsAlive())
            {
                z->KillSilent();
            }
        }
    }
    std::shared_ptr<Constants::RicochetZombie> ClosestZombie(
        const Constants::RicochetZombie& from, float radius,
        std::vector<std::shared_ptr<Constants::RicochetZombie>>& excluded) override
    {
        return ThiefRicochet::Closest(from, radius, excluded);
    }
};
}  // namespace

Engine::GameObject* Find(std::string_view name)
{
    // A name the store already knows is returned before the plain-name test, which guards only the
    // building of a file path.
    if (Engine::GameObject* built = Engine::Resources::Load(name))
    {
        return built;
    }
    if (!IsPlainName(name))
    {
        Kv4::Debug::LogError("No zombie template may be named '" +
                             std::string(name.substr(0, kMaxNameLength)) + "'");
        return nullptr;
    }
    // For the name "Runner" this gives "templates/Runner.template".
    const std::string file = std::string(kFolder) + std::string(name) + std::string(kExtension);
    if (!Engine::Resources::RegisterTemplateFile(std::string(name), file, &Finish))
    {
        return nullptr;
    }
    return Engine::Resources::Load(name);
}

void RegisterThiefTypes()
{
    Engine::ComponentTypes::Register<Thief>("Thief");
    Engine::ComponentTypes::Register<LootGoblin>("LootGoblin");
    Engine::ComponentTypes::Register<GiantBossZombie>("GiantBossZombie");
    RegisterOffMeshLinkTypes();
    Engine::ComponentTypes::Register<ThiefOnOff>("ThiefOnOff");
    Engine::ComponentTypes::Register<ThiefEffect>("ThiefEffect");
    Engine::ComponentTypes::Register<ThiefAttention>("ThiefAttention");
    Engine::ComponentTypes::Register<ZombieAttacks>("ZombieAttacks");
    Engine::ComponentTypes::Register<ZombieLocatorEffect>("ZombieLocatorEffect");
    MaskAsset::RegisterAddresses();
    Pawn::Set::DeclareClass<ThiefBase>();
    Pawn::Set::DeclareClass<Thief>();
    Pawn::Set::DeclareClass<LootGoblin>();
    Pawn::Set::DeclareClass<GiantBossZombie>();
    GameController::SetSignalRoute(GameSignal::Thief, &SignalGrid::Route<Thief>);
    // Static because EnemyServices keeps a bare pointer to it, which must stay valid after this
    // function returns.
    static ThiefRoster roster;
    GameFlow::EnemyServices::zombies = &roster;
}
}  // namespace ThiefTemplates
