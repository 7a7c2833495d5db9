#pragma once
// Keeps an interface element (or any object) at the screen position of a world target, such
// as a pawn's health bar over its head.

#include <glm/glm.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Transform.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"

namespace GameFlow
{
class Follow final : public Engine::Component
{
public:
    Engine::Handle<Render::Camera> m_Camera;
    // The target's object (transforms are reached through their object's handle).
    Engine::Handle<Engine::GameObject> m_Target;
    glm::vec3 m_WorldOffset{0.0f};
    glm::vec3 m_ScreenOffset{0.0f};
    bool m_KeepDepth = false;
    float m_DepthOffset = 0;
    Engine::Handle<UI::Canvas> m_Canvas;
    Engine::Handle<UI::Canvas> m_TargetCanvas;
    glm::vec3 m_ScreenPos{0.0f};
    glm::vec3 m_WorldPos{0.0f};

    Engine::Transform* target() const { return m_Target ? m_Target->transform() : nullptr; }
    // Finds the target's canvas again and moves to the target at once.
    void SetTarget(Engine::Transform* target);
    // `m_Camera`, else the main camera.
    Render::Camera* camera() const;
    void SetCamera(Render::Camera* camera) { m_Camera = camera; }
    glm::vec3 worldOffset() const { return m_WorldOffset; }
    void SetWorldOffset(glm::vec3 offset) { m_WorldOffset = offset; }
    glm::vec2 screenOffset() const { return {m_ScreenOffset.x, m_ScreenOffset.y}; }
    void SetScreenOffset(glm::vec2 offset) { m_ScreenOffset = {offset.x, offset.y, 0.0f}; }

    void UpdateCanvas();
    void UpdateTargetCanvas();
    // The camera a canvas is seen through: none for no canvas or a screen-space overlay.
    static Render::Camera* GetCanvasCamera(const UI::Canvas* canvas);

    // Scene properties: worldOffset, screenOffset (x,y,z), keepDepth, depthOffset.
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void Reposition();
    // Moves to the screen point on the canvas's rectangle seen through `canvasCamera`.
    void PlaceOnCanvas(const UI::Canvas& canvas, const Render::Camera* screenCamera, float depth);

    Engine::Transform* knownParent_ = nullptr;
};

}  // namespace GameFlow
