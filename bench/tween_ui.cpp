// The tween library advancing 10,000 running tweens in one frame, and one frame of the
// interface toolkit over a 500-element canvas (layout of every rectangle, then a touch's hit
// test and events), each beside the same work written directly over flat arrays. Steady
// state allocates nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/AllocationCount.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/World.h"
#include "platform/input/Input.h"
#include "platform/tween/Tweener.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/LayoutGroups.h"
#include "platform/ui/RichText.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectables.h"

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

// Endless yoyo fades of a float each, as interface pulses and rage rings run.
void BM_TweenLibraryFrame(benchmark::State& state)
{
    Engine::World::Reset();
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<float> values(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        float* v = &values[i];
        Tween::To<float>([v] { return *v; }, [v](const float& x) { *v = x; }, 1.0f,
                         0.5f + static_cast<float>(i % 7) * 0.1f)
            .SetLoops(-1, Tween::LoopType::Yoyo)
            .SetEase(Tween::Ease::InOutQuad);
    }
    Tween::Tweens::Update(kFrame, kFrame);
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        Tween::Tweens::Update(kFrame, kFrame);
        benchmark::DoNotOptimize(values.data());
    }
    BenchAllocations::Report(state, before);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Engine::World::Reset();
}
BENCHMARK(BM_TweenLibraryFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same fades as a flat array stepped in place: the floor for this work.
void BM_TweenDirectFrame(benchmark::State& state)
{
    struct Fade
    {
        float* value;
        float start;
        float end;
        float duration;
        float elapsed;
    };
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<float> values(n, 0.0f);
    std::vector<Fade> fades;
    for (std::size_t i = 0; i < n; ++i)
    {
        fades.push_back({&values[i], 0, 1, 0.5f + static_cast<float>(i % 7) * 0.1f, 0});
    }
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        for (Fade& f : fades)
        {
            f.elapsed += kFrame;
            const float cycle = f.elapsed / f.duration;
            const int loop = static_cast<int>(cycle);
            float t = cycle - static_cast<float>(loop);
            t = loop % 2 == 1 ? 1 - t : t;
            *f.value = f.start + (f.end - f.start) * Tween::Evaluate(Tween::Ease::InOutQuad, t);
        }
        benchmark::DoNotOptimize(values.data());
    }
    BenchAllocations::Report(state, before);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TweenDirectFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A canvas like the store screen: a scroll view whose grid holds `n` buttons, each an
// image with a label child (so 2n + 3 elements).
struct StoreCanvas
{
    explicit StoreCanvas(int buttons)
    {
        Engine::World::Reset();
        Input::System::Reset();
        events = Engine::GameObject::Create("EventSystem")->AddComponent<UI::EventSystem>();
        auto* root = Engine::GameObject::Create("Canvas");
        root->AddComponent<UI::RectTransform>();
        root->AddComponent<UI::Canvas>();
        root->AddComponent<UI::GraphicRaycaster>();
        auto* view = Child(root, {1600, 900});
        view->AddComponent<UI::Image>();
        view->AddComponent<UI::Mask>();
        auto* scroll = view->AddComponent<UI::ScrollRect>();
        auto* content = Child(view, {1600, 0});
        auto& contentRect = *content->GetComponent<UI::RectTransform>();
        contentRect.anchorMin = {0, 1};
        contentRect.anchorMax = {1, 1};
        contentRect.pivot = {0.5f, 1};
        auto* grid = content->AddComponent<UI::GridLayoutGroup>();
        grid->cellSize = {150, 80};
        content->AddComponent<UI::ContentSizeFitter>()->verticalFit =
            UI::ContentSizeFitter::FitMode::PreferredSize;
        scroll->content = &contentRect;
        for (int i = 0; i < buttons; ++i)
        {
            auto* b = Child(content, {150, 80});
            b->AddComponent<UI::Image>();
            b->AddComponent<UI::Button>()->onClick.AddListener([this] { ++clicks; });
            auto* label = Child(b, {140, 40});
            label->AddComponent<UI::RichText>()->raycastTarget = false;
        }
    }
    ~StoreCanvas() { Engine::World::Reset(); }

    static Engine::GameObject* Child(Engine::GameObject* parent, glm::vec2 size)
    {
        auto* go = Engine::GameObject::Create("e");
        go->transform()->SetParent(parent->transform(), false);
        go->AddComponent<UI::RectTransform>()->sizeDelta = size;
        return go;
    }

    UI::EventSystem* events = nullptr;
    int clicks = 0;
};

void BM_CanvasLayoutAndHitTest(benchmark::State& state)
{
    StoreCanvas canvas(static_cast<int>(state.range(0)));
    // A finger resting on the list: every frame hit tests it and updates its state.
    std::vector<Input::Touch> touches{{0, {700, 600}, {0, 0}, Input::TouchPhase::Began}};
    canvas.events->HandleTouches(touches);
    touches[0].phase = Input::TouchPhase::Stationary;
    const long before = BenchAllocations::count.load();
    for (auto _ : state)
    {
        canvas.events->HandleTouches(touches);
        benchmark::DoNotOptimize(canvas.events->IsPointerOverGameObject(0));
    }
    BenchAllocations::Report(state, before);
    state.counters["elements"] = static_cast<double>(UI::LayoutPass::entries().size());
}
BENCHMARK(BM_CanvasLayoutAndHitTest)->Arg(250)->Unit(benchmark::kMicrosecond);

// The same rectangles placed by the grid rule and hit tested topmost first, written
// directly over a flat array.
void BM_CanvasDirectLayoutAndHitTest(benchmark::State& state)
{
    struct Box
    {
        glm::vec2 min;
        glm::vec2 size;
        bool target;
    };
    const int n = static_cast<int>(state.range(0));
    std::vector<Box> boxes(static_cast<std::size_t>(2 * n + 1));
    const glm::vec2 point(700, 600);
    for (auto _ : state)
    {
        const glm::vec2 viewMin(160, 90);
        boxes[0] = {viewMin, {1600, 900}, true};
        const int columns = 1600 / 150;
        for (int i = 0; i < n; ++i)
        {
            const glm::vec2 cell(viewMin.x + static_cast<float>(i % columns) * 150,
                                 viewMin.y + 900 - static_cast<float>(i / columns + 1) * 80);
            boxes[static_cast<std::size_t>(1 + 2 * i)] = {cell, {150, 80}, true};
            boxes[static_cast<std::size_t>(2 + 2 * i)] = {
                cell + glm::vec2(5, 20), {140, 40}, false};
        }
        int hit = -1;
        for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i)
        {
            const Box& b = boxes[static_cast<std::size_t>(i)];
            if (b.target && point.x >= b.min.x && point.y >= b.min.y &&
                point.x <= b.min.x + b.size.x && point.y <= b.min.y + b.size.y)
            {
                hit = i;
                break;
            }
        }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_CanvasDirectLayoutAndHitTest)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace
