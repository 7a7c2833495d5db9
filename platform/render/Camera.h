#pragma once
// Cameras: a perspective or orthographic view from the object's pose (looking along its
// forward axis) into a viewport of the screen. They map points between the world, the viewport (0..1) and the
// screen (pixels), and decide which renderers are visible.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Component.h"

namespace Engine
{
class Transform;
}

namespace Render
{
class RenderTexture;
struct Bounds;

struct Ray
{
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A normalised rectangle of the screen (x, y from the bottom left, width, height).
struct ViewRect
{
    float x = 0;
    float y = 0;
    float width = 1;
    float height = 1;
};

// Drawing commands recorded for a camera to replay at a point of its frame. Headless they are
// kept as a readable list.
class CommandBuffer
{
public:
    std::string name;
    void Clear() { commands_.clear(); }
    void Blit(std::string_view source, std::string_view destination);
    void SetGlobalFloat(std::string_view property, float value);
    void DrawRenderer(std::string_view rendererName);
    // "Blit <source> <destination>", "SetGlobalFloat <name> <value>", "DrawRenderer <name>".
    const std::vector<std::string>& commands() const { return commands_; }

private:
    std::vector<std::string> commands_;
};

enum class CameraEvent : std::uint8_t
{
    BeforeForwardOpaque,
    AfterForwardOpaque,
    BeforeImageEffects,
    AfterEverything,
};

class Camera final : public Engine::Component
{
public:
    Camera() = default;
    Camera(const Camera& other);
    ~Camera() override;

    // The enabled camera marked main (the first one enabled), or null.
    static Camera* main();
    bool isMain() const { return main_; }
    void SetMain(bool main) { main_ = main; }

    float fieldOfView() const { return fov_; }  // vertical, degrees
    void SetFieldOfView(float degrees);
    // An orthographic camera sees a box of half height `orthographicSize` (world units, the
    // half width follows the aspect) instead of a frustum; the field of view is then unused.
    bool orthographic() const { return orthographic_; }
    void SetOrthographic(bool orthographic) { orthographic_ = orthographic; }
    float orthographicSize() const { return orthoSize_; }
    // A size that is not above 0 is refused (logged).
    void SetOrthographicSize(float halfHeight);
    float nearClipPlane() const { return near_; }
    float farClipPlane() const { return far_; }
    // A far plane not beyond the near one is refused (logged).
    void SetClipPlanes(float nearPlane, float farPlane);
    std::uint32_t cullingMask() const { return cullingMask_; }
    void SetCullingMask(std::uint32_t mask) { cullingMask_ = mask; }
    float depth() const { return depth_; }
    void SetDepth(float depth) { depth_ = depth; }
    ViewRect rect() const { return rect_; }
    void SetRect(ViewRect rect);
    glm::vec4 backgroundColor() const { return background_; }
    void SetBackgroundColor(glm::vec4 color) { background_ = color; }
    const std::shared_ptr<RenderTexture>& targetTexture() const { return target_; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> target) { target_ = std::move(target); }

    // The viewport in pixels (of the target texture, else of the screen) and its aspect.
    float pixelWidth() const;
    float pixelHeight() const;
    float aspect() const;

    // z of a viewport or screen point is the distance along the camera's forward axis.
    glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
    glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
    glm::vec3 ViewportToWorldPoint(glm::vec3 viewport) const;
    glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const;
    glm::vec3 ViewportToScreenPoint(glm::vec3 viewport) const;
    glm::vec3 ScreenToViewportPoint(glm::vec3 screen) const;
    // From the near plane through the point, away from the camera.
    Ray ViewportPointToRay(glm::vec3 viewport) const;
    Ray ScreenPointToRay(glm::vec3 screen) const;
    // Whether some of the box lies inside the view between the clip planes.
    bool Sees(const Bounds& worldBounds) const;

    void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
    void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
    void RemoveAllCommandBuffers() { buffers_.clear(); }
    std::vector<std::shared_ptr<CommandBuffer>> GetCommandBuffers(CameraEvent event) const;

    // Scene properties: fov, near, far, depth, main, mask (a number), orthographic (true or
    // false), size (the orthographic size).
    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    glm::vec3 ToCamera(glm::vec3 world) const;
    glm::vec3 FromCamera(glm::vec3 local) const;

    float fov_ = 60;
    float near_ = 0.3f;
    float far_ = 1000;
    std::uint32_t cullingMask_ = ~0u;
    float depth_ = 0;
    ViewRect rect_;
    glm::vec4 background_{0.19f, 0.3f, 0.47f, 1.0f};
    std::shared_ptr<RenderTexture> target_;
    std::vector<std::pair<CameraEvent, std::shared_ptr<CommandBuffer>>> buffers_;
    bool main_ = false;
    bool orthographic_ = false;
    float orthoSize_ = 5;
    int slot_ = -1;
};

// Where a screen point falls on the plane of a rectangle (its position and forward axis), as
// seen by `camera` (null: a screen-space overlay, the screen point itself). False when the
// ray runs parallel to the plane or the plane is behind the camera.
bool ScreenPointToWorldPointInRectangle(const Engine::Transform& rectangle, glm::vec2 screen,
                                        const Camera* camera, glm::vec3& world);

// Makes the rendering component types ("Camera", "MeshRenderer", "SkinnedMeshRenderer",
// "MeshFilter", "LineRenderer", "Light", "ImagePass") names that scene files can use.
void RegisterComponentTypes();

}  // namespace Render
