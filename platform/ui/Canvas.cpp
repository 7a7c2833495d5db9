/*
 * Lays out the canvases and turns their object trees into one flat list of draw entries. Canvases
 * join a shared list when enabled; in the render phase LayoutPass::Run walks the tree of each
 * active root, arranging rects from parent to child and passing alpha, clipping, hit and order
 * settings down, then sorts the entries and numbers them by depth. RebuildGraphics follows and
 * rebuilds the entries' graphics that are marked dirty. The input phase runs the event system's
 * step, before that frame's layout, so the entries it could read there are those of the last run.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine/Console.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeName.h"
#include "platform/input/Input.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/LayoutGroups.h"

namespace UI
{
namespace
{
struct State
{
    // Canvases that have been enabled at some time. Disabling one does not remove it; Run skips it
    // while inactive and drops handles whose canvas is gone.
    std::vector<Engine::Handle<Canvas>> canvases;
    std::vector<DrawEntry> entries;
};

State& S()
{
    static State state;
    return state;
}

// What an object inherits from those above it. It is passed by value down the recursion, so a
// change made for one object reaches its descendants and not its siblings.
struct Walk
{
    Canvas* canvas = nullptr;
    float alpha = 1;
    bool interactable = true;
    bool blocks = true;
    bool hittable = false;
    bool screenSpace = false;
    bool clipped = false;
    Rect clip;
    int order = 0;
};

struct Parts
{
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;
    CanvasGroup* group = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    Graphic* graphic = nullptr;
    Mask* mask = nullptr;
    LayoutGroup* layout = nullptr;
    ContentSizeFitter* fitter = nullptr;
};

// Collects the parts in one pass over the components instead of one search per type. The casts
// rely on part() telling the true class of the component. Disabled or dying parts are left out,
// except the rect, which is needed for layout in any case.
Parts PartsOf(const Engine::GameObject& go)
{
    Parts p;
    for (std::size_t i = 0; i < go.componentCount(); ++i)
    {
        auto* b = Engine::ComponentCast<UIBehaviour>(go.GetComponentAt(i));
        if (b == nullptr)
        {
            continue;
        }
        const bool on = b->enabled() && !b->isDestroying();
        switch (b->part())
        {
            case Part::Rect:
                p.rect = static_cast<RectTransform*>(b);
                break;
            case Part::Canvas:
                p.canvas = on ? static_cast<Canvas*>(b) : p.canvas;
                break;
            case Part::Group:
                p.group = on ? static_cast<CanvasGroup*>(b) : p.group;
                break;
            case Part::Raycaster:
                p.raycaster = on ? static_cast<GraphicRaycaster*>(b) : p.raycaster;
                break;
            case Part::Graphic:
                // The first enabled graphic wins, whereas for the other optional parts the last
                // enabled one does.
                if (p.graphic == nullptr && on)
                {
                    p.graphic = static_cast<Graphic*>(b);
                }
                break;
            case Part::Mask:
                p.mask = on ? static_cast<Mask*>(b) : p.mask;
                break;
            case Part::LayoutGroup:
                p.layout = on ? static_cast<LayoutGroup*>(b) : p.layout;
                break;
            case Part::Fitter:
                p.fitter = on ? static_cast<ContentSizeFitter*>(b) : p.fitter;
                break;
            default:
                break;
        }
    }
    return p;
}

// Rects that do not meet give a zero size at the larger minimum, never a negative one: spans 0 to
// 10 and 20 to 30 give lo 20, hi max(20, 10) = 20 and size 0.
Rect Intersect(const Rect& a, const Rect& b)
{
    const glm::vec2 lo = glm::max(a.min, b.min);
    const glm::vec2 hi = glm::max(lo, glm::min(a.max(), b.max()));
    return {lo, hi - lo};
}

// An overlay with order -5 gets 1048576 - 5 = 1048571 and still sorts above a camera canvas with
// order 100. This holds while the sorting orders stay small against the band.
int OrderOf(const Canvas& c)
{
    // Overlays draw above camera-space canvases whatever their orders.
    const int band = c.renderMode == RenderMode::ScreenSpaceOverlay ? 1 << 20 : 0;
    return band + c.renderOrder();
}

// Arranges one object, records its graphic and recurses into its children. An inactive object ends
// the walk for its whole subtree. An object without a rect hands its parent's rect, pivot and
// scale on unchanged. The root was already arranged by LayOutRoot, so its rect is not arranged
// again here.
void WalkObject(Engine::GameObject& go, const Rect& parentRect, glm::vec2 parentPivot,
                glm::vec2 parentScale, float canvasScale, Walk w, bool isRoot)
{
    if (!go.activeInHierarchy())
    {
        return;
    }
    const Parts p = PartsOf(go);
    Rect rect = parentRect;
    glm::vec2 pivot = parentPivot;
    glm::vec2 scale = parentScale;
    if (p.rect != nullptr && !isRoot)
    {
        p.rect->AdoptTransformMove();
        // The fitter needs an arranged rect to work on, and the second Arrange below carries any
        // size it sets into the canvas rect that the children use.
        if (p.fitter != nullptr)
        {
            p.rect->Arrange(parentRect, parentScale, canvasScale);
            p.fitter->Fit(*p.rect);
        }
        p.rect->Arrange(parentRect, parentScale, canvasScale);
        p.rect->WriteTransform(parentPivot, parentScale);
        rect = p.rect->canvasRect();
        pivot = p.rect->canvasPivot();
        scale = p.rect->lossyScale();
    }
    else if (p.rect != nullptr)
    {
        pivot = p.rect->canvasPivot();
    }
    if (p.canvas != nullptr && !isRoot)
    {
        w.canvas = p.canvas;
        // A nested canvas takes hits through its own raycaster only.
        w.hittable = w.screenSpace && p.raycaster != nullptr;
        w.order = OrderOf(*p.canvas);
    }
    // Comes before the graphic, so a group also affects the graphic on its own object. An alpha of
    // 0.5 inside a group of 0.5 gives 0.25; with ignoreParentGroups the inner group starts afresh
    // and gives 0.5.
    if (p.group != nullptr)
    {
        w.alpha = (p.group->ignoreParentGroups ? 1.0f : w.alpha) * p.group->alpha;
        w.interactable = (p.group->ignoreParentGroups || w.interactable) && p.group->interactable;
        w.blocks = (p.group->ignoreParentGroups || w.blocks) && p.group->blocksRaycasts;
    }
    // Must run before the recursion, because each child is arranged from its own rect settings
    // when the walk reaches it.
    if (p.rect != nullptr && p.layout != nullptr)
    {
        p.layout->SetChildren(*p.rect);
    }
    if (p.graphic != nullptr && p.rect != nullptr)
    {
        Graphic& g = *p.graphic;
        const float alpha = g.color().a * w.alpha;
        LayoutPass::Inherit(g, alpha);
        DrawEntry e;
        e.graphic = &g;
        e.rect = p.rect;
        e.canvas = w.canvas;
        // Rects are in canvas units and the entry's clip is in scaled ones: at a scale of 2, a
        // clip from (10, 20) starts at (20, 40). The clip has meaning only when clipped is set.
        e.clip = {w.clip.min * canvasScale, w.clip.size * canvasScale};
        e.clipped = w.clipped;
        e.blocksRaycasts = w.blocks;
        e.interactable = w.interactable;
        e.hittable = w.hittable;
        e.order = w.order;
        S().entries.push_back(e);
    }
    // Set after the entry is stored, so a mask clips its descendants and not its own graphic.
    // Nested masks narrow the clip to what they share.
    if (p.mask != nullptr && p.rect != nullptr)
    {
        w.clip = w.clipped ? Intersect(w.clip, rect) : rect;
        w.clipped = true;
    }
    const Engine::Transform* t = go.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
    {
        WalkObject(*t->GetChild(i)->gameObject(), rect, pivot, scale, canvasScale, w, false);
    }
}

// Prepares the root's rect and the starting state of the walk. The root's size comes from its own
// sizeDelta in world space and from the screen otherwise. For a world-space root screenSpace and
// hittable stay false, so no graphic below it is marked as hittable.
void LayOutRoot(Canvas& canvas)
{
    Engine::GameObject& go = *canvas.gameObject();
    RectTransform& rt = RectOf(go);
    const float scale = canvas.scaleFactor();
    Walk w;
    w.canvas = &canvas;
    w.order = OrderOf(canvas);
    if (canvas.renderMode == RenderMode::WorldSpace)
    {
        rt.SetDrivenByCanvas(false);
        rt.Arrange(Rect{{0, 0}, rt.sizeDelta}, glm::vec2(1), scale);
    }
    else
    {
        // A screen-space root covers the screen.
        const Input::ScreenFacts& screen = Input::System::screen();
        // Dividing by the scale gives the size in canvas units: 1920 by 1080 pixels at a scale of
        // 2 make 960 by 540.
        const glm::vec2 size =
            glm::vec2(static_cast<float>(screen.width), static_cast<float>(screen.height)) / scale;
        // Written on every run, so values set elsewhere on a screen-space root do not last.
        rt.anchorMin = glm::vec2(0);
        rt.anchorMax = glm::vec2(1);
        rt.sizeDelta = glm::vec2(0);
        rt.anchoredPosition = glm::vec2(0);
        w.screenSpace = true;
        rt.SetDrivenByCanvas(true);
        rt.Arrange(Rect{{0, 0}, size}, glm::vec2(1), scale);
        // The root's transform maps canvas units to screen pixels.
        Engine::Transform& t = *go.transform();
        t.SetLocalPosition({rt.canvasPivot() * scale, t.localPosition().z});
        t.SetLocalScale({scale, scale, 1});
        w.hittable = go.GetComponent<GraphicRaycaster>() != nullptr &&
                     go.GetComponent<GraphicRaycaster>()->enabled();
    }
    WalkObject(go, rt.canvasRect(), rt.canvasPivot(), glm::vec2(1), scale, w, true);
}
}  // namespace

bool Canvas::isRootCanvas() const
{
    const Engine::Transform* parent = transform()->parent();
    // The search starts at the parent, since starting here would find this canvas itself.
    return parent == nullptr || parent->gameObject()->GetComponentInParent<Canvas>(true) == nullptr;
}

// Goes on to the top of the hierarchy instead of stopping at the first canvas, so with several
// nested ones the outermost is returned.
Canvas* Canvas::rootCanvas()
{
    Canvas* root = this;
    for (const Engine::Transform* t = transform()->parent(); t != nullptr; t = t->parent())
    {
        if (auto* c = t->gameObject()->GetComponent<Canvas>())
        {
            root = c;
        }
    }
    return root;
}

// Nested canvases take the root's mode and scaler; a scaler placed on a nested canvas has no
// effect here.
float Canvas::scaleFactor() const
{
    const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
    if (root->renderMode == RenderMode::WorldSpace)
    {
        return 1;
    }
    const auto* scaler = root->GetComponent<CanvasScaler>();
    if (scaler == nullptr || !scaler->enabled())
    {
        return 1;
    }
    const Input::ScreenFacts& screen = Input::System::screen();
    return scaler->ScaleFor({static_cast<float>(screen.width), static_cast<float>(screen.height)});
}

int Canvas::renderOrder() const
{
    if (overrideSorting || isRootCanvas())
    {
        return sortingOrder;
    }
    return const_cast<Canvas*>(this)->rootCanvas()->sortingOrder;
}

// Resolves the camera path stored by SetSceneProperty, so the path must be set before this runs. A
// camera that is already assigned is kept. The error is logged both when the path leads nowhere
// and when the object there has no camera.
void Canvas::Awake()
{
    if (worldCameraPath_.empty() || worldCamera)
    {
        return;
    }
    if (const Engine::Transform* found = transform()->Find(worldCameraPath_))
    {
        const Engine::GameObject* object = found->gameObject();
        for (std::size_t i = 0; i < object->componentCount(); ++i)
        {
            Engine::Component* c = object->GetComponentAt(i);
            // Compared by type name, so this code needs no camera header. typeid gives the
            // component's exact class, so a class derived from the camera does not match.
            if (Engine::ReadableTypeName(typeid(*c)) == "Camera")
            {
                worldCamera = Engine::Handle<Engine::Component>(c);
                return;
            }
        }
    }
    Engine::Console::Write(Engine::LogLevel::Error,
                           "[ERROR]UI: canvas " + gameObject()->name() + " has no camera at " +
                               worldCameraPath_,
                           this);
}

void Canvas::OnEnable()
{
    EnsureFrameSteps();
    auto& list = S().canvases;
    // Enabling again must not list the canvas twice, or its whole tree would be laid out and drawn
    // twice.
    if (std::find(list.begin(), list.end(), Engine::Handle<Canvas>(this)) == list.end())
    {
        list.emplace_back(this);
    }
}

bool Canvas::SetSceneProperty(std::string_view key, std::string_view value)
{
    if (key == "sortingOrder")
    {
        // The whole text must be a number: "-3" is accepted, while "12x" is refused because
        // parsing stops at the x.
        const auto r = std::from_chars(value.data(), value.data() + value.size(), sortingOrder);
        return r.ec == std::errc{} && r.ptr == value.data() + value.size();
    }
    if (key == "overrideSorting")
    {
        if (value != "true" && value != "false")
        {
            return false;
        }
        overrideSorting = value == "true";
        return true;
    }
    if (key == "worldCamera" && !value.empty())
    {
        worldCameraPath_ = std::string(value);
        return true;
    }
    if (key == "renderMode")
    {
        if (value == "overlay" || value == "camera" || value == "world")
        {
            renderMode = value == "overlay"  ? RenderMode::ScreenSpaceOverlay
                         : value == "camera" ? RenderMode::ScreenSpaceCamera
                                             : RenderMode::WorldSpace;
            return true;
        }
    }
    return false;
}

// Brings rects and entries up to date at once, without waiting for the render phase. Graphics are
// not rebuilt here; dirty ones wait for the render step.
void Canvas::ForceUpdateCanvases()
{
    LayoutPass::Run();
}

// Blends the width and height ratios as logarithms, so that doubling one and halving the other
// cancel out. For a reference of 1000 by 1000 and a screen of 2000 by 500, w is 1 and h is -1; a
// match of 0.5 gives 2^0 = 1, a match of 0 gives 2 and a match of 1 gives 0.5. Sizes of zero or
// less give 1, as they have no usable ratio.
float CanvasScaler::ScaleFor(glm::vec2 screen) const
{
    if (uiScaleMode == ScaleMode::ConstantPixelSize)
    {
        return scaleFactor > 0 ? scaleFactor : 1.0f;
    }
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
    {
        return 1;
    }
    const float w = std::log2(screen.x / referenceResolution.x);
    const float h = std::log2(screen.y / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(w + (h - w) * match);
}

void LayoutPass::Run()
{
    State& s = S();
    s.entries.clear();
    std::erase_if(s.canvases, [](const Engine::Handle<Canvas>& c) { return !c; });
    // Roots by render order, so entries are in drawing order; stable for equal orders.
    const std::size_t n = s.canvases.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        Canvas* c = s.canvases[i].get();
        // Nested canvases are reached through their root's walk, so laying them out here too would
        // duplicate their entries.
        if (c != nullptr && c->isActiveAndEnabled() && c->isRootCanvas())
        {
            LayOutRoot(*c);
        }
    }
    // Walk order within equal render orders is drawing order; the sort keeps it through the
    // depth key (and sorts nothing in the usual case of roots walked in order already).
    for (std::size_t i = 0; i < s.entries.size(); ++i)
    {
        s.entries[i].depth = static_cast<int>(i);
    }
    const auto before = [](const DrawEntry& a, const DrawEntry& b)
    { return a.order != b.order ? a.order < b.order : a.depth < b.depth; };
    // A nested canvas with its own order can break the walk order. Since depth is unique, the
    // comparison leaves no ties and a plain sort is enough; depth is then renumbered to match the
    // final position.
    if (!std::is_sorted(s.entries.begin(), s.entries.end(), before))
    {
        std::sort(s.entries.begin(), s.entries.end(), before);
        for (std::size_t i = 0; i < s.entries.size(); ++i)
        {
            s.entries[i].depth = static_cast<int>(i);
        }
    }
}

// Marks the graphic dirty only on a real change, so a steady alpha costs no rebuild. It runs
// during the walk, ahead of RebuildGraphics, so a new alpha shows in the same frame.
void LayoutPass::Inherit(Graphic& g, float alpha)
{
    if (alpha != g.inheritedAlpha_)
    {
        g.inheritedAlpha_ = alpha;
        g.SetVerticesDirty();
    }
}

const std::vector<DrawEntry>& LayoutPass::entries()
{
    return S().entries;
}

// Reads the groups directly from the object upwards, so it is right even when a group changed
// after the last layout. The nearest group is asked first; one that ignores its parents ends the
// search, so a blocked group above it does not count.
bool LayoutPass::Interactable(const Engine::GameObject& object)
{
    for (const Engine::Transform* t = object.transform(); t != nullptr; t = t->parent())
    {
        const auto* g = t->gameObject()->GetComponent<CanvasGroup>();
        if (g != nullptr && g->enabled())
        {
            if (!g->interactable)
            {
                return false;
            }
            if (g->ignoreParentGroups)
            {
                return true;
            }
        }
    }
    return true;
}

// Works on the entries of the last Run. A dirty graphic that is inactive or disabled has no entry
// and stays dirty until it is drawn again.
void LayoutPass::RebuildGraphics()
{
    for (const DrawEntry& e : S().entries)
    {
        if (e.graphic->verticesDirty())
        {
            e.graphic->Rebuild();
        }
    }
}

void LayoutPass::Reset()
{
    S().canvases.clear();
    S().entries.clear();
}

void EnsureFrameSteps()
{
    // Runs once for the program. Reset empties the lists but leaves the steps registered, and
    // canvases join again through OnEnable.
    static const bool registered = []
    {
        // After the input facility's own step, so the touches are this frame's.
        Engine::FrameSystems::Add(
            Engine::FramePhase::Input, 100, [] { EventSystem::Step(); },
            []
            {
                EventSystem::ResetAll();
                LayoutPass::Reset();
            });
        Engine::FrameSystems::Add(Engine::FramePhase::Render, 0,
                                  []
                                  {
                                      // Layout comes first, because it decides which graphics are
                                      // drawn and may mark them dirty.
                                      LayoutPass::Run();
                                      LayoutPass::RebuildGraphics();
                                  });
        return true;
    }();
    (void)registered;
}

}  // namespace UI
