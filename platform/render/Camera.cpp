/*
 * Maps points between world, viewport and screen for a camera, and in each render step works out
 * which renderers some camera sees. Cameras and renderers sit in two shared live lists; the first
 * use of either registers StepVisibility with the frame systems. That step numbers the cameras'
 * state, rechecks renderers whose box, layer or camera number changed, tells receivers about
 * changes and then runs the image passes. The point conversions come in pairs that undo each
 * other, so a change to one formula needs the same change in its partner.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Invariant.h"
#include "platform/engine/PropertyText.h"
#include "platform/engine/Transform.h"
#include "platform/input/Input.h"
#include "platform/render/Lighting.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/detail/Visibility.h"

namespace Render
{
// Lets the visibility step set a renderer's flag.
struct VisibilityAccess
{
    static void Set(Renderer& r, bool visible) { r.visible_ = visible; }
    // Whether some camera sees `r`, worked out again only when its box, its layer or the
    // cameras (numbered `cameras`) changed since the last time.
    template <class Decide>
    static bool Seen(Renderer& r, std::uint64_t cameras, Decide decide)
    {
        const Bounds b = r.bounds();
        const std::uint32_t layerBit = 1u << r.gameObject()->layer();
        if (r.seenCameras_ != cameras || r.seenLayer_ != layerBit ||
            r.seenBox_.center != b.center || r.seenBox_.size != b.size)
        {
            // The answer is stored with all three of its keys; a stale key would let a later step
            // reuse the result for another box, layer or set of cameras.
            r.seen_ = decide(b, layerBit);
            r.seenBox_ = b;
            r.seenLayer_ = layerBit;
            r.seenCameras_ = cameras;
        }
        return r.seen_;
    }
};

namespace
{
void StepVisibility();

// Everything of a camera that whether it sees a box depends on.
struct CameraState
{
    const Camera* camera = nullptr;
    bool active = false;
    std::uint32_t cullingMask = 0;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fov = 0;
    float aspect = 0;
    float nearPlane = 0;
    float farPlane = 0;
    bool orthographic = false;
    float orthographicSize = 0;
    // Compares every field, the pointer included. A new camera property that affects Sees needs a
    // field here, or renderers keep an outdated answer.
    bool operator==(const CameraState&) const = default;
};

struct Lists
{
    Engine::LiveList<Camera> cameras;
    Engine::LiveList<Renderer> renderers;
    // The cameras as the last step found them, and the number of their state, which changes
    // whenever they do.
    std::vector<CameraState> cameraStates;
    std::vector<CameraState> scratch;
    // 0 means no step has run yet. Clearing the lists does not reset it, so a number a renderer
    // has stored is not given out again for another state.
    std::uint64_t camerasNumber = 0;
};

Lists& TheLists()
{
    static Lists& lists = *new Lists;  // outlives objects torn down at exit
    // A function-local static, so the step is registered once, at the first use of either list.
    // The last argument empties both lists.
    static const int registration =
        Engine::FrameSystems::Add(Engine::FramePhase::Render, 0, &StepVisibility,
                                  []
                                  {
                                      lists.cameras.Clear();
                                      lists.renderers.Clear();
                                  });
    (void)registration;
    return lists;
}

void Raise(Engine::GameObject& go, bool visible)
{
    // Index and count are read anew on every turn, because a receiver's code may add components
    // while the loop runs.
    for (std::size_t i = 0; i < go.componentCount(); ++i)
    {
        if (auto* r = Engine::ComponentCast<VisibilityReceiver>(go.GetComponentAt(i));
            r != nullptr && !go.GetComponentAt(i)->isDestroying())
        {
            visible ? r->OnBecameVisible() : r->OnBecameInvisible();
        }
    }
}

// Numbers the cameras' state anew when it differs from the last step's.
std::uint64_t CamerasNumber(Lists& lists)
{
    lists.scratch.clear();
    lists.cameras.ForEach(
        [&](Camera& c)
        {
            const Engine::Transform* t = c.transform();
            lists.scratch.push_back({&c, c.isActiveAndEnabled(), c.cullingMask(), t->position(),
                                     t->rotation(), c.fieldOfView(), c.aspect(), c.nearClipPlane(),
                                     c.farClipPlane(), c.orthographic(), c.orthographicSize()});
        });
    // The comparison covers the order and number of cameras as well as their values. The test for
    // 0 gives the first step number 1 even with no cameras, when both vectors are empty and equal.
    if (lists.camerasNumber == 0 || lists.scratch != lists.cameraStates)
    {
        std::swap(lists.scratch, lists.cameraStates);
        ++lists.camerasNumber;
    }
    return lists.camerasNumber;
}

// The enabled passes on each active camera's object work on the picture it finished.
void StepImagePasses(Lists& lists)
{
    static std::vector<ImagePass*> passes;
    lists.cameras.ForEach(
        [&](Camera& c)
        {
            if (!c.isActiveAndEnabled())
            {
                return;
            }
            passes.clear();
            c.gameObject()->GetComponents<ImagePass>(passes);
            const auto enabled = [](const ImagePass* p) { return p->isActiveAndEnabled(); };
            if (std::none_of(passes.begin(), passes.end(), enabled))
            {
                return;
            }
            const int w = static_cast<int>(c.pixelWidth());
            const int h = static_cast<int>(c.pixelHeight());
            const RenderTexture source(w, h, 24);
            RenderTexture destination(w, h, 0);
            for (ImagePass* pass : passes)
            {
                // Asked again for each pass, since an earlier one may have disabled it.
                if (enabled(pass))
                {
                    pass->OnRenderImage(source, destination);
                }
            }
        });
}

void StepVisibility()
{
    Lists& lists = TheLists();
    const std::uint64_t cameras = CamerasNumber(lists);
    lists.renderers.ForEach(
        [&](Renderer& r)
        {
            // A disabled renderer is skipped: its flag stays as it was and no event is raised.
            if (!r.isActiveAndEnabled())
            {
                return;
            }
            const bool seen = VisibilityAccess::Seen(
                r, cameras,
                [&](const Bounds& b, std::uint32_t layerBit)
                {
                    // Find stops at the first camera that sees the box, and the cheap tests of
                    // state and mask come before the eight-corner test.
                    return lists.cameras.Find(
                               [&](const Camera& c) {
                                   return c.isActiveAndEnabled() &&
                                          (c.cullingMask() & layerBit) != 0 && c.Sees(b);
                               }) != nullptr;
                });
            if (seen != r.isVisible())
            {
                // Set before the calls, so a receiver that asks isVisible gets the new state.
                VisibilityAccess::Set(r, seen);
                Raise(*r.gameObject(), seen);
            }
        });
    StepImagePasses(lists);
}

}  // namespace

Engine::LiveList<Camera>& Cameras()
{
    return TheLists().cameras;
}

Engine::LiveList<Renderer>& Renderers()
{
    return TheLists().renderers;
}

void CommandBuffer::Blit(std::string_view source, std::string_view destination)
{
    commands_.push_back("Blit " + std::string(source) + " " + std::string(destination));
}

void CommandBuffer::SetGlobalFloat(std::string_view property, float value)
{
    commands_.push_back("SetGlobalFloat " + std::string(property) + " " +
                        Engine::Invariant::ShortestText(value));
}

void CommandBuffer::DrawRenderer(std::string_view rendererName)
{
    commands_.push_back("DrawRenderer " + std::string(rendererName));
}

// Copies the settings but not slot_, which stays -1: the list entry belongs to the source, and the
// copy gets its own when OnEnable adds it. The target texture and command buffers are shared with
// the source, as only their pointers are copied. A new field has to be added here by hand.
Camera::Camera(const Camera& other)
    : Engine::Component(other),
      fov_(other.fov_),
      near_(other.near_),
      far_(other.far_),
      cullingMask_(other.cullingMask_),
      depth_(other.depth_),
      rect_(other.rect_),
      background_(other.background_),
      target_(other.target_),
      buffers_(other.buffers_),
      main_(other.main_),
      orthographic_(other.orthographic_),
      orthoSize_(other.orthoSize_)
{
}

Camera::~Camera()
{
    Cameras().Remove(slot_);
}

void Camera::OnEnable()
{
    Cameras().Add(this, slot_);
}

void Camera::OnDisable()
{
    Cameras().Remove(slot_);
}

Camera* Camera::main()
{
    return Cameras().Find([](const Camera& c) { return c.main_ && c.isActiveAndEnabled(); });
}

void Camera::SetFieldOfView(float degrees)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too. At 0
    // degrees the tangent of the half angle is 0 and the projection would divide by it; towards
    // 180 it grows without bound.
    if (!(degrees > 0 && degrees < 180))
    {
        Engine::Console::Write(
            Engine::LogLevel::Error,
            "[ERROR]Render: field of view " + Engine::Invariant::ShortestText(degrees) + " refused",
            this);
        return;
    }
    fov_ = degrees;
}

void Camera::SetOrthographicSize(float halfHeight)
{
    if (!(halfHeight > 0 && std::isfinite(halfHeight)))
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Render: orthographic size " +
                                   Engine::Invariant::ShortestText(halfHeight) + " refused",
                               this);
        return;
    }
    orthoSize_ = halfHeight;
}

void Camera::SetClipPlanes(float nearPlane, float farPlane)
{
    // Both values are checked before either is stored, so a refused call leaves the old pair
    // intact and near_ stays below far_.
    if (!(nearPlane > 0 && farPlane > nearPlane && std::isfinite(farPlane)))
    {
        Engine::Console::Write(Engine::LogLevel::Error,
                               "[ERROR]Render: clip planes " +
                                   Engine::Invariant::ShortestText(nearPlane) + " to " +
                                   Engine::Invariant::ShortestText(farPlane) + " refused",
                               this);
        return;
    }
    near_ = nearPlane;
    far_ = farPlane;
}

void Camera::SetRect(ViewRect rect)
{
    rect.x = std::clamp(rect.x, 0.0f, 1.0f);
    rect.y = std::clamp(rect.y, 0.0f, 1.0f);
    // Uses the x clamped above: x 0.75 with width 0.5 becomes width 0.25, which ends at the right
    // edge.
    rect.width = std::clamp(rect.width, 0.0f, 1.0f - rect.x);
    rect.height = std::clamp(rect.height, 0.0f, 1.0f - rect.y);
    rect_ = rect;
}

float Camera::pixelWidth() const
{
    const float full = target_ ? static_cast<float>(target_->width())
                               : static_cast<float>(Input::System::screen().width);
    return full * rect_.width;
}

float Camera::pixelHeight() const
{
    const float full = target_ ? static_cast<float>(target_->height())
                               : static_cast<float>(Input::System::screen().height);
    return full * rect_.height;
}

float Camera::aspect() const
{
    const float h = pixelHeight();
    // A viewport of no height gets aspect 1 instead of a division by zero.
    return h > 0 ? pixelWidth() / h : 1.0f;
}

glm::vec3 Camera::ToCamera(glm::vec3 world) const
{
    const Engine::Transform* t = transform();
    // Undoes the translation, then the rotation; the object's scale plays no part.
    return glm::inverse(t->rotation()) * (world - t->position());
}

glm::vec3 Camera::FromCamera(glm::vec3 local) const
{
    const Engine::Transform* t = transform();
    return t->position() + t->rotation() * local;
}

glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const
{
    const glm::vec3 c = ToCamera(world);
    if (orthographic_)
    {
        return {0.5f + 0.5f * c.x / (orthoSize_ * aspect()), 0.5f + 0.5f * c.y / orthoSize_, c.z};
    }
    const float tanHalf = std::tan(glm::radians(fov_) * 0.5f);
    // A point in the camera's own plane has no projection; it goes to the centre line.
    const float z = std::fabs(c.z) > 1e-6f ? c.z : 1e-6f;
    // At depth z the view reaches z * tanHalf above and below the axis. With 90 degrees and aspect
    // 1, the camera-space point (1, 0, 2) gives x = 0.5 + 0.5 * 1 / 2 = 0.75. The true z is
    // returned; a negative one marks a point behind the camera, whose x and y come out mirrored.
    return {0.5f + 0.5f * c.x / (z * tanHalf * aspect()), 0.5f + 0.5f * c.y / (z * tanHalf), c.z};
}

glm::vec3 Camera::ViewportToWorldPoint(glm::vec3 v) const
{
    if (orthographic_)
    {
        return FromCamera({(v.x - 0.5f) * 2.0f * orthoSize_ * aspect(),
                           (v.y - 0.5f) * 2.0f * orthoSize_, v.z});
    }
    const float tanHalf = std::tan(glm::radians(fov_) * 0.5f);
    // Reverses the projection: viewport (0.75, 0.5, 2) with 90 degrees and aspect 1 gives back (1,
    // 0, 2) before FromCamera. With z 0 every point falls on the camera's position.
    const glm::vec3 c((v.x - 0.5f) * 2.0f * tanHalf * aspect() * v.z,
                      (v.y - 0.5f) * 2.0f * tanHalf * v.z, v.z);
    return FromCamera(c);
}

glm::vec3 Camera::ViewportToScreenPoint(glm::vec3 v) const
{
    // Dividing by the rectangle's share recovers the full width. On a 1920 pixel screen with rect
    // x and width 0.5, viewport x 0.5 gives (0.5 + 0.25) * 1920 = 1440. The floor keeps an empty
    // rectangle from dividing by zero.
    const float fullW = pixelWidth() / std::max(rect_.width, 1e-6f);
    const float fullH = pixelHeight() / std::max(rect_.height, 1e-6f);
    return {(rect_.x + v.x * rect_.width) * fullW, (rect_.y + v.y * rect_.height) * fullH, v.z};
}

glm::vec3 Camera::ScreenToViewportPoint(glm::vec3 s) const
{
    const float w = std::max(pixelWidth(), 1e-6f);
    const float h = std::max(pixelHeight(), 1e-6f);
    const float fullW = w / std::max(rect_.width, 1e-6f);
    const float fullH = h / std::max(rect_.height, 1e-6f);
    // The inverse of ViewportToScreenPoint: in its example, 1440 becomes (1440 - 960) / 960 = 0.5.
    return {(s.x - rect_.x * fullW) / w, (s.y - rect_.y * fullH) / h, s.z};
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const
{
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::ScreenToWorldPoint(glm::vec3 screen) const
{
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(glm::vec3 viewport) const
{
    // The z passed in is ignored in favour of near_, which is above 0, so the difference
    // normalised below has a length.
    const glm::vec3 onNear = ViewportToWorldPoint({viewport.x, viewport.y, near_});
    if (orthographic_)
    {
        return {onNear, transform()->forward()};
    }
    return {onNear, glm::normalize(onNear - transform()->position())};
}

Ray Camera::ScreenPointToRay(glm::vec3 screen) const
{
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

// Tests the box's eight corners against the view's six sides and rejects it only when one side has
// every corner beyond it. A box that encloses the whole view has no corner inside but still counts
// as seen, since no single side excludes it.
bool Camera::Sees(const Bounds& b) const
{
    const glm::vec3 lo = b.min();
    const glm::vec3 hi = b.max();
    const float tanY = std::tan(glm::radians(fov_) * 0.5f);
    const float tanX = tanY * aspect();
    // ToCamera's pose, read once for the eight corners.
    const Engine::Transform* t = transform();
    const glm::quat toCamera = glm::inverse(t->rotation());
    const glm::vec3 eye = t->position();
    // For each side of the view: whether every corner lies outside it.
    bool outside[6] = {true, true, true, true, true, true};
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the corner: i = 5 takes hi.x, lo.y and hi.z.
        const glm::vec3 c =
            toCamera *
            (glm::vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z) - eye);
        // An orthographic view's sides stand at a fixed distance from its axis.
        const float sideX = orthographic_ ? orthoSize_ * aspect() : c.z * tanX;
        // Behind the eye c.z is negative and so are the perspective limits, which no x or y can
        // meet from both sides.
        const float sideY = orthographic_ ? orthoSize_ : c.z * tanY;
        const bool in[6] = {c.z >= near_,    c.z <= far_,    c.x <= sideX,
                            c.x >= -sideX, c.y <= sideY, c.y >= -sideY};
        for (int side = 0; side < 6; ++side)
        {
            outside[side] = outside[side] && !in[side];
        }
    }
    return std::none_of(std::begin(outside), std::end(outside), [](bool o) { return o; });
}

void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer)
{
    if (buffer)
    {
        buffers_.emplace_back(event, std::move(buffer));
    }
}

void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer)
{
    // Drops every entry with this pair, also when the buffer was added twice for the event; its
    // entries for other events stay.
    buffers_.erase(
        std::remove_if(buffers_.begin(), buffers_.end(),
                       [&](const auto& b) { return b.first == event && b.second == buffer; }),
        buffers_.end());
}

std::vector<std::shared_ptr<CommandBuffer>> Camera::GetCommandBuffers(CameraEvent event) const
{
    // The result holds its own pointers in the order they were added, so the caller may change the
    // camera's list while using it.
    std::vector<std::shared_ptr<CommandBuffer>> out;
    for (const auto& [e, buffer] : buffers_)
    {
        if (e == event)
        {
            out.push_back(buffer);
        }
    }
    return out;
}

bool Camera::SetSceneProperty(std::string_view key, std::string_view value)
{
    float v = 0;
    if ((key == "main" || key == "orthographic") && (value == "true" || value == "false"))
    {
        (key == "main" ? main_ : orthographic_) = value == "true";
        return true;
    }
    if (!Engine::PropertyText::ReadFinite(value, v))
    {
        return false;
    }
    if (key == "fov" && v > 0 && v < 180)
    {
        fov_ = v;
        return true;
    }
    // Compared with the current far_, so the order of properties counts: near 2000 is refused
    // while far_ is still 1000, but accepted once far 5000 has been set.
    if (key == "near" && v > 0 && v < far_)
    {
        near_ = v;
        return true;
    }
    if (key == "far" && v > near_)
    {
        far_ = v;
        return true;
    }
    if (key == "size" && v > 0)
    {
        orthoSize_ = v;
        return true;
    }
    if (key == "depth")
    {
        depth_ = v;
        return true;
    }
    if (key == "mask" && v >= 0 && v <= 4294967295.0f && v == std::floor(v))
    {
        cullingMask_ = static_cast<std::uint32_t>(v);
        return true;
    }
    return false;
}

bool ScreenPointToWorldPointInRectangle(const Engine::Transform& rectangle, glm::vec2 screen,
                                        const Camera* camera, glm::vec3& world)
{
    const glm::vec3 normal = rectangle.forward();
    const glm::vec3 planePoint = rectangle.position();
    // Without a camera the screen point serves as world x and y, and the ray starts one unit
    // before the rectangle's z. For an unturned rectangle at z 10 it starts at 9 and meets the
    // plane at distance 1.
    Ray ray{glm::vec3(screen, planePoint.z - 1.0f), glm::vec3(0, 0, 1)};
    if (camera != nullptr)
    {
        ray = camera->ScreenPointToRay(glm::vec3(screen, 0.0f));
    }
    const float along = glm::dot(ray.direction, normal);
    if (std::fabs(along) < 1e-6f)
    {
        return false;
    }
    // Dividing by along cancels the normal's sign, so either face of the plane can be hit. The
    // rectangle's extent is not tested, and world is written only on success.
    const float distance = glm::dot(planePoint - ray.origin, normal) / along;
    if (distance < 0)
    {
        return false;
    }
    world = ray.GetPoint(distance);
    return true;
}

}  // namespace Render
