/*
 * Checks how the input proxies pass click and pointer events to a target. A test adds proxies to
 * game objects, links them by parent and target, and calls the event methods directly, while a
 * Receiver records what arrived, from which proxy and in which frame. In a chain the event climbs
 * to the topmost proxy, which does the reporting. The aftertouch tests also run World frames,
 * because a hold that is not instantaneous begins only after time has passed. The World is shared,
 * so the fixture resets it before and after each test.
 */
#include "foundation/InputProxies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/ConsoleRecorder.h"

using Engine::GameObject;

namespace
{
// One target for all the proxy kinds tested here. The lists calls, senders and frames grow
// together, so the same index in each describes the same event.
class Receiver : public Engine::Component,
                 public Kv4::ButtonClickTarget,
                 public Kv4::PointerDownTarget,
                 public Kv4::PointerUpTarget,
                 public Kv4::PointerEnterTarget,
                 public Kv4::PointerExitTarget,
                 public Kv4::PointerAftertouchTarget
{
public:
    std::vector<std::string> calls;
    std::vector<const Engine::Object*> senders;
    std::vector<int> frames;
    // Outlives the receiver: what reached it, seen after it is destroyed.
    std::vector<std::string>* sink = nullptr;

    void OnButtonClick(Kv4::ButtonClickProxy* p) override { Record("click", p); }
    void OnPointerDown(Kv4::PointerDownProxy* p, const Input::PointerEventData& d) override
    {
        Record("down" + std::to_string(d.pointerId), p);
    }
    void OnPointerUp(Kv4::PointerUpProxy* p, const Input::PointerEventData&) override
    {
        Record("up", p);
    }
    void OnPointerEnter(Kv4::PointerEnterProxy* p, const Input::PointerEventData&) override
    {
        Record("enter", p);
    }
    void OnPointerExit(Kv4::PointerExitProxy* p, const Input::PointerEventData&) override
    {
        Record("exit", p);
    }
    void OnPointerAftertouchBegin(Kv4::PointerAftertouch* a) override { Record("begin", a); }
    void OnPointerAftertouchEnd(Kv4::PointerAftertouch* a, const Input::PointerEventData&,
                                bool thru) override
    {
        // The flag is folded into the recorded text, so comparing the calls also checks thru.
        Record(thru ? "end thru" : "end", a);
    }

private:
    void Record(std::string what, const Engine::Object* who)
    {
        if (sink != nullptr)
        {
            // Copied before the move below, which leaves the string without a usable value.
            sink->push_back(what);
        }
        calls.push_back(std::move(what));
        senders.push_back(who);
        frames.push_back(Engine::Time::frameCount());
    }
};

class InputProxiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Engine::World::Reset();
        // A raw pointer, not to be used once its object is destroyed. The test that destroys it
        // reads the sink instead.
        receiver = GameObject::Create("owner")->AddComponent<Receiver>();
    }
    void TearDown() override { Engine::World::Reset(); }

    // Gives each proxy a game object of its own, so the proxies of a chain are tied together only
    // by their parent fields.
    template <class P>
    P* Proxy(const char* name)
    {
        return GameObject::Create(name)->AddComponent<P>();
    }

    TestSupport::ConsoleRecorder console;
    Receiver* receiver = nullptr;
    // The pointer id is 7, which appears as "down7" in the recorded calls and shows that the event
    // data came through.
    Input::PointerEventData data{7};
};
}  // namespace

TEST_F(InputProxiesTest, PlainProxiesForwardToTheirTargetWithThemselves)
{
    auto* click = Proxy<Kv4::ButtonClickProxy>("click");
    auto* down = Proxy<Kv4::PointerDownProxy>("down");
    auto* up = Proxy<Kv4::PointerUpProxy>("up");
    auto* enter = Proxy<Kv4::PointerEnterProxy>("enter");
    auto* exit = Proxy<Kv4::PointerExitProxy>("exit");
    click->target = receiver;
    down->target = receiver;
    up->target = receiver;
    enter->target = receiver;
    exit->target = receiver;
    click->OnButtonClick();
    down->OnPointerDown(data);
    up->OnPointerUp(data);
    enter->OnPointerEnter(data);
    exit->OnPointerExit(data);
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"click", "down7", "up", "enter", "exit"}));
    EXPECT_EQ(receiver->senders,
              (std::vector<const Engine::Object*>{click, down, up, enter, exit}));
}

TEST_F(InputProxiesTest, ChainCallsOnlyTheTopmostTargetWithTheTopmostProxy)
{
    Receiver* other = GameObject::Create("other")->AddComponent<Receiver>();
    auto* leaf = Proxy<Kv4::PointerDownProxy>("leaf");
    auto* middle = Proxy<Kv4::PointerDownProxy>("middle");
    auto* top = Proxy<Kv4::PointerDownProxy>("top");
    leaf->parent = middle;
    middle->parent = top;
    // The lower proxies have a target too, so a proxy that reported before climbing to its parent
    // would show up in other.
    leaf->target = other;
    middle->target = other;
    top->target = receiver;
    leaf->OnPointerDown(data);
    EXPECT_TRUE(other->calls.empty());
    ASSERT_EQ(receiver->calls.size(), 1u);
    // The event entered at leaf, but the receiver is given the proxy that reported it.
    EXPECT_EQ(receiver->senders[0], top);
}

TEST_F(InputProxiesTest, MissingOrDestroyedTargetIsSkipped)
{
    std::vector<std::string> reached;
    receiver->sink = &reached;
    auto* click = Proxy<Kv4::ButtonClickProxy>("click");
    click->OnButtonClick();  // no target yet
    EXPECT_TRUE(reached.empty());
    click->target = receiver;
    click->OnButtonClick();
    EXPECT_EQ(reached, (std::vector<std::string>{"click"}));
    Engine::Destroy(receiver->gameObject());
    // Destroy only marks the object; the step removes it, so the next click meets a target that is
    // really gone.
    Engine::World::Step();
    click->OnButtonClick();  // must not touch the destroyed receiver
    EXPECT_EQ(reached, (std::vector<std::string>{"click"}));
}

TEST_F(InputProxiesTest, LoopingChainStops)
{
    auto* a = Proxy<Kv4::ButtonClickProxy>("a");
    auto* b = Proxy<Kv4::ButtonClickProxy>("b");
    a->parent = b;
    b->parent = a;
    b->target = receiver;
    // The walk goes from a to b and stops there, because b leads back to a. Only b has a target,
    // so a walk that ended on a would report nothing, and one that went round again would not end.
    a->OnButtonClick();
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"click"}));
}

TEST_F(InputProxiesTest, InstantaneousAftertouchReportsBeginAtOnceAndEndWithoutThru)
{
    auto* a = Proxy<Kv4::PointerAftertouch>("a");
    a->target = receiver;
    // The field instantaneous keeps its default here, under which the press itself reports the
    // beginning.
    a->OnPointerDown(data);
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"begin"}));
    Engine::World::RunFrames(10);
    a->OnPointerUp(data);
    // A begin was reported, so the end comes without thru.
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(InputProxiesTest, ShortTapBeforeTheHoldReportsOnlyTheEndWithThru)
{
    auto* a = Proxy<Kv4::PointerAftertouch>("a");
    a->instantaneous = false;
    a->target = receiver;
    // One step first, so that a frame time is set before the press.
    Engine::World::Step();
    a->OnPointerDown(data);
    Engine::World::RunFrames(3);  // 0.1 s at 30 frames a second
    a->OnPointerUp(data);
    // 0.1 s falls short of the 0.2 s hold time, so no begin is reported and the end carries thru.
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"end thru"}));
}

TEST_F(InputProxiesTest, HoldReportsBeginOnceWhenTheHoldTimeIsReached)
{
    auto* a = Proxy<Kv4::PointerAftertouch>("a");
    a->instantaneous = false;
    a->target = receiver;
    Engine::World::Step();
    a->OnPointerDown(data);
    // Frame of the press. The frame recorded with the begin minus this one gives the length of the
    // hold in frames.
    const int pressed = Engine::Time::frameCount();
    Engine::World::RunFrames(9);  // 0.3 s
    a->OnPointerUp(data);
    // The nine frames go on past the hold time, yet begin appears once. ASSERT guards the use of
    // frames[0] below.
    ASSERT_EQ(receiver->calls, (std::vector<std::string>{"begin", "end"}));
    // 0.2 s is six or seven frames of 1/30 s, depending on rounding of the sum.
    const int heldFrames = receiver->frames[0] - pressed;
    EXPECT_GE(heldFrames, 6);
    EXPECT_LE(heldFrames, 7);
}

TEST_F(InputProxiesTest, AftertouchChainHoldsOnTheTopmostProxy)
{
    auto* child = Proxy<Kv4::PointerAftertouch>("child");
    auto* top = Proxy<Kv4::PointerAftertouch>("top");
    child->parent = top;
    top->target = receiver;
    top->instantaneous = false;
    child->OnPointerDown(data);
    // The press was given to child, but the held state lives on the topmost proxy, and the release
    // below finds it there again.
    EXPECT_TRUE(top->hot());
    EXPECT_FALSE(child->hot());
    // Eight frames are about 0.27 s, enough for the 0.2 s hold even if rounding costs one frame
    // more.
    Engine::World::RunFrames(8);
    child->OnPointerUp(data);
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(receiver->senders[0], top);
    EXPECT_EQ(receiver->senders[1], top);
}

TEST_F(InputProxiesTest, InstantiatedProxyChainPointsIntoTheCopy)
{
    GameObject* templ = GameObject::CreateTemplate("button");
    auto* leaf = templ->AddComponent<Kv4::ButtonClickProxy>();
    auto* topTemplate = templ->AddComponent<Kv4::ButtonClickProxy>();
    // This link stays inside the object to be copied, while the receiver below lies outside it.
    // The copy must treat the two differently.
    leaf->parent = topTemplate;
    topTemplate->target = receiver;
    GameObject* copy = Engine::Instantiate(templ);
    std::vector<Kv4::ButtonClickProxy*> proxies;
    // Components come back in the order they were added: first the copy of leaf, then the copy of
    // topTemplate.
    copy->GetComponents(proxies);
    ASSERT_EQ(proxies.size(), 2u);
    // The inner link now leads to the copy's own second proxy. Had it kept its old value, a click
    // on the copy would be reported by the template's proxy.
    EXPECT_EQ(proxies[0]->parent.get(), proxies[1]);
    proxies[0]->OnButtonClick();
    // The outer reference was kept, so the click still reaches the original receiver.
    ASSERT_EQ(receiver->senders.size(), 1u);
    EXPECT_EQ(receiver->senders[0], proxies[1]);
}
