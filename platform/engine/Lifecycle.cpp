// The lifecycle machinery: object creation, activation with its callbacks, and destruction.
#include <algorithm>

#include "platform/engine/Console.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/detail/WorldState.h"

namespace Engine
{
// Never destroyed: whatever is alive when the process ends stays alive, so no component's
// destructor runs against statics (the console, the device registries) already gone.
WorldState& WorldAccess::State()
{
    // Built on the first call, so code that runs during static initialisation in another
    // translation unit can already use it.
    static WorldState& state = *new WorldState;
    return state;
}

void WorldAccess::ReportException(const Object* context, const char* what)
{
    // With no context the name stays empty and the text reads "Exception in '': ...".
    const std::string owner = context != nullptr ? context->name() : std::string();
    Console::Write(LogLevel::Exception, "Exception in '" + owner + "': " + what, context);
}

// Creates the object and links it in; activation waits for a later Refresh. With a parent,
// sceneHandle is ignored, since SceneOf reads a child's scene from its root.
GameObject* WorldAccess::NewObject(std::string name, int sceneHandle, Transform* parent)
{
    WorldState& w = State();
    auto object = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject* raw = object.get();
    // Taken before the push, while size() is still the slot the object is about to get. DestroyNow
    // finds the object in the list by this index.
    raw->worldIndex_ = static_cast<std::int32_t>(w.objects.size());
    w.objects.push_back(std::move(object));
    if (parent != nullptr)
    {
        // Both ends of the link are set together: DestroyNow looks the child up in the parent's
        // list and counts on finding it.
        raw->transform_.parent_ = parent;
        parent->children_.push_back(&raw->transform_);
    }
    else
    {
        AttachRoot(*raw, sceneHandle);
    }
    return raw;
}

int WorldAccess::SceneOf(const GameObject& object)
{
    return object.transform_.root()->owner_->sceneHandle_;
}

void WorldAccess::AttachRoot(GameObject& root, int sceneHandle)
{
    // The handle is kept even when no scene record answers to it, so SceneOf still reports it for
    // such a root.
    root.sceneHandle_ = sceneHandle;
    if (SceneRecord* scene = FindScene(sceneHandle))
    {
        scene->roots.push_back(&root);
    }
}

void WorldAccess::DetachRoot(GameObject& root)
{
    if (SceneRecord* scene = FindScene(root.sceneHandle_))
    {
        auto it = std::find(scene->roots.begin(), scene->roots.end(), &root);
        if (it != scene->roots.end())
        {
            scene->roots.erase(it);
        }
    }
    root.sceneHandle_ = 0;
}

namespace
{
// Answers from the parent's stored flag instead of walking to the root, so a parent has to be
// refreshed before its children, as Refresh does. For a root the scene decides: it must exist, be
// loaded and not be under construction, and roots in the template scene stay inactive.
bool ComputeActive(const GameObject& object)
{
    if (!object.activeSelf() || object.isDestroying())
    {
        return false;
    }
    const Transform* parent = object.transform()->parent();
    if (parent != nullptr)
    {
        return parent->gameObject()->activeInHierarchy();
    }
    const int handle = WorldAccess::SceneOf(object);
    if (handle == WorldState::kTemplateScene)
    {
        return false;
    }
    const SceneRecord* scene = WorldAccess::FindScene(handle);
    return scene != nullptr && scene->loaded && !scene->building;
}
}  // namespace

void WorldAccess::QueueStart(Component& c)
{
    // Either bit blocks a second entry: a component switched off and on before its first Start is
    // queued once, and one that has started is not queued again.
    if ((c.flags_ & (Component::kStarted | Component::kStartQueued)) == 0)
    {
        c.flags_ |= Component::kStartQueued;
        State().startQueue.push_back(&c);
    }
}

void WorldAccess::ActivateComponent(Component& c)
{
    if ((c.flags_ & Component::kDestroying) != 0)
    {
        return;
    }
    if ((c.flags_ & Component::kAwoken) == 0)
    {
        // Set before the call, so an Awake that toggles its own object and comes back here through
        // Refresh is not run twice.
        c.flags_ |= Component::kAwoken;
        Guard(&c, [&] { c.Awake(); });
    }
    // Awake may have deactivated the object, disabled or destroyed the component.
    if (c.enabled_ && c.owner_->activeInHierarchy_ && (c.flags_ & Component::kLive) == 0 &&
        (c.flags_ & Component::kDestroying) == 0)
    {
        // Set before OnEnable, so a nested activation finds the bit, and DeactivateComponent can
        // answer with OnDisable if the callback switches the component off.
        c.flags_ |= Component::kLive;
        QueueStart(c);
        Guard(&c, [&] { c.OnEnable(); });
    }
}

void WorldAccess::DeactivateComponent(Component& c)
{
    if ((c.flags_ & Component::kLive) != 0)
    {
        // Cleared first, so an OnDisable that leads back here is not run again.
        c.flags_ &= static_cast<std::uint8_t>(~Component::kLive);
        Guard(&c, [&] { c.OnDisable(); });
    }
}

// Brings the stored flag in line with ComputeActive and carries a change down the tree, components
// before children. An unchanged flag ends the walk, because it is all that the children's state
// takes from this object.
void WorldAccess::Refresh(GameObject& object)
{
    const bool active = ComputeActive(object);
    if (active == object.activeInHierarchy_)
    {
        return;
    }
    // Stored before any callback: ComputeActive reads it for the children, and ActivateComponent
    // checks it after Awake.
    object.activeInHierarchy_ = active;
    // Callbacks may add components or children: walk by index and re-read the sizes.
    for (std::size_t i = 0; i < object.components_.size(); ++i)
    {
        Component& c = *object.components_[i];
        if (active)
        {
            ActivateComponent(c);
        }
        else
        {
            RoutineScheduler::StopAllOf(&c);
            DeactivateComponent(c);
        }
        if (object.activeInHierarchy_ != active)
        {
            return;  // a callback changed the object's state again; that change did the rest
        }
    }
    for (std::size_t i = 0; i < object.transform_.children_.size(); ++i)
    {
        Refresh(*object.transform_.children_[i]->owner_);
    }
}

namespace
{
// Lists an object before its descendants, which gives DestroyNow its parents-first order for
// OnDestroy.
void Collect(GameObject& object, std::vector<GameObject*>& out)
{
    out.push_back(&object);
    for (std::size_t i = 0; i < object.transform()->childCount(); ++i)
    {
        Collect(*object.transform()->GetChild(i)->gameObject(), out);
    }
}
}  // namespace

// Flags and queues; the component itself stays in place until DestroyMarked. Meanwhile the flag
// keeps ActivateComponent, RunStart and RunStep from calling into it.
void WorldAccess::MarkDestroy(Component& c)
{
    if ((c.flags_ & Component::kDestroying) != 0)
    {
        return;
    }
    c.flags_ |= Component::kDestroying;
    RoutineScheduler::StopAllOf(&c);
    State().destroyComponents.emplace_back(&c);
}

void WorldAccess::MarkDestroy(GameObject& object)
{
    if (object.destroying_)
    {
        return;
    }
    std::vector<GameObject*> subtree;
    Collect(object, subtree);
    for (GameObject* go : subtree)
    {
        go->destroying_ = true;
        for (auto& c : go->components_)
        {
            c->flags_ |= Component::kDestroying;
            RoutineScheduler::StopAllOf(c.get());
        }
    }
    // The top object alone is queued, since DestroyNow takes the subtree with it. For the same
    // reason the components were flagged above without being added to destroyComponents.
    State().destroyObjects.emplace_back(&object);
}

void WorldAccess::ForgetComponent(Component& c)
{
    WorldState& w = State();
    RoutineScheduler::StopAllOf(&c);
    // The slot is cleared after checking that it really holds this component. It becomes a hole
    // instead of being erased, so a RunStep in progress keeps its indices; CompactUpdateList
    // closes the holes counted here.
    if (c.listIndex_ >= 0 && static_cast<std::size_t>(c.listIndex_) < w.updateList.size() &&
        w.updateList[static_cast<std::size_t>(c.listIndex_)] == &c)
    {
        w.updateList[static_cast<std::size_t>(c.listIndex_)] = nullptr;
        ++w.updateHoles;
    }
    c.listIndex_ = -1;
    if ((c.flags_ & Component::kStartQueued) != 0)
    {
        // Nulled in place, because RunStart may be walking the queue by index; it passes over
        // nulls.
        std::replace(w.startQueue.begin(), w.startQueue.end(), &c,
                     static_cast<Component*>(nullptr));
    }
    ReleaseObjectSlot(c);
}

void WorldAccess::DestroyNow(GameObject& object)
{
    WorldState& w = State();
    // Makes ComputeActive answer false, so the Refresh below switches the tree off.
    object.destroying_ = true;
    // OnDisable for the live part of the tree (parents first), then OnDestroy for every
    // component that was ever awoken.
    Refresh(object);
    std::vector<GameObject*> subtree;
    Collect(object, subtree);
    for (GameObject* go : subtree)
    {
        go->destroying_ = true;
        for (std::size_t i = 0; i < go->components_.size(); ++i)
        {
            Component& c = *go->components_[i];
            c.flags_ |= Component::kDestroying;
            // Catches what Refresh left live, for instance when a callback cut its walk short. For
            // a component already switched off this does nothing.
            DeactivateComponent(c);
            if ((c.flags_ & Component::kAwoken) != 0)
            {
                // Clearing the bit first keeps OnDestroy from running twice for one component.
                c.flags_ &= static_cast<std::uint8_t>(~Component::kAwoken);
                Guard(&c, [&] { c.OnDestroy(); });
            }
        }
    }
    // Callbacks may have moved children out or added some: take the tree as it is now.
    subtree.clear();
    Collect(object, subtree);
    if (Transform* parent = object.transform_.parent_)
    {
        auto& siblings = parent->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), &object.transform_));
        object.transform_.parent_ = nullptr;
        object.transform_.Invalidate();
    }
    else
    {
        DetachRoot(object);
    }
    // The whole tree is unregistered before the first object is freed, so the update list and
    // start queue hold no pointers into it when freeing starts.
    for (GameObject* go : subtree)
    {
        for (auto& c : go->components_)
        {
            ForgetComponent(*c);
        }
        ReleaseObjectSlot(*go);
    }
    RoutineScheduler::Sweep();
    for (GameObject* go : subtree)
    {
        // Read afresh for each object, because an earlier removal may have moved it. Removal swaps
        // with the last entry: with five objects and this one at index 1, the object at 4 moves to
        // 1, gets worldIndex_ 1, and pop_back frees this one. The list therefore does not keep
        // creation order.
        const auto index = static_cast<std::size_t>(go->worldIndex_);
        auto& last = w.objects.back();
        if (last.get() != go)
        {
            std::swap(w.objects[index], last);
            w.objects[index]->worldIndex_ = static_cast<std::int32_t>(index);
        }
        w.objects.pop_back();
    }
}

void WorldAccess::DestroyComponentNow(Component& c)
{
    GameObject& owner = *c.gameObject();
    DeactivateComponent(c);
    if ((c.flags_ & Component::kAwoken) != 0)
    {
        c.flags_ &= static_cast<std::uint8_t>(~Component::kAwoken);
        Guard(&c, [&] { c.OnDestroy(); });
    }
    ForgetComponent(c);
    RoutineScheduler::Sweep();
    auto& list = owner.components_;
    // Searched for after the callbacks, which may have changed the list. Once the entry is erased,
    // c must not be touched.
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end())
    {
        list.erase(it);
    }
}

void WorldAccess::DestroyMarked()
{
    WorldState& w = State();
    // OnDestroy may destroy more; keep going until nothing is left (bounded, in case two
    // objects keep destroying each other's fresh copies).
    for (int round = 0; round < 64; ++round)
    {
        RoutineScheduler::Sweep();
        if (w.destroyObjects.empty() && w.destroyComponents.empty())
        {
            break;
        }
        // The lists are taken over before any callback runs, so whatever is marked meanwhile lands
        // in the emptied members and waits for the next round. The clear() calls are needed
        // because a moved-from vector is in an unspecified state.
        auto objects = std::move(w.destroyObjects);
        auto components = std::move(w.destroyComponents);
        w.destroyObjects.clear();
        w.destroyComponents.clear();
        for (auto& h : objects)
        {
            if (GameObject* go = h.get())
            {
                DestroyNow(*go);
            }
        }
        for (auto& h : components)
        {
            // The objects went first and took their components along, so each handle is resolved
            // at the moment of use and may give null.
            if (Component* c = h.get())
            {
                DestroyComponentNow(*c);
            }
        }
    }
}

void WorldAccess::CompactUpdateList()
{
    WorldState& w = State();
    if (w.updateHoles == 0)
    {
        return;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < w.updateList.size(); ++i)
    {
        Component* c = w.updateList[i];
        if (c != nullptr)
        {
            // Survivors slide down in order, with skip bits and listIndex_ moved in step. For [A,
            // null, C], C goes from 2 to 1 and both vectors shrink to 2. Since out never passes i,
            // no unread entry is overwritten.
            c->listIndex_ = static_cast<std::int32_t>(out);
            w.updateSkips[out] = w.updateSkips[i];
            w.updateList[out++] = c;
        }
    }
    w.updateList.resize(out);
    w.updateSkips.resize(out);
    w.updateHoles = 0;
}

void WorldAccess::RunStart()
{
    WorldState& w = State();
    // The size is re-read, so a component queued by another's Start gets its own in the same pass.
    for (std::size_t i = 0; i < w.startQueue.size(); ++i)
    {
        Component* c = w.startQueue[i];
        if (c == nullptr)
        {
            continue;
        }
        // Cleared even when Start is not due: a component disabled while waiting can then be
        // queued again by ActivateComponent.
        c->flags_ &= static_cast<std::uint8_t>(~Component::kStartQueued);
        if ((c->flags_ & (Component::kLive | Component::kStarted | Component::kDestroying)) ==
            Component::kLive)
        {
            c->flags_ |= Component::kStarted;
            Guard(c, [c] { c->Start(); });
        }
    }
    w.startQueue.clear();
}

// A component with no object or no scene record counts as not pausable, so RunStep goes on
// stepping it while the time scale is 0.
bool WorldAccess::StandsStill(const Component& component)
{
    const GameObject* go = component.gameObject();
    const SceneRecord* scene = go != nullptr ? FindScene(SceneOf(*go)) : nullptr;
    return scene != nullptr && scene->pausable;
}

// One frame step over every updatable component. Components added during the walk are
// appended and first stepped next frame; removed ones leave a hole until the end of the frame.
// Most components (colliders, bodies, joints, renderers) have no step of their own: once the
// base's empty step has run for one, the walk passes it over, since with thousands of them
// in play reaching each one every frame costs more than the steps that do something.
template <void (Component::*Step)(), std::uint8_t kSkip>
void WorldAccess::RunStep()
{
    WorldState& w = State();
    constexpr std::uint8_t mask = Component::kUpdatable | Component::kDestroying;
    const bool clockStopped = Time::timeScale() == 0;
    const std::size_t count = w.updateList.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        if ((w.updateSkips[i] & kSkip) != 0)
        {
            continue;
        }
        Component* c = w.updateList[i];
        if (c != nullptr && (c->flags_ & mask) == Component::kUpdatable &&
            !(clockStopped && StandsStill(*c)))
        {
            // Reset before each step, so a value left by an earlier component is not taken for
            // this one's.
            w.emptyStepOf = nullptr;
            try
            {
                (c->*Step)();
            }
            catch (const std::exception& e)
            {
                ReportException(c, e.what());
            }
            // Compared, never read through: the step may have destroyed the component.
            if (w.emptyStepOf == c)
            {
                // Indexed again instead of through a kept reference, because the step may have
                // added components and moved the vector's storage.
                w.updateSkips[i] |= kSkip;
            }
        }
    }
}

void WorldAccess::RunUpdate()
{
    // Each step has a skip bit of its own, so a component passed over here can still get its
    // LateUpdate.
    RunStep<&Component::Update, kSkipUpdate>();
}

void WorldAccess::RunLateUpdate()
{
    RunStep<&Component::LateUpdate, kSkipLateUpdate>();
}

}  // namespace Engine
