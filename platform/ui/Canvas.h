#pragma once
// Canvases: the roots of interface trees. Each frame (and whenever the event system or the
// game asks) the layout pass sizes every rectangle of every canvas, runs the layout groups
// and size fitters, and lists the canvas's graphics in drawing order with what the canvas
// groups and masks above them say; the render step then rebuilds the graphics marked dirty.

#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/ui/Graphic.h"

namespace UI
{
enum class RenderMode : std::uint8_t
{
    ScreenSpaceOverlay,
    ScreenSpaceCamera,  // headless, drawn and hit like an overlay at the camera's plane
    WorldSpace,         // laid out, never hit by the event system
};

class Canvas final : public UIBehaviour
{
public:
    Canvas() : UIBehaviour(Part::Canvas) {}
    Canvas(const Canvas&) = default;

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // The camera of a camera-space or world-space canvas (any component standing for it).
    // Scene files name it by the path of its object below the canvas (`worldCamera=Path`),
    // whose component of the type named "Camera" it becomes when the canvas wakes.
    Engine::Handle<Engine::Component> worldCamera;
    float planeDistance = 100;
    // Higher orders draw and take hits above lower ones; a nested canvas has its own order
    // only with `overrideSorting`.
    int sortingOrder = 0;
    bool overrideSorting = false;

    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // The order this canvas draws at: its own when root or overriding, else its parent's.
    int renderOrder() const;

    // Lays out every canvas now.
    static void ForceUpdateCanvases();

    bool SetSceneProperty(std::string_view key, std::string_view value) override;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    std::string worldCameraPath_;
};

// Scales a root canvas with the screen.
class CanvasScaler final : public UIBehaviour
{
public:
    enum class ScaleMode : std::uint8_t
    {
        ConstantPixelSize,
        ScaleWithScreenSize,
    };
    CanvasScaler() : UIBehaviour(Part::Scaler) {}
    CanvasScaler(const CanvasScaler&) = default;

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    glm::vec2 referenceResolution{800, 600};
    // 0 matches the width, 1 the height, between them a blend in log space.
    float matchWidthOrHeight = 0;

    // The scale for a screen of this size.
    float ScaleFor(glm::vec2 screen) const;
};

// Alpha and input switches for everything beneath.
class CanvasGroup final : public UIBehaviour
{
public:
    CanvasGroup() : UIBehaviour(Part::Group) {}
    CanvasGroup(const CanvasGroup&) = default;

    float alpha = 1;
    // Off: the selectables beneath take no input.
    bool interactable = true;
    // Off: the graphics beneath are not hit (touches pass through to what lies below).
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// Lets the event system hit the graphics of its canvas.
class GraphicRaycaster final : public UIBehaviour
{
public:
    GraphicRaycaster() : UIBehaviour(Part::Raycaster) {}
    GraphicRaycaster(const GraphicRaycaster&) = default;
};

// One graphic in drawing order, as the layout pass found it.
struct DrawEntry
{
    Graphic* graphic = nullptr;
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;  // the nearest canvas
    Rect clip;                 // in screen pixels; meaningful when `clipped`
    bool clipped = false;
    bool blocksRaycasts = true;
    bool interactable = true;
    bool hittable = false;  // canvas in screen space with an enabled raycaster
    int order = 0;          // the canvas's render order (overlays above camera canvases)
    int depth = 0;          // place in drawing order across all canvases
};

// The layout pass and its results.
class LayoutPass
{
public:
    // Lays out every enabled canvas; the entries are in drawing order (last on top) and hold
    // their graphics until the next layout (no object is destroyed in between within a frame).
    static void Run();
    static const std::vector<DrawEntry>& entries();
    // The walk's view of an object: whether its canvas groups let it take input.
    static bool Interactable(const Engine::GameObject& object);
    // Rebuilds the vertex lists of dirty graphics (the render step).
    static void RebuildGraphics();
    static void Reset();
    // Records the alpha the groups above give a graphic.
    static void Inherit(Graphic& g, float alpha);
};

// Registers the toolkit's frame steps (layout and rebuild in the render phase, the event
// system in the input phase); called by the toolkit's components as they wake.
void EnsureFrameSteps();

}  // namespace UI
