/*
 * Pins down the order in which components receive their callbacks and how objects, handles and
 * frame systems behave when things are destroyed, disabled or reset. The recording components
 * append a line to one shared vector from each callback, and the tests compare that vector with
 * the exact expected sequence. Tests usually clear it after their setup so that the comparison
 * covers just the step of interest. Destruction is requested first and carried out at the end of
 * the next step, which is why a step stands between a destroy call and the checks of its result.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
// Lives outside the fixture, so its content would carry over from one test to the next if the
// fixture's constructor didn't clear it.
std::vector<std::string> calls;

// Records every callback as "<tag>.<callback>".
class Recorder : public Engine::Component
{
public:
    std::string tag = "r";
    bool throwInUpdate = false;
    std::function<void(Recorder&)> onUpdate;

protected:
    void Awake() override { calls.push_back(tag + ".Awake"); }
    void OnEnable() override { calls.push_back(tag + ".OnEnable"); }
    void Start() override { calls.push_back(tag + ".Start"); }
    void Update() override
    {
        // Recorded ahead of the throw and of the hook, so the line is there whatever those two do.
        calls.push_back(tag + ".Update");
        if (throwInUpdate)
        {
            throw std::runtime_error("boom");
        }
        if (onUpdate)
        {
            onUpdate(*this);
        }
    }
    void LateUpdate() override { calls.push_back(tag + ".LateUpdate"); }
    void OnDisable() override { calls.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(tag + ".OnDestroy"); }
};

// Attaches a recorder whose tag is set before its first callback. Awake runs as soon as a
// component is added to an active object, so the object is switched off while the tag is assigned;
// otherwise the first lines would read r.Awake and r.OnEnable. The object ends up switched on
// whatever its state was before.
Recorder* Add(Engine::GameObject* go, std::string tag)
{
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    r->tag = std::move(tag);
    go->SetActive(true);
    return r;
}

class Lifecycle : public TestSupport::FreshWorld
{
protected:
    Lifecycle() { calls.clear(); }
};

TEST_F(Lifecycle, CallbacksComeInEngineOrderOverAnObjectsLife)
{
    Engine::GameObject* go = Engine::GameObject::Create("a");
    Recorder* r = Add(go, "a");
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    calls.clear();

    Engine::World::Step();
    Engine::World::Step();
    // Two frames give one Start but two Update and LateUpdate pairs, as Start belongs to the first
    // frame alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate", "a.Update",
                                               "a.LateUpdate"}));
    calls.clear();

    Engine::Handle<Recorder> handle(r);
    Engine::Destroy(go);
    EXPECT_TRUE(handle) << "destruction waits for the end of the frame";
    Engine::World::Step();
    // The object gets no Update in the frame that destroys it; the two closing callbacks are the
    // whole record of that step.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_FALSE(handle);
}

TEST_F(Lifecycle, InactiveObjectIsNotAwokenUntilActivated)
{
    Engine::GameObject* go = Engine::GameObject::Create("a");
    go->SetActive(false);
    // Setting the tag after the add is early enough here, because the inactive object holds back
    // Awake.
    go->AddComponent<Recorder>()->tag = "a";
    Engine::World::RunFrames(2);
    EXPECT_TRUE(calls.empty());
    go->SetActive(true);
    Engine::World::Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update",
                                               "a.LateUpdate"}));
}

TEST_F(Lifecycle, DisablingAComponentPausesItWithoutSleepingTheObject)
{
    Recorder* r = Add(Engine::GameObject::Create("a"), "a");
    Engine::World::Step();
    calls.clear();
    r->SetEnabled(false);
    Engine::World::Step();
    r->SetEnabled(true);
    // Neither the step spent disabled nor the return to enabled leaves an Update, Awake or Start
    // in the record.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.OnDisable", "a.OnEnable"}));
    EXPECT_TRUE(r->isActiveAndEnabled());
}

TEST_F(Lifecycle, DeactivatingAParentDisablesTheWholeTree)
{
    Engine::GameObject* parent = Engine::GameObject::Create("p");
    Engine::GameObject* child = Engine::GameObject::Create("c");
    child->transform()->SetParent(parent->transform());
    Add(parent, "p");
    Add(child, "c");
    calls.clear();

    parent->SetActive(false);
    // The parent is told before its child. The child's own flag stays true, and it is inactive
    // just because of its ancestor.
    EXPECT_EQ(calls, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());

    calls.clear();
    // Leaving the inactive parent is enough to enable the child again, without a second Awake.
    child->transform()->SetParent(nullptr);
    EXPECT_TRUE(child->activeInHierarchy());
    EXPECT_EQ(calls, (std::vector<std::string>{"c.OnEnable"}));
}

TEST_F(Lifecycle, ComponentsAddedDuringUpdateStartNextFrame)
{
    Engine::GameObject* go = Engine::GameObject::Create("a");
    Recorder* r = Add(go, "a");
    r->onUpdate = [go](Recorder& self)
    {
        self.onUpdate = nullptr;
        go->AddComponent<Recorder>()->tag = "b";
    };
    Engine::World::Step();
    // The new component awakes inside AddComponent, while its tag is still the default r, and gets
    // no Start, Update or LateUpdate in this frame.
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update",
                                               "r.Awake", "r.OnEnable", "a.LateUpdate"}));
    calls.clear();
    Engine::World::Step();
    // Its Start comes ahead of the frame's first Update, even that of the older component.
    EXPECT_EQ(calls, (std::vector<std::string>{"b.Start", "a.Update", "b.Update", "a.LateUpdate",
                                               "b.LateUpdate"}));
}

TEST_F(Lifecycle, DestroyingOthersDuringTheWalkSkipsOnlyThem)
{
    std::vector<Recorder*> rs;
    for (const char* tag : {"a", "b", "c"})
    {
        rs.push_back(Add(Engine::GameObject::Create(tag), tag));
    }
    Engine::World::Step();
    calls.clear();
    // The request comes while the walk over the components is under way and b's turn is still
    // ahead. From then on b is passed over in Update and LateUpdate, yet it still gets OnDisable
    // and OnDestroy when the frame ends.
    rs[0]->onUpdate = [&](Recorder&) { Engine::Destroy(rs[1]); };
    Engine::World::Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Update", "c.Update", "a.LateUpdate",
                                               "c.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
    // Three recorders less one make 2, so the objects' transforms are not part of this count.
    EXPECT_EQ(Engine::World::componentCount(), 2u);
}

// One step of its own each, or none.
class UpdateOnly : public Engine::Component
{
protected:
    void Update() override { calls.push_back(name() + ".Update"); }
};
class LateUpdateOnly : public Engine::Component
{
protected:
    void LateUpdate() override { calls.push_back(name() + ".LateUpdate"); }
};
class NoSteps : public Engine::Component
{
};

TEST_F(Lifecycle, EachStepReachesTheComponentsThatHaveItAlsoAfterNeighboursAreSweptOut)
{
    Engine::GameObject* u = Engine::GameObject::Create("u");
    Engine::GameObject* l = Engine::GameObject::Create("l");
    // The stepless components are placed before, between and after the two that have steps.
    // Removing the first two of them shifts the neighbours, and a step list that kept stale
    // positions would then miss or repeat a call.
    Engine::Component* first = u->AddComponent<NoSteps>();
    u->AddComponent<UpdateOnly>();
    Engine::Component* second = l->AddComponent<NoSteps>();
    l->AddComponent<LateUpdateOnly>();
    l->AddComponent<NoSteps>();
    const std::vector<std::string> each{"u.Update", "l.LateUpdate"};
    for (int frame = 0; frame < 2; ++frame)
    {
        calls.clear();
        Engine::World::Step();
        EXPECT_EQ(calls, each) << "frame " << frame;
    }
    Engine::Destroy(first);
    Engine::Destroy(second);
    Engine::World::Step();
    calls.clear();
    Engine::World::Step();
    EXPECT_EQ(calls, each);
    // Five components were added and two destroyed, which leaves 3.
    EXPECT_EQ(Engine::World::componentCount(), 3u);
}

TEST_F(Lifecycle, AnExceptionInUpdateIsLoggedAndTheFrameGoesOn)
{
    Add(Engine::GameObject::Create("a"), "a")->throwInUpdate = true;
    Add(Engine::GameObject::Create("b"), "b");
    Engine::World::Step();
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Exception, "boom"));
    // b was added after a, so its Update shows that the walk went on past the exception.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "b.Update"), calls.end());
}

TEST_F(Lifecycle, DestroyingAComponentKeepsItsObject)
{
    Engine::GameObject* go = Engine::GameObject::Create("a");
    Recorder* r = Add(go, "a");
    Engine::Handle<Engine::GameObject> object(go);
    Engine::Handle<Recorder> component(r);
    Engine::Destroy(r);
    Engine::World::Step();
    EXPECT_FALSE(component);
    ASSERT_TRUE(object);
    // Zero although the object still has its transform, which isn't counted as a component here
    // either.
    EXPECT_EQ(go->componentCount(), 0u);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
}

TEST_F(Lifecycle, HandlesReadEmptyForTheDestroyedTreeAndAcrossAReset)
{
    Engine::GameObject* parent = Engine::GameObject::Create("p");
    Engine::GameObject* child = Engine::GameObject::Create("c");
    child->transform()->SetParent(parent->transform());
    Engine::Handle<Engine::GameObject> c(child);
    Engine::Handle<Recorder> r(Add(child, "c"));
    Engine::Handle<Engine::GameObject> survivor(Engine::GameObject::Create("s"));
    EXPECT_NE(parent->GetInstanceID(), child->GetInstanceID());

    // The request names the parent alone; the child and the recorder on it go with it, while the
    // unrelated object stays.
    Engine::Destroy(parent);
    Engine::World::Step();
    EXPECT_FALSE(c);
    EXPECT_FALSE(r);
    EXPECT_TRUE(survivor);

    Engine::World::Reset();
    EXPECT_FALSE(survivor);
    // A new object in a recycled slot does not revive an old handle.
    Engine::GameObject::Create("fresh");
    EXPECT_FALSE(survivor);
    EXPECT_EQ(survivor.get(), nullptr);
}

TEST_F(Lifecycle, ResetDeliversOnDestroyToLiveObjects)
{
    Add(Engine::GameObject::Create("a"), "a");
    calls.clear();
    // No step follows: the reset itself delivers the closing callbacks before the objects are
    // gone.
    Engine::World::Reset();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(Engine::World::objectCount(), 0u);
}

TEST_F(Lifecycle, LayersOutsideZeroToThirtyOneAreRefused)
{
    Engine::GameObject* go = Engine::GameObject::Create("a");
    go->SetLayer(31);
    // 31 is the highest layer accepted. Both 32 and -1 are turned down with a logged error and
    // leave the earlier value in place.
    go->SetLayer(32);
    go->SetLayer(-1);
    EXPECT_EQ(go->layer(), 31);
    EXPECT_TRUE(console.ContainsError("range [0...31]"));
}

// Lookups by type.
struct Marker
{
    virtual ~Marker() = default;
};
class Tagged : public Engine::Component, public Marker
{
};

TEST_F(Lifecycle, LookupsSearchChildrenAndParentsSkippingInactiveObjects)
{
    Engine::GameObject* root = Engine::GameObject::Create("root");
    Engine::GameObject* mid = Engine::GameObject::Create("mid");
    Engine::GameObject* leaf = Engine::GameObject::Create("leaf");
    mid->transform()->SetParent(root->transform());
    leaf->transform()->SetParent(mid->transform());
    Tagged* onLeaf = leaf->AddComponent<Tagged>();
    Tagged* onRoot = root->AddComponent<Tagged>();

    EXPECT_EQ(root->GetComponentInChildren<Tagged>(), onRoot) << "the object itself first";
    // mid carries no such component itself, so the search goes down to the leaf.
    EXPECT_EQ(mid->GetComponentInChildren<Marker>(), onLeaf) << "interfaces are found too";
    // The upward search begins at the object itself, so the leaf's own component wins over the one
    // on the root.
    EXPECT_EQ(leaf->GetComponentInParent<Tagged>(), onLeaf);
    EXPECT_EQ(mid->GetComponentInParent<Tagged>(), onRoot);
    EXPECT_EQ(mid->transform()->Find("leaf"), leaf->transform());
    EXPECT_EQ(root->transform()->Find("mid/leaf"), leaf->transform());

    leaf->SetActive(false);
    EXPECT_EQ(mid->GetComponentInChildren<Tagged>(), nullptr);
    // The argument true lets the search include inactive objects, which it passes over by default.
    EXPECT_EQ(mid->GetComponentInChildren<Tagged>(true), onLeaf);
    std::vector<Tagged*> all;
    root->GetComponentsInChildren<Tagged>(all, true);
    EXPECT_EQ(all.size(), 2u);
}
}  // namespace

TEST_F(Lifecycle, FrameSystemsRunInTheirPhasesBetweenTheComponentCallbacks)
{
    auto* go = Engine::GameObject::Create("a");
    Add(go, "a");
    std::vector<int> ids;
    // Listed out of frame order, so that the expected sequence can come from the phases and not
    // from the order of registration.
    const std::pair<Engine::FramePhase, const char*> phases[] = {
        {Engine::FramePhase::Render, "render"},
        {Engine::FramePhase::Animation, "animation"},
        {Engine::FramePhase::Input, "input"},
        {Engine::FramePhase::Physics, "physics"},
    };
    for (const auto& [phase, name] : phases)
    {
        std::string tag = name;
        ids.push_back(Engine::FrameSystems::Add(phase, 0, [tag] { calls.push_back(tag); }));
    }
    // A lower order runs first within its phase.
    ids.push_back(Engine::FrameSystems::Add(Engine::FramePhase::Input, -1,
                                            [] { calls.push_back("input-early"); }));
    calls.clear();
    Engine::World::Step();
    // Removed ahead of the checks, so the second step below can show that none of them runs any
    // more.
    for (int id : ids)
    {
        Engine::FrameSystems::Remove(id);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "physics", "input-early", "input",
                                               "a.Update", "animation", "a.LateUpdate", "render"}));
    calls.clear();
    Engine::World::Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.Update", "a.LateUpdate"}));
}

TEST_F(Lifecycle, WorldResetResetsEveryFrameSystem)
{
    int resets = 0;
    const int id = Engine::FrameSystems::Add(
        Engine::FramePhase::Render, 0, [] {}, [&resets] { ++resets; });
    // This reset calls the system's reset function once. The one after the removal must not, so
    // the count stays at 1. The removal also has to come before the test returns, since that
    // function holds a reference to a local variable.
    Engine::World::Reset();
    Engine::FrameSystems::Remove(id);
    Engine::World::Reset();
    EXPECT_EQ(resets, 1);
}
