/*
 * Builds the tweens that animate interface elements. Each function wraps a getter and a setter for
 * one property of its element and hands them to On, which creates the tween through Tween::To,
 * ties it to the element with SetTarget and returns it by reference so that the caller can go on
 * setting it up. No state is kept here: the current value is read from the element and written
 * back to it through the two lambdas.
 */
#include "platform/ui/UITweens.h"

namespace UI
{
namespace
{
// T is named at each call because Getter and Setter are nested types, from which a lambda cannot
// deduce it.
template <class T>
Tween::Tweener<T>& On(Engine::Object& target, typename Tween::Tweener<T>::Getter getter,
                      typename Tween::Tweener<T>::Setter setter, T end, float duration)
{
    auto& tween = Tween::To<T>(std::move(getter), std::move(setter), end, duration);
    tween.SetTarget(&target);
    return tween;
}
}  // namespace

Tween::Tweener<float>& DoFade(CanvasGroup& group, float alpha, float duration)
{
    // The lambdas outlive this call, so they hold the element's address by value; the element must
    // live as long as they can run.
    CanvasGroup* g = &group;
    return On<float>(
        group, [g] { return g->alpha; }, [g](const float& a) { g->alpha = a; }, alpha, duration);
}

Tween::Tweener<float>& DoFade(Graphic& graphic, float alpha, float duration)
{
    Graphic* g = &graphic;
    return On<float>(
        graphic, [g] { return g->color().a; },
        [g](const float& a)
        {
            // The colour is read afresh at each step and only its alpha replaced, so a change made
            // to red, green or blue during the fade is kept. DoColor writes all four channels and
            // would compete with this fade over alpha.
            Color c = g->color();
            c.a = a;
            g->SetColor(c);
        },
        alpha, duration);
}

Tween::Tweener<glm::vec4>& DoColor(Graphic& graphic, Color color, float duration)
{
    Graphic* g = &graphic;
    return On<glm::vec4>(
        graphic, [g] { return g->color(); }, [g](const glm::vec4& c) { g->SetColor(c); }, color,
        duration);
}

Tween::Tweener<float>& DoFillAmount(Image& image, float amount, float duration)
{
    Image* i = &image;
    return On<float>(
        image, [i] { return i->fillAmount(); }, [i](const float& v) { i->SetFillAmount(v); },
        amount, duration);
}

Tween::Tweener<glm::vec2>& DoAnchorPos(RectTransform& rect, glm::vec2 position, float duration)
{
    RectTransform* r = &rect;
    return On<glm::vec2>(
        rect, [r] { return r->anchoredPosition; },
        [r](const glm::vec2& p) { r->anchoredPosition = p; }, position, duration);
}

Tween::Tweener<glm::vec2>& DoSizeDelta(RectTransform& rect, glm::vec2 size, float duration)
{
    RectTransform* r = &rect;
    return On<glm::vec2>(
        rect, [r] { return r->sizeDelta; }, [r](const glm::vec2& s) { r->sizeDelta = s; }, size,
        duration);
}

Tween::Tweener<glm::vec2>& DoNormalizedPos(ScrollRect& scroll, glm::vec2 position, float duration)
{
    ScrollRect* s = &scroll;
    return On<glm::vec2>(
        scroll, [s] { return s->normalizedPosition(); },
        [s](const glm::vec2& p) { s->SetNormalizedPosition(p); }, position, duration);
}

Tween::Tweener<float>& DoVerticalNormalizedPos(ScrollRect& scroll, float position, float duration)
{
    ScrollRect* s = &scroll;
    return On<float>(
        scroll, [s] { return s->verticalNormalizedPosition(); },
        [s](const float& y) { s->SetVerticalNormalizedPosition(y); }, position, duration);
}

}  // namespace UI
