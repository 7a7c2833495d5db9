/*
 * Projects the target's world position to the screen, adds the screen offset and moves the
 * follower to the world point that matches. Awake looks up the canvases of both sides, and
 * OnEnable, Update and SetTarget then reposition from those stored handles. Reposition picks the
 * case: the target's canvas first, then the follower's own, then the bare camera. Without a target
 * or a camera the follower stays where it is.
 */
#include "game/Follow.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/PropertyText.h"

namespace GameFlow
{
bool Follow::SetSceneProperty(std::string_view key, std::string_view value)
{
    namespace SV = Engine::PropertyText;
    if (key == "worldOffset")
    {
        return SV::ReadVector3(value, m_WorldOffset);
    }
    if (key == "screenOffset")
    {
        return SV::ReadVector3(value, m_ScreenOffset);
    }
    if (key == "keepDepth")
    {
        return SV::ReadFlag(value, m_KeepDepth);
    }
    if (key == "depthOffset")
    {
        return SV::ReadFinite(value, m_DepthOffset);
    }
    return false;
}

void Follow::Awake()
{
    UpdateCanvas();
    UpdateTargetCanvas();
}

void Follow::OnEnable()
{
    Reposition();
}

void Follow::Update()
{
    // The canvas search climbs the ancestors, so it is repeated only when the direct parent has
    // changed.
    if (transform()->parent() != knownParent_)
    {
        UpdateCanvas();
    }
    Reposition();
}

void Follow::SetTarget(Engine::Transform* target)
{
    m_Target = target != nullptr ? target->gameObject() : nullptr;
    // Must come before Reposition, which chooses its case by m_TargetCanvas.
    UpdateTargetCanvas();
    Reposition();
}

Render::Camera* Follow::camera() const
{
    return m_Camera ? m_Camera.get() : Render::Camera::main();
}

void Follow::UpdateCanvas()
{
    knownParent_ = transform()->parent();
    m_Canvas = GetComponentInParent<UI::Canvas>(true);
}

void Follow::UpdateTargetCanvas()
{
    m_TargetCanvas = m_Target ? m_Target->GetComponentInParent<UI::Canvas>(true) : nullptr;
}

Render::Camera* Follow::GetCanvasCamera(const UI::Canvas* canvas)
{
    if (canvas == nullptr || canvas->renderMode == UI::RenderMode::ScreenSpaceOverlay)
    {
        return nullptr;
    }
    return dynamic_cast<Render::Camera*>(canvas->worldCamera.get());
}

void Follow::PlaceOnCanvas(const UI::Canvas& canvas, const Render::Camera* screenCamera,
                           float depth)
{
    if (screenCamera == nullptr)
    {
        return;
    }
    m_ScreenPos =
        screenCamera->WorldToScreenPoint(m_Target->transform()->position() + m_WorldOffset) +
        m_ScreenOffset;
    glm::vec3 world{0.0f};
    // When the screen point does not meet the canvas's plane, the follower and m_WorldPos keep
    // their last values, though m_ScreenPos is already new.
    if (!Render::ScreenPointToWorldPointInRectangle(
            *canvas.transform(), {m_ScreenPos.x, m_ScreenPos.y}, GetCanvasCamera(&canvas), world))
    {
        return;
    }
    // With a target at z 5 and a depth offset of -1 the follower lands at z 4; with m_KeepDepth it
    // keeps its earlier z.
    world.z = m_KeepDepth ? depth : m_Target->transform()->position().z + m_DepthOffset;
    m_WorldPos = world;
    transform()->SetPosition(world);
}

void Follow::Reposition()
{
    Render::Camera* cam = camera();
    if (!m_Target || cam == nullptr)
    {
        return;
    }
    // Read before any move, so that m_KeepDepth can put the same z back.
    const float depth = transform()->position().z;
    if (m_TargetCanvas)
    {
        PlaceOnCanvas(*m_TargetCanvas, GetCanvasCamera(m_TargetCanvas.get()), depth);
        return;
    }
    if (m_Canvas)
    {
        PlaceOnCanvas(*m_Canvas, cam, depth);
        return;
    }
    // No canvas anywhere: the follower stands at the camera's world point of the screen
    // point, and `m_WorldPos` keeps that point with the depth rule applied.
    m_ScreenPos =
        cam->WorldToScreenPoint(m_Target->transform()->position() + m_WorldOffset) + m_ScreenOffset;
    const glm::vec3 world = cam->ScreenToWorldPoint(m_ScreenPos);
    m_WorldPos = world;
    m_WorldPos.z = m_KeepDepth ? depth : m_Target->transform()->position().z + m_DepthOffset;
    transform()->SetPosition(world);
}

}  // namespace GameFlow
