/*
 * Loads, stacks and unloads scenes, some built by registered callbacks and others read from text
 * files in an assets folder. The fixture registers the two callback scenes, menu and level, and
 * withdraws them in its destructor. A load that can go ahead finishes during a later World::Step,
 * so cases run frames after a request before they look for its objects. The static count in Door
 * is shared by the whole process and has to be reset for each case. Refused loads are recognised
 * by an operation that is done but not succeeded and by text in the fixture's console.
 */
#include <charconv>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "support/FreshWorld.h"

namespace
{
using Engine::GameObject;
using Engine::LoadSceneMode;
using Engine::SceneManager;

// Records what a component can see of its own life: its width when Awake ran, and how many
// instances have been destroyed.
class Door : public Engine::Component
{
public:
    int width = 0;
    // Starts at -1 so that three outcomes stay apart: -1 means Awake never ran, 0 that it ran
    // before the builder wrote width, 3 that it ran afterwards.
    int awakeWidth = -1;
    // Static because the instances being counted are gone by the time a test reads it.
    static inline int destroyed = 0;

protected:
    void Awake() override { awakeWidth = width; }
    void OnDestroy() override { ++destroyed; }
};

// Counts its frame steps.
class Stepper : public Engine::Component
{
public:
    int updates = 0;
    int lateUpdates = 0;

protected:
    void Update() override { ++updates; }
    void LateUpdate() override { ++lateUpdates; }
};

class SceneTest : public TestSupport::FreshWorld
{
protected:
    // Registration only stores the builders under their names; their objects appear when a test
    // loads the scene.
    SceneTest()
    {
        // The count outlives a case, so without this reset the expected value of 1 would depend on
        // which cases ran earlier in the process.
        Door::destroyed = 0;
        SceneManager::Register(
            "menu", [](Engine::Scene) { GameObject::Create("menu-root")->AddComponent<Door>(); });
        SceneManager::Register("level",
                               [](Engine::Scene)
                               {
                                   // The width is written after AddComponent has returned, so an
                                   // Awake run inside AddComponent would still see 0.
                                   auto* d = GameObject::Create("door")->AddComponent<Door>();
                                   d->width = 3;
                               });
    }
    // Takes back the registrations and, if a case wrote a scene file, deletes its directory. This
    // body runs before the base fixture's destructor.
    ~SceneTest() override
    {
        SceneManager::Unregister("menu");
        SceneManager::Unregister("level");
        Engine::SetAssetsFolder({});
        // Only WriteScene sets the folder, so cases without scene files have nothing to delete.
        if (!folder.empty())
        {
            std::filesystem::remove_all(folder);
        }
    }
    // Writes scenes/<name>.scene below a temporary folder and makes that folder the assets folder.
    // Calling it again with the same name overwrites the earlier text, which the malformed-file
    // case relies on.
    void WriteScene(const std::string& name, const std::string& text)
    {
        // The process id keeps test processes running side by side out of each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("holdout-scenes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "scenes");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a load can read it.
        std::ofstream(folder / "scenes" / (name + ".scene")) << text;
        Engine::SetAssetsFolder(folder);
    }
    std::filesystem::path folder;
};

TEST_F(SceneTest, LoadCompletesOnALaterFrameAndAwakeSeesTheBuildersFields)
{
    // The request alone builds nothing: the operation stays open and the door cannot be found
    // until the next Step.
    Engine::AsyncOperationPtr op = SceneManager::LoadSceneAsync("level");
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(GameObject::Find("door"), nullptr);
    Engine::World::Step();
    ASSERT_TRUE(op->isDone());
    EXPECT_TRUE(op->succeeded());
    GameObject* door = GameObject::Find("door");
    ASSERT_NE(door, nullptr);
    // 3 proves that Awake waited until the builder had written its field.
    EXPECT_EQ(door->GetComponent<Door>()->awakeWidth, 3);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "level");
    EXPECT_EQ(door->scene(), SceneManager::GetActiveScene());
}

TEST_F(SceneTest, SingleLoadReplacesEverythingButPersistentObjects)
{
    SceneManager::LoadScene("menu");
    Engine::World::Step();
    GameObject* kept = GameObject::Create("kept");
    Engine::DontDestroyOnLoad(kept);
    // Handles test false once their object is destroyed, whereas a raw pointer to menu-root would
    // dangle after the load.
    Engine::Handle<GameObject> keptHandle(kept);
    Engine::Handle<GameObject> menuRoot(GameObject::Find("menu-root"));

    SceneManager::LoadScene("level");
    Engine::World::Step();
    EXPECT_FALSE(menuRoot);
    // Only the Door on menu-root was destroyed; the one that level built is alive and not counted.
    EXPECT_EQ(Door::destroyed, 1);
    EXPECT_TRUE(keptHandle);
    EXPECT_EQ(kept->scene().name(), SceneManager::kPersistentSceneName);
    // The persistent scene that now holds kept is left out of the count.
    EXPECT_EQ(SceneManager::sceneCount(), 1u);
}

TEST_F(SceneTest, AdditiveLoadsStackAndUnloadRemovesOne)
{
    SceneManager::LoadScene("menu");
    SceneManager::LoadScene("level", LoadSceneMode::Additive);
    Engine::World::RunFrames(2);
    ASSERT_EQ(SceneManager::sceneCount(), 2u);
    // An additive load leaves the active scene as it was.
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "menu");
    // Makes level active first, so that unloading it has to hand the active role back to menu.
    EXPECT_TRUE(SceneManager::SetActiveScene(SceneManager::GetSceneByName("level")));

    Engine::AsyncOperationPtr unload = SceneManager::UnloadSceneAsync("level");
    Engine::World::Step();
    EXPECT_TRUE(unload->succeeded());
    EXPECT_EQ(GameObject::Find("door"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "menu");

    // With level gone, menu is the only scene left. The operation still completes, but without
    // success, and the scene's objects remain.
    Engine::AsyncOperationPtr last = SceneManager::UnloadSceneAsync("menu");
    Engine::World::Step();
    EXPECT_TRUE(last->isDone());
    EXPECT_FALSE(last->succeeded()) << "the last scene stays";
    EXPECT_NE(GameObject::Find("menu-root"), nullptr);
}

// While the game clock is stopped, a pausable scene's objects get no frame step; the other
// scenes' objects do, and the pausable one steps again as soon as the clock runs.
TEST_F(SceneTest, APausableSceneStandsStillWhileTheClockIsStopped)
{
    SceneManager::LoadScene("menu");
    SceneManager::LoadScene("level", LoadSceneMode::Additive);
    Engine::World::RunFrames(2);
    const Engine::Scene level = SceneManager::GetSceneByName("level");
    EXPECT_FALSE(level.isPausable());
    level.SetPausable(true);
    EXPECT_TRUE(level.isPausable());
    GameObject* door = GameObject::Find("door");
    ASSERT_NE(door, nullptr);
    // A child reaches its scene through its root.
    auto* world = GameObject::Create("hinge")->AddComponent<Stepper>();
    // The Stepper sits below door instead of being a root itself, so the pause has to be found
    // through the parent chain.
    world->transform()->SetParent(door->transform());
    auto* menu = GameObject::Find("menu-root")->AddComponent<Stepper>();
    // One frame with the clock running gives both counters a baseline of 1.
    Engine::World::Step();
    ASSERT_EQ(world->updates, 1);
    ASSERT_EQ(menu->updates, 1);

    Engine::Time::SetTimeScale(0);
    // Three frames with the clock stopped: the menu counter goes from 1 to 4, the one in the
    // pausable scene stays at 1.
    Engine::World::RunFrames(3);
    EXPECT_EQ(world->updates, 1);
    EXPECT_EQ(world->lateUpdates, 1);
    EXPECT_EQ(menu->updates, 4);
    EXPECT_EQ(menu->lateUpdates, 4);

    // Half speed already counts as running, so one frame is one whole update, from 1 to 2.
    Engine::Time::SetTimeScale(0.5f);
    Engine::World::Step();
    EXPECT_EQ(world->updates, 2);
    // The clock is stopped again before the flag is cleared, so the step from 2 to 3 can only come
    // from the scene no longer being pausable.
    Engine::Time::SetTimeScale(0);
    level.SetPausable(false);
    Engine::World::Step();
    EXPECT_EQ(world->updates, 3) << "not pausable: steps whatever the clock";
}

TEST_F(SceneTest, UnknownSceneCompletesUnsucceededAndLogs)
{
    // No frame runs here: an unknown name is refused within the call, unlike a valid load, which
    // stays open until a Step.
    Engine::AsyncOperationPtr op = SceneManager::LoadSceneAsync("nowhere");
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->succeeded());
    EXPECT_TRUE(console.ContainsError("nowhere"));
    // A name with path parts that lead out of the scenes folder does not count as loadable.
    EXPECT_FALSE(SceneManager::CanLoad("../etc/passwd"));
}

TEST_F(SceneTest, SceneFilesBuildObjectsWithRegisteredComponentsAndTemplates)
{
    // The file refers to component types and templates by name, so both must be registered before
    // the load.
    Engine::ComponentTypes::Register<Door>("Door");
    Engine::Resources::RegisterTemplate("Crate", [](GameObject&) {});
    // Nesting is two spaces per level, names with spaces are quoted, and the line starting with #
    // builds nothing.
    WriteScene("yard",
               "# the yard\n"
               "object \"Main Gate\" layer=8 position=1,2,3 rotation=0,90,0\n"
               "  component Door\n"
               "  object Hinge active=false\n"
               "  instance Crate name=\"Crate A\" position=0,0,1\n"
               "object Lamp\n");
    ASSERT_TRUE(SceneManager::CanLoad("yard"));
    SceneManager::LoadScene("yard");
    Engine::World::Step();
    GameObject* gate = GameObject::Find("Main Gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->layer(), 8);
    EXPECT_EQ(gate->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_NE(gate->GetComponent<Door>(), nullptr);
    // Hinge and the Crate instance are the two children; the component line adds to the gate
    // itself.
    ASSERT_EQ(gate->transform()->childCount(), 2u);
    EXPECT_FALSE(gate->transform()->Find("Hinge")->gameObject()->activeSelf());
    // The instance goes by the name given in the file, not by the template's name.
    EXPECT_NE(gate->transform()->Find("Crate A"), nullptr);
    EXPECT_NE(GameObject::Find("Lamp"), nullptr);
}

// A component that takes one property from scene files.
class Spring : public Engine::Component
{
public:
    float stiffness = 0.0f;
    // Returns false both for a key it does not know and for a value it cannot read as a whole.
    bool SetSceneProperty(std::string_view key, std::string_view value) override
    {
        if (key != "stiffness")
        {
            return false;
        }
        const auto r = std::from_chars(value.data(), value.data() + value.size(), stiffness);
        // Both checks are needed: "x" fails with an error and leaves stiffness unchanged, while
        // "2.5abc" parses without error but stops before the end.
        return r.ec == std::errc() && r.ptr == value.data() + value.size();
    }
};

TEST_F(SceneTest, SceneFileComponentPropertiesReachTheComponentAndUnknownOnesAreLogged)
{
    Engine::ComponentTypes::Register<Spring>("Spring");
    WriteScene("springs",
               "object A\n"
               "  component Spring stiffness=2.5\n"
               "object B\n"
               "  component Spring damping=1 stiffness=x\n");
    SceneManager::LoadScene("springs");
    Engine::World::Step();
    ASSERT_NE(GameObject::Find("A"), nullptr);
    EXPECT_FLOAT_EQ(GameObject::Find("A")->GetComponent<Spring>()->stiffness, 2.5f);
    ASSERT_NE(GameObject::Find("B"), nullptr);
    // A refused property costs neither the component nor its object.
    EXPECT_NE(GameObject::Find("B")->GetComponent<Spring>(), nullptr);
    EXPECT_TRUE(console.ContainsError("line 4: Spring has no property 'damping'"));
    EXPECT_TRUE(console.ContainsError("cannot take 'x'"));
}

// A case's component types go with it, so a later case in the same process builds only what it
// registered itself; the types registered before the case stay.
TEST(FreshWorldTest, TheComponentTypesACaseRegistersGoWithTheCase)
{
    // A fixture of its own lets the test start and end a case at chosen points. The empty TestBody
    // is needed because gtest declares it pure virtual.
    struct Case final : TestSupport::FreshWorld
    {
        void TestBody() override {}
    };
    // Registered before the inner case begins, so it belongs to the state that has to come back.
    Engine::ComponentTypes::Register<Door>("Door");
    {
        Case earlier;
        Engine::ComponentTypes::Register<Spring>("Spring");
        // Dropping the added names would not be enough to undo this; the earlier entry for "Door"
        // has to be restored.
        Engine::ComponentTypes::Register<Spring>("Door");  // a case may replace one, too
        EXPECT_TRUE(Engine::ComponentTypes::Has("Spring"));
    }
    EXPECT_FALSE(Engine::ComponentTypes::Has("Spring"));
    Case later;
    GameObject* probe = GameObject::Create("probe");
    // The cast gives null if "Door" still built a Spring.
    EXPECT_NE(dynamic_cast<Door*>(Engine::ComponentTypes::Add(*probe, "Door")), nullptr);
}

TEST_F(SceneTest, MalformedSceneFilesLoadNothingAndKeepTheCurrentScene)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Each text breaks one rule and is paired with part of the expected message. TooDeep, for
    // example, is indented by four spaces, two levels below an object at level zero, while
    // component B has a single space.
    const Case cases[] = {
        {"object A\n    object TooDeep\n", "indented deeper"},
        {"object A\n component B\n", "multiple of two"},
        {"widget A\n", "unknown keyword"},
        {"object A layer=40\n", "bad property"},
        {"object \"A\n", "expected a keyword"},
        {"component Door\n", "belongs to an object"},
        {"object A\n  component Door =1\n", "bad property"},
    };
    // Gives the failed loads a current scene that they must leave in place.
    SceneManager::LoadScene("menu");
    Engine::World::Step();
    for (const Case& c : cases)
    {
        WriteScene("bad", c.text);
        Engine::AsyncOperationPtr op = SceneManager::LoadSceneAsync("bad");
        Engine::World::Step();
        EXPECT_FALSE(op->succeeded()) << c.text;
        EXPECT_TRUE(console.ContainsError(c.error)) << c.text;
        EXPECT_EQ(SceneManager::GetActiveScene().name(), "menu");
    }
}
}  // namespace
