/*
 * Plays animation controllers with hand-stepped time and checks states, blends, events, root
 * motion and the text format they are loaded from. AnimatorController::Load or Parse gives a
 * controller, or null with errors on the console; an Animator takes it through SetController and
 * keeps its own parameter values and state. World::Step advances by whole frames, while a direct
 * Update moves the animator by an exact time. Play only leaves a request, so tests follow it with
 * Update(0) where they need the state before time runs. EventLog and RecordingBehaviour note the
 * callbacks for comparison.
 */
#include "HoldoutPaths.h"
#include "platform/anim/Animator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/engine/World.h"
#include "support/FreshWorld.h"

namespace
{
// Takes the zombie clips' events and records when they came.
class EventLog final : public Engine::Component, public Anim::AnimationEventReceiver
{
public:
    // stateTime is normalised, counted in lengths of the current state on layer 0 and not in
    // seconds.
    struct Call
    {
        std::string method;
        int frame;
        float stateTime;
    };
    bool OnAnimationEvent(const Anim::AnimationEvent& e) override
    {
        // Returning false leaves the event unhandled. That is what lets the "Nobody" event below
        // end up as a console error.
        if (e.functionName != "Strike" && e.functionName != "Footstep" && e.functionName != "Throw")
        {
            return false;
        }
        const auto* animator = GetComponent<Anim::Animator>();
        calls.push_back({e.functionName, Engine::Time::frameCount(),
                         animator->GetCurrentAnimatorStateInfo(0).normalizedTime});
        return true;
    }
    int Count(const std::string& method) const
    {
        int n = 0;
        for (const Call& c : calls)
        {
            n += c.method == method ? 1 : 0;
        }
        return n;
    }
    std::vector<Call> calls;
};

// Behaviours are made by name from the controller text, so the test holds no pointer to them and
// they share this log. It outlives a single test and must be cleared before use.
std::vector<std::string>& BehaviourLog()
{
    static std::vector<std::string> log;
    return log;
}

class RecordingBehaviour final : public Anim::StateMachineBehaviour
{
public:
    // Receives the key=value options after the behaviour's name; "label=Idle" sets the name that
    // later goes into the log.
    bool SetProperty(std::string_view key, std::string_view value) override
    {
        if (key != "label")
        {
            return false;
        }
        label_ = std::string(value);
        return true;
    }
    void OnStateEnter(Anim::Animator&, const Anim::AnimatorStateInfo& info, int) override
    {
        BehaviourLog().push_back("enter " + label_ + (info.IsName(label_) ? "" : " (wrong info)"));
    }
    void OnStateExit(Anim::Animator&, const Anim::AnimatorStateInfo&, int) override
    {
        BehaviourLog().push_back("exit " + label_);
    }

private:
    std::string label_;
};

class AnimatorTest : public TestSupport::FreshWorld
{
protected:
    Anim::Animator* MakeZombie()
    {
        Engine::GameObject* go = Engine::GameObject::Create("zombie");
        events = go->AddComponent<EventLog>();
        auto* animator = go->AddComponent<Anim::Animator>();
        animator->SetController(Anim::AnimatorController::Load("zombie"));
        return animator;
    }
    EventLog* events = nullptr;
};

TEST_F(AnimatorTest, WalkAndAttackFromAssets)
{
    Anim::Animator* a = MakeZombie();
    ASSERT_TRUE(a->isInitialized());
    Engine::World::Step();
    // A state answers to its last name, its group path and the path with the layer in front.
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Locomotion.Idle"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Base.Locomotion.Idle"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("Idle"));

    // Speed starts a 0.25 s blend; at 30 frames a second the eighth frame ends it.
    a->SetFloat("Speed", 1.0f);
    Engine::World::Step();
    ASSERT_TRUE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Walk"));
    EXPECT_FLOAT_EQ(a->GetNextAnimatorClipInfo(0).clip->length(), 1.2f);
    // The blend starts on the step above; seven more frames give 7/30 = 0.233 s, still short of
    // 0.25, and the next gives 0.267.
    Engine::World::RunFrames(7);
    EXPECT_TRUE(a->IsInTransition(0));
    Engine::World::Step();
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("Move"));

    // The trigger is used by the transition into the attack; its clip's "Strike" at 0.6 s of
    // 1.5 s comes once, on the frame its state passes 0.4.
    events->calls.clear();
    a->SetTrigger("Attack");
    Engine::World::Step();
    EXPECT_FALSE(a->GetBool("Attack"));
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Attack"));
    Engine::World::RunFrames(30);
    ASSERT_EQ(events->Count("Strike"), 1);
    for (const auto& c : events->calls)
    {
        if (c.method == "Strike")
        {
            EXPECT_GE(c.stateTime, 0.4f);
            // One frame is 1/30 s, which is 1/45 of the 1.5 s clip, so the event may be at most
            // one frame late.
            EXPECT_LE(c.stateTime, 0.4f + 1.0f / 45.0f);
        }
    }
    // Speed is still up; the attack leaves at 0.9 for the idle, which walks again.
    Engine::World::RunFrames(20);
    EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(0).IsName("Attack"));
    EXPECT_EQ(events->Count("Strike"), 1);
}

TEST_F(AnimatorTest, AnyStateTransitionLeavesEveryStateButItsOwn)
{
    Anim::Animator* a = MakeZombie();
    a->SetFloat("Speed", 1.0f);
    Engine::World::RunFrames(10);
    a->SetTrigger("Attack");
    // Only 0.1 s has run since the trigger, far from the attack's exit at 0.9, so the death
    // transition has to cut in by itself.
    Engine::World::RunFrames(3);
    a->SetBool("Dead", true);
    Engine::World::RunFrames(10);
    const auto death = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(death.IsTag("Dead"));
    // The flag stays set; the death state plays on instead of starting again each frame.
    Engine::World::RunFrames(10);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Death"));
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_GT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, death.normalizedTime);
}

TEST_F(AnimatorTest, CopiesPlayTheSameControllerWithTheirOwnValues)
{
    Anim::Animator* a = MakeZombie();
    a->SetFloat("Speed", 2.0f);
    auto* copy = Engine::Instantiate(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isInitialized());
    EXPECT_EQ(copy->runtimeAnimatorController(), a->runtimeAnimatorController());
    // Parameters start from the controller's defaults in the copy; the 2.0 set on the source is
    // not carried over.
    EXPECT_FLOAT_EQ(copy->GetFloat("Speed"), 0.0f);
    copy->SetFloat("Speed", 1.0f);
    EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 2.0f);
    Engine::World::Step();
    EXPECT_TRUE(copy->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST_F(AnimatorTest, OverrideSwapsTheWalkClipAndTheStateLength)
{
    Anim::Animator* a = MakeZombie();
    a->SetFloat("Speed", 1.0f);
    a->Play("Locomotion.Walk");
    a->Update(0);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).length, 1.2f);

    auto base = Anim::AnimatorController::Load("zombie");
    auto over = std::make_shared<Anim::AnimatorOverrideController>(base);
    ASSERT_TRUE(over->SetOverride("Walk", base->FindClip("Walk_Limp")));
    EXPECT_FALSE(over->SetOverride("Crawl", base->FindClip("Walk_Limp")));
    a->SetController(over);
    a->SetFloat("Speed", 1.0f);
    a->Play("Walk");
    // The same half second is a smaller share of the longer clip: 0.5 / 1.8 = 0.278 instead of 0.5
    // / 1.2 = 0.417.
    a->Update(0.5f);
    const auto info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_FLOAT_EQ(info.length, 1.8f);
    EXPECT_NEAR(info.normalizedTime, 0.5f / 1.8f, 1e-5f);
    EXPECT_EQ(a->GetCurrentAnimatorClipInfo(0).clip->name(), "Walk_Limp");
    EXPECT_NEAR(a->velocity().z, 0.8f, 1e-5f);
    // Only the override's own clips change: the base still plays the walk.
    EXPECT_EQ(over->animationClips()[2]->name(), "Walk_Limp");
    EXPECT_EQ(base->animationClips()[2]->name(), "Walk");
}

TEST_F(AnimatorTest, BehavioursSeeEnterAndExitInOrder)
{
    // Comes before the controller is made and set, or "recorder" would be reported as unknown in
    // the same way as "unknown_one".
    Anim::StateBehaviours::Register<RecordingBehaviour>("recorder");
    BehaviourLog().clear();
    auto controller = Anim::AnimatorController::Parse("test", R"(
parameter Go bool
clip A length=1 loop=true
layer Base
state Idle clip=A
state Walk clip=A
transition Idle Walk duration=0.1 if Go
transition Walk Idle duration=0 if !Go
behaviour Idle recorder label=Idle
behaviour Walk recorder label=Walk
behaviour Walk unknown_one
)");
    ASSERT_TRUE(controller);
    auto* a = Engine::GameObject::Create("walker")->AddComponent<Anim::Animator>();
    a->SetController(controller);
    EXPECT_TRUE(console.ContainsError("unknown state behaviour 'unknown_one'"));
    Engine::World::Step();
    a->SetBool("Go", true);
    // Five frames are 0.167 s, enough for the 0.1 s blend to end and log the exit from Idle.
    Engine::World::RunFrames(5);
    a->SetBool("Go", false);
    Engine::World::Step();
    // A blend enters the new state at its start and leaves the old one at its end, so "enter Walk"
    // precedes "exit Idle". With duration 0 the exit comes first.
    EXPECT_EQ(BehaviourLog(), (std::vector<std::string>{"enter Idle", "enter Walk", "exit Idle",
                                                        "exit Walk", "enter Idle"}));
}

TEST_F(AnimatorTest, PlayAtANormalisedTimeAppliesWithAZeroUpdateAndRaisesNothing)
{
    Anim::Animator* a = MakeZombie();
    a->Play("Locomotion.Walk", 0, 0.7f);
    EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
    a->Update(0);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.7f);
    // The jump to 0.7 passes over the footstep at 0.25 without raising it.
    EXPECT_TRUE(events->calls.empty());
    // Across the loop: the footstep at 0.9 s (0.75) and, in the next pass, the one at 0.3 s.
    a->Update(0.7f);
    // 0.7 of 1.2 s is 0.84 s; adding 0.7 gives 1.54, which wraps to 0.34 in the next pass.
    EXPECT_EQ(events->Count("Footstep"), 2);
}

TEST_F(AnimatorTest, EventsAddedAtRunTimeFireAndUnhandledOnesAreLogged)
{
    Anim::Animator* a = MakeZombie();
    // A second Load gives the same clips the animator already holds; the events added here reach
    // it only because of that.
    auto clip = Anim::AnimatorController::Load("zombie")->FindClip("Initial_Idle");
    Anim::AnimationEvent throwEvent;
    throwEvent.time = 1.0f;
    throwEvent.functionName = "Throw";
    clip->AddEvent(throwEvent);
    Anim::AnimationEvent nobody;
    nobody.time = 2.0f;
    nobody.functionName = "Nobody";
    clip->AddEvent(nobody);
    a->Play("Initial_Idle");
    a->Update(0);
    // Time runs from 0 to 1.5 s, past "Throw" at 1.0 but not "Nobody" at 2.0; the next second
    // takes it to 2.5.
    a->Update(1.5f);
    EXPECT_EQ(events->Count("Throw"), 1);
    EXPECT_FALSE(console.ContainsError("Nobody"));
    a->Update(1.0f);
    EXPECT_TRUE(
        console.ContainsError("animation event 'Nobody' of clip 'Initial_Idle' has no receiver"));
}

TEST_F(AnimatorTest, ParametersByHashAndUnknownOnesWarn)
{
    Anim::Animator* a = MakeZombie();
    const int idle = Anim::Animator::StringToHash("IdleIndex");
    a->SetInteger(idle, 3);
    EXPECT_EQ(a->GetInteger("IdleIndex"), 3);
    a->SetTrigger("Attack");
    // A pending trigger reads as true until a transition uses it or it is reset.
    EXPECT_TRUE(a->GetBool("Attack"));
    a->ResetTrigger("Attack");
    EXPECT_FALSE(a->GetBool("Attack"));
    // IdleIndex is an integer; a float set on it is ignored, neither rounded nor cut to 2.
    a->SetFloat("IdleIndex", 2.5f);
    EXPECT_EQ(a->GetInteger(idle), 3);
    a->SetFloat("Missing", 1);
    EXPECT_TRUE(console.Contains(Engine::LogLevel::Warning, "does not exist"));
}

TEST_F(AnimatorTest, RootMotionMovesTheObjectUnlessAComponentTakesIt)
{
    Anim::Animator* a = MakeZombie();
    a->SetApplyRootMotion(true);
    a->SetFloat("Speed", 1.0f);
    // The turn sends the walk's forward motion along X: 0.5 s at 1.4 units a second gives 0.7.
    a->transform()->SetEulerAngles({0, 90, 0});  // facing +X
    a->Play("Walk");
    a->Update(0);
    a->Update(0.5f);
    EXPECT_NEAR(a->transform()->position().x, 0.7f, 1e-4f);
    EXPECT_NEAR(a->deltaPosition().x, 0.7f, 1e-4f);

    struct Taker final : Engine::Component, Anim::AnimatorMoveReceiver
    {
        void OnAnimatorMove(Anim::Animator& animator) override
        {
            taken += animator.deltaPosition();
        }
        glm::vec3 taken{0.0f};
    };
    // From here on the animator hands over the movement: deltaPosition is still worked out, but
    // the transform stays at 0.7.
    auto* taker = a->gameObject()->AddComponent<Taker>();
    a->Update(0.5f);
    EXPECT_NEAR(a->transform()->position().x, 0.7f, 1e-4f);
    EXPECT_NEAR(taker->taken.x, 0.7f, 1e-4f);

    // Once it is gone the animator moves the object again, and a new one takes it in its place.
    Engine::Destroy(taker);
    // The destroyed component is gone after the step. The step plays the walk for a frame too, so
    // the position is read afresh instead of reusing 0.7.
    Engine::World::Step();
    const float before = a->transform()->position().x;
    a->Update(0.5f);
    EXPECT_NEAR(a->transform()->position().x, before + 0.7f, 1e-4f);
    auto* next = a->gameObject()->AddComponent<Taker>();
    a->Update(0.5f);
    EXPECT_NEAR(a->transform()->position().x, before + 0.7f, 1e-4f);
    EXPECT_NEAR(next->taken.x, 0.7f, 1e-4f);
}

TEST_F(AnimatorTest, DisabledAnimatorsStandStill)
{
    Anim::Animator* a = MakeZombie();
    Engine::World::Step();
    const float before = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
    a->SetEnabled(false);
    Engine::World::RunFrames(3);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, before);
    a->SetEnabled(true);
    Engine::World::Step();
    EXPECT_GT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, before);
}

TEST_F(AnimatorTest, HumanoidBonesResolveUnderTheObject)
{
    Anim::Animator* a = MakeZombie();
    // The bones are made after the controller is set and are found by name among the children;
    // "Head" has no object, so its lookup gives null.
    auto* hips = Engine::GameObject::Create("Hips");
    hips->transform()->SetParent(a->transform());
    auto* spine = Engine::GameObject::Create("Spine");
    spine->transform()->SetParent(hips->transform());
    EXPECT_TRUE(a->isHuman());
    EXPECT_EQ(a->GetBoneTransform(Anim::HumanBodyBones::Hips), hips->transform());
    EXPECT_EQ(a->GetBoneTransform(Anim::HumanBodyBones::Spine), spine->transform());
    EXPECT_EQ(a->GetBoneTransform(Anim::HumanBodyBones::Head), nullptr);
}

TEST_F(AnimatorTest, SceneFilesNameTheControllerAndNamesStayInTheAssets)
{
    auto* a = Engine::GameObject::Create("z")->AddComponent<Anim::Animator>();
    EXPECT_TRUE(a->SetSceneProperty("controller", "zombie"));
    EXPECT_TRUE(a->isInitialized());
    EXPECT_TRUE(a->SetSceneProperty("speed", "0.5"));
    EXPECT_FLOAT_EQ(a->speed(), 0.5f);
    EXPECT_FALSE(a->SetSceneProperty("speed", "fast"));
    // Names with a path separator are refused even where a file might exist; "missing" is a proper
    // name without a file and gets its own message.
    for (const char* name : {"../tables/currencies", "sub/zombie", "", "/etc/passwd", "missing"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Anim::AnimatorController::Load(name), nullptr);
    }
    EXPECT_TRUE(console.ContainsError("unsafe controller name '../tables/currencies'"));
    EXPECT_TRUE(console.ContainsError("no controller 'missing'"));
}

TEST_F(AnimatorTest, AQuotedOptionValueMaySpanWords)
{
    // Quotes keep the space inside one value, for the tag as for the layer name, which then forms
    // part of the state's path.
    auto controller = Anim::AnimatorController::Parse("quoted", R"(
clip A length=1 loop=true
layer "Base Layer" weight=1
state Ready clip=A tag="can shoot" default=true
)");
    ASSERT_TRUE(controller);
    auto* a = Engine::GameObject::Create("turret")->AddComponent<Anim::Animator>();
    a->SetController(controller);
    Engine::World::Step();
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("can shoot"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Ready"));
}

TEST_F(AnimatorTest, MalformedControllersAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* text;
        const char* fault;
    };
    // Each fault is a fragment looked for in the console, and only the first one pins the line
    // number. "nan" is refused as an option value, not as a length out of range, and a float
    // parameter does not fit a condition without a comparison.
    const Case cases[] = {
        {"layer L\nstate A\nwobble", "line 3: unknown line 'wobble'"},
        {"layer L\nstate A.B.C.D.E.F.G.H.I.J", "nested deeper than 8 groups"},
        {"layer L\nstate A clip=Nope", "unknown clip 'Nope'"},
        {"clip A length=0", "needs a length above 0"},
        {"clip A length=nan", "bad option"},
        {"parameter P float\nlayer L\nstate A\ntransition A A if P", "does not fit"},
        {"layer L\nstate A\nstate B\ntransition A B duration=1", "neither exit time nor condition"},
        {"layer L\nstate A\ntransition A B if X", "unknown state 'B'"},
        {"state A", "after a layer line"},
        {"parameter P float\nparameter P int", "given twice"},
        {"", "has no state"},
        {"clip A length=1\nevent A 2 Strike", "outside the clip"},
        {"layer L\nstate A tag=\"can shoot", "unclosed quote"},
        {"layer \"Base Layer\nstate A", "unclosed or empty quoted layer name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Cleared for each case, so an earlier message cannot satisfy this one's check.
        console.lines.clear();
        EXPECT_EQ(Anim::AnimatorController::Parse("bad", c.text), nullptr);
        EXPECT_TRUE(console.ContainsError(c.fault));
    }
    // One byte over the limit. The message matters, since a text without states would be refused
    // as well.
    const std::string huge(Anim::AnimatorController::kMaxBytes + 1, '#');
    EXPECT_EQ(Anim::AnimatorController::Parse("huge", huge), nullptr);
    EXPECT_TRUE(console.ContainsError("larger than"));
}

}  // namespace

namespace
{
TEST_F(AnimatorTest, EveryBuiltInControllerLoadsCleanly)
{
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(HOLDOUT_SOURCE_DIR) + "/assets/animation"))
    {
        if (entry.path().extension() != ".controller")
        {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        EXPECT_NE(Anim::AnimatorController::Load(entry.path().stem().string()), nullptr);
        ++count;
    }
    // Without this an empty folder would pass.
    EXPECT_GT(count, 0);
    EXPECT_FALSE(console.Contains(Engine::LogLevel::Error, ""));
}
}  // namespace

namespace
{
// Every index a parsed controller holds points inside it.
void ExpectConsistent(const Anim::AnimatorController& c)
{
    for (const auto& layer : c.layers())
    {
        ASSERT_FALSE(layer.states.empty());
        // The cast turns a negative index into a huge one, so a single comparison checks both
        // ends.
        ASSERT_LT(static_cast<std::size_t>(layer.defaultState), layer.states.size());
        for (const auto& s : layer.states)
        {
            // Clip, and from below, are checked at the upper end only, so negative values are let
            // through; to and parameter must not be negative.
            ASSERT_LT(s.clip, static_cast<int>(c.clips().size()));
        }
        for (const auto& t : layer.transitions)
        {
            ASSERT_LT(t.from, static_cast<int>(layer.states.size()));
            ASSERT_GE(t.to, 0);
            ASSERT_LT(t.to, static_cast<int>(layer.states.size()));
            for (const auto& cond : t.conditions)
            {
                ASSERT_GE(cond.parameter, 0);
                ASSERT_LT(cond.parameter, static_cast<int>(c.parameters().size()));
            }
        }
    }
}

// Feeds the parser 1500 slightly damaged copies of a working controller. Each must be refused with
// a message or give a controller whose indices hold and which can be played.
TEST_F(AnimatorTest, MangledControllersAreRefusedOrConsistentAndPlayable)
{
    const auto original =
        Engine::Resources::LoadText("animation/zombie.controller").value_or(std::string());
    // The edits take remainders by the text's size, which must therefore not be 0; the "x" further
    // down guards the same thing.
    ASSERT_FALSE(original.empty());
    // A fixed seed repeats the same texts on the next run, so a failure can be reproduced. The
    // unsigned arithmetic wraps at 2^32 by definition.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const std::string alphabet = " =.,<>!#\n-1e9xAttackSpeed";
    int accepted = 0;
    for (int round = 0; round < 1500; ++round)
    {
        std::string text = original;
        for (int edit = 0, edits = 1 + static_cast<int>(next() % 4); edit < edits; ++edit)
        {
            const std::size_t at = next() % text.size();
            switch (next() % 3)
            {
                case 0:
                    text[at] = alphabet[next() % alphabet.size()];
                    break;
                case 1:
                    text.erase(at, 1 + next() % 12);
                    break;
                default:
                    // Copies up to 39 characters from elsewhere in the text, so whole words and
                    // lines can turn up twice or in the wrong place.
                    text.insert(at, text.substr(next() % text.size(), next() % 40));
                    break;
            }
            if (text.empty())
            {
                text = "x";
            }
        }
        console.lines.clear();
        auto controller = Anim::AnimatorController::Parse("mangled", text);
        if (!controller)
        {
            EXPECT_TRUE(console.ContainsError("controller 'mangled'")) << text;
            continue;
        }
        ++accepted;
        // A failed ASSERT inside leaves only the helper, so the playing below still follows.
        ExpectConsistent(*controller);
        auto* a = Engine::GameObject::Create("z")->AddComponent<Anim::Animator>();
        a->SetController(controller);
        for (int step = 0; step < 5; ++step)
        {
            a->Update(0.4f);
        }
        Engine::Destroy(a->gameObject());
    }
    // Makes sure the playing half of the loop ran at all.
    EXPECT_GT(accepted, 0);
}
}  // namespace
