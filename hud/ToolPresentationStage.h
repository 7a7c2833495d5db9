#pragma once
// The corner of a level where the tool choice looks: the game camera takes the pose and field
// of view of the stage's presentation camera, and a tool's model can stand at its place.

#include <string>

#include "data/ToolDefs.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/render/Camera.h"

class ToolPresentationStage final : public Engine::Component
{
public:
    // The stage of the loaded level (the one enabled last), or null.
    static ToolPresentationStage* current();
    // Registers the component type "ToolPresentationStage".
    static void Connect();
    // Makes the level controller's tool camera and tool models use the current level's stage.
    static void Install();

    // Used only for its pose and field of view.
    Engine::Handle<Render::Camera> presentationCamera;
    Engine::Handle<Engine::GameObject> prefabLocation;

    void ShowPresentation();
    // Nothing for a tool without a model.
    void ShowTool(const Constants::ToolDef& tool);
    void HideTool();
    Engine::GameObject* spawnedTool() const { return spawnedTool_.get(); }

    // Scene properties: presentationCamera, prefabLocation (child paths).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::string cameraPath_;
    std::string locationPath_;
    Engine::Handle<Engine::GameObject> spawnedTool_;
};
