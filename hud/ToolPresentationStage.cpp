/*
 * Connects the game's tool presentation calls to whichever stage is enabled at the time. Connect
 * registers the component type, and Install hands ToolPresentation one forwarding object that
 * looks up the current stage on each call and does nothing when there is none. OnEnable and
 * OnDisable maintain that current stage. ShowPresentation moves the game camera, while ShowTool
 * spawns a model and keeps the single handle that HideTool needs to destroy it, so HideTool
 * belongs between two ShowTool calls.
 */
#include "hud/ToolPresentationStage.h"

#include "foundation/Debug.h"
#include "game/GameCamera.h"
#include "game/GameController.h"
#include "game/PrefabSpawner.h"
#include "game/SceneChildren.h"
#include "platform/engine/ComponentTypes.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Resources.h"

namespace
{
// The near clip plane of the close-up on a tool.
constexpr float kPresentationNearClip = 2.0f;

Engine::Handle<ToolPresentationStage>& Current()
{
    // Returned by reference so that OnEnable and OnDisable change this one shared handle rather
    // than a copy.
    static Engine::Handle<ToolPresentationStage> current;
    return current;
}

class ToolPresentationLink final : public ToolPresentation
{
public:
    void ShowPresentation() override
    {
        if (ToolPresentationStage* stage = ToolPresentationStage::current())
        {
            stage->ShowPresentation();
        }
    }
    void ShowTool(const Constants::ToolDef& tool) override
    {
        if (ToolPresentationStage* stage = ToolPresentationStage::current())
        {
            stage->ShowTool(tool);
        }
    }
    void HideTool() override
    {
        if (ToolPresentationStage* stage = ToolPresentationStage::current())
        {
            stage->HideTool();
        }
    }
};
}  // namespace

ToolPresentationStage* ToolPresentationStage::current()
{
    return Current().get();
}

void ToolPresentationStage::Connect()
{
    Engine::ComponentTypes::Register<ToolPresentationStage>("ToolPresentationStage");
}

void ToolPresentationStage::Install()
{
    // Static because SetSource is given its address, which must outlive this call; a repeated
    // Install passes the same object.
    static ToolPresentationLink link;
    ToolPresentation::SetSource(&link);
}

bool ToolPresentationStage::SetSceneProperty(std::string_view key, std::string_view value)
{
    // Only the path text is kept here; Awake resolves it, so both properties must be set before
    // Awake runs.
    if (key == "presentationCamera" || key == "prefabLocation")
    {
        (key == "presentationCamera" ? cameraPath_ : locationPath_) = std::string(value);
        return true;
    }
    return false;
}

void ToolPresentationStage::Awake()
{
    GameFlow::FindChildComponent(*this, cameraPath_, presentationCamera);
    // A location that is already set wins over the path.
    if (!prefabLocation)
    {
        prefabLocation = GameFlow::ChildNamed(*this, locationPath_);
    }
    // The camera only lends its pose; it never draws.
    if (presentationCamera)
    {
        presentationCamera->gameObject()->SetActive(false);
    }
}

void ToolPresentationStage::OnEnable()
{
    Current() = Engine::Handle<ToolPresentationStage>(this);
}

void ToolPresentationStage::OnDisable()
{
    // If another stage was enabled after this one, the handle already points to that stage and
    // must stay.
    if (Current().get() == this)
    {
        Current().Reset();
    }
}

// Leaves the camera untouched unless both cameras exist. The previous pose, field of view and near
// clip are not saved, so this class cannot restore them.
void ToolPresentationStage::ShowPresentation()
{
    GameController* level = GameController::instance();
    if (level == nullptr || !level->gameCamera || !presentationCamera)
    {
        return;
    }
    GameFlow::GameCamera* camera = level->gameCamera.get();
    const Engine::Transform* pose = presentationCamera->transform();
    camera->transform()->SetPositionAndRotation(pose->position(), pose->rotation());
    camera->SetFieldOfView(presentationCamera->fieldOfView());
    camera->SetNearClip(kPresentationNearClip);
}

void ToolPresentationStage::ShowTool(const Constants::ToolDef& tool)
{
    if (tool.prefab.empty())
    {
        return;
    }
    const Engine::GameObject* model = Engine::Resources::Load(tool.prefab);
    if (model == nullptr)
    {
        Kv4::Debug::LogWarningf("No model '{0}' to present the tool {1}", tool.prefab, tool.id);
        return;
    }
    // Without a location the model stands at the stage itself.
    Engine::Transform* place = prefabLocation ? prefabLocation->transform() : transform();
    // Stored before the spawn so that the flag is already in place when the model is created.
    PrefabSpawner::StoreInstantiationData(InstantiationDataType::IsPresentation, true);
    Engine::GameObject* spawned =
        PrefabSpawner::SpawnNoPool(model, place->position(), place->rotation());
    if (spawned == nullptr)
    {
        return;
    }
    spawned->transform()->SetParent(place, false);
    spawned->transform()->SetLocalPosition(glm::vec3(0.0f));
    // glm takes w first, so this is the identity rotation and the model lines up with its place.
    spawned->transform()->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    spawnedTool_ = Engine::Handle<Engine::GameObject>(spawned);
}

void ToolPresentationStage::HideTool()
{
    if (Engine::GameObject* tool = spawnedTool_.get())
    {
        Engine::Destroy(tool);
    }
    spawnedTool_.Reset();
}
